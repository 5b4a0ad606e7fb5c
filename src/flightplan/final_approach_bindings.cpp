#include "flightplan/final_approach_bindings.h"

namespace corvisk {
namespace {

using F = FinalApproachBindings;
constexpr auto kDataref = BindingKind::dataref;

constexpr BindingRow<FinalApproachBindings> kRows[] = {
    {&F::position_elevation, kDataref, {"sim/flightmodel/position/elevation"}},
    {&F::psi, kDataref, {"sim/flightmodel/position/psi"}},
    {&F::attitude_quaternion, kDataref, {"sim/flightmodel/position/q"}},
    {&F::hpath, kDataref, {"sim/flightmodel/position/hpath"}},
    {&F::theta, kDataref, {"sim/flightmodel/position/theta"}},
    {&F::phi, kDataref, {"sim/flightmodel/position/phi"}},
    {&F::groundspeed, kDataref, {"sim/flightmodel/position/groundspeed"}},
    {&F::local_vx, kDataref, {"sim/flightmodel/position/local_vx"}},
    {&F::local_vy, kDataref, {"sim/flightmodel/position/local_vy"}},
    {&F::local_vz, kDataref, {"sim/flightmodel/position/local_vz"}},
    {&F::flap_handle_deploy_ratio, kDataref, {"sim/cockpit2/controls/flap_handle_deploy_ratio"}},
    {&F::flap_request, kDataref, {"sim/flightmodel/controls/flaprqst"}},
    {&F::gear_handle_down, kDataref, {"sim/cockpit2/controls/gear_handle_down"}},
    {&F::parking_brake_ratio, kDataref, {"sim/cockpit2/controls/parking_brake_ratio"}},
    {&F::paused, kDataref, {"sim/time/paused"}},
};

}  // namespace

// Nothing here is reported when missing: the acknowledgement counts the writes that happened.
const BindingTable<FinalApproachBindings> kFinalApproachBindingTable{kRows};

}  // namespace corvisk
