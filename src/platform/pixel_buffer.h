#pragma once
// The size of the RGBA pixel buffer that holds one decoded screen picture.
#include <cstddef>
#include <optional>

namespace corvisk::platform {

// The largest picture side accepted: twice the tablet screen's 960 x 666, room for a capture at a
// retina scale, and at most 16 MB of pixels. Anything larger is refused before a byte is allocated.
inline constexpr int kMaxScreenImageSide = 2048;

// width x height x 4 bytes, worked out in 64 bits; nothing when either side is below 1 or above
// kMaxScreenImageSide.
std::optional<std::size_t> screen_pixel_buffer_bytes(long long width, long long height);

}  // namespace corvisk::platform
