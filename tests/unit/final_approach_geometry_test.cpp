// The great-circle point before a runway threshold, and the longitude wrap that keeps it within
// -180..180 for any finite input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "flightplan/final_approach.h"

namespace corvisk {
namespace {

// One nautical mile as an angle on the 6371 km sphere, in degrees.
constexpr double kNmDeg = 0.01665543614161489;
// 20 degrees of arc on that sphere, in nautical miles.
constexpr double kTwentyDegreesNm = 1200.809143029792;

struct DestinationCase {
    const char* name;
    double latitude, longitude, bearing_deg, distance_nm;
    double expected_latitude, expected_longitude;
};

class DestinationPointTest : public testing::TestWithParam<DestinationCase> {};

TEST_P(DestinationPointTest, ReachesThePointAlongTheGreatCircle) {
    const DestinationCase& c = GetParam();
    GeoPoint p = destination_point(c.latitude, c.longitude, c.bearing_deg, c.distance_nm);
    EXPECT_NEAR(p.latitude, c.expected_latitude, 1e-9);
    EXPECT_NEAR(p.longitude, c.expected_longitude, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DestinationPointTest,
    testing::Values(DestinationCase{"North", 10, 20, 0, 1, 10 + kNmDeg, 20},
                    DestinationCase{"South", 10, 20, 180, 1, 10 - kNmDeg, 20},
                    // On the equator a due east or west track stays on it and moves by the arc itself.
                    DestinationCase{"East", 0, 20, 90, 60, 0, 20 + 60 * kNmDeg},
                    DestinationCase{"West", 0, -20, 270, 60, 0, -20 - 60 * kNmDeg},
                    DestinationCase{"BearingAbove360", 0, -20, 270 + 720, 60, 0, -20 - 60 * kNmDeg},
                    DestinationCase{"ZeroDistance", -33.9, 151.2, 123, 0, -33.9, 151.2},
                    // Just short of the antimeridian, one mile east lands just above -180.
                    DestinationCase{"EastAcrossTheAntimeridian", 0, 179.99, 90, 1, 0, 179.99 + kNmDeg - 360},
                    DestinationCase{"WestAcrossTheAntimeridian", 0, -179.99, 270, 1, 0, -179.99 - kNmDeg + 360}),
    [](const testing::TestParamInfo<DestinationCase>& info) { return std::string(info.param.name); });

TEST(DestinationPoint, LeavingThePoleGoesDownByTheArc) {
    // Every bearing from the pole points south; which meridian comes out is not defined.
    GeoPoint p = destination_point(90, 0, 180, 60);
    EXPECT_NEAR(p.latitude, 90 - 60 * kNmDeg, 1e-9);
    EXPECT_TRUE(p.longitude >= -180 && p.longitude <= 180) << p.longitude;
}

TEST(DestinationPoint, CrossingThePoleComesDownTheOppositeMeridian) {
    // From 80N on the prime meridian, 20 degrees north: over the pole to 80N on 180.
    GeoPoint p = destination_point(80, 0, 0, kTwentyDegreesNm);
    EXPECT_NEAR(p.latitude, 80, 1e-9);
    EXPECT_NEAR(std::fabs(p.longitude), 180, 1e-9);
    EXPECT_LE(std::fabs(p.longitude), 180);
}

// ---- the longitude wrap, seen through a zero-length trip from the equator ----

double wrapped(double longitude) { return destination_point(0, longitude, 0, 0).longitude; }

struct WrapCase {
    const char* name;
    double longitude;
    double expected;
};

class LongitudeWrapTest : public testing::TestWithParam<WrapCase> {};

TEST_P(LongitudeWrapTest, WrapsLikeRepeatedSteps) {
    const WrapCase& c = GetParam();
    double result = wrapped(c.longitude);
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(std::signbit(result), std::signbit(c.expected)) << result;
}

INSTANTIATE_TEST_SUITE_P(Cases, LongitudeWrapTest,
                         testing::Values(WrapCase{"InRangeUntouched", 179.5, 179.5}, WrapCase{"Plus180Stays", 180, 180},
                                         WrapCase{"Minus180Stays", -180, -180}, WrapCase{"JustAbove180", 190, -170},
                                         WrapCase{"JustBelowMinus180", -190, 170},
                                         // Stepping down stops at the first value not above 180, so +180, never -180.
                                         WrapCase{"Plus540", 540, 180}, WrapCase{"Minus540", -540, -180},
                                         WrapCase{"Plus900", 900, 180}, WrapCase{"Plus360IsPositiveZero", 360, 0.0},
                                         WrapCase{"Minus360IsPositiveZero", -360, 0.0},
                                         // 1e20 is exact in binary, 1e20 = 280 (mod 360), and 1e20 - 360 rounds back to
                                         // 1e20: stepping would never end.
                                         WrapCase{"Plus1e20", 1e20, -80}, WrapCase{"Minus1e20", -1e20, 80}),
                         [](const testing::TestParamInfo<WrapCase>& info) { return std::string(info.param.name); });

// Stepping 360 at a time from here would take 10^14 rounds or more, or never end.
TEST(LongitudeWrap, AnyFiniteLongitudeEndsInRange) {
    const double starts[] = {0x1p57 + 96, 0x1p62, 0x1p62 + 1024, 1e300, std::numeric_limits<double>::max()};
    for (double start : starts) {
        for (double x : {start, -start}) {
            double result = wrapped(x);
            EXPECT_GE(result, -180) << x;
            EXPECT_LE(result, 180) << x;
        }
    }
}

}  // namespace
}  // namespace corvisk
