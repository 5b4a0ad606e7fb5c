// Differential fuzz target: the indexed FieldReader against the plain scans (json_find_*), which
// are the definition of what a field read gives. Any difference is a finding: numbers are
// compared bit for bit (so -0 and +0 differ), strings byte for byte, array elements as the very
// same views into the text.
//
// Input: the first byte's low two bits say how many aliases to take from the input (0 to 3);
// each is a length byte (0 to 15) and that many bytes. The rest is the text, which ends exactly at
// the end of libFuzzer's heap copy, so AddressSanitizer catches any read past it. The text is read
// with the taken aliases (alone and ahead of a real one) and with every alias list of the
// handlers; the elements of its arrays are read the same way, as the radar and flight plan
// handlers read theirs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/field_index.h"
#include "json/field_reader.h"

namespace {

using corvisk::FieldReader;
using corvisk::KeyAliases;
using corvisk::TextView;
using Aliases = std::vector<std::string_view>;

// Flight guidance, setup_final, radar frame and cells (the cell parser's lists), cloud fields, weather
// sync and cloud layers, flight plan, approach constraints and waypoints.
const std::vector<Aliases> kHandlerLists = {
    {"flightGuidanceSchemaVersion"},
    {"altitudePreselectFt"},
    {"targetSpeedKias"},
    {"verticalMode"},
    {"headingMode"},
    {"headingDegrees"},
    {"source"},
    {"runwayHeadingDeg", "runway_heading_deg", "headingDeg", "heading_deg", "runwayHeading"},
    {"latitude", "lat"},
    {"longitude", "lon", "lng"},
    {"thresholdLatitude", "threshold_latitude"},
    {"thresholdLongitude", "threshold_longitude"},
    {"thresholdElevationFt", "threshold_elevation_ft", "runwayElevationFt", "runway_elevation_ft"},
    {"distanceNm", "distance_nm"},
    {"glidepathDeg", "glidepath_deg", "glideSlopeDeg", "glideslope_deg"},
    {"altitudeAglFt", "altitude_agl_ft", "aglFt", "agl_ft"},
    {"groundSpeedKt", "groundspeedKt", "speedKt", "speed_kt"},
    {"flapRatio", "flap_ratio", "flaps"},
    {"gearDown", "gear_down"},
    {"parkingBrake", "parking_brake"},
    {"paused", "pause"},
    {"pitchDeg", "pitch_deg"},
    {"bankDeg", "bank_deg"},
    {"altitudeFt", "altitude_ft", "elevationFt", "elevation_ft"},
    {"forceWeatherUpdate", "force_weather_update", "manualTrigger", "manual_trigger"},
    {"radarFrameIdentifier", "radar_frame_identifier", "radarFrameID", "radar_frame_id"},
    {"requestID", "requestId", "manualRequestID", "manual_request_id"},
    {"lat", "latitude"},
    {"lon", "longitude", "lng"},
    {"level", "reflectivityLevel", "l"},
    {"radiusNm", "radius_nm", "r"},
    {"distanceNm", "distance_nm", "distance"},
    {"bearingDeg", "bearing_deg", "bearing"},
    {"cloudBaseFtMSL", "cloud_base_ft_msl", "cloudBaseFt", "b"},
    {"cloudTopFtMSL", "cloud_top_ft_msl", "cloudTopFt", "t"},
    {"satelliteCloudTopHintFtMSL", "satellite_cloud_top_hint_ft_msl", "satelliteCloudTopFtMSL", "st"},
    {"precipitationRatio", "precipitation_ratio", "precip", "p"},
    {"satelliteCloudConfidence", "satellite_cloud_confidence", "infraredColdRatio", "sc"},
    {"cloudCoverageRatio", "cloud_coverage_ratio", "cloudCoverage", "satelliteCloudConfidence", "c"},
    {"cloudCoverageRatio", "cloud_coverage_ratio", "cloudCoverage", "infraredColdRatio", "c", "ir"},
    {"truthSource", "truth_source", "source"},
    {"precipitationAuthority", "precipitation_authority", "precipAuthority", "precip_authority"},
    {"cloudBaseAuthority", "cloud_base_authority"},
    {"cloudTopAuthority", "cloud_top_authority"},
    {"cloudCoverageAuthority", "cloud_coverage_authority"},
    {"satelliteCloudSupportInferred", "satellite_cloud_support_inferred", "inferredCloudSupport",
     "inferred_cloud_support"},
    {"convectiveCore", "convective_core", "extremeCore", "extreme_core", "cc"},
    {"convectiveVisual", "convective_visual", "stormVisual", "storm_visual", "convectiveCore", "convective_core"},
    {"remoteLightningCue", "remote_lightning_cue", "distantLightningOnly", "distant_lightning_only", "rl"},
    {"visibilitySM", "visibilitySm", "visibility_sm", "v"},
    {"turbulenceRatio", "turbulence_ratio", "turbulence", "u"},
    {"lightningConfidence", "lightning_confidence", "lc"},
    {"lightningObserved", "lightning_observed", "hasLightning", "has_lightning", "lo"},
    {"altimeter_in_hg", "altimeterInHg", "weatherQnhInHg", "qnh_in_hg"},
    {"qnh_hpa", "qnhHpa", "qnh"},
    {"qnh_pa", "qnhPa", "weatherQnhPa"},
    {"wind_direction_deg_true", "windDirectionDegTrue", "wind_direction_deg", "windDirectionDeg",
     "weatherWindDirectionDeg"},
    {"wind_speed_kt", "windSpeedKt", "weatherWindSpeedKt"},
    {"temperature_c", "temperatureC", "weatherTemperatureC"},
    {"visibility_sm", "visibilitySM", "visibilityStatuteMiles", "weatherVisibilitySm"},
    {"precipitation_ratio", "precipitationRatio", "weatherPrecipitationRatio", "rain_ratio", "rainRatio"},
    {"airportIdentifier", "airport_id", "airportId", "stationIdentifier", "station_id", "stationId"},
    {"transitionSeconds", "transition_seconds", "smoothingSeconds", "smoothing_seconds"},
    {"base_ft_msl", "baseFtMSL", "cloudBaseFtMSL"},
    {"coverage_ratio", "coverageRatio", "coverage"},
    {"directToIdentifier"},
    {"directToLatitude"},
    {"activeLegToIdentifier"},
    {"approachAirport"},
    {"approachProcedure"},
    {"approachRunway"},
    {"approachTransition"},
    {"altitudeFt", "altitude_ft"},
    {"restriction", "restrictionText"},
    {"id", "identifier", "fix"},
    {"type", "kind"},
};

const std::vector<std::string_view> kArrayKeys = {"cells", "cloudFields", "cloud_layers", "waypoints",
                                                  "approachAltitudeConstraints"};

void fail(const char* what, TextView text, const Aliases& aliases) {
    std::fprintf(stderr, "field_reader_diff_fuzz: the readers disagree on %s for aliases", what);
    for (const std::string_view a : aliases) std::fprintf(stderr, " [%.*s]", static_cast<int>(a.size()), a.data());
    std::fprintf(stderr, " in a text of %zu bytes\n", text.size());
    std::abort();
}

template <typename Read>
auto with_aliases(const Aliases& a, Read read) {
    switch (a.size()) {
        case 0:
            return read({});
        case 1:
            return read({a[0]});
        case 2:
            return read({a[0], a[1]});
        case 3:
            return read({a[0], a[1], a[2]});
        case 4:
            return read({a[0], a[1], a[2], a[3]});
        case 5:
            return read({a[0], a[1], a[2], a[3], a[4]});
        default:
            return read({a[0], a[1], a[2], a[3], a[4], a[5]});
    }
}

void compare_lists(const FieldReader& reader, TextView text, const Aliases& aliases) {
    const std::optional<double> plain_number =
        with_aliases(aliases, [&](KeyAliases a) { return corvisk::json_find_number(text, a); });
    const std::optional<double> fast_number =
        with_aliases(aliases, [&](KeyAliases a) { return reader.find_number(a); });
    if (plain_number.has_value() != fast_number.has_value() ||
        (plain_number && std::memcmp(&*plain_number, &*fast_number, sizeof(double)) != 0)) {
        fail("a number", text, aliases);
    }
    if (with_aliases(aliases, [&](KeyAliases a) { return corvisk::json_find_bool(text, a); }) !=
        with_aliases(aliases, [&](KeyAliases a) { return reader.find_bool(a); })) {
        fail("a bool", text, aliases);
    }
    if (with_aliases(aliases, [&](KeyAliases a) { return corvisk::json_find_string(text, a); }) !=
        with_aliases(aliases, [&](KeyAliases a) { return reader.find_string(a); })) {
        fail("a string", text, aliases);
    }
}

std::vector<TextView> compare_array(const FieldReader& reader, TextView text, std::string_view key) {
    const std::vector<TextView> plain = corvisk::json_find_array(text, key);
    const std::vector<TextView> fast = reader.find_array(key);
    bool same = plain.size() == fast.size();
    for (std::size_t i = 0; same && i < plain.size(); ++i) {
        same = plain[i].data() == fast[i].data() && plain[i].size() == fast[i].size();
    }
    if (!same) fail("an array", text, {key});
    return plain;
}

// Everything a handler may ask of one text, with the taken aliases mixed in. A quarter of the
// handlers' lists per text (`share` picks which), so that each run stays quick; the fuzzer's
// choice of the first byte rotates through them all.
void compare_text(TextView text, const Aliases& taken, unsigned share) {
    const FieldReader reader(text);
    if (reader.text().data() != text.data() || reader.text().size() != text.size()) fail("the text", text, {});
    for (const std::string_view a : taken) {
        compare_lists(reader, text, {a});
        compare_lists(reader, text, {a, "lat"});
        compare_lists(reader, text, {"source", a});
        compare_array(reader, text, a);
    }
    compare_lists(reader, text, taken);
    for (std::size_t i = share % 4; i < kHandlerLists.size(); i += 4) compare_lists(reader, text, kHandlerLists[i]);
    // Asked again: what the reader keeps between lookups must not change an answer.
    for (const std::string_view a : taken) compare_lists(reader, text, {a});
    compare_lists(reader, text, kHandlerLists.front());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const TextView input(reinterpret_cast<const char*>(data), size);
    Aliases taken;
    std::size_t at = 0;
    if (size > 0) {
        const unsigned count = data[0] & 3u;
        at = 1;
        for (unsigned i = 0; i < count && at < size; ++i) {
            const std::size_t length = data[at] % 16;
            ++at;
            taken.push_back(input.substr(at, length));
            at += taken.back().size();
        }
    }
    const TextView text = input.substr(std::min(at, size));

    const unsigned share = size > 0 ? data[0] >> 2 : 0;
    compare_text(text, taken, share);
    std::vector<std::string_view> keys(kArrayKeys.begin(), kArrayKeys.end());
    keys.insert(keys.end(), taken.begin(), taken.end());
    const FieldReader reader(text);
    std::size_t elements = 0;
    for (const std::string_view key : keys) {
        for (const TextView element : compare_array(reader, text, key)) {
            if (++elements > 8) break;  // enough to cover element texts; keeps each run quick
            compare_text(element, taken, share + 1);
        }
    }
    return 0;
}
