// The final approach command against simhost: what is placed, what is written, what the app is
// told and what the log says.
#include "flightplan/final_approach.h"

#include <gmock/gmock.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "net/client_registry.h"
#include "plugin_fixture.h"

namespace corvisk::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr char kLatitude[] = "sim/flightmodel/position/latitude";
constexpr char kLongitude[] = "sim/flightmodel/position/longitude";
constexpr char kElevation[] = "sim/flightmodel/position/elevation";
constexpr char kPsi[] = "sim/flightmodel/position/psi";
constexpr char kHpath[] = "sim/flightmodel/position/hpath";
constexpr char kTheta[] = "sim/flightmodel/position/theta";
constexpr char kPhi[] = "sim/flightmodel/position/phi";
constexpr char kQ[] = "sim/flightmodel/position/q";
constexpr char kGroundspeed[] = "sim/flightmodel/position/groundspeed";
constexpr char kVx[] = "sim/flightmodel/position/local_vx";
constexpr char kVy[] = "sim/flightmodel/position/local_vy";
constexpr char kVz[] = "sim/flightmodel/position/local_vz";
constexpr char kFlapHandle[] = "sim/cockpit2/controls/flap_handle_deploy_ratio";
constexpr char kFlapRequest[] = "sim/flightmodel/controls/flaprqst";
constexpr char kGear[] = "sim/cockpit2/controls/gear_handle_down";
constexpr char kParkingBrake[] = "sim/cockpit2/controls/parking_brake_ratio";
constexpr char kPaused[] = "sim/time/paused";

// The datarefs the command writes, in its order (the elevation twice: position and altitude).
const std::vector<const char*> kWritten = {kLatitude,   kLongitude,   kElevation, kPsi,          kHpath,
                                           kTheta,      kPhi,         kQ,         kGroundspeed,  kVx,
                                           kVy,         kVz,          kFlapHandle, kFlapRequest, kGear,
                                           kParkingBrake, kPaused};

constexpr double kFeetPerMetre = 3.280839895;
constexpr double kMpsPerKnot = 1 / 1.943844492;
// One nautical mile as an angle on the 6371 km sphere, in degrees.
constexpr double kNmDeg = 0.01665543614161489;

// The example approach: runway 36 with its threshold at 10N 20E, 1000 ft.
constexpr char kExample[] =
    R"({"type":"corvisk.sim.setup_final","runwayHeadingDeg":0,"thresholdLatitude":10,"thresholdLongitude":20,)"
    R"("thresholdElevationFt":1000})";
constexpr char kExampleSummary[] =
    "Set final approach lat 9.983345 lon 20.000000 heading 0.0 altitude 1318.4 ft (318.4 ft AGL on 3.0 deg path), "
    "speed 70.0 kt, flaps 1.0, gear down. Placement requested; dataref writes: 18.";

// A request with the example's position and these members added.
std::string setup_final(const std::string& members) {
    std::string text = R"({"type":"corvisk.sim.setup_final","thresholdLatitude":10,"thresholdLongitude":20,)"
                       R"("thresholdElevationFt":1000)";
    if (!members.empty()) text += "," + members;
    return text + "}";
}

double value_of(const char* path) {
    std::optional<std::vector<double>> v = simhost::get_value(path);
    return v && !v->empty() ? v->front() : std::nan("");
}

struct Ack {
    bool ok = false;
    std::string detail;
};

class FinalApproachTest : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        write_loopback_config();
    }

    // X-Plane keeps position, track, ground speed, flap handle and pause read-only; the command's
    // full effect shows only where a host lets it write them all.
    static void make_everything_writable() {
        for (const char* path : kWritten) {
            std::optional<simhost::DatarefInfo> info = simhost::dataref_info(path);
            if (info && !info->writable) simhost::define_dataref(path, info->types, info->size, true);
        }
    }

    void start_plugin() {
        ASSERT_EQ(start(), 1);
        simhost::clear_log();
        sent_datagrams().clear();
    }

    bool handle(const std::string& text) { return route_to("setup_final", text, sender_); }

    // Frames until the placement has taken effect and the plug-in has written the state it waited
    // to write (X-Plane places the aircraft a few frames after the request).
    static void settle() {
        for (int frame = 0; frame < 10 && (simhost::placements_taken_effect() < simhost::placement_count() ||
                                           state().pending_final_approach);
             ++frame)
            simhost::tick();
        EXPECT_FALSE(state().pending_final_approach) << "the queued state was written";
    }

    // The one acknowledgement, parsed, after checking its shape and address.
    Ack only_ack() {
        EXPECT_EQ(sent_datagrams().size(), 1u);
        if (sent_datagrams().empty()) return {};
        EXPECT_EQ(sent_datagrams().back().to, sender_);
        nlohmann::ordered_json ack = nlohmann::ordered_json::parse(sent_datagrams().back().bytes);
        std::vector<std::string> keys;
        for (auto& member : ack.items()) keys.push_back(member.key());
        EXPECT_THAT(keys, ElementsAre("type", "ok", "detail"));
        EXPECT_EQ(ack["type"], "corvisk.sim.command_ack");
        return {ack["ok"].get<bool>(), ack["detail"].get<std::string>()};
    }

    // The placed request's summary, after checking that it was logged, acknowledged and its
    // sender registered.
    std::string placed_summary() {
        Ack ack = only_ack();
        EXPECT_TRUE(ack.ok);
        EXPECT_THAT(simhost::log_lines(), ElementsAre("[Corvisk] " + ack.detail,
                                                      "[Corvisk] Discovered iPad telemetry client 127.0.0.1:50124."));
        EXPECT_EQ(simhost::placement_count(), 1);
        EXPECT_EQ(telemetry_clients().size(), 1u);
        if (!telemetry_clients().empty()) {
            EXPECT_EQ(telemetry_clients()[0].address, sender_);
        }
        return ack.detail;
    }

    static int total_writes() {
        int total = 0;
        for (const char* path : kWritten) total += simhost::write_count(path);
        return total;
    }

    const platform::Ipv4Address sender_ = ipv4("127.0.0.1", 50124);
};

// ---- recognition ----

TEST_F(FinalApproachTest, ClaimsEveryDatagramThatNamesTheCommand) {
    start_plugin();
    const std::string position = R"("runwayHeadingDeg":90,"latitude":1,"longitude":2)";
    for (const std::string& text :
         {R"({"type":"corvisk.sim.setup_final",)" + position + "}", R"({"type":"CorviskSetupFinal",)" + position + "}",
          R"({"type":"setup_final",)" + position + "}",
          // Any text with setup_final in it is ours, a note as much as a type.
          R"({"type":"corvisk.sim.other","note":"after setup_final",)" + position + "}"}) {
        sent_datagrams().clear();
        EXPECT_TRUE(handle(text)) << text;
        EXPECT_TRUE(only_ack().ok) << text;
    }
    EXPECT_EQ(simhost::placement_count(), 4);
}

TEST_F(FinalApproachTest, LeavesOtherDatagramsAlone) {
    start_plugin();
    for (const std::string& text : {std::string(R"({"type":"corvisk.sim.setupFinal","runwayHeadingDeg":90})"),
                                    std::string(R"({"type":"corvisk.sim.SETUP_FINAL","runwayHeadingDeg":90})"),
                                    std::string("CORVISK_BEACON"), std::string()}) {
        EXPECT_FALSE(handle(text)) << text;
    }
    EXPECT_THAT(sent_datagrams(), IsEmpty());
    EXPECT_THAT(simhost::log_lines(), IsEmpty());
    EXPECT_EQ(simhost::placement_count(), 0);
    EXPECT_EQ(total_writes(), 0);
}

// ---- the whole effect ----

TEST_F(FinalApproachTest, ExampleApproachIsPlacedWrittenLoggedAndAcknowledged) {
    make_everything_writable();
    start_plugin();
    ASSERT_TRUE(handle(kExample));

    EXPECT_EQ(placed_summary(), kExampleSummary);
    EXPECT_EQ(total_writes(), 0) << "nothing is written before the placement has taken effect";
    settle();

    std::optional<simhost::Placement> placed = simhost::last_placement();
    ASSERT_TRUE(placed);
    EXPECT_NEAR(placed->latitude, 10 - kNmDeg, 1e-12);
    EXPECT_NEAR(placed->longitude, 20, 1e-12);
    EXPECT_FLOAT_EQ(placed->elevation_m_msl, 1318.43595585727235 / kFeetPerMetre);
    EXPECT_FLOAT_EQ(placed->heading_true, 0);
    EXPECT_FLOAT_EQ(placed->speed_mps, 70 * kMpsPerKnot);

    for (const char* path : kWritten) EXPECT_EQ(simhost::write_count(path), 1) << path;
    // Double writes after the placement: full precision, where the placement had a float.
    EXPECT_EQ(value_of(kLatitude), placed->latitude);
    EXPECT_EQ(value_of(kLongitude), placed->longitude);
    EXPECT_NEAR(value_of(kElevation), 1318.43595585727235 / kFeetPerMetre, 1e-9);
    EXPECT_FLOAT_EQ(value_of(kPsi), 0);
    EXPECT_FLOAT_EQ(value_of(kHpath), 0);
    EXPECT_FLOAT_EQ(value_of(kGroundspeed), 70 * kMpsPerKnot);
    // Heading north: all of the speed is along -z, none along x.
    EXPECT_FLOAT_EQ(value_of(kVx), 0);
    EXPECT_FLOAT_EQ(value_of(kVy), 0);
    EXPECT_FLOAT_EQ(value_of(kVz), -70 * kMpsPerKnot);
    EXPECT_FLOAT_EQ(value_of(kFlapHandle), 1);
    EXPECT_FLOAT_EQ(value_of(kFlapRequest), 1);
    EXPECT_EQ(value_of(kGear), 1);
    EXPECT_EQ(value_of(kParkingBrake), 0);
    EXPECT_EQ(value_of(kPaused), 0);
}

TEST_F(FinalApproachTest, WritesTheRequestedStateOverThePlacement) {
    make_everything_writable();
    simhost::set_value(kPaused, {1});
    simhost::set_value(kGear, {1});
    start_plugin();
    ASSERT_TRUE(handle(R"({"type":"corvisk.sim.setup_final","runwayHeadingDeg":90,"latitude":47.123456789012,)"
                       R"("longitude":-122.987654321098,"altitudeFt":2500,"speedKt":100,"flapRatio":0.5,)"
                       R"("gearDown":false,"parkingBrake":true,"paused":true,"pitchDeg":2.5,"bankDeg":-4})"));

    EXPECT_EQ(placed_summary(),
              "Set final approach lat 47.123457 lon -122.987654 heading 90.0 altitude 2500.0 ft (318.4 ft AGL on "
              "3.0 deg path), speed 100.0 kt, flaps 0.5, gear up. Placement requested; dataref writes: 18.");
    settle();
    EXPECT_EQ(value_of(kLatitude), 47.123456789012);
    EXPECT_EQ(value_of(kLongitude), -122.987654321098);
    EXPECT_EQ(value_of(kElevation), 2500 / kFeetPerMetre);
    // The placement leaves the aircraft level; the attitude asked for comes after it.
    EXPECT_FLOAT_EQ(value_of(kTheta), 2.5);
    EXPECT_FLOAT_EQ(value_of(kPhi), -4);
    EXPECT_FLOAT_EQ(value_of(kPsi), 90);
    EXPECT_FLOAT_EQ(value_of(kHpath), 90);
    EXPECT_FLOAT_EQ(value_of(kGroundspeed), 100 * kMpsPerKnot);
    // Heading east: all of the speed along +x.
    EXPECT_FLOAT_EQ(value_of(kVx), 100 * kMpsPerKnot);
    EXPECT_NEAR(value_of(kVz), 0, 1e-5);
    EXPECT_FLOAT_EQ(value_of(kFlapHandle), 0.5);
    EXPECT_FLOAT_EQ(value_of(kFlapRequest), 0.5);
    EXPECT_EQ(value_of(kGear), 0);
    EXPECT_EQ(value_of(kParkingBrake), 1);
    EXPECT_EQ(value_of(kPaused), 1);
    for (const char* path : kWritten) EXPECT_EQ(simhost::write_count(path), 1) << path;
}

// X-Plane places the aircraft a few frames after the request and re-initialises it then (level,
// clean, gear down): the state asked for is written once the aircraft is there, so it stays; and
// the attitude goes through the quaternion, which the simulator's angles follow every frame.
TEST_F(FinalApproachTest, TheStateAskedForOutlastsThePlacementAndTheFrames) {
    make_everything_writable();
    start_plugin();
    ASSERT_TRUE(handle(R"({"type":"setup_final","runwayHeadingDeg":90,"latitude":47.5,"longitude":-122.5,)"
                       R"("altitudeFt":2500,"flapRatio":0.5,"gearDown":false,"pitchDeg":2.5,"bankDeg":-4})"));
    placed_summary();
    simhost::tick();
    simhost::tick();
    EXPECT_EQ(simhost::placements_taken_effect(), 0);
    EXPECT_EQ(total_writes(), 0) << "the aircraft is not there yet";
    simhost::tick();
    EXPECT_EQ(simhost::placements_taken_effect(), 1);
    EXPECT_EQ(total_writes(), static_cast<int>(kWritten.size()));
    for (int frame = 0; frame < 5; ++frame) simhost::tick();
    EXPECT_FLOAT_EQ(value_of(kFlapRequest), 0.5);
    EXPECT_EQ(value_of(kGear), 0);
    EXPECT_NEAR(value_of(kPsi), 90, 1e-3);
    EXPECT_NEAR(value_of(kTheta), 2.5, 1e-3);
    EXPECT_NEAR(value_of(kPhi), -4, 1e-3);
}

TEST_F(FinalApproachTest, ASlowPlacementIsWaitedForAndAnOverdueOneDropped) {
    make_everything_writable();
    start_plugin();
    // The scenery takes 100 frames (5 s at 20 Hz): still within the 10 s.
    ASSERT_TRUE(simhost::set_placement_delay_frames(100));
    ASSERT_TRUE(handle(kExample));
    placed_summary();
    simhost::run(4.9);
    EXPECT_EQ(total_writes(), 0);
    simhost::run(0.3);
    EXPECT_EQ(simhost::placements_taken_effect(), 1);
    EXPECT_EQ(total_writes(), static_cast<int>(kWritten.size()));

    // 1000 frames (50 s) to another point: the state is dropped after 10 s, and never written.
    ASSERT_TRUE(simhost::set_placement_delay_frames(1000));
    const int written = total_writes();
    simhost::clear_log();
    sent_datagrams().clear();
    ASSERT_TRUE(handle(R"({"type":"setup_final","runwayHeadingDeg":90,"latitude":11,"longitude":21})"));
    simhost::run(9.9);
    EXPECT_TRUE(state().pending_final_approach);
    simhost::run(0.2);
    EXPECT_FALSE(state().pending_final_approach);
    EXPECT_THAT(simhost::log_lines(),
                ::testing::Contains("[Corvisk] The final approach placement did not take effect within 10 s; the "
                                    "speed, attitude, flaps and gear it asked for were not set."));
    simhost::run(45);
    EXPECT_EQ(simhost::placements_taken_effect(), 2);
    EXPECT_EQ(total_writes(), written);
}

// Placed again where it already is, the aircraft gives no sign of the placement taking effect: the
// state is written a second later, after the re-initialisation.
TEST_F(FinalApproachTest, PlacedAgainWhereItIsTheStateFollowsASecondLater) {
    make_everything_writable();
    start_plugin();
    ASSERT_TRUE(handle(kExample));
    settle();
    const int written = total_writes();
    ASSERT_TRUE(handle(kExample));
    simhost::run(0.9);
    EXPECT_EQ(total_writes(), written);
    simhost::run(0.2);
    EXPECT_EQ(total_writes(), 2 * written);
    EXPECT_FLOAT_EQ(value_of(kFlapRequest), 1) << "written after the re-initialisation took the flaps up";
}

TEST_F(FinalApproachTest, UnpausesUnlessAskedToPause) {
    make_everything_writable();
    simhost::set_value(kPaused, {1});
    start_plugin();
    ASSERT_TRUE(handle(kExample));
    settle();
    EXPECT_EQ(value_of(kPaused), 0);
    EXPECT_EQ(simhost::write_count(kPaused), 1);
}

// ---- bindings that cannot be written ----

struct BindingCase {
    const char* name;
    bool everything_writable;
    std::vector<const char*> read_only;
    std::vector<const char*> removed;
    int expected_count;
};
void PrintTo(const BindingCase& c, std::ostream* os) { *os << c.name; }

class FinalApproachBindingsTest : public FinalApproachTest, public ::testing::WithParamInterface<BindingCase> {};

TEST_P(FinalApproachBindingsTest, CountsOnlyTheWritesThatHappened) {
    const BindingCase& c = GetParam();
    if (c.everything_writable) make_everything_writable();
    for (const char* path : c.read_only) simhost::make_readonly(path);
    for (const char* path : c.removed) simhost::remove_dataref(path);
    start_plugin();
    ASSERT_TRUE(handle(kExample));

    EXPECT_THAT(placed_summary(), EndsWith("dataref writes: " + std::to_string(c.expected_count) + "."));
    settle();
    EXPECT_EQ(total_writes(), c.expected_count - 1);
    for (const char* path : c.read_only) EXPECT_EQ(simhost::write_count(path), 0) << path;
}

INSTANTIATE_TEST_SUITE_P(Cases, FinalApproachBindingsTest,
                         ::testing::Values(
                             // As X-Plane ships: position, track, ground speed, flap handle and pause are read-only.
                             BindingCase{"AsXPlaneShipsThem", false, {}, {}, 11},
                             BindingCase{"GearAndParkingBrakeReadOnly", true, {kGear, kParkingBrake}, {}, 16},
                             BindingCase{"AttitudeMissing", true, {}, {kTheta, kPhi, kQ}, 15},
                             BindingCase{"PauseMissing", true, {}, {kPaused}, 17},
                             // With nothing to write the placement itself still happened: 1, and ok.
                             BindingCase{"AllMissing",
                                         false,
                                         {},
                                         {kLatitude, kLongitude, kElevation, kPsi, kHpath, kTheta, kPhi, kQ, kGroundspeed,
                                          kVx, kVy, kVz, kFlapHandle, kFlapRequest, kGear, kParkingBrake, kPaused},
                                         1}),
                         [](const ::testing::TestParamInfo<BindingCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- height, altitude and position rules ----

struct GeometryCase {
    const char* name;
    std::string text;
    double latitude, longitude;  // placed
    double altitude_ft;
    const char* summary_part;  // from " heading" to the speed
};
void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.name; }

class FinalApproachGeometryTest : public FinalApproachTest, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(FinalApproachGeometryTest, PlacesAtTheHeightOfThePath) {
    const GeometryCase& c = GetParam();
    start_plugin();
    ASSERT_TRUE(handle(c.text));

    EXPECT_THAT(placed_summary(), HasSubstr(c.summary_part));
    std::optional<simhost::Placement> placed = simhost::last_placement();
    ASSERT_TRUE(placed);
    EXPECT_NEAR(placed->latitude, c.latitude, 1e-9);
    EXPECT_NEAR(placed->longitude, c.longitude, 1e-9);
    EXPECT_FLOAT_EQ(placed->elevation_m_msl, c.altitude_ft / kFeetPerMetre);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FinalApproachGeometryTest,
    ::testing::Values(
        // tan(3 deg) * 1 nm * 6076.12 ft = 318.436 ft above the 1000 ft threshold.
        GeometryCase{"DefaultsOneMileOnThreeDegrees", setup_final(R"("runwayHeadingDeg":0)"), 10 - kNmDeg, 20,
                     1318.43595585727, " altitude 1318.4 ft (318.4 ft AGL on 3.0 deg path), speed 70.0 kt"},
        GeometryCase{"LongerSteeperPath", setup_final(R"("runwayHeadingDeg":0,"distanceNm":2,"glidepathDeg":4)"),
                     10 - 2 * kNmDeg, 20, 1849.767401172405, " altitude 1849.8 ft (849.8 ft AGL on 4.0 deg path)"},
        // A zero distance is 0.05 nm, before the threshold and above it.
        GeometryCase{"ZeroDistanceIsAFiftiethOfAMile", setup_final(R"("runwayHeadingDeg":0,"distance_nm":0)"),
                     9.99916722819292, 20, 1015.921797792864, " altitude 1015.9 ft (15.9 ft AGL on 3.0 deg path)"},
        GeometryCase{"NegativeDistanceIsAFiftiethOfAMile", setup_final(R"("runwayHeadingDeg":0,"distanceNm":-3)"),
                     9.99916722819292, 20, 1015.921797792864, " (15.9 ft AGL on 3.0 deg path)"},
        // The longest final the command places.
        GeometryCase{"TheLongestFinal", setup_final(R"("runwayHeadingDeg":0,"distanceNm":50)"), 10 - 50 * kNmDeg, 20,
                     16921.79779286361, " altitude 16921.8 ft (15921.8 ft AGL on 3.0 deg path)"},
        // A flat or negative path flies a 0.1 degree one but is shown as sent.
        GeometryCase{"FlatPathShownAsSent", setup_final(R"("runwayHeadingDeg":0,"glideslope_deg":0)"), 10 - kNmDeg, 20,
                     1010.604840742694, " altitude 1010.6 ft (10.6 ft AGL on 0.0 deg path)"},
        GeometryCase{"NegativePathShownAsSent", setup_final(R"("runwayHeadingDeg":0,"glidepathDeg":-2)"), 10 - kNmDeg,
                     20, 1010.604840742694, " (10.6 ft AGL on -2.0 deg path)"},
        GeometryCase{"HeightGiven", setup_final(R"("runwayHeadingDeg":0,"altitudeAglFt":500)"), 10 - kNmDeg, 20, 1500,
                     " altitude 1500.0 ft (500.0 ft AGL on 3.0 deg path)"},
        // The altitude overrides; the height shown is still the path's.
        GeometryCase{"AltitudeGiven", setup_final(R"("runwayHeadingDeg":0,"altitudeFt":2500,"altitudeAglFt":700)"),
                     10 - kNmDeg, 20, 2500, " altitude 2500.0 ft (700.0 ft AGL on 3.0 deg path)"},
        // Given coordinates win over the threshold; the distance still sets the height.
        GeometryCase{"PositionGivenDirectly", setup_final(R"("heading_deg":0,"lat":-33.5,"lng":151.25,"distanceNm":3)"),
                     -33.5, 151.25, 1955.307867571817, " altitude 1955.3 ft (955.3 ft AGL on 3.0 deg path)"},
        // 370 is runway heading 10: the aircraft sits on bearing 190 from the threshold.
        GeometryCase{"HeadingAbove360", setup_final(R"("runwayHeading":370)"), 9.983597584494365, 19.997063345389574,
                     1318.43595585727, " heading 10.0 altitude 1318.4 ft"},
        // Flying 270 to a threshold just west of the antimeridian puts the aircraft just east of it.
        GeometryCase{
            "ReciprocalAcrossTheAntimeridian",
            R"({"type":"setup_final","runwayHeadingDeg":270,"thresholdLatitude":0,"thresholdLongitude":179.99,)"
            R"("thresholdElevationFt":1000})",
            0, 179.99 + kNmDeg - 360, 1318.43595585727, "lon -179.993345 heading 270.0"}),
    [](const ::testing::TestParamInfo<GeometryCase>& info) { return std::string(info.param.name); });

TEST_F(FinalApproachTest, ThresholdElevationDefaultsToTheAircraftsOwn) {
    start_plugin();
    simhost::set_value(kElevation, {304.8});  // 1000 ft
    ASSERT_TRUE(handle(R"({"type":"setup_final","runwayHeadingDeg":0,"latitude":10,"longitude":20})"));
    EXPECT_THAT(placed_summary(), HasSubstr(" altitude 1318.4 ft (318.4 ft AGL"));
}

TEST_F(FinalApproachTest, ThresholdElevationIsZeroWithoutAnElevationDataref) {
    simhost::remove_dataref(kElevation);
    start_plugin();
    ASSERT_TRUE(handle(R"({"type":"setup_final","runwayHeadingDeg":0,"latitude":10,"longitude":20})"));
    EXPECT_THAT(placed_summary(), HasSubstr(" altitude 318.4 ft (318.4 ft AGL"));
}

// ---- speed and flaps: used within limits, speed shown as sent ----

struct LimitCase {
    const char* name;
    std::string members;
    double placed_speed_mps;
    double written_flaps;
    const char* summary_part;
};
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class FinalApproachLimitsTest : public FinalApproachTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(FinalApproachLimitsTest, KeepsSpeedAndFlapsWithinTheirLimits) {
    const LimitCase& c = GetParam();
    make_everything_writable();
    start_plugin();
    ASSERT_TRUE(handle(setup_final(R"("runwayHeadingDeg":0,)" + c.members)));

    EXPECT_THAT(placed_summary(), HasSubstr(c.summary_part));
    std::optional<simhost::Placement> placed = simhost::last_placement();
    ASSERT_TRUE(placed);
    EXPECT_FLOAT_EQ(placed->speed_mps, c.placed_speed_mps);
    settle();
    EXPECT_FLOAT_EQ(value_of(kGroundspeed), c.placed_speed_mps);
    EXPECT_FLOAT_EQ(value_of(kVz), -c.placed_speed_mps);
    EXPECT_FLOAT_EQ(value_of(kFlapHandle), c.written_flaps);
    EXPECT_FLOAT_EQ(value_of(kFlapRequest), c.written_flaps);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FinalApproachLimitsTest,
    ::testing::Values(LimitCase{"NegativeSpeedStandsStill", R"("groundSpeedKt":-20)", 0, 1,
                                "speed -20.0 kt, flaps 1.0"},
                      // Shown correctly rounded from the double: 85.25 is a tie and goes to even; 0.15 is
                      // stored just below 0.15.
                      LimitCase{"SpeedAndFlapsAsGiven", R"("speed_kt":85.25,"flaps":0.15)", 85.25 * kMpsPerKnot, 0.15,
                                "speed 85.2 kt, flaps 0.1"},
                      LimitCase{"FlapsAboveFull", R"("flapRatio":1.7)", 70 * kMpsPerKnot, 1, "flaps 1.0, gear down"},
                      LimitCase{"FlapsBelowUp", R"("flap_ratio":-0.3)", 70 * kMpsPerKnot, 0, "flaps 0.0, gear down"}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

// ---- rejections ----

struct RejectionCase {
    const char* name;
    std::string text;
    const char* detail;
};
void PrintTo(const RejectionCase& c, std::ostream* os) { *os << c.name; }

class FinalApproachRejectionTest : public FinalApproachTest, public ::testing::WithParamInterface<RejectionCase> {};

TEST_P(FinalApproachRejectionTest, AnswersAndDoesNothingElse) {
    const RejectionCase& c = GetParam();
    make_everything_writable();
    start_plugin();
    EXPECT_TRUE(handle(c.text));

    Ack ack = only_ack();
    EXPECT_FALSE(ack.ok);
    EXPECT_EQ(ack.detail, c.detail);
    EXPECT_THAT(simhost::log_lines(), IsEmpty());
    EXPECT_EQ(simhost::placement_count(), 0);
    EXPECT_EQ(total_writes(), 0);
    EXPECT_THAT(telemetry_clients(), IsEmpty());
}

constexpr char kMissingHeading[] = "Missing runway heading.";
constexpr char kMissingPosition[] = "Missing latitude/longitude or runway threshold coordinates.";
constexpr char kPositionOutOfRange[] = "Final approach position is out of range.";
constexpr char kThresholdOutOfRange[] = "Runway threshold position is out of range.";
constexpr char kValuesOutOfRange[] = "Final approach values are out of range.";
constexpr char kDistanceOutOfRange[] = "Final approach distance is out of range.";

INSTANTIATE_TEST_SUITE_P(
    Cases, FinalApproachRejectionTest,
    ::testing::Values(
        RejectionCase{"NoHeading", setup_final(""), kMissingHeading},
        // The heading is asked for first, even when the position is missing too.
        RejectionCase{"NothingButTheType", R"({"type":"corvisk.sim.setup_final"})", kMissingHeading},
        RejectionCase{"UnreadableHeading", setup_final(R"("runwayHeadingDeg":"north")"), kMissingHeading},
        RejectionCase{"NoPosition", R"({"type":"corvisk.sim.setup_final","runwayHeadingDeg":0})", kMissingPosition},
        RejectionCase{"HalfOfEachPosition",
                      R"({"type":"corvisk.sim.setup_final","runwayHeadingDeg":0,"lat":10,"thresholdLongitude":20})",
                      kMissingPosition},
        RejectionCase{"LatitudeBeyondThePole",
                      R"({"type":"corvisk.sim.setup_final","runwayHeadingDeg":0,"latitude":90.5,"longitude":20})",
                      kPositionOutOfRange},
        RejectionCase{"LongitudeBeyondTheAntimeridian",
                      R"({"type":"corvisk.sim.setup_final","runwayHeadingDeg":0,"latitude":10,"longitude":-180.5})",
                      kPositionOutOfRange},
        RejectionCase{
            "ThresholdLatitudeHuge",
            R"({"type":"setup_final","runwayHeadingDeg":0,"thresholdLatitude":1e300,"thresholdLongitude":20})",
            kThresholdOutOfRange},
        RejectionCase{"ThresholdLongitudeHuge",
                      R"({"type":"setup_final","runwayHeadingDeg":0,"thresholdLatitude":10,"thresholdLongitude":1e20})",
                      kThresholdOutOfRange},
        RejectionCase{"ThresholdLatitudeBeyondThePole",
                      R"({"type":"setup_final","runwayHeadingDeg":0,"thresholdLatitude":-91,"thresholdLongitude":20})",
                      kThresholdOutOfRange},
        // Numbers a float cannot hold, on their way to the simulator.
        RejectionCase{"SpeedBeyondAFloat", setup_final(R"("runwayHeadingDeg":0,"speedKt":1e300)"), kValuesOutOfRange},
        RejectionCase{"AltitudeBeyondAFloat", setup_final(R"("runwayHeadingDeg":0,"altitudeFt":1e40)"),
                      kValuesOutOfRange},
        // 2e39 ft is 6.1e38 m, past the largest float (3.4e38).
        RejectionCase{"ThresholdElevationBeyondAFloat",
                      R"({"type":"setup_final","runwayHeadingDeg":0,"latitude":10,"longitude":20,)"
                      R"("thresholdElevationFt":2e39})",
                      kValuesOutOfRange},
        // Their sum is beyond even a double.
        RejectionCase{"HeightAndElevationOverflow",
                      R"({"type":"setup_final","runwayHeadingDeg":0,"latitude":10,"longitude":20,)"
                      R"("altitudeAglFt":1.7e308,"runwayElevationFt":1.7e308})",
                      kValuesOutOfRange},
        RejectionCase{"PitchBeyondAFloat", setup_final(R"("runwayHeadingDeg":0,"pitchDeg":1e39)"), kValuesOutOfRange},
        RejectionCase{"BankBeyondAFloat", setup_final(R"("runwayHeadingDeg":0,"bank_deg":-1e39)"), kValuesOutOfRange},
        // No final is that long; the height it implies could not even be shown.
        RejectionCase{"HeightEndless", setup_final(R"("runwayHeadingDeg":0,"distanceNm":1e306,"altitudeFt":3000)"),
                      kDistanceOutOfRange},
        // The great-circle step overflowed into NaN, which used to be placed when the height was given.
        RejectionCase{"DistanceOverflowsThePosition",
                      R"({"type":"corvisk.sim.setup_final","runwayHeadingDeg":310,"thresholdLatitude":37.4611,)"
                      R"("thresholdLongitude":-122.115,"distanceNm":1e306,"altitudeAglFt":500})",
                      kDistanceOutOfRange},
        RejectionCase{"JustBeyondTheLongestFinal", setup_final(R"("runwayHeadingDeg":0,"distance_nm":50.01)"),
                      kDistanceOutOfRange}),
    [](const ::testing::TestParamInfo<RejectionCase>& info) { return std::string(info.param.name); });

TEST_F(FinalApproachTest, GivenPositionMakesAnyThresholdIrrelevant) {
    start_plugin();
    ASSERT_TRUE(handle(R"({"type":"setup_final","runwayHeadingDeg":0,"latitude":-90,"longitude":180,)"
                       R"("thresholdLatitude":1e300,"thresholdLongitude":1e20})"));
    EXPECT_THAT(placed_summary(), HasSubstr("lat -90.000000 lon 180.000000 heading 0.0"));
}

}  // namespace
}  // namespace corvisk::testing
