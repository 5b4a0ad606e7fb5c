#pragma once
// The unit conversions every subsystem shares; the factors are the ones the app's displays use.
#include <numbers>

namespace corvisk::units {

inline constexpr double kFeetPerMetre = 3.280839895;
inline constexpr double kKnotsPerMetrePerSecond = 1.943844492;
inline constexpr double kInHgPerPascal = 0.0002952998751;
inline constexpr double kMetresPerStatuteMile = 1609.344;
inline constexpr double kMetresPerNauticalMile = 1852.0;
inline constexpr double kFeetPerNauticalMile = 6076.12;

inline constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
inline constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

}  // namespace corvisk::units
