#pragma once
#include "core/binding_table.h"

namespace corvisk {

// The autopilot controls flight guidance writes and fires.
struct GuidanceBindings {
    XPLMDataRef ap_altitude_dial = nullptr;
    XPLMDataRef ap_airspeed_dial = nullptr;
    XPLMDataRef ap_heading_dial = nullptr;
    XPLMDataRef magpsi = nullptr;
    XPLMDataRef flight_director_mode = nullptr;
    XPLMCommandRef cmd_altitude_arm = nullptr;
    XPLMCommandRef cmd_level_change = nullptr;
    XPLMCommandRef cmd_heading = nullptr;
};

extern const BindingTable<GuidanceBindings> kGuidanceBindingTable;

}  // namespace corvisk
