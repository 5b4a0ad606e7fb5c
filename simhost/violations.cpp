#include "violations.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include "state.h"
#include "weather_record.h"

namespace simhost::detail {

namespace {
// Only a misbehaving plug-in reaches here from another thread; the list stays whole even then.
std::mutex g_violations_mutex;
}  // namespace

void note_violation(std::string text) {
    for (char& c : text)
        if (c == ';' || c == '\n' || c == '\r') c = ' ';
    const std::lock_guard<std::mutex> lock(g_violations_mutex);
    state().violations.push_back(std::move(text));
}

bool on_main_thread() noexcept {
    try {
        if (std::this_thread::get_id() == state().main_thread) return true;
        note_violation("an SDK function was called from a thread other than the main one");
    } catch (...) {
    }
    return false;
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

void make_calling_thread_main() { detail::state().main_thread = std::this_thread::get_id(); }

std::vector<std::string> violations() {
    const std::lock_guard<std::mutex> lock(detail::g_violations_mutex);
    return detail::state().violations;
}

}  // namespace simhost
