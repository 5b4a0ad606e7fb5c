#include "corvisk-cli/watch.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <ostream>
#include <vector>

#include "corvisk-cli/telemetry.h"
#include "corvisk-cli/udp_receiver.h"

namespace corvisk::cli {
namespace {

volatile std::sig_atomic_t g_stop_requested = 0;

extern "C" void request_stop(int) { g_stop_requested = 1; }

template <typename T>
bool parse_whole(std::string_view text, T& value) {
    if (text.empty() || text.front() < '0' || text.front() > '9') return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc{} && end == text.data() + text.size();
}

bool parse_positive_seconds(std::string_view text, double& value) {
    if (text.empty() || text.front() < '0' || text.front() > '9') return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc{} && end == text.data() + text.size() && std::isfinite(value) && value > 0;
}

// The poll never sleeps longer than this, so a Ctrl-C is honoured promptly even where the signal
// does not interrupt the wait (Windows runs the handler on its own thread).
constexpr int kMaxWaitMs = 200;
// Bounds one drain of the socket so a flood cannot hold back the once-a-second line.
constexpr int kMaxDatagramsPerWake = 1000;

std::int64_t to_ns(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

}  // namespace

std::optional<std::uint32_t> parse_ipv4(std::string_view text) {
    std::uint32_t address = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (text.empty() || text.front() != '.') return std::nullopt;
            text.remove_prefix(1);
        }
        std::size_t digits = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
        if (digits == 0 || digits > 3 || (digits > 1 && text.front() == '0')) return std::nullopt;
        unsigned value = 0;
        std::from_chars(text.data(), text.data() + digits, value);
        if (value > 255) return std::nullopt;
        address = (address << 8) | value;
        text.remove_prefix(digits);
    }
    if (!text.empty()) return std::nullopt;
    return address;
}

std::string format_ipv4(std::uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::optional<WatchOptions> parse_watch_options(std::span<const std::string_view> args, std::string& error) {
    WatchOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view name = args[i];
        if (name == "--help" || name == "-h") {
            options.help = true;
            continue;
        }
        if (!name.starts_with("--")) {
            error = "unexpected argument '" + std::string(name) + "'";
            return std::nullopt;
        }
        std::optional<std::string_view> value;
        if (const auto equals = name.find('='); equals != std::string_view::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        if (name != "--port" && name != "--bind" && name != "--seconds" && name != "--count") {
            error = "unknown option '" + std::string(name) + "'";
            return std::nullopt;
        }
        if (!value) {
            if (i + 1 >= args.size()) {
                error = std::string(name) + " needs a value";
                return std::nullopt;
            }
            value = args[++i];
        }
        const std::string shown = std::string(name) + " '" + std::string(*value) + "'";
        if (name == "--port") {
            std::uint16_t port = 0;
            if (!parse_whole(*value, port) || port == 0) {
                error = shown + ": the port must be a number from 1 to 65535";
                return std::nullopt;
            }
            options.port = port;
        } else if (name == "--bind") {
            const auto address = parse_ipv4(*value);
            if (!address) {
                error = shown + ": give a numeric IPv4 address such as 127.0.0.1";
                return std::nullopt;
            }
            options.bind_address = *address;
        } else if (name == "--seconds") {
            double seconds = 0;
            if (!parse_positive_seconds(*value, seconds)) {
                error = shown + ": give a number of seconds greater than 0";
                return std::nullopt;
            }
            options.seconds = seconds;
        } else {
            std::uint64_t count = 0;
            if (!parse_whole(*value, count) || count == 0) {
                error = shown + ": give a whole number of lines, at least 1";
                return std::nullopt;
            }
            options.count = count;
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
           "  --port N      UDP port to listen on (default 49042)\n"
           "  --bind ADDR   numeric IPv4 address to bind (default 0.0.0.0)\n"
           "  --seconds S   stop after S seconds (default: run until interrupted)\n"
           "  --count N     stop after N printed lines\n";
}

int run_watch(const WatchOptions& options, std::ostream& out, std::ostream& err) {
    using Clock = std::chrono::steady_clock;
    const std::string endpoint = format_ipv4(options.bind_address) + ":" + std::to_string(options.port);

    std::string error;
    auto receiver = open_udp_receiver(options.bind_address, options.port, error);
    if (!receiver) {
        err << "corvisk-cli watch: cannot listen on " << endpoint << ": " << error << '\n';
        return 1;
    }
    g_stop_requested = 0;
    std::signal(SIGINT, request_stop);
    std::signal(SIGTERM, request_stop);
    err << "corvisk-cli watch: listening for telemetry on " << endpoint << '\n' << std::flush;

    const auto start = Clock::now();
    std::optional<Clock::time_point> deadline;
    if (options.seconds) {
        deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*options.seconds));
    }
    auto next_line = start + std::chrono::seconds(1);
    RateWindow window{to_ns(start), 0, std::nullopt};
    std::vector<char> buffer(65536);
    std::uint64_t printed = 0;
    int status = 0;

    while (g_stop_requested == 0) {
        auto now = Clock::now();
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
        if (deadline && now >= *deadline) break;

        const auto wake = deadline ? std::min(next_line, *deadline) : next_line;
        // Rounded up so we never wake just short of the mark and spin.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
        const int timeout_ms = static_cast<int>(std::min<long long>(wait, kMaxWaitMs));

        const WaitOutcome ready = wait_readable(*receiver, timeout_ms);
        if (ready == WaitOutcome::failed) {
            err << "corvisk-cli watch: waiting on the socket failed: " << last_socket_error() << '\n';
            status = 1;
            break;
        }
        if (ready != WaitOutcome::readable) continue;
        for (int n = 0; n < kMaxDatagramsPerWake; ++n) {
            const auto size = receive_datagram(*receiver, buffer);
            if (!size) break;
            if (auto sample = parse_telemetry(std::string_view(buffer.data(), *size))) record_sample(window, *sample);
        }
    }

    if (status == 0 && printed == 0) err << "corvisk-cli watch: no telemetry received on " << endpoint << '\n';
    close_udp_receiver(*receiver);
    return status;
}

}  // namespace corvisk::cli
