#include "guidance/guidance_bindings.h"

namespace corvisk {
namespace {

using G = GuidanceBindings;
constexpr auto kDataref = BindingKind::dataref;
constexpr auto kCommand = BindingKind::command;

constexpr BindingRow<GuidanceBindings> kRows[] = {
    {&G::ap_altitude_dial, kDataref, {"sim/cockpit2/autopilot/altitude_dial_ft", "sim/cockpit/autopilot/altitude"}},
    {&G::ap_airspeed_dial, kDataref,
     {"sim/cockpit2/autopilot/airspeed_dial_kts_mach", "sim/cockpit/autopilot/airspeed"}},
    {&G::ap_heading_dial, kDataref,
     {"sim/cockpit2/autopilot/heading_dial_deg_mag_pilot", "sim/cockpit/autopilot/heading_mag"}},
    {&G::magpsi, kDataref, {"sim/flightmodel/position/magpsi"}},
    {&G::flight_director_mode, kDataref, {"sim/cockpit2/autopilot/flight_director_mode"}},
    {&G::cmd_altitude_arm, kCommand, {"sim/autopilot/altitude_arm"}},
    {&G::cmd_level_change, kCommand, {"sim/autopilot/level_change"}},
    {&G::cmd_heading, kCommand, {"sim/autopilot/heading"}},
};

}  // namespace

// Nothing here is reported when missing: the command says so to the app when it needs it.
const BindingTable<GuidanceBindings> kGuidanceBindingTable{kRows};

}  // namespace corvisk
