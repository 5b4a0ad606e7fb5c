// A minimal plug-in for testing corvisk-simhost: it logs each entry point and tick, registers a
// flight loop, fires a command, writes a dataref and places the user, so every verb of the control
// protocol has something to show; at start it logs which newer functions XPLMFindSymbol answers,
// and loads ROOT/probe-route.fms into the FMS when there is one.
#include <cstdio>
#include <cstring>

#include "xplm.h"

namespace {

// Every function each X-Plane 12 exports, referenced so that loading fails outright if the host
// lacks one.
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
    reinterpret_cast<void*>(&XPLMFindSymbol),
    reinterpret_cast<void*>(&XPLMRegisterFlightLoopCallback),
    reinterpret_cast<void*>(&XPLMUnregisterFlightLoopCallback),
    reinterpret_cast<void*>(&XPLMPlaceUserAtLocation),
    reinterpret_cast<void*>(&XPLMFindNavAid),
    reinterpret_cast<void*>(&XPLMGetNavAidInfo),
    reinterpret_cast<void*>(&XPLMGetWeatherAtLocation),
    reinterpret_cast<void*>(&XPLMSetGraphicsState),
    reinterpret_cast<void*>(&XPLMBindTexture2d),
    reinterpret_cast<void*>(&XPLMGenerateTextureNumbers),
};

// The functions newer than the first X-Plane 12, which a plug-in resolves by name at start.
constexpr const char* kNewerFunctions[] = {
    "XPLMCountFMSFlightPlanEntries",
    "XPLMGetDisplayedFMSFlightPlanEntry",
    "XPLMGetDestinationFMSFlightPlanEntry",
    "XPLMSetDisplayedFMSFlightPlanEntry",
    "XPLMSetDestinationFMSFlightPlanEntry",
    "XPLMSetDirectToFMSFlightPlanEntry",
    "XPLMGetFMSFlightPlanEntryInfo",
    "XPLMSetFMSFlightPlanEntryInfo",
    "XPLMSetFMSFlightPlanEntryLatLon",
    "XPLMSetFMSFlightPlanEntryLatLonWithId",
    "XPLMClearFMSFlightPlanEntry",
    "XPLMLoadFMSFlightPlan",
    "XPLMSaveFMSFlightPlan",
    "XPLMBeginWeatherUpdate",
    "XPLMEndWeatherUpdate",
    "XPLMSetWeatherAtLocation",
    "XPLMSetWeatherAtAirport",
    "XPLMCreateAvionicsEx",
    "XPLMDestroyAvionics",
    "XPLMIsAvionicsBound",
    "XPLMAvionicsNeedsDrawing",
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

// One line: how many newer functions the host answers, which it does not, and whether it answers
// an imported one with the very address the import bound to.
void log_newer_functions() {
    constexpr int kTotal = sizeof kNewerFunctions / sizeof kNewerFunctions[0];
    int found = 0;
    char missing[1024] = {};
    for (const char* name : kNewerFunctions) {
        if (XPLMFindSymbol(name)) {
            ++found;
        } else {
            if (missing[0]) std::strncat(missing, ",", sizeof missing - std::strlen(missing) - 1);
            std::strncat(missing, name, sizeof missing - std::strlen(missing) - 1);
        }
    }
    void* const imported = XPLMFindSymbol("XPLMDebugString");
    const char* imported_answer = !imported                                               ? "null"
                                  : imported == reinterpret_cast<void*>(&XPLMDebugString) ? "same"
                                                                                          : "different";
    char text[1200];
    std::snprintf(text, sizeof text, "probe: newer functions %d/%d missing=%s imported=%s\n", found, kTotal,
                  missing[0] ? missing : "none", imported_answer);
    log_text(text);
}

// Loads the route file as a plug-in loads a route, and logs what the read-back gives: its size
// (with the terminator) and whether it names the approach.
void load_route(const char* root) {
    char path[1200];
    std::snprintf(path, sizeof path, "%sprobe-route.fms", root);
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return;
    static char text[16384];
    const std::size_t length = std::fread(text, 1, sizeof text, file);
    std::fclose(file);
    auto load = reinterpret_cast<XPLMLoadFMSFlightPlan_f>(XPLMFindSymbol("XPLMLoadFMSFlightPlan"));
    auto save = reinterpret_cast<XPLMSaveFMSFlightPlan_f>(XPLMFindSymbol("XPLMSaveFMSFlightPlan"));
    if (!load || !save) return;
    load(0, text, static_cast<unsigned int>(length));
    static char back[32768];
    const unsigned int saved = save(0, back, sizeof back);
    char line[200];
    std::snprintf(line, sizeof line, "probe: route loaded %zu bytes, read back %u, approach %s\n", length, saved,
                  saved != 0 && std::strstr(back, "\nAPP ") ? "named" : "absent");
    log_text(line);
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
    log_newer_functions();
    g_clock = XPLMFindDataRef("corvisk/host/monotonic_ns");
    g_latitude = XPLMFindDataRef("sim/flightmodel/position/latitude");
    g_director = XPLMFindDataRef("sim/cockpit2/autopilot/flight_director_mode");
    g_heading = XPLMFindCommand("sim/autopilot/heading");
    load_route(root);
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
