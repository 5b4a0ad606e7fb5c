// The log, the system path and commands.
#include <cstdio>
#include <cstring>

#include "autopilot.h"
#include "state.h"

using simhost::detail::guarded;
using simhost::detail::guarded_void;
using simhost::detail::state;

namespace {

// The SDK asks callers for a buffer of at least 512 bytes; a longer root is cut to fit it.
constexpr std::size_t kSystemPathBuffer = 512;

simhost::detail::Command* command_from_handle(const void* handle) {
    if (!handle) return nullptr;
    simhost::detail::State& s = state();
    if (s.command_handles.count(handle) == 0) return nullptr;
    auto* command = static_cast<simhost::detail::Command*>(const_cast<void*>(handle));
    return command->present ? command : nullptr;
}

}  // namespace

extern "C" {

XPLM_API void XPLMDebugString(const char* inString) {
    guarded_void([&] {
        if (!inString) return;
        simhost::detail::State& s = state();
        s.log.append(inString);
        if (s.echo) {
            // C stdio, flushed at once, so the text interleaves correctly with the host's answers
            // (on Windows the host program and this DLL share the C runtime's stdout).
            std::fputs(inString, stdout);
            std::fflush(stdout);
        }
    });
}

XPLM_API void XPLMGetSystemPath(char* outSystemPath) {
    guarded_void([&] {
        if (!outSystemPath) return;
        const std::string& root = state().system_path;
        const std::size_t n = std::min(root.size(), kSystemPathBuffer - 1);
        std::memcpy(outSystemPath, root.data(), n);
        outSystemPath[n] = '\0';
    });
}

XPLM_API XPLMCommandRef XPLMFindCommand(const char* inName) {
    return guarded<XPLMCommandRef>(nullptr, [&]() -> XPLMCommandRef {
        if (!inName) return nullptr;
        simhost::detail::State& s = state();
        auto it = s.commands.find(std::string_view(inName));
        if (it == s.commands.end() || !it->second->present) return nullptr;
        return it->second;
    });
}

XPLM_API void XPLMCommandOnce(XPLMCommandRef inCommand) {
    guarded_void([&] {
        if (simhost::detail::Command* command = command_from_handle(inCommand)) {
            ++command->fired;
            simhost::detail::state().fired_commands.push_back(command->name);
            simhost::detail::press_autopilot_command(simhost::detail::state(), command->name);
        }
    });
}

}  // extern "C"

namespace simhost {

int command_fire_count(const std::string& path) {
    detail::State& s = state();
    auto it = s.commands.find(path);
    return (it != s.commands.end() && it->second->present) ? it->second->fired : 0;
}

std::vector<std::string> fired_commands() { return state().fired_commands; }

std::vector<std::pair<std::string, int>> commands() {
    std::vector<std::pair<std::string, int>> result;
    for (const auto& [name, command] : state().commands) {
        if (command->present) result.emplace_back(name, command->fired);
    }
    return result;
}

void define_command(const std::string& path) { detail::add_command(state(), path); }

void remove_command(const std::string& path) {
    detail::State& s = state();
    auto it = s.commands.find(path);
    if (it != s.commands.end()) it->second->present = false;
}

const std::string& log_text() { return state().log; }

std::vector<std::string> log_lines() {
    std::vector<std::string> lines;
    const std::string& text = state().log;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

void clear_log() { state().log.clear(); }

void echo_log_to_stdout(bool on) { state().echo = on; }

}  // namespace simhost
