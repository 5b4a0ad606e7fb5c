#include "guidance/guidance_bindings.h"

namespace corvisk {
namespace {

using G = GuidanceBindings;
constexpr auto kDataref = BindingKind::dataref;
constexpr auto kCommand = BindingKind::command;

constexpr BindingRow<GuidanceBindings> kRows[] = {
    {&G::ap_altitude_dial, kDataref, {"sim/cockpit2/autopilot/altitude_dial_ft", "sim/cockpit/autopilot/altitude"}},
    // Always knots in 12; the older dial holds Mach whenever the aircraft is in Mach mode.
    {&G::ap_airspeed_dial, kDataref,
     {"sim/cockpit2/autopilot/airspeed_dial_kts", "sim/cockpit2/autopilot/airspeed_dial_kts_mach",
      "sim/cockpit/autopilot/airspeed"}},
    {&G::ap_heading_dial, kDataref,
     {"sim/cockpit2/autopilot/heading_dial_deg_mag_pilot", "sim/cockpit/autopilot/heading_mag"}},
    // magpsi is "do not use" in 12 and reads off; mag_psi is the magnetic heading flown.
    {&G::magpsi, kDataref, {"sim/flightmodel/position/mag_psi", "sim/flightmodel/position/magpsi"}},
    {&G::flight_director_mode, kDataref, {"sim/cockpit2/autopilot/flight_director_mode"}},
    {&G::cmd_altitude_arm, kCommand, {"sim/autopilot/altitude_arm"}},
    {&G::cmd_level_change, kCommand, {"sim/autopilot/level_change"}},
    {&G::cmd_heading, kCommand, {"sim/autopilot/heading"}},
    {&G::speed_status, kDataref, {"sim/cockpit2/autopilot/speed_status"}},
    {&G::heading_status, kDataref, {"sim/cockpit2/autopilot/heading_status"}},
    {&G::altitude_hold_armed, kDataref, {"sim/cockpit2/autopilot/altitude_hold_armed"}},
    {&G::altitude_hold_status, kDataref, {"sim/cockpit2/autopilot/altitude_hold_status"}},
};

}  // namespace

// Nothing here is reported when missing: the command says so to the app when it needs it.
const BindingTable<GuidanceBindings> kGuidanceBindingTable{kRows};

}  // namespace corvisk
