#include "corvisk-cli/cli.h"

#include <array>
#include <ostream>

#include "corvisk-cli/watch.h"

namespace corvisk::cli {
namespace {

constexpr int kUsageError = 2;

int run_watch_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    std::string error;
    const auto options = parse_watch_options(args, error);
    if (!options) {
        err << "corvisk-cli watch: " << error << "\nusage: corvisk-cli " << kWatchUsage << '\n';
        return kUsageError;
    }
    if (options->help) {
        out << watch_help();
        return 0;
    }
    return run_watch(*options, out, err);
}

constexpr std::array kSubcommands{
    Subcommand{"watch", kWatchUsage, "print the telemetry arriving where a tablet listens, once a second",
               run_watch_command},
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
