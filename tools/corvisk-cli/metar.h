#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvisk::cli {

// One cloud layer as reported: FEW, SCT, BKN, OVC, or VV (a vertical visibility).
struct MetarCloudLayer {
    std::string cover;
    double base_ft_agl = 0;
    double coverage = 0;  // FEW 0.2, SCT 0.45, BKN 0.75, OVC and VV 1.0
    friend bool operator==(const MetarCloudLayer&, const MetarCloudLayer&) = default;
};

// Precipitation ratios by intensity: "-RA", "RA", "+RA".
inline constexpr double kLightPrecipitation = 0.25;
inline constexpr double kModeratePrecipitation = 0.5;
inline constexpr double kHeavyPrecipitation = 0.8;

// What a METAR reports, in the units it reports them; absent when it does not say. Every member
// has an initializer so a report can be written with only the fields it has.
struct MetarReport {
    std::string station{};
    std::string text{};  // the report with its letters in capitals and its blanks single spaces

    std::optional<double> wind_direction_deg{};  // true; absent for a variable (VRB) wind
    std::optional<double> wind_speed_kt{};       // KT groups
    std::optional<double> wind_gust_kt{};
    std::optional<double> wind_speed_mps{};  // MPS groups, and KMH groups converted
    std::optional<double> wind_gust_mps{};

    std::optional<double> visibility_sm{};  // "10SM", "1 1/2SM", "M1/4SM" (its bound, 0.25)
    std::optional<double> visibility_m{};   // "9999", "0800"; CAVOK gives 10000, "0000" its bound 50

    std::optional<double> temperature_c{};
    std::optional<double> dewpoint_c{};
    std::optional<double> altimeter_in_hg{};  // A2992
    std::optional<double> qnh_hpa{};          // Q1013

    std::vector<MetarCloudLayer> cloud_layers{};  // every layer with a height, in report order
    // The lowest BKN, OVC or VV base, and whether that layer is a vertical visibility.
    std::optional<double> ceiling_ft_agl{};
    bool ceiling_is_vertical_visibility = false;

    // Falling precipitation at the station by the strongest intensity reported: rain, drizzle and
    // unknown precipitation (RA, DZ, UP) here, 0 when the report has none (and absent when its
    // weather was not observed, "//"); snow and snow grains (SN, SG) and hail, small hail and ice
    // pellets (GR, GS, PL) apart, absent when not reported.
    std::optional<double> precipitation_ratio{};
    std::optional<double> snow_ratio{};
    std::optional<double> hail_ratio{};
};

// Decodes a METAR or SPECI: "[METAR|SPECI] STATION [COR] [DDHHMMZ] [AUTO|COR] groups... [RMK ...]".
// Groups after RMK, and the trend after NOSIG, BECMG or TEMPO, are not read. Runway visual
// ranges, recent weather (RE..), wind shear, the variable wind sector, directional visibility and
// groups of slashes (not observed) are recognised and left out. Absent, with `error` naming the
// fault, when there is no station or a group before RMK is unknown or repeated.
std::optional<MetarReport> decode_metar(std::string_view text, std::string& error);

}  // namespace corvisk::cli
