#pragma once
// The autopilot as X-Plane 12 presents it to a plug-in: mode commands that act as panel buttons
// and status datarefs that show the modes; the speed preselect in knots and, following
// airspeed_is_mach, in knots or Mach. Not part of the interface.
#include <string_view>

#include "state.h"

namespace simhost::detail {

// The speed of sound the Mach dial is converted with: the standard atmosphere at sea level.
inline constexpr double kKnotsPerMach = 661.4788;
// "sim/flightmodel/position/magpsi" is listed as "do not use" in 12; ours reads off by this much
// from "mag_psi" (the real magnetic heading), so a plug-in still reading it shows.
inline constexpr double kMagpsiErrorDeg = 3.0;

// A mode command was pressed (and released): the mode toggles, as its panel button does.
void press_autopilot_command(State& s, std::string_view command);
// A dataref was written (by the plug-in or the host): the two speed dials follow each other.
void after_autopilot_write(State& s, const Dataref& written);
// The magnetic headings for a true heading: mag_psi, and magpsi with its error.
void write_magnetic_headings(double heading_true);

}  // namespace simhost::detail
