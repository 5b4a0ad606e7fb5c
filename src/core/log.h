#pragma once
#include <string_view>

namespace corvisk {

// The plug-in's one diagnostic channel: "[Corvisk] " + text + "\n" into the simulator's log.
void log_message(std::string_view text);

}  // namespace corvisk
