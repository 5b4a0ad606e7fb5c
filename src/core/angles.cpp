#include "core/angles.h"

#include <cmath>

namespace corvisk {

double normalize_heading_360(double degrees) {
    // + 0.0 turns -0 into 0, so a heading never prints or writes as "-0".
    double remainder = std::fmod(degrees, 360.0) + 0.0;
    if (remainder < 0.0) remainder += 360.0;
    // -1e-15 + 360 rounds to 360 itself; keep the promise of a half-open range.
    return remainder >= 360.0 ? 0.0 : remainder;
}

}  // namespace corvisk
