#include "core/geo.h"

#include <cmath>

#include "core/units.h"

namespace corvisk {
namespace {

using units::kDegreesPerRadian;
using units::kRadiansPerDegree;

constexpr double kEarthRadiusM = 6371000.0;

// Into [-180, 180] as "subtract 360 while above 180, add 360 while below -180" would, but in
// bounded time: that loop never ends for a longitude such as 1e20 (1e20 - 360 == 1e20). The
// remainder is exact, so wherever the loop's steps are exact the result is the same.
double wrap_longitude(double longitude) {
    if (longitude >= -180.0 && longitude <= 180.0) return longitude;
    double r = std::fmod(longitude, 360.0);
    if (r > 180.0) r -= 360.0;
    if (r < -180.0) r += 360.0;
    return r + 0.0;  // the loop ends on +0, never on -0
}

}  // namespace

GeoPoint destination_point(double latitude, double longitude, double bearing_deg, double distance_nm) {
    const double d = distance_nm * units::kMetresPerNauticalMile / kEarthRadiusM;
    const double lat1 = latitude * kRadiansPerDegree;
    const double bearing = bearing_deg * kRadiansPerDegree;
    const double lat2 = std::asin(std::sin(lat1) * std::cos(d) + std::cos(lat1) * std::sin(d) * std::cos(bearing));
    const double delta_lon =
        std::atan2(std::sin(bearing) * std::sin(d) * std::cos(lat1), std::cos(d) - std::sin(lat1) * std::sin(lat2));
    // The start longitude stays in degrees: a round trip through radians would blur it.
    return {lat2 * kDegreesPerRadian, wrap_longitude(longitude + delta_lon * kDegreesPerRadian)};
}

}  // namespace corvisk
