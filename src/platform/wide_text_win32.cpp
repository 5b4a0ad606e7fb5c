#include <windows.h>

#include "platform/wide_text_win32.h"

namespace corvisk::platform {

bool to_wide(const std::string& utf8, std::wstring& wide) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    if (size <= 0) return false;
    wide.assign(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), size);
    wide.resize(static_cast<std::size_t>(size) - 1);  // the terminator stays c_str()'s
    return true;
}

}  // namespace corvisk::platform
