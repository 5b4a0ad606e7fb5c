#include <gmock/gmock.h>

#include <cmath>
#include <limits>

#include "core/binding_table.h"
#include "core/datarefs.h"
#include "plugin_fixture.h"
#include "telemetry/fields.h"

namespace corvisk::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class BindingsTest : public PluginTest {
protected:
    // Starts the plug-in on the simulator as shaped now; the start log's lines about bindings.
    std::vector<std::string> lookup_and_log() {
        write_loopback_config();
        simhost::clear_log();
        start();
        std::vector<std::string> lines;
        for (const std::string& line : simhost::log_lines())
            if (line.rfind("[Corvisk] Missing dataref", 0) == 0 || line.find("candidate was found") != std::string::npos)
                lines.push_back(line);
        return lines;
    }
};

TEST_F(BindingsTest, XPlane12BindsEveryCandidateUnderItsOwnSpelling) {
    profile_ = simhost::Profile::xp12;
    simhost::reset(profile_);
    EXPECT_THAT(lookup_and_log(), IsEmpty());
    const PluginState& s = state();
    EXPECT_EQ(s.telemetry.cloud_top, XPLMFindDataRef("sim/weather/region/cloud_tops_msl_m"));
    EXPECT_EQ(s.weather.temperature, XPLMFindDataRef("sim/weather/region/sealevel_temperature_c"));
    EXPECT_EQ(s.telemetry.readback_temperature, s.weather.temperature);
    EXPECT_EQ(s.weather.dewpoint, XPLMFindDataRef("sim/weather/aircraft/dewpoint_deg_c"));
    EXPECT_EQ(s.weather.wind_direction, XPLMFindDataRef("sim/weather/region/wind_direction_degt"));
    EXPECT_EQ(s.weather.reported_visibility_m, nullptr) << "X-Plane 12 has no metre visibility under region or aircraft";
    EXPECT_EQ(s.telemetry.global_visibility_m, XPLMFindDataRef("sim/weather/visibility_reported_m"));
    EXPECT_NE(s.guidance.cmd_level_change, nullptr);
    EXPECT_EQ(s.final_approach.position_elevation, s.position.elevation);
}

// X-Plane 12 keeps the dew point, snow and hail at the aircraft read-only: the start log says once
// that the envelope cannot set them, and how the dew point still gets there.
TEST_F(BindingsTest, TheStartLogNamesTheEnvelopeValuesThisSimulatorDoesNotTake) {
    struct Case {
        const char* name;
        simhost::Profile profile;
        std::vector<const char*> made_writable;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"XPlane12",
         simhost::Profile::xp12,
         {},
         {"[Corvisk] This X-Plane takes no envelope dew point, snow and hail through datarefs; the dew point goes "
          "with the weather reports, snow and hail are left to the simulator."}},
        {"OnlyTheDewPoint",
         simhost::Profile::xp12,
         {"sim/weather/aircraft/snow_on_aircraft_ratio", "sim/weather/aircraft/hail_on_aircraft_ratio"},
         {"[Corvisk] This X-Plane takes no envelope dew point through datarefs; the dew point goes with the weather "
          "reports."}},
        {"OnlyHail",
         simhost::Profile::xp12,
         {"sim/weather/aircraft/dewpoint_deg_c", "sim/weather/aircraft/snow_on_aircraft_ratio"},
         {"[Corvisk] This X-Plane takes no envelope hail through datarefs; hail is left to the simulator."}},
        {"EveryNameWritable", simhost::Profile::complete, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (started_) stop();
        profile_ = c.profile;
        simhost::reset(profile_);
        for (const char* path : c.made_writable) {
            const auto info = simhost::dataref_info(path);
            ASSERT_TRUE(info);
            simhost::define_dataref(path, info->types, info->size, true);
        }
        write_loopback_config();
        simhost::clear_log();
        start();
        std::vector<std::string> found;
        for (const std::string& line : simhost::log_lines())
            if (line.find("envelope") != std::string::npos) found.push_back(line);
        EXPECT_EQ(found, c.lines);
    }
}

TEST_F(BindingsTest, MisspeltCandidatesStillWinWhereTheyExist) {
    // The complete profile (not X-Plane 12) knows every name, the misspelt first candidates too.
    profile_ = simhost::Profile::complete;
    simhost::reset(profile_);
    lookup_and_log();
    const PluginState& s = state();
    EXPECT_EQ(s.telemetry.cloud_top, XPLMFindDataRef("sim/weather/region/cloud_top_msl_m"));
    EXPECT_EQ(s.weather.temperature, XPLMFindDataRef("sim/weather/region/temperature_sealevel_c"));
    EXPECT_EQ(s.weather.dewpoint, XPLMFindDataRef("sim/weather/region/dewpoint_sealevel_c"));
}

TEST_F(BindingsTest, HostWithoutRegionWeatherBindsTheAircraftDatarefs) {
    profile_ = simhost::Profile::xp12;
    simhost::reset(profile_);
    for (const char* path : {"sim/weather/region/cloud_coverage_percent", "sim/weather/region/cloud_base_msl_m",
                             "sim/weather/region/cloud_tops_msl_m", "sim/weather/region/qnh_pas",
                             "sim/weather/region/wind_direction_degt", "sim/weather/region/wind_speed_msc",
                             "sim/weather/region/sealevel_temperature_c"})
        simhost::remove_dataref(path);
    EXPECT_THAT(lookup_and_log(), IsEmpty());
    const PluginState& s = state();
    EXPECT_EQ(s.telemetry.cloud_coverage, XPLMFindDataRef("sim/weather/aircraft/cloud_coverage_percent"));
    EXPECT_EQ(s.telemetry.cloud_base, XPLMFindDataRef("sim/weather/aircraft/cloud_base_msl_m"));
    EXPECT_EQ(s.telemetry.cloud_top, XPLMFindDataRef("sim/weather/aircraft/cloud_tops_msl_m"));
    EXPECT_EQ(s.weather.qnh, XPLMFindDataRef("sim/weather/aircraft/qnh_pas"));
    EXPECT_EQ(s.weather.wind_direction, XPLMFindDataRef("sim/weather/aircraft/wind_now_direction_degt"));
    EXPECT_EQ(s.weather.temperature, XPLMFindDataRef("sim/weather/aircraft/temperature_ambient_deg_c"));
}

TEST_F(BindingsTest, MissingBindingsAreReportedInTheirFixedOrder) {
    for (const char* path :
         {"sim/weather/region/cloud_coverage_percent", "sim/weather/aircraft/cloud_coverage_percent",
          "sim/weather/region/cloud_base_msl_m", "sim/weather/aircraft/cloud_base_msl_m",
          "sim/weather/region/cloud_top_msl_m", "sim/weather/region/cloud_tops_msl_m",
          "sim/weather/aircraft/cloud_top_msl_m", "sim/weather/aircraft/cloud_tops_msl_m", "sim/time/local_time_sec",
          "sim/weather/region/qnh_pas", "sim/weather/aircraft/qnh_pas", "sim/weather/region/rain_percent",
          "sim/weather/rain_percent", "sim/weather/region/wind_speed_msc", "sim/weather/region/wind_speed_msc[0]",
          "sim/weather/aircraft/wind_now_speed_msc", "sim/flightmodel/forces/g_side"})
        simhost::remove_dataref(path);
    EXPECT_THAT(lookup_and_log(),
                ElementsAre("[Corvisk] Missing dataref: sim/flightmodel/forces/g_side",
                            "[Corvisk] Missing dataref: sim/weather/aircraft/qnh_pas",
                            "[Corvisk] Missing dataref: sim/weather/aircraft/qnh_pas",
                            "[Corvisk] Missing dataref: sim/weather/aircraft/wind_now_speed_msc",
                            "[Corvisk] Missing dataref: sim/weather/aircraft/wind_now_speed_msc",
                            "[Corvisk] Missing dataref: sim/weather/aircraft/cloud_coverage_percent",
                            "[Corvisk] Missing dataref: sim/weather/aircraft/cloud_base_msl_m",
                            "[Corvisk] Missing dataref: sim/weather/aircraft/cloud_top_msl_m",
                            "[Corvisk] Missing dataref: sim/time/local_time_sec",
                            "[Corvisk] No writable weather QNH dataref candidate was found.",
                            "[Corvisk] No writable METAR precipitation ratio dataref candidate was found.",
                            "[Corvisk] No writable surface wind dataref candidate was found."));
    EXPECT_EQ(state().telemetry.readback_qnh, XPLMFindDataRef("sim/weather/aircraft/barometer_current_pas"))
        << "the readback still finds the current barometer";
    EXPECT_EQ(state().telemetry.field_handles[11], nullptr);
}

// ---- typed access ----

class DatarefAccessTest : public BindingsTest {
protected:
    XPLMDataRef define(const char* path, XPLMDataTypeID types, int size = 0, bool writable = true) {
        simhost::define_dataref(path, types, size, writable);
        return XPLMFindDataRef(path);
    }
};

TEST_F(DatarefAccessTest, ReadsByTheFirstMatchingTypeAndOnlyFiniteValues) {
    XPLMDataRef array = define("test/array", xplmType_FloatArray | xplmType_Float, 3);
    simhost::set_value("test/array", {4.5, 6, 7});
    XPLMDataRef empty_array = define("test/empty_array", xplmType_FloatArray | xplmType_Float, 0);
    XPLMDataRef f = define("test/float", xplmType_Float);
    simhost::set_value("test/float", {2.25});
    XPLMDataRef fd = define("test/float_double", xplmType_Float | xplmType_Double);
    simhost::set_value("test/float_double", {1.1});
    XPLMDataRef d = define("test/double", xplmType_Double);
    simhost::set_value("test/double", {47.123456789012});
    XPLMDataRef i = define("test/int", xplmType_Int);
    simhost::set_value("test/int", {-7});
    XPLMDataRef nan = define("test/nan", xplmType_Float);
    simhost::set_value("test/nan", {std::numeric_limits<double>::quiet_NaN()});
    XPLMDataRef ints = define("test/ints", xplmType_IntArray, 4);
    XPLMDataRef data = define("test/data", xplmType_Data, 8);

    struct Case {
        XPLMDataRef handle;
        bool present;
        double value;
    };
    for (Case c : {Case{array, true, 4.5}, Case{empty_array, false, 0}, Case{f, true, 2.25},
                   Case{fd, true, static_cast<double>(1.1f)}, Case{d, true, 47.123456789012}, Case{i, true, -7},
                   Case{nan, false, 0}, Case{ints, false, 0}, Case{data, false, 0}, Case{nullptr, false, 0}}) {
        OptionalNumber n = read_dataref_number(c.handle);
        EXPECT_EQ(n.present, c.present);
        if (c.present) {
            EXPECT_EQ(n.value, c.value);
        }
    }
    EXPECT_EQ(read_float_or_element0(array), 4.5f) << "element 0, not the SDK's 0 for a mismatched type";
    EXPECT_EQ(read_float_or_element0(f), 2.25f);
    EXPECT_TRUE(std::isnan(read_float_or_element0(empty_array)));
    EXPECT_TRUE(std::isnan(read_float_or_element0(nullptr)));
}

TEST_F(DatarefAccessTest, WritesByTypeWithRoundingAndRefusals) {
    XPLMDataRef i = define("test/int", xplmType_Int);
    XPLMDataRef f = define("test/float", xplmType_Float);
    XPLMDataRef d = define("test/double", xplmType_Double);
    XPLMDataRef a = define("test/array", xplmType_FloatArray, 3);
    XPLMDataRef ro = define("test/readonly", xplmType_Float, 0, false);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    struct Case {
        XPLMDataRef handle;
        const char* path;
        double value;
        bool written;
        double stored;
    };
    const Case cases[] = {
        {i, "test/int", 2.5, true, 3},          {i, "test/int", -2.5, true, -3},
        {i, "test/int", 2.4999, true, 2},       {i, "test/int", nan, false, 2},
        {i, "test/int", 3e9, false, 2},        {i, "test/int", -2147483648.0, true, -2147483648.0},
        {i, "test/int", 2147483647.4, true, 2147483647}, {i, "test/int", 1e300, false, 2147483647},
        {f, "test/float", 1.5, true, 1.5},      {f, "test/float", inf, false, 1.5},
        {f, "test/float", 1e300, false, 1.5},   {d, "test/double", 1e300, true, 1e300},
        {d, "test/double", -inf, false, 1e300}, {a, "test/array", 9.25, true, 9.25},
        {ro, "test/readonly", 4, false, 0},     {nullptr, "", 1, false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(set_dataref_number(c.handle, c.value), c.written) << c.path << " " << c.value;
        if (c.handle) {
            EXPECT_EQ(simhost::get_value(c.path)->at(0), c.stored) << c.path << " " << c.value;
        }
    }
    EXPECT_EQ(simhost::get_value("test/array")->at(1), 0.0) << "only element 0 is written";
}

TEST_F(DatarefAccessTest, CheckedFloatAndDoubleWrites) {
    XPLMDataRef f = define("test/float", xplmType_Float);
    XPLMDataRef d = define("test/double", xplmType_Double);
    XPLMDataRef ro = define("test/readonly", xplmType_Float | xplmType_Double, 0, false);
    EXPECT_TRUE(set_dataref_float_checked(f, 3.5));
    EXPECT_EQ(simhost::get_value("test/float")->at(0), 3.5);
    EXPECT_FALSE(set_dataref_float_checked(f, 1e39)) << "finite as a double, infinite as a float";
    EXPECT_FALSE(set_dataref_float_checked(ro, 1.0));
    EXPECT_FALSE(set_dataref_float_checked(nullptr, 1.0));
    EXPECT_TRUE(set_dataref_double_checked(d, 1e39));
    EXPECT_FALSE(set_dataref_double_checked(d, std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(set_dataref_double_checked(ro, 1.0));
    EXPECT_EQ(simhost::write_count("test/readonly"), 0);
    EXPECT_EQ(simhost::get_value("test/float")->at(0), 3.5);
}

TEST_F(DatarefAccessTest, FindFirstSkipsEmptyCandidates) {
    XPLMDataRef f = define("test/float", xplmType_Float);
    EXPECT_EQ(find_first_dataref({nullptr, "", "test/none", "test/float"}), f);
    EXPECT_EQ(find_first_dataref({"test/none"}), nullptr);
}

}  // namespace
}  // namespace corvisk::testing
