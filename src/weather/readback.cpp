#include "weather/readback.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "core/format.h"
#include "core/log.h"
#include "weather/apply_weather.h"

namespace corvisk {
namespace {

// At or below absolute zero is no temperature: the record's -999 default says "not filled". The
// record holds floats, so the limit is the float nearest it.
constexpr float kAbsoluteZeroC = -273.15f;

OptionalNumber finite(double value) { return {value, std::isfinite(value)}; }
OptionalNumber temperature(float value) { return {value, std::isfinite(value) && value > kAbsoluteZeroC}; }

// A record whose every float is NaN: whatever the simulator does not fill stays NaN and reads as
// "not measured", never as a calm wind or a zero visibility.
XPLMWeatherInfo_t unfilled_weather_record(int struct_size) {
    XPLMWeatherInfo_t record;
    std::memset(&record, 0, sizeof record);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (std::size_t offset = 0; offset + sizeof(float) <= sizeof record; offset += sizeof(float)) {
        if (offset == offsetof(XPLMWeatherInfo_t, structSize) || offset == offsetof(XPLMWeatherInfo_t, wave_dir))
            continue;
        std::memcpy(reinterpret_cast<char*>(&record) + offset, &nan, sizeof nan);
    }
    record.structSize = struct_size;
    return record;
}

void append_number_or_missing(std::string& line, double value) {
    if (std::isfinite(value)) {
        append_fixed(line, value, 2);
    } else {
        line += "missing";
    }
}

void append_visibility(std::string& line, XPLMDataRef handle) {
    const double value = handle ? static_cast<double>(XPLMGetDataf(handle)) : std::nan("");
    if (std::isfinite(value)) {
        append_fixed(line, value, 2);
    } else {
        line += "missing";
    }
}

}  // namespace

WeatherSnapshot weather_snapshot_from(const XPLMWeatherInfo_t& answer) {
    WeatherSnapshot snapshot;
    snapshot.wind_direction_deg = finite(answer.wind_dir_alt);
    snapshot.wind_speed_mps = finite(answer.wind_spd_alt);
    // A pressure of 0 (the record's default) or less is no measurement.
    const double qnh = answer.pressure_sl > 1.0f ? answer.pressure_sl : answer.pressure_alt;
    snapshot.qnh_pa = {qnh, std::isfinite(qnh) && qnh > 0.0};
    snapshot.temperature_c = temperature(answer.temperature_alt);
    snapshot.dewpoint_c = temperature(answer.dewpoint_alt);
    snapshot.visibility_m = {answer.visibility, std::isfinite(answer.visibility) && answer.visibility > 0.0f};
    for (const XPLMWeatherInfoClouds_t& layer : answer.cloud_layers) {
        if (!(layer.coverage >= 0.01f) || !(layer.alt_base >= 0.0f)) continue;
        snapshot.cloud_layers.push_back(
            {std::clamp(static_cast<double>(layer.coverage), 0.0, 1.0), layer.alt_base,
             std::max(static_cast<double>(layer.alt_top), static_cast<double>(layer.alt_base))});
    }
    return snapshot;
}

std::string visibility_sources_line(double api_visibility_m, const TelemetryBindings& t) {
    std::string line = "Simulator visibility sources: API=";
    append_number_or_missing(line, api_visibility_m);
    line += "m, region=";
    append_visibility(line, t.region_visibility_sm);
    line += "sm, aircraft=";
    append_visibility(line, t.aircraft_visibility_sm);
    line += "sm, region=";
    append_visibility(line, t.region_visibility_m);
    line += "m, aircraft=";
    append_visibility(line, t.aircraft_visibility_m);
    line += "m, legacy=";
    append_visibility(line, t.global_visibility_m);
    return line + "m.";
}

void refresh_weather_snapshot(WeatherContext& context, WeatherSnapshot& snapshot) {
    WeatherState& state = context.state;
    const std::int64_t now = context.clock.now_ns();
    if (state.last_readback != 0 && now - state.last_readback < kReadbackIntervalNs) return;
    state.last_readback = now;
    // Below ground (a negative height) counts as on it here.
    const AircraftWeatherPosition aircraft =
        read_aircraft_weather_position(context.position, NegativeHeight::as_zero);
    if (!aircraft.valid) return;
    // On 12.00 to 12.03 there is nothing to ask: the readback is off (said once at start).
    if (!context.api.get_at_location) return;
    XPLMWeatherInfo_t answer = unfilled_weather_record(context.api.record_size);
    context.api.get_at_location(aircraft.latitude, aircraft.longitude, aircraft.ground_m, &answer);
    if (state.last_visibility_log == 0 || now - state.last_visibility_log >= kVisibilityLogIntervalNs) {
        state.last_visibility_log = now;
        log_message(visibility_sources_line(answer.visibility, context.telemetry));
    }
    snapshot = weather_snapshot_from(answer);
}

}  // namespace corvisk
