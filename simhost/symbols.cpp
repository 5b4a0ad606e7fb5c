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

struct Symbol {
    std::string_view name;
    void* address;
};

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
        return symbol->address;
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

}  // namespace simhost
