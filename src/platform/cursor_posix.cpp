#include "platform/cursor.h"

namespace corvisk::platform {

std::optional<CursorPosition> query_cursor_position() { return std::nullopt; }

}  // namespace corvisk::platform
