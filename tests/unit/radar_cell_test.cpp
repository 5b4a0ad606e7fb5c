// Turning one element of a radar weather sync's "cells" or "cloudFields" into a radar record:
// defaults, clamps, which sources the record's values came from, when a cell carries no weather,
// and how reported lightning sharpens a cell.
#include "weather/radar_cell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace corvisk {
namespace {

struct NumberField {
    const char* name;
    double RadarCell::*member;
    double value;
};
struct FlagField {
    const char* name;
    bool RadarCell::*member;
    bool value;
};
#define NUM(field, v) \
    NumberField { #field, &RadarCell::field, v }
#define FLAG(field, v) \
    FlagField { #field, &RadarCell::field, v }

struct ParseCase {
    const char* name;
    const char* element;
    std::vector<NumberField> numbers;
    std::vector<FlagField> flags;
};

void expect_fields(const RadarCell& cell, const ParseCase& c) {
    for (const NumberField& f : c.numbers) {
        if (std::isnan(f.value)) {
            EXPECT_TRUE(std::isnan(cell.*f.member)) << f.name << " in " << c.element;
        } else {
            EXPECT_NEAR(cell.*f.member, f.value, 1e-9) << f.name << " in " << c.element;
        }
    }
    for (const FlagField& f : c.flags) EXPECT_EQ(cell.*f.member, f.value) << f.name << " in " << c.element;
}

std::string case_name(const testing::TestParamInfo<ParseCase>& info) { return info.param.name; }

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---- "cells" ----

TEST(ParseRadarCell, APositionAloneGivesALevelOneRainCellWithEveryDefault) {
    const std::optional<RadarCell> cell = parse_radar_cell(R"({"lat":47.5,"lon":-122.3})");
    ASSERT_TRUE(cell.has_value());
    EXPECT_EQ(cell->latitude_deg, 47.5);
    EXPECT_EQ(cell->longitude_deg, -122.3);
    EXPECT_EQ(cell->report_altitude_m, 0.0);
    EXPECT_EQ(cell->level, 1.0);
    EXPECT_EQ(cell->radius_nm, 12.0);
    EXPECT_TRUE(std::isnan(cell->distance_nm));
    EXPECT_TRUE(std::isnan(cell->bearing_deg));
    EXPECT_EQ(cell->cloud_base_ft_msl, 1500.0);
    EXPECT_EQ(cell->cloud_top_ft_msl, 12000.0);
    EXPECT_EQ(cell->precipitation_ratio, 0.25);
    EXPECT_EQ(cell->cloud_coverage_ratio, 0.0);
    EXPECT_EQ(cell->visibility_sm, 5.0);
    EXPECT_EQ(cell->turbulence_ratio, 0.08);
    EXPECT_FALSE(cell->lightning_observed);
    EXPECT_EQ(cell->lightning_confidence, 0.0);
    EXPECT_FALSE(cell->remote_lightning_cue);
    EXPECT_FALSE(cell->cloud_signal);
    EXPECT_TRUE(cell->precipitation_from_radar) << "no precipitation authority and level >= 1";
    EXPECT_FALSE(cell->cloud_base_from_surface);
    EXPECT_FALSE(cell->cloud_top_from_satellite);
    EXPECT_FALSE(cell->cloud_coverage_from_satellite);
    EXPECT_FALSE(cell->infrared_field);
}

struct RejectCase {
    const char* name;
    const char* element;
};

class ParseRadarCellRejects : public testing::TestWithParam<RejectCase> {};

TEST_P(ParseRadarCellRejects, GivesNothing) { EXPECT_FALSE(parse_radar_cell(GetParam().element).has_value()); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseRadarCellRejects,
    testing::Values(
        RejectCase{"NoLatitude", R"({"lon":-122.3,"level":3})"}, RejectCase{"NoLongitude", R"({"lat":47.5,"level":3})"},
        RejectCase{"LatitudeAbove90", R"({"lat":91,"lon":0})"},
        RejectCase{"LatitudeBelowMinus90", R"({"lat":-90.0001,"lon":0})"},
        RejectCase{"LongitudeAbove180", R"({"lat":0,"lon":180.5})"},
        RejectCase{"LongitudeBelowMinus180", R"({"lat":0,"lon":-181})"},
        RejectCase{"NonNumericLatitude", R"({"lat":"north","lon":0})"},
        RejectCase{"NoSignalAtAll", R"({"lat":47.5,"lon":-122.3,"level":0,"precip":0})"},
        // Each signal just short of its threshold.
        RejectCase{"JustBelowEverySignal",
                   R"({"lat":0,"lon":0,"level":0.999,"precip":0.02,"precipitationAuthority":"surface",)"
                   R"("sc":0.119})"},
        // Sharpening makes the level 4, but the signal tests look at the cell as reported.
        RejectCase{"LightningDoesNotLendASignal", R"({"lat":0,"lon":0,"level":0,"precip":0,"lc":0.9})"},
        RejectCase{"ConvectiveCoreNeedsLevelFive", R"({"lat":0,"lon":0,"level":0,"precip":0,"convectiveCore":true})"},
        RejectCase{"OtherTruthSourceIsNoSignal", R"({"lat":0,"lon":0,"level":0,"precip":0,"truthSource":"pirep"})"}),
    [](const testing::TestParamInfo<RejectCase>& info) { return std::string(info.param.name); });

class ParseRadarCellFields : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseRadarCellFields, ReadsAsStated) {
    const ParseCase& c = GetParam();
    const std::optional<RadarCell> cell = parse_radar_cell(c.element);
    ASSERT_TRUE(cell.has_value()) << c.element;
    expect_fields(*cell, c);
    EXPECT_FALSE(cell->infrared_field);
    EXPECT_EQ(cell->report_altitude_m, 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Position, ParseRadarCellFields,
    testing::Values(ParseCase{"NorthPoleAndDateLine",
                              R"({"lat":90,"lon":180})",
                              {NUM(latitude_deg, 90), NUM(longitude_deg, 180)},
                              {}},
                    ParseCase{"SouthPoleAndDateLine",
                              R"({"lat":-90,"lon":-180})",
                              {NUM(latitude_deg, -90), NUM(longitude_deg, -180)},
                              {}},
                    ParseCase{"LongNames",
                              R"({"latitude":10.5,"longitude":20.5})",
                              {NUM(latitude_deg, 10.5), NUM(longitude_deg, 20.5)},
                              {}},
                    ParseCase{"Lng", R"({"lat":1,"lng":2})", {NUM(longitude_deg, 2)}, {}},
                    ParseCase{"ShortNameWins", R"({"latitude":10,"lat":11,"lon":2})", {NUM(latitude_deg, 11)}, {}}),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    Geometry, ParseRadarCellFields,
    testing::Values(
        ParseCase{"LevelNotClamped", R"({"lat":0,"lon":0,"level":9})", {NUM(level, 9)}, {}},
        ParseCase{"NegativeLevelWithRain", R"({"lat":0,"lon":0,"level":-3,"precip":0.5})", {NUM(level, -3)}, {}},
        ParseCase{"LevelAliases", R"({"lat":0,"lon":0,"l":5,"reflectivityLevel":3})", {NUM(level, 3)}, {}},
        ParseCase{"RadiusBelowFloor", R"({"lat":0,"lon":0,"radiusNm":2})", {NUM(radius_nm, 4)}, {}},
        ParseCase{"RadiusAboveCeiling", R"({"lat":0,"lon":0,"radiusNm":250})", {NUM(radius_nm, 100)}, {}},
        ParseCase{"RadiusShortName", R"({"lat":0,"lon":0,"r":30})", {NUM(radius_nm, 30)}, {}},
        ParseCase{"DistanceAndBearingAsStated",
                  R"({"lat":0,"lon":0,"distanceNm":-5,"bearing":400})",
                  {NUM(distance_nm, -5), NUM(bearing_deg, 400)},
                  {}},
        ParseCase{"DistanceWithoutBearing",
                  R"({"lat":0,"lon":0,"distance_nm":7})",
                  {NUM(distance_nm, 7), NUM(bearing_deg, kNaN)},
                  {}},
        ParseCase{"BaseBelowZero",
                  R"({"lat":0,"lon":0,"cloudBaseFtMSL":-300})",
                  {NUM(cloud_base_ft_msl, 0), NUM(cloud_top_ft_msl, 12000)},
                  {}},
        ParseCase{"BaseAboveCeiling",
                  R"({"lat":0,"lon":0,"b":70000})",
                  {NUM(cloud_base_ft_msl, 60000), NUM(cloud_top_ft_msl, 63000)},
                  {}},
        ParseCase{"DerivedTopAboveHighBase", R"({"lat":0,"lon":0,"b":10000})", {NUM(cloud_top_ft_msl, 13000)}, {}},
        ParseCase{"TopBelowBaseIsRaised",
                  R"({"lat":0,"lon":0,"b":2000,"cloudTopFtMSL":1000})",
                  {NUM(cloud_top_ft_msl, 2500)},
                  {FLAG(cloud_top_from_satellite, false)}},
        ParseCase{"TopCapped", R"({"lat":0,"lon":0,"t":70000})", {NUM(cloud_top_ft_msl, 65000)}, {}},
        // The thickness rule comes after the cap.
        ParseCase{"ThicknessBeatsCap", R"({"lat":0,"lon":0,"b":60000,"t":50000})", {NUM(cloud_top_ft_msl, 60500)}, {}},
        ParseCase{"HintRaisesDerivedTop",
                  R"({"lat":0,"lon":0,"b":2000,"st":40000})",
                  {NUM(cloud_top_ft_msl, 40000)},
                  {FLAG(cloud_top_from_satellite, true), FLAG(cloud_signal, true)}},
        ParseCase{"HintNeverLowersDerivedTop",
                  R"({"lat":0,"lon":0,"satelliteCloudTopFtMSL":5000})",
                  {NUM(cloud_top_ft_msl, 12000)},
                  {FLAG(cloud_top_from_satellite, true)}},
        ParseCase{"HintCapped", R"({"lat":0,"lon":0,"st":90000})", {NUM(cloud_top_ft_msl, 65000)}, {}},
        ParseCase{"StatedTopBeatsHint",
                  R"({"lat":0,"lon":0,"b":2000,"cloudTopFtMSL":20000,"st":40000})",
                  {NUM(cloud_top_ft_msl, 20000)},
                  {FLAG(cloud_top_from_satellite, true), FLAG(cloud_signal, true)}}),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    Weather, ParseRadarCellFields,
    testing::Values(
        ParseCase{"PrecipitationClampedLow", R"({"lat":0,"lon":0,"precip":-0.5})", {NUM(precipitation_ratio, 0)}, {}},
        ParseCase{"PrecipitationClampedHigh", R"({"lat":0,"lon":0,"p":1.5})", {NUM(precipitation_ratio, 1)}, {}},
        ParseCase{"CoverageClamped", R"({"lat":0,"lon":0,"cloudCoverage":1.4})", {NUM(cloud_coverage_ratio, 1)}, {}},
        ParseCase{"CoverageFromSatelliteConfidence",
                  R"({"lat":0,"lon":0,"satelliteCloudConfidence":0.5})",
                  {NUM(cloud_coverage_ratio, 0.5)},
                  {FLAG(cloud_signal, true)}},
        ParseCase{"CoverageKeyBeatsSatelliteConfidence",
                  R"({"lat":0,"lon":0,"satelliteCloudConfidence":0.5,"cloudCoverageRatio":0.2})",
                  {NUM(cloud_coverage_ratio, 0.2)},
                  {}},
        ParseCase{"ColdRatioIsSignalNotCoverage",
                  R"({"lat":47.5,"lon":-122.3,"level":0,"precip":0,"infraredColdRatio":0.2})",
                  {NUM(cloud_coverage_ratio, 0), NUM(level, 0)},
                  {FLAG(cloud_signal, true), FLAG(precipitation_from_radar, false)}},
        ParseCase{"SatelliteConfidenceAtThreshold",
                  R"({"lat":0,"lon":0,"level":0,"precip":0,"sc":0.12})",
                  {},
                  {FLAG(cloud_signal, true)}},
        ParseCase{"VisibilityClampedLow", R"({"lat":0,"lon":0,"visibilitySM":0.01})", {NUM(visibility_sm, 0.1)}, {}},
        ParseCase{"VisibilityClampedHigh", R"({"lat":0,"lon":0,"v":80})", {NUM(visibility_sm, 50)}, {}},
        ParseCase{"TurbulenceClampedLow", R"({"lat":0,"lon":0,"turbulence":-1})", {NUM(turbulence_ratio, 0)}, {}},
        ParseCase{"TurbulenceClampedHigh", R"({"lat":0,"lon":0,"u":2})", {NUM(turbulence_ratio, 1)}, {}}),
    case_name);

// Which source each value came from, and what counts as cloud or rain evidence.
INSTANTIATE_TEST_SUITE_P(
    Authority, ParseRadarCellFields,
    testing::Values(ParseCase{"SurfacePrecipitationAuthority",
                              R"({"lat":0,"lon":0,"level":3,"precipitationAuthority":"surface"})",
                              {},
                              {FLAG(precipitation_from_radar, false)}},
                    ParseCase{"RadarAuthorityAnyCase",
                              R"({"lat":0,"lon":0,"level":0,"precip_authority":"NEXRAD Radar"})",
                              {},
                              {FLAG(precipitation_from_radar, true)}},
                    ParseCase{"TruthSourceRadarOverridesAuthority",
                              R"({"lat":0,"lon":0,"precipAuthority":"surface","truthSource":"radar_mosaic"})",
                              {},
                              {FLAG(precipitation_from_radar, true), FLAG(cloud_signal, false)}},
                    ParseCase{"NoAuthorityBelowLevelOne",
                              R"({"lat":0,"lon":0,"level":0.99,"precip":0.5})",
                              {},
                              {FLAG(precipitation_from_radar, false)}},
                    ParseCase{"NoAuthorityAtLevelOne",
                              R"({"lat":0,"lon":0,"level":1,"precip":0})",
                              {},
                              {FLAG(precipitation_from_radar, true)}},
                    ParseCase{"SurfaceCloudBase",
                              R"({"lat":0,"lon":0,"cloudBaseAuthority":"METAR Surface obs"})",
                              {},
                              {FLAG(cloud_base_from_surface, true)}},
                    ParseCase{"InfraredCloudTop",
                              R"({"lat":0,"lon":0,"cloud_top_authority":"goes-INFRARED"})",
                              {},
                              {FLAG(cloud_top_from_satellite, true), FLAG(cloud_signal, false)}},
                    ParseCase{"SatelliteCoverage",
                              R"({"lat":0,"lon":0,"cloudCoverageAuthority":"Satellite"})",
                              {},
                              {FLAG(cloud_coverage_from_satellite, true)}},
                    ParseCase{"RadarCoverageIsNotSatellite",
                              R"({"lat":0,"lon":0,"cloud_coverage_authority":"radar"})",
                              {},
                              {FLAG(cloud_coverage_from_satellite, false)}},
                    ParseCase{"TruthSourceEndingInCapitalIr",
                              R"({"lat":0,"lon":0,"level":0,"precip":0,"truthSource":"GOES_IR"})",
                              {},
                              {FLAG(cloud_signal, true), FLAG(remote_lightning_cue, false)}},
                    ParseCase{"TruthSourceSatellite",
                              R"({"lat":0,"lon":0,"level":0,"precip":0,"source":"Satellite"})",
                              {},
                              {FLAG(cloud_signal, true)}},
                    ParseCase{"TruthSourceMetarLightning",
                              R"({"lat":0,"lon":0,"level":0,"precip":0,"truth_source":"METAR_LIGHTNING"})",
                              {},
                              {FLAG(cloud_signal, true), FLAG(remote_lightning_cue, true)}},
                    ParseCase{"LightningRemarksCueOverridden",
                              R"({"lat":0,"lon":0,"truthSource":"lightning_remarks","rl":false})",
                              {},
                              {FLAG(cloud_signal, true), FLAG(remote_lightning_cue, false)}},
                    ParseCase{"RemoteCueWithoutLightningSource",
                              R"({"lat":0,"lon":0,"distantLightningOnly":true})",
                              {},
                              {FLAG(remote_lightning_cue, true), FLAG(lightning_observed, false)}},
                    ParseCase{"InferredCloudSupport",
                              R"({"lat":0,"lon":0,"level":0,"precip":0,"satelliteCloudSupportInferred":true})",
                              {},
                              {FLAG(cloud_signal, true)}},
                    ParseCase{"ConvectiveCoreAtLevelFive",
                              R"({"lat":0,"lon":0,"level":5,"extremeCore":true})",
                              {},
                              {FLAG(cloud_signal, true)}},
                    ParseCase{"ConvectiveCoreBelowLevelFive",
                              R"({"lat":0,"lon":0,"level":4.99,"cc":true})",
                              {},
                              {FLAG(cloud_signal, false)}},
                    ParseCase{"RainJustAboveTrace",
                              R"({"lat":0,"lon":0,"level":0,"precip":0.021})",
                              {NUM(precipitation_ratio, 0.021)},
                              {FLAG(precipitation_from_radar, false), FLAG(cloud_signal, false)}},
                    // The authority test uses the level as reported, not the sharpened one.
                    ParseCase{"RadarAuthorityUsesLevelBeforeLightning",
                              R"({"lat":0,"lon":0,"level":0.5,"precip":0.5,"lc":0.9})",
                              {NUM(level, 4)},
                              {FLAG(precipitation_from_radar, false), FLAG(lightning_observed, true)}}),
    case_name);

// Lightning confidence 0.3 becomes 0.65: coverage >= 0.917, turbulence >= 0.695, rain >= 0.863,
// visibility <= 0.88 sm; 0.9 gives 0.962, 0.77, 0.918 and 0.68.
INSTANTIATE_TEST_SUITE_P(
    Lightning, ParseRadarCellFields,
    testing::Values(
        ParseCase{"ConfidenceImpliesObserved",
                  R"({"lat":0,"lon":0,"lightningConfidence":0.3})",
                  {NUM(lightning_confidence, 0.65), NUM(level, 4), NUM(cloud_coverage_ratio, 0.917),
                   NUM(turbulence_ratio, 0.695), NUM(precipitation_ratio, 0.863), NUM(visibility_sm, 0.88),
                   NUM(cloud_top_ft_msl, 30000)},
                  {FLAG(lightning_observed, true), FLAG(remote_lightning_cue, false)}},
        ParseCase{"RemoteLightningKeepsRainAndViewMild",
                  R"({"lat":0,"lon":0,"lightningConfidence":0.3,"rl":true})",
                  {NUM(lightning_confidence, 0.65), NUM(level, 4), NUM(cloud_coverage_ratio, 0.917),
                   NUM(turbulence_ratio, 0.45), NUM(precipitation_ratio, 0.18), NUM(visibility_sm, 8)},
                  {FLAG(lightning_observed, true), FLAG(remote_lightning_cue, true)}},
        ParseCase{"RemoteLightningDoesNotRaiseRain",
                  R"({"lat":0,"lon":0,"lc":0.3,"rl":true,"precip":0.1,"v":20,"u":0.2})",
                  {NUM(precipitation_ratio, 0.1), NUM(visibility_sm, 20), NUM(turbulence_ratio, 0.45)},
                  {}},
        ParseCase{"ConfidenceAtThresholdIsNotObserved",
                  R"({"lat":0,"lon":0,"lc":0.05})",
                  {NUM(lightning_confidence, 0.05), NUM(level, 1), NUM(cloud_top_ft_msl, 12000)},
                  {FLAG(lightning_observed, false)}},
        ParseCase{"HighConfidence",
                  R"({"lat":0,"lon":0,"lc":0.9})",
                  {NUM(lightning_confidence, 0.9), NUM(cloud_coverage_ratio, 0.962), NUM(turbulence_ratio, 0.77),
                   NUM(precipitation_ratio, 0.918), NUM(visibility_sm, 0.68)},
                  {FLAG(lightning_observed, true)}},
        ParseCase{"FullConfidence",
                  R"({"lat":0,"lon":0,"lc":1.7})",
                  {NUM(lightning_confidence, 1), NUM(cloud_coverage_ratio, 0.98), NUM(turbulence_ratio, 0.8),
                   NUM(precipitation_ratio, 0.94), NUM(visibility_sm, 0.6)},
                  {}},
        ParseCase{"ObservedWithoutConfidence",
                  R"({"lat":0,"lon":0,"hasLightning":true})",
                  {NUM(lightning_confidence, 0.65), NUM(level, 4)},
                  {FLAG(lightning_observed, true)}},
        ParseCase{"ObservedFalseOverridesConfidence",
                  R"({"lat":0,"lon":0,"lo":false,"lc":0.9})",
                  {NUM(lightning_confidence, 0.9), NUM(level, 1), NUM(precipitation_ratio, 0.25)},
                  {FLAG(lightning_observed, false)}},
        ParseCase{"StrongerValuesKept",
                  R"({"lat":0,"lon":0,"lo":true,"level":6,"p":0.95,"v":0.5,"c":1,"u":0.9})",
                  {NUM(level, 6), NUM(precipitation_ratio, 0.95), NUM(visibility_sm, 0.5), NUM(cloud_coverage_ratio, 1),
                   NUM(turbulence_ratio, 0.9)},
                  {}},
        ParseCase{
            "HighBaseRaisesTopFurther", R"({"lat":0,"lon":0,"lo":true,"b":15000})", {NUM(cloud_top_ft_msl, 35000)}, {}},
        ParseCase{"SatelliteTopNotRaised",
                  R"({"lat":0,"lon":0,"lo":true,"cloudTopAuthority":"satellite"})",
                  {NUM(cloud_top_ft_msl, 12000)},
                  {}},
        ParseCase{
            "HintedTopNotRaised", R"({"lat":0,"lon":0,"lo":true,"st":25000})", {NUM(cloud_top_ft_msl, 25000)}, {}}),
    case_name);

// ---- "cloudFields" ----

TEST(ParseCloudField, APositionAloneGivesAThinInfraredFieldWithEveryFixedValue) {
    const std::optional<RadarCell> field = parse_cloud_field(R"({"lat":10,"lon":20})");
    ASSERT_TRUE(field.has_value());
    EXPECT_EQ(field->latitude_deg, 10.0);
    EXPECT_EQ(field->longitude_deg, 20.0);
    EXPECT_EQ(field->report_altitude_m, 0.0);
    EXPECT_EQ(field->level, 0.1);
    EXPECT_EQ(field->radius_nm, 14.0);
    EXPECT_TRUE(std::isnan(field->distance_nm));
    EXPECT_TRUE(std::isnan(field->bearing_deg));
    EXPECT_EQ(field->cloud_base_ft_msl, 2500.0);
    EXPECT_EQ(field->cloud_top_ft_msl, 6500.0);
    EXPECT_EQ(field->precipitation_ratio, 0.0);
    EXPECT_EQ(field->cloud_coverage_ratio, 0.35);
    EXPECT_EQ(field->visibility_sm, 50.0);
    EXPECT_EQ(field->turbulence_ratio, 0.0);
    EXPECT_FALSE(field->lightning_observed);
    EXPECT_EQ(field->lightning_confidence, 0.0);
    EXPECT_FALSE(field->remote_lightning_cue);
    EXPECT_TRUE(field->cloud_signal);
    EXPECT_FALSE(field->precipitation_from_radar);
    EXPECT_FALSE(field->cloud_base_from_surface);
    EXPECT_TRUE(field->cloud_top_from_satellite);
    EXPECT_TRUE(field->cloud_coverage_from_satellite);
    EXPECT_TRUE(field->infrared_field);
}

class ParseCloudFieldRejects : public testing::TestWithParam<RejectCase> {};

TEST_P(ParseCloudFieldRejects, GivesNothing) { EXPECT_FALSE(parse_cloud_field(GetParam().element).has_value()); }

INSTANTIATE_TEST_SUITE_P(Cases, ParseCloudFieldRejects,
                         testing::Values(RejectCase{"NoLatitude", R"({"lon":20,"stormVisual":true})"},
                                         RejectCase{"NoLongitude", R"({"lat":10})"},
                                         RejectCase{"LatitudeOutOfRange", R"({"lat":-90.5,"lon":20})"},
                                         RejectCase{"LongitudeOutOfRange", R"({"lat":10,"lon":181})"}),
                         [](const testing::TestParamInfo<RejectCase>& info) { return std::string(info.param.name); });

class ParseCloudFieldFields : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseCloudFieldFields, ReadsAsStated) {
    const ParseCase& c = GetParam();
    const std::optional<RadarCell> field = parse_cloud_field(c.element);
    ASSERT_TRUE(field.has_value()) << c.element;
    expect_fields(*field, c);
    EXPECT_TRUE(field->infrared_field);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCloudFieldFields,
    testing::Values(
        ParseCase{"StormVisual",
                  R"({"lat":10,"lon":20,"stormVisual":true})",
                  {NUM(level, 4), NUM(cloud_base_ft_msl, 2500), NUM(cloud_top_ft_msl, 30000),
                   NUM(cloud_coverage_ratio, 0.94)},
                  {}},
        ParseCase{"ConvectiveCoreAlias",
                  R"({"lat":10,"lon":20,"convective_core":true,"b":15000})",
                  {NUM(level, 4), NUM(cloud_top_ft_msl, 35000)},
                  {}},
        ParseCase{"ConvectiveKeepsHigherLevel",
                  R"({"lat":10,"lon":20,"convectiveVisual":true,"level":5})",
                  {NUM(level, 5)},
                  {}},
        ParseCase{"ConvectiveStatedCoverage",
                  R"({"lat":10,"lon":20,"storm_visual":true,"ir":0.2})",
                  {NUM(cloud_coverage_ratio, 0.2)},
                  {}},
        // Never rejected for lack of signal.
        ParseCase{
            "LevelZeroRaisedToFloor", R"({"lat":0,"lon":0,"level":0})", {NUM(level, 0.1)}, {FLAG(cloud_signal, true)}},
        ParseCase{"LevelCapped", R"({"lat":0,"lon":0,"l":9})", {NUM(level, 6)}, {}},
        ParseCase{"RadiusBelowFloor", R"({"lat":0,"lon":0,"radiusNm":2})", {NUM(radius_nm, 6)}, {}},
        ParseCase{"RadiusAboveCeiling", R"({"lat":0,"lon":0,"radius_nm":200})", {NUM(radius_nm, 100)}, {}},
        ParseCase{"BaseBelowZero",
                  R"({"lat":0,"lon":0,"cloudBaseFt":-1})",
                  {NUM(cloud_base_ft_msl, 0), NUM(cloud_top_ft_msl, 4000)},
                  {}},
        ParseCase{"BaseAboveCeiling",
                  R"({"lat":0,"lon":0,"b":62000})",
                  {NUM(cloud_base_ft_msl, 60000), NUM(cloud_top_ft_msl, 64000)},
                  {}},
        ParseCase{"TopBelowBaseIsRaised", R"({"lat":0,"lon":0,"t":1000})", {NUM(cloud_top_ft_msl, 3000)}, {}},
        ParseCase{"TopCapped", R"({"lat":0,"lon":0,"cloudTopFtMSL":70000})", {NUM(cloud_top_ft_msl, 65000)}, {}},
        ParseCase{
            "ColdRatioIsCoverage", R"({"lat":0,"lon":0,"infraredColdRatio":1.3})", {NUM(cloud_coverage_ratio, 1)}, {}},
        ParseCase{"IrIsCoverage", R"({"lat":0,"lon":0,"ir":0.6})", {NUM(cloud_coverage_ratio, 0.6)}, {}},
        // Only the keys of a cloud field are read; a cell's weather keys change nothing.
        ParseCase{"CellKeysIgnored",
                  R"({"lat":0,"lon":0,"precip":0.9,"v":1,"u":0.9,"lc":1,"lo":true,"rl":true,"distanceNm":3,)"
                  R"("cloudBaseAuthority":"surface"})",
                  {NUM(precipitation_ratio, 0), NUM(visibility_sm, 50), NUM(turbulence_ratio, 0),
                   NUM(lightning_confidence, 0), NUM(distance_nm, kNaN)},
                  {FLAG(lightning_observed, false), FLAG(remote_lightning_cue, false),
                   FLAG(cloud_base_from_surface, false)}}),
    case_name);

}  // namespace
}  // namespace corvisk
