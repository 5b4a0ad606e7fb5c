#pragma once
// Reads back a PNG file the host wrote, with libpng: an independent decoder, so the host's own
// writer is checked rather than trusted.
#include <png.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace simhost_tests {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // top row first
};

inline std::optional<Picture> read_png(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
    image.format = PNG_FORMAT_RGBA;
    Picture picture;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return picture;
}

// Pixel (x, y) of a picture as the control verb prints it: "R,G,B,A".
inline std::string pixel_text(const Picture& picture, int x, int y) {
    const std::size_t at =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) + static_cast<std::size_t>(x)) * 4;
    return std::to_string(picture.rgba[at]) + ',' + std::to_string(picture.rgba[at + 1]) + ',' +
           std::to_string(picture.rgba[at + 2]) + ',' + std::to_string(picture.rgba[at + 3]);
}

}  // namespace simhost_tests
