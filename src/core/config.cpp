#include "core/config.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <set>
#include <string_view>
#include <variant>
#include <vector>

#include "core/format.h"
#include "core/identifiers.h"
#include "core/log.h"
#include "platform/file.h"
#include "platform/udp_socket.h"
#include "xplm.h"

namespace corvisk {
namespace {

constexpr const char* kCurrentFile = "Corvisk/corvisk.cfg";
constexpr const char* kLegacyFile = "Pellmoor/pellmoor.cfg";
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// A file that is not a configuration at all (a renamed picture, say) could otherwise fill the log.
constexpr int kMaxWarnings = 20;
// Keys and values are quoted in warnings at most this long.
constexpr std::size_t kMaxQuotedBytes = 60;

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

bool is_false_word(const std::string& value) { return value == "0" || value == "false" || value == "False"; }

double clamp(double value, double low, double high) { return std::max(std::min(value, high), low); }

int valid_port_or(int port, int fallback) { return (port < 1 || port > 65535) ? fallback : port; }

// Flags follow one of two rules: "broadcast" and "listen_for_beacons" are on unless a false word
// turns them off, the iPad switches are off unless a true word turns them on.
enum class FlagRule { none, false_word, true_word };

// Where a key's value goes; monostate for the keys recognised without effect.
using ConfigField = std::variant<std::monostate, std::string PluginConfig::*, int PluginConfig::*,
                                 double PluginConfig::*, bool PluginConfig::*>;

struct ConfigKey {
    std::string_view name;
    ConfigField field;
    FlagRule flag = FlagRule::none;
};

const ConfigKey kConfigKeys[] = {
    {"destination", &PluginConfig::destination},
    {"port", &PluginConfig::port},
    {"rate_hz", &PluginConfig::rate_hz},
    {"broadcast", &PluginConfig::broadcast, FlagRule::false_word},
    {"listen_for_beacons", &PluginConfig::listen_for_beacons, FlagRule::false_word},
    {"client_timeout_seconds", &PluginConfig::client_timeout_seconds},
    {"ipad_display_enabled", &PluginConfig::ipad_display_enabled, FlagRule::true_word},
    {"ipad_screen_path", &PluginConfig::ipad_screen_path},
    {"ipad_screen_brightness_path", &PluginConfig::ipad_screen_brightness_path},
    {"ipad_display_fps", &PluginConfig::ipad_display_fps},
    {"ipad_screen_inset_left_px", &PluginConfig::ipad_screen_inset_left_px},
    {"ipad_screen_inset_bottom_px", &PluginConfig::ipad_screen_inset_bottom_px},
    {"ipad_interaction_enabled", &PluginConfig::ipad_interaction_enabled, FlagRule::true_word},
    {"ipad_interaction_host", &PluginConfig::ipad_interaction_host},
    {"ipad_interaction_port", &PluginConfig::ipad_interaction_port},
    {"accept_commands_from", &PluginConfig::accept_commands_from},
    // Older files set these; they are known (no warning) and have no effect.
    {"ipad_frame_path", {}},
    {"ipad_display_width_m", {}},
    {"ipad_display_offset_forward_m", {}},
    {"ipad_display_offset_right_m", {}},
    {"ipad_display_offset_up_m", {}},
    {"ipad_display_yaw_deg", {}},
    {"ipad_display_pitch_deg", {}},
    {"ipad_display_roll_deg", {}},
    {"ipad_screen_inset_top_px", {}},
    {"ipad_screen_inset_right_px", {}},
};
constexpr std::size_t kConfigKeyCount = std::size(kConfigKeys);

const ConfigKey* find_key(std::string_view name) {
    for (const ConfigKey& key : kConfigKeys)
        if (key.name == name) return &key;
    return nullptr;
}

struct StoreValue {
    PluginConfig& config;
    const std::string& value;
    FlagRule flag;
    void operator()(std::monostate) const {}
    void operator()(std::string PluginConfig::*field) const { config.*field = value; }
    void operator()(int PluginConfig::*field) const { config.*field = parse_config_integer(value); }
    void operator()(double PluginConfig::*field) const { config.*field = parse_config_number(value); }
    void operator()(bool PluginConfig::*field) const {
        config.*field = flag == FlagRule::true_word ? is_true_word(value) : !is_false_word(value);
    }
};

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

// Text from the file as the log may show it: control bytes as "?", and shortened (at a character
// boundary) so that one odd line cannot swamp the log.
std::string quoted_text(std::string_view text) {
    bool shortened = text.size() > kMaxQuotedBytes;
    if (shortened) {
        std::size_t end = kMaxQuotedBytes;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        text = text.substr(0, end);
    }
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    if (shortened) out += "...";
    return out;
}

// "1", "1 and 3", "1, 3 and 5"; a long run is summed up rather than listed.
std::string line_list(const std::vector<int>& lines) {
    if (lines.size() > 4)
        return std::to_string(lines.size()) + " lines, from line " + std::to_string(lines.front()) + " to line " +
               std::to_string(lines.back());
    std::string out = "lines ";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += i + 1 == lines.size() ? " and " : ", ";
        out += std::to_string(lines[i]);
    }
    return out;
}

class ConfigWarnings {
public:
    void add(const std::string& text) {
        if (shown_ < kMaxWarnings) {
            log_message(text);
            ++shown_;
        } else {
            ++hidden_;
        }
    }
    // Past the limit a warning is only counted, so the work of composing it can be skipped.
    bool full() const { return shown_ >= kMaxWarnings; }
    void count_unshown() { ++hidden_; }
    void finish() const {
        if (hidden_ > 0) log_message(std::to_string(hidden_) + " more config warnings are not shown.");
    }

private:
    int shown_ = 0;
    int hidden_ = 0;
};

// What one pass over the file learns besides the values: where each known key was set, and which
// unknown keys were already named.
struct ParseState {
    PluginConfig& config;
    ConfigWarnings warnings;
    std::vector<int> lines_of[kConfigKeyCount];
    std::string last_value_of[kConfigKeyCount];
    std::set<std::string, std::less<>> unknown_named;
};

void warn_about_flag_word(ParseState& s, const ConfigKey& key, const std::string& value, int line) {
    if (key.flag == FlagRule::none || is_true_word(value) || is_false_word(value)) return;
    std::string text =
        "Config line " + std::to_string(line) + ": " + std::string(key.name) + " = " + quoted_text(value);
    if (key.flag == FlagRule::false_word)
        text += " counts as on; only 0, false or False turn it off.";
    else
        text += " counts as off; only 1, true, True, TRUE, yes or Yes turn it on.";
    s.warnings.add(text);
}

void warn_about_unknown_key(ParseState& s, const std::string& key, int line) {
    if (key.empty() || s.unknown_named.contains(key)) return;
    s.unknown_named.insert(key);
    if (s.warnings.full()) {
        s.warnings.count_unshown();
        return;
    }
    std::string text = "Config line " + std::to_string(line) + ": unknown key \"" + quoted_text(key) + "\" is ignored";
    if (auto nearest = nearest_config_key(key))
        text += "; did you mean \"" + std::string(*nearest) + "\"?";
    else
        text += ".";
    s.warnings.add(text);
}

void parse_line(ParseState& s, std::string_view line, int line_number) {
    // A NUL is no part of a text file: what follows it on the line is not trusted.
    if (auto nul = line.find('\0'); nul != std::string_view::npos) line = line.substr(0, nul);
    if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    auto equals = line.find('=');
    if (equals == std::string_view::npos) return;
    std::string key = trim_whitespace(std::string(line.substr(0, equals)));
    std::string value = trim_whitespace(std::string(line.substr(equals + 1)));
    if (value.empty()) return;
    const ConfigKey* known = find_key(key);
    if (!known) {
        warn_about_unknown_key(s, key, line_number);
        return;
    }
    std::visit(StoreValue{s.config, value, known->flag}, known->field);
    warn_about_flag_word(s, *known, value, line_number);
    if (std::holds_alternative<std::monostate>(known->field)) return;
    const auto index = static_cast<std::size_t>(known - kConfigKeys);
    s.lines_of[index].push_back(line_number);
    s.last_value_of[index] = std::move(value);
}

void parse_file(PluginConfig& config, std::string_view content) {
    // Windows editors like to start UTF-8 files with a byte-order mark; left in, it would spoil the
    // first key.
    if (content.starts_with(kUtf8ByteOrderMark)) content.remove_prefix(kUtf8ByteOrderMark.size());
    ParseState s{config, {}, {}, {}, {}};
    int line_number = 0;
    while (!content.empty()) {
        ++line_number;
        auto newline = content.find('\n');
        parse_line(s, content.substr(0, newline), line_number);
        if (newline == std::string_view::npos) break;
        content.remove_prefix(newline + 1);
    }
    // Repeats are named once each, after the lines, in the order the keys first appeared.
    std::vector<std::size_t> repeated;
    for (std::size_t i = 0; i < kConfigKeyCount; ++i)
        if (s.lines_of[i].size() > 1) repeated.push_back(i);
    std::sort(repeated.begin(), repeated.end(),
              [&](std::size_t a, std::size_t b) { return s.lines_of[a].front() < s.lines_of[b].front(); });
    for (std::size_t i : repeated) {
        const std::string name(kConfigKeys[i].name);
        s.warnings.add("Config key " + name + " is given on " + line_list(s.lines_of[i]) +
                       "; the last one holds: " + name + " = " + quoted_text(s.last_value_of[i]) + ".");
    }
    s.warnings.finish();
}

// The sentence for a file that exists but cannot be used; empty when it can.
std::string unusable_file_sentence(const std::string& path, const platform::ReadFileResult& file) {
    switch (file.status) {
        case platform::ReadFileStatus::directory:
            return "Config file " + path + " is a folder, not a file; using defaults.";
        case platform::ReadFileStatus::not_regular:
            return "Config file " + path + " is a pipe or device, not a regular file; using defaults.";
        case platform::ReadFileStatus::unreadable:
            return "Config file " + path + " cannot be read (" + file.reason + "); using defaults.";
        case platform::ReadFileStatus::too_large:
            return "Config file " + path + " is larger than 1 MB and is not used; using defaults.";
        case platform::ReadFileStatus::ok:
        case platform::ReadFileStatus::not_found:
            break;
    }
    return {};
}

std::string plugins_folder() { return simulator_root_folder() + "Resources/plugins/"; }

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower_ascii(x) == lower_ascii(y); });
}

// Edits (insert, delete, replace, swap two neighbours) that turn a into b.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                current[j] = std::min(current[j], before[j - 2] + 1);
        }
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[b.size()];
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

// The file in the Corvisk folder holds whenever anything is at its path, even something we cannot
// use: a pilot who put a file there means that file, and quietly reading an old Pellmoor file in
// its place would apply settings they believe replaced. Start then says what is wrong with it, and
// relative names keep resolving against the Corvisk folder.
std::string config_file_path() {
    std::string folder = plugins_folder();
    std::string current = folder + kCurrentFile;
    if (platform::path_exists(current)) return current;
    return folder + kLegacyFile;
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
    // The same choice as config_file_path(), made by reading: the legacy file only when nothing
    // is at the current path.
    const std::string folder = plugins_folder();
    const std::string current = folder + kCurrentFile;
    const std::string legacy = folder + kLegacyFile;
    std::string path = current;
    platform::ReadFileResult file = platform::read_config_file(current, kMaxConfigFileBytes);
    if (file.status == platform::ReadFileStatus::not_found) {
        path = legacy;
        file = platform::read_config_file(legacy, kMaxConfigFileBytes);
    }
    if (file.status == platform::ReadFileStatus::not_found) {
        log_message("No config file found; using defaults.");
        log_message("Looked for the config file at " + current + " and " + legacy + ".");
        return loaded;
    }
    if (file.status != platform::ReadFileStatus::ok) {
        log_message(unusable_file_sentence(path, file));
        return loaded;
    }
    log_message("Using config file " + path + ".");
    parse_file(loaded, file.content);
    validate(loaded);
    return loaded;
}

std::string describe_telemetry(const PluginConfig& c) {
    const std::string rate = format_default_number(c.rate_hz) + " Hz";
    const std::string fixed =
        (c.destination == "255.255.255.255" ? "broadcast to " : "to ") + c.destination + ":" + std::to_string(c.port);
    // Without listening no tablet can register, so the fixed destination is all there is.
    if (c.listen_for_beacons && c.broadcast)
        return "Telemetry: to tablets that announce themselves, else " + fixed + " at " + rate + ".";
    if (c.listen_for_beacons)
        return "Telemetry: only to tablets that announce themselves, at " + rate +
               "; until one does, nothing is sent (broadcast is off).";
    if (c.broadcast)
        return "Telemetry: " + fixed + " at " + rate +
               "; tablets cannot announce themselves or send commands while listen_for_beacons is off.";
    return "Telemetry: none is sent, because broadcast and listen_for_beacons are both off.";
}

std::optional<std::string_view> nearest_config_key(std::string_view unknown) {
    for (const ConfigKey& key : kConfigKeys)
        if (equal_ignoring_case(unknown, key.name)) return key.name;
    // One edit already turns a short key into many others ("host" is two from "port").
    const std::size_t limit = unknown.size() <= 4 ? 1 : 2;
    std::optional<std::string_view> nearest;
    std::size_t nearest_distance = limit + 1;
    for (const ConfigKey& key : kConfigKeys) {
        std::size_t length_gap =
            unknown.size() > key.name.size() ? unknown.size() - key.name.size() : key.name.size() - unknown.size();
        if (length_gap > limit) continue;
        std::size_t distance = edit_distance(unknown, key.name);
        if (distance < nearest_distance) {
            nearest = key.name;
            nearest_distance = distance;
        }
    }
    return nearest;
}

}  // namespace corvisk
