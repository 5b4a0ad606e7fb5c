#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvisk {

struct PluginConfig {
    std::string destination = "255.255.255.255";
    int port = 49042;
    double rate_hz = 20.0;
    bool broadcast = true;
    bool listen_for_beacons = true;
    double client_timeout_seconds = 10.0;
    bool ipad_display_enabled = false;
    std::string ipad_screen_path = "screen.png";
    std::string ipad_screen_brightness_path = "screen_brightness.txt";
    double ipad_display_fps = 8.0;
    int ipad_screen_inset_left_px = 59;
    int ipad_screen_inset_bottom_px = 757;
    bool ipad_interaction_enabled = false;
    std::string ipad_interaction_host = "127.0.0.1";
    int ipad_interaction_port = 49043;
    // Which senders may register for telemetry and command the aircraft: "private" (loopback,
    // private, link-local and shared-address ranges) or "any".
    std::string accept_commands_from = "private";
};

// A configuration file larger than this is not a configuration file we wrote; none of it is used.
constexpr std::size_t kMaxConfigFileBytes = 1048576;

// Reads the configuration file (defaults for every key it does not set), validates it and logs
// what it found: the file it read or where it looked, what is wrong with a file it cannot use, and
// each line whose meaning a pilot might not expect. Called once by plug-in start; the record is
// read-only from then on.
PluginConfig load_config();
std::string config_file_path();
std::string config_directory();
std::string resolve_config_path(const std::string& name);
std::string trim_whitespace(const std::string& text);
bool is_true_word(const std::string& text);

// One sentence saying where telemetry goes and how often with this configuration; start logs it
// once the socket is open.
std::string describe_telemetry(const PluginConfig& config);

// The known key a mistyped one most likely meant: the same key in another case, else the nearest
// within one edit (keys of up to four characters) or two; nothing when none is that close.
std::optional<std::string_view> nearest_config_key(std::string_view unknown);

}  // namespace corvisk
