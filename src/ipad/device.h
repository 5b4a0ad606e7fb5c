#pragma once

namespace corvisk {

// The "Corvisk iPad" avionics device: created at start and enable, destroyed at disable and stop.
void create_ipad_device();
void destroy_ipad_device();
// Asks the simulator to redraw the device when the screen picture changed.
void request_redraw_if_screen_changed();

}  // namespace corvisk
