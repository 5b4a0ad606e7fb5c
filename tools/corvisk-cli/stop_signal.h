#pragma once
// Ctrl-C and SIGTERM end the listening commands (watch, relay) cleanly: the handler only sets a
// flag, which their loops look at between waits.

namespace corvisk::cli {

// Clears the flag and installs the handler for SIGINT and SIGTERM.
void catch_stop_signals();
bool stop_requested();

}  // namespace corvisk::cli
