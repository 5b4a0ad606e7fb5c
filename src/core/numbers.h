#pragma once
#include <cstdint>
#include <optional>

namespace corvisk {

// Whether a double survives narrowing to float as a finite value. Compared, not converted: the
// conversion of a value beyond the float range is undefined.
bool finite_as_float(double value);

// Rounds half away from zero (as lround); nullopt outside the 32-bit range, where the conversion
// would be undefined.
std::optional<std::int32_t> round_to_int32(double value);

}  // namespace corvisk
