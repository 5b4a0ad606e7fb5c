#pragma once
// What a command answers, said once by its handler and sent by Network::reply: the one way out
// for every command, so the bounds on what is echoed and logged hold whatever the command.
#include <string>
#include <string_view>

namespace corvisk {

struct CommandReply {
    bool ok = false;
    std::string detail;          // the acknowledgement's detail
    std::string log_line;        // logged through the network-input budget; empty: nothing logged
    bool register_sender = false;

    // Refused before anything was done: ok false, nothing logged, the sender not registered.
    static CommandReply refused(std::string_view detail) { return {false, std::string(detail), {}, false}; }
    // The outcome of a command that reached the simulator: logged as it is acknowledged, and the
    // sender registered for telemetry.
    static CommandReply outcome(bool ok, std::string detail) {
        std::string line = detail;
        return {ok, std::move(detail), std::move(line), true};
    }
};

}  // namespace corvisk
