#pragma once
// What the plug-in did that X-Plane forbids or that would break the simulator, recorded instead
// of crashing: a test (and the violations verb) sees every one. Not part of the interface.
#include <initializer_list>
#include <string>
#include <utility>

#include "simhost.h"

namespace simhost::detail {

// Records one violation; the text is one line without semicolons (the verb's separator).
void note_violation(std::string text);

// False, and one violation naming the function and each offending argument, when any value is
// not finite.
bool check_finite(const char* function, std::initializer_list<std::pair<const char*, double>> values);
// check_finite plus the globe's ranges: latitude within [-90, 90], longitude within [-180, 180].
bool check_position(const char* function, double latitude, double longitude);
// False, and one violation naming the first field that is not finite, for a weather record the
// simulator would take as it is.
bool check_weather_record(const char* function, const XPLMWeatherInfo_t& record);

}  // namespace simhost::detail
