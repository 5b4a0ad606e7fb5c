// Pointer, wheel and brightness calls into an avionics device's screen callbacks, as the simulator
// makes them, and the system cursor a device may read during a drag.
#include "state.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace simhost {
namespace {

// The live device of this ID where the simulator shows it; a device shown nowhere takes no input.
const AvionicsDevice* shown_device(const std::string& device_id) {
    const AvionicsDevice* device = detail::live_device(device_id);
    return device && detail::device_shown(*device) ? device : nullptr;
}

}  // namespace

std::optional<int> avionics_touch(const std::string& device_id, int x, int y, XPLMMouseStatus status) {
    const AvionicsDevice* device = shown_device(device_id);
    if (!device || !device->params.screenTouchCallback) return std::nullopt;
    return device->params.screenTouchCallback(x, y, status, device->params.refcon);
}

std::optional<int> avionics_right_touch(const std::string& device_id, int x, int y, XPLMMouseStatus status) {
    const AvionicsDevice* device = shown_device(device_id);
    if (!device || !device->params.screenRightTouchCallback) return std::nullopt;
    return device->params.screenRightTouchCallback(x, y, status, device->params.refcon);
}

std::optional<int> avionics_scroll(const std::string& device_id, int x, int y, int wheel, int clicks) {
    const AvionicsDevice* device = shown_device(device_id);
    if (!device || !device->params.screenScrollCallback) return std::nullopt;
    return device->params.screenScrollCallback(x, y, wheel, clicks, device->params.refcon);
}

std::optional<float> avionics_brightness(const std::string& device_id, float rheostat, float ambient, float bus_volts) {
    const AvionicsDevice* device = shown_device(device_id);
    if (!device || !device->params.brightnessCallback) return std::nullopt;
    // On no bus of the aircraft's, the simulator says so with -1.
    return device->params.brightnessCallback(rheostat, ambient, device->bound ? bus_volts : -1.0f,
                                             device->params.refcon);
}

bool move_system_cursor(int x, int y) {
#if defined(_WIN32)
    return SetCursorPos(x, y) != 0;
#else
    (void)x;
    (void)y;
    return false;
#endif
}

}  // namespace simhost
