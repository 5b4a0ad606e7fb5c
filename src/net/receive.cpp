#include "net/receive.h"

#include <string_view>

#include "net/command_route.h"

namespace corvisk {
namespace {

constexpr std::string_view kBeaconTokens[] = {
    "CORVISK_BEACON", "PELLMOOR_BEACON", "CorviskBeacon", "PellmoorBeacon",
    "\"type\":\"corvisk.beacon\"", "\"type\":\"pellmoor.beacon\"",
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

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
    return false;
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
