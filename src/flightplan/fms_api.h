#pragma once
#include "core/sdk_functions.h"

namespace corvisk {

// The simulator's FMS flight plan calls (newer than the first X-Plane 12): without them routes
// cannot be loaded into the FMS, and everything else goes on.
struct FmsApi {
    XPLMCountFMSFlightPlanEntries_f count_entries = nullptr;
    XPLMGetDisplayedFMSFlightPlanEntry_f get_displayed_entry = nullptr;
    XPLMGetDestinationFMSFlightPlanEntry_f get_destination_entry = nullptr;
    XPLMSetDisplayedFMSFlightPlanEntry_f set_displayed_entry = nullptr;
    XPLMSetDestinationFMSFlightPlanEntry_f set_destination_entry = nullptr;
    XPLMSetDirectToFMSFlightPlanEntry_f set_direct_to_entry = nullptr;
    XPLMGetFMSFlightPlanEntryInfo_f get_entry_info = nullptr;
    XPLMSetFMSFlightPlanEntryInfo_f set_entry_info = nullptr;
    XPLMSetFMSFlightPlanEntryLatLon_f set_entry_lat_lon = nullptr;
    XPLMSetFMSFlightPlanEntryLatLonWithId_f set_entry_lat_lon_with_id = nullptr;
    XPLMClearFMSFlightPlanEntry_f clear_entry = nullptr;
    XPLMLoadFMSFlightPlan_f load_flight_plan = nullptr;
    XPLMSaveFMSFlightPlan_f save_flight_plan = nullptr;

    bool available() const {
        return count_entries && get_displayed_entry && get_destination_entry && set_displayed_entry &&
               set_destination_entry && set_direct_to_entry && get_entry_info && set_entry_info &&
               set_entry_lat_lon && set_entry_lat_lon_with_id && clear_entry && load_flight_plan && save_flight_plan;
    }
};

inline FmsApi resolve_fms_api() {
    constexpr std::string_view off = "loading flight plans into the FMS";
    FmsApi api;
    resolve_sdk_function(api.count_entries, "XPLMCountFMSFlightPlanEntries", off);
    resolve_sdk_function(api.get_displayed_entry, "XPLMGetDisplayedFMSFlightPlanEntry", off);
    resolve_sdk_function(api.get_destination_entry, "XPLMGetDestinationFMSFlightPlanEntry", off);
    resolve_sdk_function(api.set_displayed_entry, "XPLMSetDisplayedFMSFlightPlanEntry", off);
    resolve_sdk_function(api.set_destination_entry, "XPLMSetDestinationFMSFlightPlanEntry", off);
    resolve_sdk_function(api.set_direct_to_entry, "XPLMSetDirectToFMSFlightPlanEntry", off);
    resolve_sdk_function(api.get_entry_info, "XPLMGetFMSFlightPlanEntryInfo", off);
    resolve_sdk_function(api.set_entry_info, "XPLMSetFMSFlightPlanEntryInfo", off);
    resolve_sdk_function(api.set_entry_lat_lon, "XPLMSetFMSFlightPlanEntryLatLon", off);
    resolve_sdk_function(api.set_entry_lat_lon_with_id, "XPLMSetFMSFlightPlanEntryLatLonWithId", off);
    resolve_sdk_function(api.clear_entry, "XPLMClearFMSFlightPlanEntry", off);
    resolve_sdk_function(api.load_flight_plan, "XPLMLoadFMSFlightPlan", off);
    resolve_sdk_function(api.save_flight_plan, "XPLMSaveFMSFlightPlan", off);
    return api;
}

}  // namespace corvisk
