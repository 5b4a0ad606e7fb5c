// The plug-in's face towards the simulator: the five entry points and the flight-loop tick, each
// step in order. Nothing thrown inside may reach the simulator: every entry point and every step
// is guarded, a failure is logged once per distinct cause, and the next tick runs as usual.
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "commands.h"
#include "core/binding_table.h"
#include "core/log.h"
#include "flightplan/final_approach.h"
#include "flightplan/load_flight_plan.h"
#include "flightplan/pending_guidance.h"
#include "ipad/device.h"
#include "ipad/pointer_relay.h"
#include "plugin_state.h"
#include "telemetry/message.h"
#include "weather/radar_envelope.h"
#include "weather/readback.h"
#include "weather/upkeep.h"
#include "xplm.h"

namespace corvisk {
namespace {

constexpr const char* kPluginName = "Corvisk";
constexpr const char* kPluginSignature = "com.corvisk.corvisk.xplane";
constexpr const char* kPluginDescription = "Streams X-Plane telemetry to the Corvisk iPad app.";

// Distinct causes remembered for logging once; a runaway variety of messages costs no more.
constexpr std::size_t kMaxRememberedFailures = 64;
constexpr std::size_t kMaxFailureTextBytes = 200;

LibraryState g_library;
std::unique_ptr<PluginState> g_state;

#if defined(CORVISK_FAULT_INJECTION)
std::function<void(std::string_view)> g_fault_probe;
#endif

// A place where a test build may make the plug-in fail.
void fault_checkpoint([[maybe_unused]] std::string_view where) {
#if defined(CORVISK_FAULT_INJECTION)
    if (g_fault_probe) g_fault_probe(where);
#endif
}

void log_failure_once(std::string_view where, std::string_view what) noexcept {
    try {
        std::string cause(where);
        cause += ": ";
        cause += what.substr(0, kMaxFailureTextBytes);
        if (g_library.logged_failures.contains(cause)) return;
        if (g_library.logged_failures.size() >= kMaxRememberedFailures) return;
        g_library.logged_failures.insert(cause);
        log_message("Caught an error in " + cause + ". Corvisk skipped it and carries on.");
    } catch (...) {
        // Nothing left to say it with; the simulator must go on all the same.
    }
}

template <typename Body>
bool guarded(std::string_view where, Body&& body) noexcept {
    try {
        fault_checkpoint(where);
        body();
        return true;
    } catch (const std::exception& error) {
        log_failure_once(where, error.what());
    } catch (...) {
        log_failure_once(where, "an unknown error");
    }
    return false;
}

// The simulator hands us buffers of at least 256 bytes; our texts are far shorter.
void copy_identity(char* out, const char* text) {
    if (!out) return;
    std::strncpy(out, text, 255);
    out[255] = '\0';
}

void run_tick(PluginState& s) {
    guarded("the receive pass", [&] { s.network->receive_and_dispatch(s.routes); });
    guarded("the route load step", [&] {
        if (!s.pending_route) return;
        LoadFlightPlanContext context = load_flight_plan_context(s);
        continue_route_load(context, WorkBudget::starting_now(kRouteSearchBudgetNs));
    });
    guarded("the Vy speed reapply", [&] { reapply_vy_speed(s.vy_reapply, s.guidance, s.clock.now_ns()); });
    guarded("the pending guidance step",
            [&] { resolve_pending_guidance(s.pending_guidance, s.fms_api, s.clock.now_ns()); });
    guarded("the final approach step", [&] {
        FinalApproachContext final_approach{s.position, s.final_approach, *s.network, s.pending_final_approach,
                                            s.clock};
        final_approach_tick(final_approach);
    });
    WeatherContext weather = weather_context(s);
    guarded("the weather upkeep", [&] { weather_upkeep_tick(weather); });
    guarded("the radar envelope", [&] { radar_envelope_tick(weather, *s.network); });
    guarded("the weather readback", [&] { refresh_weather_snapshot(weather, s.weather_snapshot); });
    guarded("the screen redraw check", [&] { request_redraw_if_screen_changed(s.ipad, s.config, s.clock.now_ns()); });
    guarded("the iPad menu check", [&] { follow_ipad_popup(s.ipad); });
    guarded("the telemetry step", [&] {
        build_telemetry_message(s.telemetry_message, g_library.telemetry_sequence, s.telemetry_template,
                                {s.telemetry, s.position, s.weather_snapshot});
        s.network->send_telemetry(s.telemetry_message);
    });
}

// ---- The virtual iPad's callbacks: the simulator calls them on its main thread, like the rest ----

RelayContext relay_context(PluginState& s) {
    return {g_library.input_sequence, s.clock.now_ns(), interaction_sender(s.config, s.network->endpoint())};
}

void draw_ipad_callback(void*) {
    guarded("the iPad screen draw", [] {
        if (g_state) draw_ipad_screen(g_state->ipad, g_state->config);
    });
}

int touch_ipad_callback(int x, int y, XPLMMouseStatus status, void*) {
    guarded("the iPad touch", [&] {
        if (g_state)
            relay_pointer_event(relay_context(*g_state), x, y, status, kTouchGesture, g_state->ipad.tracks.touch);
    });
    return 1;  // the screen takes every click, whatever became of it
}

int right_touch_ipad_callback(int x, int y, XPLMMouseStatus status, void*) {
    guarded("the iPad two-finger pan", [&] {
        if (g_state)
            relay_pointer_event(relay_context(*g_state), x, y, status, kTwoFingerPanGesture,
                                g_state->ipad.tracks.two_finger_pan);
    });
    return 1;
}

int scroll_ipad_callback(int x, int y, int wheel, int clicks, void*) {
    guarded("the iPad pinch", [&] {
        if (g_state) relay_wheel_gesture(relay_context(*g_state), x, y, wheel, clicks);
    });
    return 1;
}

// The simulator's rheostat, ambient light and bus voltage are not ours to mix in: the companion
// decides the screen's brightness.
float brightness_ipad_callback(float, float, float, void*) {
    float value = 1.0f;
    guarded("the iPad brightness", [&] {
        if (!g_state) return;
        PluginState& s = *g_state;
        read_screen_brightness(s.ipad.brightness, resolve_config_path(s.config.ipad_screen_brightness_path),
                               resolve_config_path(s.config.ipad_screen_path), s.clock.now_ns());
        value = s.ipad.brightness.value;
    });
    return value;
}

// The pilot's ways to the pop-up: the menu item and the command, on a press only (not the release).
void show_ipad_menu_handler(void*, void*) {
    guarded("the iPad menu", [] {
        if (g_state) toggle_ipad_popup(g_state->ipad);
    });
}

int toggle_ipad_command_handler(XPLMCommandRef, XPLMCommandPhase phase, void*) {
    guarded("the iPad command", [&] {
        if (g_state && phase == xplm_CommandBegin) toggle_ipad_popup(g_state->ipad);
    });
    return 1;  // others may listen to the command too
}

constexpr IpadCallbacks kIpadCallbacks{draw_ipad_callback, touch_ipad_callback, right_touch_ipad_callback,
                                       scroll_ipad_callback, brightness_ipad_callback};

float flight_loop(float, float, int, void*) {
    PluginState* state = g_state.get();
    // Without a state (never registered so in practice) ask not to be called again.
    if (!state) return 0.0f;
    run_tick(*state);
    return static_cast<float>(1.0 / state->config.rate_hz);
}

// Every table in the order its missing lines belong in the start log.
void lookup_bindings(PluginState& s) {
    lookup_telemetry_field_handles(s.telemetry);
    lookup_binding_table(kTelemetryWeatherBindingTable, s.telemetry);
    lookup_binding_table(kPositionBindingTable, s.position);
    lookup_binding_table(kTelemetryClockBindingTable, s.telemetry);
    lookup_binding_table(kGuidanceBindingTable, s.guidance);
    lookup_binding_table(kFinalApproachBindingTable, s.final_approach);
    lookup_binding_table(kWeatherBindingTable, s.weather);
    if (const std::optional<std::string> line = envelope_values_not_taken_line(s.weather)) log_message(*line);
}

void start_plugin() {
    auto state = std::make_unique<PluginState>(load_config(), flight_loop);
    lookup_bindings(*state);
    note_telemetry_read_kinds(state->telemetry, state->position);
    state->fms_api = resolve_fms_api();
    state->weather_update_api = resolve_weather_update_api();
    state->ipad.device.api = resolve_avionics_api();
    state->network = std::make_unique<Network>(state->config, state->clock, open_udp_endpoint(state->config));
    if (!state->network->endpoint().is_open())
        log_message("Plugin started, but UDP socket is unavailable.");
    else
        log_message(describe_telemetry(state->config));
    state->routes = command_routes(*state);

    g_state = std::move(state);
    g_state->flight_loop.register_now();
    fault_checkpoint("plug-in start, after registering the flight loop");
    create_ipad_device(g_state->ipad, g_state->config, kIpadCallbacks);
    offer_ipad_display(g_state->ipad, show_ipad_menu_handler, toggle_ipad_command_handler);
    log_message("Plugin started.");
}

}  // namespace

void FlightLoopRegistration::register_now() {
    if (registered_) return;
    XPLMRegisterFlightLoopCallback(callback_, -1.0f, nullptr);
    registered_ = true;
}

void FlightLoopRegistration::unregister() {
    if (!registered_) return;
    XPLMUnregisterFlightLoopCallback(callback_, nullptr);
    registered_ = false;
}

PluginState::PluginState(PluginConfig loaded_config, XPLMFlightLoop_f flight_loop_callback)
    : config(std::move(loaded_config)), clock(MonotonicClock::from_host()), flight_loop(flight_loop_callback) {}

LibraryState& library_state() { return g_library; }
WeatherContext weather_context(PluginState& state) {
    return {g_library.weather, state.weather_commits, state.weather_update_api, state.position, state.weather, state.telemetry, state.clock};
}
PluginState* plugin_state() { return g_state.get(); }
LoadFlightPlanContext load_flight_plan_context(PluginState& state) {
    return {state.fms_api, *state.network, state.pending_guidance, state.clock, state.airac_cycle, state.pending_route};
}

#if defined(CORVISK_FAULT_INJECTION)
void set_fault_probe_for_testing(std::function<void(std::string_view where)> probe) {
    g_fault_probe = std::move(probe);
}
#endif

}  // namespace corvisk

using namespace corvisk;

PLUGIN_API int XPluginStart(char* outName, char* outSig, char* outDesc) {
    copy_identity(outName, kPluginName);
    copy_identity(outSig, kPluginSignature);
    copy_identity(outDesc, kPluginDescription);
    g_state.reset();  // a start without a stop before it starts afresh
    if (guarded("plug-in start", start_plugin)) return 1;
    // Whatever the failed start built goes with its state: the socket closes, the flight loop is
    // unregistered.
    g_state.reset();
    log_message("Plugin start failed; nothing is registered.");
    return 0;
}

PLUGIN_API void XPluginStop(void) {
    guarded("plug-in stop", [] {
        if (g_state) {
            destroy_ipad_device(g_state->ipad);
            g_state->flight_loop.unregister();
            release_screen_resources(g_state->ipad.texture);
            g_state->ipad.popup.release();
        }
        // Closes the socket and forgets every client with the rest of the state.
        g_state.reset();
        log_message("Plugin stopped.");
    });
    g_state.reset();
}

PLUGIN_API int XPluginEnable(void) {
    guarded("plug-in enable", [] {
        if (!g_state) return;
        g_state->flight_loop.register_now();
        create_ipad_device(g_state->ipad, g_state->config, kIpadCallbacks);
    });
    return 1;
}

PLUGIN_API void XPluginDisable(void) {
    guarded("plug-in disable", [] {
        if (!g_state) return;
        destroy_ipad_device(g_state->ipad);
        g_state->flight_loop.unregister();
    });
}

PLUGIN_API void XPluginReceiveMessage(int, int, void*) {}
