#include "ipad/device.h"

namespace corvisk {

// The virtual iPad is not drawn yet; the rest of the plug-in runs without it.
void create_ipad_device() {}
void destroy_ipad_device() {}
void request_redraw_if_screen_changed() {}

}  // namespace corvisk
