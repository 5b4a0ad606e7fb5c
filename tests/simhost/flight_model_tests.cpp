// The demo flight model follows what the plug-in asks of the simulator: an FLC climb or descent
// to the altitude preselect at the speed preselect, a heading hold, a final approach placement.
// Everything is asked through the XPLM calls the plug-in makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "simhost.h"

namespace {

constexpr double kFeetPerMetre = 3.280839895;
constexpr double kMpsPerKnot = 0.514444;

double get(const char* path) {
    XPLMDataRef ref = XPLMFindDataRef(path);
    XPLMDataTypeID types = XPLMGetDataRefTypes(ref);
    return (types & xplmType_Double) ? XPLMGetDatad(ref) : XPLMGetDataf(ref);
}
double altitude_ft() { return get("sim/flightmodel/position/elevation") * kFeetPerMetre; }
double vertical_speed_fpm() { return get("sim/flightmodel/position/vh_ind_fpm"); }
double groundspeed_kt() { return get("sim/flightmodel/position/groundspeed") / kMpsPerKnot; }

// What the plug-in's flight guidance does to the simulator: the mode buttons toggle, so they are
// pressed only for a mode that is off.
void ask_for_flc(float altitude_ft, float speed_kias) {
    XPLMSetDataf(XPLMFindDataRef("sim/cockpit2/autopilot/altitude_dial_ft"), altitude_ft);
    if (XPLMGetDatai(XPLMFindDataRef("sim/cockpit2/autopilot/altitude_hold_armed")) == 0)
        XPLMCommandOnce(XPLMFindCommand("sim/autopilot/altitude_arm"));
    if (XPLMGetDatai(XPLMFindDataRef("sim/cockpit2/autopilot/speed_status")) == 0)
        XPLMCommandOnce(XPLMFindCommand("sim/autopilot/level_change"));
    XPLMSetDataf(XPLMFindDataRef("sim/cockpit2/autopilot/airspeed_dial_kts"), speed_kias);
}

class FlightModelTest : public ::testing::Test {
protected:
    void SetUp() override { simhost::reset(); }
};

// One FLC leg flown second by second until level (or 15 minutes), with what was seen on the way.
struct Leg {
    double highest_fpm = -1e9;
    double lowest_fpm = 1e9;
    double fpm_100_ft_out = 0.0;  // the rate with less than 100 ft to go
    double worst_overshoot_ft = 0.0;
    double worst_integration_error_ft = 0.0;
    double pitch_mid_leg = 0.0;
    int seconds_to_level = -1;
};

Leg fly_to(double target_ft) {
    Leg leg;
    const bool climbing = target_ft > altitude_ft();
    for (int second = 1; second <= 900; ++second) {
        const double before = altitude_ft();
        simhost::step_flight_model(1.0);
        const double now = altitude_ft();
        const double fpm = vertical_speed_fpm();
        leg.highest_fpm = std::max(leg.highest_fpm, fpm);
        leg.lowest_fpm = std::min(leg.lowest_fpm, fpm);
        if (std::fabs(target_ft - now) < 100.0 && fpm != 0.0) leg.fpm_100_ft_out = fpm;
        leg.worst_overshoot_ft = std::max(leg.worst_overshoot_ft, climbing ? now - target_ft : target_ft - now);
        // The altitude moves by what the vertical speed says, except on the step that levels off.
        if (fpm != 0.0)
            leg.worst_integration_error_ft =
                std::max(leg.worst_integration_error_ft, std::fabs(now - before - fpm / 60.0));
        if (second == 60) leg.pitch_mid_leg = get("sim/flightmodel/position/theta");
        if (fpm == 0.0 && std::fabs(now - target_ft) < 1e-6) {
            leg.seconds_to_level = second;
            break;
        }
    }
    return leg;
}

TEST_F(FlightModelTest, FlcClimbsAtVyAndLevelsAtThePreselect) {
    ask_for_flc(6500.0f, 91.0f);
    const double level_pitch_before = get("sim/flightmodel/position/theta");
    const Leg leg = fly_to(6500.0);

    EXPECT_DOUBLE_EQ(leg.highest_fpm, 700.0);
    EXPECT_GE(leg.lowest_fpm, 0.0) << "a climb never sinks";
    EXPECT_GT(leg.fpm_100_ft_out, 0.0);
    EXPECT_LT(leg.fpm_100_ft_out, 450.0) << "the climb eases out near the preselect";
    EXPECT_LE(leg.worst_overshoot_ft, 1e-6);
    EXPECT_LT(leg.worst_integration_error_ft, 1e-3);
    EXPECT_GT(leg.pitch_mid_leg, level_pitch_before + 3.0) << "nose up in the climb at the slower speed";
    // 3000 ft at 700 fpm is a little over four minutes; the capture adds under a minute.
    EXPECT_GT(leg.seconds_to_level, 257);
    EXPECT_LT(leg.seconds_to_level, 330);
    EXPECT_NEAR(groundspeed_kt(), 91.0, 1e-6);

    // Level, it stays there at the selected speed.
    const double pitch_level = get("sim/flightmodel/position/theta");
    for (int i = 0; i < 120; ++i) simhost::step_flight_model(1.0);
    EXPECT_NEAR(altitude_ft(), 6500.0, 1e-6);
    EXPECT_EQ(vertical_speed_fpm(), 0.0);
    EXPECT_EQ(get("sim/flightmodel/position/local_vy"), 0.0);
    EXPECT_NEAR(groundspeed_kt(), 91.0, 1e-6);
    EXPECT_LT(pitch_level, leg.pitch_mid_leg);
}

TEST_F(FlightModelTest, FlcDescendsAtMostAThousandFeetAMinute) {
    ask_for_flc(1500.0f, 120.0f);
    const Leg leg = fly_to(1500.0);
    EXPECT_DOUBLE_EQ(leg.lowest_fpm, -1000.0);
    EXPECT_LE(leg.highest_fpm, 0.0);
    EXPECT_LE(leg.worst_overshoot_ft, 1e-6);
    EXPECT_LT(leg.worst_integration_error_ft, 1e-3);
    EXPECT_LT(leg.pitch_mid_leg, 0.0) << "nose down in the descent";
    EXPECT_GT(leg.seconds_to_level, 120);
    EXPECT_LT(leg.seconds_to_level, 180);
    EXPECT_EQ(get("sim/flightmodel/position/local_vy"), 0.0);
}

TEST_F(FlightModelTest, TheDialAloneIsNoRequest) {
    XPLMSetDataf(XPLMFindDataRef("sim/cockpit2/autopilot/altitude_dial_ft"), 6500.0f);
    XPLMSetDataf(XPLMFindDataRef("sim/cockpit2/autopilot/airspeed_dial_kts"), 91.0f);
    for (int i = 0; i < 120; ++i) simhost::step_flight_model(1.0);
    // The model's own gentle cycle keeps within a few hundred feet of where it started.
    EXPECT_NEAR(altitude_ft(), 3500.0, 400.0);
    EXPECT_NEAR(groundspeed_kt(), 120.0, 1e-3);
}

TEST_F(FlightModelTest, HeadingModeRollsOutOntoThePreselect) {
    // The guidance writes the heading being flown into the preselect; a new value is turned to.
    const double track = get("sim/flightmodel/position/hpath");
    const float magnetic = static_cast<float>(get("sim/flightmodel/position/mag_psi"));
    XPLMSetDataf(XPLMFindDataRef("sim/cockpit2/autopilot/heading_dial_deg_mag_pilot"), magnetic + 90.0f);
    ask_for_flc(3500.0f, 120.0f);
    XPLMCommandOnce(XPLMFindCommand("sim/autopilot/heading"));

    double previous = track;
    double fastest_turn = 0.0;
    for (int i = 0; i < 120; ++i) {
        simhost::step_flight_model(1.0);
        const double now = get("sim/flightmodel/position/hpath");
        fastest_turn = std::max(fastest_turn, std::remainder(now - previous, 360.0));
        previous = now;
    }
    EXPECT_NEAR(fastest_turn, 3.0, 1e-3) << "at most a standard-rate turn";
    EXPECT_NEAR(std::remainder(get("sim/flightmodel/position/hpath") - (track + 90.0), 360.0), 0.0, 1e-3);
    EXPECT_NEAR(get("sim/flightmodel/position/phi"), 0.0, 1e-9) << "wings level once on heading";
}

TEST_F(FlightModelTest, FinalApproachFliesThePlacedHeadingDownAThreeDegreePath) {
    // What the plug-in's final approach setup does: a placement 1 nm out, 318 ft above the
    // runway (here the terrain), heading 090 at 70 kt.
    simhost::set_terrain_elevation(100.0);
    const double start_ft = 100.0 * kFeetPerMetre + 318.4;
    const double speed_mps = 70.0 * kMpsPerKnot;
    XPLMPlaceUserAtLocation(47.0, 8.0, static_cast<float>(start_ft / kFeetPerMetre), 90.0f,
                            static_cast<float>(speed_mps));
    for (int frame = 0; frame < 3; ++frame) simhost::tick();  // the placement takes effect

    const double glide_fpm = -speed_mps * std::tan(3.0 * std::numbers::pi / 180.0) * kFeetPerMetre * 60.0;
    int seconds_to_floor = -1;
    for (int second = 1; second <= 300; ++second) {
        simhost::step_flight_model(1.0);
        if (second == 10) {
            EXPECT_NEAR(vertical_speed_fpm(), glide_fpm, 1e-3);
        }
        if (seconds_to_floor < 0 && vertical_speed_fpm() == 0.0) seconds_to_floor = second;
    }
    // Down the path from 318 ft to 50 ft above the ground: 268 ft at about 372 fpm.
    EXPECT_GT(seconds_to_floor, 40);
    EXPECT_LT(seconds_to_floor, 48);
    EXPECT_NEAR(get("sim/flightmodel/position/y_agl") * kFeetPerMetre, 50.0, 1e-3);
    EXPECT_NEAR(altitude_ft(), 100.0 * kFeetPerMetre + 50.0, 1e-3);
    // Straight along the placed heading (due east: the latitude stays), at the placed speed.
    EXPECT_NEAR(get("sim/flightmodel/position/hpath"), 90.0, 1e-9);
    EXPECT_NEAR(get("sim/flightmodel/position/latitude"), 47.0, 1e-6);
    EXPECT_GT(get("sim/flightmodel/position/longitude"), 8.0);
    EXPECT_NEAR(get("sim/flightmodel/position/groundspeed"), speed_mps, 1e-4);
    EXPECT_EQ(get("sim/flightmodel/position/phi"), 0.0);
}

}  // namespace
