#pragma once
// The last check before a position, an altitude or a weather record reaches the simulator. Every
// SDK call of the plug-in that takes such values goes through here (dataref writes go through
// core/datarefs.h, which checks the same way). The simulator takes whatever it is handed: NaN
// or infinity would lose the aircraft or the weather, and a position off the globe would put it
// somewhere the app never meant. Such a call is not made, and false says so.
#include "core/sdk_functions.h"
#include "xplm.h"

namespace corvisk {

// Finite, latitude within [-90, 90] and longitude within [-180, 180].
bool usable_position(double latitude, double longitude);
// Every float of the record finite.
bool finite_weather_record(const XPLMWeatherInfo_t& record);

// XPLMPlaceUserAtLocation, when the position is usable and the altitude, heading and speed are
// finite as the floats the call takes.
bool place_user_at_location(double latitude, double longitude, double altitude_m, double heading_true,
                            double speed_mps);

// The weather report calls, when the position (altitude included) and every field of the record
// are usable.
bool set_weather_at_location(XPLMSetWeatherAtLocation_f set, double latitude, double longitude, double altitude_m,
                             const XPLMWeatherInfo_t& record);
bool set_weather_at_airport(XPLMSetWeatherAtAirport_f set, const char* airport_id, const XPLMWeatherInfo_t& record);

// An FMS entry at a named position (the call takes floats), when the position is usable.
bool set_fms_entry_lat_lon(XPLMSetFMSFlightPlanEntryLatLonWithId_f set, XPLMNavFlightPlan plan, int index,
                           double latitude, double longitude, int altitude_ft, const char* id, unsigned int id_length);

}  // namespace corvisk
