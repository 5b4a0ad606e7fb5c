#include <csignal>
#include <iostream>
#include <string_view>
#include <vector>

#include "corvisk-cli/cli.h"

int main(int argc, char** argv) {
#if defined(SIGPIPE)
    // A reader that goes away (`corvisk-cli watch | head -1`) must not kill the tool at its next
    // write: the write fails instead, and the command ends with its own exit status.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return corvisk::cli::run_cli(args, std::cout, std::cerr);
}
