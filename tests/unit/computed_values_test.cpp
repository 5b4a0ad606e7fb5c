// Commands whose inputs are finite but whose computed positions, altitudes or weather are not:
// each is refused, or yields only values the simulator can take. And the last check before the
// simulator itself, which must stop whatever slips past a command.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <variant>

#include "core/simulator_calls.h"
#include "flightplan/final_approach.h"
#include "weather/radar_cell.h"
#include "weather/radar_sync.h"
#include "weather/weather_records.h"
#include "weather/weather_sync.h"

namespace corvisk {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---- final approach ----

std::variant<FinalApproachPlan, FinalApproachRejection> final_from(const std::string& members) {
    return read_final_approach(R"({"type":"corvisk.sim.setup_final",)" + members + "}", 0.0);
}

// Everything a plan hands to the simulator fits the float the simulator takes; what it only
// shows (the glide path and speed as sent) is finite.
bool plan_is_usable(const FinalApproachPlan& p) {
    const double handed_over[] = {p.altitude_m, p.heading_deg, p.speed_mps,  p.pitch_deg,
                                  p.bank_deg,   p.velocity_x,  p.velocity_z, p.flaps};
    for (double v : handed_over)
        if (!std::isfinite(v) || std::fabs(v) > 3.4e38) return false;
    const double shown[] = {p.altitude_ft, p.height_ft, p.glide_path_deg, p.speed_kt};
    for (double v : shown)
        if (!std::isfinite(v)) return false;
    return usable_position(p.position.latitude, p.position.longitude);
}

TEST(ComputedFinalApproach, FiniteInputsThatComputeNoUsableValueAreRefused) {
    struct Case {
        const char* name;
        const char* members;
        const char* detail;
    };
    const Case cases[] = {
        // 1e306 nm x 1852 m overflows: the great-circle step gave NaN, which was placed.
        {"DistanceOverflowsTheArc",
         R"("runwayHeadingDeg":310,"thresholdLatitude":37.4611,"thresholdLongitude":-122.115,"distanceNm":1e306,)"
         R"("altitudeAglFt":500)",
         "Final approach distance is out of range."},
        // The derived height would be shown with 300 digits.
        {"DistanceMakesAHugeHeight",
         R"("runwayHeadingDeg":0,"thresholdLatitude":10,"thresholdLongitude":20,"distanceNm":1e300,)"
         R"("altitudeFt":3000)",
         "Final approach distance is out of range."},
        {"DistanceWithADirectPosition", R"("runwayHeadingDeg":0,"lat":10,"lon":20,"distanceNm":1e300)",
         "Final approach distance is out of range."},
        {"JustBeyondTheLongestFinal", R"("runwayHeadingDeg":0,"lat":10,"lon":20,"distanceNm":50.001)",
         "Final approach distance is out of range."},
        // Height and elevation each fine, their sum beyond a double.
        {"HeightPlusElevationOverflow",
         R"("runwayHeadingDeg":0,"lat":10,"lon":20,"altitudeAglFt":1.7e308,"runwayElevationFt":1.7e308)",
         "Final approach values are out of range."},
        // Finite in feet, beyond a float in metres once converted.
        {"ElevationBeyondAFloatInMetres", R"("runwayHeadingDeg":0,"lat":10,"lon":20,"thresholdElevationFt":2e39)",
         "Final approach values are out of range."},
        // Finite knots, velocity components beyond a float.
        {"SpeedBeyondAFloat", R"("runwayHeadingDeg":45,"lat":10,"lon":20,"speedKt":1e300)",
         "Final approach values are out of range."},
    };
    for (const Case& c : cases) {
        const auto reading = final_from(c.members);
        ASSERT_TRUE(std::holds_alternative<FinalApproachRejection>(reading)) << c.name;
        EXPECT_EQ(std::get<FinalApproachRejection>(reading).detail, c.detail) << c.name;
    }
}

TEST(ComputedFinalApproach, ExtremesWithinTheLimitsComputeUsableValues) {
    const char* cases[] = {
        // The longest final, from a threshold at the pole and on the antimeridian.
        R"("runwayHeadingDeg":0,"thresholdLatitude":90,"thresholdLongitude":180,"distanceNm":50)",
        R"("runwayHeadingDeg":180,"thresholdLatitude":-90,"thresholdLongitude":-180,"distanceNm":50)",
        R"("runwayHeadingDeg":1e300,"thresholdLatitude":89.99999999,"thresholdLongitude":179.9999,"distanceNm":50)",
        // A glide path of almost 90 degrees: tan is huge but finite.
        R"("runwayHeadingDeg":90,"thresholdLatitude":0,"thresholdLongitude":0,"distanceNm":50,"glidepathDeg":89.9999999)",
        R"("runwayHeadingDeg":-1e300,"lat":-90,"lon":-180,"distanceNm":-1e300,"glidepathDeg":-1e300,"speedKt":-1e300)",
    };
    for (const char* members : cases) {
        const auto reading = final_from(members);
        ASSERT_TRUE(std::holds_alternative<FinalApproachPlan>(reading)) << members;
        EXPECT_TRUE(plan_is_usable(std::get<FinalApproachPlan>(reading))) << members;
    }
}

// ---- weather: the METAR sync's record and the radar cells' records and geometry ----

TEST(ComputedWeather, ExtremeMetarSyncsGiveFiniteRecords) {
    const char* cases[] = {
        // Each finite, each beyond a float once converted (inHg and hPa to Pa, statute miles and
        // knots to metres and metres per second).
        R"({"type":"corvisk.sim.weather_sync","altimeterInHg":1.1e35,"visibilitySM":2.2e35,"windDirectionDeg":1e308,)"
        R"("windSpeedKt":6.7e38,"windGustKt":1e308,"temperatureC":1e308,"dewpointC":-1e308})",
        R"({"type":"corvisk.sim.weather_sync","qnhHpa":3.4e36,"visibility_m":3.4e38,"ceilingFtMSL":1e308,)"
        R"("precipitationRatio":1e308,"cloud_layers":[{"base_ft_msl":1e308,"top_ft_msl":-1e308,"coverage":1e308},)"
        R"({"base_ft_agl":-1e308,"coverage":0.5}]})",
        R"({"type":"corvisk.sim.weather_sync","qnhPa":-1e308,"windSpeedMps":1e308,"windGustMps":1.7e308,)"
        R"("windDirectionDeg":-1e-308})",
    };
    for (const char* text : cases) {
        const WeatherSyncReading reading = read_weather_sync(text);
        EXPECT_TRUE(finite_weather_record(weather_info_from_target(reading.target))) << text;
    }
}

TEST(ComputedWeather, ExtremeRadarCellsGiveFiniteRecordsAndGeometry) {
    const char* text =
        R"({"type":"corvisk.sim.radar_weather_sync","force":true,"cells":[)"
        R"({"lat":90,"lon":180,"level":1e308,"radiusNm":1e308,"cloudBaseFtMSL":1e308,"cloudTopFtMSL":-1e308,)"
        R"("satelliteCloudTopHintFtMSL":1e308,"precip":1e308,"visibilitySM":-1e308,"lightningConfidence":1e308},)"
        R"({"lat":-90,"lon":-180,"level":-1e308,"radiusNm":-1e308,"cloudBaseFtMSL":-1e308,"cloudTopFtMSL":1e308,)"
        R"("convectiveCore":true,"lightningObserved":true,"remoteLightningCue":true,"c":1e308},)"
        R"({"lat":0,"lon":179.9999999,"level":6,"distanceNm":1e308,"bearingDeg":-1e308}],)"
        R"("cloudFields":[{"lat":-89.9999,"lon":-179.9999,"level":1e308,"radiusNm":1e308,"cloudBaseFtMSL":1e308,)"
        R"("cloudTopFtMSL":1e308,"convectiveVisual":true,"c":-1e308}]})";
    const RadarFrame frame = read_radar_frame(text);
    ASSERT_EQ(frame.cells.size(), 4u);
    for (const RadarCell& cell : frame.cells) {
        EXPECT_TRUE(usable_position(cell.latitude_deg, cell.longitude_deg));
        EXPECT_TRUE(std::isfinite(cell.report_altitude_m));
        EXPECT_TRUE(finite_weather_record(weather_info_for_cell(cell, std::nullopt, std::nullopt)));
        // Over an extreme METAR record too.
        const WeatherSyncReading metar = read_weather_sync(
            R"({"type":"weather_sync","visibilitySM":1e308,"cloud_layers":[{"base_ft_msl":1e308,"coverage":1}]})");
        EXPECT_TRUE(
            finite_weather_record(weather_info_for_cell(cell, weather_info_from_target(metar.target), metar.target)));
    }
    // Where the aircraft is: the circle test never meets a NaN distance, even at the poles and
    // across the antimeridian.
    for (const auto& [lat, lon] : {std::pair{90.0, 180.0}, {-90.0, -180.0}, {0.0, -180.0}, {0.0, 0.0}}) {
        (void)find_aircraft_cell(frame.cells, lat, lon);
        for (const RadarCell& cell : frame.cells)
            EXPECT_TRUE(std::isfinite(haversine_nm(lat, lon, cell.latitude_deg, cell.longitude_deg))) << lat << lon;
    }
}

// ---- the last check before the simulator ----

TEST(SimulatorCalls, UsablePositionIsFiniteAndOnTheGlobe) {
    struct Case {
        double latitude, longitude;
        bool usable;
    };
    for (const Case& c : {Case{0, 0, true}, Case{90, 180, true}, Case{-90, -180, true}, Case{90.000001, 0, false},
                          Case{0, -180.000001, false}, Case{kNaN, 0, false}, Case{0, kNaN, false}, Case{kInf, 0, false},
                          Case{0, -kInf, false}}) {
        EXPECT_EQ(usable_position(c.latitude, c.longitude), c.usable) << c.latitude << "," << c.longitude;
    }
}

TEST(SimulatorCalls, AnyFloatOfAWeatherRecordThatIsNotFiniteStopsIt) {
    const XPLMWeatherInfo_t good = weather_info_defaults();
    ASSERT_TRUE(finite_weather_record(good));
    // Every float of the record, one after the other (the two ints are skipped by their offsets).
    const std::size_t int_offsets[] = {offsetof(XPLMWeatherInfo_t, structSize), offsetof(XPLMWeatherInfo_t, wave_dir)};
    for (std::size_t offset = 0; offset < sizeof(XPLMWeatherInfo_t); offset += sizeof(float)) {
        if (offset == int_offsets[0] || offset == int_offsets[1]) continue;
        for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
            XPLMWeatherInfo_t record = good;
            std::memcpy(reinterpret_cast<char*>(&record) + offset, &bad, sizeof bad);
            EXPECT_FALSE(finite_weather_record(record)) << "offset " << offset;
        }
    }
}

}  // namespace
}  // namespace corvisk
