#pragma once
// Windows only: the wide-character text the system's file functions take.
#include <string>

namespace corvisk::platform {

// UTF-8 to UTF-16; false when the system cannot convert it.
bool to_wide(const std::string& utf8, std::wstring& wide);

}  // namespace corvisk::platform
