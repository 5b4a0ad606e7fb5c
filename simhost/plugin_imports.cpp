#include "plugin_imports.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace simhost::detail {
namespace {

// The parts of the ELF64 layout read here (little-endian x86-64), as the System V ABI publishes them.
struct ElfHeader {
    unsigned char ident[16];
    std::uint16_t type, machine;
    std::uint32_t version;
    std::uint64_t entry, phoff, shoff;
    std::uint32_t flags;
    std::uint16_t ehsize, phentsize, phnum, shentsize, shnum, shstrndx;
};
struct SectionHeader {
    std::uint32_t name, type;
    std::uint64_t flags, addr, offset, size;
    std::uint32_t link, info;
    std::uint64_t addralign, entsize;
};
struct Symbol {
    std::uint32_t name;
    unsigned char info, other;
    std::uint16_t shndx;
    std::uint64_t value, size;
};
constexpr std::uint32_t kDynamicSymbols = 11;  // SHT_DYNSYM

template <typename T>
bool read_at(const std::string& bytes, std::uint64_t offset, T& out) {
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
    std::memcpy(&out, bytes.data() + offset, sizeof(T));
    return true;
}

}  // namespace

std::optional<std::vector<std::string>> undefined_xplm_symbols(const std::string& path, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    ElfHeader header{};
    if (!file.good() && !file.eof()) {
        error = "cannot read it";
        return std::nullopt;
    }
    if (!read_at(bytes, 0, header) || std::memcmp(header.ident, "\x7f" "ELF", 4) != 0 || header.ident[4] != 2 ||
        header.shentsize != sizeof(SectionHeader)) {
        error = "not a 64-bit ELF shared object";
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (std::uint16_t i = 0; i < header.shnum; ++i) {
        SectionHeader section{};
        if (!read_at(bytes, header.shoff + std::uint64_t{i} * sizeof(SectionHeader), section)) break;
        if (section.type != kDynamicSymbols || section.entsize != sizeof(Symbol)) continue;
        SectionHeader strings{};
        if (!read_at(bytes, header.shoff + std::uint64_t{section.link} * sizeof(SectionHeader), strings)) break;
        for (std::uint64_t k = 0; k < section.size / sizeof(Symbol); ++k) {
            Symbol symbol{};
            if (!read_at(bytes, section.offset + k * sizeof(Symbol), symbol)) break;
            if (symbol.shndx != 0 || symbol.name >= strings.size) continue;  // defined here
            const std::uint64_t start = strings.offset + symbol.name;
            if (start >= bytes.size()) continue;
            const std::string name(bytes.c_str() + start);
            if (name.rfind("XPLM", 0) == 0) names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace simhost::detail
