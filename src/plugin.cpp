// The plug-in's face towards the simulator: the five entry points and the flight-loop tick.
// Each step belongs to its subsystem; this file only fixes the order.
#include <cstring>

#include "core/bindings.h"
#include "core/clock.h"
#include "core/config.h"
#include "core/log.h"
#include "flightplan/pending_guidance.h"
#include "guidance/vy_reapply.h"
#include "ipad/device.h"
#include "ipad/screen.h"
#include "net/receive.h"
#include "net/telemetry_send.h"
#include "net/udp_endpoint.h"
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

bool flight_loop_registered = false;

// The simulator hands us buffers of at least 256 bytes; our texts are far shorter.
void copy_identity(char* out, const char* text) {
    if (!out) return;
    std::strncpy(out, text, 255);
    out[255] = '\0';
}

void run_tick_steps() {
    receive_and_dispatch();
    reapply_vy_speed();
    resolve_pending_guidance();
    weather_upkeep_tick();
    radar_envelope_tick();
    refresh_weather_snapshot();
    request_redraw_if_screen_changed();
    send_telemetry(build_telemetry_message());
}

float flight_loop(float, float, int, void*) {
    // Nothing may escape into the simulator; a failed step costs one tick, not the session.
    try {
        run_tick_steps();
    } catch (...) {
    }
    return static_cast<float>(1.0 / config().rate_hz);
}

void register_flight_loop() {
    if (flight_loop_registered) return;
    XPLMRegisterFlightLoopCallback(flight_loop, -1.0f, nullptr);
    flight_loop_registered = true;
}

void unregister_flight_loop() {
    if (!flight_loop_registered) return;
    XPLMUnregisterFlightLoopCallback(flight_loop, nullptr);
    flight_loop_registered = false;
}

}  // namespace
}  // namespace corvisk

using namespace corvisk;

PLUGIN_API int XPluginStart(char* outName, char* outSig, char* outDesc) {
    copy_identity(outName, kPluginName);
    copy_identity(outSig, kPluginSignature);
    copy_identity(outDesc, kPluginDescription);
    init_monotonic_clock();
    load_config();
    lookup_bindings();
    if (!open_udp_endpoint()) log_message("Plugin started, but UDP socket is unavailable.");
    register_flight_loop();
    create_ipad_device();
    log_message("iPad display uses the SR22 aircraft attachment with a custom avionics texture.");
    log_message("Plugin started.");
    return 1;
}

PLUGIN_API void XPluginStop(void) {
    destroy_ipad_device();
    unregister_flight_loop();
    release_screen_resources();
    close_udp_endpoint();
    log_message("Plugin stopped.");
}

PLUGIN_API int XPluginEnable(void) {
    register_flight_loop();
    create_ipad_device();
    return 1;
}

PLUGIN_API void XPluginDisable(void) {
    destroy_ipad_device();
    unregister_flight_loop();
}

PLUGIN_API void XPluginReceiveMessage(int, int, void*) {}
