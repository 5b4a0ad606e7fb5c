#include "core/bindings.h"

#include <cmath>
#include <limits>
#include <string>

#include "core/log.h"
#include "core/numbers.h"
#include "telemetry/fields.h"

namespace corvisk {
namespace {

SimBindings g_bindings;

// X-Plane 12 spells the cloud tops "cloud_tops_msl_m" and the sea-level temperature
// "sealevel_temperature_c"; the older spellings stay first so simulators that have them keep them.
#define CLOUD_TOP_CANDIDATES                                                                      \
    {"sim/weather/region/cloud_top_msl_m", "sim/weather/region/cloud_tops_msl_m",                 \
     "sim/weather/aircraft/cloud_top_msl_m", "sim/weather/aircraft/cloud_tops_msl_m"}
#define WIND_DIRECTION_CANDIDATES                                                                 \
    {"sim/weather/region/wind_direction_degt", "sim/weather/region/wind_direction_degt[0]",       \
     "sim/weather/aircraft/wind_now_direction_degt"}
#define WIND_SPEED_CANDIDATES                                                                     \
    {"sim/weather/region/wind_speed_msc", "sim/weather/region/wind_speed_msc[0]",                 \
     "sim/weather/aircraft/wind_now_speed_msc"}
#define TEMPERATURE_CANDIDATES                                                                    \
    {"sim/weather/region/temperature_sealevel_c", "sim/weather/region/sealevel_temperature_c",    \
     "sim/weather/aircraft/temperature_ambient_deg_c", "sim/weather/temperature_sealevel_c"}
#define DEWPOINT_CANDIDATES {"sim/weather/region/dewpoint_sealevel_c", "sim/weather/aircraft/dewpoint_deg_c"}
#define PRECIPITATION_CANDIDATES {"sim/weather/region/rain_percent", "sim/weather/rain_percent"}

void lookup_telemetry_field_handles() {
    for (TelemetryField& field : telemetry_fields()) {
        field.handle = XPLMFindDataRef(field.dataref_path);
        if (!field.handle) log_message(std::string("Missing dataref: ") + field.dataref_path);
    }
}

void fill_bindings(SimBindings& b) {
    b.cloud_coverage = find_first_dataref(
        {"sim/weather/region/cloud_coverage_percent", "sim/weather/aircraft/cloud_coverage_percent"});
    b.cloud_base = find_first_dataref({"sim/weather/region/cloud_base_msl_m", "sim/weather/aircraft/cloud_base_msl_m"});
    b.cloud_top = find_first_dataref(CLOUD_TOP_CANDIDATES);
    b.elevation = XPLMFindDataRef("sim/flightmodel/position/elevation");
    b.y_agl = XPLMFindDataRef("sim/flightmodel/position/y_agl");
    b.latitude = XPLMFindDataRef("sim/flightmodel/position/latitude");
    b.longitude = XPLMFindDataRef("sim/flightmodel/position/longitude");
    b.position_elevation = XPLMFindDataRef("sim/flightmodel/position/elevation");
    b.psi = XPLMFindDataRef("sim/flightmodel/position/psi");
    b.hpath = XPLMFindDataRef("sim/flightmodel/position/hpath");
    b.theta = XPLMFindDataRef("sim/flightmodel/position/theta");
    b.phi = XPLMFindDataRef("sim/flightmodel/position/phi");
    b.groundspeed = XPLMFindDataRef("sim/flightmodel/position/groundspeed");
    b.local_vx = XPLMFindDataRef("sim/flightmodel/position/local_vx");
    b.local_vy = XPLMFindDataRef("sim/flightmodel/position/local_vy");
    b.local_vz = XPLMFindDataRef("sim/flightmodel/position/local_vz");
    b.flap_handle_deploy_ratio = XPLMFindDataRef("sim/cockpit2/controls/flap_handle_deploy_ratio");
    b.flap_request = XPLMFindDataRef("sim/flightmodel/controls/flaprqst");
    b.gear_handle_down = XPLMFindDataRef("sim/cockpit2/controls/gear_handle_down");
    b.parking_brake_ratio = XPLMFindDataRef("sim/cockpit2/controls/parking_brake_ratio");
    b.paused = XPLMFindDataRef("sim/time/paused");
    b.ap_altitude_dial =
        find_first_dataref({"sim/cockpit2/autopilot/altitude_dial_ft", "sim/cockpit/autopilot/altitude"});
    b.ap_airspeed_dial =
        find_first_dataref({"sim/cockpit2/autopilot/airspeed_dial_kts_mach", "sim/cockpit/autopilot/airspeed"});
    b.ap_heading_dial =
        find_first_dataref({"sim/cockpit2/autopilot/heading_dial_deg_mag_pilot", "sim/cockpit/autopilot/heading_mag"});
    b.magpsi = XPLMFindDataRef("sim/flightmodel/position/magpsi");
    b.flight_director_mode = XPLMFindDataRef("sim/cockpit2/autopilot/flight_director_mode");
    b.cmd_altitude_arm = XPLMFindCommand("sim/autopilot/altitude_arm");
    b.cmd_level_change = XPLMFindCommand("sim/autopilot/level_change");
    b.cmd_heading = XPLMFindCommand("sim/autopilot/heading");
    b.zulu_time_sec = XPLMFindDataRef("sim/time/zulu_time_sec");
    b.local_date_days = XPLMFindDataRef("sim/time/local_date_days");
    b.local_time_sec = XPLMFindDataRef("sim/time/local_time_sec");
    b.qnh = find_first_dataref({"sim/weather/region/qnh_pas", "sim/weather/aircraft/qnh_pas"});
    b.baro_pilot = find_first_dataref(
        {"sim/cockpit2/gauges/actuators/barometer_setting_in_hg_pilot", "sim/cockpit/misc/barometer_setting"});
    b.baro_copilot = XPLMFindDataRef("sim/cockpit2/gauges/actuators/barometer_setting_in_hg_copilot");
    b.reported_visibility_sm = find_first_dataref(
        {"sim/weather/region/visibility_reported_sm", "sim/weather/aircraft/visibility_reported_sm"});
    b.reported_visibility_m =
        find_first_dataref({"sim/weather/region/visibility_reported_m", "sim/weather/aircraft/visibility_reported_m"});
    b.wind_direction = find_first_dataref(WIND_DIRECTION_CANDIDATES);
    b.wind_speed = find_first_dataref(WIND_SPEED_CANDIDATES);
    b.wind_speed_kt_layer0 = XPLMFindDataRef("sim/weather/wind_speed_kt[0]");
    b.temperature = find_first_dataref(TEMPERATURE_CANDIDATES);
    b.dewpoint = find_first_dataref(DEWPOINT_CANDIDATES);
    b.precipitation = find_first_dataref(PRECIPITATION_CANDIDATES);
    b.precipitation_mirror = find_first_dataref(PRECIPITATION_CANDIDATES);
    b.snow = find_first_dataref({"sim/weather/region/snow_on_aircraft_ratio",
                                 "sim/weather/aircraft/snow_on_aircraft_ratio", "sim/weather/snow_on_aircraft_ratio"});
    b.hail = find_first_dataref({"sim/weather/region/hail_on_aircraft_ratio",
                                 "sim/weather/aircraft/hail_on_aircraft_ratio", "sim/weather/hail_on_aircraft_ratio"});
    b.turbulence_level = find_first_dataref({"sim/weather/region/turbulence", "sim/weather/turbulence[0]"});
    b.update_immediately = XPLMFindDataRef("sim/weather/region/update_immediately");
    b.readback_qnh = find_first_dataref({"sim/weather/region/qnh_pas", "sim/weather/aircraft/qnh_pas",
                                         "sim/weather/aircraft/barometer_current_pas"});
    b.region_visibility_sm = XPLMFindDataRef("sim/weather/region/visibility_reported_sm");
    b.region_visibility_m = XPLMFindDataRef("sim/weather/region/visibility_reported_m");
    b.aircraft_visibility_sm = XPLMFindDataRef("sim/weather/aircraft/visibility_reported_sm");
    b.aircraft_visibility_m = XPLMFindDataRef("sim/weather/aircraft/visibility_reported_m");
    b.global_visibility_m = XPLMFindDataRef("sim/weather/visibility_reported_m");
    b.readback_wind_direction = find_first_dataref(WIND_DIRECTION_CANDIDATES);
    b.readback_wind_speed = find_first_dataref(WIND_SPEED_CANDIDATES);
    b.readback_temperature = find_first_dataref(TEMPERATURE_CANDIDATES);
    b.readback_dewpoint = find_first_dataref(DEWPOINT_CANDIDATES);
}

void log_missing_bindings(const SimBindings& b) {
    struct Report {
        bool missing;
        const char* line;
    };
    const Report reports[] = {
        {!b.cloud_coverage, "Missing dataref: sim/weather/aircraft/cloud_coverage_percent"},
        {!b.cloud_base, "Missing dataref: sim/weather/aircraft/cloud_base_msl_m"},
        {!b.cloud_top, "Missing dataref: sim/weather/aircraft/cloud_top_msl_m"},
        {!b.elevation, "Missing dataref: sim/flightmodel/position/elevation"},
        {!b.y_agl, "Missing dataref: sim/flightmodel/position/y_agl"},
        {!b.zulu_time_sec, "Missing dataref: sim/time/zulu_time_sec"},
        {!b.local_date_days, "Missing dataref: sim/time/local_date_days"},
        {!b.local_time_sec, "Missing dataref: sim/time/local_time_sec"},
        {!b.qnh, "No writable weather QNH dataref candidate was found."},
        {!b.precipitation, "No writable METAR precipitation ratio dataref candidate was found."},
        {!b.wind_direction || !b.wind_speed, "No writable surface wind dataref candidate was found."},
    };
    for (const Report& report : reports) {
        if (report.missing) log_message(report.line);
    }
}

bool writable(XPLMDataRef handle) { return handle && XPLMCanWriteDataRef(handle) != 0; }


}  // namespace

const SimBindings& bindings() { return g_bindings; }

XPLMDataRef find_first_dataref(std::initializer_list<const char*> candidates) {
    for (const char* path : candidates) {
        if (!path || !*path) continue;
        if (XPLMDataRef handle = XPLMFindDataRef(path)) return handle;
    }
    return nullptr;
}

void lookup_bindings() {
    lookup_telemetry_field_handles();
    g_bindings = SimBindings{};
    fill_bindings(g_bindings);
    log_missing_bindings(g_bindings);
}

float read_float_or_element0(XPLMDataRef handle) {
    if (!handle) return std::numeric_limits<float>::quiet_NaN();
    if (XPLMGetDataRefTypes(handle) & xplmType_FloatArray) {
        float element = 0.0f;
        return XPLMGetDatavf(handle, &element, 0, 1) == 1 ? element : std::numeric_limits<float>::quiet_NaN();
    }
    return XPLMGetDataf(handle);
}

OptionalNumber read_dataref_number(XPLMDataRef handle) {
    if (!handle) return {};
    XPLMDataTypeID types = XPLMGetDataRefTypes(handle);
    double value = 0.0;
    if (types & xplmType_FloatArray) {
        float element = 0.0f;
        if (XPLMGetDatavf(handle, &element, 0, 1) != 1) return {};
        value = element;
    } else if (types & xplmType_Float) {
        value = XPLMGetDataf(handle);
    } else if (types & xplmType_Double) {
        value = XPLMGetDatad(handle);
    } else if (types & xplmType_Int) {
        return {static_cast<double>(XPLMGetDatai(handle)), true};
    } else {
        return {};
    }
    if (!std::isfinite(value)) return {};
    return {value, true};
}

bool set_dataref_number(XPLMDataRef handle, double value) {
    if (!std::isfinite(value) || !writable(handle)) return false;
    XPLMDataTypeID types = XPLMGetDataRefTypes(handle);
    if (types & (xplmType_FloatArray | xplmType_Float)) {
        // A finite double can still overflow a float; the simulator must never be handed infinity.
        if (!finite_as_float(value) || !writable(handle)) return false;
        float narrowed = static_cast<float>(value);
        if (types & xplmType_FloatArray) XPLMSetDatavf(handle, &narrowed, 0, 1);
        else XPLMSetDataf(handle, narrowed);
        return true;
    }
    if (types & xplmType_Double) {
        if (!writable(handle)) return false;
        XPLMSetDatad(handle, value);
        return true;
    }
    if (types & xplmType_Int) {
        std::optional<std::int32_t> rounded = round_to_int32(value);
        if (!rounded || !writable(handle)) return false;
        XPLMSetDatai(handle, *rounded);
        return true;
    }
    return false;
}

bool set_dataref_float_checked(XPLMDataRef handle, double value) {
    if (!std::isfinite(value) || !finite_as_float(value) || !writable(handle)) return false;
    XPLMSetDataf(handle, static_cast<float>(value));
    return true;
}

bool set_dataref_double_checked(XPLMDataRef handle, double value) {
    if (!std::isfinite(value) || !writable(handle)) return false;
    XPLMSetDatad(handle, value);
    return true;
}

}  // namespace corvisk
