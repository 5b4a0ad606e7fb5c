#pragma once
// A small PNG writer for the headless simulator, the companion tool and the tests: 8-bit RGBA,
// rows from the top, deflate "stored" blocks (no compression). Any PNG decoder reads its files;
// it needs no library, so the Windows host writes the very same bytes.
#include <cstdint>
#include <span>
#include <string>

namespace corvisk::png {

// The PNG file for a width x height picture of RGBA bytes (width * height * 4 of them, the top row
// first). Empty when the sizes do not match or a side is below 1.
std::string encode_rgba(int width, int height, std::span<const std::uint8_t> rgba);

enum class WriteResult {
    written,
    not_a_regular_file,  // a folder, device, pipe or socket is at the path, or a link to one: left alone
    failed,              // nothing was written (a missing folder, no permission, a full disk)
};

// Writes encode_rgba's bytes to a file, replacing it through a temporary beside it (PATH.partial),
// so a reader never sees half a picture. Only a regular file is replaced, or a new one made; a
// link to a regular file is replaced by the picture, the file it named left as it was. A file or
// link left at the temporary's name is removed first, never written through.
WriteResult write_rgba_file(const std::string& path, int width, int height, std::span<const std::uint8_t> rgba);

}  // namespace corvisk::png
