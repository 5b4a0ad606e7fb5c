// The pure parts of the commands: a message read into a request (or the detail that rejects it)
// and the texts and numbers that follow from it, without a simulator.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <variant>

#include "flightplan/final_approach.h"
#include "guidance/flight_guidance.h"

namespace corvisk {
namespace {

// ---- flight guidance ----

constexpr const char* kSchema = "Unsupported Corvisk flight-guidance schema version.";
constexpr const char* kInvalid = "Flight guidance requires a valid altitude preselect, FLC mode, and target speed.";

struct GuidanceCase {
    const char* name;
    std::string message;
    const char* rejection;  // null: accepted
    std::int32_t altitude_ft = 0;
    std::int32_t speed_kias = 0;
    bool heading_requested = false;
    bool heading_fields_valid = false;
    std::string source = "<none>";
};

std::string guidance(const std::string& members) {
    return R"({"type":"corvisk.sim.set_flight_guidance",)" + members + "}";
}

const GuidanceCase kGuidanceCases[] = {
    {"Plain", guidance(R"("altitudePreselectFt":6500,"targetSpeedKias":91,"verticalMode":"flc")"), nullptr, 6500, 91},
    {"RoundsHalfAwayFromZero", guidance(R"("altitudePreselectFt":6500.5,"targetSpeedKias":90.5,"verticalMode":"flc")"),
     nullptr, 6501, 91},
    {"SchemaRoundsToOne",
     guidance(R"("flightGuidanceSchemaVersion":1.4,"altitudePreselectFt":1,"targetSpeedKias":30,"verticalMode":"flc")"),
     nullptr, 1, 30},
    {"SchemaTwo", guidance(R"("flightGuidanceSchemaVersion":1.5,"altitudePreselectFt":1,"verticalMode":"flc")"), kSchema},
    {"SpeedBoundAppliesBeforeRounding",
     guidance(R"("altitudePreselectFt":6500,"targetSpeedKias":29.6,"verticalMode":"flc")"), kInvalid},
    {"UpperCaseMode", guidance(R"("altitudePreselectFt":6500,"targetSpeedKias":91,"verticalMode":"FLC")"), kInvalid},
    {"AltitudeAboveCeiling", guidance(R"("altitudePreselectFt":60000.1,"targetSpeedKias":91,"verticalMode":"flc")"),
     kInvalid},
    {"HeadingBothFields",
     guidance(R"("altitudePreselectFt":6500,"targetSpeedKias":91,"verticalMode":"flc","headingMode":"heading",)"
              R"("headingDegrees":270,"source":"iPad")"),
     nullptr, 6500, 91, true, true, "iPad"},
    {"HeadingDegreesAlone",
     guidance(R"("altitudePreselectFt":6500,"targetSpeedKias":91,"verticalMode":"flc","headingDegrees":270)"), nullptr,
     6500, 91, true, false},
    {"LongSourceIsBounded",
     guidance(R"("altitudePreselectFt":6500,"targetSpeedKias":91,"verticalMode":"flc","source":")" +
              std::string(1000, 's') + "\""),
     nullptr, 6500, 91, false, false, std::string(256, 's') + "..."},
    {"HeadingOtherMode",
     guidance(R"("altitudePreselectFt":6500,"targetSpeedKias":91,"verticalMode":"flc","headingMode":"track",)"
              R"("headingDegrees":270)"),
     nullptr, 6500, 91, true, false},
};

class FlightGuidanceReadTest : public testing::TestWithParam<GuidanceCase> {};

TEST_P(FlightGuidanceReadTest, GivesTheRequestOrTheRejection) {
    const GuidanceCase& c = GetParam();
    const auto reading = read_flight_guidance(c.message);
    if (c.rejection) {
        ASSERT_TRUE(std::holds_alternative<FlightGuidanceRejection>(reading));
        EXPECT_EQ(std::get<FlightGuidanceRejection>(reading).detail, c.rejection);
        return;
    }
    ASSERT_TRUE(std::holds_alternative<FlightGuidanceRequest>(reading))
        << std::get<FlightGuidanceRejection>(reading).detail;
    const FlightGuidanceRequest& r = std::get<FlightGuidanceRequest>(reading);
    EXPECT_EQ(r.altitude_ft, c.altitude_ft);
    EXPECT_EQ(r.speed_kias, c.speed_kias);
    EXPECT_EQ(r.heading_requested, c.heading_requested);
    EXPECT_EQ(r.heading_fields_valid, c.heading_fields_valid);
    EXPECT_EQ(r.source.value_or("<none>"), c.source);
}

INSTANTIATE_TEST_SUITE_P(Cases, FlightGuidanceReadTest, testing::ValuesIn(kGuidanceCases),
                         [](const testing::TestParamInfo<GuidanceCase>& info) { return std::string(info.param.name); });

// A rejection's log names the field and what is wrong with its value as sent; the acknowledgement
// keeps its fixed words.
TEST(FlightGuidanceRejectionReason, NamesTheFieldAndItsValue) {
    struct Case {
        std::string message;
        const char* reason;
    };
    const Case cases[] = {
        {guidance(R"("flightGuidanceSchemaVersion":2,"altitudePreselectFt":6500,"targetSpeedKias":91,"verticalMode":"flc")"),
         "flightGuidanceSchemaVersion 2 is not 1."},
        {guidance(R"("targetSpeedKias":91,"verticalMode":"flc")"), "altitudePreselectFt is missing or not a number."},
        {guidance(R"("altitudePreselectFt":60000.4,"targetSpeedKias":91,"verticalMode":"flc")"),
         "altitudePreselectFt 60000.4 is not above 0 and at most 60000 ft."},
        {guidance(R"("altitudePreselectFt":0,"targetSpeedKias":91,"verticalMode":"flc")"),
         "altitudePreselectFt 0 is not above 0 and at most 60000 ft."},
        {guidance(R"("altitudePreselectFt":6500,"targetSpeedKias":"fast","verticalMode":"flc")"),
         "targetSpeedKias is missing or not a number."},
        {guidance(R"("altitudePreselectFt":6500,"targetSpeedKias":29.6,"verticalMode":"flc")"),
         "targetSpeedKias 29.6 is not within 30 to 600 kt."},
        {guidance(R"("altitudePreselectFt":6500,"targetSpeedKias":91)"), "verticalMode is missing."},
        {guidance(R"("altitudePreselectFt":6500,"targetSpeedKias":91,"verticalMode":"vs")"),
         "verticalMode \"vs\" is not \"flc\"."},
    };
    for (const Case& c : cases) {
        const auto reading = read_flight_guidance(c.message);
        ASSERT_TRUE(std::holds_alternative<FlightGuidanceRejection>(reading)) << c.message;
        EXPECT_EQ(std::get<FlightGuidanceRejection>(reading).reason, c.reason) << c.message;
    }

    const struct {
        std::string members;
        const char* problem;
    } heading_cases[] = {
        {R"("headingDegrees":120)", "headingMode is missing."},
        {R"("headingMode":"track","headingDegrees":120)", "headingMode \"track\" is not \"heading\"."},
        {R"("headingMode":"heading")", "headingDegrees is missing or not a number."},
        {R"("headingMode":"heading","headingDegrees":120)", ""},
    };
    for (const auto& c : heading_cases) {
        const auto reading =
            read_flight_guidance(guidance(R"("altitudePreselectFt":6500,"targetSpeedKias":91,"verticalMode":"flc",)" + c.members));
        ASSERT_TRUE(std::holds_alternative<FlightGuidanceRequest>(reading)) << c.members;
        EXPECT_EQ(std::get<FlightGuidanceRequest>(reading).heading_fields_problem, c.problem) << c.members;
    }
}

TEST(FlightGuidanceResult, NamesWhatWasSetInOrder) {
    FlightGuidanceRequest request;
    request.altitude_ft = 6500;
    request.speed_kias = 91;
    EXPECT_EQ(flight_guidance_result("on", request, std::nullopt, std::nullopt),
              "Flight guidance set: flight director on, 6500 ft, FLC 91 KIAS.");
    EXPECT_EQ(flight_guidance_result("retained", request, 359.6, "Corvisk iPad"),
              "Flight guidance set: flight director retained, 6500 ft, FLC 91 KIAS, heading 360 degrees magnetic from "
              "Corvisk iPad.");
}

// ---- final approach ----

using Reading = std::variant<FinalApproachPlan, FinalApproachRejection>;

Reading final_from(const std::string& members, double current_elevation_ft = 0.0) {
    return read_final_approach(R"({"type":"corvisk.sim.setup_final",)" + members + "}", current_elevation_ft);
}

TEST(FinalApproachRead, RejectionsInTheirOrder) {
    struct Case {
        const char* members;
        const char* detail;
    };
    for (const Case& c : {
             Case{R"("latitude":1,"longitude":2)", "Missing runway heading."},
             Case{R"("runwayHeadingDeg":90)", "Missing latitude/longitude or runway threshold coordinates."},
             Case{R"("runwayHeadingDeg":90,"latitude":91,"longitude":2)", "Final approach position is out of range."},
             Case{R"("runwayHeadingDeg":90,"thresholdLatitude":1,"thresholdLongitude":181)",
                  "Runway threshold position is out of range."},
             Case{R"("runwayHeadingDeg":90,"latitude":1,"longitude":2,"altitudeFt":1e300)",
                  "Final approach values are out of range."},
         }) {
        const Reading reading = final_from(c.members);
        ASSERT_TRUE(std::holds_alternative<FinalApproachRejection>(reading)) << c.members;
        EXPECT_EQ(std::get<FinalApproachRejection>(reading).detail, c.detail) << c.members;
    }
}

TEST(FinalApproachRead, ThresholdGivesThePointOneMileOutOnThreeDegrees) {
    const Reading reading = final_from(R"("runwayHeadingDeg":90,"thresholdLatitude":0,"thresholdLongitude":10)", 500.0);
    ASSERT_TRUE(std::holds_alternative<FinalApproachPlan>(reading));
    const FinalApproachPlan& plan = std::get<FinalApproachPlan>(reading);
    EXPECT_NEAR(plan.position.latitude, 0.0, 1e-9);
    EXPECT_NEAR(plan.position.longitude, 10.0 - 0.01665543614161489, 1e-9) << "one mile west of a runway heading east";
    const double height = std::tan(3.0 * std::numbers::pi / 180.0) * 6076.12;
    EXPECT_NEAR(plan.height_ft, height, 1e-9);
    EXPECT_NEAR(plan.altitude_ft, height + 500.0, 1e-9) << "the aircraft's elevation stands in for the threshold's";
    EXPECT_NEAR(plan.speed_mps, 70.0 / 1.943844492, 1e-12);
    EXPECT_NEAR(plan.velocity_x, plan.speed_mps, 1e-9);
    EXPECT_NEAR(plan.velocity_z, 0.0, 1e-9);
    EXPECT_TRUE(plan.gear_down);
    EXPECT_FALSE(plan.paused);
    EXPECT_EQ(plan.flaps, 1.0);
}

TEST(FinalApproachRead, DirectPositionAndOptionsAsSent) {
    const Reading reading = final_from(
        R"("runwayHeadingDeg":-90,"lat":47.5,"lon":8.5,"altitudeFt":3000,"speedKt":-5,"flaps":2,"gearDown":false,)"
        R"("parkingBrake":true,"pause":"1","pitchDeg":2.5)");
    ASSERT_TRUE(std::holds_alternative<FinalApproachPlan>(reading));
    const FinalApproachPlan& plan = std::get<FinalApproachPlan>(reading);
    EXPECT_EQ(plan.position.latitude, 47.5);
    EXPECT_EQ(plan.position.longitude, 8.5);
    EXPECT_EQ(plan.heading_deg, 270.0);
    EXPECT_EQ(plan.altitude_ft, 3000.0);
    EXPECT_EQ(plan.speed_mps, 0.0) << "a negative speed places the aircraft at rest";
    EXPECT_EQ(plan.speed_kt, -5.0) << "but the summary shows what was sent";
    EXPECT_EQ(plan.flaps, 1.0);
    EXPECT_FALSE(plan.gear_down);
    EXPECT_TRUE(plan.parking_brake);
    EXPECT_TRUE(plan.paused);
    EXPECT_EQ(plan.pitch_deg, 2.5);
    EXPECT_EQ(final_approach_summary(plan, 17),
              "Set final approach lat 47.500000 lon 8.500000 heading 270.0 altitude 3000.0 ft (318.4 ft AGL on 3.0 "
              "deg path), speed -5.0 kt, flaps 1.0, gear up. Placement requested; dataref writes: 17.");
}

}  // namespace
}  // namespace corvisk
