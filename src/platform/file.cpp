#include "platform/file.h"

#include <cstdio>
#include <memory>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace corvisk::platform {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

FilePtr open_for_reading(const std::string& utf8_path) {
#if defined(_WIN32)
    int wide_size = MultiByteToWideChar(CP_UTF8, 0, utf8_path.c_str(), -1, nullptr, 0);
    if (wide_size <= 0) return nullptr;
    std::wstring wide(static_cast<size_t>(wide_size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8_path.c_str(), -1, wide.data(), wide_size);
    return FilePtr(_wfopen(wide.c_str(), L"rb"));
#else
    return FilePtr(std::fopen(utf8_path.c_str(), "rb"));
#endif
}

}  // namespace

std::optional<std::string> read_file(const std::string& utf8_path) {
    FilePtr file = open_for_reading(utf8_path);
    if (!file) return std::nullopt;
    std::string content;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) content.append(buffer, n);
    return content;
}

bool can_open_for_reading(const std::string& utf8_path) { return open_for_reading(utf8_path) != nullptr; }

}  // namespace corvisk::platform
