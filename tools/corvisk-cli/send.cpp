#include "corvisk-cli/send.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "corvisk-cli/udp_socket.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace corvisk::cli {
namespace {

constexpr OptionSpec kSendOptions[] = {{"--plugin", true}, {"--timeout", true}};
constexpr OptionSpec kGuidanceOptions[] = {
    {"--plugin", true}, {"--timeout", true},  {"--altitude", true},
    {"--speed", true},  {"--heading", false}, {"--source", true},
};
constexpr OptionSpec kFinalOptions[] = {
    {"--plugin", true},   {"--timeout", true},   {"--threshold", true}, {"--heading", true},
    {"--distance", true}, {"--elevation", true}, {"--speed", true},     {"--glidepath", true},
};

bool read_number(const ScannedOption& option, std::optional<double>& into, std::string& error) {
    into = parse_finite(option.value);
    if (!into) error = shown(option) + ": give a number";
    return into.has_value();
}

}  // namespace

std::string shown(const ScannedOption& option) {
    return std::string(option.name) + " '" + std::string(option.value) + "'";
}

bool read_exchange_option(const ScannedOption& option, ExchangeOptions& exchange, bool& handled, std::string& error) {
    handled = true;
    if (option.name == "--plugin") {
        const auto plugin = parse_endpoint(option.value);
        if (!plugin) {
            error = shown(option) + ": give a numeric IPv4 address and a port, such as 127.0.0.1:49042";
            return false;
        }
        exchange.plugin = *plugin;
        return true;
    }
    if (option.name == "--timeout") {
        const auto seconds = parse_positive_seconds(option.value);
        if (!seconds) {
            error = shown(option) + ": give a number of seconds greater than 0";
            return false;
        }
        exchange.timeout_seconds = *seconds;
        return true;
    }
    handled = false;
    return true;
}

std::string exchange_help() {
    return "  --plugin HOST:PORT  where the plug-in listens (default 127.0.0.1:49042)\n"
           "  --timeout S   how long to wait for the acknowledgement (default 2)\n"
           "\n"
           "Prints \"ok: DETAIL\" (exit 0) or \"rejected: DETAIL\" (exit 3) from the plug-in's\n"
           "acknowledgement, or \"no acknowledgement within S s; ...\" (exit 4) with a hint: the\n"
           "plug-in answers only commands it handles, never beacons, datagrams without a command\n"
           "type, or senders outside its accept_commands_from. Exit 1 is a file or socket failure,\n"
           "2 a usage error.\n";
}

std::optional<SendArgs> parse_file_args(std::span<const std::string_view> args, std::string_view missing_file,
                                        std::string& error) {
    const auto scanned = scan_args(args, kSendOptions, 1, error);
    if (!scanned) return std::nullopt;
    SendArgs parsed;
    parsed.help = scanned->help;
    for (const ScannedOption& option : scanned->options) {
        bool handled = false;
        if (!read_exchange_option(option, parsed.exchange, handled, error)) return std::nullopt;
    }
    if (parsed.help) return parsed;
    if (scanned->positionals.empty()) {
        error = std::string(missing_file);
        return std::nullopt;
    }
    parsed.file = std::string(scanned->positionals.front());
    return parsed;
}

std::optional<SendArgs> parse_send_args(std::span<const std::string_view> args, std::string& error) {
    return parse_file_args(args, "name the file to send, or - for standard input", error);
}

std::optional<GuidanceArgs> parse_guidance_args(std::span<const std::string_view> args, std::string& error) {
    const auto scanned = scan_args(args, kGuidanceOptions, 0, error);
    if (!scanned) return std::nullopt;
    GuidanceArgs parsed;
    parsed.help = scanned->help;
    std::optional<double> altitude, speed;
    for (const ScannedOption& option : scanned->options) {
        bool handled = false;
        if (!read_exchange_option(option, parsed.exchange, handled, error)) return std::nullopt;
        if (handled) continue;
        if (option.name == "--heading") {
            parsed.request.heading = true;
        } else if (option.name == "--source") {
            parsed.request.source = std::string(option.value);
        } else if (!read_number(option, option.name == "--altitude" ? altitude : speed, error)) {
            return std::nullopt;
        }
    }
    if (parsed.help) return parsed;
    // Ranges are the plug-in's to judge: its rejection is part of what this tool shows.
    if (!altitude || !speed) {
        error = !altitude ? "--altitude is required" : "--speed is required";
        return std::nullopt;
    }
    parsed.request.altitude_ft = *altitude;
    parsed.request.speed_kias = *speed;
    return parsed;
}

std::optional<FinalArgs> parse_final_args(std::span<const std::string_view> args, std::string& error) {
    const auto scanned = scan_args(args, kFinalOptions, 0, error);
    if (!scanned) return std::nullopt;
    FinalArgs parsed;
    parsed.help = scanned->help;
    FinalRequest& request = parsed.request;
    std::optional<double> heading;
    bool have_threshold = false;
    for (const ScannedOption& option : scanned->options) {
        bool handled = false;
        if (!read_exchange_option(option, parsed.exchange, handled, error)) return std::nullopt;
        if (handled) continue;
        if (option.name == "--threshold") {
            const auto threshold = parse_coordinates(option.value);
            if (!threshold) {
                error = shown(option) + ": give latitude and longitude in degrees, such as 37.4611,-122.1150";
                return std::nullopt;
            }
            request.threshold_latitude = threshold->latitude;
            request.threshold_longitude = threshold->longitude;
            have_threshold = true;
            continue;
        }
        std::optional<double>& into = option.name == "--heading"     ? heading
                                      : option.name == "--distance"  ? request.distance_nm
                                      : option.name == "--elevation" ? request.threshold_elevation_ft
                                      : option.name == "--speed"     ? request.ground_speed_kt
                                                                     : request.glidepath_deg;
        if (!read_number(option, into, error)) return std::nullopt;
    }
    if (parsed.help) return parsed;
    if (!have_threshold || !heading) {
        error = !have_threshold ? "--threshold is required" : "--heading is required";
        return std::nullopt;
    }
    request.runway_heading_deg = *heading;
    return parsed;
}

std::string send_help() {
    return "usage: corvisk-cli " + std::string(kSendUsage) +
           "\n"
           "\n"
           "Sends the bytes of FILE (or of standard input for -) to the plug-in as one datagram,\n"
           "unchanged, from a fresh socket, and waits there for the acknowledgement.\n"
           "\n" +
           exchange_help();
}

std::string guidance_help() {
    return "usage: corvisk-cli " + std::string(kGuidanceUsage) +
           "\n"
           "\n"
           "Asks the autopilot to climb or descend in FLC to an altitude at an indicated airspeed\n"
           "(corvisk.sim.set_flight_guidance) and prints the acknowledgement.\n"
           "\n"
           "  --altitude FT   altitude preselect in feet (the plug-in takes 0 < FT <= 60000)\n"
           "  --speed KIAS    target speed in knots indicated (the plug-in takes 30..600)\n"
           "  --heading       also hold the heading being flown\n"
           "  --source TEXT   who asks; the plug-in names it in its answer\n" +
           exchange_help();
}

std::string final_help() {
    return "usage: corvisk-cli " + std::string(kFinalUsage) +
           "\n"
           "\n"
           "Places the aircraft on final approach to a runway (corvisk.sim.setup_final) and prints\n"
           "the acknowledgement. Fields left out take the plug-in's defaults.\n"
           "\n"
           "  --threshold LAT,LON  runway threshold, degrees\n"
           "  --heading DEG        runway heading, degrees true\n"
           "  --distance NM        distance before the threshold (default 1)\n"
           "  --elevation FT       threshold elevation, feet MSL (default: the aircraft's)\n"
           "  --speed KT           ground speed (default 70)\n"
           "  --glidepath DEG      glide path angle (default 3)\n" +
           exchange_help();
}

std::optional<std::string> read_payload(const std::string& file, std::string& error) {
    const bool from_stdin = file == "-";
    const std::string name = from_stdin ? "standard input" : file;
    std::FILE* in = stdin;
    if (from_stdin) {
#ifdef _WIN32
        _setmode(_fileno(stdin), _O_BINARY);
#endif
    } else {
        // Named in our own words: Linux opens a directory and fails only on reading it, and
        // Windows refuses it as "Permission denied".
        std::error_code ignored;
        if (std::filesystem::is_directory(file, ignored)) {
            error = "cannot read " + file + ": it is a directory, not a file";
            return std::nullopt;
        }
        in = std::fopen(file.c_str(), "rb");
        if (!in) {
            error = "cannot read " + file + ": " + std::generic_category().message(errno);
            return std::nullopt;
        }
    }
    // One byte past the most a datagram carries tells "too large" without reading an endless
    // input (a device, a pipe that never closes) to its end.
    std::string bytes;
    char chunk[16384];
    int read_error = 0;
    while (bytes.size() <= kMaxDatagramBytes) {
        const std::size_t wanted = std::min(sizeof chunk, kMaxDatagramBytes + 1 - bytes.size());
        const std::size_t got = std::fread(chunk, 1, wanted, in);
        if (got < wanted && std::ferror(in)) read_error = errno != 0 ? errno : EIO;
        bytes.append(chunk, got);
        if (got < wanted) break;
    }
    if (!from_stdin) std::fclose(in);
    if (read_error != 0) {
        error = "cannot read " + name + ": " + std::generic_category().message(read_error);
        return std::nullopt;
    }
    if (bytes.empty()) {
        // The plug-in skips empty datagrams; waiting for an answer would be pointless.
        error = name + " is empty";
        return std::nullopt;
    }
    if (bytes.size() > kMaxDatagramBytes) {
        // The size when the file system knows it (files under /proc say 0 whatever they hold).
        std::error_code unknown;
        const std::uintmax_t size = from_stdin ? 0 : std::filesystem::file_size(file, unknown);
        const std::string held = unknown || size <= kMaxDatagramBytes ? "more than " + std::to_string(kMaxDatagramBytes)
                                                                      : std::to_string(size);
        error = name + " holds " + held + " bytes; one datagram carries at most " + std::to_string(kMaxDatagramBytes);
        return std::nullopt;
    }
    return bytes;
}

int exchange_command(const ExchangeOptions& options, std::string_view payload, std::string_view name, std::ostream& out,
                     std::ostream& err) {
    using Clock = std::chrono::steady_clock;
    std::string error;
    auto socket = open_udp_socket(0, 0, error);
    if (!socket) {
        err << "corvisk-cli " << name << ": cannot open a UDP socket: " << error << '\n';
        return 1;
    }
    if (!send_datagram(*socket, options.plugin, payload, error)) {
        err << "corvisk-cli " << name << ": cannot send to " << format_endpoint(options.plugin) << ": " << error
            << '\n';
        return 1;
    }

    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(options.timeout_seconds));
    std::vector<char> buffer(65536);
    std::optional<CommandAck> ack;
    while (!ack) {
        const auto now = Clock::now();
        if (now >= deadline) break;
        const WaitOutcome ready = wait_readable_until(*socket, deadline);
        if (ready == WaitOutcome::failed) {
            err << "corvisk-cli " << name << ": waiting on the socket failed: " << last_socket_error() << '\n';
            return 1;
        }
        if (ready != WaitOutcome::readable) continue;
        Endpoint from;
        while (const auto size = receive_datagram(*socket, buffer, &from)) {
            // Only the plug-in we asked answers for it; telemetry it sends us meanwhile is no answer.
            if (from != options.plugin) continue;
            if ((ack = parse_command_ack(std::string_view(buffer.data(), *size)))) break;
        }
    }

    if (!ack) {
        // Silence is all the plug-in gives for anything it does not take as a command.
        out << "no acknowledgement within " << format_number(options.timeout_seconds) << " s; the plug-in at "
            << format_endpoint(options.plugin)
            << " answers only commands it handles, not beacons, datagrams without a command type, or senders "
               "outside its accept_commands_from\n"
            << std::flush;
        return kExitNoAcknowledgement;
    }
    out << (ack->ok ? "ok: " : "rejected: ") << ack->detail << '\n' << std::flush;
    return ack->ok ? 0 : kExitRejected;
}

}  // namespace corvisk::cli
