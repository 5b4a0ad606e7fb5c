// The log, the system path and commands: the simulator's own, and those a plug-in makes and
// handles.
#include <algorithm>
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

// One phase of a press: the before-handlers in registration order, then the after-handlers; a
// handler answering 0 ends the phase there. A handler may unregister itself (or others) as it
// runs, so the list is copied first.
void run_handlers(simhost::detail::Command& command, XPLMCommandPhase phase) {
    const std::vector<simhost::detail::CommandHandler> handlers = command.handlers;
    for (bool before : {true, false}) {
        for (const simhost::detail::CommandHandler& handler : handlers) {
            if (handler.before != before) continue;
            if (handler.callback(&command, phase, handler.refcon) == 0) return;
        }
    }
}

void press_and_release(simhost::detail::Command& command) {
    ++command.fired;
    simhost::detail::state().fired_commands.push_back(command.name);
    simhost::detail::press_autopilot_command(simhost::detail::state(), command.name);
    run_handlers(command, xplm_CommandBegin);
    run_handlers(command, xplm_CommandEnd);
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
        if (simhost::detail::Command* command = command_from_handle(inCommand)) press_and_release(*command);
    });
}

XPLM_API XPLMCommandRef XPLMCreateCommand(const char* inName, const char* inDescription) {
    return guarded<XPLMCommandRef>(nullptr, [&]() -> XPLMCommandRef {
        // A command with no name could never be found or bound to a key.
        if (!inName || !*inName) return nullptr;
        simhost::detail::State& s = state();
        auto it = s.commands.find(std::string_view(inName));
        if (it != s.commands.end() && it->second->present) return it->second;
        simhost::detail::add_command(s, inName);
        simhost::detail::Command* command = s.commands.find(std::string_view(inName))->second;
        command->description = inDescription ? inDescription : "";
        return command;
    });
}

XPLM_API void XPLMRegisterCommandHandler(XPLMCommandRef inCommand, XPLMCommandCallback_f inHandler, int inBefore,
                                         void* inRefcon) {
    guarded_void([&] {
        simhost::detail::Command* command = command_from_handle(inCommand);
        if (command && inHandler) command->handlers.push_back({inHandler, inBefore != 0, inRefcon});
    });
}

XPLM_API void XPLMUnregisterCommandHandler(XPLMCommandRef inCommand, XPLMCommandCallback_f inHandler, int inBefore,
                                           void* inRefcon) {
    guarded_void([&] {
        simhost::detail::Command* command = command_from_handle(inCommand);
        if (!command) return;
        auto& handlers = command->handlers;
        auto it = std::find_if(handlers.begin(), handlers.end(), [&](const simhost::detail::CommandHandler& h) {
            return h.callback == inHandler && h.before == (inBefore != 0) && h.refcon == inRefcon;
        });
        if (it != handlers.end()) handlers.erase(it);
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

bool fire_command(const std::string& path) {
    detail::State& s = state();
    auto it = s.commands.find(path);
    if (it == s.commands.end() || !it->second->present) return false;
    press_and_release(*it->second);
    return true;
}

std::string command_description(const std::string& path) {
    detail::State& s = state();
    auto it = s.commands.find(path);
    return (it != s.commands.end() && it->second->present) ? it->second->description : std::string();
}

int command_handler_count(const std::string& path) {
    detail::State& s = state();
    auto it = s.commands.find(path);
    return (it != s.commands.end() && it->second->present) ? static_cast<int>(it->second->handlers.size()) : 0;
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
