#include "core/log.h"

#include <string>

#include "xplm.h"

namespace corvisk {

void log_message(std::string_view text) {
    std::string line;
    line.reserve(text.size() + 12);
    line.append("[Corvisk] ");
    line.append(text);
    line.push_back('\n');
    XPLMDebugString(line.c_str());
}

}  // namespace corvisk
