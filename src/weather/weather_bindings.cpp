#include "weather/weather_bindings.h"

#include <vector>

#include "core/datarefs.h"
#include "telemetry/weather_candidates.h"

namespace corvisk {
namespace {

using W = WeatherBindings;
constexpr auto kDataref = BindingKind::dataref;

constexpr BindingRow<WeatherBindings> kRows[] = {
    {&W::qnh, kDataref, {"sim/weather/region/qnh_pas", "sim/weather/aircraft/qnh_pas"}},
    {&W::baro_pilot,
     kDataref,
     {"sim/cockpit2/gauges/actuators/barometer_setting_in_hg_pilot", "sim/cockpit/misc/barometer_setting"}},
    {&W::baro_copilot, kDataref, {"sim/cockpit2/gauges/actuators/barometer_setting_in_hg_copilot"}},
    {&W::reported_visibility_sm,
     kDataref,
     {"sim/weather/region/visibility_reported_sm", "sim/weather/aircraft/visibility_reported_sm"}},
    {&W::reported_visibility_m,
     kDataref,
     {"sim/weather/region/visibility_reported_m", "sim/weather/aircraft/visibility_reported_m"}},
    {&W::wind_direction, kDataref, kWindDirectionCandidates},
    {&W::wind_speed, kDataref, kWindSpeedCandidates},
    {&W::wind_speed_kt_layer0, kDataref, {"sim/weather/wind_speed_kt[0]"}},
    {&W::temperature, kDataref, kTemperatureCandidates},
    {&W::dewpoint, kDataref, kDewpointCandidates},
    {&W::precipitation, kDataref, kPrecipitationCandidates},
    {&W::precipitation_mirror, kDataref, kPrecipitationCandidates},
    {&W::snow,
     kDataref,
     {"sim/weather/region/snow_on_aircraft_ratio", "sim/weather/aircraft/snow_on_aircraft_ratio",
      "sim/weather/snow_on_aircraft_ratio"}},
    {&W::hail,
     kDataref,
     {"sim/weather/region/hail_on_aircraft_ratio", "sim/weather/aircraft/hail_on_aircraft_ratio",
      "sim/weather/hail_on_aircraft_ratio"}},
    {&W::turbulence_level, kDataref, {"sim/weather/region/turbulence", "sim/weather/turbulence[0]"}},
    {&W::update_immediately, kDataref, {"sim/weather/region/update_immediately"}},
};

constexpr MissingBindingLine<WeatherBindings> kMissing[] = {
    {{&W::qnh, nullptr}, "No writable weather QNH dataref candidate was found."},
    {{&W::precipitation, nullptr}, "No writable METAR precipitation ratio dataref candidate was found."},
    {{&W::wind_direction, &W::wind_speed}, "No writable surface wind dataref candidate was found."},
};

}  // namespace

const BindingTable<WeatherBindings> kWeatherBindingTable{kRows, kMissing};

std::optional<std::string> envelope_values_not_taken_line(const WeatherBindings& bindings) {
    const bool dewpoint = !dataref_writable(bindings.dewpoint);
    std::vector<std::string> precipitation;
    if (!dataref_writable(bindings.snow)) precipitation.emplace_back("snow");
    if (!dataref_writable(bindings.hail)) precipitation.emplace_back("hail");
    if (!dewpoint && precipitation.empty()) return std::nullopt;

    std::vector<std::string> names;
    if (dewpoint) names.emplace_back("dew point");
    names.insert(names.end(), precipitation.begin(), precipitation.end());
    auto listed = [](const std::vector<std::string>& words) {
        std::string text;
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (i > 0) text += i + 1 == words.size() ? " and " : ", ";
            text += words[i];
        }
        return text;
    };
    std::string line = "This X-Plane takes no envelope " + listed(names) + " through datarefs";
    if (dewpoint) line += "; the dew point goes with the weather reports";
    if (!precipitation.empty())
        line += std::string(dewpoint ? "," : ";") + " " + listed(precipitation) +
                (precipitation.size() > 1 ? " are" : " is") + " left to the simulator";
    return line + ".";
}

}  // namespace corvisk
