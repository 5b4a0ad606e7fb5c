// The weather engine: every update the plug-in makes is recorded with its reports; the reports in
// effect answer XPLMGetWeatherAtLocation where they reach, the scene weather (the region datarefs)
// everywhere else; and the scene takes its values from the report nearest the aircraft.
#include "weather.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

#include "navigation.h"
#include "violations.h"
#include "weather_record.h"

using simhost::WeatherReport;
using simhost::WeatherUpdate;
using simhost::detail::guarded;
using simhost::detail::check_finite;
using simhost::detail::check_position;
using simhost::detail::check_weather_record;
using simhost::detail::guarded_void;
using simhost::detail::State;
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
// stays marked as not ended (so it never takes effect), and is a violation.
WeatherUpdate& current_update(const char* function) {
    State& s = state();
    if (!s.weather_open || s.weather.empty()) {
        simhost::detail::note_violation(std::string(function) + " was called outside XPLMBeginWeatherUpdate/XPLMEndWeatherUpdate");
        s.weather.emplace_back();
        s.weather_open = false;
    }
    return s.weather.back();
}

// The SDK: the weather set calls belong in a flight-loop callback (before the flight model).
bool in_flight_loop(const char* function) {
    if (state().in_callback) return true;
    simhost::detail::note_violation(std::string(function) + " was called outside a flight-loop callback");
    return false;
}

// How far a report reaches; a record too short to carry radius_nm reaches the SDK's default.
float reach_nm(const XPLMWeatherInfo_t& info) {
    const std::size_t end = offsetof(XPLMWeatherInfo_t, radius_nm) + sizeof info.radius_nm;
    if (info.structSize > 0 && static_cast<std::size_t>(info.structSize) < end) {
        return simhost::detail::kDefaultWeatherRadiusNm;
    }
    return info.radius_nm;
}

using ReportKey = std::pair<std::size_t, std::size_t>;  // update index, report index

// The reports the weather now consists of, in the order they were set: those of the last ended
// update, and when that one was incremental, those of the ended updates before it back to the
// last that was not. An airport's later report replaces its earlier one. Updates never ended
// count for nothing.
std::vector<ReportKey> reports_in_effect(const State& s) {
    const auto& updates = s.weather;
    std::vector<std::size_t> chain;  // newest first
    for (std::size_t i = updates.size(); i-- > 0;) {
        // Not ended, or still blending in: not yet the weather.
        if (!updates[i].ended || updates[i].effective_ns > s.clock_ns) continue;
        chain.push_back(i);
        if (!updates[i].incremental) break;
    }
    std::vector<ReportKey> keys;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const std::vector<WeatherReport>& reports = updates[*it].reports;
        for (std::size_t r = 0; r < reports.size(); ++r) {
            if (reports[r].at_airport) {
                std::erase_if(keys, [&](const ReportKey& k) {
                    const WeatherReport& earlier = updates[k.first].reports[k.second];
                    return earlier.at_airport && earlier.airport_id == reports[r].airport_id;
                });
            }
            keys.emplace_back(*it, r);
        }
    }
    return keys;
}

// A report in effect as seen from a point.
struct Placed {
    ReportKey key;
    const WeatherReport* report = nullptr;
    double distance_nm = 0.0;
    double station_altitude_m = 0.0;
};

// Where a report stands: a location report at its own position; an airport report at that
// airport of the navigation database (the one nearest the point), or nowhere when the database
// lacks it.
std::optional<Placed> place(const State& s, const ReportKey& key, double latitude, double longitude) {
    const WeatherReport& report = s.weather[key.first].reports[key.second];
    if (!report.at_airport) {
        return Placed{key, &report,
                      simhost::detail::distance_nm(latitude, longitude, report.latitude, report.longitude),
                      report.altitude_m};
    }
    const auto& navaids = s.navigation.navaids;
    const XPLMNavRef ref =
        simhost::detail::nearest_with_id(navaids, report.airport_id, xplm_Nav_Airport, latitude, longitude);
    if (ref == XPLM_NAV_NOT_FOUND) return std::nullopt;
    const simhost::Navaid& airport = navaids[static_cast<std::size_t>(ref)];
    return Placed{key, &report, simhost::detail::distance_nm(latitude, longitude, airport.latitude, airport.longitude),
                  airport.height_m};
}

// The nearest report in effect (a later one wins a tie); with `covering`, only those whose radius
// reaches the point. `airport_covers` tells whether an airport report reaches it.
std::optional<Placed> nearest_report(const State& s, double latitude, double longitude, bool covering,
                                     bool* airport_covers = nullptr) {
    std::optional<Placed> best;
    for (const ReportKey& key : reports_in_effect(s)) {
        std::optional<Placed> placed = place(s, key, latitude, longitude);
        if (!placed) continue;
        if (covering) {
            if (!(placed->distance_nm <= reach_nm(placed->report->info))) continue;
            if (placed->report->at_airport && airport_covers) *airport_covers = true;
        }
        if (!best || placed->distance_nm <= best->distance_nm) best = placed;
    }
    return best;
}

// The scene takes the values of the report nearest the aircraft; with `always` even when that
// is the report it already follows (a new update has just ended).
void sync_scene(State& s, bool always) {
    const double latitude = simhost::detail::read("sim/flightmodel/position/latitude");
    const double longitude = simhost::detail::read("sim/flightmodel/position/longitude");
    std::optional<Placed> nearest = nearest_report(s, latitude, longitude, false);
    if (!nearest) {
        s.weather_scene_source.reset();
        return;
    }
    if (!always && s.weather_scene_source == nearest->key) return;
    simhost::detail::Atmosphere air = simhost::detail::scene_atmosphere();
    simhost::detail::apply_report(air, nearest->report->info, nearest->station_altitude_m);
    simhost::detail::write_scene(air);
    s.weather_scene_source = nearest->key;
}

}  // namespace

namespace simhost::detail {

void follow_weather_reports(State& s) { sync_scene(s, false); }

void settle_weather(State& s) {
    if (s.weather_open) {
        note_violation("XPLMBeginWeatherUpdate was not followed by XPLMEndWeatherUpdate in the same flight-loop callback");
        // The simulator would drop the half-made update; so does the stand-in.
        s.weather.back().ended = false;
        s.weather_open = false;
    }
    blend_weather(s);
}

void blend_weather(State& s) {
    // The newest ended update whose blend is over, if the scene has not taken it yet.
    for (std::size_t i = s.weather.size(); i-- > 0;) {
        const WeatherUpdate& update = s.weather[i];
        if (!update.ended || update.effective_ns > s.clock_ns) continue;
        if (s.weather_scene_update != i + 1) {
            s.weather_scene_update = i + 1;
            sync_scene(s, true);
        }
        return;
    }
}

}  // namespace simhost::detail

extern "C" {

XPLM_API int XPLMGetWeatherAtLocation(double latitude, double longitude, double altitude_m,
                                      XPLMWeatherInfo_t* out_info) {
    return guarded(0, [&] {
        State& s = state();
        ++s.weather_queries;
        if (!out_info || s.weather_unfilled) return 0;
        bool detailed = false;
        std::optional<Placed> source = nearest_report(s, latitude, longitude, true, &detailed);
        simhost::detail::Atmosphere air = simhost::detail::scene_atmosphere();
        if (source) simhost::detail::apply_report(air, source->report->info, source->station_altitude_m);
        XPLMWeatherInfo_t answer = simhost::detail::weather_record_at(air, altitude_m);
        // The caller's structSize says how much of the record it has room for; before 12.3 the
        // simulator knows only the version-1 record and fills no more of it, whatever it says.
        int room = out_info->structSize;
        if (s.release < simhost::XPlaneRelease::v12_3) room = std::min(room, XPLM_WEATHER_INFO_V1_SIZE);
        answer.structSize = room;
        for (const auto& [name, value] : s.weather_overrides) {
            if (const simhost::detail::WeatherField* field = simhost::detail::find_weather_field(name)) {
                simhost::detail::set_weather_field(answer, *field, value);
            }
        }
        if (room >= static_cast<int>(sizeof(int))) {
            std::memcpy(out_info, &answer, std::min(static_cast<std::size_t>(room), sizeof answer));
        }
        return detailed ? 1 : 0;
    });
}

XPLM_API void XPLMBeginWeatherUpdate(void) {
    guarded_void([&] {
        State& s = state();
        if (!in_flight_loop("XPLMBeginWeatherUpdate")) return;
        if (s.weather_open) {
            simhost::detail::note_violation("XPLMBeginWeatherUpdate was called again before XPLMEndWeatherUpdate");
            return;
        }
        s.weather.emplace_back();
        s.weather_open = true;
    });
}

XPLM_API void XPLMEndWeatherUpdate(int isIncremental, int updateImmediately) {
    guarded_void([&] {
        State& s = state();
        if (!in_flight_loop("XPLMEndWeatherUpdate")) return;
        if (!s.weather_open) {
            simhost::detail::note_violation("XPLMEndWeatherUpdate was called without XPLMBeginWeatherUpdate");
            return;
        }
        WeatherUpdate& update = s.weather.back();
        update.ended = true;
        update.incremental = isIncremental != 0;
        update.update_immediately = updateImmediately != 0;
        update.ended_ns = s.clock_ns;
        update.effective_ns = s.clock_ns + (update.update_immediately ? 0 : s.weather_blend_ns);
        s.weather_open = false;
        // At once only when asked; otherwise the scene takes it once the blend time has passed
        // (settle_weather, after each flight-loop call).
        if (update.update_immediately) {
            s.weather_scene_update = s.weather.size();
            sync_scene(s, true);
        }
    });
}

XPLM_API void XPLMSetWeatherAtLocation(double latitude, double longitude, double altitude_m,
                                       const XPLMWeatherInfo_t* in_info) {
    guarded_void([&] {
        if (!in_info || !in_flight_loop("XPLMSetWeatherAtLocation")) return;
        if (!check_position("XPLMSetWeatherAtLocation", latitude, longitude) ||
            !check_finite("XPLMSetWeatherAtLocation", {{"altitude", altitude_m}}) ||
            !check_weather_record("XPLMSetWeatherAtLocation", copy_weather(in_info)))
            return;
        WeatherReport report;
        report.latitude = latitude;
        report.longitude = longitude;
        report.altitude_m = altitude_m;
        report.info = copy_weather(in_info);
        current_update("XPLMSetWeatherAtLocation").reports.push_back(report);
    });
}

XPLM_API void XPLMSetWeatherAtAirport(const char* airport_id, const XPLMWeatherInfo_t* in_info) {
    guarded_void([&] {
        if (!airport_id || !in_info || !in_flight_loop("XPLMSetWeatherAtAirport")) return;
        if (!check_weather_record("XPLMSetWeatherAtAirport", copy_weather(in_info))) return;
        WeatherReport report;
        report.at_airport = true;
        report.airport_id = airport_id;
        report.info = copy_weather(in_info);
        current_update("XPLMSetWeatherAtAirport").reports.push_back(report);
    });
}

}  // extern "C"

namespace simhost {

const std::vector<WeatherUpdate>& weather_updates() { return state().weather; }

std::optional<std::string> weather_update_json(int k) {
    return guarded<std::optional<std::string>>(std::nullopt, [&]() -> std::optional<std::string> {
        const auto& updates = state().weather;
        if (updates.empty()) return std::nullopt;
        if (k == -1) return detail::weather_update_json(updates.back());
        if (k < 1 || static_cast<std::size_t>(k) > updates.size()) return std::nullopt;
        return detail::weather_update_json(updates[static_cast<std::size_t>(k) - 1]);
    });
}

int weather_query_count() { return state().weather_queries; }

std::vector<std::string> weather_field_names() {
    std::vector<std::string> names;
    for (const detail::WeatherField& field : detail::weather_fields()) names.push_back(field.name);
    return names;
}

bool weather_field_accepts(const std::string& field, double value) {
    return guarded(false, [&] {
        const detail::WeatherField* known = detail::find_weather_field(field);
        XPLMWeatherInfo_t scratch{};
        return known && detail::set_weather_field(scratch, *known, value);
    });
}

bool set_weather_answer_override(const std::string& field, double value) {
    return guarded(false, [&] {
        if (!weather_field_accepts(field, value)) return false;
        state().weather_overrides[field] = value;
        return true;
    });
}

void set_weather_answer_unfilled(bool unfilled) { state().weather_unfilled = unfilled; }

void set_weather_blend_seconds(double seconds) {
    if (std::isfinite(seconds) && seconds >= 0.0) state().weather_blend_ns = static_cast<std::int64_t>(seconds * 1e9);
}

void reset_weather_answer() {
    State& s = state();
    s.weather_overrides.clear();
    s.weather_unfilled = false;
}

}  // namespace simhost
