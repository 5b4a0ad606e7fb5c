#include "corvisk-cli/messages.h"

#include <algorithm>

#include "corvisk-cli/args.h"
#include "corvisk-cli/json_scan.h"

namespace corvisk::cli {
namespace {

void append_member(std::string& out, std::string_view key, double value) {
    out += ",\"";
    out += key;
    out += "\":";
    out += format_number(value);
}

void append_string_member(std::string& out, std::string_view key, std::string_view value) {
    out += ",\"";
    out += key;
    out += "\":";
    append_json_string(out, value);
}

// "id", "latitude", "longitude" after the opening brace of a waypoint or constraint object.
void append_point_object_start(std::string& out, const RoutePoint& point) {
    out += "{\"id\":";
    append_json_string(out, point.id);
    append_member(out, "latitude", point.latitude);
    append_member(out, "longitude", point.longitude);
}

// The identifier and coordinates of a waypoint as the plug-in names them: PREFIXIdentifier,
// PREFIXLatitude, PREFIXLongitude.
void append_point_members(std::string& out, std::string_view prefix, const RoutePoint& point) {
    const std::string name(prefix);
    append_string_member(out, name + "Identifier", point.id);
    append_member(out, name + "Latitude", point.latitude);
    append_member(out, name + "Longitude", point.longitude);
}

std::optional<unsigned> hex_digit(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    return std::nullopt;
}

// Four hex digits at `text[at]`.
std::optional<unsigned> read_hex4(std::string_view text, std::size_t at) {
    if (at + 4 > text.size()) return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const auto digit = hex_digit(text[i]);
        if (!digit) return std::nullopt;
        value = value * 16 + *digit;
    }
    return value;
}

void append_utf8(std::string& out, unsigned code_point) {
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    out += "\\u00";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

std::optional<std::string> decode_json_string(std::string_view literal) {
    if (literal.empty() || literal.front() != '"') return std::nullopt;
    std::string text;
    for (std::size_t i = 1; i < literal.size(); ++i) {
        const char c = literal[i];
        if (c == '"') {
            if (i + 1 != literal.size()) return std::nullopt;
            return text;
        }
        if (c != '\\') {
            text += c;
            continue;
        }
        if (++i >= literal.size()) return std::nullopt;
        switch (literal[i]) {
            case '"':
                text += '"';
                break;
            case '\\':
                text += '\\';
                break;
            case '/':
                text += '/';
                break;
            case 'b':
                text += '\b';
                break;
            case 'f':
                text += '\f';
                break;
            case 'n':
                text += '\n';
                break;
            case 'r':
                text += '\r';
                break;
            case 't':
                text += '\t';
                break;
            case 'u': {
                auto unit = read_hex4(literal, i + 1);
                if (!unit) return std::nullopt;
                i += 4;
                unsigned code_point = *unit;
                if (code_point >= 0xD800 && code_point < 0xDC00) {
                    // A high surrogate counts only with its low partner right after it.
                    if (i + 2 >= literal.size() || literal[i + 1] != '\\' || literal[i + 2] != 'u') return std::nullopt;
                    const auto low = read_hex4(literal, i + 3);
                    if (!low || *low < 0xDC00 || *low >= 0xE000) return std::nullopt;
                    code_point = 0x10000 + ((code_point - 0xD800) << 10) + (*low - 0xDC00);
                    i += 6;
                } else if (code_point >= 0xDC00 && code_point < 0xE000) {
                    return std::nullopt;
                }
                append_utf8(text, code_point);
                break;
            }
            default:
                return std::nullopt;
        }
    }
    return std::nullopt;  // no closing quote
}

std::string beacon_message(std::uint16_t telemetry_port) {
    return "{\"type\":\"corvisk.beacon\",\"telemetry_port\":" + std::to_string(telemetry_port) + "}";
}

std::string guidance_message(const GuidanceRequest& request) {
    std::string out = "{\"type\":\"corvisk.sim.set_flight_guidance\",\"flightGuidanceSchemaVersion\":1";
    append_member(out, "altitudePreselectFt", request.altitude_ft);
    append_member(out, "targetSpeedKias", request.speed_kias);
    out += ",\"verticalMode\":\"flc\"";
    // The plug-in holds the heading being flown; the degrees only have to be present.
    if (request.heading) out += ",\"headingMode\":\"heading\",\"headingDegrees\":0";
    // Last, so free text can never stand in front of a real member the plug-in searches for.
    if (request.source) {
        out += ",\"source\":";
        append_json_string(out, *request.source);
    }
    out += '}';
    return out;
}

std::string final_message(const FinalRequest& request) {
    std::string out = "{\"type\":\"corvisk.sim.setup_final\"";
    append_member(out, "runwayHeadingDeg", request.runway_heading_deg);
    append_member(out, "thresholdLatitude", request.threshold_latitude);
    append_member(out, "thresholdLongitude", request.threshold_longitude);
    if (request.distance_nm) append_member(out, "distanceNm", *request.distance_nm);
    if (request.threshold_elevation_ft) append_member(out, "thresholdElevationFt", *request.threshold_elevation_ft);
    if (request.ground_speed_kt) append_member(out, "groundSpeedKt", *request.ground_speed_kt);
    if (request.glidepath_deg) append_member(out, "glidepathDeg", *request.glidepath_deg);
    out += '}';
    return out;
}

std::string route_message(const RouteRequest& request) {
    std::string out = "{\"type\":\"corvisk.sim.load_flight_plan\",\"waypoints\":[";
    for (std::size_t i = 0; i < request.waypoints.size(); ++i) {
        const RouteWaypoint& waypoint = request.waypoints[i];
        if (i > 0) out += ',';
        append_point_object_start(out, waypoint.point);
        if (waypoint.type) append_string_member(out, "type", *waypoint.type);
        out += '}';
    }
    out += ']';
    if (const auto& approach = request.approach) {
        append_string_member(out, "approachAirport", approach->airport);
        append_string_member(out, "approachProcedure", approach->procedure);
        append_string_member(out, "approachRunway", approach->runway);
        if (approach->transition) append_string_member(out, "approachTransition", *approach->transition);
    }
    if (!request.constraints.empty()) {
        out += ",\"approachAltitudeConstraints\":[";
        for (std::size_t i = 0; i < request.constraints.size(); ++i) {
            const AltitudeConstraint& constraint = request.constraints[i];
            if (i > 0) out += ',';
            append_point_object_start(out, constraint.point);
            append_member(out, "altitudeFt", constraint.altitude_ft);
            if (constraint.restriction) append_string_member(out, "restriction", *constraint.restriction);
            out += '}';
        }
        out += ']';
    }
    if (request.direct_to) append_point_members(out, "directTo", *request.direct_to);
    if (request.active_leg) append_point_members(out, "activeLegTo", *request.active_leg);
    out += '}';
    return out;
}

std::string weather_sync_message(const WeatherSyncRequest& request) {
    constexpr std::size_t kMaxCloudLayers = 3;  // the plug-in takes no more
    const MetarReport& report = request.report;
    std::string out = "{\"type\":\"corvisk.sim.weather_sync\"";
    append_string_member(out, "airportIdentifier", report.station);
    const auto optional_member = [&out](std::string_view key, const std::optional<double>& value) {
        if (value) append_member(out, key, *value);
    };
    optional_member("altimeter_in_hg", report.altimeter_in_hg);
    optional_member("qnh_hpa", report.qnh_hpa);
    optional_member("wind_direction_deg_true", report.wind_direction_deg);
    optional_member("wind_speed_kt", report.wind_speed_kt);
    optional_member("wind_gust_kt", report.wind_gust_kt);
    optional_member("wind_speed_mps", report.wind_speed_mps);
    optional_member("wind_gust_mps", report.wind_gust_mps);
    optional_member("temperature_c", report.temperature_c);
    optional_member("dewpoint_c", report.dewpoint_c);
    optional_member("visibility_sm", report.visibility_sm);
    optional_member("visibility_m", report.visibility_m);
    if (report.ceiling_ft_agl) {
        append_member(out, "ceiling_ft_msl", *report.ceiling_ft_agl + request.elevation_ft);
        // The plug-in reads the ceiling's cover from the cover words in the text; a vertical
        // visibility has none of them.
        if (report.ceiling_is_vertical_visibility) append_string_member(out, "ceiling_cover", "VV");
    }
    optional_member("precipitation_ratio", report.precipitation_ratio);
    optional_member("snow_ratio", report.snow_ratio);
    optional_member("hail_ratio", report.hail_ratio);
    if (!report.cloud_layers.empty()) {
        out += ",\"cloud_layers\":[";
        const std::size_t count = std::min(report.cloud_layers.size(), kMaxCloudLayers);
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) out += ',';
            // Above sea level, like the ceiling: the plug-in takes a base as MSL either way.
            out += "{\"base_ft_msl\":" + format_number(report.cloud_layers[i].base_ft_agl + request.elevation_ft);
            append_member(out, "coverage", report.cloud_layers[i].coverage);
            out += '}';
        }
        out += ']';
    }
    if (request.manual_trigger) out += ",\"manualTrigger\":true";
    if (request.request_id) append_string_member(out, "requestID", *request.request_id);
    append_string_member(out, "metar", report.text);
    out += '}';
    return out;
}

std::string force_weather_message(const std::optional<std::string>& request_id) {
    std::string out = "{\"type\":\"corvisk.sim.force_weather_update\"";
    if (request_id) append_string_member(out, "requestID", *request_id);
    out += '}';
    return out;
}

std::optional<CommandAck> parse_command_ack(std::string_view datagram) {
    if (find_top_level_member(datagram, "type") != "\"corvisk.sim.command_ack\"") return std::nullopt;
    const auto ok = find_top_level_member(datagram, "ok");
    if (ok != "true" && ok != "false") return std::nullopt;
    const auto detail = find_top_level_member(datagram, "detail");
    if (!detail) return std::nullopt;
    auto text = decode_json_string(*detail);
    if (!text) return std::nullopt;
    return CommandAck{*ok == "true", std::move(*text)};
}

}  // namespace corvisk::cli
