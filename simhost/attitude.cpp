#include "attitude.h"

#include <algorithm>
#include <cmath>

#include "state.h"

namespace simhost::detail {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRad = kPi / 180.0;
constexpr const char* kQ = "sim/flightmodel/position/q";

}  // namespace

std::array<double, 4> quaternion_from_euler(double psi_deg, double theta_deg, double phi_deg) {
    const double cy = std::cos(psi_deg * kRad / 2), sy = std::sin(psi_deg * kRad / 2);
    const double cp = std::cos(theta_deg * kRad / 2), sp = std::sin(theta_deg * kRad / 2);
    const double cr = std::cos(phi_deg * kRad / 2), sr = std::sin(phi_deg * kRad / 2);
    return {cy * cp * cr + sy * sp * sr, cy * cp * sr - sy * sp * cr, cy * sp * cr + sy * cp * sr,
            sy * cp * cr - cy * sp * sr};
}

std::array<double, 3> euler_from_quaternion(std::array<double, 4> q) {
    const double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (!(norm > 0.0) || !std::isfinite(norm)) return {0.0, 0.0, 0.0};
    for (double& v : q) v /= norm;
    const auto [w, x, y, z] = q;
    const double phi = std::atan2(2 * (w * x + y * z), 1 - 2 * (x * x + y * y));
    const double theta = std::asin(std::clamp(2 * (w * y - z * x), -1.0, 1.0));
    double psi = std::atan2(2 * (w * z + x * y), 1 - 2 * (y * y + z * z)) / kRad;
    if (psi < 0) psi += 360.0;
    // A hair below 360 is stored as the float 360; the heading is 0 then.
    if (static_cast<float>(psi) >= 360.0f) psi = 0.0;
    return {psi, theta / kRad, phi / kRad};
}

void write_attitude(double psi_deg, double theta_deg, double phi_deg) {
    if (Dataref* q = find(kQ)) {
        const std::array<double, 4> value = quaternion_from_euler(psi_deg, theta_deg, phi_deg);
        for (std::size_t i = 0; i < 4 && i < q->values.size(); ++i) q->values[i] = canonical(*q, value[i]);
    }
    write("sim/flightmodel/position/psi", psi_deg);
    write("sim/flightmodel/position/theta", theta_deg);
    write("sim/flightmodel/position/phi", phi_deg);
}

void attitude_from_quaternion() {
    const Dataref* q = find(kQ);
    if (!q || q->values.size() < 4) return;
    const std::array<double, 3> e = euler_from_quaternion({q->values[0], q->values[1], q->values[2], q->values[3]});
    write("sim/flightmodel/position/psi", e[0]);
    write("sim/flightmodel/position/theta", e[1]);
    write("sim/flightmodel/position/phi", e[2]);
}

}  // namespace simhost::detail
