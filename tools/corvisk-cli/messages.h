#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvisk-cli/metar.h"

namespace corvisk::cli {

// Appends `text` as a JSON string literal: quote and backslash escaped, line feed, carriage return
// and tab as \n \r \t, every other byte below 0x20 (and DEL) as \u00XX; other bytes, UTF-8
// included, unchanged.
void append_json_string(std::string& out, std::string_view text);

// The JSON string literal at the start of `literal` (opening quote included) decoded: the standard
// escapes, \uXXXX as UTF-8 (surrogate pairs joined). Raw control bytes are taken as they are, as
// the plug-in writes them unescaped. Absent for anything that is not one whole string literal.
std::optional<std::string> decode_json_string(std::string_view literal);

// What a tablet sends to be given telemetry on `telemetry_port`.
std::string beacon_message(std::uint16_t telemetry_port);

struct GuidanceRequest {
    double altitude_ft = 0;
    double speed_kias = 0;
    bool heading = false;               // hold the heading being flown
    std::optional<std::string> source;  // who asked, shown in the plug-in's answer
};
// {"type":"corvisk.sim.set_flight_guidance","flightGuidanceSchemaVersion":1,
//  "altitudePreselectFt":6500,"targetSpeedKias":91,"verticalMode":"flc"
//  [,"headingMode":"heading","headingDegrees":0][,"source":"..."]}
std::string guidance_message(const GuidanceRequest& request);

struct FinalRequest {
    double threshold_latitude = 0;
    double threshold_longitude = 0;
    double runway_heading_deg = 0;
    std::optional<double> distance_nm;
    std::optional<double> threshold_elevation_ft;
    std::optional<double> ground_speed_kt;
    std::optional<double> glidepath_deg;
};
// {"type":"corvisk.sim.setup_final","runwayHeadingDeg":...,"thresholdLatitude":...,
//  "thresholdLongitude":...[,"distanceNm":...][,"thresholdElevationFt":...]
//  [,"groundSpeedKt":...][,"glidepathDeg":...]}
std::string final_message(const FinalRequest& request);

// A named place on a route: what --direct-to, --active-leg and altitude constraints point at.
struct RoutePoint {
    std::string id;
    double latitude = 0;
    double longitude = 0;
    friend bool operator==(const RoutePoint&, const RoutePoint&) = default;
};

struct RouteWaypoint {
    RoutePoint point;
    std::optional<std::string> type;  // free text: airport, vor, ndb, fix, coordinate, ...
    friend bool operator==(const RouteWaypoint&, const RouteWaypoint&) = default;
};

struct RouteApproach {
    std::string airport;
    std::string procedure;
    std::string runway;
    std::optional<std::string> transition;
    friend bool operator==(const RouteApproach&, const RouteApproach&) = default;
};

struct AltitudeConstraint {
    RoutePoint point;
    double altitude_ft = 0;
    std::optional<std::string> restriction;  // free text such as "at"
};

struct RouteRequest {
    std::vector<RouteWaypoint> waypoints;
    std::optional<RouteApproach> approach;
    std::vector<AltitudeConstraint> constraints;
    std::optional<RoutePoint> direct_to;
    std::optional<RoutePoint> active_leg;
};
// {"type":"corvisk.sim.load_flight_plan",
//  "waypoints":[{"id":"KSEA","latitude":47.449,"longitude":-122.309[,"type":"airport"]},...]
//  [,"approachAirport":"KPDX","approachProcedure":"I10R","approachRunway":"RW10R"
//   [,"approachTransition":"HELNS"]]
//  [,"approachAltitudeConstraints":[{"id":..,"latitude":..,"longitude":..,"altitudeFt":..
//   [,"restriction":"at"]},...]]
//  [,"directToIdentifier":..,"directToLatitude":..,"directToLongitude":..]
//  [,"activeLegToIdentifier":..,"activeLegToLatitude":..,"activeLegToLongitude":..]}
std::string route_message(const RouteRequest& request);

struct WeatherSyncRequest {
    MetarReport report;
    double elevation_ft = 0;  // the station's, added to the ceiling's height above it
    bool manual_trigger = false;
    std::optional<std::string> request_id;
};
// {"type":"corvisk.sim.weather_sync","airportIdentifier":"KSFO"[,"altimeter_in_hg":29.92]
//  [,"qnh_hpa":1013][,"wind_direction_deg_true":270][,"wind_speed_kt":12][,"wind_gust_kt":20]
//  [,"wind_speed_mps":..][,"wind_gust_mps":..][,"temperature_c":15][,"dewpoint_c":10]
//  [,"visibility_sm":10][,"visibility_m":9999][,"ceiling_ft_msl":..[,"ceiling_cover":"VV"]]
//  [,"precipitation_ratio":0][,"snow_ratio":..][,"hail_ratio":..]
//  [,"cloud_layers":[{"base_ft_msl":5000,"coverage":0.2},...]][,"manualTrigger":true]
//  [,"requestID":"..."],"metar":"..."}
// At most three cloud layers, the lowest. The report's text goes last: the plug-in finds keys
// anywhere, and free text must never stand in front of a real member.
std::string weather_sync_message(const WeatherSyncRequest& request);

// {"type":"corvisk.sim.force_weather_update"[,"requestID":"..."]}
std::string force_weather_message(const std::optional<std::string>& request_id);

// The plug-in's answer to a command.
struct CommandAck {
    bool ok = false;
    std::string detail;
};
// A datagram read as {"type":"corvisk.sim.command_ack","ok":true|false,"detail":"..."}; absent
// for anything else (telemetry, other messages, malformed or truncated text).
std::optional<CommandAck> parse_command_ack(std::string_view datagram);

}  // namespace corvisk::cli
