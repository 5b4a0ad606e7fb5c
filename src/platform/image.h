#pragma once
// Decoding the virtual iPad's screen picture into pixels the texture takes as they are.
#include <cstdint>
#include <string>
#include <vector>

namespace corvisk::platform {

// Why a picture was not loaded, or that it was.
enum class ImageLoad {
    ok,
    missing,       // no file at the path
    unreadable,    // not a regular file, too long (over 64 MB), or it could not be read
    not_png,       // the bytes do not begin as a PNG file does
    too_large,     // its header claims a side above kMaxScreenImageSide (or below 1)
    undecodable,   // cut short or damaged
    no_decoder,    // this machine has no PNG decoder (libpng on Linux, GDI+ on Windows)
};

// Decodes the PNG picture at a UTF-8 path into `pixels`: width x height x 4 bytes, rows from the
// top of the picture down, each pixel red, green, blue, alpha (straight, not premultiplied). Its
// header is checked before a decoder sees it. Anything but ok leaves `pixels` unchanged.
ImageLoad load_png_rgba(const std::string& utf8_path, std::vector<std::uint8_t>& pixels, int& width, int& height);

// Lets the decoder go at plug-in stop (GDI+ on Windows); the next decode starts it again.
void shutdown_image_decoder();

}  // namespace corvisk::platform
