#include "net/receive.h"

#include <string_view>

#include "net/command_route.h"

namespace corvisk {
namespace {

constexpr std::string_view kBeaconTokens[] = {"CORVISK_BEACON", "PELLMOOR_BEACON", "CorviskBeacon",
                                             "PellmoorBeacon"};
constexpr std::string_view kTypeKey = "\"type\"";
constexpr std::string_view kJsonBeaconTypes[] = {"\"corvisk.beacon\"", "\"pellmoor.beacon\""};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::size_t skip_json_space(TextView text, std::size_t at) {
    while (at < text.size() && is_json_space(text[at])) ++at;
    return at;
}

// "type":"corvisk.beacon" (or the earlier name), with any JSON whitespace around the colon, as
// JSON libraries write it by default.
bool has_json_beacon_type(TextView datagram) {
    for (std::size_t key = datagram.find(kTypeKey); key != TextView::npos; key = datagram.find(kTypeKey, key + 1)) {
        std::size_t at = skip_json_space(datagram, key + kTypeKey.size());
        if (at >= datagram.size() || datagram[at] != ':') continue;
        at = skip_json_space(datagram, at + 1);
        for (std::string_view type : kJsonBeaconTypes)
            if (datagram.substr(at, type.size()) == type) return true;
    }
    return false;
}

}  // namespace

const CommandRoute* find_command_route(std::span<const CommandRoute> routes, TextView datagram) {
    for (const CommandRoute& route : routes)
        for (std::string_view text : route.recognition_texts)
            if (datagram.find(text) != TextView::npos) return &route;
    return nullptr;
}

bool is_beacon(TextView datagram) {
    for (std::string_view token : kBeaconTokens)
        if (datagram.find(token) != TextView::npos) return true;
    return has_json_beacon_type(datagram);
}

int parse_telemetry_port(TextView datagram, int configured_port) {
    std::size_t at = datagram.find("telemetry_port");
    if (at == TextView::npos) return configured_port;
    std::size_t separator = datagram.find_first_of(":=", at + std::string_view("telemetry_port").size());
    if (separator == TextView::npos) return configured_port;
    std::size_t digit = separator + 1;
    while (digit < datagram.size() && !is_digit(datagram[digit])) ++digit;
    if (digit >= datagram.size()) return configured_port;
    // Saturating: a long digit run must not wrap into a valid-looking port.
    long value = 0;
    for (std::size_t i = digit; i < datagram.size() && is_digit(datagram[i]); ++i) {
        value = value * 10 + (datagram[i] - '0');
        if (value > 65535) return configured_port;
    }
    return value >= 1 ? static_cast<int>(value) : configured_port;
}

}  // namespace corvisk
