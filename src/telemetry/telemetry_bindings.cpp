#include "telemetry/telemetry_bindings.h"

#include <string>

#include "core/log.h"
#include "telemetry/weather_candidates.h"

namespace corvisk {
namespace {

using Row = BindingRow<TelemetryBindings>;
using Missing = MissingBindingLine<TelemetryBindings>;
using T = TelemetryBindings;
constexpr auto kDataref = BindingKind::dataref;

constexpr Row kWeatherRows[] = {
    {&T::cloud_coverage, kDataref, kCloudCoverageCandidates},
    {&T::cloud_base, kDataref, kCloudBaseCandidates},
    {&T::cloud_top, kDataref, kCloudTopCandidates},
    {&T::readback_qnh, kDataref,
     {"sim/weather/region/qnh_pas", "sim/weather/aircraft/qnh_pas", "sim/weather/aircraft/barometer_current_pas"}},
    {&T::region_visibility_sm, kDataref, {"sim/weather/region/visibility_reported_sm"}},
    {&T::region_visibility_m, kDataref, {"sim/weather/region/visibility_reported_m"}},
    {&T::aircraft_visibility_sm, kDataref, {"sim/weather/aircraft/visibility_reported_sm"}},
    {&T::aircraft_visibility_m, kDataref, {"sim/weather/aircraft/visibility_reported_m"}},
    {&T::global_visibility_m, kDataref, {"sim/weather/visibility_reported_m"}},
    {&T::readback_wind_direction, kDataref, kWindDirectionCandidates},
    {&T::readback_wind_speed, kDataref, kWindSpeedCandidates},
    {&T::readback_temperature, kDataref, kTemperatureCandidates},
    {&T::readback_dewpoint, kDataref, kDewpointCandidates},
};

constexpr Missing kWeatherMissing[] = {
    {{&T::cloud_coverage, nullptr}, "Missing dataref: sim/weather/aircraft/cloud_coverage_percent"},
    {{&T::cloud_base, nullptr}, "Missing dataref: sim/weather/aircraft/cloud_base_msl_m"},
    {{&T::cloud_top, nullptr}, "Missing dataref: sim/weather/aircraft/cloud_top_msl_m"},
};

constexpr Row kClockRows[] = {
    {&T::zulu_time_sec, kDataref, {"sim/time/zulu_time_sec"}},
    {&T::local_date_days, kDataref, {"sim/time/local_date_days"}},
    {&T::local_time_sec, kDataref, {"sim/time/local_time_sec"}},
};

// The named bindings the message reads as a float, with where their kind is noted.
struct FloatRead {
    XPLMDataRef T::*handle;
    FloatReadKind TelemetryReadKinds::*kind;
};
constexpr FloatRead kFloatReads[] = {
    {&T::zulu_time_sec, &TelemetryReadKinds::zulu_time_sec},
    {&T::local_time_sec, &TelemetryReadKinds::local_time_sec},
    {&T::readback_qnh, &TelemetryReadKinds::readback_qnh},
    {&T::region_visibility_sm, &TelemetryReadKinds::region_visibility_sm},
    {&T::region_visibility_m, &TelemetryReadKinds::region_visibility_m},
    {&T::aircraft_visibility_sm, &TelemetryReadKinds::aircraft_visibility_sm},
    {&T::aircraft_visibility_m, &TelemetryReadKinds::aircraft_visibility_m},
    {&T::global_visibility_m, &TelemetryReadKinds::global_visibility_m},
    {&T::readback_wind_direction, &TelemetryReadKinds::readback_wind_direction},
    {&T::readback_wind_speed, &TelemetryReadKinds::readback_wind_speed},
    {&T::readback_temperature, &TelemetryReadKinds::readback_temperature},
    {&T::readback_dewpoint, &TelemetryReadKinds::readback_dewpoint},
};

constexpr Missing kClockMissing[] = {
    {{&T::zulu_time_sec, nullptr}, "Missing dataref: sim/time/zulu_time_sec"},
    {{&T::local_date_days, nullptr}, "Missing dataref: sim/time/local_date_days"},
    {{&T::local_time_sec, nullptr}, "Missing dataref: sim/time/local_time_sec"},
};

}  // namespace

const BindingTable<TelemetryBindings> kTelemetryWeatherBindingTable{kWeatherRows, kWeatherMissing};
const BindingTable<TelemetryBindings> kTelemetryClockBindingTable{kClockRows, kClockMissing};

void lookup_telemetry_field_handles(TelemetryBindings& bindings) {
    const TelemetryFieldTable& fields = telemetry_fields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        bindings.field_handles[i] = XPLMFindDataRef(fields[i].dataref_path);
        bindings.read_kinds.fields[i] = float_read_kind(bindings.field_handles[i]);
        if (!bindings.field_handles[i]) log_message(std::string("Missing dataref: ") + fields[i].dataref_path);
    }
}

void note_telemetry_read_kinds(TelemetryBindings& bindings, const PositionBindings& position) {
    for (const FloatRead& read : kFloatReads) bindings.read_kinds.*read.kind = float_read_kind(bindings.*read.handle);
    bindings.read_kinds.elevation = float_read_kind(position.elevation);
}

}  // namespace corvisk
