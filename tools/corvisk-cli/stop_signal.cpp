#include "corvisk-cli/stop_signal.h"

#include <csignal>

namespace corvisk::cli {
namespace {

volatile std::sig_atomic_t g_stop_requested = 0;

extern "C" void request_stop(int) { g_stop_requested = 1; }

}  // namespace

void catch_stop_signals() {
    g_stop_requested = 0;
    std::signal(SIGINT, request_stop);
    std::signal(SIGTERM, request_stop);
}

bool stop_requested() { return g_stop_requested != 0; }

}  // namespace corvisk::cli
