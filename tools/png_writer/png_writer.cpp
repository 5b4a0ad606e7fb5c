#include "png_writer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace corvisk::png {
namespace {

constexpr std::size_t kMaxStoredBlock = 65535;

std::array<std::uint32_t, 256> make_crc_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

std::uint32_t crc32(std::string_view bytes) {
    static const std::array<std::uint32_t, 256> table = make_crc_table();
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void put_u32(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v >> 24);
    out += static_cast<char>(v >> 16);
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v);
}

void put_chunk(std::string& out, const char* type, std::string_view data) {
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    std::string typed(type, 4);
    typed.append(data);
    out += typed;
    put_u32(out, crc32(typed));
}

// zlib stream of stored blocks around the filtered rows (filter 0 before each row).
std::string zlib_stored(int width, int height, std::span<const std::uint8_t> rgba) {
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
    std::string raw;
    raw.reserve((row_bytes + 1) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        raw += '\0';
        raw.append(reinterpret_cast<const char*>(rgba.data()) + row_bytes * static_cast<std::size_t>(y), row_bytes);
    }
    std::string out = "\x78\x01";
    std::size_t at = 0;
    do {
        const std::size_t length = std::min(kMaxStoredBlock, raw.size() - at);
        const bool last = at + length == raw.size();
        out += static_cast<char>(last ? 1 : 0);
        out += static_cast<char>(length & 0xFF);
        out += static_cast<char>(length >> 8);
        out += static_cast<char>(~length & 0xFF);
        out += static_cast<char>((~length >> 8) & 0xFF);
        out.append(raw, at, length);
        at += length;
    } while (at < raw.size());
    std::uint32_t a = 1, b = 0;
    for (unsigned char byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put_u32(out, (b << 16) | a);
    return out;
}

}  // namespace

std::string encode_rgba(int width, int height, std::span<const std::uint8_t> rgba) {
    if (width < 1 || height < 1) return {};
    if (rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) return {};
    std::string out = "\x89PNG\r\n\x1a\n";
    std::string header;
    put_u32(header, static_cast<std::uint32_t>(width));
    put_u32(header, static_cast<std::uint32_t>(height));
    header += '\x08';  // bits per channel
    header += '\x06';  // RGBA
    header.append(3, '\0');  // deflate, adaptive filtering, no interlace
    put_chunk(out, "IHDR", header);
    put_chunk(out, "IDAT", zlib_stored(width, height, rgba));
    put_chunk(out, "IEND", {});
    return out;
}

WriteResult write_rgba_file(const std::string& path, int width, int height, std::span<const std::uint8_t> rgba) {
    namespace fs = std::filesystem;
    const std::string bytes = encode_rgba(width, height, rgba);
    if (bytes.empty()) return WriteResult::failed;

    // The rename replaces whatever is at the path, and as root that includes a device node, so
    // anything but a regular file (behind links) or nothing at all is refused up front.
    std::error_code error;
    switch (fs::status(path, error).type()) {
        case fs::file_type::not_found:  // also a link to nothing
        case fs::file_type::regular:
            break;
        case fs::file_type::none:  // could not be examined
            return WriteResult::failed;
        default:
            return WriteResult::not_a_regular_file;
    }

    const std::string temporary = path + ".partial";
    // The temporary's name is ours: what an earlier run left there goes, and a link there must not
    // carry the picture into some other file.
    const fs::file_status partial = fs::symlink_status(temporary, error);
    if (fs::is_regular_file(partial) || fs::is_symlink(partial)) {
        if (!fs::remove(temporary, error)) return WriteResult::failed;
    } else if (partial.type() != fs::file_type::not_found) {
        return WriteResult::failed;
    }
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file) return WriteResult::failed;
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!file) return WriteResult::failed;
    }
#if defined(_WIN32)
    std::remove(path.c_str());  // Windows' rename does not replace an existing file
#endif
    return std::rename(temporary.c_str(), path.c_str()) == 0 ? WriteResult::written : WriteResult::failed;
}

}  // namespace corvisk::png
