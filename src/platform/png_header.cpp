#include "platform/png_header.h"

namespace corvisk::platform {
namespace {

constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
constexpr std::size_t kHeaderBytes = 8 + 4 + 4 + 13;  // signature, chunk length and type, IHDR data

std::uint32_t big_endian_32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

}  // namespace

std::optional<PngSize> read_png_header(std::string_view bytes) {
    if (bytes.size() < kHeaderBytes || bytes.substr(0, 8) != kSignature) return std::nullopt;
    if (big_endian_32(bytes, 8) != 13 || bytes.substr(12, 4) != "IHDR") return std::nullopt;
    return PngSize{big_endian_32(bytes, 16), big_endian_32(bytes, 20)};
}

}  // namespace corvisk::platform
