#pragma once
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

namespace corvisk::cli {

// One subcommand: "corvisk-cli NAME ARGS...". New subcommands are a row in the table in cli.cpp.
struct Subcommand {
    std::string_view name;
    std::string_view usage;    // the synopsis after "corvisk-cli"
    std::string_view summary;  // one line for the overview
    int (*run)(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);
};

std::span<const Subcommand> subcommands();

std::string usage_text();

// The whole command line after the program name. Exit status: what the subcommand returns (0 on
// a normal end), 2 for a usage error.
int run_cli(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

}  // namespace corvisk::cli
