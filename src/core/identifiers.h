#pragma once
// The simulator's names for things, and where it lives.
#include <string>
#include <string_view>

namespace corvisk {

// ASCII letters and digits, upper-cased, and the dash too when `keep_dash`; every other byte is
// dropped. Both sides of every comparison with the simulator's identifiers go through it.
std::string upper_alphanumeric(std::string_view text, bool keep_dash = false);

// The simulator's root folder as XPLMGetSystemPath gives it (separator at the end).
std::string simulator_root_folder();

}  // namespace corvisk
