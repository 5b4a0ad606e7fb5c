#pragma once
// The SDK's weather record by field name: every number of XPLMWeatherInfo_t as the SDK names it,
// read and written by name (the answer overrides), and the record and an update as JSON (the
// weather-update verb). Not part of the interface.
#include <string>
#include <string_view>
#include <vector>

#include "simhost.h"

namespace simhost::detail {

// One number of the record: "visibility", "wind_layers[3].speed", "temp_layers[12]", ...
struct WeatherField {
    std::string name;
    std::size_t offset = 0;  // bytes from the start of the record
    bool integer = false;    // structSize and wave_dir are ints, everything else floats
};

// Every number of the record, in layout order.
const std::vector<WeatherField>& weather_fields();
// The field of that exact name; nullptr for anything else.
const WeatherField* find_weather_field(std::string_view name);
// False, and nothing written, when an int field is given a value that is not a whole number in
// its range.
bool set_weather_field(XPLMWeatherInfo_t& record, const WeatherField& field, double value);

// A number as the JSON texts write it: the shortest fixed-notation text that reads back to the
// same value, or null when it is not finite.
std::string json_number(float value);
std::string json_number(double value);

// The whole record as one JSON object, every field under its SDK name.
std::string weather_info_json(const XPLMWeatherInfo_t& record);
// One update as the weather-update verb shows it.
std::string weather_update_json(const WeatherUpdate& update);

}  // namespace simhost::detail
