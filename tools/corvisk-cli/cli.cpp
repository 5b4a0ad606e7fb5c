#include "corvisk-cli/cli.h"

#include <array>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "corvisk-cli/fms_file.h"
#include "corvisk-cli/relay.h"
#include "corvisk-cli/route.h"
#include "corvisk-cli/sample_screen.h"
#include "corvisk-cli/send.h"
#include "corvisk-cli/watch.h"
#include "corvisk-cli/weather_commands.h"

namespace corvisk::cli {
namespace {

constexpr int kUsageError = 2;

int usage_error(std::string_view name, std::string_view usage, const std::string& error, std::ostream& err) {
    err << "corvisk-cli " << name << ": " << error << "\nusage: corvisk-cli " << usage << '\n';
    return kUsageError;
}

int run_watch_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    std::string error;
    const auto options = parse_watch_options(args, error);
    if (!options) return usage_error("watch", kWatchUsage, error, err);
    if (options->help) {
        out << watch_help();
        return 0;
    }
    return run_watch(*options, out, err);
}

int run_send_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    std::string error;
    const auto parsed = parse_send_args(args, error);
    if (!parsed) return usage_error("send", kSendUsage, error, err);
    if (parsed->help) {
        out << send_help();
        return 0;
    }
    const auto payload = read_payload(parsed->file, error);
    if (!payload) {
        err << "corvisk-cli send: " << error << '\n';
        return 1;
    }
    return exchange_command(parsed->exchange, *payload, "send", out, err);
}

int run_guidance_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    std::string error;
    const auto parsed = parse_guidance_args(args, error);
    if (!parsed) return usage_error("guidance", kGuidanceUsage, error, err);
    if (parsed->help) {
        out << guidance_help();
        return 0;
    }
    return exchange_command(parsed->exchange, guidance_message(parsed->request), "guidance", out, err);
}

int run_final_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    std::string error;
    const auto parsed = parse_final_args(args, error);
    if (!parsed) return usage_error("final", kFinalUsage, error, err);
    if (parsed->help) {
        out << final_help();
        return 0;
    }
    return exchange_command(parsed->exchange, final_message(parsed->request), "final", out, err);
}

int run_route_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    std::string error;
    const auto parsed = parse_route_args(args, error);
    if (!parsed) return usage_error("route", kRouteUsage, error, err);
    if (parsed->help) {
        out << route_help();
        return 0;
    }
    std::vector<RouteWaypoint> waypoints = parsed->waypoints;
    std::optional<RouteApproach> file_approach;
    if (parsed->fms_file) {
        auto plan = read_fms_file(*parsed->fms_file, error);
        if (!plan) {
            // A file that cannot be read or is malformed, as send's unreadable file: exit 1.
            err << "corvisk-cli route: " << error << '\n';
            return 1;
        }
        waypoints = std::move(plan->waypoints);
        file_approach = std::move(plan->approach);
    }
    const auto request = route_request(*parsed, std::move(waypoints), std::move(file_approach), error);
    if (!request) return usage_error("route", kRouteUsage, error, err);
    return exchange_command(parsed->exchange, route_message(*request), "route", out, err);
}

int run_metar_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    std::string error;
    const auto parsed = parse_metar_args(args, error);
    if (!parsed) return usage_error("metar", kMetarUsage, error, err);
    if (parsed->help) {
        out << metar_help();
        return 0;
    }
    const std::string message = weather_sync_message(parsed->request);
    if (parsed->print) {
        out << message << '\n';
        return 0;
    }
    return exchange_command(parsed->exchange, message, "metar", out, err);
}

int run_force_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    std::string error;
    const auto parsed = parse_force_args(args, error);
    if (!parsed) return usage_error("force", kForceUsage, error, err);
    if (parsed->help) {
        out << force_help();
        return 0;
    }
    return exchange_command(parsed->exchange, force_weather_message(parsed->request_id), "force", out, err);
}

int run_radar_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    std::string error;
    const auto parsed = parse_radar_args(args, error);
    if (!parsed) return usage_error("radar", kRadarUsage, error, err);
    if (parsed->help) {
        out << radar_help();
        return 0;
    }
    const auto bytes = read_payload(parsed->file, error);
    const auto payload =
        bytes ? radar_payload(*bytes, parsed->file == "-" ? "standard input" : parsed->file, error) : std::nullopt;
    if (!payload) {
        // As send's unreadable file: exit 1.
        err << "corvisk-cli radar: " << error << '\n';
        return 1;
    }
    return exchange_command(parsed->exchange, *payload, "radar", out, err);
}

int run_relay_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    std::string error;
    const auto options = parse_relay_options(args, error);
    if (!options) return usage_error("relay", kRelayUsage, error, err);
    if (options->help) {
        out << relay_help();
        return 0;
    }
    return run_relay(*options, out, err);
}

int run_sample_screen_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    std::string error;
    const auto parsed = parse_sample_screen_args(args, error);
    if (!parsed) return usage_error("sample-screen", kSampleScreenUsage, error, err);
    if (parsed->help) {
        out << sample_screen_help();
        return 0;
    }
    return write_sample_screen(parsed->file, out, err);
}

constexpr std::array kSubcommands{
    Subcommand{"watch", kWatchUsage,
               "announce itself as a tablet does and print the telemetry it receives, once a second",
               run_watch_command},
    Subcommand{"send", kSendUsage, "send a command datagram from a file and print the acknowledgement",
               run_send_command},
    Subcommand{"guidance", kGuidanceUsage, "ask for an FLC climb or descent at a speed, optionally holding heading",
               run_guidance_command},
    Subcommand{"final", kFinalUsage, "place the aircraft on final approach to a runway threshold", run_final_command},
    Subcommand{"route", kRouteUsage, "load a route (waypoints or an .fms file) and an approach into the FMS",
               run_route_command},
    Subcommand{"metar", kMetarUsage, "decode a METAR and send its weather (or only print the message)",
               run_metar_command},
    Subcommand{"force", kForceUsage, "lift the weather rate limits so the next weather is applied at once",
               run_force_command},
    Subcommand{"radar", kRadarUsage, "send radar weather from a JSON file, adding the command's type if missing",
               run_radar_command},
    Subcommand{"relay", kRelayUsage,
               "listen as the companion does for the virtual iPad's pointer and gesture messages and print them",
               run_relay_command},
    Subcommand{"sample-screen", kSampleScreenUsage, "write a sample picture of the virtual iPad's screen (PNG)",
               run_sample_screen_command},
};

bool is_help(std::string_view arg) { return arg == "--help" || arg == "-h" || arg == "help"; }

}  // namespace

std::span<const Subcommand> subcommands() { return kSubcommands; }

std::string usage_text() {
    std::string text = "usage: corvisk-cli COMMAND [OPTIONS]\n\nSpeaks the Corvisk protocol as the tablet does.\n\n";
    for (const Subcommand& command : kSubcommands) {
        text += "  corvisk-cli " + std::string(command.usage) + "\n      " + std::string(command.summary) + "\n";
    }
    text += "\n\"corvisk-cli COMMAND --help\" describes one command.\n";
    return text;
}

int run_cli(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        err << usage_text();
        return kUsageError;
    }
    if (is_help(args.front())) {
        // "help watch" is the same as "watch --help".
        if (args.size() > 1) {
            for (const Subcommand& command : kSubcommands) {
                if (command.name == args[1]) {
                    const std::string_view help_flag = "--help";
                    return command.run(std::span(&help_flag, 1), out, err);
                }
            }
        }
        out << usage_text();
        return 0;
    }
    for (const Subcommand& command : kSubcommands) {
        if (command.name == args.front()) return command.run(args.subspan(1), out, err);
    }
    err << "corvisk-cli: unknown command '" << args.front() << "'\n\n" << usage_text();
    return kUsageError;
}

}  // namespace corvisk::cli
