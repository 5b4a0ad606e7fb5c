#include "ipad/device.h"

namespace corvisk {

// The virtual iPad is not drawn yet; the rest of the plug-in runs without it.
void create_ipad_device(IpadDevice&, const PluginConfig&) {}

void destroy_ipad_device(IpadDevice& device) {
    if (device.handle && device.api.destroy) device.api.destroy(device.handle);
    device.handle = nullptr;
}

void request_redraw_if_screen_changed(IpadDevice&) {}

}  // namespace corvisk
