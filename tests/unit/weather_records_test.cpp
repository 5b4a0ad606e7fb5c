// The simulator's weather records the subsystem builds: the neutral one, one from a METAR sync's
// target, one from a radar cell over a base; which cell the aircraft is in; great-circle distance.
#include "weather/weather_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace corvisk {
namespace {

constexpr double kFeetPerMetre = 3.280839895;
constexpr double kEarthRadiusNm = 3440.065;
// One nautical mile along a meridian, in degrees of latitude, on the sphere haversine_nm uses.
constexpr double kNmDeg = 180.0 / (std::numbers::pi * kEarthRadiusNm);

OptionalNumber num(double value) { return OptionalNumber{value, true}; }

XPLMWeatherInfo_t expected_neutral_record() {
    XPLMWeatherInfo_t r;
    std::memset(&r, 0, sizeof r);
    r.structSize = 548;
    r.temperature_alt = -999;
    r.dewpoint_alt = -999;
    for (XPLMWeatherInfoWinds_t& w : r.wind_layers) {
        w.speed = -1;
        w.gust_speed = -1;
    }
    for (float& t : r.temp_layers) t = -999;
    for (float& d : r.dewp_layers) d = -999;
    r.troposphere_temp = -999;
    r.radius_nm = 30;
    r.max_altitude_msl_ft = 25000;
    return r;
}

bool same_bytes(const XPLMWeatherInfo_t& a, const XPLMWeatherInfo_t& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// ---- neutral record ----

TEST(WeatherInfoDefaults, OverwritesEveryByteWithTheNeutralRecord) {
    XPLMWeatherInfo_t record;
    std::memset(&record, 0x5A, sizeof record);
    weather_info_defaults(record);
    EXPECT_TRUE(same_bytes(record, expected_neutral_record()));
    EXPECT_EQ(record.structSize, kWeatherRecordSize);
    EXPECT_EQ(record.wave_dir, 0);
    EXPECT_EQ(record.pressure_alt, 0.0f);
    EXPECT_EQ(record.visibility, 0.0f);
    EXPECT_TRUE(same_bytes(weather_info_defaults(), expected_neutral_record()));
}

// ---- from a METAR target ----

TEST(WeatherInfoFromTarget, AnEmptyTargetIsTheNeutralRecord) {
    EXPECT_TRUE(same_bytes(weather_info_from_target(WeatherTarget{}), expected_neutral_record()));
}

TEST(WeatherInfoFromTarget, CarriesPressureTemperaturesVisibilityRainAndSurfaceWind) {
    WeatherTarget target;
    target.airport = "KSEA";
    target.altimeter_inhg = num(29.92);
    target.qnh_pa = num(101200);
    target.temperature_c = num(12.5);
    target.dewpoint_c = num(-3);
    target.visibility_sm = num(6);
    target.visibility_m = num(9999);
    target.precipitation_ratio = num(1.4);
    target.wind_direction_deg = num(-30);
    target.wind_speed_mps = num(8);
    target.wind_speed_kt = num(15.5);
    target.wind_gust_mps = num(12);
    target.ceiling_m_msl = num(900);
    target.snow_ratio = num(0.5);
    const XPLMWeatherInfo_t r = weather_info_from_target(target);

    EXPECT_EQ(r.structSize, 548);
    EXPECT_FLOAT_EQ(r.pressure_alt, 101200);
    EXPECT_FLOAT_EQ(r.temperature_alt, 12.5);
    EXPECT_FLOAT_EQ(r.dewpoint_alt, -3);
    EXPECT_FLOAT_EQ(r.visibility, 9999);
    EXPECT_FLOAT_EQ(r.precip_rate, 1);
    EXPECT_FLOAT_EQ(r.precip_rate_alt, 1);
    EXPECT_FLOAT_EQ(r.wind_layers[0].alt_msl, 0);
    EXPECT_FLOAT_EQ(r.wind_layers[0].direction, 330);
    EXPECT_FLOAT_EQ(r.wind_layers[0].speed, 8);
    EXPECT_FLOAT_EQ(r.wind_layers[0].gust_speed, 12);
    EXPECT_FLOAT_EQ(r.wind_layers[1].speed, -1) << "only the surface layer";
    EXPECT_FLOAT_EQ(r.radius_nm, 30);
    EXPECT_FLOAT_EQ(r.max_altitude_msl_ft, 25000);
    // The altimeter, wind in knots, ceiling and snow have no place in the record.
    EXPECT_FLOAT_EQ(r.pressure_sl, 0);
    EXPECT_FLOAT_EQ(r.wind_spd_alt, 0);
}

struct WindCase {
    const char* name;
    OptionalNumber direction, speed, gust;
    float expected_direction, expected_speed, expected_gust;
};

class WeatherInfoFromTargetWind : public testing::TestWithParam<WindCase> {};

TEST_P(WeatherInfoFromTargetWind, SetsTheSurfaceLayer) {
    const WindCase& c = GetParam();
    WeatherTarget target;
    target.wind_direction_deg = c.direction;
    target.wind_speed_mps = c.speed;
    target.wind_gust_mps = c.gust;
    const XPLMWeatherInfoWinds_t& w = weather_info_from_target(target).wind_layers[0];
    EXPECT_FLOAT_EQ(w.direction, c.expected_direction);
    EXPECT_FLOAT_EQ(w.speed, c.expected_speed);
    EXPECT_FLOAT_EQ(w.gust_speed, c.expected_gust);
}

INSTANTIATE_TEST_SUITE_P(Cases, WeatherInfoFromTargetWind,
                         testing::Values(WindCase{"GustBelowSpeedNotSet", num(90), num(8), num(5), 90, 8, -1},
                                         WindCase{"GustEqualToSpeedNotSet", num(90), num(8), num(8), 90, 8, -1},
                                         WindCase{"GustAboveSpeedSet", num(90), num(8), num(8.5), 90, 8, 8.5},
                                         WindCase{"NegativeDirectionWraps", num(-30), num(3), {}, 330, 3, -1},
                                         WindCase{"DirectionAbove360Wraps", num(725), num(3), {}, 5, 3, -1},
                                         WindCase{"NegativeSpeedIsCalm", num(90), num(-3), num(2), 90, 0, 2},
                                         WindCase{"NoSpeedNoWindEvenWithGust", num(90), {}, num(20), 0, -1, -1},
                                         WindCase{"NoDirectionNoWind", {}, num(8), num(20), 0, -1, -1}),
                         [](const testing::TestParamInfo<WindCase>& info) { return std::string(info.param.name); });

TEST(WeatherInfoFromTarget, CloudLayersAreAtLeast500FeetThickAndRaiseTheMaximumAltitude) {
    WeatherTarget target;
    target.cloud_layers = {CloudLayer{3000, 3100, 0.3, 0}, CloudLayer{8000, 6000, 0.7, 1},
                           CloudLayer{10000, 14000, 1.3, -1}};
    const XPLMWeatherInfo_t r = weather_info_from_target(target);

    EXPECT_FLOAT_EQ(r.cloud_layers[0].alt_base, 3000 / kFeetPerMetre);
    EXPECT_FLOAT_EQ(r.cloud_layers[0].alt_top, 3500 / kFeetPerMetre);
    EXPECT_FLOAT_EQ(r.cloud_layers[0].coverage, 0.3f);
    EXPECT_FLOAT_EQ(r.cloud_layers[0].cloud_type, 1) << "type from a coverage below 0.55";
    EXPECT_FLOAT_EQ(r.cloud_layers[1].alt_top, 8500 / kFeetPerMetre) << "a top below the base";
    EXPECT_FLOAT_EQ(r.cloud_layers[1].cloud_type, 1) << "a stated type is kept";
    EXPECT_FLOAT_EQ(r.cloud_layers[2].coverage, 1) << "clamped";
    EXPECT_FLOAT_EQ(r.cloud_layers[2].alt_top, 14000 / kFeetPerMetre);
    EXPECT_FLOAT_EQ(r.cloud_layers[2].cloud_type, 2) << "type from a coverage of 0.55 or more";
    EXPECT_FLOAT_EQ(r.max_altitude_msl_ft, 19000);
}

struct CeilingCase {
    const char* name;
    std::vector<CloudLayer> layers;
    float expected_max_altitude_ft;
};

class WeatherInfoFromTargetMaxAltitude : public testing::TestWithParam<CeilingCase> {};

TEST_P(WeatherInfoFromTargetMaxAltitude, FollowsTheHighestStatedTop) {
    WeatherTarget target;
    target.cloud_layers = GetParam().layers;
    EXPECT_FLOAT_EQ(weather_info_from_target(target).max_altitude_msl_ft, GetParam().expected_max_altitude_ft);
}

INSTANTIATE_TEST_SUITE_P(Cases, WeatherInfoFromTargetMaxAltitude,
                         testing::Values(CeilingCase{"NoLayers", {}, 25000},
                                         CeilingCase{"TopOf8000", {CloudLayer{3000, 8000, 0.5, 0}}, 13000},
                                         CeilingCase{"TopOf62000", {CloudLayer{30000, 62000, 0.5, 0}}, 65000},
                                         // The running maximum takes the stated top, not the one made 500 ft thick.
                                         CeilingCase{
                                             "ThinLayerCountsItsStatedTop", {CloudLayer{3000, 3100, 0.5, 0}}, 8100},
                                         CeilingCase{"ZeroTopsLeaveTheDefault", {CloudLayer{1000, 0, 0.5, 0}}, 25000},
                                         CeilingCase{"OnlyTheFirstThreeLayers",
                                                     {CloudLayer{1000, 2000, 0.5, 0}, CloudLayer{3000, 4000, 0.5, 0},
                                                      CloudLayer{5000, 6000, 0.5, 0}, CloudLayer{30000, 40000, 0.5, 0}},
                                                     11000}),
                         [](const testing::TestParamInfo<CeilingCase>& info) { return std::string(info.param.name); });

TEST(WeatherInfoFromTarget, TypeFromCoverageSwitchesAt055) {
    WeatherTarget target;
    target.cloud_layers = {CloudLayer{1000, 2000, 0.549, 0}, CloudLayer{3000, 4000, 0.55, 0},
                           CloudLayer{5000, 6000, -0.2, 0}};
    const XPLMWeatherInfo_t r = weather_info_from_target(target);
    EXPECT_FLOAT_EQ(r.cloud_layers[0].cloud_type, 1);
    EXPECT_FLOAT_EQ(r.cloud_layers[1].cloud_type, 2);
    EXPECT_FLOAT_EQ(r.cloud_layers[2].coverage, 0);
}

TEST(CurrentMetarWeatherInfo, IsTheTargetsRecordWhenThereIsOne) {
    EXPECT_FALSE(current_metar_weather_info(std::nullopt).has_value());
    WeatherTarget target;
    target.temperature_c = num(21);
    target.cloud_layers = {CloudLayer{2000, 4000, 0.8, 0}};
    const std::optional<XPLMWeatherInfo_t> r = current_metar_weather_info(target);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(same_bytes(*r, weather_info_from_target(target)));
}

// ---- from a radar cell ----

RadarCell rain_cell(double level) {
    RadarCell cell;
    cell.level = level;
    cell.radius_nm = 12;
    cell.cloud_base_ft_msl = 1500;
    cell.cloud_top_ft_msl = 12000;
    cell.precipitation_ratio = 0.3;
    cell.cloud_coverage_ratio = 0.2;
    cell.visibility_sm = 5;
    cell.turbulence_ratio = 0.1;
    cell.precipitation_from_radar = true;
    return cell;
}

struct LevelCase {
    const char* name;
    double level;
    double precipitation, visibility_sm, turbulence, coverage;
};

class WeatherInfoForCellLevels : public testing::TestWithParam<LevelCase> {};

TEST_P(WeatherInfoForCellLevels, AppliesTheFirstMatchingRow) {
    const LevelCase& c = GetParam();
    const XPLMWeatherInfo_t r = weather_info_for_cell(rain_cell(c.level), std::nullopt, std::nullopt);
    EXPECT_FLOAT_EQ(r.precip_rate, c.precipitation);
    EXPECT_FLOAT_EQ(r.visibility, c.visibility_sm * 1609.344);
    EXPECT_FLOAT_EQ(r.wind_layers[0].turbulence, c.turbulence);
    EXPECT_FLOAT_EQ(r.cloud_layers[0].coverage, c.coverage);
    EXPECT_FLOAT_EQ(r.precip_rate_alt, 0) << "the rain aloft is the base's";
}

INSTANTIATE_TEST_SUITE_P(Cases, WeatherInfoForCellLevels,
                         testing::Values(LevelCase{"Seven", 7, 1.0, 0.25, 0.95, 1.0},
                                         LevelCase{"Six", 6, 1.0, 0.25, 0.95, 1.0},
                                         LevelCase{"JustBelowSix", 5.99, 0.96, 0.45, 0.74, 0.95},
                                         LevelCase{"Five", 5, 0.96, 0.45, 0.74, 0.95},
                                         LevelCase{"Four", 4, 0.82, 1.0, 0.52, 0.84},
                                         LevelCase{"Three", 3, 0.58, 2.2, 0.26, 0.66},
                                         LevelCase{"JustBelowThreeKeepsItsOwn", 2.9, 0.3, 5, 0.1, 0.2}),
                         [](const testing::TestParamInfo<LevelCase>& info) { return std::string(info.param.name); });

TEST(WeatherInfoForCell, LevelRowsAreBoundsNotValues) {
    RadarCell cell = rain_cell(5);
    cell.precipitation_ratio = 0.99;
    cell.visibility_sm = 0.2;
    cell.turbulence_ratio = 0.9;
    cell.cloud_coverage_ratio = 0.97;
    const XPLMWeatherInfo_t r = weather_info_for_cell(cell, std::nullopt, std::nullopt);
    EXPECT_FLOAT_EQ(r.precip_rate, 0.99);
    EXPECT_FLOAT_EQ(r.visibility, 0.2 * 1609.344);
    EXPECT_FLOAT_EQ(r.wind_layers[0].turbulence, 0.9);
    EXPECT_FLOAT_EQ(r.cloud_layers[0].coverage, 0.97);
}

TEST(WeatherInfoForCell, RemoteLightningKeepsTheRainLightAndTheViewOpen) {
    RadarCell cell = rain_cell(5);
    cell.remote_lightning_cue = true;
    cell.lightning_observed = true;
    cell.precipitation_ratio = 0.9;
    cell.turbulence_ratio = 0.6;
    const XPLMWeatherInfo_t r = weather_info_for_cell(cell, std::nullopt, std::nullopt);
    EXPECT_FLOAT_EQ(r.precip_rate, 0.18);
    EXPECT_FLOAT_EQ(r.visibility, 8 * 1609.344);
    EXPECT_FLOAT_EQ(r.wind_layers[0].turbulence, 0.45);
    EXPECT_FLOAT_EQ(r.cloud_layers[0].coverage, 0.88);
    EXPECT_FLOAT_EQ(r.cloud_layers[0].cloud_type, 2) << "distant lightning is no storm cloud here";
}

TEST(WeatherInfoForCell, LightningInTheCellMakesAStormCloud) {
    RadarCell cell = rain_cell(4);
    cell.lightning_observed = true;
    EXPECT_FLOAT_EQ(weather_info_for_cell(cell, std::nullopt, std::nullopt).cloud_layers[0].cloud_type, 3);
    cell.lightning_observed = false;
    EXPECT_FLOAT_EQ(weather_info_for_cell(cell, std::nullopt, std::nullopt).cloud_layers[0].cloud_type, 2);
}

struct VisibilityCase {
    const char* name;
    bool infrared;
    double level;
    float base_visibility_m;  // negative: no base record
    double expected_m;
};

class WeatherInfoForCellVisibility : public testing::TestWithParam<VisibilityCase> {};

TEST_P(WeatherInfoForCellVisibility, OnlyEverLowersTheBase) {
    const VisibilityCase& c = GetParam();
    RadarCell cell = rain_cell(c.level);
    cell.infrared_field = c.infrared;
    std::optional<XPLMWeatherInfo_t> base;
    if (c.base_visibility_m >= 0) {
        base = weather_info_defaults();
        base->visibility = c.base_visibility_m;
    }
    EXPECT_FLOAT_EQ(weather_info_for_cell(cell, base, std::nullopt).visibility, c.expected_m);
}

INSTANTIATE_TEST_SUITE_P(Cases, WeatherInfoForCellVisibility,
                         testing::Values(VisibilityCase{"LevelFiveNoBase", false, 5, -1, 0.45 * 1609.344},
                                         VisibilityCase{"LevelFiveUnderALowerBase", false, 5, 500, 500},
                                         VisibilityCase{"BaseWithoutVisibility", false, 2, 0, 5 * 1609.344},
                                         VisibilityCase{"InfraredNoBase", true, 6, -1, 80467.2},
                                         VisibilityCase{"InfraredUnderABase", true, 6, 5000, 5000},
                                         VisibilityCase{"InfraredUnderAClearBase", true, 6, 90000, 80467.2}),
                         [](const testing::TestParamInfo<VisibilityCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(WeatherInfoForCell, AnInfraredFieldKeepsItsOwnRainAndTurbulence) {
    RadarCell field = rain_cell(6);
    field.infrared_field = true;
    field.precipitation_ratio = 0;
    field.turbulence_ratio = 0;
    field.cloud_coverage_ratio = 0.35;
    const XPLMWeatherInfo_t r = weather_info_for_cell(field, std::nullopt, std::nullopt);
    EXPECT_FLOAT_EQ(r.precip_rate, 0);
    EXPECT_FLOAT_EQ(r.wind_layers[0].turbulence, 0);
    EXPECT_FLOAT_EQ(r.cloud_layers[0].coverage, 0.35);
}

TEST(WeatherInfoForCell, StartsFromTheBaseAndPlacesTheCellsCloud) {
    XPLMWeatherInfo_t base = weather_info_defaults();
    base.structSize = 0;
    base.temperature_alt = 12;
    base.precip_rate_alt = 0.4f;
    base.wind_layers[0].turbulence = 0.7f;
    base.wind_layers[0].speed = 6;
    base.age = 5;
    base.cloud_layers[1] = XPLMWeatherInfoClouds_t{1, 0.5f, 3000, 2000};
    base.cloud_layers[2] = XPLMWeatherInfoClouds_t{1, 0.5f, 6000, 5000};
    RadarCell cell = rain_cell(1);
    cell.radius_nm = 20;
    cell.cloud_base_ft_msl = 2000;
    cell.cloud_top_ft_msl = 2100;

    const XPLMWeatherInfo_t r = weather_info_for_cell(cell, base, std::nullopt);
    EXPECT_EQ(r.structSize, 548);
    EXPECT_FLOAT_EQ(r.temperature_alt, 12);
    EXPECT_FLOAT_EQ(r.precip_rate_alt, 0.4f);
    EXPECT_FLOAT_EQ(r.wind_layers[0].speed, 6);
    EXPECT_FLOAT_EQ(r.wind_layers[0].turbulence, 0.7f) << "the cell never calms the base";
    EXPECT_FLOAT_EQ(r.age, 0);
    EXPECT_FLOAT_EQ(r.radius_nm, 20);
    EXPECT_FLOAT_EQ(r.max_altitude_msl_ft, 4600);
    EXPECT_FLOAT_EQ(r.cloud_layers[0].alt_base, 2000 / kFeetPerMetre);
    EXPECT_FLOAT_EQ(r.cloud_layers[0].alt_top, 2500 / kFeetPerMetre) << "at least 500 ft thick";
    for (int i = 1; i < 3; ++i) {
        EXPECT_FLOAT_EQ(r.cloud_layers[i].coverage, 0) << "the base's layers are replaced";
        EXPECT_FLOAT_EQ(r.cloud_layers[i].alt_top, 0);
    }
}

TEST(WeatherInfoForCell, MaximumAltitudeIsCapped) {
    RadarCell cell = rain_cell(1);
    cell.cloud_top_ft_msl = 64000;
    EXPECT_FLOAT_EQ(weather_info_for_cell(cell, std::nullopt, std::nullopt).max_altitude_msl_ft, 65000);
}

struct CoverageCase {
    const char* name;
    double coverage, precipitation;
    double expected;
};

class WeatherInfoForCellCoverage : public testing::TestWithParam<CoverageCase> {};

TEST_P(WeatherInfoForCellCoverage, RainWithoutCoverageStillMakesCloud) {
    const CoverageCase& c = GetParam();
    RadarCell cell = rain_cell(1);
    cell.cloud_coverage_ratio = c.coverage;
    cell.precipitation_ratio = c.precipitation;
    EXPECT_FLOAT_EQ(weather_info_for_cell(cell, std::nullopt, std::nullopt).cloud_layers[0].coverage, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, WeatherInfoForCellCoverage,
                         testing::Values(CoverageCase{"NoCoverageHalfRain", 0, 0.5, 0.69},
                                         CoverageCase{"TraceCoverage", 0.02, 0.5, 0.69},
                                         CoverageCase{"JustAboveTrace", 0.021, 0.5, 0.021},
                                         CoverageCase{"FullRain", 0, 1, 0.93}, CoverageCase{"NoRain", 0, 0, 0.45}),
                         [](const testing::TestParamInfo<CoverageCase>& info) { return std::string(info.param.name); });

TEST(WeatherInfoForCell, JoinsAtMostTwoMetarLayersSortedByBase) {
    WeatherTarget metar;
    metar.cloud_layers = {CloudLayer{5000, 6000, 0.5, 1}, CloudLayer{1000, 1200, 0.02, 1},
                          CloudLayer{800, 2000, 0.9, 2}};
    RadarCell cell = rain_cell(1);
    cell.cloud_base_ft_msl = 1500;
    cell.cloud_top_ft_msl = 12000;
    cell.cloud_coverage_ratio = 0.6;

    const XPLMWeatherInfo_t r = weather_info_for_cell(cell, std::nullopt, metar);
    const float expected[3][4] = {// type, coverage, base ft, top ft
                                  {2, 0.9f, 800, 2000},
                                  {2, 0.6f, 1500, 12000},
                                  {1, 0.5f, 5000, 6000}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(r.cloud_layers[i].cloud_type, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(r.cloud_layers[i].coverage, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(r.cloud_layers[i].alt_base, expected[i][2] / kFeetPerMetre) << i;
        EXPECT_FLOAT_EQ(r.cloud_layers[i].alt_top, expected[i][3] / kFeetPerMetre) << i;
    }
}

TEST(WeatherInfoForCell, TakesOnlyTheFirstTwoCloudyMetarLayers) {
    WeatherTarget metar;
    metar.cloud_layers = {CloudLayer{9000, 10000, 0.5, 1}, CloudLayer{7000, 8000, 0.5, 1},
                          CloudLayer{500, 1000, 0.9, 2}};
    RadarCell cell = rain_cell(1);
    cell.cloud_base_ft_msl = 1500;
    const XPLMWeatherInfo_t r = weather_info_for_cell(cell, std::nullopt, metar);
    EXPECT_FLOAT_EQ(r.cloud_layers[0].alt_base, 1500 / kFeetPerMetre) << "the third METAR layer is left out";
    EXPECT_FLOAT_EQ(r.cloud_layers[1].alt_base, 7000 / kFeetPerMetre);
    EXPECT_FLOAT_EQ(r.cloud_layers[2].alt_base, 9000 / kFeetPerMetre);
}

TEST(WeatherInfoForCell, AnEqualBaseKeepsTheMetarLayerFirst) {
    WeatherTarget metar;
    metar.cloud_layers = {CloudLayer{1500, 3000, 0.5, 1}};
    RadarCell cell = rain_cell(1);
    cell.cloud_base_ft_msl = 1500;
    const XPLMWeatherInfo_t r = weather_info_for_cell(cell, std::nullopt, metar);
    EXPECT_FLOAT_EQ(r.cloud_layers[0].cloud_type, 1);
    EXPECT_FLOAT_EQ(r.cloud_layers[1].cloud_type, 2);
    EXPECT_FLOAT_EQ(r.cloud_layers[2].coverage, 0);
}

// ---- the aircraft's cell ----

RadarCell cell_at(double latitude, double longitude, double level, double precipitation) {
    RadarCell cell = rain_cell(level);
    cell.latitude_deg = latitude;
    cell.longitude_deg = longitude;
    cell.precipitation_ratio = precipitation;
    return cell;
}

TEST(FindAircraftCell, LevelsWithinOneHundredthTieOnRain) {
    const std::vector<RadarCell> cells = {cell_at(0, 0, 3.000, 0.4), cell_at(0, 0, 3.005, 0.6)};
    EXPECT_EQ(find_aircraft_cell(cells, 0, 0), &cells[1]);
    const std::vector<RadarCell> reversed = {cells[1], cells[0]};
    EXPECT_EQ(find_aircraft_cell(reversed, 0, 0), &reversed[0]);
    const std::vector<RadarCell> equal = {cell_at(0, 0, 3.005, 0.4), cell_at(0, 0, 3.0, 0.4)};
    EXPECT_EQ(find_aircraft_cell(equal, 0, 0), &equal[0]) << "a full tie keeps the earlier cell";
}

TEST(FindAircraftCell, AHigherLevelWinsOverMoreRain) {
    const std::vector<RadarCell> cells = {cell_at(0, 0, 3, 0.9), cell_at(0, 0, 4, 0.1)};
    EXPECT_EQ(find_aircraft_cell(cells, 0, 0), &cells[1]);
    const std::vector<RadarCell> reversed = {cells[1], cells[0]};
    EXPECT_EQ(find_aircraft_cell(reversed, 0, 0), &reversed[0]);
    const std::vector<RadarCell> just_apart = {cell_at(0, 0, 3.0, 0.9), cell_at(0, 0, 3.02, 0.1)};
    EXPECT_EQ(find_aircraft_cell(just_apart, 0, 0), &just_apart[1]);
}

TEST(FindAircraftCell, TheCircleIsTheCellsRadius) {
    const std::vector<RadarCell> cell = {cell_at(12.1 * kNmDeg, 0, 3, 0.5)};  // radius 12
    EXPECT_EQ(find_aircraft_cell(cell, 0, 0), nullptr) << "12.1 nm from a 12 nm cell's centre";
    const std::vector<RadarCell> nearer = {cell_at(11.9 * kNmDeg, 0, 3, 0.5)};
    EXPECT_EQ(find_aircraft_cell(nearer, 0, 0), &nearer[0]);
}

TEST(FindAircraftCell, OnlyRainCellsCount) {
    RadarCell infrared = cell_at(0, 0, 6, 0.9);
    infrared.infrared_field = true;
    RadarCell dry = cell_at(0, 0, 0.99, 0.02);
    dry.precipitation_from_radar = false;
    EXPECT_EQ(find_aircraft_cell(std::vector<RadarCell>{infrared, dry}, 0, 0), nullptr);
    EXPECT_EQ(find_aircraft_cell(std::vector<RadarCell>{}, 0, 0), nullptr);

    // Any one of the three rain signals is enough.
    RadarCell radar = dry;
    radar.precipitation_from_radar = true;
    RadarCell wet = dry;
    wet.precipitation_ratio = 0.021;
    RadarCell level_one = dry;
    level_one.level = 1;
    for (const RadarCell& c : {radar, wet, level_one}) {
        const std::vector<RadarCell> cells = {infrared, c};
        EXPECT_EQ(find_aircraft_cell(cells, 0, 0), &cells[1]);
    }
}

TEST(FindAircraftCell, AnInvalidPositionIsInNoCell) {
    RadarCell huge = cell_at(0, 0, 3, 0.5);
    huge.radius_nm = 100000;
    const std::vector<RadarCell> cells = {huge};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(find_aircraft_cell(cells, 0, 0), &cells[0]);
    EXPECT_EQ(find_aircraft_cell(cells, 90, 180), &cells[0]) << "the range is inclusive";
    EXPECT_EQ(find_aircraft_cell(cells, nan, 0), nullptr);
    EXPECT_EQ(find_aircraft_cell(cells, 0, inf), nullptr);
    EXPECT_EQ(find_aircraft_cell(cells, 90.001, 0), nullptr);
    EXPECT_EQ(find_aircraft_cell(cells, 0, -180.001), nullptr);
}

// ---- distance ----

TEST(HaversineNm, MatchesKnownGreatCircles) {
    // Los Angeles (33°57'N 118°24'W) to New York JFK (40°38'N 73°47'W): 0.623585 radians of arc.
    EXPECT_NEAR(haversine_nm(33 + 57.0 / 60, -(118 + 24.0 / 60), 40 + 38.0 / 60, -(73 + 47.0 / 60)),
                0.623585 * kEarthRadiusNm, 0.01);
    EXPECT_NEAR(haversine_nm(0, 0, 1, 0), kEarthRadiusNm * std::numbers::pi / 180, 1e-9);
    EXPECT_NEAR(haversine_nm(0, 0, 0, 90), kEarthRadiusNm * std::numbers::pi / 2, 1e-9);
    EXPECT_NEAR(haversine_nm(0, 0, 0, 180), kEarthRadiusNm * std::numbers::pi, 1e-6) << "antipodes";
    EXPECT_NEAR(haversine_nm(0, 179.5, 0, -179.5), kEarthRadiusNm * std::numbers::pi / 180, 1e-9)
        << "across the antimeridian";
    EXPECT_EQ(haversine_nm(47.5, -122.3, 47.5, -122.3), 0.0);
    EXPECT_DOUBLE_EQ(haversine_nm(10, 20, -30, 40), haversine_nm(-30, 40, 10, 20));
}

}  // namespace
}  // namespace corvisk
