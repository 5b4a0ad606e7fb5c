#pragma once
// Weather dataref candidates that both the telemetry readback and the weather writers look up, in
// the order they are tried. X-Plane 12 spells the cloud tops "cloud_tops_msl_m" and the sea-level
// temperature "sealevel_temperature_c"; the older spellings stay first so simulators that have
// them keep them.
#include <array>

namespace corvisk {

using Candidates = std::array<const char*, 4>;

inline constexpr Candidates kCloudCoverageCandidates = {"sim/weather/region/cloud_coverage_percent",
                                                        "sim/weather/aircraft/cloud_coverage_percent"};
inline constexpr Candidates kCloudBaseCandidates = {"sim/weather/region/cloud_base_msl_m",
                                                    "sim/weather/aircraft/cloud_base_msl_m"};
inline constexpr Candidates kCloudTopCandidates = {
    "sim/weather/region/cloud_top_msl_m", "sim/weather/region/cloud_tops_msl_m",
    "sim/weather/aircraft/cloud_top_msl_m", "sim/weather/aircraft/cloud_tops_msl_m"};
inline constexpr Candidates kWindDirectionCandidates = {"sim/weather/region/wind_direction_degt",
                                                        "sim/weather/region/wind_direction_degt[0]",
                                                        "sim/weather/aircraft/wind_now_direction_degt"};
inline constexpr Candidates kWindSpeedCandidates = {"sim/weather/region/wind_speed_msc",
                                                    "sim/weather/region/wind_speed_msc[0]",
                                                    "sim/weather/aircraft/wind_now_speed_msc"};
inline constexpr Candidates kTemperatureCandidates = {
    "sim/weather/region/temperature_sealevel_c", "sim/weather/region/sealevel_temperature_c",
    "sim/weather/aircraft/temperature_ambient_deg_c", "sim/weather/temperature_sealevel_c"};
inline constexpr Candidates kDewpointCandidates = {"sim/weather/region/dewpoint_sealevel_c",
                                                   "sim/weather/aircraft/dewpoint_deg_c"};
inline constexpr Candidates kPrecipitationCandidates = {"sim/weather/region/rain_percent",
                                                        "sim/weather/rain_percent"};

}  // namespace corvisk
