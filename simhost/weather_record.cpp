// The SDK's weather record by field name, and its JSON.
#include "weather_record.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <system_error>

namespace simhost::detail {
namespace {

std::vector<WeatherField> make_fields() {
    std::vector<WeatherField> fields;
    auto add = [&](std::string name, std::size_t offset, bool integer = false) {
        fields.push_back({std::move(name), offset, integer});
    };
#define SIMHOST_TOP(name, integer) add(#name, offsetof(XPLMWeatherInfo_t, name), integer)
    SIMHOST_TOP(structSize, true);
    SIMHOST_TOP(temperature_alt, false);
    SIMHOST_TOP(dewpoint_alt, false);
    SIMHOST_TOP(pressure_alt, false);
    SIMHOST_TOP(precip_rate_alt, false);
    SIMHOST_TOP(wind_dir_alt, false);
    SIMHOST_TOP(wind_spd_alt, false);
    SIMHOST_TOP(turbulence_alt, false);
    SIMHOST_TOP(wave_height, false);
    SIMHOST_TOP(wave_length, false);
    SIMHOST_TOP(wave_dir, true);
    SIMHOST_TOP(wave_speed, false);
    SIMHOST_TOP(visibility, false);
    SIMHOST_TOP(precip_rate, false);
    SIMHOST_TOP(thermal_climb, false);
    SIMHOST_TOP(pressure_sl, false);
    for (int i = 0; i < XPLM_NUM_WIND_LAYERS; ++i) {
        const std::string prefix = "wind_layers[" + std::to_string(i) + "].";
        const std::size_t base = offsetof(XPLMWeatherInfo_t, wind_layers) + i * sizeof(XPLMWeatherInfoWinds_t);
#define SIMHOST_WIND(name) add(prefix + #name, base + offsetof(XPLMWeatherInfoWinds_t, name))
        SIMHOST_WIND(alt_msl);
        SIMHOST_WIND(speed);
        SIMHOST_WIND(direction);
        SIMHOST_WIND(gust_speed);
        SIMHOST_WIND(shear);
        SIMHOST_WIND(turbulence);
#undef SIMHOST_WIND
    }
    for (int i = 0; i < XPLM_NUM_CLOUD_LAYERS; ++i) {
        const std::string prefix = "cloud_layers[" + std::to_string(i) + "].";
        const std::size_t base = offsetof(XPLMWeatherInfo_t, cloud_layers) + i * sizeof(XPLMWeatherInfoClouds_t);
#define SIMHOST_CLOUD(name) add(prefix + #name, base + offsetof(XPLMWeatherInfoClouds_t, name))
        SIMHOST_CLOUD(cloud_type);
        SIMHOST_CLOUD(coverage);
        SIMHOST_CLOUD(alt_top);
        SIMHOST_CLOUD(alt_base);
#undef SIMHOST_CLOUD
    }
    for (int i = 0; i < XPLM_NUM_TEMPERATURE_LAYERS; ++i) {
        add("temp_layers[" + std::to_string(i) + "]", offsetof(XPLMWeatherInfo_t, temp_layers) + i * sizeof(float));
    }
    for (int i = 0; i < XPLM_NUM_TEMPERATURE_LAYERS; ++i) {
        add("dewp_layers[" + std::to_string(i) + "]", offsetof(XPLMWeatherInfo_t, dewp_layers) + i * sizeof(float));
    }
    SIMHOST_TOP(troposphere_alt, false);
    SIMHOST_TOP(troposphere_temp, false);
    SIMHOST_TOP(age, false);
    SIMHOST_TOP(radius_nm, false);
    SIMHOST_TOP(max_altitude_msl_ft, false);
#undef SIMHOST_TOP
    return fields;
}

template <typename T>
std::string shortest_fixed(T value) {
    char buffer[400];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return ec == std::errc() ? std::string(buffer, ptr) : std::string("null");
}

// A JSON string: quotes, backslashes and control bytes escaped, everything else as it is.
std::string json_string(const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Appends `"key":value` with a separating comma when the object already has members.
void member(std::string& object, const char* key, const std::string& value) {
    if (object.back() != '{') object += ',';
    object += '"';
    object += key;
    object += "\":";
    object += value;
}

}  // namespace

const std::vector<WeatherField>& weather_fields() {
    static const std::vector<WeatherField> fields = make_fields();
    return fields;
}

const WeatherField* find_weather_field(std::string_view name) {
    for (const WeatherField& field : weather_fields()) {
        if (field.name == name) return &field;
    }
    return nullptr;
}

bool set_weather_field(XPLMWeatherInfo_t& record, const WeatherField& field, double value) {
    auto* bytes = reinterpret_cast<unsigned char*>(&record) + field.offset;
    if (field.integer) {
        if (!std::isfinite(value) || value != std::trunc(value) || value < INT_MIN || value > INT_MAX) return false;
        const int whole = static_cast<int>(value);
        std::memcpy(bytes, &whole, sizeof whole);
    } else {
        const auto single = static_cast<float>(value);
        std::memcpy(bytes, &single, sizeof single);
    }
    return true;
}

std::string json_number(float value) { return std::isfinite(value) ? shortest_fixed(value) : "null"; }
std::string json_number(double value) { return std::isfinite(value) ? shortest_fixed(value) : "null"; }

std::string weather_info_json(const XPLMWeatherInfo_t& r) {
    std::string o = "{";
    member(o, "structSize", std::to_string(r.structSize));
    member(o, "temperature_alt", json_number(r.temperature_alt));
    member(o, "dewpoint_alt", json_number(r.dewpoint_alt));
    member(o, "pressure_alt", json_number(r.pressure_alt));
    member(o, "precip_rate_alt", json_number(r.precip_rate_alt));
    member(o, "wind_dir_alt", json_number(r.wind_dir_alt));
    member(o, "wind_spd_alt", json_number(r.wind_spd_alt));
    member(o, "turbulence_alt", json_number(r.turbulence_alt));
    member(o, "wave_height", json_number(r.wave_height));
    member(o, "wave_length", json_number(r.wave_length));
    member(o, "wave_dir", std::to_string(r.wave_dir));
    member(o, "wave_speed", json_number(r.wave_speed));
    member(o, "visibility", json_number(r.visibility));
    member(o, "precip_rate", json_number(r.precip_rate));
    member(o, "thermal_climb", json_number(r.thermal_climb));
    member(o, "pressure_sl", json_number(r.pressure_sl));

    std::string winds = "[";
    for (const XPLMWeatherInfoWinds_t& w : r.wind_layers) {
        std::string layer = "{";
        member(layer, "alt_msl", json_number(w.alt_msl));
        member(layer, "speed", json_number(w.speed));
        member(layer, "direction", json_number(w.direction));
        member(layer, "gust_speed", json_number(w.gust_speed));
        member(layer, "shear", json_number(w.shear));
        member(layer, "turbulence", json_number(w.turbulence));
        winds += (winds.size() > 1 ? "," : "") + layer + "}";
    }
    member(o, "wind_layers", winds + "]");

    std::string clouds = "[";
    for (const XPLMWeatherInfoClouds_t& c : r.cloud_layers) {
        std::string layer = "{";
        member(layer, "cloud_type", json_number(c.cloud_type));
        member(layer, "coverage", json_number(c.coverage));
        member(layer, "alt_top", json_number(c.alt_top));
        member(layer, "alt_base", json_number(c.alt_base));
        clouds += (clouds.size() > 1 ? "," : "") + layer + "}";
    }
    member(o, "cloud_layers", clouds + "]");

    auto numbers = [](const float* values, int count) {
        std::string list = "[";
        for (int i = 0; i < count; ++i) list += (i ? "," : "") + json_number(values[i]);
        return list + "]";
    };
    member(o, "temp_layers", numbers(r.temp_layers, XPLM_NUM_TEMPERATURE_LAYERS));
    member(o, "dewp_layers", numbers(r.dewp_layers, XPLM_NUM_TEMPERATURE_LAYERS));
    member(o, "troposphere_alt", json_number(r.troposphere_alt));
    member(o, "troposphere_temp", json_number(r.troposphere_temp));
    member(o, "age", json_number(r.age));
    member(o, "radius_nm", json_number(r.radius_nm));
    member(o, "max_altitude_msl_ft", json_number(r.max_altitude_msl_ft));
    return o + "}";
}

std::string weather_update_json(const WeatherUpdate& update) {
    std::string o = "{";
    member(o, "incremental", update.incremental ? "1" : "0");
    member(o, "immediate", update.update_immediately ? "1" : "0");
    member(o, "ended", update.ended ? "1" : "0");
    std::string reports = "[";
    for (const WeatherReport& report : update.reports) {
        std::string r = "{";
        if (report.at_airport) {
            member(r, "kind", "\"airport\"");
            member(r, "airport", json_string(report.airport_id));
        } else {
            member(r, "kind", "\"location\"");
            member(r, "lat", json_number(report.latitude));
            member(r, "lon", json_number(report.longitude));
            member(r, "alt_m", json_number(report.altitude_m));
        }
        member(r, "info", weather_info_json(report.info));
        reports += (reports.size() > 1 ? "," : "") + r + "}";
    }
    member(o, "reports", reports + "]");
    return o + "}";
}

}  // namespace simhost::detail
