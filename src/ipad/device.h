#pragma once
#include "core/config.h"
#include "ipad/avionics_api.h"

namespace corvisk {

// The "Corvisk iPad" avionics device: created at start and enable, destroyed at disable and stop.
struct IpadDevice {
    AvionicsApi api;
    XPLMAvionicsID handle = nullptr;
};

void create_ipad_device(IpadDevice& device, const PluginConfig& config);
void destroy_ipad_device(IpadDevice& device);
// Asks the simulator to redraw the device when the screen picture changed.
void request_redraw_if_screen_changed(IpadDevice& device);

}  // namespace corvisk
