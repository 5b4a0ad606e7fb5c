#include <windows.h>

#include "platform/cursor.h"

namespace corvisk::platform {

std::optional<CursorPosition> query_cursor_position() {
    POINT point;
    if (!GetCursorPos(&point)) return std::nullopt;
    return CursorPosition{static_cast<std::int32_t>(point.x), static_cast<std::int32_t>(point.y)};
}

}  // namespace corvisk::platform
