// The size of a decoded screen picture's RGBA buffer: worked out in 64 bits, and refused for sides
// the simulator's textures cannot hold.
#include "platform/pixel_buffer.h"
#include "platform/png_header.h"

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

// The size a PNG's first bytes claim, read without a decoder; anything that does not begin as a
// PNG does is no PNG.
TEST(PngHeader, SizeFromTheFirstBytes) {
    const std::string start("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
    };
    const Case cases[] = {
        {"Screen", start + std::string("\0\0\x03\xc0\0\0\x02\x9a\x08\x06\0\0\0", 13), std::pair(960u, 666u)},
        {"Huge", start + std::string("\0\x01\0\0\0\0\x40\0\x08\x06\0\0\0", 13), std::pair(65536u, 16384u)},
        {"Largest", start + std::string("\xff\xff\xff\xff\xff\xff\xff\xff\x08\x06\0\0\0", 13),
         std::pair(0xFFFFFFFFu, 0xFFFFFFFFu)},
        {"CutInTheHeader", start + std::string("\0\0\x03\xc0", 4), std::nullopt},
        {"NotASignature", "GIF89a" + std::string(40, '\0'), std::nullopt},
        {"FirstChunkNotIhdr", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIDAT", 16) + std::string(13, '\0'), std::nullopt},
        {"WrongIhdrLength", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0cIHDR", 16) + std::string(13, '\0'), std::nullopt},
        {"Empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<PngSize> got = read_png_header(c.bytes);
        ASSERT_EQ(got.has_value(), c.size.has_value()) << c.name;
        if (!got) continue;
        EXPECT_EQ(got->width, c.size->first) << c.name;
        EXPECT_EQ(got->height, c.size->second) << c.name;
    }
}

TEST(ScreenPixelBuffer, BytesOrRefusal) {
    const BufferCase cases[] = {
        {1, 1, 4},
        {960, 666, 2'557'440},
        {1920, 1332, 10'229'760},  // the screen at twice its size
        {2048, 1, 8'192},
        {1, 2048, 8'192},
        {2048, 2048, 16'777'216},
        {2049, 1, std::nullopt},
        {1, 2049, std::nullopt},
        {8192, 8192, std::nullopt},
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
