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
    // The modes' states (0 off, 1 armed, 2 engaged): the mode commands are panel buttons that
    // toggle, so they are pressed only for a mode that is off. Absent: pressed as asked.
    XPLMDataRef speed_status = nullptr;
    XPLMDataRef heading_status = nullptr;
    XPLMDataRef altitude_hold_armed = nullptr;
    XPLMDataRef altitude_hold_status = nullptr;
};

extern const BindingTable<GuidanceBindings> kGuidanceBindingTable;

}  // namespace corvisk
