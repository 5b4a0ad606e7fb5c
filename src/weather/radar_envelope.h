#pragma once
// Radar weather: a frame is committed as the active radar weather when it is new enough, and the
// weather at the aircraft (the envelope) follows the cell the aircraft is in.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/network.h"
#include "weather/radar_cell.h"
#include "weather/weather_commit.h"
#include "weather/weather_context.h"

namespace corvisk {

inline constexpr std::int64_t kRadarCommitIntervalNs = 90'000'000'000;

struct RadarEnvelope {
    const RadarCell* aircraft_cell = nullptr;  // into the active cells
    double visibility_sm = 0.0;
    double visibility_m = 0.0;  // at least 100
    double precipitation_ratio = 0.0;
    double turbulence_ratio = 0.0;
    std::string key;  // changes when the weather at the aircraft does
};

// Takes the frame unless it was seen before, or (without `force`) it is the active weather again
// or comes within 90 s of the last one taken; a frame taken asks for one weather commit (now, or
// deferred to the end of the 5 s window). Nothing when the frame was not taken.
std::optional<WeatherCommitOutcome> apply_radar_frame(WeatherContext& context, Network& network,
                                                      const std::vector<RadarCell>& cells, bool force,
                                                      std::string_view frame_id);

// The weather at the aircraft: the METAR base, or the cell the aircraft is in.
RadarEnvelope compute_radar_envelope(WeatherContext& context);
// Writes the whole envelope and the METAR values at the aircraft; on every commit.
void apply_radar_envelope_once(WeatherContext& context, Network& network);
// Rewrites the envelope on any tick where it changed (the aircraft entered or left a cell, ...).
void radar_envelope_tick(WeatherContext& context, Network& network);

}  // namespace corvisk
