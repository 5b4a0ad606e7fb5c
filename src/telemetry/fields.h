#pragma once
#include <array>

#include "xplm.h"

namespace corvisk {

using Conversion = double (*)(double);

double identity(double value);
double meters_to_feet(double value);
double mps_to_knots(double value);
double pascals_to_inhg(double value);

struct TelemetryField {
    const char* key;
    const char* label;
    const char* dataref_path;
    const char* unit;
    Conversion conversion;
    XPLMDataRef handle = nullptr;
};

inline constexpr std::size_t kTelemetryFieldCount = 33;
using TelemetryFieldTable = std::array<TelemetryField, kTelemetryFieldCount>;

// The ordered field table; handles are filled by lookup_bindings at start.
TelemetryFieldTable& telemetry_fields();

// A row's published value: its conversion of the dataref read as a float (element 0 of a float
// array); NaN when the handle is empty.
double telemetry_field_value(const TelemetryField& field);

struct ComputedTelemetryField {
    const char* key;
    const char* label;
    const char* unit;
    const char* dataref_text;
};
extern const std::array<ComputedTelemetryField, 2> kComputedTelemetryFields;

}  // namespace corvisk
