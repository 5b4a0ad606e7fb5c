#include "corvisk-cli/relay.h"

#include <algorithm>
#include <chrono>
#include <ostream>
#include <vector>

#include "corvisk-cli/args.h"
#include "corvisk-cli/json_scan.h"
#include "corvisk-cli/stop_signal.h"
#include "corvisk-cli/udp_socket.h"

namespace corvisk::cli {
namespace {

// The companion runs on the plug-in's computer, so the relay never listens beyond it.
constexpr std::uint32_t kLoopback = 0x7F000001u;
// Bounds one drain of the socket so a flood cannot keep the relay from its deadline or a Ctrl-C.
constexpr int kMaxDatagramsPerWake = 1000;

constexpr OptionSpec kRelayOptions[] = {{"--port", true}, {"--seconds", true}};

struct KindCounts {
    std::uint64_t pointer = 0;
    std::uint64_t gesture = 0;
    std::uint64_t other = 0;
    std::uint64_t total() const { return pointer + gesture + other; }
};

void count(KindCounts& counts, RelayMessageKind kind) {
    switch (kind) {
        case RelayMessageKind::pointer:
            ++counts.pointer;
            break;
        case RelayMessageKind::gesture:
            ++counts.gesture;
            break;
        case RelayMessageKind::other:
            ++counts.other;
            break;
    }
}

std::string closing_line(const KindCounts& counts, const std::string& endpoint) {
    if (counts.total() == 0) {
        return "corvisk-cli relay: no datagrams received on " + endpoint +
               "; the plug-in sends them only while its virtual iPad (ipad_display_enabled) takes mouse input, "
               "with ipad_interaction_enabled = true and ipad_interaction_host and ipad_interaction_port naming "
               "this address\n";
    }
    return "corvisk-cli relay: " + std::to_string(counts.total()) + " datagram" + (counts.total() == 1 ? "" : "s") +
           " received: " + std::to_string(counts.pointer) + " pointer, " + std::to_string(counts.gesture) +
           " gesture, " + std::to_string(counts.other) + " other\n";
}

}  // namespace

std::optional<RelayOptions> parse_relay_options(std::span<const std::string_view> args, std::string& error) {
    const auto scanned = scan_args(args, kRelayOptions, 0, error);
    if (!scanned) return std::nullopt;
    RelayOptions options;
    options.help = scanned->help;
    for (const auto& [name, value] : scanned->options) {
        const std::string shown = std::string(name) + " '" + std::string(value) + "'";
        if (name == "--port") {
            const auto port = parse_whole<std::uint16_t>(value);
            // The plug-in sends to a fixed port, so letting the system choose one would hear nothing.
            if (!port || *port == 0) {
                error = shown + ": the port must be a number from 1 to 65535";
                return std::nullopt;
            }
            options.port = *port;
        } else {
            options.seconds = parse_positive_seconds(value);
            if (!options.seconds) {
                error = shown + ": give a number of seconds greater than 0";
                return std::nullopt;
            }
        }
    }
    return options;
}

std::string printable_datagram(std::string_view bytes) {
    constexpr char kHex[] = "0123456789abcdef";
    std::string line;
    line.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
            case '\n':
                line += "\\n";
                continue;
            case '\r':
                line += "\\r";
                continue;
            case '\t':
                line += "\\t";
                continue;
            case '\0':
                line += "\\0";
                continue;
            default:
                break;
        }
        if (b < 0x20 || b == 0x7F) {
            line += "\\x";
            line += kHex[b >> 4];
            line += kHex[b & 0x0F];
        } else {
            line += c;
        }
    }
    return line;
}

RelayMessageKind relay_message_kind(std::string_view datagram) {
    const auto type = find_top_level_member(datagram, "type");
    if (type == "\"corvisk.input.pointer\"") return RelayMessageKind::pointer;
    if (type == "\"corvisk.input.gesture\"") return RelayMessageKind::gesture;
    return RelayMessageKind::other;
}

std::string relay_help() {
    return "usage: corvisk-cli " + std::string(kRelayUsage) +
           "\n"
           "\n"
           "Listens where the companion does for the virtual iPad's pointer and gesture messages\n"
           "(\"corvisk.input.pointer\", \"corvisk.input.gesture\"), which the plug-in sends while\n"
           "ipad_interaction_enabled is on, to ipad_interaction_host:ipad_interaction_port\n"
           "(default 127.0.0.1:49043), and prints each datagram on its own line as received,\n"
           "flushed at once. Control bytes, which would break the line, are shown as \\n, \\r,\n"
           "\\t, \\0 or \\xNN; everything else, backslashes included, is printed byte for byte.\n"
           "\n"
           "  --port N      UDP port to listen on, on 127.0.0.1 only (default 49043)\n"
           "  --seconds S   stop after S seconds (default: run until interrupted)\n"
           "\n"
           "Standard error says where it listens, warns when another socket on this computer\n"
           "already holds the port (the datagrams may then go to either), and at the end counts\n"
           "what arrived: pointer, gesture and other datagrams.\n"
           "\n"
           "Exit status: 0 at the end of --seconds or on an interrupt, whatever arrived; 1 when\n"
           "the socket cannot be bound or standard output closes; 2 for a usage error.\n";
}

int run_relay(const RelayOptions& options, std::ostream& out, std::ostream& err) {
    using Clock = std::chrono::steady_clock;
    const std::string endpoint = format_endpoint({kLoopback, options.port});

    std::string error;
    // Probed before our own socket holds the port too: the socket shares a port silently.
    const bool shared = probe_port(kLoopback, options.port) == PortUse::in_use;
    auto socket = open_udp_socket(kLoopback, options.port, error);
    if (!socket) {
        err << "corvisk-cli relay: cannot listen on " << endpoint << ": " << error << '\n';
        return 1;
    }

    catch_stop_signals();
    err << "corvisk-cli relay: listening for pointer and gesture messages on " << endpoint << '\n';
    if (shared) {
        err << "corvisk-cli relay: warning: " << endpoint
            << " is already in use by another socket on this computer (perhaps the companion's); each datagram "
               "may reach either, so this relay may miss some. Give another --port, and the same as "
               "ipad_interaction_port, to listen alone.\n";
    }
    err << std::flush;

    std::optional<Clock::time_point> deadline;
    if (options.seconds) {
        deadline =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*options.seconds));
    }
    // Room for the largest UDP datagram, so none is ever cut.
    std::vector<char> buffer(65536);
    KindCounts counts;
    int status = 0;

    while (!stop_requested() && status == 0) {
        if (deadline && Clock::now() >= *deadline) break;
        const WaitOutcome ready = wait_readable_until(*socket, deadline);
        if (ready == WaitOutcome::failed) {
            err << "corvisk-cli relay: waiting on the socket failed: " << last_socket_error() << '\n';
            status = 1;
            break;
        }
        if (ready != WaitOutcome::readable) continue;
        // Every waiting datagram, each line on its way at once: a script reading the pipe acts on
        // a touch as it happens.
        for (int n = 0; n < kMaxDatagramsPerWake; ++n) {
            const auto size = receive_datagram(*socket, buffer);
            if (!size) break;
            const std::string_view datagram(buffer.data(), *size);
            out << printable_datagram(datagram) << '\n' << std::flush;
            if (!out) {
                // Whoever read our lines has gone: stop rather than listen on for nobody.
                err << "corvisk-cli relay: standard output is closed; stopping\n";
                status = 1;
                break;
            }
            count(counts, relay_message_kind(datagram));
        }
    }

    if (status == 0) err << closing_line(counts, endpoint);
    return status;
}

}  // namespace corvisk::cli
