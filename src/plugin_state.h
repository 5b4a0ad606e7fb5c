#pragma once
// The plug-in's state, by lifetime. What start builds and stop releases lives in one PluginState,
// created by start and destroyed by stop, so stop leaves nothing of its lifetime behind; what
// lives as long as the loaded library lives in LibraryState. Steps and handlers get what they need
// of either by reference.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/config.h"
#include "core/position_bindings.h"
#include "flightplan/final_approach.h"
#include "flightplan/final_approach_bindings.h"
#include "flightplan/fms_api.h"
#include "flightplan/load_flight_plan.h"
#include "flightplan/airac_cycle.h"
#include "flightplan/pending_guidance.h"
#include "guidance/guidance_bindings.h"
#include "guidance/vy_reapply.h"
#include "ipad/device.h"
#include "net/command_route.h"
#include "net/network.h"
#include "telemetry/message.h"
#include "telemetry/telemetry_bindings.h"
#include "telemetry/weather_snapshot.h"
#include "weather/weather_bindings.h"
#include "weather/weather_commit.h"
#include "weather/weather_context.h"
#include "weather/weather_state.h"
#include "weather/weather_update_api.h"

namespace corvisk {

// "0 at load, never reset": kept from library load to unload.
struct LibraryState {
    std::uint64_t telemetry_sequence = 0;
    // Failures caught at an entry point or a step, each logged once (where + what).
    std::set<std::string> logged_failures;
    // The active METAR target, radar weather and weather rate limits outlive a stop and start.
    WeatherState weather;
    // Shared by the virtual iPad's pointer and gesture messages; the first message carries 1.
    std::uint64_t input_sequence = 0;
};

// Registered with the simulator while it lives (or until unregistered): a state that goes away
// can never leave its callback behind.
class FlightLoopRegistration {
public:
    explicit FlightLoopRegistration(XPLMFlightLoop_f callback) : callback_(callback) {}
    FlightLoopRegistration(const FlightLoopRegistration&) = delete;
    FlightLoopRegistration& operator=(const FlightLoopRegistration&) = delete;
    ~FlightLoopRegistration() { unregister(); }

    void register_now();
    void unregister();
    bool registered() const { return registered_; }

private:
    XPLMFlightLoop_f callback_;
    bool registered_ = false;
};

struct PluginState {
    PluginState(PluginConfig loaded_config, XPLMFlightLoop_f flight_loop);

    const PluginConfig config;  // read-only once loaded
    const MonotonicClock clock;

    PositionBindings position;
    TelemetryBindings telemetry;
    GuidanceBindings guidance;
    FinalApproachBindings final_approach;
    WeatherBindings weather;

    FmsApi fms_api;
    WeatherUpdateApi weather_update_api;
    VirtualIpad ipad;  // the device, its screen texture, brightness and pointer streams

    std::unique_ptr<Network> network;  // after the bindings, as start opens it
    VyReapply vy_reapply;
    std::optional<PendingGuidance> pending_guidance;  // queued by a route with an approach
    std::optional<PendingRouteLoad> pending_route;    // a route whose navaids are being looked up
    std::optional<PendingFinalApproach> pending_final_approach;  // the state a placement waits to write
    AiracCycleCache airac_cycle;                      // the navigation data's cycle, until its files change
    WeatherSnapshot weather_snapshot;
    WeatherCommits weather_commits;
    std::vector<CommandRoute> routes;
    const TelemetryMessageTemplate telemetry_template{telemetry_fields()};
    std::string telemetry_message;  // reused from tick to tick

    FlightLoopRegistration flight_loop;
};

// The library's state (always there) and the plug-in's (null before start and after stop).
LibraryState& library_state();
PluginState* plugin_state();

// What the weather steps and commands of a running plug-in work with.
WeatherContext weather_context(PluginState& state);
// What the flight plan command and its later ticks work with.
LoadFlightPlanContext load_flight_plan_context(PluginState& state);

}  // namespace corvisk

#if defined(CORVISK_FAULT_INJECTION)
#include <functional>
#include <string_view>
namespace corvisk {
// Test builds only: called with a description of the place at every guarded entry point, step and
// checkpoint; a probe that throws there makes the plug-in fail at that place.
void set_fault_probe_for_testing(std::function<void(std::string_view where)> probe);
}  // namespace corvisk
#endif
