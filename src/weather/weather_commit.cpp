#include "weather/weather_commit.h"

#include "core/format.h"
#include "weather/apply_weather.h"

namespace corvisk {
namespace {

void commit_now(WeatherContext& context, bool immediately) {
    const WeatherState& state = context.state;
    const std::string airport = state.metar ? state.metar->airport : std::string();
    apply_weather(context, current_metar_weather_info(state.metar), airport, state.active_radar_cells, immediately);
    context.commits.last_commit = context.clock.now_ns();
    context.commits.pending = false;
    context.commits.pending_immediately = false;
}

}  // namespace

WeatherCommitOutcome request_weather_commit(WeatherContext& context, Urgency urgency) {
    WeatherCommits& commits = context.commits;
    const std::int64_t now = context.clock.now_ns();
    // The first weather after start is set up at once, as the SDK's immediate update is meant for.
    const bool immediately = urgency == Urgency::immediately || commits.last_commit == 0;
    const std::int64_t since = now - commits.last_commit;
    if (commits.last_commit == 0 || since >= kMinWeatherCommitIntervalNs) {
        commit_now(context, immediately || commits.pending_immediately);
        return {true, 0.0};
    }
    commits.pending = true;
    commits.pending_immediately = commits.pending_immediately || immediately;
    return {false, static_cast<double>(kMinWeatherCommitIntervalNs - since) / 1e9};
}

void weather_commit_tick(WeatherContext& context) {
    const WeatherCommits& commits = context.commits;
    if (!commits.pending) return;
    if (context.clock.now_ns() - commits.last_commit < kMinWeatherCommitIntervalNs) return;
    commit_now(context, commits.pending_immediately);
}

std::string deferred_commit_sentence(const WeatherCommitOutcome& outcome) {
    if (outcome.committed) return {};
    std::string sentence = " Weather update deferred ";
    append_fixed(sentence, outcome.deferred_seconds, 1);
    sentence += " s: X-Plane takes at most one every 5 s.";
    return sentence;
}

}  // namespace corvisk
