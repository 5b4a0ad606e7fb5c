#pragma once
// What the weather subsystem keeps from library load to unload: the active METAR target, the
// active radar weather and the times of the rate limits (0 = never). Main thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "weather/radar_cell.h"
#include "weather/weather_records.h"

namespace corvisk {

struct WeatherState {
    std::optional<WeatherTarget> metar;  // the last accepted sync; never cleared
    std::string metar_dedup_key;
    std::string last_immediate_airport;
    std::int64_t last_immediate_commit = 0;
    std::string force_request_id;
    bool force_pending = false;  // a force update asks for the next commit to switch at once
    std::int64_t last_altimeter_reassert = 0;
    std::int64_t last_metar_reapply = 0;
    std::vector<RadarCell> active_radar_cells;
    std::string last_radar_frame_id;
    std::int64_t last_radar_commit = 0;
    std::string radar_envelope_key;
    std::int64_t last_readback = 0;
    std::int64_t last_visibility_log = 0;
};

}  // namespace corvisk
