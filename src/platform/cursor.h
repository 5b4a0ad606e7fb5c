#pragma once
#include <cstdint>
#include <optional>

namespace corvisk::platform {

// The operating system's mouse cursor, in desktop pixels with y growing downwards.
struct CursorPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// Where the cursor is now; nothing when the system cannot say (always so on POSIX, where the
// simulator's window system is not ours to ask).
std::optional<CursorPosition> query_cursor_position();

}  // namespace corvisk::platform
