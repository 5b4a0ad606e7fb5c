#pragma once
#include "core/binding_table.h"

namespace corvisk {

// What the final approach setup writes besides the placement (the position itself comes from the
// core's position bindings).
struct FinalApproachBindings {
    XPLMDataRef position_elevation = nullptr;  // a second handle on the elevation, written as a double
    XPLMDataRef psi = nullptr;
    XPLMDataRef hpath = nullptr;
    XPLMDataRef theta = nullptr;
    XPLMDataRef phi = nullptr;
    // X-Plane's master attitude: psi, theta and phi follow it every frame, so the attitude goes here.
    XPLMDataRef attitude_quaternion = nullptr;
    XPLMDataRef groundspeed = nullptr;
    XPLMDataRef local_vx = nullptr;
    XPLMDataRef local_vy = nullptr;
    XPLMDataRef local_vz = nullptr;
    XPLMDataRef flap_handle_deploy_ratio = nullptr;
    XPLMDataRef flap_request = nullptr;
    XPLMDataRef gear_handle_down = nullptr;
    XPLMDataRef parking_brake_ratio = nullptr;
    XPLMDataRef paused = nullptr;
};

extern const BindingTable<FinalApproachBindings> kFinalApproachBindingTable;

}  // namespace corvisk
