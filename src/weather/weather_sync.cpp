#include "weather/weather_sync.h"

#include <algorithm>
#include <array>

#include "core/angles.h"
#include "core/format.h"
#include "core/identifiers.h"
#include "core/numbers.h"
#include "core/units.h"
#include "weather/apply_weather.h"
#include "weather/request_id.h"
#include "weather/weather_commit.h"
#include "weather/upkeep.h"

namespace corvisk {
namespace {

constexpr double kMaxCloudBaseFt = 60000.0;
constexpr double kMaxCloudTopFt = 65000.0;
constexpr double kDefaultLayerThicknessFt = 2500.0;
constexpr double kMinLayerThicknessFt = 500.0;
constexpr std::size_t kMaxCloudLayers = 3;
// Layers looked at, usable or not: a datagram of thousands of empty ones costs no more.
constexpr std::size_t kMaxCloudLayerElements = 16;

OptionalNumber number(double value) { return {value, true}; }

// A value the simulator's float record cannot hold is dropped like any other unusable one.
void drop_if_not_float(OptionalNumber& n) {
    if (n.present && !finite_as_float(n.value)) n = OptionalNumber{};
}

// Every number of a target, in the dedup key's order.
template <typename Target>
auto target_fields(Target& t) {
    return std::array{&t.altimeter_inhg,      &t.qnh_pa,        &t.wind_direction_deg, &t.wind_speed_kt,
                      &t.wind_speed_mps,      &t.wind_gust_mps, &t.temperature_c,      &t.dewpoint_c,
                      &t.visibility_sm,       &t.visibility_m,  &t.ceiling_m_msl,      &t.ceiling_coverage,
                      &t.precipitation_ratio, &t.snow_ratio,    &t.hail_ratio};
}

void append_number_or_dash(std::string& key, const OptionalNumber& n) {
    if (n.present) {
        append_fixed(key, n.value, 4);
    } else {
        key += '-';
    }
    key += '|';
}

}  // namespace

std::string normalize_airport_identifier(const std::optional<std::string>& text) {
    if (!text) return {};
    std::string out = upper_alphanumeric(*text);
    if (out.size() == 3 && out[0] >= 'A' && out[0] <= 'Z') out.insert(out.begin(), 'K');
    return out;
}

std::vector<CloudLayer> parse_cloud_layers(const FieldReader& message) {
    std::vector<CloudLayer> layers;
    for (const TextView element : message.find_array("cloud_layers", kMaxCloudLayerElements)) {
        if (layers.size() >= kMaxCloudLayers) break;
        const FieldReader layer(element);
        std::optional<double> base = layer.find_number({"base_ft_msl", "baseFtMSL", "cloudBaseFtMSL"});
        // A height above ground is taken as it is: the app sends MSL where it knows the field.
        if (!base) base = layer.find_number({"base_ft_agl", "baseFtAGL", "cloudBaseFtAGL"});
        if (!base) continue;
        const double coverage =
            std::clamp(layer.find_number({"coverage_ratio", "coverageRatio", "coverage"}).value_or(0.0), 0.0, 1.0);
        if (coverage <= 0.02) continue;
        const double base_ft = std::clamp(*base, 0.0, kMaxCloudBaseFt);
        double top_ft =
            layer.find_number({"top_ft_msl", "topFtMSL", "cloudTopFtMSL"}).value_or(base_ft + kDefaultLayerThicknessFt);
        top_ft = std::max(std::min(top_ft, kMaxCloudTopFt), base_ft + kMinLayerThicknessFt);
        layers.push_back({base_ft, top_ft, coverage, coverage >= 0.75 ? 2.0 : 1.0});
    }
    return layers;
}

double ceiling_cover_from_text(TextView message) {
    static constexpr std::pair<std::string_view, double> kWords[] = {
        {"OVC", 1.0},        {"OVERCAST", 1.0}, {"\"ceiling_cover\":\"VV\"", 1.0},
        {"BKN", 0.75},       {"BROKEN", 0.75},  {"SCT", 0.45},
        {"SCATTERED", 0.45}, {"FEW", 0.2}};
    for (const auto& [word, cover] : kWords)
        if (message.find(word) != TextView::npos) return cover;
    return 0.0;
}

WeatherSyncReading read_weather_sync(TextView message) {
    const FieldReader r(message);
    WeatherSyncReading reading;
    reading.manual_trigger =
        r.find_bool({"forceWeatherUpdate", "force_weather_update", "manualTrigger", "manual_trigger"}).value_or(false);
    reading.request_id = read_request_id(r);

    const auto altimeter = r.find_number({"altimeter_in_hg", "altimeterInHg", "weatherQnhInHg", "qnh_in_hg"});
    const auto qnh_hpa = r.find_number({"qnh_hpa", "qnhHpa", "qnh"});
    const auto qnh_pa = r.find_number({"qnh_pa", "qnhPa", "weatherQnhPa"});
    const auto wind_direction = r.find_number({"wind_direction_deg_true", "windDirectionDegTrue", "wind_direction_deg",
                                               "windDirectionDeg", "weatherWindDirectionDeg"});
    const auto wind_kt = r.find_number({"wind_speed_kt", "windSpeedKt", "weatherWindSpeedKt"});
    const auto wind_mps = r.find_number({"wind_speed_mps", "windSpeedMps", "weatherWindSpeedMps"});
    const auto gust_kt = r.find_number({"wind_gust_kt", "windGustKt", "weatherWindGustKt"});
    const auto gust_mps = r.find_number({"wind_gust_mps", "windGustMps", "weatherWindGustMps"});
    const auto temperature = r.find_number({"temperature_c", "temperatureC", "weatherTemperatureC"});
    const auto dewpoint = r.find_number({"dewpoint_c", "dewpointC"});
    const auto visibility_sm =
        r.find_number({"visibility_sm", "visibilitySM", "visibilityStatuteMiles", "weatherVisibilitySm"});
    const auto visibility_m = r.find_number({"visibility_m", "visibilityMeters", "visibilityReportedM"});
    const auto ceiling_ft = r.find_number({"ceiling_ft_msl", "ceilingFtMSL", "weatherCeilingMslFt"});
    const auto precipitation = r.find_number(
        {"precipitation_ratio", "precipitationRatio", "weatherPrecipitationRatio", "rain_ratio", "rainRatio"});
    const auto rain = r.find_number({"rain_ratio", "rainRatio"});
    const auto snow = r.find_number({"snow_ratio", "snowRatio", "weatherSnowRatio"});
    const auto hail = r.find_number({"hail_ratio", "hailRatio", "weatherHailRatio"});
    const auto airport =
        r.find_string({"airportIdentifier", "airport_id", "airportId", "stationIdentifier", "station_id", "stationId"});
    const auto transition =
        r.find_number({"transitionSeconds", "transition_seconds", "smoothingSeconds", "smoothing_seconds"});

    WeatherTarget& t = reading.target;
    t.cloud_layers = parse_cloud_layers(r);
    if (altimeter && *altimeter > 20.0 && *altimeter < 35.0) {
        t.altimeter_inhg = number(*altimeter);
        t.qnh_pa = number(*altimeter / units::kInHgPerPascal);
    } else if (qnh_pa && *qnh_pa > 80000.0 && *qnh_pa < 110000.0) {
        t.qnh_pa = number(*qnh_pa);
    } else if (qnh_hpa && *qnh_hpa > 800.0 && *qnh_hpa < 1100.0) {
        t.qnh_pa = number(*qnh_hpa * 100.0);
    }
    if (wind_direction) t.wind_direction_deg = number(normalize_heading_360(*wind_direction));
    if (wind_kt && *wind_kt >= 0.0) {
        t.wind_speed_kt = number(*wind_kt);
        t.wind_speed_mps = number(*wind_kt / units::kKnotsPerMetrePerSecond);
    } else if (wind_mps && *wind_mps >= 0.0) {
        t.wind_speed_mps = number(*wind_mps);
    }
    if (gust_kt && *gust_kt >= 0.0) {
        t.wind_gust_mps = number(*gust_kt / units::kKnotsPerMetrePerSecond);
    } else if (gust_mps && *gust_mps >= 0.0) {
        t.wind_gust_mps = number(*gust_mps);
    }
    if (temperature && *temperature > -100.0 && *temperature < 80.0) t.temperature_c = number(*temperature);
    if (dewpoint && *dewpoint > -100.0 && *dewpoint < 80.0) t.dewpoint_c = number(*dewpoint);
    if (visibility_sm && *visibility_sm > 0.0) {
        t.visibility_sm = number(*visibility_sm);
        t.visibility_m = number(*visibility_sm * kMetresPerStatuteMile);
    } else if (visibility_m && *visibility_m > 0.0) {
        t.visibility_m = number(*visibility_m);
        t.visibility_sm = number(*visibility_m / kMetresPerStatuteMile);
    }
    if (ceiling_ft && *ceiling_ft >= 0.0) {
        t.ceiling_m_msl = number(*ceiling_ft / units::kFeetPerMetre);
        t.ceiling_coverage = number(ceiling_cover_from_text(message));
    } else if (!t.cloud_layers.empty()) {
        t.ceiling_m_msl = number(t.cloud_layers.front().base_ft_msl / units::kFeetPerMetre);
        double largest = 0.0;
        for (const CloudLayer& layer : t.cloud_layers) largest = std::max(largest, layer.coverage);
        t.ceiling_coverage = number(largest);
    }
    if (precipitation && *precipitation >= 0.0) {
        t.precipitation_ratio = number(std::clamp(*precipitation, 0.0, 1.0));
    } else if (rain && *rain >= 0.0) {
        t.precipitation_ratio = number(std::clamp(*rain, 0.0, 1.0));
    }
    // Snow and hail fall as precipitation too.
    for (const auto& [value, field] : {std::pair{snow, &t.snow_ratio}, std::pair{hail, &t.hail_ratio}}) {
        if (!value || *value < 0.0) continue;
        const double s = std::clamp(*value, 0.0, 1.0);
        *field = number(s);
        const double before = t.precipitation_ratio.present ? t.precipitation_ratio.value : 0.0;
        t.precipitation_ratio = number(std::max(s, before));
    }
    t.airport = normalize_airport_identifier(airport);
    for (OptionalNumber* field : target_fields(t)) drop_if_not_float(*field);

    reading.count = weather_target_count(t);
    reading.transition_seconds = transition.value_or(45.0);
    reading.sent_altimeter_inhg = altimeter;
    reading.sent_wind_direction_deg = wind_direction;
    reading.sent_wind_speed_kt = wind_kt;
    reading.sent_temperature_c = temperature;
    return reading;
}

int weather_target_count(const WeatherTarget& t) {
    const OptionalNumber* counted[] = {&t.altimeter_inhg, &t.qnh_pa,           &t.wind_direction_deg,
                                       &t.wind_speed_kt,  &t.wind_speed_mps,   &t.temperature_c,
                                       &t.dewpoint_c,     &t.visibility_sm,    &t.visibility_m,
                                       &t.ceiling_m_msl,  &t.ceiling_coverage, &t.precipitation_ratio,
                                       &t.snow_ratio,     &t.hail_ratio};
    return static_cast<int>(
        std::count_if(std::begin(counted), std::end(counted), [](const OptionalNumber* n) { return n->present; }));
}

std::string weather_sync_dedup_key(const WeatherTarget& target) {
    std::string key = target.airport + "|";
    for (const OptionalNumber* field : target_fields(target)) append_number_or_dash(key, *field);
    for (const CloudLayer& layer : target.cloud_layers) {
        append_fixed(key, layer.coverage, 4);
        key += ':';
        append_fixed(key, layer.base_ft_msl, 4);
        key += ':';
        append_fixed(key, layer.top_ft_msl, 4);
        key += '|';
    }
    return key;
}

std::string weather_sync_detail(const WeatherSyncReading& reading) {
    // Nothing was queued: saying "0 targets over 45 seconds" would promise a transition.
    if (reading.count == 0) return std::string(kNothingUsableWeatherSync);
    std::string d = reading.manual_trigger ? "Force-queued " : "Queued smooth ";
    d += "Corvisk METAR weather sync";
    if (reading.sent_altimeter_inhg) {
        d += " altimeter ";
        append_fixed(d, *reading.sent_altimeter_inhg, 2);
        d += " inHg";
    }
    if (reading.sent_wind_direction_deg && reading.sent_wind_speed_kt) {
        d += ", wind ";
        append_fixed(d, normalize_heading_360(*reading.sent_wind_direction_deg), 0);
        d += " at ";
        append_fixed(d, *reading.sent_wind_speed_kt, 0);
        d += " kt";
    }
    if (reading.sent_temperature_c) {
        d += ", temp ";
        append_fixed(d, *reading.sent_temperature_c, 0);
        d += " C";
    }
    if (reading.target.precipitation_ratio.present) {
        d += ", precip ";
        append_fixed(d, 100.0 * reading.target.precipitation_ratio.value, 0);
        d += "%";
    }
    if (reading.manual_trigger) {
        d += ". Manual SIM WX trigger";
        if (reading.request_id) d += " " + *reading.request_id;
    }
    d += ". Transition targets: " + std::to_string(reading.count) + " over ";
    append_fixed(d, std::clamp(reading.transition_seconds, 3.0, 180.0), 0);
    d += " seconds.";
    return d;
}

void handle_weather_sync(const CommandRequest& request, WeatherContext& context, Network& network) {
    WeatherSyncReading reading = read_weather_sync(request.text);
    WeatherState& state = context.state;
    const std::int64_t now = context.clock.now_ns();
    WeatherCommitOutcome commit{true, 0.0};
    if (reading.count > 0) {
        std::string key = weather_sync_dedup_key(reading.target);
        if (!reading.manual_trigger && key == state.metar_dedup_key) {
            network.reply(request.sender, CommandReply::outcome(true, std::string(kUnchangedWeatherSync)));
            return;
        }
        state.metar_dedup_key = std::move(key);
        state.metar = reading.target;
        // The next tick's upkeep re-asserts the altimeter; the weather itself is committed here
        // (once: the upkeep's reapplication counts from now, not from the next tick).
        state.last_altimeter_reassert = 0;
        commit_altimeter(context);

        const std::string& airport = state.metar->airport;
        const bool airport_changed = !airport.empty() && airport != state.last_immediate_airport;
        const bool allowed = reading.manual_trigger || state.last_immediate_commit == 0 ||
                             now - state.last_immediate_commit >= kImmediateApplicationIntervalNs;
        if (!airport.empty() && (airport_changed || allowed)) {
            // While radar weather is active the radar commits carry the METAR as their base.
            std::string line;
            if (state.active_radar_cells.empty()) {
                const bool forced = reading.manual_trigger || state.force_pending;
                state.force_pending = false;
                commit = request_weather_commit(context, forced ? Urgency::immediately : Urgency::blend);
                line = commit.committed ? "Applied Corvisk METAR airport weather at " + airport + "."
                                        : "Corvisk METAR airport weather at " + airport +
                                              " waits for the simulator's next weather update.";
            } else {
                line = "Kept Corvisk METAR weather at " + airport +
                       " as the base of the active radar weather; the next radar update applies it.";
            }
            state.last_immediate_commit = now;
            state.last_immediate_airport = airport;
            state.last_metar_reapply = now;
            network.log(line);
        }
    }
    network.reply(request.sender,
                  CommandReply::outcome(reading.count > 0, weather_sync_detail(reading) + deferred_commit_sentence(commit)));
}

}  // namespace corvisk
