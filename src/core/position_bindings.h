#pragma once
#include "core/binding_table.h"

namespace corvisk {

// Where the aircraft is: read by telemetry, the final approach setup and the weather steps alike,
// so the plug-in core owns these bindings once.
struct PositionBindings {
    XPLMDataRef elevation = nullptr;  // metres MSL
    XPLMDataRef y_agl = nullptr;      // metres above ground
    XPLMDataRef latitude = nullptr;
    XPLMDataRef longitude = nullptr;
};

extern const BindingTable<PositionBindings> kPositionBindingTable;

}  // namespace corvisk
