#include "telemetry/fields.h"

#include "core/units.h"

namespace corvisk {

double identity(double value) { return value; }
double meters_to_feet(double value) { return value * units::kFeetPerMetre; }
double mps_to_knots(double value) { return value * units::kKnotsPerMetrePerSecond; }
double pascals_to_inhg(double value) { return value * units::kInHgPerPascal; }

namespace {

constexpr TelemetryFieldTable kTelemetryFields = {{
    {"latitude", "Latitude", "sim/flightmodel/position/latitude", "deg", identity},
    {"longitude", "Longitude", "sim/flightmodel/position/longitude", "deg", identity},
    {"heading", "Heading", "sim/flightmodel/position/psi", "deg", identity},
    {"altitudeFt", "Altitude", "sim/flightmodel/position/elevation", "ft", meters_to_feet},
    {"groundspeedKt", "Groundspeed", "sim/flightmodel/position/groundspeed", "kt", mps_to_knots},
    {"verticalSpeedFpm", "Vertical Speed", "sim/flightmodel/position/vh_ind_fpm", "fpm", identity},
    {"track", "Track", "sim/flightmodel/position/hpath", "deg", identity},
    {"pitchDeg", "Pitch", "sim/flightmodel/position/theta", "deg", identity},
    {"bankDeg", "Bank", "sim/flightmodel/position/phi", "deg", identity},
    {"normalG", "Normal G", "sim/flightmodel/forces/g_nrml", "G", identity},
    {"axialG", "Axial G", "sim/flightmodel/forces/g_axil", "G", identity},
    {"sideG", "Side G", "sim/flightmodel/forces/g_side", "G", identity},
    {"weatherVisibilitySm", "Weather Visibility", "sim/weather/aircraft/visibility_reported_sm", "sm", identity},
    {"weatherQnhPa", "Weather QNH", "sim/weather/aircraft/qnh_pas", "Pa", identity},
    {"weatherQnhInHg", "Weather QNH", "sim/weather/aircraft/qnh_pas", "inHg", pascals_to_inhg},
    {"weatherBarometerPa", "Weather Barometer", "sim/weather/aircraft/barometer_current_pas", "Pa", identity},
    {"weatherBarometerInHg", "Weather Barometer", "sim/weather/aircraft/barometer_current_pas", "inHg",
     pascals_to_inhg},
    {"weatherTemperatureC", "Weather Temperature", "sim/weather/aircraft/temperature_ambient_deg_c", "degC", identity},
    {"weatherDewpointC", "Weather Dew Point", "sim/weather/aircraft/dewpoint_deg_c", "degC", identity},
    {"weatherLeadingEdgeTemperatureC", "Weather Leading Edge Temperature",
     "sim/weather/aircraft/temperature_leadingedge_deg_c", "degC", identity},
    {"weatherRelativeHumidityPct", "Weather Relative Humidity",
     "sim/weather/aircraft/relative_humidity_sealevel_percent", "percent", identity},
    {"weatherWindDirectionDeg", "Weather Wind Direction", "sim/weather/aircraft/wind_now_direction_degt", "deg",
     identity},
    {"weatherWindSpeedMps", "Weather Wind Speed", "sim/weather/aircraft/wind_now_speed_msc", "m/s", identity},
    {"weatherWindSpeedKt", "Weather Wind Speed", "sim/weather/aircraft/wind_now_speed_msc", "kt", mps_to_knots},
    {"weatherWindXMps", "Weather Wind X", "sim/weather/aircraft/wind_now_x_msc", "m/s", identity},
    {"weatherWindYMps", "Weather Wind Y", "sim/weather/aircraft/wind_now_y_msc", "m/s", identity},
    {"weatherWindZMps", "Weather Wind Z", "sim/weather/aircraft/wind_now_z_msc", "m/s", identity},
    {"weatherPrecipitationRatio", "Weather Precipitation", "sim/weather/aircraft/precipitation_on_aircraft_ratio",
     "ratio", identity},
    {"weatherSnowRatio", "Weather Snow", "sim/weather/aircraft/snow_on_aircraft_ratio", "ratio", identity},
    {"weatherHailRatio", "Weather Hail", "sim/weather/aircraft/hail_on_aircraft_ratio", "ratio", identity},
    {"weatherThermalRateMps", "Weather Thermal Rate", "sim/weather/aircraft/thermal_rate_ms", "m/s", identity},
    {"weatherSpeedOfSoundMps", "Weather Speed of Sound", "sim/weather/aircraft/speed_sound_ms", "m/s", identity},
    {"weatherGravityMps2", "Weather Gravity", "sim/weather/aircraft/gravity_mss", "m/s^2", identity},
}};

}  // namespace

const TelemetryFieldTable& telemetry_fields() { return kTelemetryFields; }

const std::array<ComputedTelemetryField, 2> kComputedTelemetryFields = {{
    {"weatherCeilingMslFt", "Weather Ceiling MSL", "ft",
     "computed from sim/weather/aircraft/cloud_base_msl_m and cloud_coverage_percent"},
    {"weatherCeilingAglFt", "Weather Ceiling AGL", "ft",
     "computed from sim/weather/aircraft/cloud_base_msl_m, cloud_coverage_percent, and "
     "sim/flightmodel/position/elevation"},
}};

}  // namespace corvisk
