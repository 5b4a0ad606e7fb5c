// Graphics state and avionics devices: recorded so tests can see what the plug-in asked for, with
// answers that keep the plug-in on its well-defined paths.
#include <memory>

#include "state.h"

using simhost::AvionicsDevice;
using simhost::detail::guarded;
using simhost::detail::guarded_void;
using simhost::detail::state;

namespace {

AvionicsDevice* live_device(const void* handle) {
    if (!handle) return nullptr;
    simhost::detail::State& s = state();
    if (s.avionics_handles.count(handle) == 0) return nullptr;
    auto* device = static_cast<AvionicsDevice*>(const_cast<void*>(handle));
    return device->alive ? device : nullptr;
}

}  // namespace

extern "C" {

XPLM_API void XPLMSetGraphicsState(int inEnableFog, int inNumberTexUnits, int inEnableLighting,
                                   int inEnableAlphaTesting, int inEnableAlphaBlending, int inEnableDepthTesting,
                                   int inEnableDepthWriting) {
    // Headless: there is no GL context whose state could change.
    (void)inEnableFog;
    (void)inNumberTexUnits;
    (void)inEnableLighting;
    (void)inEnableAlphaTesting;
    (void)inEnableAlphaBlending;
    (void)inEnableDepthTesting;
    (void)inEnableDepthWriting;
}

XPLM_API void XPLMBindTexture2d(int inTextureNum, int inTextureUnit) {
    guarded_void([&] { state().bound_textures[inTextureUnit] = inTextureNum; });
}

XPLM_API void XPLMGenerateTextureNumbers(int* outTextureIDs, int inCount) {
    guarded_void([&] {
        if (!outTextureIDs) return;
        for (int i = 0; i < inCount; ++i) outTextureIDs[i] = ++state().textures_generated;
    });
}

XPLM_API XPLMAvionicsID XPLMCreateAvionicsEx(XPLMCreateAvionics_t* inParams) {
    return guarded<XPLMAvionicsID>(nullptr, [&]() -> XPLMAvionicsID {
        if (!inParams) return nullptr;
        simhost::detail::State& s = state();
        auto device = std::make_unique<AvionicsDevice>();
        device->params = *inParams;
        if (inParams->deviceID) device->device_id = inParams->deviceID;
        if (inParams->deviceName) device->device_name = inParams->deviceName;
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
        if (AvionicsDevice* device = live_device(inHandle)) device->alive = false;
    });
}

XPLM_API int XPLMIsAvionicsBound(XPLMAvionicsID inHandle) {
    return guarded(0, [&] { return live_device(inHandle) ? 1 : 0; });
}

XPLM_API void XPLMAvionicsNeedsDrawing(XPLMAvionicsID inHandle) {
    guarded_void([&] {
        if (AvionicsDevice* device = live_device(inHandle)) ++device->redraw_requests;
    });
}

}  // extern "C"

namespace simhost {

int texture_numbers_generated() { return state().textures_generated; }

int bound_texture(int unit) {
    const auto& bound = state().bound_textures;
    auto it = bound.find(unit);
    return it == bound.end() ? 0 : it->second;
}

std::vector<AvionicsDevice> avionics_devices() {
    std::vector<AvionicsDevice> devices;
    for (const AvionicsDevice* device : state().avionics_current) devices.push_back(*device);
    return devices;
}

bool draw_avionics(const std::string& device_id) {
    for (AvionicsDevice* device : state().avionics_current) {
        if (!device->alive || device->device_id != device_id) continue;
        if (!device->params.drawCallback) return false;
        device->params.drawCallback(device->params.refcon);
        return true;
    }
    return false;
}

}  // namespace simhost
