#pragma once
#include <array>

#include "core/binding_table.h"
#include "telemetry/fields.h"

namespace corvisk {

// What the telemetry message reads from the simulator, looked up once at start.
struct TelemetryBindings {
    // One handle per row of the field table, in table order; null when the simulator lacks it.
    std::array<XPLMDataRef, kTelemetryFieldCount> field_handles{};

    XPLMDataRef cloud_coverage = nullptr;
    XPLMDataRef cloud_base = nullptr;
    XPLMDataRef cloud_top = nullptr;
    XPLMDataRef zulu_time_sec = nullptr;
    XPLMDataRef local_date_days = nullptr;
    XPLMDataRef local_time_sec = nullptr;
    XPLMDataRef readback_qnh = nullptr;
    XPLMDataRef region_visibility_sm = nullptr;
    XPLMDataRef region_visibility_m = nullptr;
    XPLMDataRef aircraft_visibility_sm = nullptr;
    XPLMDataRef aircraft_visibility_m = nullptr;
    XPLMDataRef global_visibility_m = nullptr;
    XPLMDataRef readback_wind_direction = nullptr;
    XPLMDataRef readback_wind_speed = nullptr;
    XPLMDataRef readback_temperature = nullptr;
    XPLMDataRef readback_dewpoint = nullptr;
};

// Looks up the field table's datarefs, logging "Missing dataref: <path>" for each one absent.
void lookup_telemetry_field_handles(TelemetryBindings& bindings);

// The clouds and the weather readback (their missing lines come before the position's).
extern const BindingTable<TelemetryBindings> kTelemetryWeatherBindingTable;
// The simulator clock (its missing lines come after the position's).
extern const BindingTable<TelemetryBindings> kTelemetryClockBindingTable;

}  // namespace corvisk
