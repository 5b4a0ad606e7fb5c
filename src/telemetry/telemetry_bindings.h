#pragma once
#include <array>

#include "core/binding_table.h"
#include "core/datarefs.h"
#include "core/position_bindings.h"
#include "telemetry/fields.h"

namespace corvisk {

// How the message reads each binding it reads as a float (element 0 of a float array, or the plain
// read), noted once at start so that a tick asks the simulator nothing but values.
struct TelemetryReadKinds {
    std::array<FloatReadKind, kTelemetryFieldCount> fields{};
    FloatReadKind zulu_time_sec{};
    FloatReadKind local_time_sec{};
    FloatReadKind readback_qnh{};
    FloatReadKind region_visibility_sm{};
    FloatReadKind region_visibility_m{};
    FloatReadKind aircraft_visibility_sm{};
    FloatReadKind aircraft_visibility_m{};
    FloatReadKind global_visibility_m{};
    FloatReadKind readback_wind_direction{};
    FloatReadKind readback_wind_speed{};
    FloatReadKind readback_temperature{};
    FloatReadKind readback_dewpoint{};
    FloatReadKind elevation{};  // the position's, for the ceiling above ground
};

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

    TelemetryReadKinds read_kinds;
};

// Looks up the field table's datarefs (noting how each is read), logging "Missing dataref: <path>"
// for each one absent.
void lookup_telemetry_field_handles(TelemetryBindings& bindings);

// Notes how the named bindings and the position's elevation are read; after their tables are
// looked up.
void note_telemetry_read_kinds(TelemetryBindings& bindings, const PositionBindings& position);

// The clouds and the weather readback (their missing lines come before the position's).
extern const BindingTable<TelemetryBindings> kTelemetryWeatherBindingTable;
// The simulator clock (its missing lines come after the position's).
extern const BindingTable<TelemetryBindings> kTelemetryClockBindingTable;

}  // namespace corvisk
