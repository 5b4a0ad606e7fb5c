#include "core/log.h"

#include <string>

#include "xplm.h"

namespace corvisk {

void log_message(std::string_view text) {
    std::string line;
    line.reserve(text.size() + 12);
    line.append("[Corvisk] ");
    // The simulator takes a NUL-terminated line: a NUL inside would cut it and glue the next line on.
    for (char c : text) {
        if (c == '\0') line.append("\\0");
        else line.push_back(c);
    }
    line.push_back('\n');
    XPLMDebugString(line.c_str());
}

}  // namespace corvisk
