// The weather parts of the telemetry message: the cloud ceiling, the "weather" block's sources in
// order of preference, and the cloud layers.
#include <gmock/gmock.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "telemetry_fixture.h"

namespace corvisk::testing {
namespace {

// Stands for a dataref that exists but holds no usable number. A NaN compares false with
// everything, so a "greater than zero" test rejects it just as it rejects 0 or -1.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The cases write fractions to this dataref despite the "percent" in its path: 0.625 is five
// eighths cover and 1.0 is a full overcast.
constexpr const char* kCoverage = "sim/weather/region/cloud_coverage_percent";
constexpr const char* kBase = "sim/weather/region/cloud_base_msl_m";
constexpr const char* kTop = "sim/weather/region/cloud_top_msl_m";
constexpr const char* kElevation = "sim/flightmodel/position/elevation";

// Takes away the region path and the aircraft path together, so that neither can supply coverage
// in a "no coverage" case.
void remove_cloud_coverage() {
    remove_datarefs({"sim/weather/region/cloud_coverage_percent", "sim/weather/aircraft/cloud_coverage_percent"});
}

// Removes four spellings, region and aircraft, singular and plural. If one were left bound, a case
// without tops could pick up a real top instead of the default depth.
void remove_cloud_tops() {
    remove_datarefs({"sim/weather/region/cloud_top_msl_m", "sim/weather/region/cloud_tops_msl_m",
                     "sim/weather/aircraft/cloud_top_msl_m", "sim/weather/aircraft/cloud_tops_msl_m"});
}

// Defines the scalar as both float and double, then sets it in metres. The ceiling above ground is
// the layer base minus this value.
void define_elevation(double metres) {
    simhost::define_dataref(kElevation, xplmType_Float | xplmType_Double, 1, false);
    simhost::set_value(kElevation, {metres});
}

// ---- Ceiling ----

struct CeilingCase {
    const char* name;
    // Paired by index with base: coverage[i] and base[i], in metres, describe one layer.
    std::vector<double> coverage;  // empty: the simulator has no coverage dataref
    std::vector<double> base;
    std::optional<double> elevation_m;  // nullopt: no elevation dataref
    // Expected text in feet with eight decimals, or the word null. The comparison is on raw
    // message text, so a change of precision fails the test as well as a wrong value.
    const char* msl;
    const char* agl;
};

class TelemetryCeilingTest : public TelemetryTest, public ::testing::WithParamInterface<CeilingCase> {};

// Sets up the datarefs for one case, builds the message once and reads both ceiling members from
// it.
TEST_P(TelemetryCeilingTest, LowestBrokenLayerInBothPlaces) {
    const CeilingCase& c = GetParam();
    // An empty vector means the dataref is absent, which is different from a dataref holding no
    // layers, so it is removed rather than defined with nothing in it.
    if (c.coverage.empty()) {
        remove_cloud_coverage();
    } else {
        define_float_array(kCoverage, c.coverage);
    }
    define_float_array(kBase, c.base);
    if (c.elevation_m) {
        define_elevation(*c.elevation_m);
    } else {
        // Removed explicitly, so an elevation defined elsewhere in the setup cannot stand in for
        // the missing one.
        simhost::remove_dataref(kElevation);
    }
    build();
    // Both ceiling members appear twice in the message. The index picks the occurrence to read,
    // and the two must agree.
    for (int place = 0; place < 2; ++place) {
        EXPECT_EQ(member_text(message_, "weatherCeilingMslFt", place), c.msl) << "place " << place;
        EXPECT_EQ(member_text(message_, "weatherCeilingAglFt", place), c.agl) << "place " << place;
    }
}

// A layer counts from 0.625 cover with a base that is not negative, and the lowest such base wins
// wherever it stands in the array. In the first case 0.3 is too thin, so 1500 m gives 4921.26 ft
// above sea level, and 1500 - 100 = 1400 m gives 4593.18 ft above ground. With a 500 m base and
// 800 m elevation the difference is -300 m, which is reported as 0 rather than as a negative
// height.
INSTANTIATE_TEST_SUITE_P(
    Cases, TelemetryCeilingTest,
    ::testing::Values(
        CeilingCase{
            "ScatteredBrokenOvercast", {0.3, 0.7, 1.0}, {600, 1500, 3000}, 100, "4921.25984250", "4593.17585300"},
        CeilingCase{"FiveEighthsIsBroken", {0.625}, {1000}, 0, "3280.83989500", "3280.83989500"},
        CeilingCase{"JustUnderFiveEighthsIsNot", {0.6249}, {1000}, 0, "null", "null"},
        CeilingCase{"LaterLowerLayerWins", {1.0, 0.75}, {2000, 800}, 0, "2624.67191600", "2624.67191600"},
        CeilingCase{"NegativeBaseIgnored", {1.0, 0.9}, {-100, 1200}, 0, "3937.00787400", "3937.00787400"},
        CeilingCase{"BaseBelowAircraftIsZeroAboveGround", {1.0}, {500}, 800, "1640.41994750", "0.00000000"},
        CeilingCase{"NoElevationCountsAsSeaLevel", {1.0}, {500}, std::nullopt, "1640.41994750", "1640.41994750"},
        // Only layers both arrays hold count; the missing bases are not taken as 0 m.
        CeilingCase{"ShorterBaseArrayLimitsLayers", {0.2, 1.0, 1.0}, {500}, 0, "null", "null"},
        CeilingCase{"NoCoverageDataref", {}, {500}, 0, "null", "null"}),
    [](const ::testing::TestParamInfo<CeilingCase>& info) { return std::string(info.param.name); });

using TelemetrySnapshotTest = TelemetryTest;

// The two sources disagree on purpose. The datarefs hold only 0.3 cover, too little for a ceiling,
// while the snapshot has an overcast at 300 m. The ceiling stays null although the same message
// lists the snapshot's layer as OVC.
TEST_F(TelemetrySnapshotTest, CeilingComesFromTheDatarefsEvenWithSnapshotLayers) {
    define_float_array(kCoverage, {0.3});
    define_float_array(kBase, {600});
    weather_snapshot().cloud_layers = {{1.0, 300, 600}};
    build();
    EXPECT_TRUE(json_["weatherCeilingMslFt"].is_null());
    EXPECT_TRUE(json_["weatherCeilingAglFt"].is_null());
    EXPECT_EQ(json_["weather"]["cloud_layers"][0]["cover"], "OVC");
}

// ---- Weather values: snapshot, then datarefs, else null ----

struct WeatherSourceCase {
    const char* key;
    // Pointer to the snapshot member that feeds this key, so one test body can set a different
    // field in each case.
    OptionalNumber WeatherSnapshot::*snapshot_field;
    std::vector<const char*> candidates;  // every path the readback may bind, in the order tried
    const char* path;                     // the one this test provides
    bool per_level;                       // float[13] as X-Plane 12 types it, else a scalar float
    // In the dataref's own unit, while from_dataref is in the message's unit: 10 m/s becomes
    // 19.43844492 kt and 101325 Pa becomes 29.92125984 inHg.
    double dataref_value;
    const char* from_dataref;
    double snapshot_value;
    const char* from_snapshot;
};

class TelemetryWeatherSourceTest : public TelemetryTest, public ::testing::WithParamInterface<WeatherSourceCase> {
protected:
    std::string weather_value() { return member_text(message_, GetParam().key); }
};

// Runs four stages on one fixture, rebuilding the message after each change: dataref only,
// snapshot over dataref, NaN dataref, no dataref. Each stage relies on the state left by the one
// before, so their order matters.
TEST_P(TelemetryWeatherSourceTest, SnapshotThenDatarefThenNull) {
    const WeatherSourceCase& c = GetParam();
    // Clears the whole candidate list first, so only c.path can answer. Without this the last two
    // stages might find a value under another path instead of null.
    for (const char* path : c.candidates) simhost::remove_dataref(path);
    if (c.per_level) {
        define_level_array(c.path, c.dataref_value);
    } else {
        define_float(c.path, c.dataref_value);
    }
    build();
    EXPECT_EQ(weather_value(), c.from_dataref) << "no snapshot: the dataref";

    // Member access binds tighter than the pointer-to-member operator, so c.snapshot_field is
    // resolved first and then applied to the snapshot. The dataref stays defined, which is what
    // makes this a test of precedence.
    weather_snapshot().*c.snapshot_field = {c.snapshot_value, true};
    build();
    EXPECT_EQ(weather_value(), c.from_snapshot) << "the snapshot wins";

    // Resets every snapshot field. Otherwise the value set above would still win and hide the NaN.
    weather_snapshot() = {};
    simhost::set_value(c.path, {kNaN});
    build();
    EXPECT_EQ(weather_value(), "null") << "not finite";

    // The dataref goes away after earlier builds have read it, so this also checks that no old
    // value is carried into the next message.
    simhost::remove_dataref(c.path);
    build();
    EXPECT_EQ(weather_value(), "null") << "not bound";
}

// The temperature case provides the third path in its list and the dew point case the second, so
// both also show the search moving past absent paths. The key doubles as the test name, which
// GoogleTest limits to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Keys, TelemetryWeatherSourceTest,
    ::testing::Values(
        WeatherSourceCase{"wind_direction_deg",
                          &WeatherSnapshot::wind_direction_deg,
                          {"sim/weather/region/wind_direction_degt", "sim/weather/region/wind_direction_degt[0]",
                           "sim/weather/aircraft/wind_now_direction_degt"},
                          "sim/weather/region/wind_direction_degt",
                          true,
                          235,
                          "235.00000000",
                          123.25,
                          "123.25000000"},
        WeatherSourceCase{"wind_speed_kt",
                          &WeatherSnapshot::wind_speed_mps,
                          {"sim/weather/region/wind_speed_msc", "sim/weather/region/wind_speed_msc[0]",
                           "sim/weather/aircraft/wind_now_speed_msc"},
                          "sim/weather/region/wind_speed_msc",
                          true,
                          10,
                          "19.43844492",
                          5,
                          "9.71922246"},
        WeatherSourceCase{"altimeter_in_hg",
                          &WeatherSnapshot::qnh_pa,
                          {"sim/weather/region/qnh_pas", "sim/weather/aircraft/qnh_pas",
                           "sim/weather/aircraft/barometer_current_pas"},
                          "sim/weather/region/qnh_pas",
                          false,
                          101325,
                          "29.92125984",
                          100000,
                          "29.52998751"},
        WeatherSourceCase{"temperature_c",
                          &WeatherSnapshot::temperature_c,
                          {"sim/weather/region/temperature_sealevel_c", "sim/weather/region/sealevel_temperature_c",
                           "sim/weather/aircraft/temperature_ambient_deg_c", "sim/weather/temperature_sealevel_c"},
                          "sim/weather/aircraft/temperature_ambient_deg_c",
                          false,
                          -12.75,
                          "-12.75000000",
                          21.5,
                          "21.50000000"},
        // X-Plane 12 has only the aircraft's per-level dew point.
        WeatherSourceCase{"dewpoint_c",
                          &WeatherSnapshot::dewpoint_c,
                          {"sim/weather/region/dewpoint_sealevel_c", "sim/weather/aircraft/dewpoint_deg_c"},
                          "sim/weather/aircraft/dewpoint_deg_c",
                          true,
                          -3.5,
                          "-3.50000000",
                          8.25,
                          "8.25000000"}),
    [](const ::testing::TestParamInfo<WeatherSourceCase>& info) { return std::string(info.param.key); });

// ---- Visibility ----

struct VisibilityCase {
    const char* name;
    // In metres. An engaged 0.0 differs from nullopt: it is written to the snapshot and must then
    // be passed over.
    std::optional<double> snapshot_m;
    // Each source: nullopt when the simulator lacks it.
    std::optional<double> region_sm;
    std::optional<double> aircraft_sm;
    // The metre sources come after both statute mile sources, so an aircraft value in miles beats
    // a region value in metres.
    std::optional<double> region_m;
    std::optional<double> aircraft_m;
    std::optional<double> global_m;
    const char* expected;
};

class TelemetryVisibilityTest : public TelemetryTest, public ::testing::WithParamInterface<VisibilityCase> {};

TEST_P(TelemetryVisibilityTest, FirstPositiveSourceInOrder) {
    const VisibilityCase& c = GetParam();
    // Listed in the order of preference the cases expect. Each path is either defined or removed,
    // so no source is left in an unknown state.
    const std::pair<const char*, std::optional<double>> sources[] = {
        {"sim/weather/region/visibility_reported_sm", c.region_sm},
        {"sim/weather/aircraft/visibility_reported_sm", c.aircraft_sm},
        {"sim/weather/region/visibility_reported_m", c.region_m},
        {"sim/weather/aircraft/visibility_reported_m", c.aircraft_m},
        {"sim/weather/visibility_reported_m", c.global_m},
    };
    for (const auto& [path, value] : sources) {
        if (value) {
            define_float(path, *value);
        } else {
            simhost::remove_dataref(path);
        }
    }
    if (c.snapshot_m) weather_snapshot().visibility_m = {*c.snapshot_m, true};
    build();
    EXPECT_EQ(member_text(message_, "visibility_sm"), c.expected);
}

constexpr auto kNone = std::nullopt;

// Being bound is not enough for a source to be used; its value must be above zero. With region
// miles at -1 and no aircraft miles, the region's 8000 m is taken: 8000 / 1609.344 = 4.97096954.
// In GlobalMetresLast the sources fail in turn as NaN, 0, 0 and -5 before the last one answers.
INSTANTIATE_TEST_SUITE_P(
    Cases, TelemetryVisibilityTest,
    ::testing::Values(
        VisibilityCase{"SnapshotMetresWin", 16093.44, 3, 5, 8000, 8000, 8000, "10.00000000"},
        VisibilityCase{"RegionStatuteMilesFirst", kNone, 3, 5, 8000, 16000, 1000, "3.00000000"},
        VisibilityCase{"ZeroRegionFallsToAircraft", kNone, 0, 5, 8000, 16000, 1000, "5.00000000"},
        VisibilityCase{"MetresWhenNoMileSourceIsPositive", kNone, -1, kNone, 8000, 16000, 1000, "4.97096954"},
        VisibilityCase{"AircraftMetresWithoutRegionMetres", kNone, kNone, 0, kNone, 16000, 1000, "9.94193908"},
        VisibilityCase{"GlobalMetresLast", kNone, kNaN, 0, 0, -5, 8000, "4.97096954"},
        VisibilityCase{"NothingPositiveIsNull", kNone, 0, kNone, kNone, 0, kNone, "null"},
        // The snapshot only holds a visibility above zero; a zero one must not hide the datarefs.
        VisibilityCase{"ZeroSnapshotIgnored", 0.0, 3, kNone, kNone, kNone, kNone, "3.00000000"}),
    [](const ::testing::TestParamInfo<VisibilityCase>& info) { return std::string(info.param.name); });

// ---- Cloud layers from the datarefs ----

struct CloudCase {
    const char* name;
    std::vector<double> coverage;  // empty: the simulator has no coverage dataref
    std::vector<double> base;
    // May be shorter than base; layers past its end are treated as having no top.
    std::optional<std::vector<double>> top;  // nullopt: no cloud-top dataref at all
    // Raw JSON text of the array, so member order and the eight decimals are checked too.
    const char* expected;
};

class TelemetryCloudLayerTest : public TelemetryTest, public ::testing::WithParamInterface<CloudCase> {};

TEST_P(TelemetryCloudLayerTest, LayersFromDatarefs) {
    const CloudCase& c = GetParam();
    if (c.coverage.empty()) {
        remove_cloud_coverage();
    } else {
        define_float_array(kCoverage, c.coverage);
    }
    define_float_array(kBase, c.base);
    // Must come before the definition below, which puts back just the one path when the case has
    // tops.
    remove_cloud_tops();
    if (c.top) define_float_array(kTop, *c.top);
    build();
    EXPECT_EQ(member_text(message_, "cloud_layers"), c.expected);
}

// A missing top is taken as base + 1000 m, so a 2000 m base ends at 3000 m, or 9842.52 ft.
// Coverage is clamped to 1 (1.3 gives 1.0), and layers under 0.01 are dropped while 0.02 is kept
// as SKC. The expected 0.89999998 is 0.9 after passing through a float array.
INSTANTIATE_TEST_SUITE_P(
    Cases, TelemetryCloudLayerTest,
    ::testing::Values(
        CloudCase{
            "CoverageClampedAndEmptyLayerSkipped",
            {1.3, -0.5, 0.5},
            {1000, 2000, 3000},
            std::vector<double>{1500, 2500, 3500},
            R"([{"cover":"OVC","base_ft_msl":3280.83989500,"top_ft_msl":4921.25984250,"coverage_ratio":1.00000000},)"
            R"({"cover":"SCT","base_ft_msl":9842.51968500,"top_ft_msl":11482.93963250,"coverage_ratio":0.50000000}])"},
        CloudCase{
            "UnderOnePercentSkippedButSkyClearListed",
            {0.009, 0.02, 0.125},
            {100, 200, 300},
            std::vector<double>{150, 250, 350},
            R"([{"cover":"SKC","base_ft_msl":656.16797900,"top_ft_msl":820.20997375,"coverage_ratio":0.02000000},)"
            R"({"cover":"FEW","base_ft_msl":984.25196850,"top_ft_msl":1148.29396325,"coverage_ratio":0.12500000}])"},
        CloudCase{
            "NegativeBaseSkipped",
            {0.5, 0.5},
            {-1, 400},
            std::vector<double>{100, 900},
            R"([{"cover":"SCT","base_ft_msl":1312.33595800,"top_ft_msl":2952.75590550,"coverage_ratio":0.50000000}])"},
        CloudCase{
            "NoTopsMeansOneThousandMetresDeep",
            {0.5},
            {1000},
            std::nullopt,
            R"([{"cover":"SCT","base_ft_msl":3280.83989500,"top_ft_msl":6561.67979000,"coverage_ratio":0.50000000}])"},
        CloudCase{
            "ShortTopArrayDefaultsTheRest",
            {0.5, 0.9},
            {1000, 2000},
            std::vector<double>{1500},
            R"([{"cover":"SCT","base_ft_msl":3280.83989500,"top_ft_msl":4921.25984250,"coverage_ratio":0.50000000},)"
            R"({"cover":"OVC","base_ft_msl":6561.67979000,"top_ft_msl":9842.51968500,"coverage_ratio":0.89999998}])"},
        CloudCase{
            "TopBelowBaseRaisedToBase",
            {0.75},
            {2000},
            std::vector<double>{1000},
            R"([{"cover":"BKN","base_ft_msl":6561.67979000,"top_ft_msl":6561.67979000,"coverage_ratio":0.75000000}])"},
        CloudCase{
            "ShorterBaseArrayLimitsLayers",
            {0.5, 0.5, 0.5},
            {1000},
            std::vector<double>{1500, 2500, 3500},
            R"([{"cover":"SCT","base_ft_msl":3280.83989500,"top_ft_msl":4921.25984250,"coverage_ratio":0.50000000}])"},
        CloudCase{"NoCoverageDatarefNoLayers", {}, {1000}, std::vector<double>{1500}, "[]"}),
    [](const ::testing::TestParamInfo<CloudCase>& info) { return std::string(info.param.name); });

// ---- Cloud layers and values from the snapshot ----

TEST_F(TelemetrySnapshotTest, SnapshotLayersReplaceTheDatarefsInListOrder) {
    // Three overcast layers that must not show up. If they were merged with the snapshot's nine,
    // the size check below would fail.
    define_float_array(kCoverage, {1.0, 1.0, 1.0});
    define_float_array(kBase, {100, 200, 300});
    struct Expected {
        double coverage;
        const char* cover;
    };
    // The cover word boundaries, each side; bases descending to show list order is kept.
    const Expected expected[] = {{0.875, "OVC"},  {0.8749, "BKN"}, {0.625, "BKN"},  {0.6249, "SCT"}, {0.375, "SCT"},
                                 {0.3749, "FEW"}, {0.125, "FEW"},  {0.1249, "SKC"}, {0.0, "SKC"}};
    // Falls by 500 m per layer, from 5000 down to 1000, and each top is 250 m above its base.
    double base = 5000;
    for (const Expected& e : expected) {
        weather_snapshot().cloud_layers.push_back({e.coverage, base, base + 250});
        base -= 500;
    }
    build();
    const auto& layers = json_["weather"]["cloud_layers"];
    // An ASSERT, not an EXPECT: the loop indexes expected by the size of layers, so a longer list
    // would read past the array.
    ASSERT_EQ(layers.size(), std::size(expected));
    // Restarts the same descending sequence so the bases can be recomputed alongside the parsed
    // layers.
    base = 5000;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        EXPECT_EQ(layers[i]["cover"], expected[i].cover) << i;
        // Snapshot coverage stays a double, and four decimals survive the message's eight, so it
        // reads back equal. The heights below can be rounded in the eighth decimal, hence their
        // tolerance of 1e-8.
        EXPECT_DOUBLE_EQ(layers[i]["coverage_ratio"].get<double>(), expected[i].coverage) << i;
        EXPECT_NEAR(layers[i]["base_ft_msl"].get<double>(), base * 3.280839895, 1e-8) << i;
        EXPECT_NEAR(layers[i]["top_ft_msl"].get<double>(), (base + 250) * 3.280839895, 1e-8) << i;
        base -= 500;
    }
}

TEST_F(TelemetrySnapshotTest, FullSnapshotGivesTheWholeBlockWhateverTheDatarefsSay) {
    // Each dataref is given a value that differs from its snapshot counterpart, such as wind from
    // 10 against 123.25 degrees, so a leak from the wrong source would change the text.
    define_level_array("sim/weather/region/wind_direction_degt", 10);
    define_level_array("sim/weather/region/wind_speed_msc", 20);
    define_float("sim/weather/region/qnh_pas", 99000);
    define_float("sim/weather/region/visibility_reported_sm", 1);
    define_float_array(kCoverage, {1.0});
    define_float_array(kBase, {100});
    WeatherSnapshot& snapshot = weather_snapshot();
    snapshot.wind_direction_deg = {123.25, true};
    snapshot.wind_speed_mps = {10, true};
    snapshot.qnh_pa = {101325, true};
    snapshot.temperature_c = {-5.5, true};
    snapshot.dewpoint_c = {-9.25, true};
    snapshot.visibility_m = {16093.44, true};
    snapshot.cloud_layers = {{0.5, 1000, 1500}};
    build();
    // Compares the whole block as text, which fixes the member names, their order, the number
    // format and the absence of extra members.
    EXPECT_EQ(
        member_text(message_, "weather"),
        R"({"wind_direction_deg":123.25000000,"wind_speed_kt":19.43844492,"altimeter_in_hg":29.92125984,)"
        R"("temperature_c":-5.50000000,"dewpoint_c":-9.25000000,"visibility_sm":10.00000000,"cloud_layers":[)"
        R"({"cover":"SCT","base_ft_msl":3280.83989500,"top_ft_msl":4921.25984250,"coverage_ratio":0.50000000}]})");
}

}  // namespace
}  // namespace corvisk::testing
