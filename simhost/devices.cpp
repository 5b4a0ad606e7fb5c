// Graphics state and avionics devices: every call is recorded so tests can see what the plug-in
// asked for; with a GL context current the graphics calls also change the real state.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "graphics.h"
#include "state.h"
#include "violations.h"

using simhost::AvionicsDevice;
using simhost::detail::guarded;
using simhost::detail::guarded_void;
using simhost::detail::state;
namespace graphics = simhost::detail::graphics;

namespace {

AvionicsDevice* live_device(const void* handle) {
    if (!handle) return nullptr;
    simhost::detail::State& s = state();
    if (s.avionics_handles.count(handle) == 0) return nullptr;
    auto* device = static_cast<AvionicsDevice*>(const_cast<void*>(handle));
    return device->alive ? device : nullptr;
}

// The ID names the device in the aircraft's cockpit objects (ATTR_cockpit_device), where a space
// would end it; an ID that no object could name is refused. Empty counts as such an ID.
bool usable_device_id(const char* id) {
    if (!id || !*id) return false;
    return std::none_of(id, id + std::strlen(id), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

// The SDK hands plug-ins a set-up OpenGL context only in a draw callback, and X-Plane may be
// drawing through Vulkan or Metal anywhere else: state set outside one is not carried out.
bool in_draw_callback(const char* function) {
    if (state().in_draw_callback) return true;
    simhost::detail::note_violation(std::string(function) + " was called outside a draw callback");
    return false;
}

}  // namespace

extern "C" {

XPLM_API void XPLMSetGraphicsState(int inEnableFog, int inNumberTexUnits, int inEnableLighting,
                                   int inEnableAlphaTesting, int inEnableAlphaBlending, int inEnableDepthTesting,
                                   int inEnableDepthWriting) {
    guarded_void([&] {
        if (!in_draw_callback("XPLMSetGraphicsState")) return;
        simhost::GraphicsState wanted;
        wanted.fog = inEnableFog != 0;
        wanted.texture_units = inNumberTexUnits;
        wanted.lighting = inEnableLighting != 0;
        wanted.alpha_testing = inEnableAlphaTesting != 0;
        wanted.alpha_blending = inEnableAlphaBlending != 0;
        wanted.depth_testing = inEnableDepthTesting != 0;
        wanted.depth_writing = inEnableDepthWriting != 0;
        state().graphics_state = wanted;
        graphics::apply_graphics_state(wanted);
    });
}

XPLM_API void XPLMBindTexture2d(int inTextureNum, int inTextureUnit) {
    guarded_void([&] {
        if (!in_draw_callback("XPLMBindTexture2d")) return;
        state().bound_textures[inTextureUnit] = inTextureNum;
        graphics::bind_texture(inTextureNum, inTextureUnit);
    });
}

XPLM_API void XPLMGenerateTextureNumbers(int* outTextureIDs, int inCount) {
    guarded_void([&] {
        if (!outTextureIDs || inCount <= 0) return;
        simhost::detail::State& s = state();
        if (!graphics::generate_textures(outTextureIDs, inCount)) {
            // No context yet: numbers the plug-in can hold and bind once there is one.
            for (int i = 0; i < inCount; ++i) outTextureIDs[i] = s.textures_generated + i + 1;
        }
        s.textures_generated += inCount;
    });
}

XPLM_API XPLMAvionicsID XPLMCreateAvionicsEx(XPLMCreateAvionics_t* inParams) {
    return guarded<XPLMAvionicsID>(nullptr, [&]() -> XPLMAvionicsID {
        simhost::detail::State& s = state();
        ++s.avionics_calls.create;
        // A record of another size is another SDK's layout: read as ours, it would be garbage.
        if (!inParams || s.fail_avionics || inParams->structSize != static_cast<int>(sizeof(XPLMCreateAvionics_t)) ||
            !usable_device_id(inParams->deviceID)) {
            ++s.avionics_calls.create_refused;
            return nullptr;
        }
        auto device = std::make_unique<AvionicsDevice>();
        device->params = *inParams;
        device->device_id = inParams->deviceID;
        if (inParams->deviceName) device->device_name = inParams->deviceName;
        device->bound = s.aircraft_bound_devices.count(device->device_id) != 0;
        device->handle = device.get();
        AvionicsDevice* raw = device.get();
        s.avionics_store.push_back(std::move(device));
        s.avionics_handles.insert(raw);
        s.avionics_current.push_back(raw);
        return raw;
    });
}

XPLM_API void XPLMDestroyAvionics(XPLMAvionicsID inHandle) {
    guarded_void([&] {
        ++state().avionics_calls.destroy;
        if (AvionicsDevice* device = live_device(inHandle)) device->alive = false;
    });
}

XPLM_API int XPLMIsAvionicsBound(XPLMAvionicsID inHandle) {
    return guarded(0, [&] {
        ++state().avionics_calls.is_bound;
        const AvionicsDevice* device = live_device(inHandle);
        return device && device->bound ? 1 : 0;
    });
}

XPLM_API void XPLMSetAvionicsPopupVisible(XPLMAvionicsID inHandle, int inVisible) {
    guarded_void([&] {
        ++state().avionics_calls.set_popup_visible;
        if (AvionicsDevice* device = live_device(inHandle)) device->popup_visible = inVisible != 0;
    });
}

XPLM_API int XPLMIsAvionicsPopupVisible(XPLMAvionicsID inHandle) {
    return guarded(0, [&] {
        ++state().avionics_calls.is_popup_visible;
        const AvionicsDevice* device = live_device(inHandle);
        return device && device->popup_visible ? 1 : 0;
    });
}

XPLM_API void XPLMAvionicsNeedsDrawing(XPLMAvionicsID inHandle) {
    guarded_void([&] {
        ++state().avionics_calls.needs_drawing;
        if (AvionicsDevice* device = live_device(inHandle)) ++device->redraw_requests;
    });
}

}  // extern "C"

namespace simhost {

namespace detail {

AvionicsDevice* live_device(const std::string& device_id) {
    for (AvionicsDevice* device : state().avionics_current) {
        if (device->alive && device->device_id == device_id) return device;
    }
    return nullptr;
}

bool device_bound(const AvionicsDevice& device) { return device.alive && device.bound; }
bool device_shown(const AvionicsDevice& device) { return device.alive && (device.bound || device.popup_visible); }

void reset_graphics(State& s) {
    s.textures_generated = 0;
    s.bound_textures.clear();
    s.graphics_state.reset();
    for (auto& device : s.avionics_store) device->alive = false;
    s.avionics_current.clear();
    s.avionics_calls = {};
    s.fail_avionics = false;
    s.aircraft_bound_devices.clear();
    s.drawn_screen.reset();
    s.last_draw_state = {};
    // Texture names and GL state from before would leak into the next test otherwise.
    graphics::release_context();
}

}  // namespace detail

bool graphics_available() { return graphics::ensure_context(); }

int texture_numbers_generated() { return state().textures_generated; }

int bound_texture(int unit) {
    const auto& bound = state().bound_textures;
    auto it = bound.find(unit);
    return it == bound.end() ? 0 : it->second;
}

std::optional<GraphicsState> last_graphics_state() { return state().graphics_state; }

std::vector<AvionicsDevice> avionics_devices() {
    std::vector<AvionicsDevice> devices;
    for (const AvionicsDevice* device : state().avionics_current) devices.push_back(*device);
    return devices;
}

AvionicsCalls avionics_calls() { return state().avionics_calls; }

void fail_avionics_creation(bool fail) { state().fail_avionics = fail; }

bool aircraft_binds_device(const std::string& device_id) {
    if (!usable_device_id(device_id.c_str())) return false;
    detail::State& s = state();
    s.aircraft_bound_devices.insert(device_id);
    for (AvionicsDevice* device : s.avionics_current) {
        if (device->device_id == device_id) device->bound = true;
    }
    return true;
}

std::optional<DeviceVisibility> avionics_visibility(const std::string& device_id) {
    const AvionicsDevice* device = detail::live_device(device_id);
    if (!device) return std::nullopt;
    return DeviceVisibility{device->bound, device->popup_visible};
}

}  // namespace simhost
