#pragma once
#include <array>
#include <cstddef>

namespace corvisk {

using Conversion = double (*)(double);

double identity(double value);
double meters_to_feet(double value);
double mps_to_knots(double value);
double pascals_to_inhg(double value);

// One published value: its key, display label and unit, where it comes from and how it converts.
// The dataref handles are looked up at start and kept with the telemetry bindings.
struct TelemetryField {
    const char* key;
    const char* label;
    const char* dataref_path;
    const char* unit;
    Conversion conversion;
};

inline constexpr std::size_t kTelemetryFieldCount = 33;
using TelemetryFieldTable = std::array<TelemetryField, kTelemetryFieldCount>;

// The ordered field table, fixed at build time.
const TelemetryFieldTable& telemetry_fields();

struct ComputedTelemetryField {
    const char* key;
    const char* label;
    const char* unit;
    const char* dataref_text;
};
extern const std::array<ComputedTelemetryField, 2> kComputedTelemetryFields;

}  // namespace corvisk
