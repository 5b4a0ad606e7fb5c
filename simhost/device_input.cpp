// Pointer, wheel and brightness calls into an avionics device's screen callbacks, as the simulator
// makes them, and the system cursor a device may read during a drag.
#include "state.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace simhost {

std::optional<int> avionics_touch(const std::string& device_id, int x, int y, XPLMMouseStatus status) {
    const AvionicsDevice* device = detail::live_device(device_id);
    if (!device || !device->params.screenTouchCallback) return std::nullopt;
    return device->params.screenTouchCallback(x, y, status, device->params.refcon);
}

std::optional<int> avionics_right_touch(const std::string& device_id, int x, int y, XPLMMouseStatus status) {
    const AvionicsDevice* device = detail::live_device(device_id);
    if (!device || !device->params.screenRightTouchCallback) return std::nullopt;
    return device->params.screenRightTouchCallback(x, y, status, device->params.refcon);
}

std::optional<int> avionics_scroll(const std::string& device_id, int x, int y, int wheel, int clicks) {
    const AvionicsDevice* device = detail::live_device(device_id);
    if (!device || !device->params.screenScrollCallback) return std::nullopt;
    return device->params.screenScrollCallback(x, y, wheel, clicks, device->params.refcon);
}

std::optional<float> avionics_brightness(const std::string& device_id, float rheostat, float ambient, float bus_volts) {
    const AvionicsDevice* device = detail::live_device(device_id);
    if (!device || !device->params.brightnessCallback) return std::nullopt;
    return device->params.brightnessCallback(rheostat, ambient, bus_volts, device->params.refcon);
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
