#include "autopilot.h"

#include <cmath>

namespace simhost::detail {
namespace {

constexpr std::string_view kSpeedStatus = "sim/cockpit2/autopilot/speed_status";
constexpr std::string_view kHeadingStatus = "sim/cockpit2/autopilot/heading_status";
constexpr std::string_view kAltitudeArmed = "sim/cockpit2/autopilot/altitude_hold_armed";
constexpr std::string_view kAltitudeStatus = "sim/cockpit2/autopilot/altitude_hold_status";
constexpr std::string_view kDialKnots = "sim/cockpit2/autopilot/airspeed_dial_kts";
constexpr std::string_view kDialKnotsOrMach = "sim/cockpit2/autopilot/airspeed_dial_kts_mach";
constexpr std::string_view kIsMach = "sim/cockpit2/autopilot/airspeed_is_mach";

// 0 off, 1 armed, 2 engaged (captured), as the status datarefs count.
constexpr double kOff = 0.0;
constexpr double kArmed = 1.0;
constexpr double kEngaged = 2.0;

double wrap_360(double degrees) {
    double r = std::fmod(degrees, 360.0);
    return r < 0.0 ? r + 360.0 : r;
}

void set_raw(std::string_view path, double value) {
    if (Dataref* ref = find(path)) ref->values[0] = canonical(*ref, value);
}

}  // namespace

void press_autopilot_command(State& s, std::string_view command) {
    (void)s;
    if (command == "sim/autopilot/level_change") {
        set_raw(kSpeedStatus, read(kSpeedStatus) != kOff ? kOff : kEngaged);
    } else if (command == "sim/autopilot/heading") {
        set_raw(kHeadingStatus, read(kHeadingStatus) != kOff ? kOff : kEngaged);
    } else if (command == "sim/autopilot/altitude_arm") {
        // Armed or holding, the button lets go of the altitude; otherwise it arms it.
        const bool active = read(kAltitudeArmed) != 0.0 || read(kAltitudeStatus) != kOff;
        set_raw(kAltitudeArmed, active ? 0.0 : 1.0);
        set_raw(kAltitudeStatus, active ? kOff : kArmed);
    }
}

void after_autopilot_write(State& s, const Dataref& written) {
    (void)s;
    const bool mach = read(kIsMach) != 0.0;
    if (written.name == kDialKnots || written.name == kIsMach) {
        const double knots = read(kDialKnots);
        set_raw(kDialKnotsOrMach, mach ? knots / kKnotsPerMach : knots);
    } else if (written.name == kDialKnotsOrMach) {
        const double value = read(kDialKnotsOrMach);
        set_raw(kDialKnots, mach ? value * kKnotsPerMach : value);
    }
}

void write_magnetic_headings(double heading_true) {
    const double magnetic = wrap_360(heading_true - kMagneticVariationDeg);
    write("sim/flightmodel/position/mag_psi", magnetic);
    write("sim/flightmodel/position/magpsi", wrap_360(magnetic + kMagpsiErrorDeg));
}

}  // namespace simhost::detail
