#include "platform/image_file.h"

#include <cstddef>

#include "platform/file.h"
#include "platform/pixel_buffer.h"
#include "platform/png_header.h"

namespace corvisk::platform {
namespace {

// A screen picture as the companion writes it is a few megabytes; anything far larger is not one.
constexpr std::size_t kMaxPictureFileBytes = 64u * 1024 * 1024;

}  // namespace

CheckedPicture read_checked_picture(const std::string& utf8_path) {
    CheckedPicture picture;
    // Read through the regular-file check: a pipe or device at the configured path never blocks us.
    ReadFileResult file = read_config_file(utf8_path, kMaxPictureFileBytes);
    if (file.status == ReadFileStatus::not_found) return picture;
    if (file.status != ReadFileStatus::ok) {
        picture.status = ImageLoad::unreadable;
        return picture;
    }
    const std::optional<PngSize> size = read_png_header(file.content);
    if (!size) {
        picture.status = ImageLoad::not_png;
        return picture;
    }
    if (!screen_pixel_buffer_bytes(size->width, size->height)) {
        picture.status = ImageLoad::too_large;
        return picture;
    }
    picture.status = ImageLoad::ok;
    picture.bytes = std::move(file.content);
    picture.width = static_cast<int>(size->width);
    picture.height = static_cast<int>(size->height);
    return picture;
}

}  // namespace corvisk::platform
