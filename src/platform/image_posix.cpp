// PNG decoding with libpng, loaded when the first picture is decoded rather than linked: a
// simulator machine without libpng then still loads the plug-in and streams telemetry, and only
// the tablet's picture stays dark. (Debian's static libpng is not position-independent, so it
// cannot be built into the plug-in.)
#include <dlfcn.h>
#include <png.h>

#include "platform/image.h"
#include "platform/image_file.h"
#include "platform/pixel_buffer.h"

namespace corvisk::platform {
namespace {

struct Libpng {
    decltype(&png_image_begin_read_from_memory) begin_read = nullptr;
    decltype(&png_image_finish_read) finish_read = nullptr;
    decltype(&png_image_free) free_image = nullptr;

    bool usable() const { return begin_read && finish_read && free_image; }
};

// Looked up once per loaded plug-in; a machine without the library does not look again.
const Libpng& libpng() {
    static const Libpng library = [] {
        Libpng found;
        void* handle = dlopen("libpng16.so.16", RTLD_NOW | RTLD_LOCAL);
        if (!handle) return found;
        found.begin_read = reinterpret_cast<decltype(found.begin_read)>(dlsym(handle, "png_image_begin_read_from_memory"));
        found.finish_read = reinterpret_cast<decltype(found.finish_read)>(dlsym(handle, "png_image_finish_read"));
        found.free_image = reinterpret_cast<decltype(found.free_image)>(dlsym(handle, "png_image_free"));
        return found;
    }();
    return library;
}

}  // namespace

ImageLoad load_png_rgba(const std::string& utf8_path, std::vector<std::uint8_t>& pixels, int& width, int& height) {
    const CheckedPicture picture = read_checked_picture(utf8_path);
    if (picture.status != ImageLoad::ok) return picture.status;
    const Libpng& png = libpng();
    if (!png.usable()) return ImageLoad::no_decoder;

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png.begin_read(&image, picture.bytes.data(), picture.bytes.size())) return ImageLoad::undecodable;
    // The decoder's own reading of the header must agree with the one checked.
    const auto bytes = screen_pixel_buffer_bytes(image.width, image.height);
    if (!bytes || static_cast<int>(image.width) != picture.width || static_cast<int>(image.height) != picture.height) {
        png.free_image(&image);
        return ImageLoad::undecodable;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> decoded(*bytes);
    if (!png.finish_read(&image, nullptr, decoded.data(), 0, nullptr)) {
        png.free_image(&image);
        return ImageLoad::undecodable;
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    pixels = std::move(decoded);
    return ImageLoad::ok;
}

void shutdown_image_decoder() {}

}  // namespace corvisk::platform
