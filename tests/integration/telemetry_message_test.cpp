// The telemetry message as the tablet receives it: exact text, sequence, value reads and the
// simulator clock, against the in-process simulator.
#include <gmock/gmock.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

#include "plugin_fixture.h"
#include "telemetry/fields.h"
#include "telemetry_fixture.h"

namespace corvisk::testing {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

int current_utc_year() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    return tm.tm_year + 1900;
}

// Every value of the message set to something recognisable, with two rows whose datarefs the
// simulator lacks.
void shape_known_aircraft() {
    // X-Plane serves its double position datarefs to float readers as well.
    for (const char* path : {"sim/flightmodel/position/latitude", "sim/flightmodel/position/longitude",
                             "sim/flightmodel/position/elevation"}) {
        simhost::define_dataref(path, xplmType_Float | xplmType_Double, 1, false);
    }
    simhost::set_value("sim/flightmodel/position/latitude", {47.5});
    simhost::set_value("sim/flightmodel/position/longitude", {-122.25});
    simhost::set_value("sim/flightmodel/position/elevation", {100});
    define_float("sim/flightmodel/position/psi", 90.5);
    define_float("sim/flightmodel/position/groundspeed", 10);
    define_float("sim/flightmodel/position/vh_ind_fpm", -500);
    define_float("sim/flightmodel/position/hpath", 92.25);
    define_float("sim/flightmodel/position/theta", 2.5);
    define_float("sim/flightmodel/position/phi", -3.25);
    define_float("sim/flightmodel/forces/g_nrml", 1);
    define_float("sim/flightmodel/forces/g_axil", 0.125);
    define_float("sim/weather/aircraft/visibility_reported_sm", 10);
    define_float("sim/weather/aircraft/qnh_pas", 101325);
    define_float("sim/weather/aircraft/barometer_current_pas", 100000);
    define_float("sim/weather/aircraft/temperature_ambient_deg_c", 15.5);
    define_level_array("sim/weather/aircraft/dewpoint_deg_c", 7.25);
    define_float("sim/weather/aircraft/temperature_leadingedge_deg_c", 14);
    define_float("sim/weather/aircraft/relative_humidity_sealevel_percent", 62.5);
    define_float("sim/weather/aircraft/wind_now_direction_degt", 270);
    define_float("sim/weather/aircraft/wind_now_speed_msc", 5);
    define_float("sim/weather/aircraft/wind_now_x_msc", 1.5);
    define_float("sim/weather/aircraft/wind_now_y_msc", 0);
    define_float("sim/weather/aircraft/wind_now_z_msc", -2);
    define_float("sim/weather/aircraft/precipitation_on_aircraft_ratio", 0.25);
    define_float("sim/weather/aircraft/snow_on_aircraft_ratio", 0);
    define_float("sim/weather/aircraft/thermal_rate_ms", 1.75);
    define_float("sim/weather/aircraft/speed_sound_ms", 340.5);
    define_float("sim/weather/aircraft/gravity_mss", 9.8125);
    remove_datarefs({"sim/flightmodel/forces/g_side", "sim/weather/aircraft/hail_on_aircraft_ratio"});

    // Weather readback sources, distinct from the aircraft rows above so the block's choice shows.
    define_level_array("sim/weather/region/wind_direction_degt", 250);
    define_level_array("sim/weather/region/wind_speed_msc", 6);
    define_float("sim/weather/region/qnh_pas", 102000);
    define_float("sim/weather/region/temperature_sealevel_c", 12.5);
    define_level_array("sim/weather/region/dewpoint_sealevel_c", 4.5);
    define_float("sim/weather/region/visibility_reported_sm", 6.5);
    define_float_array("sim/weather/region/cloud_coverage_percent", {0.3, 0.7, 1.0});
    define_float_array("sim/weather/region/cloud_base_msl_m", {600, 1500, 3000});
    define_float_array("sim/weather/region/cloud_top_msl_m", {1200, 2500, 2900});

    // One hour east of Greenwich, 1 February.
    define_float("sim/time/zulu_time_sec", 3600);
    define_float("sim/time/local_time_sec", 7200);
    simhost::define_dataref("sim/time/local_date_days", xplmType_Int, 1, false);
    simhost::set_value("sim/time/local_date_days", {31});
}

// Checked by hand: floats widened to double (0.3f is 0.30000001), conversions by the published
// factors, eight decimals.
constexpr const char* kRowValues =
    R"("latitude":47.50000000,"longitude":-122.25000000,"heading":90.50000000,"altitudeFt":328.08398950,)"
    R"("groundspeedKt":19.43844492,"verticalSpeedFpm":-500.00000000,"track":92.25000000,"pitchDeg":2.50000000,)"
    R"("bankDeg":-3.25000000,"normalG":1.00000000,"axialG":0.12500000,"sideG":null,)"
    R"("weatherVisibilitySm":10.00000000,"weatherQnhPa":101325.00000000,"weatherQnhInHg":29.92125984,)"
    R"("weatherBarometerPa":100000.00000000,"weatherBarometerInHg":29.52998751,"weatherTemperatureC":15.50000000,)"
    R"("weatherDewpointC":7.25000000,"weatherLeadingEdgeTemperatureC":14.00000000,)"
    R"("weatherRelativeHumidityPct":62.50000000,"weatherWindDirectionDeg":270.00000000,)"
    R"("weatherWindSpeedMps":5.00000000,"weatherWindSpeedKt":9.71922246,"weatherWindXMps":1.50000000,)"
    R"("weatherWindYMps":0.00000000,"weatherWindZMps":-2.00000000,"weatherPrecipitationRatio":0.25000000,)"
    R"("weatherSnowRatio":0.00000000,"weatherHailRatio":null,"weatherThermalRateMps":1.75000000,)"
    R"("weatherSpeedOfSoundMps":340.50000000,"weatherGravityMps2":9.81250000,)"
    R"("weatherCeilingMslFt":4921.25984250,"weatherCeilingAglFt":4593.17585300)";

constexpr const char* kWeather =
    R"("weather":{"wind_direction_deg":250.00000000,"wind_speed_kt":11.66306695,"altimeter_in_hg":30.12058726,)"
    R"("temperature_c":12.50000000,"dewpoint_c":4.50000000,"visibility_sm":6.50000000,"cloud_layers":[)"
    R"({"cover":"FEW","base_ft_msl":1968.50393700,"top_ft_msl":3937.00787400,"coverage_ratio":0.30000001},)"
    R"({"cover":"BKN","base_ft_msl":4921.25984250,"top_ft_msl":8202.09973750,"coverage_ratio":0.69999999},)"
    R"({"cover":"OVC","base_ft_msl":9842.51968500,"top_ft_msl":9842.51968500,"coverage_ratio":1.00000000}]})";

constexpr const char* kFields =
    R"("fields":[{"key":"latitude","label":"Latitude","unit":"deg","dataref":"sim/flightmodel/position/latitude"},)"
    R"({"key":"longitude","label":"Longitude","unit":"deg","dataref":"sim/flightmodel/position/longitude"},)"
    R"({"key":"heading","label":"Heading","unit":"deg","dataref":"sim/flightmodel/position/psi"},)"
    R"({"key":"altitudeFt","label":"Altitude","unit":"ft","dataref":"sim/flightmodel/position/elevation"},)"
    R"({"key":"groundspeedKt","label":"Groundspeed","unit":"kt","dataref":"sim/flightmodel/position/groundspeed"},)"
    R"({"key":"verticalSpeedFpm","label":"Vertical Speed","unit":"fpm","dataref":"sim/flightmodel/position/vh_ind_fpm"},)"
    R"({"key":"track","label":"Track","unit":"deg","dataref":"sim/flightmodel/position/hpath"},)"
    R"({"key":"pitchDeg","label":"Pitch","unit":"deg","dataref":"sim/flightmodel/position/theta"},)"
    R"({"key":"bankDeg","label":"Bank","unit":"deg","dataref":"sim/flightmodel/position/phi"},)"
    R"({"key":"normalG","label":"Normal G","unit":"G","dataref":"sim/flightmodel/forces/g_nrml"},)"
    R"({"key":"axialG","label":"Axial G","unit":"G","dataref":"sim/flightmodel/forces/g_axil"},)"
    R"({"key":"sideG","label":"Side G","unit":"G","dataref":"sim/flightmodel/forces/g_side"},)"
    R"({"key":"weatherVisibilitySm","label":"Weather Visibility","unit":"sm",)"
    R"("dataref":"sim/weather/aircraft/visibility_reported_sm"},)"
    R"({"key":"weatherQnhPa","label":"Weather QNH","unit":"Pa","dataref":"sim/weather/aircraft/qnh_pas"},)"
    R"({"key":"weatherQnhInHg","label":"Weather QNH","unit":"inHg","dataref":"sim/weather/aircraft/qnh_pas"},)"
    R"({"key":"weatherBarometerPa","label":"Weather Barometer","unit":"Pa",)"
    R"("dataref":"sim/weather/aircraft/barometer_current_pas"},)"
    R"({"key":"weatherBarometerInHg","label":"Weather Barometer","unit":"inHg",)"
    R"("dataref":"sim/weather/aircraft/barometer_current_pas"},)"
    R"({"key":"weatherTemperatureC","label":"Weather Temperature","unit":"degC",)"
    R"("dataref":"sim/weather/aircraft/temperature_ambient_deg_c"},)"
    R"({"key":"weatherDewpointC","label":"Weather Dew Point","unit":"degC",)"
    R"("dataref":"sim/weather/aircraft/dewpoint_deg_c"},)"
    R"({"key":"weatherLeadingEdgeTemperatureC","label":"Weather Leading Edge Temperature","unit":"degC",)"
    R"("dataref":"sim/weather/aircraft/temperature_leadingedge_deg_c"},)"
    R"({"key":"weatherRelativeHumidityPct","label":"Weather Relative Humidity","unit":"percent",)"
    R"("dataref":"sim/weather/aircraft/relative_humidity_sealevel_percent"},)"
    R"({"key":"weatherWindDirectionDeg","label":"Weather Wind Direction","unit":"deg",)"
    R"("dataref":"sim/weather/aircraft/wind_now_direction_degt"},)"
    R"({"key":"weatherWindSpeedMps","label":"Weather Wind Speed","unit":"m/s",)"
    R"("dataref":"sim/weather/aircraft/wind_now_speed_msc"},)"
    R"({"key":"weatherWindSpeedKt","label":"Weather Wind Speed","unit":"kt",)"
    R"("dataref":"sim/weather/aircraft/wind_now_speed_msc"},)"
    R"({"key":"weatherWindXMps","label":"Weather Wind X","unit":"m/s","dataref":"sim/weather/aircraft/wind_now_x_msc"},)"
    R"({"key":"weatherWindYMps","label":"Weather Wind Y","unit":"m/s","dataref":"sim/weather/aircraft/wind_now_y_msc"},)"
    R"({"key":"weatherWindZMps","label":"Weather Wind Z","unit":"m/s","dataref":"sim/weather/aircraft/wind_now_z_msc"},)"
    R"({"key":"weatherPrecipitationRatio","label":"Weather Precipitation","unit":"ratio",)"
    R"("dataref":"sim/weather/aircraft/precipitation_on_aircraft_ratio"},)"
    R"({"key":"weatherSnowRatio","label":"Weather Snow","unit":"ratio",)"
    R"("dataref":"sim/weather/aircraft/snow_on_aircraft_ratio"},)"
    R"({"key":"weatherHailRatio","label":"Weather Hail","unit":"ratio",)"
    R"("dataref":"sim/weather/aircraft/hail_on_aircraft_ratio"},)"
    R"({"key":"weatherThermalRateMps","label":"Weather Thermal Rate","unit":"m/s",)"
    R"("dataref":"sim/weather/aircraft/thermal_rate_ms"},)"
    R"({"key":"weatherSpeedOfSoundMps","label":"Weather Speed of Sound","unit":"m/s",)"
    R"("dataref":"sim/weather/aircraft/speed_sound_ms"},)"
    R"({"key":"weatherGravityMps2","label":"Weather Gravity","unit":"m/s^2","dataref":"sim/weather/aircraft/gravity_mss"},)"
    R"({"key":"weatherCeilingMslFt","label":"Weather Ceiling MSL","unit":"ft",)"
    R"("dataref":"computed from sim/weather/aircraft/cloud_base_msl_m and cloud_coverage_percent"},)"
    R"({"key":"weatherCeilingAglFt","label":"Weather Ceiling AGL","unit":"ft",)"
    R"("dataref":"computed from sim/weather/aircraft/cloud_base_msl_m, cloud_coverage_percent, and )"
    R"(sim/flightmodel/position/elevation"}])";

using TelemetryMessageTest = TelemetryTest;

TEST_F(TelemetryMessageTest, WholeMessageMatchesTheHandCheckedText) {
    shape_known_aircraft();
    const int year_before = current_utc_year();
    const std::string before = format_utc_now();
    build();
    const std::string after = format_utc_now();
    if (current_utc_year() != year_before) {
        GTEST_SKIP() << "built across a new year";
    }

    // The two clock-dependent texts: the system time of the build, and the system clock's year.
    const std::string last_update = json_["lastUpdate"].get<std::string>();
    EXPECT_THAT(last_update,
                ::testing::MatchesRegex(R"([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}Z)"));
    EXPECT_LE(before, last_update);
    EXPECT_GE(after, last_update);
    const std::string sequence = std::to_string(telemetry_sequence());

    std::string expected = std::string(R"({"connectedToXPlane":true,"status":"Streaming from X-Plane plugin",)") +
                           R"("lastUpdate":"@LAST_UPDATE@","source":"xplane-plugin","sequence":@SEQUENCE@,)" +
                           R"("simulator_clock_schema":2,"simulator_time_utc":"@YEAR@-02-01T01:00:00.000Z",)" +
                           kRowValues + "," + kWeather + R"(,"values":{)" +
                           R"("simulator_time_utc":"@YEAR@-02-01T01:00:00.000Z",)" + kRowValues + "}," + kFields + "}";
    expected = replace_all(expected, "@LAST_UPDATE@", last_update);
    expected = replace_all(expected, "@SEQUENCE@", sequence);
    expected = replace_all(expected, "@YEAR@", std::to_string(year_before));
    EXPECT_EQ(message_, expected);
    EXPECT_THAT(simhost::log_lines(), ::testing::Contains("[Corvisk] Missing dataref: sim/flightmodel/forces/g_side"));
}

TEST_F(TelemetryMessageTest, ParsedMessageHasTheDocumentedShape) {
    shape_known_aircraft();
    build();
    ASSERT_TRUE(json_.is_object());
    // Seven header members, 33 rows, two ceiling keys, then weather, values and fields.
    EXPECT_EQ(json_.size(), 7u + kTelemetryFieldCount + 2 + 3);
    ASSERT_EQ(json_["fields"].size(), kTelemetryFieldCount + 2);
    ASSERT_EQ(json_["values"].size(), 1 + kTelemetryFieldCount + 2);
    // Every described key is published with the same value in both places.
    for (const auto& field : json_["fields"]) {
        const std::string key = field["key"].get<std::string>();
        ASSERT_TRUE(json_.contains(key)) << key;
        EXPECT_EQ(json_[key], json_["values"][key]) << key;
    }
    EXPECT_TRUE(json_["sideG"].is_null());
    EXPECT_TRUE(json_["values"]["weatherHailRatio"].is_null());
}

TEST_F(TelemetryMessageTest, SequenceAdvancesByOneEveryBuild) {
    build();
    const std::uint64_t first = json_["sequence"].get<std::uint64_t>();
    EXPECT_EQ(first, telemetry_sequence());
    for (std::uint64_t i = 1; i <= 100; ++i) {
        build();
        ASSERT_EQ(json_["sequence"].get<std::uint64_t>(), first + i);
    }
    EXPECT_EQ(telemetry_sequence(), first + 100);
}

// Labels and keys that need escaping stay intact through a JSON parser.
TEST_F(TelemetryMessageTest, FieldDescriptionsAreEscaped) {
    TelemetryField& row = fields_[2];
    row.key = "head\"ing";
    row.label = "Heading \"true\"\\mag\ttab\nline\rreturn";
    row.unit = "d\\eg";
    shape_known_aircraft();
    build();

    EXPECT_THAT(message_,
                ::testing::HasSubstr(R"({"key":"head\"ing","label":"Heading \"true\"\\mag\ttab\nline\rreturn",)"
                                     R"("unit":"d\\eg","dataref":"sim/flightmodel/position/psi"})"));
    EXPECT_EQ(json_["head\"ing"], 90.5);
    EXPECT_EQ(json_["values"]["head\"ing"], 90.5);
    EXPECT_EQ(json_["fields"][2]["label"], "Heading \"true\"\\mag\ttab\nline\rreturn");
    EXPECT_EQ(json_["fields"][2]["unit"], "d\\eg");
}

// One template serves every tick: values that change (longer ones too) land in their places and
// every other byte stays as it was.
TEST_F(TelemetryMessageTest, LaterTicksCarryNewValuesInTheSameFrame) {
    shape_known_aircraft();
    look_up();
    const std::string first = build_message();
    simhost::set_value("sim/flightmodel/position/psi", {12345.125});
    const std::string second = build_message();

    std::string expected = replace_all(first, R"("heading":90.50000000)", R"("heading":12345.12500000)");
    expected = replace_all(expected, "\"lastUpdate\":" + member_text(first, "lastUpdate"),
                           "\"lastUpdate\":" + member_text(second, "lastUpdate"));
    expected = replace_all(expected, "\"sequence\":" + member_text(first, "sequence"),
                           "\"sequence\":" + member_text(second, "sequence"));
    EXPECT_EQ(second, expected);
    EXPECT_EQ(member_text(second, "heading", 1), "12345.12500000") << "in values";
}

// How the simulator types a row's dataref, and what the row publishes.
struct RowReadCase {
    const char* name;
    const char* key;
    const char* path;
    XPLMDataTypeID types;  // xplmType_Unknown: the simulator lacks the dataref
    int size;
    std::vector<double> values;
    const char* expected;
};

class TelemetryRowReadTest : public TelemetryTest, public ::testing::WithParamInterface<RowReadCase> {};

TEST_P(TelemetryRowReadTest, PublishesTheFloatReadOrNull) {
    const RowReadCase& c = GetParam();
    if (c.types == xplmType_Unknown) {
        simhost::remove_dataref(c.path);
    } else {
        simhost::define_dataref(c.path, c.types, c.size, false);
        if (!c.values.empty()) {
            ASSERT_TRUE(simhost::set_value(c.path, c.values));
        }
    }
    build();
    EXPECT_EQ(member_text(message_, c.key, 0), c.expected) << "top level";
    EXPECT_EQ(member_text(message_, c.key, 1), c.expected) << "in values";
}

const std::vector<double> kDewpointLevels = {-3.5, 900, 901, 902, 903, 904, 905, 906, 907, 908, 909, 910, 911};

INSTANTIATE_TEST_SUITE_P(
    Cases, TelemetryRowReadTest,
    ::testing::Values(
        // X-Plane 12 types the dew point per level; a plain float read would give a false 0.
        RowReadCase{"FloatArrayGivesElementZero", "weatherDewpointC", "sim/weather/aircraft/dewpoint_deg_c",
                    xplmType_FloatArray, 13, kDewpointLevels, "-3.50000000"},
        RowReadCase{"ScalarFloat",
                    "weatherDewpointC",
                    "sim/weather/aircraft/dewpoint_deg_c",
                    xplmType_Float,
                    1,
                    {-3.5},
                    "-3.50000000"},
        RowReadCase{"EmptyFloatArrayIsNull",
                    "weatherDewpointC",
                    "sim/weather/aircraft/dewpoint_deg_c",
                    xplmType_FloatArray,
                    0,
                    {},
                    "null"},
        RowReadCase{"MissingDatarefIsNull",
                    "weatherDewpointC",
                    "sim/weather/aircraft/dewpoint_deg_c",
                    xplmType_Unknown,
                    0,
                    {},
                    "null"},
        RowReadCase{"NaNIsNull",
                    "weatherTemperatureC",
                    "sim/weather/aircraft/temperature_ambient_deg_c",
                    xplmType_Float,
                    1,
                    {kNaN},
                    "null"},
        RowReadCase{"InfinityIsNull",
                    "weatherTemperatureC",
                    "sim/weather/aircraft/temperature_ambient_deg_c",
                    xplmType_Float,
                    1,
                    {kInf},
                    "null"},
        // The position is published at float precision: 47.123456789 is 47.1234550476... as a float.
        RowReadCase{"LatitudeCarriesFloatPrecision",
                    "latitude",
                    "sim/flightmodel/position/latitude",
                    xplmType_Float | xplmType_Double,
                    1,
                    {47.123456789},
                    "47.12345505"},
        RowReadCase{"AltitudeInFeet",
                    "altitudeFt",
                    "sim/flightmodel/position/elevation",
                    xplmType_Float | xplmType_Double,
                    1,
                    {1000},
                    "3280.83989500"},
        RowReadCase{"QnhInInchesOfMercury",
                    "weatherQnhInHg",
                    "sim/weather/aircraft/qnh_pas",
                    xplmType_Float,
                    1,
                    {101325},
                    "29.92125984"},
        RowReadCase{"WindInKnotsFromFloatArray",
                    "weatherWindSpeedKt",
                    "sim/weather/aircraft/wind_now_speed_msc",
                    xplmType_FloatArray,
                    13,
                    {10, 40, 40},
                    "19.43844492"}),
    [](const ::testing::TestParamInfo<RowReadCase>& info) { return std::string(info.param.name); });

// How a dataref is read (element 0 of a float array, or the plain float read) is settled when it
// is looked up, so a tick asks the simulator for values only. The simulator never retypes a
// dataref; the stand-in can, which shows the read noted at lookup still being used afterwards.
struct SettledReadCase {
    const char* name;
    const char* key;
    const char* path;
    bool array_at_lookup;  // a float array when looked up and a plain float after, or the reverse
    double value;
    const char* before;  // while the type holds
    const char* after;   // the noted read applied to the retyped dataref
};

class TelemetrySettledReadTest : public TelemetryTest, public ::testing::WithParamInterface<SettledReadCase> {
protected:
    void define_as(bool array) {
        const SettledReadCase& c = GetParam();
        if (array) {
            define_float_array(c.path, {c.value, 900, 901});
        } else {
            define_float(c.path, c.value);
        }
    }
};

TEST_P(TelemetrySettledReadTest, ReadKindIsNotedAtLookup) {
    const SettledReadCase& c = GetParam();
    define_float_array("sim/weather/region/cloud_coverage_percent", {1.0});
    define_float_array("sim/weather/region/cloud_base_msl_m", {500});
    define_as(c.array_at_lookup);
    look_up();
    build_message();
    EXPECT_EQ(member_text(message_, c.key), c.before);

    define_as(!c.array_at_lookup);
    build_message();
    EXPECT_EQ(member_text(message_, c.key), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TelemetrySettledReadTest,
    ::testing::Values(
        // An array read of a plain float yields nothing; a plain read of an array gives the SDK's 0.
        SettledReadCase{"RowArray", "weatherDewpointC", "sim/weather/aircraft/dewpoint_deg_c", true, -3.5,
                        "-3.50000000", "null"},
        SettledReadCase{"RowPlain", "weatherDewpointC", "sim/weather/aircraft/dewpoint_deg_c", false, -3.5,
                        "-3.50000000", "0.00000000"},
        SettledReadCase{"WeatherBlockArray", "dewpoint_c", "sim/weather/region/dewpoint_sealevel_c", true, -3.5,
                        "-3.50000000", "null"},
        SettledReadCase{"WeatherBlockPlain", "dewpoint_c", "sim/weather/region/dewpoint_sealevel_c", false, -3.5,
                        "-3.50000000", "0.00000000"},
        // The ceiling's elevation: 500 m base, 100 m elevation; an unreadable elevation counts as 0.
        SettledReadCase{"ElevationArray", "weatherCeilingAglFt", "sim/flightmodel/position/elevation", true, 100,
                        "1312.33595800", "1640.41994750"},
        SettledReadCase{"ElevationPlain", "weatherCeilingAglFt", "sim/flightmodel/position/elevation", false, 100,
                        "1312.33595800", "1640.41994750"}),
    [](const ::testing::TestParamInfo<SettledReadCase>& info) { return std::string(info.param.name); });

// ---- Simulator clock ----

struct ClockCase {
    const char* name;
    double zulu_sec;
    double local_sec;
    int day;
    const char* missing;        // a clock dataref the simulator lacks, or nullptr
    const char* expected_tail;  // the text after the year, or nullptr for null
};

class TelemetryClockTest : public TelemetryTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(TelemetryClockTest, SimulatorTimeInBothPlaces) {
    const ClockCase& c = GetParam();
    define_float("sim/time/zulu_time_sec", c.zulu_sec);
    define_float("sim/time/local_time_sec", c.local_sec);
    simhost::define_dataref("sim/time/local_date_days", xplmType_Int, 1, false);
    simhost::set_value("sim/time/local_date_days", {static_cast<double>(c.day)});
    if (c.missing != nullptr) simhost::remove_dataref(c.missing);
    const int year = current_utc_year();
    build();
    if (current_utc_year() != year) {
        GTEST_SKIP() << "built across a new year";
    }

    const std::string expected =
        c.expected_tail == nullptr ? "null" : "\"" + std::to_string(year) + c.expected_tail + "\"";
    EXPECT_EQ(member_text(message_, "simulator_time_utc", 0), expected);
    EXPECT_EQ(member_text(message_, "simulator_time_utc", 1), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TelemetryClockTest,
    ::testing::Values(ClockCase{"ZoneAheadOfUtc", 3600, 7200, 31, nullptr, "-02-01T01:00:00.000Z"},
                      ClockCase{"OffsetWraps", 84600, 1800, 31, nullptr, "-01-31T23:30:00.000Z"},
                      // The float the simulator holds is 45296.7890625 s.
                      ClockCase{"FloatSecondsToMilliseconds", 45296.789, 45296.789, 0, nullptr, "-01-01T12:34:56.789Z"},
                      ClockCase{"Day366", 3600, 3600, 366, nullptr, nullptr},
                      ClockCase{"DayMinusOne", 3600, 3600, -1, nullptr, nullptr},
                      ClockCase{"LocalTimeNaN", 3600, kNaN, 10, nullptr, nullptr},
                      ClockCase{"NoZuluTime", 3600, 3600, 10, "sim/time/zulu_time_sec", nullptr},
                      ClockCase{"NoDate", 3600, 3600, 10, "sim/time/local_date_days", nullptr},
                      ClockCase{"NoLocalTime", 3600, 3600, 10, "sim/time/local_time_sec", nullptr}),
    [](const ::testing::TestParamInfo<ClockCase>& info) { return std::string(info.param.name); });

// ---- Through the plug-in ----

class TelemetryTickTest : public PluginTest {};

TEST_F(TelemetryTickTest, EveryTickSendsOneParsableMessageWithTheNextSequence) {
    write_loopback_config();
    ASSERT_EQ(start(), 1);
    for (int i = 0; i < 3; ++i) simhost::tick();
    ASSERT_EQ(sent_datagrams().size(), 3u);
    std::optional<std::uint64_t> previous;
    for (const SentDatagram& datagram : sent_datagrams()) {
        const auto json = nlohmann::ordered_json::parse(datagram.bytes, nullptr, false);
        ASSERT_FALSE(json.is_discarded()) << datagram.bytes;
        const auto sequence = json["sequence"].get<std::uint64_t>();
        if (previous) {
            EXPECT_EQ(sequence, *previous + 1);
        }
        previous = sequence;
    }
    EXPECT_EQ(*previous, telemetry_sequence());
}

}  // namespace
}  // namespace corvisk::testing
