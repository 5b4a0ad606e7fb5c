#include "corvisk-cli/watch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ostream>
#include <vector>

#include "corvisk-cli/messages.h"
#include "corvisk-cli/stop_signal.h"
#include "corvisk-cli/telemetry.h"
#include "corvisk-cli/udp_socket.h"

namespace corvisk::cli {
namespace {

// Bounds one drain of the socket so a flood cannot hold back the once-a-second line.
constexpr int kMaxDatagramsPerWake = 1000;

constexpr OptionSpec kWatchOptions[] = {
    {"--plugin", true},     {"--port", true},    {"--bind", true},
    {"--no-beacon", false}, {"--seconds", true}, {"--count", true},
};

std::int64_t to_ns(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// Two lines for a port that another socket here already holds. On the plug-in's computer that is
// usually the plug-in, whose unicast datagrams the system may now hand to us instead.
std::string shared_port_warning(const WatchOptions& options, const std::string& endpoint) {
    std::string text =
        "corvisk-cli watch: warning: " + endpoint + " is already in use by another socket on this computer";
    text += options.port == options.plugin.port ? " (" + std::to_string(options.port) + " is the plug-in's port)"
                                                : " (perhaps the plug-in's or a tablet emulator's)";
    text +=
        ".\ncorvisk-cli watch: sharing it, this watch may take the commands and beacons meant for that socket, and "
        "either may miss datagrams sent to the port; only broadcast telemetry reaches both. Watching on; to leave "
        "the port alone, ";
    text += options.beacon ? "give another --port, or none for any free port.\n"
                           : "give another --port, or on the plug-in's computer leave out --no-beacon so the "
                             "plug-in sends telemetry to a port of this watch's own.\n";
    return text;
}

// Why a run may have heard nothing, by how it asked for telemetry.
std::string no_telemetry_hint(const WatchOptions& options) {
    if (options.beacon) {
        return "beaconing to " + format_endpoint(options.plugin) +
               ": is the plug-in running there, with listen_for_beacons on and an accept_commands_from that "
               "hears this computer?";
    }
    return "without beacons only what the plug-in sends by itself arrives: with broadcast on, to its destination "
           "and port, and only while no tablet is registered; leave out --no-beacon to ask for telemetry";
}

}  // namespace

std::optional<WatchOptions> parse_watch_options(std::span<const std::string_view> args, std::string& error) {
    const auto scanned = scan_args(args, kWatchOptions, 0, error);
    if (!scanned) return std::nullopt;
    WatchOptions options;
    options.help = scanned->help;
    std::optional<std::uint16_t> port;
    for (const auto& [name, value] : scanned->options) {
        const std::string shown = std::string(name) + " '" + std::string(value) + "'";
        if (name == "--no-beacon") {
            options.beacon = false;
        } else if (name == "--port") {
            port = parse_whole<std::uint16_t>(value);
            if (!port) {
                error = shown + ": the port must be a number from 0 (any free port) to 65535";
                return std::nullopt;
            }
        } else if (name == "--plugin") {
            const auto plugin = parse_endpoint(value);
            if (!plugin) {
                error = shown + ": give a numeric IPv4 address and a port, such as 127.0.0.1:49042";
                return std::nullopt;
            }
            options.plugin = *plugin;
        } else if (name == "--bind") {
            const auto address = parse_ipv4(value);
            if (!address) {
                error = shown + ": give a numeric IPv4 address such as 127.0.0.1";
                return std::nullopt;
            }
            options.bind_address = *address;
        } else if (name == "--seconds") {
            options.seconds = parse_positive_seconds(value);
            if (!options.seconds) {
                error = shown + ": give a number of seconds greater than 0";
                return std::nullopt;
            }
        } else {
            options.count = parse_whole<std::uint64_t>(value);
            if (!options.count || *options.count == 0) {
                error = shown + ": give a whole number of lines, at least 1";
                return std::nullopt;
            }
        }
    }
    if (options.beacon) {
        options.port = port.value_or(0);
    } else {
        // Nobody is told where we listen, so it has to be where the plug-in sends by itself.
        options.port = port.value_or(kDefaultTelemetryPort);
        if (options.port == 0) {
            error = "--port '0': with --no-beacon the port must be a number from 1 to 65535";
            return std::nullopt;
        }
    }
    return options;
}

std::string watch_help() {
    return "usage: corvisk-cli " + std::string(kWatchUsage) +
           "\n"
           "\n"
           "Listens where a tablet would and prints one line per second: the latest telemetry\n"
           "message of that second and the rate at which messages arrived. Other datagrams are\n"
           "ignored. Absent or null values show as \"--\".\n"
           "\n"
           "Like a tablet, it announces itself: from its listening socket it sends the plug-in the\n"
           "beacon {\"type\":\"corvisk.beacon\",\"telemetry_port\":PORT} at start and every 2 s, and\n"
           "the plug-in sends telemetry to that port.\n"
           "\n"
           "  --plugin HOST:PORT  where the plug-in listens (default 127.0.0.1:49042)\n"
           "  --port N      UDP port to listen on (default 0: any free port, shown on stderr;\n"
           "                with --no-beacon 49042)\n"
           "  --bind ADDR   numeric IPv4 address to bind (default 0.0.0.0)\n"
           "  --no-beacon   only listen, for a plug-in that broadcasts to its configured destination\n"
           "  --seconds S   stop after S seconds (default: run until interrupted)\n"
           "  --count N     stop after N printed lines\n"
           "\n"
           "If another socket on this computer already holds the port (as the plug-in holds 49042\n"
           "when --no-beacon runs on its computer), a warning says so and the watch goes on sharing\n"
           "it: broadcast telemetry reaches both, but commands and beacons meant for the plug-in\n"
           "may come to the watch instead. To avoid that, beacon or give another --port.\n"
           "\n"
           "Exit status: 0 when telemetry arrived; 4 when none did (with a hint on stderr); 1 when\n"
           "the socket cannot be bound or standard output closes; 2 for a usage error.\n";
}

int run_watch(const WatchOptions& options, std::ostream& out, std::ostream& err) {
    using Clock = std::chrono::steady_clock;
    const std::string wanted = format_ipv4(options.bind_address) + ":" + std::to_string(options.port);

    std::string error;
    // Probed before our own socket holds the port too.
    const bool shared = options.port != 0 && probe_port(options.bind_address, options.port) == PortUse::in_use;
    auto socket = open_udp_socket(options.bind_address, options.port, error);
    if (!socket) {
        err << "corvisk-cli watch: cannot listen on " << wanted << ": " << error << '\n';
        return 1;
    }
    const std::uint16_t port = bound_port(*socket);
    const std::string endpoint = format_ipv4(options.bind_address) + ":" + std::to_string(port);
    const std::string plugin = format_endpoint(options.plugin);
    const std::string beacon = beacon_message(port);

    catch_stop_signals();
    if (shared) err << shared_port_warning(options, endpoint);
    err << "corvisk-cli watch: listening for telemetry on " << endpoint;
    if (options.beacon) err << "; beaconing to " << plugin << " every " << kBeaconIntervalSeconds << " s";
    err << '\n' << std::flush;

    const auto start = Clock::now();
    std::optional<Clock::time_point> deadline;
    if (options.seconds) {
        deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*options.seconds));
    }
    auto next_line = start + std::chrono::seconds(1);
    std::optional<Clock::time_point> next_beacon;
    if (options.beacon) next_beacon = start;
    bool beacon_failing = false;
    RateWindow window{to_ns(start), 0, std::nullopt};
    std::vector<char> buffer(65536);
    std::uint64_t printed = 0;
    std::uint64_t received = 0;
    bool ended_on_time = false;
    int status = 0;

    while (!stop_requested()) {
        auto now = Clock::now();
        if (next_beacon && now >= *next_beacon) {
            if (send_datagram(*socket, options.plugin, beacon, error)) {
                beacon_failing = false;
            } else if (!beacon_failing) {
                // Said once per run of failures: the plug-in may simply not be up yet.
                err << "corvisk-cli watch: cannot send a beacon to " << plugin << ": " << error << '\n' << std::flush;
                beacon_failing = true;
            }
            *next_beacon += std::chrono::seconds(kBeaconIntervalSeconds);
            if (*next_beacon <= now) *next_beacon = now + std::chrono::seconds(kBeaconIntervalSeconds);
        }
        if (now >= next_line) {
            if (auto line = close_window(window, to_ns(now))) {
                out << *line << '\n' << std::flush;
                // Whoever read our lines has gone (a closed pipe with SIGPIPE ignored): stop
                // rather than listen on for nobody.
                if (!out) {
                    err << "corvisk-cli watch: standard output is closed; stopping\n";
                    status = 1;
                    break;
                }
                ++printed;
            }
            next_line += std::chrono::seconds(1);
            // After a stall (a suspended laptop) start a fresh rhythm instead of catching up.
            if (next_line <= now) next_line = now + std::chrono::seconds(1);
        }
        if (options.count && printed >= *options.count) break;
        if (deadline && now >= *deadline) {
            ended_on_time = true;
            break;
        }

        auto wake = deadline ? std::min(next_line, *deadline) : next_line;
        if (next_beacon) wake = std::min(wake, *next_beacon);
        const WaitOutcome ready = wait_readable_until(*socket, wake);
        if (ready == WaitOutcome::failed) {
            err << "corvisk-cli watch: waiting on the socket failed: " << last_socket_error() << '\n';
            status = 1;
            break;
        }
        if (ready != WaitOutcome::readable) continue;
        for (int n = 0; n < kMaxDatagramsPerWake; ++n) {
            const auto size = receive_datagram(*socket, buffer);
            if (!size) break;
            if (auto sample = parse_telemetry(std::string_view(buffer.data(), *size))) {
                record_sample(window, *sample);
                ++received;
            }
        }
    }

    if (status == 0 && received == 0) {
        const double ran = std::chrono::duration<double>(Clock::now() - start).count();
        const std::string within = ended_on_time ? format_number(*options.seconds) : format_rounded(ran, 1);
        err << "corvisk-cli watch: no telemetry received within " << within << " s on " << endpoint << "; "
            << no_telemetry_hint(options) << '\n';
        status = kExitNoTelemetry;
    }
    return status;
}

}  // namespace corvisk::cli
