#include "core/identifiers.h"

#include <cstring>

#include "xplm.h"

namespace corvisk {

std::string upper_alphanumeric(std::string_view text, bool keep_dash) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c >= 'a' && c <= 'z') {
            out += static_cast<char>(c - 'a' + 'A');
        } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (keep_dash && c == '-')) {
            out += c;
        }
    }
    return out;
}

std::string simulator_root_folder() {
    char path[1024];
    std::memset(path, 0, sizeof path);
    XPLMGetSystemPath(path);
    path[sizeof path - 1] = '\0';
    return path;
}

}  // namespace corvisk
