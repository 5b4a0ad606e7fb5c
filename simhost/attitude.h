#pragma once
// The aircraft's attitude as X-Plane keeps it: the quaternion sim/flightmodel/position/q is the
// master, and psi, theta and phi are recomputed from it every frame while the physics runs, so a
// write to them alone does nothing ("Positioning Aircraft in X-Plane", developer.x-plane.com).
// Not part of the interface.
#include <array>

namespace simhost::detail {

// q (w, x, y, z) for a heading, pitch and roll in degrees (the aerospace yaw-pitch-roll sequence).
std::array<double, 4> quaternion_from_euler(double psi_deg, double theta_deg, double phi_deg);
// psi in [0, 360), theta, phi in degrees for a quaternion (normalised first; identity for zero).
std::array<double, 3> euler_from_quaternion(std::array<double, 4> q);

// Writes q and psi, theta, phi together (the flight model and the placement use this).
void write_attitude(double psi_deg, double theta_deg, double phi_deg);
// Each frame: psi, theta and phi follow q again, whatever was written to them.
void attitude_from_quaternion();

}  // namespace simhost::detail
