#pragma once
// What corvisk-simhost's control verbs share: answer lines and whole-word number parsing.
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace simhost::control {

// One answer line, flushed at once so a driver reading line by line never waits.
inline void answer(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
inline void ok(const std::string& value) { answer("= " + value); }
inline void fail(const std::string& reason) { answer("! " + reason); }

inline bool parse_double(std::string_view text, double& out) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

inline bool parse_int(std::string_view text, int& out) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

// The verbs that show, draw and touch avionics devices (control_avionics.cpp); false when
// `words` is none of them.
bool handle_avionics_command(const std::vector<std::string>& words);
// The verbs that show and pick the Plugins menu and fire commands (control_menus.cpp); false when
// `words` is none of them.
bool handle_menu_command(const std::vector<std::string>& words);

}  // namespace simhost::control
