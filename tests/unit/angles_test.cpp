#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/angles.h"

namespace corvisk {
namespace {

TEST(NormalizeHeading360, MapsEveryFiniteAngleIntoTheHalfOpenCircle) {
    struct Case {
        double in;
        double out;
    };
    for (Case c : {Case{0, 0}, Case{-5, 355}, Case{360, 0}, Case{370, 10}, Case{-360, 0}, Case{-725, 355},
                   Case{359.75, 359.75}, Case{1e6, std::fmod(1e6, 360.0)}}) {
        EXPECT_DOUBLE_EQ(normalize_heading_360(c.in), c.out) << c.in;
    }
    EXPECT_FALSE(std::signbit(normalize_heading_360(-0.0))) << "no -0 heading";
    EXPECT_EQ(normalize_heading_360(-1e-15), 0.0) << "a tiny negative angle must not come out as 360";
    EXPECT_LT(normalize_heading_360(-1e-12), 360.0);
    EXPECT_TRUE(std::isnan(normalize_heading_360(std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace
}  // namespace corvisk
