#pragma once
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "corvisk-cli/args.h"

namespace corvisk::cli {

// Where a tablet listens for telemetry unless it names another port in its beacon.
inline constexpr std::uint16_t kDefaultTelemetryPort = 49042;
// Well inside the plug-in's default client timeout (10 s), so one lost beacon costs nothing.
inline constexpr int kBeaconIntervalSeconds = 2;
// A watch that heard no telemetry at all; the same status as a command nobody answered.
inline constexpr int kExitNoTelemetry = 4;

struct WatchOptions {
    std::uint32_t bind_address = 0;  // IPv4, host byte order; 0 is 0.0.0.0
    // Beaconing: 0 lets the system choose; without beacons the plug-in's port.
    std::uint16_t port = 0;
    bool beacon = true;  // announce ourselves to `plugin` as a tablet does
    Endpoint plugin = kDefaultPluginEndpoint;
    std::optional<double> seconds;       // stop after this long; absent: until interrupted
    std::optional<std::uint64_t> count;  // stop after this many printed lines
    bool help = false;
};

inline constexpr std::string_view kWatchUsage =
    "watch [--plugin HOST:PORT] [--port N] [--bind ADDR] [--no-beacon] [--seconds S] [--count N]";

// The arguments after "watch". Each option takes its value as the next argument or after "=".
// On a usage error returns absent and says why in `error`.
std::optional<WatchOptions> parse_watch_options(std::span<const std::string_view> args, std::string& error);

// Listens (beaconing unless told not to) and prints until the options say stop or SIGINT/SIGTERM
// arrives. Lines go to `out`, flushed one by one; the listening notice, a warning when another
// socket here already holds the port (the watch shares it and goes on), and errors go to `err`.
// 0 on a normal end that heard telemetry, kExitNoTelemetry (with the reason on `err`) when none
// arrived, 1 when the socket cannot be opened or bound, or `out` stops taking lines.
int run_watch(const WatchOptions& options, std::ostream& out, std::ostream& err);

std::string watch_help();

}  // namespace corvisk::cli
