#pragma once
#include <cstddef>
#include <string_view>

namespace corvisk {

// The plug-in's one diagnostic channel: "[Corvisk] " + text + "\n" into the simulator's log.
void log_message(std::string_view text);

// What log_message adds to a text: the prefix and the line feed.
inline constexpr std::size_t kLogLineOverheadBytes = 11;

}  // namespace corvisk
