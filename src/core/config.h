#pragma once
#include <string>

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

// Reads the configuration file (defaults for every key it does not set), validates it and logs
// what it found. Called once by plug-in start; the record is read-only from then on.
PluginConfig load_config();
std::string config_file_path();
std::string config_directory();
std::string resolve_config_path(const std::string& name);
std::string trim_whitespace(const std::string& text);
bool is_true_word(const std::string& text);

}  // namespace corvisk
