#pragma once
#include <optional>
#include <string>

#include "core/binding_table.h"

namespace corvisk {

// The datarefs the weather steps write and read at the aircraft.
struct WeatherBindings {
    XPLMDataRef qnh = nullptr;
    XPLMDataRef baro_pilot = nullptr;
    XPLMDataRef baro_copilot = nullptr;
    XPLMDataRef reported_visibility_sm = nullptr;
    XPLMDataRef reported_visibility_m = nullptr;
    XPLMDataRef wind_direction = nullptr;
    XPLMDataRef wind_speed = nullptr;
    XPLMDataRef wind_speed_kt_layer0 = nullptr;
    XPLMDataRef temperature = nullptr;
    XPLMDataRef dewpoint = nullptr;
    XPLMDataRef precipitation = nullptr;
    XPLMDataRef precipitation_mirror = nullptr;  // a second handle; writers set both
    XPLMDataRef snow = nullptr;
    XPLMDataRef hail = nullptr;
    XPLMDataRef turbulence_level = nullptr;
    XPLMDataRef update_immediately = nullptr;
};

extern const BindingTable<WeatherBindings> kWeatherBindingTable;

// The start line naming the envelope values this simulator takes through no writable dataref (in
// X-Plane 12 the dew point, snow and hail at the aircraft are read-only): nothing when it takes
// them all. The dew point still reaches it through the weather reports.
std::optional<std::string> envelope_values_not_taken_line(const WeatherBindings& bindings);

}  // namespace corvisk
