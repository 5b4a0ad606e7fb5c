// XPLMFindSymbol: every XPLM function libsimhost defines, found by name, so that a plug-in can
// resolve the functions newer than the first X-Plane 12 at start. Withholding a name models an
// older simulator that lacks it.
#include <algorithm>
#include <iterator>
#include <string_view>

#include "state.h"

using simhost::detail::guarded;
using simhost::detail::state;

namespace {

using simhost::XPlaneRelease;

struct Symbol {
    std::string_view name;
    void* address;
};

// The functions newer than X-Plane 12.00, by the release that first exports them (the SDK's
// downloads page and each function's reference page give the SDK version).
struct NewerFunction {
    std::string_view name;
    XPlaneRelease release;
};
constexpr NewerFunction kNewerFunctions[] = {
    {"XPLMGetWeatherAtLocation", XPlaneRelease::v12_04},
    {"XPLMCountFMSFlightPlanEntries", XPlaneRelease::v12_1},
    {"XPLMGetDisplayedFMSFlightPlanEntry", XPlaneRelease::v12_1},
    {"XPLMGetDestinationFMSFlightPlanEntry", XPlaneRelease::v12_1},
    {"XPLMSetDisplayedFMSFlightPlanEntry", XPlaneRelease::v12_1},
    {"XPLMSetDestinationFMSFlightPlanEntry", XPlaneRelease::v12_1},
    {"XPLMSetDirectToFMSFlightPlanEntry", XPlaneRelease::v12_1},
    {"XPLMGetFMSFlightPlanEntryInfo", XPlaneRelease::v12_1},
    {"XPLMSetFMSFlightPlanEntryInfo", XPlaneRelease::v12_1},
    {"XPLMSetFMSFlightPlanEntryLatLon", XPlaneRelease::v12_1},
    {"XPLMSetFMSFlightPlanEntryLatLonWithId", XPlaneRelease::v12_1},
    {"XPLMClearFMSFlightPlanEntry", XPlaneRelease::v12_1},
    {"XPLMLoadFMSFlightPlan", XPlaneRelease::v12_1},
    {"XPLMSaveFMSFlightPlan", XPlaneRelease::v12_1},
    {"XPLMCreateAvionicsEx", XPlaneRelease::v12_1},
    {"XPLMDestroyAvionics", XPlaneRelease::v12_1},
    {"XPLMIsAvionicsBound", XPlaneRelease::v12_1},
    {"XPLMAvionicsNeedsDrawing", XPlaneRelease::v12_1},
    {"XPLMSetAvionicsPopupVisible", XPlaneRelease::v12_1},
    {"XPLMIsAvionicsPopupVisible", XPlaneRelease::v12_1},
    {"XPLMBeginWeatherUpdate", XPlaneRelease::v12_3},
    {"XPLMEndWeatherUpdate", XPlaneRelease::v12_3},
    {"XPLMSetWeatherAtLocation", XPlaneRelease::v12_3},
    {"XPLMSetWeatherAtAirport", XPlaneRelease::v12_3},
};

XPlaneRelease release_of(std::string_view name) {
    for (const NewerFunction& f : kNewerFunctions)
        if (f.name == name) return f.release;
    return XPlaneRelease::v12_00;
}

template <typename Function>
Symbol symbol(std::string_view name, Function* function) {
    return Symbol{name, reinterpret_cast<void*>(function)};
}
#define SIMHOST_SYMBOL(function) symbol(#function, &function)

// In the order of sdk/xplm.h. A function the header gains must be added here as well:
// simhost_tests compares this table with the header.
const Symbol kSymbols[] = {
    // Data access
    SIMHOST_SYMBOL(XPLMFindDataRef),
    SIMHOST_SYMBOL(XPLMCanWriteDataRef),
    SIMHOST_SYMBOL(XPLMIsDataRefGood),
    SIMHOST_SYMBOL(XPLMGetDataRefTypes),
    SIMHOST_SYMBOL(XPLMGetDatai),
    SIMHOST_SYMBOL(XPLMSetDatai),
    SIMHOST_SYMBOL(XPLMGetDataf),
    SIMHOST_SYMBOL(XPLMSetDataf),
    SIMHOST_SYMBOL(XPLMGetDatad),
    SIMHOST_SYMBOL(XPLMSetDatad),
    SIMHOST_SYMBOL(XPLMGetDatavi),
    SIMHOST_SYMBOL(XPLMSetDatavi),
    SIMHOST_SYMBOL(XPLMGetDatavf),
    SIMHOST_SYMBOL(XPLMSetDatavf),
    // Utilities
    SIMHOST_SYMBOL(XPLMDebugString),
    SIMHOST_SYMBOL(XPLMGetSystemPath),
    SIMHOST_SYMBOL(XPLMFindCommand),
    SIMHOST_SYMBOL(XPLMCommandOnce),
    SIMHOST_SYMBOL(XPLMCreateCommand),
    SIMHOST_SYMBOL(XPLMRegisterCommandHandler),
    SIMHOST_SYMBOL(XPLMUnregisterCommandHandler),
    SIMHOST_SYMBOL(XPLMFindSymbol),
    SIMHOST_SYMBOL(XPLMGetVersions),
    // Menus
    SIMHOST_SYMBOL(XPLMFindPluginsMenu),
    SIMHOST_SYMBOL(XPLMCreateMenu),
    SIMHOST_SYMBOL(XPLMDestroyMenu),
    SIMHOST_SYMBOL(XPLMAppendMenuItem),
    SIMHOST_SYMBOL(XPLMRemoveMenuItem),
    SIMHOST_SYMBOL(XPLMCheckMenuItem),
    // Processing and planes
    SIMHOST_SYMBOL(XPLMRegisterFlightLoopCallback),
    SIMHOST_SYMBOL(XPLMUnregisterFlightLoopCallback),
    SIMHOST_SYMBOL(XPLMPlaceUserAtLocation),
    // Navigation and FMS flight plans
    SIMHOST_SYMBOL(XPLMFindNavAid),
    SIMHOST_SYMBOL(XPLMGetNextNavAid),
    SIMHOST_SYMBOL(XPLMFindFirstNavAidOfType),
    SIMHOST_SYMBOL(XPLMFindLastNavAidOfType),
    SIMHOST_SYMBOL(XPLMGetNavAidInfo),
    SIMHOST_SYMBOL(XPLMCountFMSFlightPlanEntries),
    SIMHOST_SYMBOL(XPLMGetDisplayedFMSFlightPlanEntry),
    SIMHOST_SYMBOL(XPLMGetDestinationFMSFlightPlanEntry),
    SIMHOST_SYMBOL(XPLMSetDisplayedFMSFlightPlanEntry),
    SIMHOST_SYMBOL(XPLMSetDestinationFMSFlightPlanEntry),
    SIMHOST_SYMBOL(XPLMSetDirectToFMSFlightPlanEntry),
    SIMHOST_SYMBOL(XPLMGetFMSFlightPlanEntryInfo),
    SIMHOST_SYMBOL(XPLMSetFMSFlightPlanEntryInfo),
    SIMHOST_SYMBOL(XPLMSetFMSFlightPlanEntryLatLon),
    SIMHOST_SYMBOL(XPLMSetFMSFlightPlanEntryLatLonWithId),
    SIMHOST_SYMBOL(XPLMClearFMSFlightPlanEntry),
    SIMHOST_SYMBOL(XPLMLoadFMSFlightPlan),
    SIMHOST_SYMBOL(XPLMSaveFMSFlightPlan),
    // Weather
    SIMHOST_SYMBOL(XPLMGetWeatherAtLocation),
    SIMHOST_SYMBOL(XPLMBeginWeatherUpdate),
    SIMHOST_SYMBOL(XPLMEndWeatherUpdate),
    SIMHOST_SYMBOL(XPLMSetWeatherAtLocation),
    SIMHOST_SYMBOL(XPLMSetWeatherAtAirport),
    // Graphics
    SIMHOST_SYMBOL(XPLMSetGraphicsState),
    SIMHOST_SYMBOL(XPLMBindTexture2d),
    SIMHOST_SYMBOL(XPLMGenerateTextureNumbers),
    // Avionics devices
    SIMHOST_SYMBOL(XPLMCreateAvionicsEx),
    SIMHOST_SYMBOL(XPLMDestroyAvionics),
    SIMHOST_SYMBOL(XPLMIsAvionicsBound),
    SIMHOST_SYMBOL(XPLMAvionicsNeedsDrawing),
    SIMHOST_SYMBOL(XPLMSetAvionicsPopupVisible),
    SIMHOST_SYMBOL(XPLMIsAvionicsPopupVisible),
};

#undef SIMHOST_SYMBOL

const Symbol* symbol_named(std::string_view name) {
    auto it = std::find_if(std::begin(kSymbols), std::end(kSymbols),
                           [&](const Symbol& symbol) { return symbol.name == name; });
    return it == std::end(kSymbols) ? nullptr : it;
}

}  // namespace

extern "C" {

XPLM_API void* XPLMFindSymbol(const char* inString) {
    return guarded<void*>(nullptr, [&]() -> void* {
        if (!inString) return nullptr;
        simhost::detail::State& s = state();
        s.symbol_requests.emplace_back(inString);
        const Symbol* symbol = symbol_named(inString);
        if (!symbol || s.withheld_functions.count(symbol->name) != 0) return nullptr;
        // A release older than the function does not have it.
        if (release_of(symbol->name) > s.release) return nullptr;
        return symbol->address;
    });
}

XPLM_API void XPLMGetVersions(int* outXPlaneVersion, int* outXPLMVersion, XPLMHostApplicationID* outHostID) {
    simhost::detail::guarded_void([&] {
        // X-Plane and SDK versions of each release; the host ID of X-Plane itself.
        struct Versions {
            int xplane;
            int xplm;
        };
        constexpr Versions kVersions[] = {{12000, 400}, {12040, 400}, {12100, 411}, {12300, 420}, {12400, 430}};
        const Versions v = kVersions[static_cast<int>(state().release)];
        if (outXPlaneVersion) *outXPlaneVersion = v.xplane;
        if (outXPLMVersion) *outXPLMVersion = v.xplm;
        if (outHostID) *outHostID = 1;
    });
}

}  // extern "C"

namespace simhost {

bool withhold_function(const std::string& name) {
    if (!symbol_named(name)) return false;
    state().withheld_functions.insert(name);
    return true;
}

std::vector<std::string> function_names() {
    std::vector<std::string> names;
    for (const Symbol& symbol : kSymbols) names.emplace_back(symbol.name);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> find_symbol_requests() { return state().symbol_requests; }

std::optional<XPlaneRelease> parse_xplane_release(const std::string& text) {
    if (text == "12.00") return XPlaneRelease::v12_00;
    if (text == "12.04") return XPlaneRelease::v12_04;
    if (text == "12.1") return XPlaneRelease::v12_1;
    if (text == "12.3") return XPlaneRelease::v12_3;
    if (text == "12.4") return XPlaneRelease::v12_4;
    return std::nullopt;
}

void set_xplane_release(XPlaneRelease release) { state().release = release; }
XPlaneRelease xplane_release() { return state().release; }

std::optional<XPlaneRelease> first_release_of(const std::string& function) {
    if (!symbol_named(function)) return std::nullopt;
    return release_of(function);
}

}  // namespace simhost
