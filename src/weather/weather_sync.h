#pragma once
// "corvisk.sim.weather_sync": an airport's METAR, decoded by the app, becomes the active METAR
// target; its altimeter is committed at once and its weather applied now or by the next upkeep.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/field_index.h"
#include "net/command_route.h"
#include "net/network.h"
#include "weather/weather_context.h"
#include "weather/weather_records.h"

namespace corvisk {

inline constexpr std::string_view kWeatherSyncTypeTexts[] = {"corvisk.sim.weather_sync", "CorviskWeatherSync",
                                                             "weather_sync"};

// ---- The pure part ----

struct WeatherSyncReading {
    bool manual_trigger = false;
    std::optional<std::string> request_id;
    WeatherTarget target;
    int count = 0;  // usable target fields
    double transition_seconds = 45.0;
    // Shown in the detail as sent, whether or not they were usable.
    std::optional<double> sent_altimeter_inhg;
    std::optional<double> sent_wind_direction_deg;
    std::optional<double> sent_wind_speed_kt;
    std::optional<double> sent_temperature_c;
};

WeatherSyncReading read_weather_sync(TextView message);

// Letters and digits, upper-cased; three characters beginning with a letter get a "K" in front.
std::string normalize_airport_identifier(const std::optional<std::string>& text);
// At most three layers with a base and more than 0.02 coverage.
std::vector<CloudLayer> parse_cloud_layers(const FieldReader& message);
// The first cover word found anywhere in the text, as a ratio; 0 without one.
double ceiling_cover_from_text(TextView message);

int weather_target_count(const WeatherTarget& target);
// Equal for two targets that carry the same weather to four decimals.
std::string weather_sync_dedup_key(const WeatherTarget& target);
// The log line and acknowledgement detail.
std::string weather_sync_detail(const WeatherSyncReading& reading);

inline constexpr std::string_view kUnchangedWeatherSync = "Skipped unchanged Tallowind weather sync.";
inline constexpr std::string_view kNothingUsableWeatherSync =
    "Corvisk METAR weather sync had no usable weather values; the simulator weather was not changed.";
inline constexpr std::int64_t kImmediateApplicationIntervalNs = 300'000'000'000;

// ---- The thin part ----

void handle_weather_sync(const CommandRequest& request, WeatherContext& context, Network& network);

}  // namespace corvisk
