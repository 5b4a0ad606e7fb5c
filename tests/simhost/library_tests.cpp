// libsimhost in process: what a plug-in (and a test that hosts one) relies on from the stand-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <numbers>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "simhost.h"

namespace {

// Drives the simulator library from both sides in one process: the XPLM calls a plug-in would
// make, and the simhost:: controls a test uses to set the scene and to read back what arrived. The
// library's state (datarefs, clock, flight loop, log, violations) is global, so this fixture
// resets it before each test and the derived fixtures inherit that starting point. A typical test
// looks up a handle, writes or ticks through one side and checks the result through the other.
// Parameterised suites cover typed reads, writability, slices, profiles and tick rates with
// tables. Expected numbers such as 101325 or 1524 belong to the scene that reset installs.
class SimhostTest : public ::testing::Test {
protected:
    void SetUp() override { simhost::reset(); }
};

XPLMDataRef find(const char* path) { return XPLMFindDataRef(path); }

// ---- Typed access: X-Plane converts nothing ----

enum class Read { i, f, d, vf, vi, none };

// One row of the typed-read table. The value has to be nonzero, because a refused read gives 0 and
// a row expecting 0 could not tell a working read from a refused one.
struct TypedCase {
    const char* path;
    XPLMDataTypeID types;
    Read works;  // the read that returns the value; every other read returns 0
    double value;
    // Left at none, it adds nothing: the test loops over the five real kinds, so none matches none
    // of them and the row has a single working read.
    Read also_works = Read::none;  // X-Plane's own doubles carry the float bit too
};

class TypedReadTest : public SimhostTest, public ::testing::WithParamInterface<TypedCase> {};

// Sends the read through the getter that belongs to the kind and widens the result to double, so
// one loop can compare all the getters. A refusal comes out as 0.0 whichever getter was used.
double read_as(XPLMDataRef ref, Read kind) {
    switch (kind) {
        case Read::i:
            return XPLMGetDatai(ref);
        case Read::f:
            return XPLMGetDataf(ref);
        case Read::d:
            return XPLMGetDatad(ref);
        // The array getters report how many elements they copied. Anything but 1 counts as a
        // refusal here, so the local's initial value is not mistaken for data.
        case Read::vf: {
            float v = 0.0f;
            return XPLMGetDatavf(ref, &v, 0, 1) == 1 ? v : 0.0;
        }
        case Read::vi: {
            int v = 0;
            return XPLMGetDatavi(ref, &v, 0, 1) == 1 ? v : 0.0;
        }
        case Read::none:
            break;
    }
    return 0.0;
}

// Tries each getter on one dataref. Those named in the row must give the value and the rest must
// give exactly 0, which shows that the library does not convert between types on the caller's
// behalf.
TEST_P(TypedReadTest, OnlyTheDeclaredTypeReadsTheValue) {
    const TypedCase& c = GetParam();
    XPLMDataRef ref = find(c.path);
    ASSERT_NE(ref, nullptr) << c.path;
    EXPECT_EQ(XPLMGetDataRefTypes(ref), c.types);
    for (Read kind : {Read::i, Read::f, Read::d, Read::vf, Read::vi}) {
        if (kind == c.works || kind == c.also_works) {
            // The tolerance leaves room for a double read back as a float. Near 1066.8
            // neighbouring floats are about 0.00012 apart, so rounding costs at most about
            // 0.00006.
            EXPECT_NEAR(read_as(ref, kind), c.value, 1e-4) << c.path;
        } else {
            EXPECT_EQ(read_as(ref, kind), 0.0) << c.path << " read as kind " << static_cast<int>(kind);
        }
    }
}

// The rows with both the float and the double bit name two working reads. The clock row declares
// the double bit alone, so even a float read of it must give 0; its 1e9 is the clock's value right
// after a reset.
INSTANTIATE_TEST_SUITE_P(
    Xp12, TypedReadTest,
    ::testing::Values(
        TypedCase{"sim/flightmodel/position/latitude", xplmType_Float | xplmType_Double, Read::d, 37.4105, Read::f},
        TypedCase{"sim/flightmodel/position/elevation", xplmType_Float | xplmType_Double, Read::d, 1066.8, Read::f},
        TypedCase{"sim/flightmodel/position/psi", xplmType_Float, Read::f, 300.0},
        TypedCase{"sim/cockpit2/controls/gear_handle_down", xplmType_Int, Read::i, 1.0},
        TypedCase{"sim/weather/region/qnh_pas", xplmType_Float, Read::f, 101325.0},
        TypedCase{"sim/weather/region/cloud_base_msl_m", xplmType_FloatArray, Read::vf, 1524.0},
        TypedCase{"sim/weather/aircraft/dewpoint_deg_c", xplmType_FloatArray, Read::vf, 5.0},
        TypedCase{"corvisk/host/monotonic_ns", xplmType_Double, Read::d, 1e9}));

// The gear handle starts at 1 and each wrong-typed write carries 0, so any hidden conversion would
// show as a changed value. Refused writes must also stay out of write_count, which tests use to
// ask whether a plug-in really changed something.
TEST_F(SimhostTest, WriteOfTheWrongTypeChangesNothing) {
    XPLMDataRef gear = find("sim/cockpit2/controls/gear_handle_down");
    XPLMSetDataf(gear, 0.0f);
    XPLMSetDatad(gear, 0.0);
    float zero = 0.0f;
    XPLMSetDatavf(gear, &zero, 0, 1);
    EXPECT_EQ(XPLMGetDatai(gear), 1);
    EXPECT_EQ(simhost::write_count("sim/cockpit2/controls/gear_handle_down"), 0);

    XPLMSetDatai(gear, 0);
    EXPECT_EQ(XPLMGetDatai(gear), 0);
    EXPECT_EQ(simhost::write_count("sim/cockpit2/controls/gear_handle_down"), 1);
}

// A scalar write to an array dataref must not land in element 0: the first cloud base stays at
// 1524 instead of becoming 99.
TEST_F(SimhostTest, ScalarFloatWriteDoesNotReachAFloatArray) {
    XPLMDataRef base = find("sim/weather/region/cloud_base_msl_m");
    XPLMSetDataf(base, 99.0f);
    float first = 0.0f;
    ASSERT_EQ(XPLMGetDatavf(base, &first, 0, 1), 1);
    EXPECT_EQ(first, 1524.0f);
}

// ---- Writability ----

struct WritabilityCase {
    const char* path;
    // Whether the plug-in may write. The host side is not bound by it: simhost::set_value changes
    // read-only datarefs as well.
    bool writable;
};

class WritabilityTest : public SimhostTest, public ::testing::WithParamInterface<WritabilityCase> {};

// Writes 12 through the setters that match the declared types, so a refusal can come from the
// read-only flag alone and not from a type mismatch. The caller gets no error from a refused
// write; it shows as an unchanged value and a count of 0.
TEST_P(WritabilityTest, ReadOnlyDatarefsRefuseWritesSilently) {
    const WritabilityCase& c = GetParam();
    XPLMDataRef ref = find(c.path);
    ASSERT_NE(ref, nullptr) << c.path;
    EXPECT_EQ(XPLMCanWriteDataRef(ref), c.writable ? 1 : 0) << c.path;

    // get_value returns an optional vector, with one element for a scalar. Dereferencing it relies
    // on the ASSERT above having shown that the path exists.
    const std::vector<double> before = *simhost::get_value(c.path);
    const XPLMDataTypeID types = XPLMGetDataRefTypes(ref);
    float f = 12.0f;
    // Each setter whose type bit is set runs. A writable row with two type bits would therefore
    // attempt two writes, while the check below expects a count of exactly 1.
    if (types & xplmType_Double) XPLMSetDatad(ref, 12.0);
    if (types & xplmType_Float) XPLMSetDataf(ref, 12.0f);
    if (types & xplmType_Int) XPLMSetDatai(ref, 12);
    if (types & xplmType_FloatArray) XPLMSetDatavf(ref, &f, 0, 1);

    const std::vector<double> after = *simhost::get_value(c.path);
    if (c.writable) {
        // Element 0 is compared alone because the array setter was asked to write one element; the
        // rest of a cloud array keeps its scene values.
        EXPECT_EQ(after[0], 12.0) << c.path;
        EXPECT_EQ(simhost::write_count(c.path), 1) << c.path;
    } else {
        EXPECT_EQ(after, before) << c.path;
        EXPECT_EQ(simhost::write_count(c.path), 0) << c.path;
    }
}

// The same quantity can differ by path: the region pressure and cloud bases accept writes, while
// their aircraft counterparts refuse them.
INSTANTIATE_TEST_SUITE_P(Xp12, WritabilityTest,
                         ::testing::Values(WritabilityCase{"sim/flightmodel/position/latitude", false},
                                           WritabilityCase{"sim/flightmodel/position/elevation", false},
                                           WritabilityCase{"sim/flightmodel/position/hpath", false},
                                           WritabilityCase{"sim/flightmodel/position/groundspeed", false},
                                           WritabilityCase{"sim/cockpit2/controls/flap_handle_deploy_ratio", false},
                                           WritabilityCase{"sim/time/paused", false},
                                           WritabilityCase{"sim/time/local_time_sec", false},
                                           WritabilityCase{"sim/weather/aircraft/qnh_pas", false},
                                           WritabilityCase{"sim/weather/aircraft/cloud_base_msl_m", false},
                                           WritabilityCase{"corvisk/host/monotonic_ns", false},
                                           WritabilityCase{"sim/flightmodel/position/psi", true},
                                           WritabilityCase{"sim/time/zulu_time_sec", true},
                                           WritabilityCase{"sim/cockpit2/autopilot/flight_director_mode", true},
                                           WritabilityCase{"sim/weather/region/qnh_pas", true},
                                           WritabilityCase{"sim/weather/region/cloud_base_msl_m", true},
                                           WritabilityCase{"sim/weather/wind_speed_kt[0]", true}));

// ---- Arrays ----

TEST_F(SimhostTest, ArrayReadWithNullBufferGivesTheSize) {
    // A null buffer turns the array read into a size query, the way to learn how many elements to
    // allocate. A wrong type or a null handle answers 0, so a caller has to treat 0 as no such
    // array.
    EXPECT_EQ(XPLMGetDatavf(find("sim/weather/region/cloud_tops_msl_m"), nullptr, 0, 0), 3);
    EXPECT_EQ(XPLMGetDatavf(find("sim/weather/region/wind_speed_msc"), nullptr, 0, 0), 13);
    // Not a float array: no size, not even with a null buffer.
    EXPECT_EQ(XPLMGetDatavf(find("sim/flightmodel/position/psi"), nullptr, 0, 0), 0);
    EXPECT_EQ(XPLMGetDatavi(find("sim/weather/region/wind_speed_msc"), nullptr, 0, 0), 0);
    EXPECT_EQ(XPLMGetDatavf(nullptr, nullptr, 0, 0), 0);
}

struct SliceCase {
    // Index of the first element to read. A negative offset, or one at or past the end, copies
    // nothing.
    int offset;
    int max;
    int copied;
};

class ArraySliceTest : public SimhostTest, public ::testing::WithParamInterface<SliceCase> {};

// The number copied is the smaller of max and what remains after the offset. With three tops,
// offset 1 and max 5, two remain, so 3658 and 7620 land in out[0] and out[1] and the return value
// is 2.
TEST_P(ArraySliceTest, CopiesMinOfMaxAndRemainingElements) {
    const SliceCase& c = GetParam();
    const std::vector<float> tops{2134.0f, 3658.0f, 7620.0f};
    // Filled with -1, which is no cloud top, so that a write beyond the promised count shows up.
    // Five elements match the largest max in the table; a row with a larger max needs a larger
    // buffer.
    float out[5] = {-1, -1, -1, -1, -1};
    ASSERT_EQ(XPLMGetDatavf(find("sim/weather/region/cloud_tops_msl_m"), out, c.offset, c.max), c.copied);
    for (int i = 0; i < 5; ++i) {
        if (i < c.copied) {
            // The index stays inside tops only while the table is consistent. The row with offset
            // -1 has copied 0, so this branch is not reached with a negative index.
            EXPECT_EQ(out[i], tops[static_cast<std::size_t>(c.offset + i)]);
        } else {
            EXPECT_EQ(out[i], -1.0f) << "element " << i << " beyond the copy was touched";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Slices, ArraySliceTest,
                         ::testing::Values(SliceCase{0, 3, 3}, SliceCase{0, 5, 3}, SliceCase{1, 5, 2},
                                           SliceCase{2, 1, 1}, SliceCase{3, 2, 0}, SliceCase{-1, 2, 0},
                                           SliceCase{0, 0, 0}));

// Two elements remain after offset 1, so 10 and 20 are stored and 30 and 40 are dropped. The
// cut-down write still counts as one write, whatever the number of elements.
TEST_F(SimhostTest, ArrayWriteAtOffsetStopsAtTheEnd) {
    XPLMDataRef base = find("sim/weather/region/cloud_base_msl_m");
    float values[4] = {10.0f, 20.0f, 30.0f, 40.0f};
    XPLMSetDatavf(base, values, 1, 4);
    EXPECT_EQ(*simhost::get_value("sim/weather/region/cloud_base_msl_m"), (std::vector<double>{1524.0, 10.0, 20.0}));
    EXPECT_EQ(simhost::write_count("sim/weather/region/cloud_base_msl_m"), 1);

    // Offset 3 equals the array size, so nothing is stored and the write is not counted either.
    XPLMSetDatavf(base, values, 3, 1);  // past the end: nothing
    EXPECT_EQ(simhost::write_count("sim/weather/region/cloud_base_msl_m"), 1);
}

// A new array starts as zeros, so writing 7 and -3 at offset 2 gives 0, 0, 7, -3. The float size
// query on it answers 0, since the two array types are kept apart just as the scalar types are.
TEST_F(SimhostTest, IntArrayDatarefsWorkThroughTheVectorCalls) {
    simhost::define_dataref("test/ints", xplmType_IntArray, 4, true);
    XPLMDataRef ints = find("test/ints");
    int in[2] = {7, -3};
    XPLMSetDatavi(ints, in, 2, 2);
    int out[4] = {};
    ASSERT_EQ(XPLMGetDatavi(ints, out, 0, 4), 4);
    EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{0, 0, 7, -3}));
    EXPECT_EQ(XPLMGetDatavf(ints, nullptr, 0, 0), 0);
}

// ---- Names and handles ----

TEST_F(SimhostTest, LookupIsByExactNameOnly) {
    EXPECT_EQ(find("sim/weather/region/wind_speed_msc[0]"), nullptr);  // no index syntax
    EXPECT_NE(find("sim/weather/wind_speed_kt[0]"), nullptr);          // brackets are part of the name
    // A trailing space or a different letter case is enough to miss: names are neither trimmed nor
    // folded. Empty and null names get a null handle like any other miss.
    EXPECT_EQ(find("sim/flightmodel/position/latitude "), nullptr);
    EXPECT_EQ(find("SIM/flightmodel/position/latitude"), nullptr);
    EXPECT_EQ(find(""), nullptr);
    EXPECT_EQ(find(nullptr), nullptr);
}

// A plug-in may look a dataref up once and keep the handle, so a repeated lookup must give the
// same pointer. Even a reset that switches the profile has to leave that pointer usable.
TEST_F(SimhostTest, HandlesAreStableAndSurviveReset) {
    XPLMDataRef first = find("sim/flightmodel/position/psi");
    EXPECT_EQ(find("sim/flightmodel/position/psi"), first);
    simhost::reset(simhost::Profile::complete);
    EXPECT_EQ(find("sim/flightmodel/position/psi"), first);
    EXPECT_EQ(XPLMIsDataRefGood(first), 1);
}

// After removal the old handle still has to be accepted by the calls: it reads 0, reports an
// unknown type and swallows writes. The write must not bring the dataref back, which the last
// check confirms.
TEST_F(SimhostTest, RemovedDatarefIsGoneButItsHandleStaysHarmless) {
    XPLMDataRef psi = find("sim/flightmodel/position/psi");
    simhost::remove_dataref("sim/flightmodel/position/psi");
    EXPECT_EQ(find("sim/flightmodel/position/psi"), nullptr);
    EXPECT_FALSE(simhost::has_dataref("sim/flightmodel/position/psi"));
    EXPECT_EQ(XPLMIsDataRefGood(psi), 0);
    EXPECT_EQ(XPLMGetDataRefTypes(psi), xplmType_Unknown);
    EXPECT_EQ(XPLMGetDataf(psi), 0.0f);
    XPLMSetDataf(psi, 1.0f);
    EXPECT_FALSE(simhost::get_value("sim/flightmodel/position/psi").has_value());
}

// Takes write access away while keeping the stored value, so the refused 99000 leaves 101325 in
// place.
TEST_F(SimhostTest, MakeReadonlyTurnsAWritableDatarefReadOnly) {
    simhost::make_readonly("sim/weather/region/qnh_pas");
    XPLMDataRef qnh = find("sim/weather/region/qnh_pas");
    EXPECT_EQ(XPLMCanWriteDataRef(qnh), 0);
    XPLMSetDataf(qnh, 99000.0f);
    EXPECT_EQ(XPLMGetDataf(qnh), 101325.0f);
}

TEST_F(SimhostTest, DefineDatarefAddsATypedZeroedDataref) {
    // The third argument is the element count: scalars are defined with 0 here, arrays with their
    // length, as in the int array test with 4.
    simhost::define_dataref("test/both", xplmType_Float | xplmType_Double, 0, true);
    XPLMDataRef both = find("test/both");
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(XPLMGetDataRefTypes(both), xplmType_Float | xplmType_Double);
    EXPECT_EQ(XPLMGetDatad(both), 0.0);
    // 0.1 has no exact binary form, and its float and double roundings differ. Had the value been
    // stored as a float, the exact double comparison would fail.
    XPLMSetDatad(both, 0.1);
    EXPECT_EQ(XPLMGetDatad(both), 0.1);  // the double bit keeps full precision
    EXPECT_EQ(XPLMGetDataf(both), 0.1f);
}

// ---- Profiles ----

struct ProfileCase {
    const char* path;
    // Whether the xp12 profile has the path. The types and size in the row are checked under the
    // complete profile, where each listed path has to exist.
    bool in_xp12;
    XPLMDataTypeID types;
    // Number of elements, with 1 for a scalar. This is the size dataref_info reports, unlike the 0
    // that define_dataref is given for a scalar.
    int size;
};

class ProfileTest : public SimhostTest, public ::testing::WithParamInterface<ProfileCase> {};

// Checks one path under two profiles in turn. Each reset replaces the whole dataref set, so
// has_dataref has to be asked before the second reset and dataref_info after it.
TEST_P(ProfileTest, Xp12LacksWhatTwelveLacksAndCompleteHasEverything) {
    const ProfileCase& c = GetParam();
    simhost::reset(simhost::Profile::xp12);
    EXPECT_EQ(simhost::has_dataref(c.path), c.in_xp12) << c.path;
    simhost::reset(simhost::Profile::complete);
    std::optional<simhost::DatarefInfo> info = simhost::dataref_info(c.path);
    ASSERT_TRUE(info.has_value()) << c.path;
    EXPECT_EQ(info->types, c.types) << c.path;
    EXPECT_EQ(info->size, c.size) << c.path;
    // Only paths that the complete profile adds are required to be writable. Those shared with
    // xp12 may be read-only, as the aircraft weather datarefs in the writability table are.
    if (!c.in_xp12) {
        EXPECT_TRUE(info->writable) << c.path << ": added paths are writable";
    }
}

// Many rows are near twins that a plug-in could confuse: cloud_top against cloud_tops, or
// wind_speed_msc[0], a scalar whose name contains brackets, against wind_speed_msc, an array of
// 13. Keep both halves of a pair, since each shows that the other is not matched loosely.
INSTANTIATE_TEST_SUITE_P(
    Paths, ProfileTest,
    ::testing::Values(ProfileCase{"sim/weather/region/cloud_top_msl_m", false, xplmType_FloatArray, 3},
                      ProfileCase{"sim/weather/aircraft/cloud_top_msl_m", false, xplmType_FloatArray, 3},
                      ProfileCase{"sim/weather/region/cloud_tops_msl_m", true, xplmType_FloatArray, 3},
                      ProfileCase{"sim/weather/aircraft/cloud_tops_msl_m", true, xplmType_FloatArray, 3},
                      ProfileCase{"sim/weather/region/visibility_reported_m", false, xplmType_Float, 1},
                      ProfileCase{"sim/weather/aircraft/visibility_reported_m", false, xplmType_Float, 1},
                      ProfileCase{"sim/weather/visibility_reported_m", true, xplmType_Float, 1},
                      ProfileCase{"sim/weather/region/wind_direction_degt[0]", false, xplmType_Float, 1},
                      ProfileCase{"sim/weather/region/wind_speed_msc[0]", false, xplmType_Float, 1},
                      ProfileCase{"sim/weather/region/wind_speed_msc", true, xplmType_FloatArray, 13},
                      ProfileCase{"sim/weather/region/temperature_sealevel_c", false, xplmType_Float, 1},
                      ProfileCase{"sim/weather/region/sealevel_temperature_c", true, xplmType_Float, 1},
                      ProfileCase{"sim/weather/temperature_sealevel_c", true, xplmType_Float, 1},
                      ProfileCase{"sim/weather/region/dewpoint_sealevel_c", false, xplmType_Float, 1},
                      ProfileCase{"sim/weather/region/dewpoint_deg_c", true, xplmType_FloatArray, 13},
                      ProfileCase{"sim/weather/region/snow_on_aircraft_ratio", false, xplmType_Float, 1},
                      ProfileCase{"sim/weather/snow_on_aircraft_ratio", false, xplmType_Float, 1},
                      ProfileCase{"sim/weather/aircraft/snow_on_aircraft_ratio", true, xplmType_Float, 1},
                      ProfileCase{"sim/weather/region/hail_on_aircraft_ratio", false, xplmType_Float, 1},
                      ProfileCase{"sim/weather/hail_on_aircraft_ratio", false, xplmType_Float, 1},
                      ProfileCase{"sim/weather/region/turbulence", true, xplmType_FloatArray, 13},
                      ProfileCase{"sim/weather/turbulence[0]", true, xplmType_Float, 1},
                      ProfileCase{"sim/weather/region/rain_percent", true, xplmType_Float, 1},
                      ProfileCase{"sim/weather/region/update_immediately", true, xplmType_Int, 1},
                      ProfileCase{"sim/weather/aircraft/barometer_current_pas", true, xplmType_Float, 1},
                      ProfileCase{"sim/flightmodel/position/magpsi", true, xplmType_Float, 1},
                      ProfileCase{"sim/time/local_date_days", true, xplmType_Int, 1}));

// Runs on the profile that the plain reset() in SetUp selects. The turbulence name without an
// index is absent there, although sim/weather/turbulence[0] exists as a name of its own.
TEST_F(SimhostTest, Xp12LacksNamesTwelveDoesNotList) {
    for (const char* path : {"sim/weather/turbulence", "sim/weather/region/cloud_top_msl_m",
                             "sim/weather/region/visibility_reported_m", "sim/weather/snow_on_aircraft_ratio"}) {
        EXPECT_FALSE(simhost::has_dataref(path)) << path;
    }
}

TEST_F(SimhostTest, TheSceneStartsWithPlausibleWeather) {
    // Takes the first element, which is the whole value for a scalar. The path must exist, because
    // the optional is dereferenced without a check.
    auto value = [](const char* path) { return (*simhost::get_value(path))[0]; };
    EXPECT_EQ(value("sim/weather/region/qnh_pas"), 101325.0);
    EXPECT_EQ(value("sim/weather/region/visibility_reported_sm"), 10.0);
    const std::vector<double> coverage = *simhost::get_value("sim/weather/region/cloud_coverage_percent");
    const std::vector<double> base = *simhost::get_value("sim/weather/region/cloud_base_msl_m");
    const std::vector<double> tops = *simhost::get_value("sim/weather/region/cloud_tops_msl_m");
    // Goes through the three cloud layers. Every layer must have some cover and a top above its
    // base, so that a plug-in reading the untouched scene gets a usable sky.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_GT(coverage[i], 0.0);
        EXPECT_LE(coverage[i], 1.0);  // a ratio, despite the name
        EXPECT_LT(base[i], tops[i]);
    }
    // Pressure at the aircraft is below QNH because it flies above sea level.
    EXPECT_LT(value("sim/weather/aircraft/barometer_current_pas"), 101325.0);
    EXPECT_GT(value("sim/flightmodel/position/y_agl"), 0.0);
}

// ---- Host-side values ----

TEST_F(SimhostTest, SetValueStoresWhatTheTypeHolds) {
    // A float dataref rounds what it is given, so reading back gives 0.1f widened to double, about
    // 0.1000000015, and not the double 0.1.
    ASSERT_TRUE(simhost::set_value("sim/flightmodel/position/psi", {0.1}));
    EXPECT_EQ((*simhost::get_value("sim/flightmodel/position/psi"))[0], static_cast<double>(0.1f));
    // Int datarefs round halves away from zero. 2.5 becomes 3 and -2.5 becomes -3, where
    // truncation or rounding to even would give 2 and -2.
    ASSERT_TRUE(simhost::set_value("sim/cockpit2/autopilot/flight_director_mode", {2.5}));
    EXPECT_EQ((*simhost::get_value("sim/cockpit2/autopilot/flight_director_mode"))[0], 3.0);
    ASSERT_TRUE(simhost::set_value("sim/cockpit2/autopilot/flight_director_mode", {-2.5}));
    EXPECT_EQ((*simhost::get_value("sim/cockpit2/autopilot/flight_director_mode"))[0], -3.0);
    ASSERT_TRUE(simhost::set_value("sim/flightmodel/position/latitude", {0.1}));  // read-only to the plug-in only
    EXPECT_EQ(XPLMGetDatad(find("sim/flightmodel/position/latitude")), 0.1);
}

// A short list overwrites the front of the array and leaves the rest: two values replace the first
// two bases and the third stays at 6096. An empty list, one longer than the dataref or an unknown
// path returns false.
TEST_F(SimhostTest, SetValueOnArraysReplacesLeadingElements) {
    EXPECT_TRUE(simhost::set_value("sim/weather/region/cloud_base_msl_m", {100.0, 200.0}));
    EXPECT_EQ(*simhost::get_value("sim/weather/region/cloud_base_msl_m"), (std::vector<double>{100.0, 200.0, 6096.0}));
    EXPECT_FALSE(simhost::set_value("sim/weather/region/cloud_base_msl_m", {1, 2, 3, 4}));
    EXPECT_FALSE(simhost::set_value("sim/weather/region/cloud_base_msl_m", {}));
    EXPECT_FALSE(simhost::set_value("sim/flightmodel/position/psi", {1, 2}));
    EXPECT_FALSE(simhost::set_value("no/such/dataref", {1}));
    EXPECT_EQ(simhost::write_count("sim/weather/region/cloud_base_msl_m"), 0);  // host writes are not the plug-in's
}

// The host side lets NaN through so that a plug-in's handling of bad input can be exercised. The
// plug-in side differs: XPLMSetDataf with NaN is refused and recorded as a violation, as a later
// test shows.
TEST_F(SimhostTest, NonFiniteValuesReachFloatDatarefsForPlugInsToReject) {
    ASSERT_TRUE(simhost::set_value("sim/weather/region/qnh_pas", {std::nan("")}));
    EXPECT_TRUE(std::isnan(XPLMGetDataf(find("sim/weather/region/qnh_pas"))));
}

// ---- Virtual clock ----

TEST_F(SimhostTest, VirtualClockDatarefFollowsTheClock) {
    XPLMDataRef clock = find(simhost::kClockDataref);
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(XPLMGetDatad(clock), 1e9);
    // advance takes seconds while the clock counts nanoseconds: 0.25 adds 250,000,000 to the
    // starting 1,000,000,000. The dataref carries the count as a double, which is exact at this
    // size, so plain equality works.
    simhost::advance(0.25);
    EXPECT_EQ(simhost::clock_ns(), 1'250'000'000);
    EXPECT_EQ(XPLMGetDatad(clock), 1.25e9);
    simhost::advance(-1.0);  // never backwards
    EXPECT_EQ(simhost::clock_ns(), 1'250'000'000);
    // Sets an absolute time, unlike advance, which adds to the present one.
    simhost::set_clock_ns(5'000'000'000);
    EXPECT_EQ(XPLMGetDatad(clock), 5e9);
}

// The second argument of reset switches the virtual clock off. Its dataref then disappears under
// both profiles, so even the complete one does not bring it back.
TEST_F(SimhostTest, WithoutVirtualClockThereIsNoClockDataref) {
    simhost::reset(simhost::Profile::xp12, false);
    EXPECT_EQ(find(simhost::kClockDataref), nullptr);
    simhost::reset(simhost::Profile::complete, false);
    EXPECT_EQ(find(simhost::kClockDataref), nullptr);
}

// ---- Flight loop ----

struct Call {
    // Seconds since the callback last ran, or since it was registered for the first call.
    float elapsed;
    float since_loop;
    // Number the library passes with each call; it starts at 1 for the first call after
    // registration.
    int counter;
    void* refcon;
};
// Global because a flight loop callback is a plain function pointer and cannot capture a test's
// locals. FlightLoopTest::SetUp empties it, so tests that register recording_loop belong in that
// fixture or one derived from it.
std::vector<Call> g_calls;
// What recording_loop answers, and so when it is called next: a positive value is in seconds, a
// negative one in frames, and zero stops further calls.
float g_return = 0.25f;

// Records its arguments and asks for its next call through g_return, which a test sets before
// running the clock.
float recording_loop(float elapsed, float since_loop, int counter, void* refcon) {
    g_calls.push_back({elapsed, since_loop, counter, refcon});
    return g_return;
}

// Removes its own registration while the library is still inside the call, then returns a positive
// interval. That interval must not put the callback back on the schedule.
float self_unregistering_loop(float, float, int, void* refcon) {
    XPLMUnregisterFlightLoopCallback(self_unregistering_loop, refcon);
    return 1.0f;
}

// Adds clean recording state to the library reset.
class FlightLoopTest : public SimhostTest {
protected:
    void SetUp() override {
        // Overriding SetUp hides the base version, so it has to be called by hand. Without it,
        // callbacks and clock time from an earlier test would leak into this one.
        SimhostTest::SetUp();
        g_calls.clear();
        g_return = 0.25f;
    }
    // Its address serves as a recognisable refcon; the value is not read.
    int refcon_target = 0;
};

// tick leaves the clock alone and run moves it by exactly what is asked: the start of 1 s plus
// run(1.0) gives 2 s, with nothing added for the tick in between.
TEST_F(FlightLoopTest, NothingRegisteredMeansNoTicks) {
    EXPECT_FALSE(simhost::flight_loop_registered());
    EXPECT_EQ(simhost::tick(), 0.0f);
    EXPECT_EQ(simhost::run(1.0), 0);
    EXPECT_EQ(simhost::clock_ns(), 2'000'000'000);  // time still passes
}

TEST_F(FlightLoopTest, RunHonoursTheReturnedInterval) {
    XPLMRegisterFlightLoopCallback(recording_loop, -1.0f, &refcon_target);
    EXPECT_EQ(simhost::flight_loop_register_count(), 1);
    // Until the callback has run, the interval reported is the one from registration. Afterwards
    // it is the callback's latest return value, which is why the check at the end expects 0.25.
    EXPECT_EQ(simhost::flight_loop_interval(), -1.0f);

    // First call one frame after registration, then every 0.25 s.
    EXPECT_EQ(simhost::run(1.0), 4);
    ASSERT_EQ(g_calls.size(), 4u);
    EXPECT_NEAR(g_calls[0].elapsed, 1.0 / 60.0, 1e-6);
    for (std::size_t i = 0; i < g_calls.size(); ++i) {
        EXPECT_EQ(g_calls[i].counter, static_cast<int>(i) + 1);
        EXPECT_EQ(g_calls[i].refcon, &refcon_target);
        EXPECT_EQ(g_calls[i].elapsed, g_calls[i].since_loop);
        if (i > 0) {
            EXPECT_NEAR(g_calls[i].elapsed, 0.25, 1e-6);
        }
    }
    EXPECT_EQ(simhost::clock_ns(), 2'000'000'000);  // exactly the time asked for
    EXPECT_EQ(simhost::flight_loop_interval(), 0.25f);
    EXPECT_EQ(simhost::tick_count(), 4);
}

struct RateCase {
    float interval;
    // Calls expected in each whole second, the first one included.
    int ticks_per_second;
};

class RunRateTest : public FlightLoopTest, public ::testing::WithParamInterface<RateCase> {};

// Runs three seconds in a row so that rounding of the due times at a second's edge would show as a
// call gained or lost. An interval of -2 gives calls at frames 1, 3 and so on up to 59, which
// makes 30. With -1, call 60 falls right at the end of the second and still belongs to it.
TEST_P(RunRateTest, EachSecondGetsTheSameNumberOfTicks) {
    g_return = GetParam().interval;
    XPLMRegisterFlightLoopCallback(recording_loop, -1.0f, nullptr);
    for (int second = 0; second < 3; ++second) {
        EXPECT_EQ(simhost::run(1.0), GetParam().ticks_per_second) << "second " << second;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, RunRateTest,
                         ::testing::Values(RateCase{0.05f, 20}, RateCase{0.1f, 10}, RateCase{1.0f, 1},
                                           RateCase{0.5f, 2}, RateCase{-1.0f, 60}, RateCase{-2.0f, 30}));

// Stopped is not the same as unregistered: the registration stays, but no next call is planned, so
// the second run makes none.
TEST_F(FlightLoopTest, ReturningZeroStopsTheCallback) {
    g_return = 0.0f;
    XPLMRegisterFlightLoopCallback(recording_loop, -1.0f, nullptr);
    EXPECT_EQ(simhost::run(1.0), 1);
    EXPECT_EQ(simhost::run(1.0), 0);
    EXPECT_TRUE(simhost::flight_loop_registered());
    EXPECT_FALSE(simhost::flight_loop_next_call_ns().has_value());
}

// tick ignores the schedule: the callback was due at 5 s but is called at 0.5 s. Its answer of
// 0.25 counts from that moment, so the next call is due 0.75 s after registration, and the old due
// time is dropped.
TEST_F(FlightLoopTest, TickCallsNowAndReschedulesFromThere) {
    XPLMRegisterFlightLoopCallback(recording_loop, 5.0f, nullptr);
    simhost::advance(0.5);
    EXPECT_EQ(simhost::tick(), 0.25f);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_NEAR(g_calls[0].elapsed, 0.5, 1e-6);  // since registration
    EXPECT_EQ(simhost::flight_loop_next_call_ns(), simhost::clock_ns() + 250'000'000);
}

// The call was due at 0.1 s, yet the clock already stands 1 s later. It happens once, at the
// present time and with the true elapsed second, rather than as a burst that makes up for each
// missed interval.
TEST_F(FlightLoopTest, OverdueCallHappensAtOnceNotInThePast) {
    XPLMRegisterFlightLoopCallback(recording_loop, 0.1f, nullptr);
    simhost::advance(1.0);
    EXPECT_EQ(simhost::run(0.01), 1);
    EXPECT_NEAR(g_calls[0].elapsed, 1.0, 1e-6);
}

// A registration is identified by callback and refcon together. The attempt with the wrong refcon
// removes nothing but is still counted, hence 2 unregister calls for one removal.
TEST_F(FlightLoopTest, UnregisterNeedsTheSameCallbackAndRefcon) {
    XPLMRegisterFlightLoopCallback(recording_loop, -1.0f, &refcon_target);
    XPLMUnregisterFlightLoopCallback(recording_loop, nullptr);
    EXPECT_TRUE(simhost::flight_loop_registered());
    XPLMUnregisterFlightLoopCallback(recording_loop, &refcon_target);
    EXPECT_FALSE(simhost::flight_loop_registered());
    EXPECT_EQ(simhost::flight_loop_unregister_count(), 2);
    EXPECT_EQ(simhost::run(1.0), 0);
}

// The library must cope with the registration vanishing in the middle of a call: run comes back
// with one call counted and nothing registered.
TEST_F(FlightLoopTest, CallbackMayUnregisterItself) {
    XPLMRegisterFlightLoopCallback(self_unregistering_loop, -1.0f, nullptr);
    EXPECT_EQ(simhost::run(1.0), 1);
    EXPECT_FALSE(simhost::flight_loop_registered());
    EXPECT_EQ(simhost::flight_loop_unregister_count(), 1);
}

// Everything the flight loop gathers goes back to its starting value, the clock included, so one
// test's timing cannot shift the next one's due times.
TEST_F(FlightLoopTest, ResetForgetsTheCallbackAndCounts) {
    XPLMRegisterFlightLoopCallback(recording_loop, -1.0f, nullptr);
    simhost::run(1.0);
    simhost::reset();
    EXPECT_FALSE(simhost::flight_loop_registered());
    EXPECT_EQ(simhost::flight_loop_register_count(), 0);
    EXPECT_EQ(simhost::tick_count(), 0);
    EXPECT_EQ(simhost::clock_ns(), simhost::kClockStartNs);
}

// ---- Log, system path, commands ----

TEST_F(SimhostTest, LogKeepsTextsUnchangedAndSplitsLines) {
    // There is no newline at the end, so the text that follows continues the same line in
    // log_lines.
    XPLMDebugString("[Corvisk] one");
    XPLMDebugString(" more\n[Corvisk] two\n\n");
    XPLMDebugString(nullptr);
    EXPECT_EQ(simhost::log_text(), "[Corvisk] one more\n[Corvisk] two\n\n");
    // A newline ends a line rather than starting another. The blank line therefore gives one empty
    // entry, and the last newline does not add a second.
    EXPECT_EQ(simhost::log_lines(), (std::vector<std::string>{"[Corvisk] one more", "[Corvisk] two", ""}));
    simhost::clear_log();
    EXPECT_TRUE(simhost::log_lines().empty());
}

TEST_F(SimhostTest, SystemPathIsCopiedWithItsSeparatorAndTerminated) {
    simhost::set_system_path("/opt/X-Plane 12/");
    char buffer[1024];
    // The buffer is filled with a visible character so that a missing terminator makes the
    // comparison fail. Zeroed memory would hide it.
    std::memset(buffer, 'Z', sizeof buffer);
    XPLMGetSystemPath(buffer);
    EXPECT_STREQ(buffer, "/opt/X-Plane 12/");
}

TEST_F(SimhostTest, DefaultSystemPathEndsWithASeparator) {
    char buffer[1024] = {};
    XPLMGetSystemPath(buffer);
    const std::string path = buffer;
    ASSERT_FALSE(path.empty());
    // Either separator is accepted, so the check does not depend on the platform. Code that
    // appends a file name straight to the path relies on one being there.
    EXPECT_TRUE(path.back() == '/' || path.back() == '\\');
}

TEST_F(SimhostTest, CommandsAreFoundByNameAndCountFirings) {
    XPLMCommandRef heading = XPLMFindCommand("sim/autopilot/heading");
    ASSERT_NE(heading, nullptr);
    EXPECT_NE(XPLMFindCommand("sim/autopilot/altitude_arm"), nullptr);
    EXPECT_NE(XPLMFindCommand("sim/autopilot/level_change"), nullptr);
    EXPECT_EQ(XPLMFindCommand("sim/autopilot/no_such_mode"), nullptr);
    EXPECT_EQ(XPLMFindCommand(nullptr), nullptr);

    // Firings are counted per command name. The null command is ignored and adds nothing, so two
    // real firings give 2.
    XPLMCommandOnce(heading);
    XPLMCommandOnce(heading);
    XPLMCommandOnce(nullptr);
    EXPECT_EQ(simhost::command_fire_count("sim/autopilot/heading"), 2);
    using Counts = std::vector<std::pair<std::string, int>>;
    // The list is compared whole and in order, which pins down the default set of commands and its
    // alphabetical order along with the counts.
    EXPECT_EQ(
        simhost::commands(),
        (Counts{{"sim/autopilot/altitude_arm", 0}, {"sim/autopilot/heading", 2}, {"sim/autopilot/level_change", 0}}));

    simhost::remove_command("sim/autopilot/heading");
    EXPECT_EQ(XPLMFindCommand("sim/autopilot/heading"), nullptr);
    XPLMCommandOnce(heading);  // a stale handle fires nothing
    simhost::define_command("sim/autopilot/heading");
    // Defining the name again revives the same handle and the earlier count. The count is still 2,
    // so the firing through the stale handle was not added.
    EXPECT_EQ(XPLMFindCommand("sim/autopilot/heading"), heading);
    EXPECT_EQ(simhost::command_fire_count("sim/autopilot/heading"), 2);
}

// ---- Placement and the flight model ----

TEST_F(SimhostTest, PlaceUserRecordsTheCallAndMovesTheAircraft) {
    EXPECT_FALSE(simhost::last_placement().has_value());
    // The terrain height turns elevation into height above ground: 600 m above sea level less 100
    // m gives the 500 expected of y_agl below.
    simhost::set_terrain_elevation(100.0);
    XPLMPlaceUserAtLocation(47.25, 8.5, 600.0f, 90.0f, 40.0f);
    std::optional<simhost::Placement> p = simhost::last_placement();
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->latitude, 47.25);
    EXPECT_EQ(p->longitude, 8.5);
    EXPECT_EQ(p->elevation_m_msl, 600.0f);
    EXPECT_EQ(p->heading_true, 90.0f);
    EXPECT_EQ(p->speed_mps, 40.0f);
    EXPECT_EQ(simhost::placement_count(), 1);

    // The scenery loads first: for two frames the aircraft stays where it is, and what is written
    // meanwhile is lost to the re-initialisation in the third.
    const double latitude_before = XPLMGetDatad(find("sim/flightmodel/position/latitude"));
    XPLMSetDataf(find("sim/flightmodel/controls/flaprqst"), 1.0f);
    XPLMSetDataf(find("sim/flightmodel/position/local_vx"), -99.0f);
    // No flight loop callback is registered in this test. A tick still counts as a frame for the
    // pending placement.
    for (int frame = 1; frame <= 2; ++frame) {
        simhost::tick();
        EXPECT_EQ(XPLMGetDatad(find("sim/flightmodel/position/latitude")), latitude_before) << frame;
        EXPECT_EQ(simhost::placements_taken_effect(), 0);
    }
    simhost::tick();
    EXPECT_EQ(simhost::placements_taken_effect(), 1);
    EXPECT_EQ(XPLMGetDataf(find("sim/flightmodel/controls/flaprqst")), 0.0f);
    EXPECT_EQ(XPLMGetDatai(find("sim/cockpit2/controls/gear_handle_down")), 1);

    EXPECT_EQ(XPLMGetDatad(find("sim/flightmodel/position/latitude")), 47.25);
    EXPECT_EQ(XPLMGetDatad(find("sim/flightmodel/position/longitude")), 8.5);
    EXPECT_EQ(XPLMGetDatad(find("sim/flightmodel/position/elevation")), 600.0);
    EXPECT_EQ(XPLMGetDataf(find("sim/flightmodel/position/y_agl")), 500.0f);
    EXPECT_EQ(XPLMGetDataf(find("sim/flightmodel/position/psi")), 90.0f);
    EXPECT_EQ(XPLMGetDataf(find("sim/flightmodel/position/groundspeed")), 40.0f);
    // Local x points east and z points south, so a heading of 90 puts the whole 40 m/s into vx and
    // leaves vz at 0.
    EXPECT_NEAR(XPLMGetDataf(find("sim/flightmodel/position/local_vx")), 40.0, 1e-4);  // due east
    EXPECT_NEAR(XPLMGetDataf(find("sim/flightmodel/position/local_vz")), 0.0, 1e-4);
}

// Lets the model fly for a minute in one-second steps and compares the displacement in metres with
// the speed.
TEST_F(SimhostTest, FlightModelMovesAlongTheTrackAndAdvancesTime) {
    const double lat = XPLMGetDatad(find("sim/flightmodel/position/latitude"));
    const double lon = XPLMGetDatad(find("sim/flightmodel/position/longitude"));
    const float zulu = XPLMGetDataf(find("sim/time/zulu_time_sec"));
    for (int i = 0; i < 60; ++i) simhost::step_flight_model(1.0);

    // Track about 300 true: north-west, so north and west of the start; 120 kt is ~3.7 km a minute.
    const double dlat_m = (XPLMGetDatad(find("sim/flightmodel/position/latitude")) - lat) * 111195.0;
    const double dlon_m = (XPLMGetDatad(find("sim/flightmodel/position/longitude")) - lon) * 111195.0 *
                          std::cos(lat * std::numbers::pi / 180.0);
    EXPECT_GT(dlat_m, 0.0);
    EXPECT_LT(dlon_m, 0.0);
    // The path is 120 * 0.514444 * 60, about 3704 m, but the aircraft is turning and the straight
    // line is shorter. Over a 30 degree turn it is about 0.989 of the path, some 42 m less, which
    // the tolerance takes in.
    EXPECT_NEAR(std::hypot(dlat_m, dlon_m), 120 * 0.514444 * 60, 150.0);
    EXPECT_NEAR(XPLMGetDataf(find("sim/time/zulu_time_sec")) - zulu, 60.0f, 1e-2);
    EXPECT_NE(XPLMGetDataf(find("sim/flightmodel/position/vh_ind_fpm")), 0.0f);
    EXPECT_GT(XPLMGetDataf(find("sim/flightmodel/position/phi")), 0.0f);  // turning right
    EXPECT_NEAR(XPLMGetDataf(find("sim/flightmodel/position/hpath")), 330.0f, 0.01f);
}

TEST_F(SimhostTest, FlightModelHoldsStillWhilePaused) {
    // The paused dataref refuses plug-in writes, so the test sets it from the host side.
    simhost::set_value("sim/time/paused", {1});
    const double lat = XPLMGetDatad(find("sim/flightmodel/position/latitude"));
    simhost::step_flight_model(5.0);
    EXPECT_EQ(XPLMGetDatad(find("sim/flightmodel/position/latitude")), lat);
}

// ---- Weather, FMS, navaids, graphics, avionics ----

TEST_F(SimhostTest, WeatherUpdatesAreRecordedWithTheirReports) {
    XPLMWeatherInfo_t info{};
    // The record carries its own size so that the library can tell which version of the structure
    // the caller was built with.
    info.structSize = sizeof info;
    info.pressure_sl = 99500.0f;
    // The lambda has finished when as_flight_loop_callback returns, so capturing locals by
    // reference is fine and the results can be read straight afterwards.
    simhost::as_flight_loop_callback([&] {
        XPLMBeginWeatherUpdate();
        XPLMSetWeatherAtLocation(37.5, -122.0, 100.0, &info);
        XPLMSetWeatherAtAirport("KPAO", &info);
        // The two flags come back as incremental false and update_immediately true in the recorded
        // update.
        XPLMEndWeatherUpdate(0, 1);
    });

    const auto& updates = simhost::weather_updates();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_TRUE(updates[0].ended);
    EXPECT_FALSE(updates[0].incremental);
    EXPECT_TRUE(updates[0].update_immediately);
    // Reports keep the order of the calls, so index 0 is the one by position and index 1 the one
    // by airport.
    ASSERT_EQ(updates[0].reports.size(), 2u);
    EXPECT_FALSE(updates[0].reports[0].at_airport);
    EXPECT_EQ(updates[0].reports[0].latitude, 37.5);
    EXPECT_EQ(updates[0].reports[0].info.pressure_sl, 99500.0f);
    EXPECT_TRUE(updates[0].reports[1].at_airport);
    EXPECT_EQ(updates[0].reports[1].airport_id, "KPAO");
}

TEST_F(SimhostTest, FmsPlansFillInOrderAndIgnoreMissingPlans) {
    EXPECT_EQ(XPLMCountFMSFlightPlanEntries(xplm_Fpl_Pilot_Primary), 0);
    // The last argument is the length of the name. With 4, "WPT1XX" is stored as "WPT1", so the
    // name need not be terminated.
    XPLMSetFMSFlightPlanEntryLatLonWithId(xplm_Fpl_Pilot_Primary, 0, 37.5f, -122.1f, 3000, "WPT1XX", 4);
    XPLMSetFMSFlightPlanEntryLatLon(xplm_Fpl_Pilot_Primary, 1, 37.6f, -122.2f, 4000);
    XPLMSetFMSFlightPlanEntryLatLon(xplm_Fpl_Pilot_Primary, 5, 0.0f, 0.0f, 0);  // leaves no gap: ignored
    XPLMSetFMSFlightPlanEntryLatLon(6, 0, 0.0f, 0.0f, 0);                       // no such plan
    ASSERT_EQ(XPLMCountFMSFlightPlanEntries(xplm_Fpl_Pilot_Primary), 2);

    XPLMNavType type = xplm_Nav_Unknown;
    char id[32] = {};
    int altitude = 0;
    float lat = 0.0f;
    // Null is passed for the outputs this test does not need, and the remaining ones must still be
    // filled.
    XPLMGetFMSFlightPlanEntryInfo(xplm_Fpl_Pilot_Primary, 0, &type, id, nullptr, &altitude, &lat, nullptr);
    EXPECT_EQ(type, xplm_Nav_LatLon);
    EXPECT_STREQ(id, "WPT1");
    EXPECT_EQ(altitude, 3000);
    EXPECT_EQ(lat, 37.5f);

    XPLMSetDirectToFMSFlightPlanEntry(xplm_Fpl_Pilot_Primary, 1);
    EXPECT_EQ(XPLMGetDestinationFMSFlightPlanEntry(xplm_Fpl_Pilot_Primary), 1);
    EXPECT_EQ(simhost::fms_direct_to_entry(xplm_Fpl_Pilot_Primary), 1);
    // Clearing an entry moves the later ones down. The destination was entry 1 and has to follow
    // its waypoint to index 0, as the checks below show.
    XPLMClearFMSFlightPlanEntry(xplm_Fpl_Pilot_Primary, 0);
    EXPECT_EQ(simhost::fms_entries(xplm_Fpl_Pilot_Primary).size(), 1u);
    EXPECT_EQ(XPLMGetDestinationFMSFlightPlanEntry(xplm_Fpl_Pilot_Primary), 0);
    EXPECT_EQ(XPLMCountFMSFlightPlanEntries(6), 0);
}

// Builds three navaids on one meridian and narrows the search step by step. The NDB is added last,
// so a search that ignored the type would return it as the last one found.
TEST_F(SimhostTest, NavaidSearchFiltersByTypeFragmentAndFrequencyAndPrefersTheNearest) {
    const XPLMNavRef north =
        simhost::add_navaid({xplm_Nav_VOR, 38.0f, -122.0f, 10.0f, 11460, 0.0f, "NRT", "NORTH VOR"});
    const XPLMNavRef south =
        simhost::add_navaid({xplm_Nav_VOR, 36.0f, -122.0f, 10.0f, 11380, 0.0f, "SRT", "SOUTH VOR"});
    simhost::add_navaid({xplm_Nav_NDB, 37.0f, -122.0f, 10.0f, 350, 0.0f, "NDX", "MIDDLE NDB"});

    float lat = 36.2f, lon = -122.0f;
    // With a position, the nearest match wins: from 36.2 north, the southern VOR is 0.2 degrees
    // away and the northern one 1.8.
    EXPECT_EQ(XPLMFindNavAid(nullptr, nullptr, &lat, &lon, nullptr, xplm_Nav_VOR), south);
    EXPECT_EQ(XPLMFindNavAid(nullptr, nullptr, nullptr, nullptr, nullptr, xplm_Nav_VOR), south);  // last found
    // Fragment and frequency are filters applied before distance, so the farther northern VOR wins
    // here and in the frequency search below.
    EXPECT_EQ(XPLMFindNavAid("NORTH", nullptr, &lat, &lon, nullptr, xplm_Nav_VOR), north);
    int frequency = 11460;
    EXPECT_EQ(XPLMFindNavAid(nullptr, nullptr, &lat, &lon, &frequency, xplm_Nav_VOR), north);
    // The identifier exists but belongs to the NDB. All filters have to agree, so asking for a VOR
    // finds nothing.
    EXPECT_EQ(XPLMFindNavAid(nullptr, "NDX", nullptr, nullptr, nullptr, xplm_Nav_VOR), XPLM_NAV_NOT_FOUND);

    char id[32] = {}, name[256] = {};
    char reg = 0;
    XPLMNavType type = xplm_Nav_Unknown;
    XPLMGetNavAidInfo(north, &type, nullptr, nullptr, nullptr, &frequency, nullptr, id, name, &reg);
    EXPECT_EQ(type, xplm_Nav_VOR);
    EXPECT_STREQ(id, "NRT");
    EXPECT_STREQ(name, "NORTH VOR");
    EXPECT_EQ(reg, 1);
}

// Numbers run on from one call to the next and start at 1 after a reset, so two calls for 2 and 1
// textures give 1, 2, 3.
TEST_F(SimhostTest, TextureNumbersCountUp) {
    int ids[3] = {};
    XPLMGenerateTextureNumbers(ids, 2);
    XPLMGenerateTextureNumbers(ids + 2, 1);
    EXPECT_EQ(std::vector<int>(ids, ids + 3), (std::vector<int>{1, 2, 3}));
    // The binding is made inside a simulated draw callback and then read back for the texture unit
    // it named. ids[1] holds 2.
    simhost::as_draw_callback([&] { XPLMBindTexture2d(ids[1], 0); });
    EXPECT_EQ(simhost::bound_texture(0), 2);
}

int g_draws = 0;
// Adds the int that refcon points to. A wrong refcon would therefore show up in the total as well
// as a missing call.
void count_draw(void* refcon) { g_draws += *static_cast<int*>(refcon); }

// Takes one device through creation, a redraw request, a draw and destruction, then checks the
// totals. The device keeps a pointer to the local step, so it has to be destroyed before the test
// returns.
TEST_F(SimhostTest, AvionicsDeviceLivesFromCreateToDestroy) {
    ASSERT_TRUE(simhost::aircraft_binds_device("Corvisk_iPad"));
    int step = 1;
    g_draws = 0;
    XPLMCreateAvionics_t params{};
    params.structSize = sizeof params;
    params.screenWidth = 1024;
    params.screenHeight = 768;
    params.drawCallback = count_draw;
    params.deviceID = "Corvisk_iPad";
    params.deviceName = "Corvisk iPad";
    params.refcon = &step;
    XPLMAvionicsID device = XPLMCreateAvionicsEx(&params);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(XPLMIsAvionicsBound(device), 1);
    // The request is counted on the device even where no graphics are available. Whether a draw
    // follows is a separate matter, handled by the branches on graphics below.
    XPLMAvionicsNeedsDrawing(device);
    // The callback runs only where a screen can be drawn (drawing_tests.cpp checks the drawing).
    const bool graphics = simhost::graphics_available();
    EXPECT_EQ(simhost::draw_avionics("Corvisk_iPad"),
              graphics ? simhost::DrawResult::ok : simhost::DrawResult::no_graphics);
    EXPECT_EQ(g_draws, graphics ? 1 : 0);

    std::vector<simhost::AvionicsDevice> devices = simhost::avionics_devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].device_id, "Corvisk_iPad");
    EXPECT_EQ(devices[0].device_name, "Corvisk iPad");
    EXPECT_EQ(devices[0].params.screenWidth, 1024);
    EXPECT_EQ(devices[0].redraw_requests, 1);
    EXPECT_EQ(devices[0].draws, graphics ? 1 : 0);

    XPLMDestroyAvionics(device);
    EXPECT_EQ(XPLMIsAvionicsBound(device), 0);
    EXPECT_EQ(simhost::draw_avionics("Corvisk_iPad"), simhost::DrawResult::no_device);
    // A destroyed device stays in the list, marked as not alive, so its counts can still be read.
    EXPECT_FALSE(simhost::avionics_devices()[0].alive);
    XPLMAvionicsNeedsDrawing(device);  // a dead handle: counted, nothing more

    const simhost::AvionicsCalls calls = simhost::avionics_calls();
    EXPECT_EQ(calls.create, 1);
    EXPECT_EQ(calls.create_refused, 0);
    EXPECT_EQ(calls.destroy, 1);
    // Two kinds of count differ here. The totals include calls made with the dead handle, giving 2
    // for is_bound and needs_drawing, while the device's own redraw_requests stays at 1.
    EXPECT_EQ(calls.is_bound, 2);
    EXPECT_EQ(calls.needs_drawing, 2);
    EXPECT_EQ(simhost::avionics_devices()[0].redraw_requests, 1);
}

// ---- Functions by name (XPLMFindSymbol) ----

struct FunctionCase {
    const char* name;
    // The address the linker gave this program. XPLMFindSymbol has to return the same one, so that
    // calling by name and calling directly reach the same code.
    void* address;
};

// Takes a function of any signature and stores its address as void*, the type XPLMFindSymbol
// returns. No implicit conversion exists from a function pointer to void*, hence the cast.
template <typename Function>
FunctionCase function_case(const char* name, Function* function) {
    return FunctionCase{name, reinterpret_cast<void*>(function)};
}
// Takes name and address from one token, so a row cannot pair a name with another function's
// address. It is undefined again right after the table.
#define FUNCTION_CASE(function) function_case(#function, &function)

// Every function of sdk/xplm.h with the address the linker gives it, old and newer alike.
const FunctionCase kFunctions[] = {
    FUNCTION_CASE(XPLMFindDataRef),
    FUNCTION_CASE(XPLMCanWriteDataRef),
    FUNCTION_CASE(XPLMIsDataRefGood),
    FUNCTION_CASE(XPLMGetDataRefTypes),
    FUNCTION_CASE(XPLMGetDatai),
    FUNCTION_CASE(XPLMSetDatai),
    FUNCTION_CASE(XPLMGetDataf),
    FUNCTION_CASE(XPLMSetDataf),
    FUNCTION_CASE(XPLMGetDatad),
    FUNCTION_CASE(XPLMSetDatad),
    FUNCTION_CASE(XPLMGetDatavi),
    FUNCTION_CASE(XPLMSetDatavi),
    FUNCTION_CASE(XPLMGetDatavf),
    FUNCTION_CASE(XPLMSetDatavf),
    FUNCTION_CASE(XPLMDebugString),
    FUNCTION_CASE(XPLMGetSystemPath),
    FUNCTION_CASE(XPLMFindCommand),
    FUNCTION_CASE(XPLMCommandOnce),
    FUNCTION_CASE(XPLMCreateCommand),
    FUNCTION_CASE(XPLMRegisterCommandHandler),
    FUNCTION_CASE(XPLMUnregisterCommandHandler),
    FUNCTION_CASE(XPLMFindSymbol),
    FUNCTION_CASE(XPLMGetVersions),
    FUNCTION_CASE(XPLMFindPluginsMenu),
    FUNCTION_CASE(XPLMCreateMenu),
    FUNCTION_CASE(XPLMDestroyMenu),
    FUNCTION_CASE(XPLMAppendMenuItem),
    FUNCTION_CASE(XPLMRemoveMenuItem),
    FUNCTION_CASE(XPLMCheckMenuItem),
    FUNCTION_CASE(XPLMRegisterFlightLoopCallback),
    FUNCTION_CASE(XPLMUnregisterFlightLoopCallback),
    FUNCTION_CASE(XPLMPlaceUserAtLocation),
    FUNCTION_CASE(XPLMFindNavAid),
    FUNCTION_CASE(XPLMGetNextNavAid),
    FUNCTION_CASE(XPLMFindFirstNavAidOfType),
    FUNCTION_CASE(XPLMFindLastNavAidOfType),
    FUNCTION_CASE(XPLMGetNavAidInfo),
    FUNCTION_CASE(XPLMCountFMSFlightPlanEntries),
    FUNCTION_CASE(XPLMGetDisplayedFMSFlightPlanEntry),
    FUNCTION_CASE(XPLMGetDestinationFMSFlightPlanEntry),
    FUNCTION_CASE(XPLMSetDisplayedFMSFlightPlanEntry),
    FUNCTION_CASE(XPLMSetDestinationFMSFlightPlanEntry),
    FUNCTION_CASE(XPLMSetDirectToFMSFlightPlanEntry),
    FUNCTION_CASE(XPLMGetFMSFlightPlanEntryInfo),
    FUNCTION_CASE(XPLMSetFMSFlightPlanEntryInfo),
    FUNCTION_CASE(XPLMSetFMSFlightPlanEntryLatLon),
    FUNCTION_CASE(XPLMSetFMSFlightPlanEntryLatLonWithId),
    FUNCTION_CASE(XPLMClearFMSFlightPlanEntry),
    FUNCTION_CASE(XPLMLoadFMSFlightPlan),
    FUNCTION_CASE(XPLMSaveFMSFlightPlan),
    FUNCTION_CASE(XPLMGetWeatherAtLocation),
    FUNCTION_CASE(XPLMBeginWeatherUpdate),
    FUNCTION_CASE(XPLMEndWeatherUpdate),
    FUNCTION_CASE(XPLMSetWeatherAtLocation),
    FUNCTION_CASE(XPLMSetWeatherAtAirport),
    FUNCTION_CASE(XPLMSetGraphicsState),
    FUNCTION_CASE(XPLMBindTexture2d),
    FUNCTION_CASE(XPLMGenerateTextureNumbers),
    FUNCTION_CASE(XPLMCreateAvionicsEx),
    FUNCTION_CASE(XPLMDestroyAvionics),
    FUNCTION_CASE(XPLMIsAvionicsBound),
    FUNCTION_CASE(XPLMAvionicsNeedsDrawing),
    FUNCTION_CASE(XPLMSetAvionicsPopupVisible),
    FUNCTION_CASE(XPLMIsAvionicsPopupVisible),
};

#undef FUNCTION_CASE

// Works in both directions: each listed function resolves to its own address, and the library's
// sorted name list equals this table exactly. A function added to the library fails the second
// check until it is added to the table too.
TEST_F(SimhostTest, FindSymbolAnswersEachFunctionWithItsOwnAddress) {
    for (const FunctionCase& c : kFunctions) {
        EXPECT_EQ(XPLMFindSymbol(c.name), c.address) << c.name;
    }
    std::vector<std::string> names;
    for (const FunctionCase& c : kFunctions) names.emplace_back(c.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(simhost::function_names(), names);
}

// The names the header declares as simulator functions, plain or newer; the plug-in's own entry
// points (PLUGIN_API) are not among them.
std::set<std::string> functions_declared_in(const std::string& header_path) {
    // An unreadable file gives an empty text and so an empty set. The caller guards against that
    // by asserting that two known names were found.
    std::ifstream in(header_path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string header = text.str();
    // Captures the XPLM name that stands directly before an opening parenthesis. In a declaration
    // such as XPLM_API XPLMDataRef XPLMFindDataRef(, the return type is passed over because no
    // parenthesis follows it. Excluding semicolons and parentheses keeps a match within one
    // declaration.
    const std::regex plain(R"(XPLM_API\s+[^;(]*?\b(XPLM\w+)\s*\()");
    // Newer functions are declared through a macro whose second argument is the name. The first
    // argument is skipped up to its comma, so it must not contain a comma itself.
    const std::regex newer(R"(XPLM_NEWER_FUNCTION\(\s*[^,]+,\s*(XPLM\w+)\s*,)");
    std::set<std::string> names;
    for (const std::regex* pattern : {&plain, &newer}) {
        // The iterator refers to both the text and the pattern without copying them, so header and
        // the two regexes have to be named objects that outlive the loop.
        for (auto it = std::sregex_iterator(header.begin(), header.end(), *pattern); it != std::sregex_iterator();
             ++it) {
            names.insert((*it)[1].str());
        }
    }
    return names;
}

// Guards the table from the header's side: a function declared there but left out of the library
// fails here, even if the table in this test leaves it out as well.
TEST_F(SimhostTest, FindSymbolKnowsEveryFunctionTheHeaderDeclares) {
    const std::set<std::string> declared = functions_declared_in(SIMHOST_SDK_HEADER);
    // Both kinds of declaration were read, not just one.
    ASSERT_EQ(declared.count("XPLMFindDataRef"), 1u) << SIMHOST_SDK_HEADER;
    ASSERT_EQ(declared.count("XPLMBeginWeatherUpdate"), 1u) << SIMHOST_SDK_HEADER;
    const std::vector<std::string> known = simhost::function_names();
    for (const std::string& name : declared) {
        // binary_search needs sorted input. function_names returns its list sorted, which the test
        // on the function table checks.
        EXPECT_TRUE(std::binary_search(known.begin(), known.end(), name)) << name << " is missing from the table";
        EXPECT_NE(XPLMFindSymbol(name.c_str()), nullptr) << name;
    }
}

class UnknownSymbolTest : public SimhostTest, public ::testing::WithParamInterface<const char*> {};

// A failed lookup is recorded just like a successful one, so a test can see which names a plug-in
// asked for.
TEST_P(UnknownSymbolTest, IsAnsweredWithNull) {
    EXPECT_EQ(XPLMFindSymbol(GetParam()), nullptr);
    EXPECT_EQ(simhost::find_symbol_requests(), std::vector<std::string>{GetParam()});
}

// Mostly near misses: a different case, a space on either side, a name one letter short, and
// XPLMCreateAvionics, which is the start of a real name. XPluginStart is the plug-in's own entry
// point and not a simulator function.
INSTANTIATE_TEST_SUITE_P(Names, UnknownSymbolTest,
                         ::testing::Values("", "XPLMNoSuchFunction", "xplmfinddataref", "XPLMFindDataRef ",
                                           " XPLMFindDataRef", "XPLMFindDataRe", "XPluginStart", "XPLMCreateAvionics"));

// A null name leaves no request behind, unlike an unknown name.
TEST_F(SimhostTest, FindSymbolWithNullNameIsNull) {
    EXPECT_EQ(XPLMFindSymbol(nullptr), nullptr);
    EXPECT_TRUE(simhost::find_symbol_requests().empty());
}

// Withholding makes single functions vanish from lookup, which lets a test see how a plug-in copes
// with a partly available feature. It is part of the library's state, so reset ends it.
TEST_F(SimhostTest, WithheldFunctionIsNullUntilReset) {
    ASSERT_TRUE(simhost::withhold_function("XPLMBeginWeatherUpdate"));
    ASSERT_TRUE(simhost::withhold_function("XPLMIsAvionicsBound"));
    EXPECT_TRUE(simhost::withhold_function("XPLMIsAvionicsBound"));  // twice is still withheld
    EXPECT_EQ(XPLMFindSymbol("XPLMBeginWeatherUpdate"), nullptr);
    EXPECT_EQ(XPLMFindSymbol("XPLMIsAvionicsBound"), nullptr);
    // Only those: the rest of their feature is still answered.
    EXPECT_EQ(XPLMFindSymbol("XPLMEndWeatherUpdate"), reinterpret_cast<void*>(&XPLMEndWeatherUpdate));
    EXPECT_EQ(XPLMFindSymbol("XPLMCreateAvionicsEx"), reinterpret_cast<void*>(&XPLMCreateAvionicsEx));

    simhost::reset();
    EXPECT_EQ(XPLMFindSymbol("XPLMBeginWeatherUpdate"), reinterpret_cast<void*>(&XPLMBeginWeatherUpdate));
    EXPECT_EQ(XPLMFindSymbol("XPLMIsAvionicsBound"), reinterpret_cast<void*>(&XPLMIsAvionicsBound));
}

// Only the lookup by name is affected. A call the linker has already resolved goes through as
// before, shown by the text reaching the log.
TEST_F(SimhostTest, WithholdingAnImportedFunctionLeavesItCallable) {
    ASSERT_TRUE(simhost::withhold_function("XPLMDebugString"));
    EXPECT_EQ(XPLMFindSymbol("XPLMDebugString"), nullptr);
    XPLMDebugString("still here\n");
    EXPECT_EQ(simhost::log_text(), "still here\n");
}

// The return value shows a misspelt name to the test that passes it. The loop over the whole table
// then confirms that no real function was withheld by a loose match.
TEST_F(SimhostTest, WithholdingAnUnknownNameIsRefusedAndWithholdsNothing) {
    for (const char* name : {"XPLMNoSuchFunction", "xplmbeginweatherupdate", "XPluginStart", ""}) {
        EXPECT_FALSE(simhost::withhold_function(name)) << name;
    }
    for (const FunctionCase& c : kFunctions) {
        EXPECT_EQ(XPLMFindSymbol(c.name), c.address) << c.name;
    }
}

// Withheld, unknown and answered names are all recorded, in the order they were asked for.
TEST_F(SimhostTest, FindSymbolRequestsAreKeptInOrderUntilReset) {
    simhost::withhold_function("XPLMSetWeatherAtAirport");
    XPLMFindSymbol("XPLMSetWeatherAtAirport");
    XPLMFindSymbol("XPLMNoSuchFunction");
    XPLMFindSymbol("XPLMDebugString");
    EXPECT_EQ(simhost::find_symbol_requests(),
              (std::vector<std::string>{"XPLMSetWeatherAtAirport", "XPLMNoSuchFunction", "XPLMDebugString"}));
    simhost::reset();
    EXPECT_TRUE(simhost::find_symbol_requests().empty());
}

}  // namespace

// ---- Violations: calls X-Plane takes that would break it ----

namespace {

// Each bad call must do two things: leave the state alone and add one entry to the violations. The
// final list is compared whole, so the order of the calls in this test matters.
TEST_F(SimhostTest, ValuesThatAreNotFiniteOrOffTheGlobeAreRecordedAndIgnored) {
    const double nan = std::nan("");
    XPLMDataRef theta = find("sim/flightmodel/position/theta");
    // A good value goes in first, so that the refused NaN leaves something recognisable behind.
    XPLMSetDataf(theta, 5.0f);
    XPLMSetDataf(theta, static_cast<float>(nan));
    EXPECT_EQ(XPLMGetDataf(theta), 5.0f) << "the write that was not finite changed nothing";
    XPLMPlaceUserAtLocation(nan, 20.0, 500.0f, 90.0f, 30.0f);
    // Longitude ends at 180, so 180.5 is finite but off the globe. It gets a different message
    // from the NaN above, and neither call counts as a placement.
    XPLMPlaceUserAtLocation(10.0, 180.5, 500.0f, 90.0f, 30.0f);
    EXPECT_EQ(simhost::placement_count(), 0);

    XPLMWeatherInfo_t record{};
    record.structSize = sizeof record;
    simhost::as_flight_loop_callback([&] {
        XPLMBeginWeatherUpdate();
        // One bad field deep in the record is enough to refuse the whole report. The violation
        // names the exact field, index included.
        record.cloud_layers[1].alt_base = std::numeric_limits<float>::infinity();
        XPLMSetWeatherAtLocation(10.0, 20.0, 0.0, &record);
        XPLMSetWeatherAtAirport("KSEA", &record);
        // The field is mended before the next call, so that call can be refused for nothing but
        // its latitude of -91.
        record.cloud_layers[1].alt_base = 1000.0f;
        XPLMSetWeatherAtLocation(-91.0, 20.0, 0.0, &record);
        XPLMSetWeatherAtLocation(10.0, 20.0, 0.0, &record);  // the one good report
        XPLMEndWeatherUpdate(0, 1);
    });
    ASSERT_EQ(simhost::weather_updates().size(), 1u);
    // Refused reports do not spoil the update: it still opens and closes, and keeps the one good
    // report.
    EXPECT_EQ(simhost::weather_updates()[0].reports.size(), 1u);

    XPLMSetFMSFlightPlanEntryLatLonWithId(xplm_Fpl_Pilot_Primary, 0, 10.0f, -200.0f, 0, "X", 1);
    EXPECT_TRUE(simhost::fms_entries(xplm_Fpl_Pilot_Primary).empty());

    EXPECT_EQ(simhost::violations(),
              (std::vector<std::string>{
                  "XPLMSetDataf was handed a value that is not finite: value",
                  "XPLMPlaceUserAtLocation was handed a value that is not finite: latitude",
                  "XPLMPlaceUserAtLocation was handed a position off the globe: 10, 180.5",
                  "XPLMSetWeatherAtLocation was handed a weather record whose cloud_layers[1].alt_base is not finite",
                  "XPLMSetWeatherAtAirport was handed a weather record whose cloud_layers[1].alt_base is not finite",
                  "XPLMSetWeatherAtLocation was handed a position off the globe: -91, 20",
                  "XPLMSetFMSFlightPlanEntryLatLonWithId was handed a position off the globe: 10, -200",
              }));
    simhost::reset();
    EXPECT_TRUE(simhost::violations().empty());
}

}  // namespace

// ---- The autopilot as X-Plane 12 presents it ----

namespace {

// Reads an int status by path. A dataref of another type would read as 0, so the table below also
// expects nonzero values in each column.
int status_of(const char* path) { return XPLMGetDatai(XPLMFindDataRef(path)); }

// Presses the buttons in sequence and checks all four statuses after each press, so a button that
// disturbs another mode is noticed as well.
TEST_F(SimhostTest, ModeCommandsAreButtonsThatToggleTheirStatus) {
    struct Step {
        const char* command;
        // Statuses expected after this press, given all the presses before it. The rows build on
        // each other and cannot be reordered.
        int speed, heading, altitude_armed, altitude_status;
    };
    // The first three presses switch the modes on one by one, and the last three switch them off
    // in the same order. Altitude moves both its armed flag and its status, while speed and
    // heading go between 0 and 2.
    const Step steps[] = {
        {"sim/autopilot/level_change", 2, 0, 0, 0}, {"sim/autopilot/heading", 2, 2, 0, 0},
        {"sim/autopilot/altitude_arm", 2, 2, 1, 1}, {"sim/autopilot/level_change", 0, 2, 1, 1},
        {"sim/autopilot/heading", 0, 0, 1, 1},      {"sim/autopilot/altitude_arm", 0, 0, 0, 0},
    };
    for (const Step& step : steps) {
        XPLMCommandOnce(XPLMFindCommand(step.command));
        EXPECT_EQ(status_of("sim/cockpit2/autopilot/speed_status"), step.speed) << step.command;
        EXPECT_EQ(status_of("sim/cockpit2/autopilot/heading_status"), step.heading) << step.command;
        EXPECT_EQ(status_of("sim/cockpit2/autopilot/altitude_hold_armed"), step.altitude_armed) << step.command;
        EXPECT_EQ(status_of("sim/cockpit2/autopilot/altitude_hold_status"), step.altitude_status) << step.command;
    }
    // A captured altitude is let go by the button too.
    ASSERT_TRUE(simhost::set_value("sim/cockpit2/autopilot/altitude_hold_status", {2}));
    // The status was set to 2 from the host side. One press takes it straight to 0, not back
    // through the armed value of 1.
    XPLMCommandOnce(XPLMFindCommand("sim/autopilot/altitude_arm"));
    EXPECT_EQ(status_of("sim/cockpit2/autopilot/altitude_hold_status"), 0);
    // The status datarefs are the simulator's to set.
    EXPECT_EQ(XPLMCanWriteDataRef(XPLMFindDataRef("sim/cockpit2/autopilot/speed_status")), 0);
}

// Both dials show one selected speed. Writing either must update the other, with the Mach flag
// deciding whether the second dial converts.
TEST_F(SimhostTest, TheKnotsDialStaysInKnotsWhileTheOtherFollowsMachMode) {
    XPLMDataRef knots = XPLMFindDataRef("sim/cockpit2/autopilot/airspeed_dial_kts");
    XPLMDataRef knots_or_mach = XPLMFindDataRef("sim/cockpit2/autopilot/airspeed_dial_kts_mach");
    XPLMDataRef is_mach = XPLMFindDataRef("sim/cockpit2/autopilot/airspeed_is_mach");
    XPLMSetDataf(knots, 150.0f);
    EXPECT_EQ(XPLMGetDataf(knots_or_mach), 150.0f);
    XPLMSetDatai(is_mach, 1);
    // In Mach mode the second dial shows 150 / 661.4788, about 0.2268, while the first still holds
    // 150 knots.
    EXPECT_NEAR(XPLMGetDataf(knots_or_mach), 150.0 / 661.4788, 1e-6);
    XPLMSetDataf(knots_or_mach, 0.5f);
    EXPECT_NEAR(XPLMGetDataf(knots), 0.5 * 661.4788, 1e-3);
    // Leaving Mach mode changes the unit and not the speed: the 0.5 written above now reads as
    // about 330.74 knots.
    XPLMSetDatai(is_mach, 0);
    EXPECT_NEAR(XPLMGetDataf(knots_or_mach), 0.5 * 661.4788, 1e-3);
}

TEST_F(SimhostTest, TheOldMagneticHeadingReadsAFewDegreesOff) {
    const double real = XPLMGetDataf(XPLMFindDataRef("sim/flightmodel/position/mag_psi"));
    const double old = XPLMGetDataf(XPLMFindDataRef("sim/flightmodel/position/magpsi"));
    // remainder folds the difference into -180 to 180. Without it, headings on either side of
    // north, such as 1 and 358, would differ by -357 instead of 3.
    EXPECT_NEAR(std::remainder(old - real, 360.0), 3.0, 1e-4);
    XPLMPlaceUserAtLocation(10.0, 20.0, 500.0f, 5.0f, 30.0f);
    // A placement takes effect on the third tick, so the new headings cannot be read earlier.
    for (int frame = 0; frame < 3; ++frame) simhost::tick();
    // True heading 5 becomes 352 magnetic, 13 degrees less and wrapped below zero. The old dataref
    // stays 3 degrees above it, at 355.
    EXPECT_NEAR(XPLMGetDataf(XPLMFindDataRef("sim/flightmodel/position/mag_psi")), 352.0, 1e-4);
    EXPECT_NEAR(XPLMGetDataf(XPLMFindDataRef("sim/flightmodel/position/magpsi")), 355.0, 1e-4);
}

}  // namespace

// ---- The X-Plane 12 release modelled ----

namespace {

TEST_F(SimhostTest, EachReleaseAnswersOnlyTheFunctionsItExports) {
    struct Case {
        simhost::XPlaneRelease release;
        const char* text;
        int xplane, xplm;
        // Each flag stands for one group of functions and is checked below through a single member
        // of that group.
        bool query, fms, avionics, weather_set;
    };
    // 12.00 and 12.04 report the same XPLM number, 400, yet differ in what they export. A plug-in
    // therefore has to look the function up rather than judge by that number.
    const Case cases[] = {
        {simhost::XPlaneRelease::v12_00, "12.00", 12000, 400, false, false, false, false},
        {simhost::XPlaneRelease::v12_04, "12.04", 12040, 400, true, false, false, false},
        {simhost::XPlaneRelease::v12_1, "12.1", 12100, 411, true, true, true, false},
        {simhost::XPlaneRelease::v12_3, "12.3", 12300, 420, true, true, true, true},
        {simhost::XPlaneRelease::v12_4, "12.4", 12400, 430, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case starts from the default release, so nothing selected for the case before it
        // carries over.
        simhost::reset();
        ASSERT_EQ(simhost::parse_xplane_release(c.text), c.release);
        simhost::set_xplane_release(c.release);
        int xplane = 0, xplm = 0;
        XPLMHostApplicationID host = 0;
        XPLMGetVersions(&xplane, &xplm, &host);
        EXPECT_EQ(xplane, c.xplane);
        EXPECT_EQ(xplm, c.xplm);
        EXPECT_EQ(XPLMFindSymbol("XPLMGetWeatherAtLocation") != nullptr, c.query);
        EXPECT_EQ(XPLMFindSymbol("XPLMLoadFMSFlightPlan") != nullptr, c.fms);
        EXPECT_EQ(XPLMFindSymbol("XPLMCreateAvionicsEx") != nullptr, c.avionics);
        EXPECT_EQ(XPLMFindSymbol("XPLMBeginWeatherUpdate") != nullptr, c.weather_set);
        EXPECT_NE(XPLMFindSymbol("XPLMFindDataRef"), nullptr) << "every release has the 12.00 functions";
    }
    // A release that is not modelled is refused instead of being mapped to a neighbour.
    EXPECT_EQ(simhost::parse_xplane_release("12.2"), std::nullopt);
    simhost::reset();
    EXPECT_EQ(simhost::xplane_release(), simhost::XPlaneRelease::v12_4) << "reset brings back the newest";
    // Has to agree with the table above, where the weather-setting column turns true at 12.3.
    EXPECT_EQ(simhost::first_release_of("XPLMSetWeatherAtAirport"), simhost::XPlaneRelease::v12_3);
    EXPECT_EQ(simhost::first_release_of("XPLMDebugString"), simhost::XPlaneRelease::v12_00);
    EXPECT_EQ(simhost::first_release_of("XPLMNoSuchFunction"), std::nullopt);
}

// Asks for the weather with the full-size record under an older and a newer release, and checks
// how much of it each one fills.
TEST_F(SimhostTest, BeforeTwelvePointThreeTheWeatherQueryFillsOnlyTheFirstVersionOfTheRecord) {
    for (const auto release : {simhost::XPlaneRelease::v12_1, simhost::XPlaneRelease::v12_3}) {
        simhost::reset();
        simhost::set_xplane_release(release);
        XPLMWeatherInfo_t info;
        // Filled with a known byte pattern so that fields the query leaves alone can be recognised
        // afterwards. structSize has to be set after this, or the pattern would overwrite it.
        std::memset(&info, 0x5A, sizeof info);
        info.structSize = sizeof info;
        XPLMGetWeatherAtLocation(37.5, -122.0, 0.0, &info);
        const bool version_two = release == simhost::XPlaneRelease::v12_3;
        // The query writes back the size it actually filled. A caller has to check it before using
        // the later fields.
        EXPECT_EQ(info.structSize, version_two ? 548 : 424);
        EXPECT_GT(info.visibility, 0.0f) << "the first version is filled";
        unsigned char untouched[sizeof info.temp_layers];
        std::memset(untouched, 0x5A, sizeof untouched);
        // The byte comparison is true when temp_layers is untouched. That must hold for the older
        // release and must fail for the newer one.
        EXPECT_EQ(std::memcmp(info.temp_layers, untouched, sizeof untouched) == 0, !version_two);
    }
}

}  // namespace

// ---- Attitude: the quaternion is the master ----

namespace {

// Heading, pitch and roll as X-Plane's quaternion (w, x, y, z): the yaw-pitch-roll sequence with
// half angles, as "Positioning Aircraft in X-Plane" gives it.
std::array<double, 4> quaternion_of(double psi, double theta, double phi) {
    // Converts degrees to radians and halves them in one step, since a quaternion is built from
    // half angles. Heading 90 with level wings and nose gives cos 45 and sin 45, so the result is
    // about (0.7071, 0, 0, 0.7071).
    const double r = std::numbers::pi / 360.0;
    const double cy = std::cos(psi * r), sy = std::sin(psi * r), cp = std::cos(theta * r), sp = std::sin(theta * r);
    const double cr = std::cos(phi * r), sr = std::sin(phi * r);
    return {cy * cp * cr + sy * sp * sr, cy * cp * sr - sy * sp * cr, cy * sp * cr + sy * cp * sr,
            sy * cp * cr - cy * sp * sr};
}

// A plug-in that wants to turn the aircraft has to write q. The three angles are recomputed from
// it on each tick, so writing them has no lasting effect.
TEST_F(SimhostTest, PsiThetaAndPhiFollowTheQuaternionEveryFrame) {
    XPLMDataRef psi = find("sim/flightmodel/position/psi");
    XPLMDataRef q = find("sim/flightmodel/position/q");
    ASSERT_EQ(XPLMGetDataRefTypes(q), xplmType_FloatArray);
    const float heading_before = XPLMGetDataf(psi);
    // A write to psi alone is undone by the next frame.
    XPLMSetDataf(psi, 123.0f);
    simhost::tick();
    EXPECT_NEAR(XPLMGetDataf(psi), heading_before, 1e-3);
    // A write to q sticks, and the angles follow it.
    struct Case {
        double psi, theta, phi;
    };
    // Covers each angle with either sign or a large value. Heading 310 must come back as 310 and
    // not as -50, so the reading runs through the full circle.
    for (const Case& c : {Case{90, 0, 0}, Case{310, 5, -10}, Case{0, -3, 20}, Case{181, 45, 60}}) {
        const std::array<double, 4> value = quaternion_of(c.psi, c.theta, c.phi);
        // The dataref takes floats and the helper works in doubles. Inside braces C++ rejects an
        // implicit narrowing, so each component is cast.
        float floats[4] = {static_cast<float>(value[0]), static_cast<float>(value[1]), static_cast<float>(value[2]),
                           static_cast<float>(value[3])};
        // Writes all four components in one call, so no tick sees a mixture of the old and the new
        // attitude.
        XPLMSetDatavf(q, floats, 0, 4);
        simhost::tick();
        EXPECT_NEAR(XPLMGetDataf(psi), c.psi, 1e-3) << c.psi;
        EXPECT_NEAR(XPLMGetDataf(find("sim/flightmodel/position/theta")), c.theta, 1e-3) << c.psi;
        EXPECT_NEAR(XPLMGetDataf(find("sim/flightmodel/position/phi")), c.phi, 1e-3) << c.psi;
    }
}

}  // namespace

// ---- The main thread only ----

namespace {

// Both a read and a write from the second thread must be turned away: the read gives 0 although
// the value is 1, and the write of 2 leaves it at 1.
TEST_F(SimhostTest, ACallFromAnotherThreadIsAViolationAndNotCarriedOut) {
    XPLMDataRef director = find("sim/cockpit2/autopilot/flight_director_mode");
    XPLMSetDatai(director, 1);
    // Starts at -1, so the 0 found afterwards must have come from the refused read.
    int read_elsewhere = -1;
    std::thread other([&] {
        read_elsewhere = XPLMGetDatai(director);
        XPLMSetDatai(director, 2);
    });
    // The join has to come before the checks. It makes read_elsewhere visible to this thread and
    // ensures that both violations have been recorded.
    other.join();
    EXPECT_EQ(read_elsewhere, 0);
    EXPECT_EQ(XPLMGetDatai(director), 1);
    // Equal messages are not merged: two calls give two entries, so the list also tells how often
    // it happened.
    EXPECT_EQ(simhost::violations(),
              (std::vector<std::string>{"an SDK function was called from a thread other than the main one",
                                        "an SDK function was called from a thread other than the main one"}));
}

}  // namespace
