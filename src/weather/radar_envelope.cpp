#include "weather/radar_envelope.h"

#include <algorithm>
#include <cmath>

#include "core/angles.h"
#include "core/format.h"
#include "core/units.h"
#include "weather/apply_weather.h"
#include "weather/weather_commit.h"
#include "weather/radar_order.h"

namespace corvisk {
namespace {

constexpr double kMinEnvelopeVisibilityM = 100.0;
// The turbulence datarefs run from 0 to 10; the envelope works in ratios.
constexpr double kTurbulenceScale = 10.0;

std::optional<AircraftPosition> aircraft_position(const PositionBindings& position) {
    const double latitude = position.latitude ? XPLMGetDatad(position.latitude) : 0.0;
    const double longitude = position.longitude ? XPLMGetDatad(position.longitude) : 0.0;
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || latitude < -90.0 || latitude > 90.0 ||
        longitude < -180.0 || longitude > 180.0)
        return std::nullopt;
    return AircraftPosition{latitude, longitude};
}

bool same_cells(const std::vector<RadarCell>& a, const std::vector<RadarCell>& b) {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!radar_cells_similar(a[i], b[i])) return false;
    return true;
}

double ratio(double value) { return std::clamp(value, 0.0, 1.0); }

void write_if(XPLMDataRef handle, const OptionalNumber& value) {
    if (value.present) set_dataref_number(handle, value.value);
}

void write_envelope(WeatherContext& context, const RadarEnvelope& env) {
    const WeatherBindings& b = context.bindings;
    set_dataref_number(b.reported_visibility_sm, env.visibility_sm);
    set_dataref_number(b.reported_visibility_m, env.visibility_m);
    set_dataref_number(b.precipitation, ratio(env.precipitation_ratio));
    set_dataref_number(b.precipitation_mirror, ratio(env.precipitation_ratio));
}

}  // namespace

std::optional<WeatherCommitOutcome> apply_radar_frame(WeatherContext& context, Network& network,
                                                      const std::vector<RadarCell>& cells, bool force,
                                                      std::string_view frame_id) {
    WeatherState& state = context.state;
    const std::int64_t now = context.clock.now_ns();
    if (!frame_id.empty() && frame_id == state.last_radar_frame_id) return std::nullopt;
    std::vector<RadarCell> selected = cells;
    order_radar_cells(selected, aircraft_position(context.position));
    if (!force) {
        if (selected.size() == state.active_radar_cells.size()) {
            if (selected.empty()) return std::nullopt;
            if (same_cells(selected, state.active_radar_cells)) return std::nullopt;
        }
        if (state.last_radar_commit != 0 && now - state.last_radar_commit < kRadarCommitIntervalNs) return std::nullopt;
    }
    state.active_radar_cells = std::move(selected);
    if (!frame_id.empty()) state.last_radar_frame_id = std::string(frame_id);
    state.last_radar_commit = now;
    apply_radar_envelope_once(context, network);
    const bool forced = force || state.force_pending;
    state.force_pending = false;
    return request_weather_commit(context, forced ? Urgency::immediately : Urgency::blend);
}

RadarEnvelope compute_radar_envelope(WeatherContext& context) {
    const WeatherState& state = context.state;
    const std::optional<XPLMWeatherInfo_t> base = current_metar_weather_info(state.metar);
    RadarEnvelope env;
    if (base) {
        // A METAR without a visibility leaves the record at 0: unlimited, as the cell records read it.
        const double visibility = base->visibility > 0.0f ? base->visibility : kFiftyStatuteMilesM;
        env.visibility_m = std::max(visibility, kMinEnvelopeVisibilityM);
        env.visibility_sm = env.visibility_m / kMetresPerStatuteMile;
        env.precipitation_ratio = ratio(base->precip_rate);
        env.turbulence_ratio = ratio(base->wind_layers[0].turbulence);
    } else {
        env.visibility_m = kFiftyStatuteMilesM;
        env.visibility_sm = 50.0;
    }
    const double latitude = context.position.latitude ? XPLMGetDatad(context.position.latitude) : 0.0;
    const double longitude = context.position.longitude ? XPLMGetDatad(context.position.longitude) : 0.0;
    env.aircraft_cell = find_aircraft_cell(state.active_radar_cells, latitude, longitude);
    if (env.aircraft_cell) {
        const XPLMWeatherInfo_t r = weather_info_for_cell(*env.aircraft_cell, base, state.metar);
        env.precipitation_ratio = ratio(r.precip_rate);
        env.visibility_m = std::max(static_cast<double>(r.visibility), kMinEnvelopeVisibilityM);
        env.visibility_sm = env.visibility_m / kMetresPerStatuteMile;
        env.turbulence_ratio = ratio(r.wind_layers[0].turbulence);
        append_fixed(env.key, env.aircraft_cell->latitude_deg, 4);
        env.key += ':';
        append_fixed(env.key, env.aircraft_cell->longitude_deg, 4);
        env.key += ':';
        append_fixed(env.key, env.aircraft_cell->level, 2);
        env.key += ':';
        append_fixed(env.key, env.precipitation_ratio, 2);
        env.key += ':';
        append_fixed(env.key, env.turbulence_ratio, 2);
    } else {
        env.key = "background:";
        append_fixed(env.key, env.precipitation_ratio, 2);
        env.key += ':';
        append_fixed(env.key, env.visibility_sm, 2);
    }
    return env;
}

void apply_radar_envelope_once(WeatherContext& context, Network& network) {
    WeatherState& state = context.state;
    if (!state.metar) return;
    const WeatherTarget& metar = *state.metar;
    const RadarEnvelope env = compute_radar_envelope(context);
    OptionalNumber cloud_base = metar.ceiling_m_msl;
    OptionalNumber cloud_coverage = metar.ceiling_coverage;
    if (env.aircraft_cell) {
        const RadarCell& cell = *env.aircraft_cell;
        const double floor = cell.level >= 4.0 ? 0.84 : cell.level >= 3.0 ? 0.66 : 0.45;
        cloud_base = {cell.cloud_base_ft_msl / units::kFeetPerMetre, true};
        cloud_coverage = {std::max(cell.cloud_coverage_ratio, floor), true};
    }
    const WeatherBindings& b = context.bindings;
    set_dataref_int_checked(b.update_immediately, 1);
    write_if(b.qnh, metar.qnh_pa);
    write_if(b.baro_pilot, metar.altimeter_inhg);
    write_if(b.baro_copilot, metar.altimeter_inhg);
    if (metar.wind_direction_deg.present)
        set_dataref_number(b.wind_direction, normalize_heading_360(metar.wind_direction_deg.value));
    write_if(b.wind_speed, metar.wind_speed_mps);
    // Named in knots, but X-Plane 12 keeps metres per second in it (its DataRefs.txt says so).
    write_if(b.wind_speed_kt_layer0, metar.wind_speed_mps);
    write_if(b.temperature, metar.temperature_c);
    write_if(b.dewpoint, metar.dewpoint_c);
    set_dataref_number(b.reported_visibility_sm, env.visibility_sm);
    set_dataref_number(b.reported_visibility_m, env.visibility_m);
    write_if(context.telemetry.cloud_base, cloud_base);
    if (cloud_coverage.present) set_dataref_number(context.telemetry.cloud_coverage, ratio(cloud_coverage.value));
    set_dataref_number(b.precipitation, ratio(env.precipitation_ratio));
    set_dataref_number(b.precipitation_mirror, ratio(env.precipitation_ratio));
    if (metar.snow_ratio.present) set_dataref_number(b.snow, ratio(metar.snow_ratio.value));
    if (metar.hail_ratio.present) set_dataref_number(b.hail, ratio(metar.hail_ratio.value));
    set_dataref_number(b.turbulence_level, env.turbulence_ratio * kTurbulenceScale);
    state.radar_envelope_key = env.key;

    // The app matches on this wording, inherited from an earlier product.
    std::string line = "Applied Tallowind environmental envelope once for new radar frame, visibility ";
    append_fixed(line, env.visibility_sm, 1);
    line += " sm, precipitation ";
    append_fixed(line, 100.0 * env.precipitation_ratio, 0);
    line += "%";
    if (env.aircraft_cell) {
        line += ", aircraft inside radar level ";
        append_fixed(line, env.aircraft_cell->level, 0);
    }
    network.log(line + ".");
}

void radar_envelope_tick(WeatherContext& context, Network& network) {
    WeatherState& state = context.state;
    if (!state.metar || state.active_radar_cells.empty()) return;
    const RadarEnvelope env = compute_radar_envelope(context);
    if (env.key == state.radar_envelope_key) return;
    set_dataref_int_checked(context.bindings.update_immediately, 1);
    write_envelope(context, env);
    set_dataref_number(context.bindings.turbulence_level, env.turbulence_ratio * kTurbulenceScale);
    state.radar_envelope_key = env.key;
    std::string line = "Updated aircraft radar envelope immediately: ";
    if (env.aircraft_cell) {
        line += "level ";
        append_fixed(line, env.aircraft_cell->level, 0);
        line += ", precipitation ";
        append_fixed(line, 100.0 * env.precipitation_ratio, 0);
        line += "%, turbulence ";
        append_fixed(line, 100.0 * env.turbulence_ratio, 0);
        line += "%";
    } else {
        line += "background weather";
    }
    // Radar frames and placements from the app drive it: network input, so it shares the budget.
    network.log(line + ".");
}

}  // namespace corvisk
