#include "core/numbers.h"

#include <cmath>

namespace corvisk {

// Below the midpoint between FLT_MAX and 2^128, the conversion still rounds to a finite float.
bool finite_as_float(double value) { return std::fabs(value) < 0x1p128 - 0x1p103; }

std::optional<std::int32_t> round_to_int32(double value) {
    double rounded = std::round(value);
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) return std::nullopt;
    return static_cast<std::int32_t>(rounded);
}

}  // namespace corvisk
