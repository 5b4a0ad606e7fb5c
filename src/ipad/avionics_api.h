#pragma once
#include "core/sdk_functions.h"

namespace corvisk {

// The simulator's avionics device calls (newer than the first X-Plane 12): without them there is
// no virtual iPad in the cockpit, and everything else goes on.
struct AvionicsApi {
    XPLMCreateAvionicsEx_f create = nullptr;
    XPLMDestroyAvionics_f destroy = nullptr;
    XPLMIsAvionicsBound_f is_bound = nullptr;
    XPLMAvionicsNeedsDrawing_f needs_drawing = nullptr;
    // Only for an aircraft that does not bind the device: its pop-up window.
    XPLMSetAvionicsPopupVisible_f set_popup_visible = nullptr;
    XPLMIsAvionicsPopupVisible_f is_popup_visible = nullptr;

    bool available() const { return create && destroy && is_bound && needs_drawing; }
    bool popup_available() const { return set_popup_visible && is_popup_visible; }
};

inline AvionicsApi resolve_avionics_api() {
    constexpr std::string_view off = "the virtual iPad display";
    AvionicsApi api;
    resolve_sdk_function(api.create, "XPLMCreateAvionicsEx", off);
    resolve_sdk_function(api.destroy, "XPLMDestroyAvionics", off);
    resolve_sdk_function(api.is_bound, "XPLMIsAvionicsBound", off);
    resolve_sdk_function(api.needs_drawing, "XPLMAvionicsNeedsDrawing", off);
    constexpr std::string_view popup_off = "the iPad pop-up";
    resolve_sdk_function(api.set_popup_visible, "XPLMSetAvionicsPopupVisible", popup_off);
    resolve_sdk_function(api.is_popup_visible, "XPLMIsAvionicsPopupVisible", popup_off);
    return api;
}

}  // namespace corvisk
