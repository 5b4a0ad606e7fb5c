#pragma once
#include <initializer_list>

#include "xplm.h"

namespace corvisk {

// A double with a present flag; absent means no usable value.
struct OptionalNumber {
    double value = 0.0;
    bool present = false;
};

struct SimBindings {
    XPLMDataRef cloud_coverage = nullptr;
    XPLMDataRef cloud_base = nullptr;
    XPLMDataRef cloud_top = nullptr;
    XPLMDataRef elevation = nullptr;
    XPLMDataRef y_agl = nullptr;
    XPLMDataRef latitude = nullptr;
    XPLMDataRef longitude = nullptr;
    XPLMDataRef position_elevation = nullptr;
    XPLMDataRef psi = nullptr;
    XPLMDataRef hpath = nullptr;
    XPLMDataRef theta = nullptr;
    XPLMDataRef phi = nullptr;
    XPLMDataRef groundspeed = nullptr;
    XPLMDataRef local_vx = nullptr;
    XPLMDataRef local_vy = nullptr;
    XPLMDataRef local_vz = nullptr;
    XPLMDataRef flap_handle_deploy_ratio = nullptr;
    XPLMDataRef flap_request = nullptr;
    XPLMDataRef gear_handle_down = nullptr;
    XPLMDataRef parking_brake_ratio = nullptr;
    XPLMDataRef paused = nullptr;
    XPLMDataRef ap_altitude_dial = nullptr;
    XPLMDataRef ap_airspeed_dial = nullptr;
    XPLMDataRef ap_heading_dial = nullptr;
    XPLMDataRef magpsi = nullptr;
    XPLMDataRef flight_director_mode = nullptr;
    XPLMCommandRef cmd_altitude_arm = nullptr;
    XPLMCommandRef cmd_level_change = nullptr;
    XPLMCommandRef cmd_heading = nullptr;
    XPLMDataRef zulu_time_sec = nullptr;
    XPLMDataRef local_date_days = nullptr;
    XPLMDataRef local_time_sec = nullptr;
    XPLMDataRef qnh = nullptr;
    XPLMDataRef baro_pilot = nullptr;
    XPLMDataRef baro_copilot = nullptr;
    XPLMDataRef reported_visibility_sm = nullptr;
    XPLMDataRef reported_visibility_m = nullptr;
    XPLMDataRef wind_direction = nullptr;
    XPLMDataRef wind_speed = nullptr;
    XPLMDataRef wind_speed_kt_layer0 = nullptr;
    XPLMDataRef temperature = nullptr;
    XPLMDataRef dewpoint = nullptr;
    XPLMDataRef precipitation = nullptr;
    XPLMDataRef precipitation_mirror = nullptr;
    XPLMDataRef snow = nullptr;
    XPLMDataRef hail = nullptr;
    XPLMDataRef turbulence_level = nullptr;
    XPLMDataRef update_immediately = nullptr;
    XPLMDataRef readback_qnh = nullptr;
    XPLMDataRef region_visibility_sm = nullptr;
    XPLMDataRef region_visibility_m = nullptr;
    XPLMDataRef aircraft_visibility_sm = nullptr;
    XPLMDataRef aircraft_visibility_m = nullptr;
    XPLMDataRef global_visibility_m = nullptr;
    XPLMDataRef readback_wind_direction = nullptr;
    XPLMDataRef readback_wind_speed = nullptr;
    XPLMDataRef readback_temperature = nullptr;
    XPLMDataRef readback_dewpoint = nullptr;
};

// The process-wide bindings, filled once by lookup_bindings at start.
const SimBindings& bindings();

// Looks up the telemetry table's datarefs and every binding, logging what is missing.
void lookup_bindings();

XPLMDataRef find_first_dataref(std::initializer_list<const char*> candidates);

// Reads a dataref as a float: element 0 when the simulator types it as a float array (it does no
// conversion, so a plain float read would give a false 0), else the plain float read. NaN when
// the handle is empty or the read yields nothing.
float read_float_or_element0(XPLMDataRef handle);

OptionalNumber read_dataref_number(XPLMDataRef handle);
bool set_dataref_number(XPLMDataRef handle, double value);
bool set_dataref_float_checked(XPLMDataRef handle, double value);
bool set_dataref_double_checked(XPLMDataRef handle, double value);

}  // namespace corvisk
