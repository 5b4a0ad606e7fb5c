#pragma once
// Decoding the virtual iPad's screen picture into pixels the texture takes as they are.
#include <cstdint>
#include <string>
#include <vector>

namespace corvisk::platform {

// Decodes the picture at a UTF-8 path into `pixels`: width x height x 4 bytes, rows from the top
// of the picture down, each pixel red, green, blue, alpha (straight, not premultiplied). PNG
// everywhere; on Windows whatever GDI+ reads. False (and `pixels` unchanged) when the file cannot
// be read or decoded, or a side is larger than kMaxScreenImageSide.
bool load_png_rgba(const std::string& utf8_path, std::vector<std::uint8_t>& pixels, int& width, int& height);

// Lets the decoder go at plug-in stop (GDI+ on Windows); the next decode starts it again.
void shutdown_image_decoder();

}  // namespace corvisk::platform
