#pragma once
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvisk::cli {

// Where a tablet listens for telemetry unless it names another port in its beacon.
inline constexpr std::uint16_t kDefaultTelemetryPort = 49042;

struct WatchOptions {
    std::uint32_t bind_address = 0;  // IPv4, host byte order; 0 is 0.0.0.0
    std::uint16_t port = kDefaultTelemetryPort;
    std::optional<double> seconds;       // stop after this long; absent: until interrupted
    std::optional<std::uint64_t> count;  // stop after this many printed lines
    bool help = false;
};

inline constexpr std::string_view kWatchUsage = "watch [--port N] [--bind ADDR] [--seconds S] [--count N]";

// Numeric dotted IPv4 only ("127.0.0.1"), as inet_pton takes it: four decimal parts 0..255, no
// leading zeros. Host names are refused, not resolved.
std::optional<std::uint32_t> parse_ipv4(std::string_view text);
std::string format_ipv4(std::uint32_t address);

// The arguments after "watch". Each option takes its value as the next argument or after "=".
// On a usage error returns absent and says why in `error`.
std::optional<WatchOptions> parse_watch_options(std::span<const std::string_view> args, std::string& error);

// Listens and prints until the options say stop or SIGINT/SIGTERM arrives. Lines go to `out`,
// flushed one by one; the listening notice and errors go to `err`. 0 on a normal end, 1 when the
// socket cannot be opened or bound, or `out` stops taking lines.
int run_watch(const WatchOptions& options, std::ostream& out, std::ostream& err);

std::string watch_help();

}  // namespace corvisk::cli
