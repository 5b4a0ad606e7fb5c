// The weather engine, graphics state and avionics devices: recorded so tests can see what the
// plug-in asked for, with answers that keep the plug-in on its well-defined paths.
#include <algorithm>
#include <cstring>

#include "state.h"

using simhost::AvionicsDevice;
using simhost::WeatherReport;
using simhost::WeatherUpdate;
using simhost::detail::guarded;
using simhost::detail::guarded_void;
using simhost::detail::state;

namespace {

// Copies the caller's record; an older, shorter layout (smaller structSize) leaves the rest zero.
XPLMWeatherInfo_t copy_weather(const XPLMWeatherInfo_t* in) {
    XPLMWeatherInfo_t out{};
    std::size_t size = sizeof(XPLMWeatherInfo_t);
    if (in->structSize > 0) size = std::min(size, static_cast<std::size_t>(in->structSize));
    std::memcpy(&out, in, size);
    return out;
}

// The update that reports go into. A report outside Begin/End still lands, in an update that
// stays marked as not ended, so a test sees the misuse.
WeatherUpdate& current_update() {
    simhost::detail::State& s = state();
    if (!s.weather_open || s.weather.empty()) {
        s.weather.emplace_back();
        s.weather_open = false;
    }
    return s.weather.back();
}

AvionicsDevice* live_device(const void* handle) {
    if (!handle) return nullptr;
    simhost::detail::State& s = state();
    if (s.avionics_handles.count(handle) == 0) return nullptr;
    auto* device = static_cast<AvionicsDevice*>(const_cast<void*>(handle));
    return device->alive ? device : nullptr;
}

}  // namespace

extern "C" {

XPLM_API int XPLMGetWeatherAtLocation(double latitude, double longitude, double altitude_m,
                                      XPLMWeatherInfo_t* out_info) {
    return guarded(0, [&] {
        (void)latitude;
        (void)longitude;
        (void)altitude_m;
        (void)out_info;
        ++state().weather_queries;
        return 0;
    });
}

XPLM_API void XPLMBeginWeatherUpdate(void) {
    guarded_void([&] {
        simhost::detail::State& s = state();
        if (s.weather_open) return;
        s.weather.emplace_back();
        s.weather_open = true;
    });
}

XPLM_API void XPLMEndWeatherUpdate(int isIncremental, int updateImmediately) {
    guarded_void([&] {
        simhost::detail::State& s = state();
        if (!s.weather_open) return;
        WeatherUpdate& update = s.weather.back();
        update.ended = true;
        update.incremental = isIncremental != 0;
        update.update_immediately = updateImmediately != 0;
        s.weather_open = false;
    });
}

XPLM_API void XPLMSetWeatherAtLocation(double latitude, double longitude, double altitude_m,
                                       const XPLMWeatherInfo_t* in_info) {
    guarded_void([&] {
        if (!in_info) return;
        WeatherReport report;
        report.latitude = latitude;
        report.longitude = longitude;
        report.altitude_m = altitude_m;
        report.info = copy_weather(in_info);
        current_update().reports.push_back(report);
    });
}

XPLM_API void XPLMSetWeatherAtAirport(const char* airport_id, const XPLMWeatherInfo_t* in_info) {
    guarded_void([&] {
        if (!airport_id || !in_info) return;
        WeatherReport report;
        report.at_airport = true;
        report.airport_id = airport_id;
        report.info = copy_weather(in_info);
        current_update().reports.push_back(report);
    });
}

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

const std::vector<WeatherUpdate>& weather_updates() { return state().weather; }
int weather_query_count() { return state().weather_queries; }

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
