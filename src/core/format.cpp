#include "core/format.h"

#include <charconv>
#include <cmath>

namespace corvisk {

void append_fixed(std::string& out, double value, int decimals) {
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc{}) return;
    out.append(buffer, result.ptr);
}

void append_default_number(std::string& out, double value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    if (result.ec != std::errc{}) return;
    out.append(buffer, result.ptr);
}

std::string format_default_number(double value) {
    std::string out;
    append_default_number(out, value);
    return out;
}

}  // namespace corvisk
