#pragma once
#include <string>
#include <string_view>

namespace corvisk {

// Fixed notation with `decimals` digits after the point, correctly rounded from the double
// (as printf does), independent of the process locale.
void append_fixed(std::string& out, double value, int decimals);

// The default stream form: up to six significant digits, no trailing zeros (20, 0.05, 12.5).
void append_default_number(std::string& out, double value);
std::string format_default_number(double value);

}  // namespace corvisk
