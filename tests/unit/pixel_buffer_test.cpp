// The size of a decoded screen picture's RGBA buffer: worked out in 64 bits, and refused for sides
// the simulator's textures cannot hold.
#include "platform/pixel_buffer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>

namespace corvisk::platform {
namespace {

struct BufferCase {
    long long width;
    long long height;
    std::optional<std::size_t> bytes;
};

TEST(ScreenPixelBuffer, BytesOrRefusal) {
    const BufferCase cases[] = {
        {1, 1, 4},
        {960, 666, 2'557'440},
        {8192, 1, 32'768},
        {1, 8192, 32'768},
        {8192, 8192, 268'435'456},
        {8193, 1, std::nullopt},
        {1, 8193, std::nullopt},
        {8193, 8193, std::nullopt},
        {0, 100, std::nullopt},
        {100, 0, std::nullopt},
        {-1, 100, std::nullopt},
        {100, -1, std::nullopt},
        {-8192, -8192, std::nullopt},    // a negative product would otherwise look positive
        {23'171, 23'171, std::nullopt},  // x 4 no longer fits 32 bits
        {65'536, 65'536, std::nullopt},  // x 4 wraps a 32-bit product to exactly 0
        {1LL << 40, 1LL << 40, std::nullopt},
    };
    for (const BufferCase& c : cases) {
        EXPECT_EQ(screen_pixel_buffer_bytes(c.width, c.height), c.bytes) << c.width << " x " << c.height;
    }
}

}  // namespace
}  // namespace corvisk::platform
