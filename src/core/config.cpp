#include "core/config.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "core/log.h"
#include "platform/file.h"
#include "platform/udp_socket.h"
#include "xplm.h"

namespace corvisk {
namespace {

// atoi semantics (leading blanks, optional sign, digits up to the first non-digit, no number
// gives 0), except that a number outside the 32-bit range counts as no number instead of
// overflowing.
int parse_config_integer(const std::string& value) {
    errno = 0;
    char* end = nullptr;
    long long parsed = std::strtoll(value.c_str(), &end, 10);
    if (end == value.c_str()) return 0;
    if (errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) return 0;
    return static_cast<int>(parsed);
}

// atof semantics, except that NaN and infinity (spelled out, or an overflowing exponent) count as
// no number: they would pass every clamp and reach the flight-loop interval.
double parse_config_number(const std::string& value) {
    double parsed = std::strtod(value.c_str(), nullptr);
    return std::isfinite(parsed) ? parsed : 0.0;
}

bool false_word_flag(const std::string& value) { return !(value == "0" || value == "false" || value == "False"); }

double clamp(double value, double low, double high) { return std::max(std::min(value, high), low); }

int valid_port_or(int port, int fallback) { return (port < 1 || port > 65535) ? fallback : port; }

void store(PluginConfig& c, const std::string& key, const std::string& value) {
    if (key == "destination") c.destination = value;
    else if (key == "port") c.port = parse_config_integer(value);
    else if (key == "rate_hz") c.rate_hz = parse_config_number(value);
    else if (key == "broadcast") c.broadcast = false_word_flag(value);
    else if (key == "listen_for_beacons") c.listen_for_beacons = false_word_flag(value);
    else if (key == "client_timeout_seconds") c.client_timeout_seconds = parse_config_number(value);
    else if (key == "ipad_display_enabled") c.ipad_display_enabled = is_true_word(value);
    else if (key == "ipad_screen_path") c.ipad_screen_path = value;
    else if (key == "ipad_screen_brightness_path") c.ipad_screen_brightness_path = value;
    else if (key == "ipad_display_fps") c.ipad_display_fps = parse_config_number(value);
    else if (key == "ipad_screen_inset_left_px") c.ipad_screen_inset_left_px = parse_config_integer(value);
    else if (key == "ipad_screen_inset_bottom_px") c.ipad_screen_inset_bottom_px = parse_config_integer(value);
    else if (key == "ipad_interaction_enabled") c.ipad_interaction_enabled = is_true_word(value);
    else if (key == "ipad_interaction_host") c.ipad_interaction_host = value;
    else if (key == "ipad_interaction_port") c.ipad_interaction_port = parse_config_integer(value);
    else if (key == "accept_commands_from") c.accept_commands_from = value;
    // Every other key, including the recognised ones without effect, is ignored silently.
}

void validate(PluginConfig& c) {
    const PluginConfig defaults;
    c.port = valid_port_or(c.port, defaults.port);
    c.rate_hz = clamp(c.rate_hz, 1.0, 120.0);
    c.client_timeout_seconds = std::max(c.client_timeout_seconds, 1.0);
    c.ipad_display_fps = clamp(c.ipad_display_fps, 1.0, 10.0);
    c.ipad_interaction_port = valid_port_or(c.ipad_interaction_port, defaults.ipad_interaction_port);
    // Only the exact word widens who may command the aircraft; anything else keeps it narrow.
    if (c.accept_commands_from != "any") c.accept_commands_from = defaults.accept_commands_from;
    // Checked here rather than where the relay is used, so the record never changes after loading.
    if (c.ipad_interaction_enabled && !platform::parse_ipv4(c.ipad_interaction_host)) {
        log_message("Invalid iPad interaction relay IP in config; interaction forwarding disabled.");
        c.ipad_interaction_enabled = false;
    }
}

void parse_line(PluginConfig& c, std::string_view line) {
    if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    auto equals = line.find('=');
    if (equals == std::string_view::npos) return;
    std::string key = trim_whitespace(std::string(line.substr(0, equals)));
    std::string value = trim_whitespace(std::string(line.substr(equals + 1)));
    if (value.empty()) return;
    store(c, key, value);
}

std::string plugins_folder() {
    char path[1024];
    std::memset(path, 0, sizeof path);
    XPLMGetSystemPath(path);
    path[sizeof path - 1] = '\0';
    return std::string(path) + "Resources/plugins/";
}

}  // namespace

std::string trim_whitespace(const std::string& text) {
    constexpr const char* kBlanks = " \t\r\n";
    auto first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) return {};
    auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

bool is_true_word(const std::string& text) {
    return text == "1" || text == "true" || text == "True" || text == "TRUE" || text == "yes" || text == "Yes";
}

std::string config_file_path() {
    std::string folder = plugins_folder();
    std::string current = folder + "Corvisk/corvisk.cfg";
    if (platform::can_open_for_reading(current)) return current;
    return folder + "Pellmoor/pellmoor.cfg";
}

std::string config_directory() {
    std::string path = config_file_path();
    auto separator = path.find_last_of("/\\");
    if (separator == std::string::npos) return {};
    return path.substr(0, separator + 1);
}

std::string resolve_config_path(const std::string& name) {
    if (name.empty()) return name;
    if (name.size() > 2 && name[1] == ':') return name;
    if (name[0] == '/' || name[0] == '\\') return name;
    return config_directory() + name;
}

PluginConfig load_config() {
    PluginConfig loaded;
    auto content = platform::read_file(config_file_path());
    if (!content) {
        log_message("No config file found; using defaults.");
        return loaded;
    }
    std::string_view rest = *content;
    while (!rest.empty()) {
        auto newline = rest.find('\n');
        parse_line(loaded, rest.substr(0, newline));
        if (newline == std::string_view::npos) break;
        rest.remove_prefix(newline + 1);
    }
    validate(loaded);
    return loaded;
}

}  // namespace corvisk
