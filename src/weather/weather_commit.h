#pragma once
// When the weather the plug-in holds (the METAR target and the radar cells) goes to the simulator.
// The SDK's weather set calls are "not intended to be used per-frame": every accepted change asks
// for one commit, commits come at most once every 5 s of simulator time, and a change asked for
// inside that window is carried out when it ends (a later change in the window joins it, so the
// simulator gets the newest weather once). Only a forced change and the first commit after start
// switch the weather at once; everything else blends in as the simulator does with new weather.
#include <cstdint>
#include <string>

#include "weather/weather_context.h"

namespace corvisk {

inline constexpr std::int64_t kMinWeatherCommitIntervalNs = 5'000'000'000;

// Start-to-stop: the plug-in's record of its commits.
struct WeatherCommits {
    std::int64_t last_commit = 0;  // 0: none since start
    bool pending = false;          // a change waits for the window to end
    bool pending_immediately = false;
};

enum class Urgency { blend, immediately };

struct WeatherCommitOutcome {
    bool committed = false;         // now; otherwise deferred
    double deferred_seconds = 0.0;  // how long until the deferred commit
};

// One accepted change: committed now, or deferred to the end of the window.
WeatherCommitOutcome request_weather_commit(WeatherContext& context, Urgency urgency);
// Each tick: carries out a deferred commit once the window has ended.
void weather_commit_tick(WeatherContext& context);

// The sentence an acknowledgement adds when its change was deferred, e.g.
// " Weather update deferred 3.2 s: X-Plane takes at most one every 5 s."
std::string deferred_commit_sentence(const WeatherCommitOutcome& outcome);

}  // namespace corvisk
