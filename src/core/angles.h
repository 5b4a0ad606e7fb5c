#pragma once

namespace corvisk {

// Degrees into [0, 360).
double normalize_heading_360(double degrees);

}  // namespace corvisk
