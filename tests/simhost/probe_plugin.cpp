// A minimal plug-in for testing corvisk-simhost: it logs each entry point and tick, registers a
// flight loop, fires a command, writes a dataref and places the user, so every verb of the control
// protocol has something to show.
#include <cstdio>
#include <cstring>

#include "xplm.h"

namespace {

// Every simulator function, referenced so that loading fails outright if the host lacks one.
[[gnu::used]] void* const kImports[] = {
    reinterpret_cast<void*>(&XPLMFindDataRef),
    reinterpret_cast<void*>(&XPLMCanWriteDataRef),
    reinterpret_cast<void*>(&XPLMIsDataRefGood),
    reinterpret_cast<void*>(&XPLMGetDataRefTypes),
    reinterpret_cast<void*>(&XPLMGetDatai),
    reinterpret_cast<void*>(&XPLMSetDatai),
    reinterpret_cast<void*>(&XPLMGetDataf),
    reinterpret_cast<void*>(&XPLMSetDataf),
    reinterpret_cast<void*>(&XPLMGetDatad),
    reinterpret_cast<void*>(&XPLMSetDatad),
    reinterpret_cast<void*>(&XPLMGetDatavi),
    reinterpret_cast<void*>(&XPLMSetDatavi),
    reinterpret_cast<void*>(&XPLMGetDatavf),
    reinterpret_cast<void*>(&XPLMSetDatavf),
    reinterpret_cast<void*>(&XPLMDebugString),
    reinterpret_cast<void*>(&XPLMGetSystemPath),
    reinterpret_cast<void*>(&XPLMFindCommand),
    reinterpret_cast<void*>(&XPLMCommandOnce),
    reinterpret_cast<void*>(&XPLMRegisterFlightLoopCallback),
    reinterpret_cast<void*>(&XPLMUnregisterFlightLoopCallback),
    reinterpret_cast<void*>(&XPLMPlaceUserAtLocation),
    reinterpret_cast<void*>(&XPLMFindNavAid),
    reinterpret_cast<void*>(&XPLMGetNavAidInfo),
    reinterpret_cast<void*>(&XPLMCountFMSFlightPlanEntries),
    reinterpret_cast<void*>(&XPLMGetDisplayedFMSFlightPlanEntry),
    reinterpret_cast<void*>(&XPLMGetDestinationFMSFlightPlanEntry),
    reinterpret_cast<void*>(&XPLMSetDisplayedFMSFlightPlanEntry),
    reinterpret_cast<void*>(&XPLMSetDestinationFMSFlightPlanEntry),
    reinterpret_cast<void*>(&XPLMSetDirectToFMSFlightPlanEntry),
    reinterpret_cast<void*>(&XPLMGetFMSFlightPlanEntryInfo),
    reinterpret_cast<void*>(&XPLMSetFMSFlightPlanEntryInfo),
    reinterpret_cast<void*>(&XPLMSetFMSFlightPlanEntryLatLon),
    reinterpret_cast<void*>(&XPLMSetFMSFlightPlanEntryLatLonWithId),
    reinterpret_cast<void*>(&XPLMClearFMSFlightPlanEntry),
    reinterpret_cast<void*>(&XPLMLoadFMSFlightPlan),
    reinterpret_cast<void*>(&XPLMSaveFMSFlightPlan),
    reinterpret_cast<void*>(&XPLMGetWeatherAtLocation),
    reinterpret_cast<void*>(&XPLMBeginWeatherUpdate),
    reinterpret_cast<void*>(&XPLMEndWeatherUpdate),
    reinterpret_cast<void*>(&XPLMSetWeatherAtLocation),
    reinterpret_cast<void*>(&XPLMSetWeatherAtAirport),
    reinterpret_cast<void*>(&XPLMSetGraphicsState),
    reinterpret_cast<void*>(&XPLMBindTexture2d),
    reinterpret_cast<void*>(&XPLMGenerateTextureNumbers),
    reinterpret_cast<void*>(&XPLMCreateAvionicsEx),
    reinterpret_cast<void*>(&XPLMDestroyAvionics),
    reinterpret_cast<void*>(&XPLMIsAvionicsBound),
    reinterpret_cast<void*>(&XPLMAvionicsNeedsDrawing),
};

XPLMDataRef g_clock = nullptr;
XPLMDataRef g_latitude = nullptr;
XPLMDataRef g_director = nullptr;
XPLMCommandRef g_heading = nullptr;
bool g_registered = false;

void log_text(const char* text) { XPLMDebugString(text); }

float probe_loop(float elapsed, float, int counter, void*) {
    char text[160];
    // Two calls for one line: the host must pass texts through unchanged, not line by line.
    std::snprintf(text, sizeof text, "probe: tick %d elapsed=%.4f", counter, static_cast<double>(elapsed));
    log_text(text);
    if (g_clock) {
        std::snprintf(text, sizeof text, " clock=%.0f", XPLMGetDatad(g_clock));
    } else {
        std::snprintf(text, sizeof text, " clock=none");
    }
    log_text(text);
    std::snprintf(text, sizeof text, " lat=%.9f\n", XPLMGetDatad(g_latitude));
    log_text(text);
    XPLMCommandOnce(g_heading);
    XPLMSetDatai(g_director, counter);
    if (counter == 2) XPLMPlaceUserAtLocation(47.5, 8.25, 600.0f, 90.0f, 30.0f);
    return 0.25f;
}

void register_loop() {
    if (g_registered) return;
    XPLMRegisterFlightLoopCallback(probe_loop, -1.0f, nullptr);
    g_registered = true;
}

void unregister_loop() {
    if (!g_registered) return;
    XPLMUnregisterFlightLoopCallback(probe_loop, nullptr);
    g_registered = false;
}

}  // namespace

PLUGIN_API int XPluginStart(char* outName, char* outSig, char* outDesc) {
    std::strcpy(outName, "Simhost Probe");
    std::strcpy(outSig, "com.corvisk.simhost.probe");
    std::strcpy(outDesc, "Exercises corvisk-simhost.");
    char text[1200];
    char root[1024] = {};
    XPLMGetSystemPath(root);
    std::snprintf(text, sizeof text, "probe: start imports=%zu root=%s\n", sizeof kImports / sizeof kImports[0], root);
    log_text(text);
    g_clock = XPLMFindDataRef("corvisk/host/monotonic_ns");
    g_latitude = XPLMFindDataRef("sim/flightmodel/position/latitude");
    g_director = XPLMFindDataRef("sim/cockpit2/autopilot/flight_director_mode");
    g_heading = XPLMFindCommand("sim/autopilot/heading");
    register_loop();
    return 1;
}

PLUGIN_API void XPluginStop(void) {
    unregister_loop();
    log_text("probe: stop\n");
}

PLUGIN_API int XPluginEnable(void) {
    register_loop();
    log_text("probe: enable\n");
    return 1;
}

PLUGIN_API void XPluginDisable(void) {
    unregister_loop();
    log_text("probe: disable\n");
}

PLUGIN_API void XPluginReceiveMessage(int, int, void*) {}
