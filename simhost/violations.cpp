#include "violations.h"

#include <cmath>
#include <cstring>

#include "state.h"
#include "weather_record.h"

namespace simhost::detail {

void note_violation(std::string text) {
    for (char& c : text)
        if (c == ';' || c == '\n' || c == '\r') c = ' ';
    state().violations.push_back(std::move(text));
}

bool check_finite(const char* function, std::initializer_list<std::pair<const char*, double>> values) {
    std::string names;
    for (const auto& [name, value] : values) {
        if (std::isfinite(value)) continue;
        if (!names.empty()) names += ", ";
        names += name;
    }
    if (names.empty()) return true;
    note_violation(std::string(function) + " was handed a value that is not finite: " + names);
    return false;
}

bool check_position(const char* function, double latitude, double longitude) {
    if (!check_finite(function, {{"latitude", latitude}, {"longitude", longitude}})) return false;
    if (latitude >= -90.0 && latitude <= 90.0 && longitude >= -180.0 && longitude <= 180.0) return true;
    note_violation(std::string(function) + " was handed a position off the globe: " + json_number(latitude) + ", " +
                   json_number(longitude));
    return false;
}

bool check_weather_record(const char* function, const XPLMWeatherInfo_t& record) {
    for (const WeatherField& field : weather_fields()) {
        if (field.integer) continue;
        float value = 0.0f;
        std::memcpy(&value, reinterpret_cast<const char*>(&record) + field.offset, sizeof value);
        if (std::isfinite(value)) continue;
        note_violation(std::string(function) + " was handed a weather record whose " + field.name + " is not finite");
        return false;
    }
    return true;
}

}  // namespace simhost::detail

namespace simhost {

std::vector<std::string> violations() { return detail::state().violations; }

}  // namespace simhost
