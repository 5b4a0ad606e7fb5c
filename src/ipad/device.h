#pragma once
// The "Corvisk iPad" custom avionics device: created at start and enable, destroyed at disable and
// stop, drawn on demand with the companion's latest screen picture.
#include <cstdint>

#include "core/config.h"
#include "ipad/avionics_api.h"
#include "ipad/pointer_relay.h"
#include "ipad/popup_controls.h"
#include "ipad/screen_brightness.h"
#include "ipad/screen_texture.h"
#include "xplm.h"

namespace corvisk {

inline constexpr const char* kIpadDeviceId = "Corvisk_iPad";
inline constexpr const char* kIpadDeviceName = "Corvisk iPad";
inline constexpr int kIpadBezelWidthPx = 1168;
inline constexpr int kIpadBezelHeightPx = 818;

struct IpadDevice {
    AvionicsApi api;
    XPLMAvionicsID handle = nullptr;  // empty while no device exists
    bool first_draw_logged = false;   // once per device, after the first textured draw
    std::int64_t last_screen_check_ns = 0;
};

// Everything of the virtual iPad that start builds and stop releases.
struct VirtualIpad {
    IpadDevice device;
    ScreenTexture texture;  // outlives a disable: only stop deletes it
    ScreenBrightness brightness;
    PointerTracks tracks;
    IpadPopupControls popup;  // only where the aircraft does not bind the device
};

// The simulator's callbacks on the device, supplied by the plug-in's entry-point code; the rest
// of the record's callbacks stay empty.
struct IpadCallbacks {
    XPLMAvionicsScreenCallback_f draw = nullptr;
    XPLMAvionicsMouse_f touch = nullptr;
    XPLMAvionicsMouse_f right_touch = nullptr;
    XPLMAvionicsMouseWheel_f scroll = nullptr;
    XPLMAvionicsBrightness_f brightness = nullptr;
};

// The creation record: geometry, drawn on demand, the callbacks, the names, no reference value.
XPLMCreateAvionics_t ipad_device_record(const PluginConfig& config, const IpadCallbacks& callbacks);

// Does nothing while the display is off, a device exists, or the simulator has no avionics calls.
void create_ipad_device(VirtualIpad& ipad, const PluginConfig& config, const IpadCallbacks& callbacks);
// Destroys the device if there is one, and sends both pointer streams back to idle.
void destroy_ipad_device(VirtualIpad& ipad);

// Says at start how the pilot sees the device: in the aircraft's cockpit when it binds the device,
// else in a pop-up opened by the menu and command this makes (with the handlers given).
void offer_ipad_display(VirtualIpad& ipad, XPLMMenuHandler_f menu_handler, XPLMCommandCallback_f command_handler);
// Shows the pop-up when hidden, hides it when shown (the menu item and the command).
void toggle_ipad_popup(VirtualIpad& ipad);
// Once a tick: the menu's check mark follows the pop-up, also when the pilot closes its window.
void follow_ipad_popup(VirtualIpad& ipad);

// Once a tick: at most "ipad_display_fps" times a second, asks for a redraw when the picture file
// changed (or cannot be examined, or none is loaded yet).
void request_redraw_if_screen_changed(VirtualIpad& ipad, const PluginConfig& config, std::int64_t now_ns);

// The device's draw callback: the picture, reloaded if the file changed, fills the screen.
void draw_ipad_screen(VirtualIpad& ipad, const PluginConfig& config);

}  // namespace corvisk
