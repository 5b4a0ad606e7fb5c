// The METAR decoder of corvisk-cli, on real-world reports: every field it reads, and the faults it
// names.
#include "corvisk-cli/metar.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace corvisk::cli {
namespace {

constexpr double kLight = kLightPrecipitation;
constexpr double kModerate = kModeratePrecipitation;
constexpr double kHeavy = kHeavyPrecipitation;

void expect_number(std::string_view field, const std::optional<double>& got, const std::optional<double>& want) {
    ASSERT_EQ(got.has_value(), want.has_value()) << field << (want ? " missing" : " unexpected: ") << got.value_or(0);
    if (want) {
        EXPECT_NEAR(*got, *want, 1e-9) << field;
    }
}

MetarCloudLayer layer(std::string cover, double base_ft_agl, double coverage) {
    return MetarCloudLayer{std::move(cover), base_ft_agl, coverage};
}

struct DecodeCase {
    const char* name;
    std::string_view metar;
    MetarReport expected;  // its text, when empty, is the METAR as given
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DecodeMetar : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeMetar, ReadsEveryField) {
    const DecodeCase& c = GetParam();
    std::string error;
    const auto report = decode_metar(c.metar, error);
    ASSERT_TRUE(report.has_value()) << error;
    const MetarReport& want = c.expected;
    EXPECT_EQ(report->station, want.station);
    EXPECT_EQ(report->text, want.text.empty() ? std::string(c.metar) : want.text);
    expect_number("wind_direction_deg", report->wind_direction_deg, want.wind_direction_deg);
    expect_number("wind_speed_kt", report->wind_speed_kt, want.wind_speed_kt);
    expect_number("wind_gust_kt", report->wind_gust_kt, want.wind_gust_kt);
    expect_number("wind_speed_mps", report->wind_speed_mps, want.wind_speed_mps);
    expect_number("wind_gust_mps", report->wind_gust_mps, want.wind_gust_mps);
    expect_number("visibility_sm", report->visibility_sm, want.visibility_sm);
    expect_number("visibility_m", report->visibility_m, want.visibility_m);
    expect_number("temperature_c", report->temperature_c, want.temperature_c);
    expect_number("dewpoint_c", report->dewpoint_c, want.dewpoint_c);
    expect_number("altimeter_in_hg", report->altimeter_in_hg, want.altimeter_in_hg);
    expect_number("qnh_hpa", report->qnh_hpa, want.qnh_hpa);
    EXPECT_EQ(report->cloud_layers, want.cloud_layers);
    expect_number("ceiling_ft_agl", report->ceiling_ft_agl, want.ceiling_ft_agl);
    EXPECT_EQ(report->ceiling_is_vertical_visibility, want.ceiling_is_vertical_visibility);
    expect_number("precipitation_ratio", report->precipitation_ratio, want.precipitation_ratio);
    expect_number("snow_ratio", report->snow_ratio, want.snow_ratio);
    expect_number("hail_ratio", report->hail_ratio, want.hail_ratio);
}

INSTANTIATE_TEST_SUITE_P(
    RealReports, DecodeMetar,
    testing::Values(
        DecodeCase{"us_gusts_three_layers_remarks_ignored",
                   "METAR KSFO 121856Z 28012G20KT 10SM FEW050 SCT120 BKN250 15/10 A2992 RMK AO2 SLP132 T01500100",
                   {.station = "KSFO",
                    .wind_direction_deg = 280,
                    .wind_speed_kt = 12,
                    .wind_gust_kt = 20,
                    .visibility_sm = 10,
                    .temperature_c = 15,
                    .dewpoint_c = 10,
                    .altimeter_in_hg = 29.92,
                    .cloud_layers = {layer("FEW", 5000, 0.2), layer("SCT", 12000, 0.45), layer("BKN", 25000, 0.75)},
                    .ceiling_ft_agl = 25000,
                    .precipitation_ratio = 0}},
        DecodeCase{"icao_auto_variable_sector_light_rain_trend_ignored",
                   "METAR EGLL 121850Z AUTO 24015G25KT 210V280 9999 -RA BKN012 OVC020 12/10 Q1008 TEMPO 4000 RA",
                   {.station = "EGLL",
                    .wind_direction_deg = 240,
                    .wind_speed_kt = 15,
                    .wind_gust_kt = 25,
                    .visibility_m = 9999,
                    .temperature_c = 12,
                    .dewpoint_c = 10,
                    .qnh_hpa = 1008,
                    .cloud_layers = {layer("BKN", 1200, 0.75), layer("OVC", 2000, 1.0)},
                    .ceiling_ft_agl = 1200,
                    .precipitation_ratio = kLight}},
        DecodeCase{"cavok_variable_wind_minus_temperatures",
                   "LFPG 121830Z VRB02KT CAVOK M05/M10 Q1030 NOSIG",
                   {.station = "LFPG",
                    .wind_speed_kt = 2,
                    .visibility_m = 10000,
                    .temperature_c = -5,
                    .dewpoint_c = -10,
                    .qnh_hpa = 1030,
                    .precipitation_ratio = 0}},
        DecodeCase{"calm_mixed_fraction_runway_range_vertical_visibility",
                   "KJFK 121851Z 00000KT 1 1/2SM R04R/2600FT BR VV002 M01/M02 A3001 RMK AO2 SLP163",
                   {.station = "KJFK",
                    .wind_direction_deg = 0,
                    .wind_speed_kt = 0,
                    .visibility_sm = 1.5,
                    .temperature_c = -1,
                    .dewpoint_c = -2,
                    .altimeter_in_hg = 30.01,
                    .cloud_layers = {layer("VV", 200, 1.0)},
                    .ceiling_ft_agl = 200,
                    .ceiling_is_vertical_visibility = true,
                    .precipitation_ratio = 0}},
        DecodeCase{"metres_per_second_freezing_fog_runway_state",
                   "UUEE 121830Z 27005G10MPS 0800 R24/P1500N FZFG VV001 M08/M09 Q1022 R24/290050 NOSIG",
                   {.station = "UUEE",
                    .wind_direction_deg = 270,
                    .wind_speed_mps = 5,
                    .wind_gust_mps = 10,
                    .visibility_m = 800,
                    .temperature_c = -8,
                    .dewpoint_c = -9,
                    .qnh_hpa = 1022,
                    .cloud_layers = {layer("VV", 100, 1.0)},
                    .ceiling_ft_agl = 100,
                    .ceiling_is_vertical_visibility = true,
                    .precipitation_ratio = 0}},
        // Blowing snow is lifted from the ground, not falling: only -SN counts.
        DecodeCase{"speci_light_snow_blowing_snow_less_than_a_quarter_mile",
                   "SPECI KDEN 121853Z 36015G28KT M1/4SM -SN BLSN FZFG OVC002 M10/M11 A2990 RMK AO2 PK WND 36030/1840",
                   {.station = "KDEN",
                    .wind_direction_deg = 360,
                    .wind_speed_kt = 15,
                    .wind_gust_kt = 28,
                    .visibility_sm = 0.25,
                    .temperature_c = -10,
                    .dewpoint_c = -11,
                    .altimeter_in_hg = 29.90,
                    .cloud_layers = {layer("OVC", 200, 1.0)},
                    .ceiling_ft_agl = 200,
                    .precipitation_ratio = 0,
                    .snow_ratio = kLight}},
        DecodeCase{"thunderstorm_heavy_rain_cumulonimbus",
                   "KMIA 121853Z 09012KT 2SM +TSRA BKN015CB OVC040 24/22 A2995 RMK AO2 LTG DSNT",
                   {.station = "KMIA",
                    .wind_direction_deg = 90,
                    .wind_speed_kt = 12,
                    .visibility_sm = 2,
                    .temperature_c = 24,
                    .dewpoint_c = 22,
                    .altimeter_in_hg = 29.95,
                    .cloud_layers = {layer("BKN", 1500, 0.75), layer("OVC", 4000, 1.0)},
                    .ceiling_ft_agl = 1500,
                    .precipitation_ratio = kHeavy}},
        DecodeCase{"light_freezing_rain_and_ice_pellets",
                   "KORD 121851Z VRB04KT 3/4SM -FZRA PL BR OVC008 M01/M02 A2978 RMK AO2 P0003",
                   {.station = "KORD",
                    .wind_speed_kt = 4,
                    .visibility_sm = 0.75,
                    .temperature_c = -1,
                    .dewpoint_c = -2,
                    .altimeter_in_hg = 29.78,
                    .cloud_layers = {layer("OVC", 800, 1.0)},
                    .ceiling_ft_agl = 800,
                    .precipitation_ratio = kLight,
                    .hail_ratio = kModerate}},
        // Showers in the vicinity are not at the station.
        DecodeCase{"drizzle_and_showers_in_the_vicinity",
                   "EHAM 121825Z 22018KT 4000 DZ VCSH BKN006 OVC010 09/08 Q1004 BECMG 6000",
                   {.station = "EHAM",
                    .wind_direction_deg = 220,
                    .wind_speed_kt = 18,
                    .visibility_m = 4000,
                    .temperature_c = 9,
                    .dewpoint_c = 8,
                    .qnh_hpa = 1004,
                    .cloud_layers = {layer("BKN", 600, 0.75), layer("OVC", 1000, 1.0)},
                    .ceiling_ft_agl = 600,
                    .precipitation_ratio = kModerate}},
        DecodeCase{"hail_and_rain_in_a_squall",
                   "KDFW 121853Z 27025G45KT 1/2SM +TSGRRA SQ BKN020CB 22/18 A2960 RMK AO2 GR 1 3/4",
                   {.station = "KDFW",
                    .wind_direction_deg = 270,
                    .wind_speed_kt = 25,
                    .wind_gust_kt = 45,
                    .visibility_sm = 0.5,
                    .temperature_c = 22,
                    .dewpoint_c = 18,
                    .altimeter_in_hg = 29.60,
                    .cloud_layers = {layer("BKN", 2000, 0.75)},
                    .ceiling_ft_agl = 2000,
                    .precipitation_ratio = kHeavy,
                    .hail_ratio = kHeavy}},
        DecodeCase{"light_snow_in_metres_per_second",
                   "ZBAA 121800Z 02004MPS 1500 -SN BR SCT010 OVC030 M03/M05 Q1020 NOSIG",
                   {.station = "ZBAA",
                    .wind_direction_deg = 20,
                    .wind_speed_mps = 4,
                    .visibility_m = 1500,
                    .temperature_c = -3,
                    .dewpoint_c = -5,
                    .qnh_hpa = 1020,
                    .cloud_layers = {layer("SCT", 1000, 0.45), layer("OVC", 3000, 1.0)},
                    .ceiling_ft_agl = 3000,
                    .precipitation_ratio = 0,
                    .snow_ratio = kLight}},
        DecodeCase{"auto_no_clouds_detected_no_directional_variation",
                   "EDDM 121820Z AUTO 06008KT 9999NDV NCD 18/04 Q1019",
                   {.station = "EDDM",
                    .wind_direction_deg = 60,
                    .wind_speed_kt = 8,
                    .visibility_m = 9999,
                    .temperature_c = 18,
                    .dewpoint_c = 4,
                    .qnh_hpa = 1019,
                    .precipitation_ratio = 0}},
        DecodeCase{"dew_point_missing_station_with_digits",
                   "K1V4 121853Z AUTO 18005KT 10SM CLR 22/ A3002 RMK AO1",
                   {.station = "K1V4",
                    .wind_direction_deg = 180,
                    .wind_speed_kt = 5,
                    .visibility_sm = 10,
                    .temperature_c = 22,
                    .altimeter_in_hg = 30.02,
                    .precipitation_ratio = 0}},
        // Weather not observed ("//") says nothing about precipitation; slashed clouds have no height.
        DecodeCase{"auto_groups_not_observed",
                   "EGPD 121820Z AUTO 19010KT 9999 // FEW015/// //////CB 10/08 Q1001",
                   {.station = "EGPD",
                    .wind_direction_deg = 190,
                    .wind_speed_kt = 10,
                    .visibility_m = 9999,
                    .temperature_c = 10,
                    .dewpoint_c = 8,
                    .qnh_hpa = 1001,
                    .cloud_layers = {layer("FEW", 1500, 0.2)}}},
        DecodeCase{"correction_directional_visibility_recent_rain_minus_zero",
                   "METAR COR LEMD 121830Z 33008KT 290V360 6000 1500SW -SHRA SCT020TCU BKN030 M00/M02 Q1016 RERA",
                   {.station = "LEMD",
                    .wind_direction_deg = 330,
                    .wind_speed_kt = 8,
                    .visibility_m = 6000,
                    .temperature_c = 0,
                    .dewpoint_c = -2,
                    .qnh_hpa = 1016,
                    .cloud_layers = {layer("SCT", 2000, 0.45), layer("BKN", 3000, 0.75)},
                    .ceiling_ft_agl = 3000,
                    .precipitation_ratio = kLight}},
        // "0000" is less than 50 m; VV000 a ceiling on the ground.
        DecodeCase{"zero_visibility_fog",
                   "EGKK 121820Z 00000KT 0000 FG VV000 05/05 Q1025",
                   {.station = "EGKK",
                    .wind_direction_deg = 0,
                    .wind_speed_kt = 0,
                    .visibility_m = 50,
                    .temperature_c = 5,
                    .dewpoint_c = 5,
                    .qnh_hpa = 1025,
                    .cloud_layers = {layer("VV", 0, 1.0)},
                    .ceiling_ft_agl = 0,
                    .ceiling_is_vertical_visibility = true,
                    .precipitation_ratio = 0}},
        DecodeCase{"wind_shear_on_a_runway",
                   "LPPT 121830Z 35015KT 9999 FEW020 22/14 Q1018 WS R03 NOSIG",
                   {.station = "LPPT",
                    .wind_direction_deg = 350,
                    .wind_speed_kt = 15,
                    .visibility_m = 9999,
                    .temperature_c = 22,
                    .dewpoint_c = 14,
                    .qnh_hpa = 1018,
                    .cloud_layers = {layer("FEW", 2000, 0.2)},
                    .precipitation_ratio = 0}},
        DecodeCase{"kilometres_per_hour",
                   "UTTT 121830Z 31018G36KMH 9999 SCT040 25/05 Q1010 WS ALL RWY",
                   {.station = "UTTT",
                    .wind_direction_deg = 310,
                    .wind_speed_mps = 5,
                    .wind_gust_mps = 10,
                    .visibility_m = 9999,
                    .temperature_c = 25,
                    .dewpoint_c = 5,
                    .qnh_hpa = 1010,
                    .cloud_layers = {layer("SCT", 4000, 0.45)},
                    .precipitation_ratio = 0}},
        // Every layer is kept (the message takes three); the ceiling is the lowest broken one.
        DecodeCase{"five_layers",
                   "KATL 121852Z 18010KT 10SM FEW015 SCT040 SCT080 BKN120 OVC250 28/20 A2998",
                   {.station = "KATL",
                    .wind_direction_deg = 180,
                    .wind_speed_kt = 10,
                    .visibility_sm = 10,
                    .temperature_c = 28,
                    .dewpoint_c = 20,
                    .altimeter_in_hg = 29.98,
                    .cloud_layers = {layer("FEW", 1500, 0.2), layer("SCT", 4000, 0.45), layer("SCT", 8000, 0.45),
                                     layer("BKN", 12000, 0.75), layer("OVC", 25000, 1.0)},
                    .ceiling_ft_agl = 12000,
                    .precipitation_ratio = 0}},
        DecodeCase{"lower_case_and_loose_blanks",
                   "  kbos 121854z\t09010kt 10sm few250 20/10\n a3005 \n",
                   {.station = "KBOS",
                    .text = "KBOS 121854Z 09010KT 10SM FEW250 20/10 A3005",
                    .wind_direction_deg = 90,
                    .wind_speed_kt = 10,
                    .visibility_sm = 10,
                    .temperature_c = 20,
                    .dewpoint_c = 10,
                    .altimeter_in_hg = 30.05,
                    .cloud_layers = {layer("FEW", 25000, 0.2)},
                    .precipitation_ratio = 0}}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    std::string_view metar;
    std::string error;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class DecodeMetarRefuses : public testing::TestWithParam<RefusedCase> {};

TEST_P(DecodeMetarRefuses, NamingTheFault) {
    std::string error;
    EXPECT_FALSE(decode_metar(GetParam().metar, error).has_value());
    EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeMetarRefuses,
    testing::Values(
        RefusedCase{"empty", " \t\n", "the METAR is empty"}, RefusedCase{"type_only", "METAR", "no station identifier"},
        RefusedCase{"time_first", "121856Z KSFO 28012KT",
                    "no station identifier: '121856Z' is not four letters or digits"},
        RefusedCase{"three_letter_station", "SFO 121856Z 28012KT",
                    "no station identifier: 'SFO' is not four letters or digits"},
        RefusedCase{"unknown_group", "KSFO 121856Z 28012KT 10SM XYZZY 15/10 A2992", "unknown group 'XYZZY'"},
        RefusedCase{"unknown_before_remarks_only", "KSFO 121856Z 28012KT 10SM FEW050 15/10 A2992 SLP132 RMK AO2",
                    "unknown group 'SLP132'"},
        RefusedCase{"missing_report", "KSFO 121856Z NIL", "unknown group 'NIL'"},
        RefusedCase{"whole_miles_without_fraction", "KSFO 121856Z 28012KT 1 BKN010", "unknown group '1'"},
        RefusedCase{"wind_direction_over_360", "KSFO 121856Z 40012KT 10SM", "unknown group '40012KT'"},
        RefusedCase{"unknown_weather_code", "KSFO 121856Z 28012KT 10SM -XXRA", "unknown group '-XXRA'"},
        RefusedCase{"one_digit_temperature", "KSFO 121856Z 28012KT 10SM 5/3", "unknown group '5/3'"},
        RefusedCase{"cloud_height_of_two_digits", "KSFO 121856Z 28012KT 10SM BKN12", "unknown group 'BKN12'"},
        RefusedCase{"second_wind", "KSFO 121856Z 28012KT 27010KT", "a second wind group '27010KT'"},
        RefusedCase{"second_visibility", "KSFO 121856Z 28012KT 10SM 9999", "a second visibility group '9999'"},
        RefusedCase{"second_altimeter", "KSFO 121856Z A2992 A2993", "a second altimeter group 'A2993'"},
        RefusedCase{"wind_shear_without_runway", "KSFO 121856Z 28012KT WS", "wind shear group 'WS' without a runway"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvisk::cli
