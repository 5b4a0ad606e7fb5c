#include "platform/pixel_buffer.h"

#include <cstdint>

namespace corvisk::platform {

std::optional<std::size_t> screen_pixel_buffer_bytes(long long width, long long height) {
    if (width < 1 || height < 1 || width > kMaxScreenImageSide || height > kMaxScreenImageSide) return std::nullopt;
    // At most 8192 x 8192 x 4 = 2^28 bytes, which fits even a 32-bit size_t.
    const std::int64_t bytes = static_cast<std::int64_t>(width) * height * 4;
    return static_cast<std::size_t>(bytes);
}

}  // namespace corvisk::platform
