#pragma once
// The size a PNG file says it has, read from its first bytes: checked before any decoder sees the
// file, so a small file claiming a huge picture never makes one allocate for it.
#include <cstdint>
#include <optional>
#include <string_view>

namespace corvisk::platform {

struct PngSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The PNG signature and its first chunk, IHDR, as the format requires them; nothing when the bytes
// are not the start of a PNG file.
std::optional<PngSize> read_png_header(std::string_view bytes);

}  // namespace corvisk::platform
