#include "weather/radar_cell.h"

#include <algorithm>
#include <limits>

namespace corvisk {
namespace {

constexpr double kNotStated = std::numeric_limits<double>::quiet_NaN();
constexpr double kMaxCloudTopFt = 65000.0;
constexpr double kMaxCloudBaseFt = 60000.0;
// A cloud is never thinner than this, whatever the message says about its top.
constexpr double kMinCloudThicknessFt = 500.0;

// Upper bound first, then lower: a range whose bounds cross still gives a defined answer.
double clamp_to(double value, double low, double high) { return std::max(low, std::min(value, high)); }

double capped_top(double top_ft, double base_ft) {
    return std::max(std::min(top_ft, kMaxCloudTopFt), base_ft + kMinCloudThicknessFt);
}

// A thunderstorm towers at least 20000 ft above its base, and to at least 30000 ft.
double convective_top(double top_ft, double base_ft) { return std::max(top_ft, std::max(base_ft + 20000.0, 30000.0)); }

struct Position {
    double latitude;
    double longitude;
};

std::optional<Position> read_position(const FieldReader& reader) {
    const std::optional<double> latitude = reader.find_number({"lat", "latitude"});
    const std::optional<double> longitude = reader.find_number({"lon", "longitude", "lng"});
    if (!latitude || !longitude) return std::nullopt;
    if (*latitude < -90.0 || *latitude > 90.0 || *longitude < -180.0 || *longitude > 180.0) return std::nullopt;
    return Position{*latitude, *longitude};
}

double read_cloud_base(const FieldReader& reader, double default_ft) {
    return clamp_to(
        reader.find_number({"cloudBaseFtMSL", "cloud_base_ft_msl", "cloudBaseFt", "b"}).value_or(default_ft), 0.0,
        kMaxCloudBaseFt);
}

std::optional<double> read_cloud_top(const FieldReader& reader) {
    return reader.find_number({"cloudTopFtMSL", "cloud_top_ft_msl", "cloudTopFt", "t"});
}

// Lightning in the cell means a thunderstorm, whatever else was reported; lightning seen only in
// the distance is no storm overhead, so the cell's rain stays light and its view open.
void sharpen_for_lightning(RadarCell& cell) {
    cell.lightning_confidence = std::max(cell.lightning_confidence, 0.65);
    const double c = cell.lightning_confidence;
    cell.level = std::max(cell.level, 4.0);
    cell.cloud_coverage_ratio = std::max(cell.cloud_coverage_ratio, std::min(0.8 + 0.18 * c, 1.0));
    cell.turbulence_ratio = std::max(cell.turbulence_ratio, std::min(0.5 + 0.3 * c, 1.0));
    if (!cell.cloud_top_from_satellite)
        cell.cloud_top_ft_msl = convective_top(cell.cloud_top_ft_msl, cell.cloud_base_ft_msl);
    if (cell.remote_lightning_cue) {
        cell.precipitation_ratio = std::min(cell.precipitation_ratio, 0.18);
        cell.visibility_sm = std::max(cell.visibility_sm, 8.0);
        cell.turbulence_ratio = std::min(cell.turbulence_ratio, 0.45);
    } else {
        cell.precipitation_ratio = std::max(cell.precipitation_ratio, std::min(0.72 + 0.22 * c, 1.0));
        cell.visibility_sm = std::min(cell.visibility_sm, std::max(0.25, std::min(1.4 - 0.8 * c, 1.4)));
    }
}

}  // namespace

std::optional<RadarCell> parse_radar_cell(TextView element) {
    const FieldReader reader(element);
    const std::optional<Position> position = read_position(reader);
    if (!position) return std::nullopt;

    RadarCell cell;
    cell.latitude_deg = position->latitude;
    cell.longitude_deg = position->longitude;
    cell.level = reader.find_number({"level", "reflectivityLevel", "l"}).value_or(1.0);
    cell.radius_nm = clamp_to(reader.find_number({"radiusNm", "radius_nm", "r"}).value_or(12.0), 4.0, 100.0);
    cell.distance_nm = reader.find_number({"distanceNm", "distance_nm", "distance"}).value_or(kNotStated);
    cell.bearing_deg = reader.find_number({"bearingDeg", "bearing_deg", "bearing"}).value_or(kNotStated);

    const double base = read_cloud_base(reader, 1500.0);
    cell.cloud_base_ft_msl = base;
    const std::optional<double> top = read_cloud_top(reader);
    cell.cloud_top_ft_msl = capped_top(top.value_or(std::max(base + 3000.0, 12000.0)), base);
    const std::optional<double> satellite_top_hint = reader.find_number(
        {"satelliteCloudTopHintFtMSL", "satellite_cloud_top_hint_ft_msl", "satelliteCloudTopFtMSL", "st"});
    // A stated top is the better evidence; the satellite's only raises a derived one.
    if (satellite_top_hint && !top)
        cell.cloud_top_ft_msl = capped_top(std::max(*satellite_top_hint, cell.cloud_top_ft_msl), base);

    cell.precipitation_ratio = clamp_to(
        reader.find_number({"precipitationRatio", "precipitation_ratio", "precip", "p"}).value_or(0.25), 0.0, 1.0);
    const std::optional<double> satellite_confidence =
        reader.find_number({"satelliteCloudConfidence", "satellite_cloud_confidence", "infraredColdRatio", "sc"});
    cell.cloud_coverage_ratio = clamp_to(reader
                                             .find_number({"cloudCoverageRatio", "cloud_coverage_ratio",
                                                           "cloudCoverage", "satelliteCloudConfidence", "c"})
                                             .value_or(0.0),
                                         0.0, 1.0);

    const std::optional<std::string> truth_source = reader.find_string({"truthSource", "truth_source", "source"});
    const std::optional<std::string> precipitation_authority = reader.find_string(
        {"precipitationAuthority", "precipitation_authority", "precipAuthority", "precip_authority"});
    const std::optional<std::string> cloud_base_authority =
        reader.find_string({"cloudBaseAuthority", "cloud_base_authority"});
    const std::optional<std::string> cloud_top_authority =
        reader.find_string({"cloudTopAuthority", "cloud_top_authority"});
    const std::optional<std::string> cloud_coverage_authority =
        reader.find_string({"cloudCoverageAuthority", "cloud_coverage_authority"});
    const bool inferred_cloud_support =
        reader
            .find_bool({"satelliteCloudSupportInferred", "satellite_cloud_support_inferred", "inferredCloudSupport",
                        "inferred_cloud_support"})
            .value_or(false);
    const bool convective_core =
        reader.find_bool({"convectiveCore", "convective_core", "extremeCore", "extreme_core", "cc"}).value_or(false);

    const bool satellite_source = lowercase_contains(truth_source, "satellite") ||
                                  lowercase_contains(truth_source, "infrared") ||
                                  lowercase_contains(truth_source, "_ir");
    const bool lightning_source =
        lowercase_contains(truth_source, "metar_lightning") || lowercase_contains(truth_source, "lightning_remarks");

    cell.precipitation_from_radar = lowercase_contains(precipitation_authority, "radar") ||
                                    lowercase_contains(truth_source, "radar") ||
                                    (!precipitation_authority && cell.level >= 1.0);
    cell.cloud_base_from_surface = lowercase_contains(cloud_base_authority, "surface");
    cell.cloud_top_from_satellite = lowercase_contains(cloud_top_authority, "infrared") ||
                                    lowercase_contains(cloud_top_authority, "satellite") ||
                                    satellite_top_hint.has_value();
    cell.cloud_coverage_from_satellite = lowercase_contains(cloud_coverage_authority, "infrared") ||
                                         lowercase_contains(cloud_coverage_authority, "satellite");
    cell.remote_lightning_cue = reader
                                    .find_bool({"remoteLightningCue", "remote_lightning_cue", "distantLightningOnly",
                                                "distant_lightning_only", "rl"})
                                    .value_or(lightning_source);

    // Both signals are judged on the cell as reported, before lightning sharpens it.
    cell.cloud_signal = satellite_top_hint.has_value() || (satellite_confidence && *satellite_confidence >= 0.12) ||
                        satellite_source || lightning_source || inferred_cloud_support ||
                        (convective_core && cell.level >= 5.0);
    const bool precipitation_signal =
        cell.precipitation_from_radar || cell.precipitation_ratio > 0.02 || cell.level >= 1.0;
    if (!cell.cloud_signal && !precipitation_signal) return std::nullopt;

    cell.visibility_sm =
        clamp_to(reader.find_number({"visibilitySM", "visibilitySm", "visibility_sm", "v"}).value_or(5.0), 0.1, 50.0);
    cell.turbulence_ratio = clamp_to(
        reader.find_number({"turbulenceRatio", "turbulence_ratio", "turbulence", "u"}).value_or(0.08), 0.0, 1.0);
    cell.lightning_confidence =
        clamp_to(reader.find_number({"lightningConfidence", "lightning_confidence", "lc"}).value_or(0.0), 0.0, 1.0);
    cell.lightning_observed =
        reader.find_bool({"lightningObserved", "lightning_observed", "hasLightning", "has_lightning", "lo"})
            .value_or(cell.lightning_confidence > 0.05);
    if (cell.lightning_observed) sharpen_for_lightning(cell);

    cell.report_altitude_m = 0.0;
    cell.infrared_field = false;
    return cell;
}

std::optional<RadarCell> parse_cloud_field(TextView element) {
    const FieldReader reader(element);
    const std::optional<Position> position = read_position(reader);
    if (!position) return std::nullopt;

    RadarCell field;
    field.latitude_deg = position->latitude;
    field.longitude_deg = position->longitude;
    field.level = clamp_to(reader.find_number({"level", "reflectivityLevel", "l"}).value_or(0.1), 0.1, 6.0);
    field.radius_nm = clamp_to(reader.find_number({"radiusNm", "radius_nm", "r"}).value_or(14.0), 6.0, 100.0);
    const double base = read_cloud_base(reader, 2500.0);
    field.cloud_base_ft_msl = base;
    field.cloud_top_ft_msl = capped_top(read_cloud_top(reader).value_or(base + 4000.0), base);

    const bool convective_visual = reader
                                       .find_bool({"convectiveVisual", "convective_visual", "stormVisual",
                                                   "storm_visual", "convectiveCore", "convective_core"})
                                       .value_or(false);
    if (convective_visual) {
        field.level = std::max(field.level, 4.0);
        field.cloud_top_ft_msl = convective_top(field.cloud_top_ft_msl, base);
    }
    field.cloud_coverage_ratio = clamp_to(reader
                                              .find_number({"cloudCoverageRatio", "cloud_coverage_ratio",
                                                            "cloudCoverage", "infraredColdRatio", "c", "ir"})
                                              .value_or(convective_visual ? 0.94 : 0.35),
                                          0.0, 1.0);

    // An infrared picture shows cloud only: no rain, no turbulence, no lightning, nothing hiding the view.
    field.distance_nm = kNotStated;
    field.bearing_deg = kNotStated;
    field.precipitation_ratio = 0.0;
    field.visibility_sm = 50.0;
    field.turbulence_ratio = 0.0;
    field.lightning_observed = false;
    field.lightning_confidence = 0.0;
    field.remote_lightning_cue = false;
    field.cloud_signal = true;
    field.precipitation_from_radar = false;
    field.cloud_base_from_surface = false;
    field.cloud_top_from_satellite = true;
    field.cloud_coverage_from_satellite = true;
    field.infrared_field = true;
    field.report_altitude_m = 0.0;
    return field;
}

}  // namespace corvisk
