/*
 * Drives the plugin's handling of set_flight_guidance datagrams against a simulated X-Plane host
 * and checks the outcome: the acknowledgement sent back, the log lines, the dataref writes and the
 * commands fired. A test usually shapes the simulated aircraft first, starts the plugin, hands it
 * a JSON datagram and then reads back what the host and the outgoing datagram list recorded. Those
 * records are shared and grow with each request, so tests that send several requests clear or
 * reset them between rounds. Refusals run from one table through a parameterised test, while
 * accepted requests have tests of their own for rounding, text output, fallback dials and modes
 * that are already active.
 */
#include "guidance/flight_guidance.h"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "guidance/vy_reapply.h"
#include "net/client_registry.h"
#include "plugin_fixture.h"

namespace corvisk::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// For altitude, speed and heading, the cockpit2 dial is the first choice and the older cockpit
// path is a fallback. A test that wants a dial to be missing has to remove both.
constexpr const char* kAltitudeDial = "sim/cockpit2/autopilot/altitude_dial_ft";
constexpr const char* kAltitudeLegacy = "sim/cockpit/autopilot/altitude";
constexpr const char* kSpeedDial = "sim/cockpit2/autopilot/airspeed_dial_kts";
// Shows knots or Mach depending on kMachMode, so in Mach mode its value differs from the plain
// knots dial for the same speed.
constexpr const char* kSpeedDialMach = "sim/cockpit2/autopilot/airspeed_dial_kts_mach";
constexpr const char* kSpeedLegacy = "sim/cockpit/autopilot/airspeed";
constexpr const char* kMachMode = "sim/cockpit2/autopilot/airspeed_is_mach";
// In the two status datarefs the tests take 1 as armed and 2 as engaged; both count as active, so
// the matching button must not be pressed.
constexpr const char* kSpeedStatus = "sim/cockpit2/autopilot/speed_status";
constexpr const char* kHeadingStatus = "sim/cockpit2/autopilot/heading_status";
constexpr const char* kAltitudeArmed = "sim/cockpit2/autopilot/altitude_hold_armed";
constexpr const char* kHeadingDial = "sim/cockpit2/autopilot/heading_dial_deg_mag_pilot";
constexpr const char* kHeadingLegacy = "sim/cockpit/autopilot/heading_mag";
constexpr const char* kMagpsi = "sim/flightmodel/position/mag_psi";
// Listed as "do not use" in 12, and a few degrees off there.
constexpr const char* kMagpsiOld = "sim/flightmodel/position/magpsi";
constexpr const char* kDirector = "sim/cockpit2/autopilot/flight_director_mode";
// These three commands act like panel buttons that toggle, so how often they fire matters as much
// as whether they fire.
constexpr const char* kAltitudeArm = "sim/autopilot/altitude_arm";
constexpr const char* kLevelChange = "sim/autopilot/level_change";
constexpr const char* kHeadingCommand = "sim/autopilot/heading";

// Carries neither a schema version nor a source, so a plain accepted reply ends straight after
// "KIAS" with no "from" part.
constexpr const char* kFlc =
    R"({"type":"corvisk.sim.set_flight_guidance","altitudePreselectFt":9500,"targetSpeedKias":91,"verticalMode":"flc"})";
// The 120 here only has to be a valid heading. The dial receives the aircraft's current magnetic
// heading instead: with mag_psi at -5 the expected value is 355.
constexpr const char* kFlcWithHeading =
    R"({"type":"corvisk.sim.set_flight_guidance","altitudePreselectFt":9500,"targetSpeedKias":91,"verticalMode":"flc","headingMode":"heading","headingDegrees":120})";

// Splices the members in after a trailing comma, so the argument must hold at least one member and
// must not end with a comma, or the result is not valid JSON.
std::string flc_with(const std::string& members) {
    return R"({"type":"corvisk.sim.set_flight_guidance","verticalMode":"flc",)" + members + "}";
}

// Keeps the raw bytes beside the parsed members, because parsing hides member order and spacing,
// which one test compares exactly.
struct Ack {
    bool ok = false;
    std::string detail;
    std::string bytes;
};

class FlightGuidanceTest : public PluginTest {
protected:
    // The configuration has to be on disk before start. Clearing the log and the datagram list
    // afterwards drops whatever startup produced, so tests can compare exact lists for their own
    // request.
    void start_plugin() {
        write_loopback_config();
        start();
        simhost::clear_log();
        sent_datagrams().clear();
    }

    // The port is repeated in the expected log lines and is also the registered client's address,
    // so changing it here means changing those texts too.
    static platform::Ipv4Address sender() { return ipv4("127.0.0.1", 50123); }

    // True means the handler claimed the datagram, which includes requests it refuses; false means
    // the datagram was not its type and another handler may have it.
    bool handle(const std::string& text) { return route_to("set_flight_guidance", text, sender()); }

    // Every datagram sent so far must be an acknowledgement to the sender; each is parsed.
    static std::vector<Ack> acks() {
        // Covers everything since the list was last cleared and does not clear it, so loops must
        // do that themselves. A missing member or malformed JSON throws and fails the test.
        std::vector<Ack> out;
        for (const SentDatagram& d : sent_datagrams()) {
            EXPECT_EQ(d.to, sender());
            nlohmann::json j = nlohmann::json::parse(d.bytes);
            EXPECT_EQ(j.at("type"), "corvisk.sim.command_ack");
            out.push_back({j.at("ok").get<bool>(), j.at("detail").get<std::string>(), d.bytes});
        }
        return out;
    }

    // Reads the first element only. A missing value throws rather than reading as 0, which could
    // otherwise pass for a real setting.
    static double value(const char* path) { return simhost::get_value(path).value().at(0); }

    // Sums the writes over the dials, new and old, and the flight director. A dataref the handler
    // newly writes must be added here, or the "changes nothing" checks will not see it.
    static int preselect_writes() {
        int writes = 0;
        for (const char* path :
             {kAltitudeDial, kAltitudeLegacy, kSpeedDial, kSpeedDialMach, kSpeedLegacy, kHeadingDial, kHeadingLegacy,
              kDirector})
            writes += simhost::write_count(path);
        return writes;
    }
    // As with the writes, a command the handler newly fires must join this sum for the zero checks
    // to cover it.
    static int command_fires() {
        return simhost::command_fire_count(kAltitudeArm) + simhost::command_fire_count(kLevelChange) +
               simhost::command_fire_count(kHeadingCommand);
    }
};

TEST_F(FlightGuidanceTest, OtherDatagramsAreLeftForTheNextHandler) {
    start_plugin();
    // Carries a member this handler knows but another type, so the type alone must decide. The two
    // inputs below are an empty datagram and a bare type name one letter short.
    EXPECT_FALSE(handle(R"({"type":"corvisk.sim.weather_sync","altitudePreselectFt":9500})"));
    EXPECT_FALSE(handle(""));
    EXPECT_FALSE(handle("corvisk.sim.set_flight_guidanc"));
    EXPECT_THAT(sent_datagrams(), IsEmpty());
    EXPECT_THAT(simhost::log_lines(), IsEmpty());
    EXPECT_EQ(preselect_writes(), 0);
}

// ---- Rejections: each logs, acknowledges ok false, and changes nothing in the aircraft ----

const char* const kSchema = "Unsupported Corvisk flight-guidance schema version.";
// One text serves altitude, speed and mode alike, so the acknowledgement does not say which was
// wrong; the log line adds that.
const char* const kInvalid = "Flight guidance requires a valid altitude preselect, FLC mode, and target speed.";
const char* const kMissing =
    "The current X-Plane aircraft does not expose the required flight-director, autopilot preselect, or FLC controls.";
// Used both for a malformed heading request and for an aircraft that lacks a heading dial, command
// or magnetic heading dataref.
const char* const kHeading = "Heading mode requires a valid heading and a compatible X-Plane heading control.";
const char* const kReadOnly =
    "The current X-Plane aircraft does not permit the requested Corvisk autopilot preselect write.";
// Differs from kHeading in that the dataref exists but its value is NaN or infinite, which can
// only be known by reading it.
const char* const kNoMagneticHeading = "X-Plane reported no valid magnetic heading for the Corvisk heading preselect.";

// One refused request and the reply it must get. The name becomes part of the GoogleTest test
// name, so it must be unique and made of letters, digits or underscores.
struct RejectionCase {
    const char* name;
    void (*shape_aircraft)();  // before start; null for the stock aircraft
    std::string message;
    const char* detail;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the struct as raw bytes.
void PrintTo(const RejectionCase& c, std::ostream* out) { *out << c.name; }

// Both go, because with only the first one missing the legacy dial would be used and the request
// accepted.
void remove_altitude_dials() {
    simhost::remove_dataref(kAltitudeDial);
    simhost::remove_dataref(kAltitudeLegacy);
}
void remove_speed_dials() {
    simhost::remove_dataref(kSpeedDial);
    simhost::remove_dataref(kSpeedDialMach);
    simhost::remove_dataref(kSpeedLegacy);
}
void remove_heading_dials() {
    simhost::remove_dataref(kHeadingDial);
    simhost::remove_dataref(kHeadingLegacy);
}

const RejectionCase kRejections[] = {
    {"SchemaTwo", nullptr,
     flc_with(R"("flightGuidanceSchemaVersion":2,"altitudePreselectFt":9500,"targetSpeedKias":91)"), kSchema},
    {"SchemaOnePointFiveRoundsAway", nullptr,
     flc_with(R"("flightGuidanceSchemaVersion":1.5,"altitudePreselectFt":9500,"targetSpeedKias":91)"), kSchema},
    {"SchemaPointFour", nullptr,
     flc_with(R"("flightGuidanceSchemaVersion":0.4,"altitudePreselectFt":9500,"targetSpeedKias":91)"), kSchema},
    {"SchemaMinusPointFive", nullptr,
     flc_with(R"("flightGuidanceSchemaVersion":-0.5,"altitudePreselectFt":9500,"targetSpeedKias":91)"), kSchema},
    {"SchemaBeyondAnyInteger", nullptr,
     flc_with(R"("flightGuidanceSchemaVersion":1e300,"altitudePreselectFt":9500,"targetSpeedKias":91)"), kSchema},
    {"AltitudeMissing", nullptr, flc_with(R"("targetSpeedKias":91)"), kInvalid},
    {"SpeedMissing", nullptr, flc_with(R"("altitudePreselectFt":9500)"), kInvalid},
    {"ModeMissing", nullptr,
     R"({"type":"corvisk.sim.set_flight_guidance","altitudePreselectFt":9500,"targetSpeedKias":91})", kInvalid},
    {"ModeUpperCase", nullptr,
     R"({"type":"corvisk.sim.set_flight_guidance","altitudePreselectFt":9500,"targetSpeedKias":91,"verticalMode":"FLC"})",
     kInvalid},
    {"ModeOtherThanFlc", nullptr,
     R"({"type":"corvisk.sim.set_flight_guidance","altitudePreselectFt":9500,"targetSpeedKias":91,"verticalMode":"vs"})",
     kInvalid},
    {"SpeedJustBelowThirtyUnrounded", nullptr, flc_with(R"("altitudePreselectFt":9500,"targetSpeedKias":29.6)"),
     kInvalid},
    {"SpeedJustAboveSixHundredUnrounded", nullptr, flc_with(R"("altitudePreselectFt":9500,"targetSpeedKias":600.4)"),
     kInvalid},
    {"AltitudeZero", nullptr, flc_with(R"("altitudePreselectFt":0,"targetSpeedKias":91)"), kInvalid},
    {"AltitudeNegative", nullptr, flc_with(R"("altitudePreselectFt":-500,"targetSpeedKias":91)"), kInvalid},
    {"AltitudeJustAboveSixtyThousandUnrounded", nullptr,
     flc_with(R"("altitudePreselectFt":60000.4,"targetSpeedKias":91)"), kInvalid},
    {"HeadingDegreesWithoutMode", nullptr,
     flc_with(R"("altitudePreselectFt":9500,"targetSpeedKias":91,"headingDegrees":120)"), kHeading},
    {"HeadingModeWithoutDegrees", nullptr,
     flc_with(R"("altitudePreselectFt":9500,"targetSpeedKias":91,"headingMode":"heading")"), kHeading},
    {"HeadingModeUpperCase", nullptr,
     flc_with(R"("altitudePreselectFt":9500,"targetSpeedKias":91,"headingMode":"HEADING","headingDegrees":120)"),
     kHeading},
    {"HeadingModeTrack", nullptr,
     flc_with(R"("altitudePreselectFt":9500,"targetSpeedKias":91,"headingMode":"track","headingDegrees":120)"),
     kHeading},
    {"NoAltitudeDial", remove_altitude_dials, kFlc, kMissing},
    {"NoSpeedDial", remove_speed_dials, kFlc, kMissing},
    {"NoFlightDirector", [] { simhost::remove_dataref(kDirector); }, kFlc, kMissing},
    {"NoAltitudeArm", [] { simhost::remove_command(kAltitudeArm); }, kFlc, kMissing},
    {"NoLevelChange", [] { simhost::remove_command(kLevelChange); }, kFlc, kMissing},
    {"HeadingWithoutHeadingDial", remove_heading_dials, kFlcWithHeading, kHeading},
    {"HeadingWithoutMagneticHeading",
     [] {
         // The older dataref is a fallback for the first, so removing just one would still leave a
         // usable heading.
         simhost::remove_dataref(kMagpsi);
         simhost::remove_dataref(kMagpsiOld);
     },
     kFlcWithHeading, kHeading},
    {"HeadingWithoutHeadingCommand", [] { simhost::remove_command(kHeadingCommand); }, kFlcWithHeading, kHeading},
    {"FlightDirectorReadOnly", [] { simhost::make_readonly(kDirector); }, kFlc, kReadOnly},
    {"AltitudeDialReadOnly", [] { simhost::make_readonly(kAltitudeDial); }, kFlc, kReadOnly},
    {"SpeedDialReadOnly", [] { simhost::make_readonly(kSpeedDial); }, kFlc, kReadOnly},
    {"HeadingDialReadOnly", [] { simhost::make_readonly(kHeadingDial); }, kFlcWithHeading, kReadOnly},
    {"MagneticHeadingNaN", [] { simhost::set_value(kMagpsi, {std::nan("")}); }, kFlcWithHeading, kNoMagneticHeading},
    {"MagneticHeadingInfinite", [] { simhost::set_value(kMagpsi, {std::numeric_limits<double>::infinity()}); },
     kFlcWithHeading, kNoMagneticHeading},
};

// Joins the fixture with the table row, so the parameterised test can use the same helpers as the
// others.
class FlightGuidanceRejection : public FlightGuidanceTest, public ::testing::WithParamInterface<RejectionCase> {};

TEST_P(FlightGuidanceRejection, LogsAcknowledgesFalseAndChangesNothing) {
    const RejectionCase& c = GetParam();
    // The aircraft is changed before the plugin starts, so the plugin never sees the stock version
    // of what the row removes or alters.
    if (c.shape_aircraft) c.shape_aircraft();
    start_plugin();

    // A refused request is still claimed, so it is not offered to another handler.
    EXPECT_TRUE(handle(c.message));

    std::vector<Ack> sent = acks();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(sent[0].ok);
    EXPECT_EQ(sent[0].detail, c.detail);
    // The line goes on to name the field to blame, where there is one (checked with the reading).
    EXPECT_THAT(simhost::log_lines(),
                ElementsAre(::testing::StartsWith(std::string("[Corvisk] Flight guidance rejected from 127.0.0.1:50123: ") +
                                                  c.detail)));
    // This also rules out half-applied requests. With just the speed dial read-only, for instance,
    // zero writes means the flight director and altitude were not set before the refusal.
    EXPECT_EQ(preselect_writes(), 0);
    EXPECT_EQ(command_fires(), 0);
    // A refused speed must not leave a later reapply pending.
    EXPECT_FALSE(vy_reapply().armed);
    EXPECT_THAT(telemetry_clients(), IsEmpty()) << "a rejected sender is not registered";
}

TEST_F(FlightGuidanceTest, ARejectedRequestsLogNamesTheFieldToBlame) {
    start_plugin();
    // 29.6 is below 30, and the log must quote it unrounded; printed as 30 it would seem to be in
    // range. The acknowledgement checked below keeps the fixed text without this extra sentence.
    EXPECT_TRUE(handle(flc_with(R"("altitudePreselectFt":9500,"targetSpeedKias":29.6)")));
    EXPECT_THAT(simhost::log_lines(),
                ElementsAre("[Corvisk] Flight guidance rejected from 127.0.0.1:50123: Flight guidance requires a valid "
                            "altitude preselect, FLC mode, and target speed. targetSpeedKias 29.6 is not within 30 to "
                            "600 kt."));
    const std::vector<Ack> sent = acks();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].detail, "Flight guidance requires a valid altitude preselect, FLC mode, and target speed.");
}

// Names each test after its row instead of its index, so adding a row in the middle does not
// rename the others.
INSTANTIATE_TEST_SUITE_P(Table, FlightGuidanceRejection, ::testing::ValuesIn(kRejections),
                         [](const ::testing::TestParamInfo<RejectionCase>& info) { return info.param.name; });

// ---- Values that pass ----

TEST_F(FlightGuidanceTest, SchemaVersionRoundsHalfAwayFromZeroToOne) {
    start_plugin();
    // An empty entry leaves the version out, which counts as 1. Of the others, 1.4 rounds down to
    // 1, 0.5 rounds up to 1, and the string "1" is read as a number. Each non-empty entry ends in
    // a comma because more members follow it.
    for (const char* version : {"", R"("flightGuidanceSchemaVersion":1,)", R"("flightGuidanceSchemaVersion":1.4,)",
                                R"("flightGuidanceSchemaVersion":0.5,)", R"("flightGuidanceSchemaVersion":"1",)"}) {
        SCOPED_TRACE(version);
        sent_datagrams().clear();
        EXPECT_TRUE(handle(flc_with(std::string(version) + R"("altitudePreselectFt":9500,"targetSpeedKias":91)")));
        std::vector<Ack> sent = acks();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_TRUE(sent[0].ok) << sent[0].detail;
    }
}

// The inputs are text so that they enter the JSON exactly as written, digits included; the
// expected dial values are numbers.
struct BoundsCase {
    const char* altitude;
    const char* speed;
    double altitude_written;
    double speed_written;
    const char* settings;  // as it reads in the acknowledgement
};

TEST_F(FlightGuidanceTest, BoundsHoldForUnroundedValuesWhichThenRoundHalfAwayFromZero) {
    // Altitude 0.4 passes because it is above zero, and is then written as 0, a value that would
    // be refused if sent directly. Speed 90.5 becomes 91, where rounding half to even would give
    // 90. Altitude 3499.4999 stays at 3499.
    const BoundsCase cases[] = {
        {"60000", "30", 60000, 30, "60000 ft, FLC 30 KIAS."},
        {"0.4", "600", 0, 600, "0 ft, FLC 600 KIAS."},
        {"2500.5", "90.5", 2501, 91, "2501 ft, FLC 91 KIAS."},
        {"3499.4999", "120.49", 3499, 120, "3499 ft, FLC 120 KIAS."},
    };
    start_plugin();
    for (const BoundsCase& c : cases) {
        SCOPED_TRACE(std::string(c.altitude) + " ft, " + c.speed + " kt");
        sent_datagrams().clear();
        EXPECT_TRUE(handle(
            flc_with(std::string(R"("altitudePreselectFt":)") + c.altitude + R"(,"targetSpeedKias":)" + c.speed)));
        std::vector<Ack> sent = acks();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_TRUE(sent[0].ok);
        // Only the end is compared, since the flight director wording changes from "on" in the
        // first round to "retained" once it has been switched on.
        EXPECT_THAT(sent[0].detail, ::testing::EndsWith(c.settings));
        EXPECT_EQ(value(kAltitudeDial), c.altitude_written);
        EXPECT_EQ(value(kSpeedDial), c.speed_written);
    }
}

// ---- The accepted path ----

TEST_F(FlightGuidanceTest, AcceptedCommandSetsUpFlcLogsAcknowledgesAndRegistersTheSender) {
    start_plugin();
    // Taken before the request so the deadline below can be compared exactly; this relies on the
    // simulated clock standing still while the request is handled.
    const std::int64_t accepted_at = simhost::clock_ns();

    EXPECT_TRUE(
        handle(R"({"type":"corvisk.sim.set_flight_guidance","flightGuidanceSchemaVersion":1,)"
               R"("altitudePreselectFt":9500,"targetSpeedKias":91,"verticalMode":"flc","source":"Corvisk iPad"})"));

    const std::string detail = "Flight guidance set: flight director on, 9500 ft, FLC 91 KIAS from Corvisk iPad.";
    std::vector<Ack> sent = acks();
    ASSERT_EQ(sent.size(), 1u);
    // Compares raw bytes, which fixes the member order and the absence of spaces as well as the
    // values.
    EXPECT_EQ(sent[0].bytes, R"({"type":"corvisk.sim.command_ack","ok":true,"detail":")" + detail + R"("})");
    // The discovery line appears because this sender was not registered yet; a known client
    // produces just the first two lines.
    EXPECT_THAT(simhost::log_lines(),
                ElementsAre("[Corvisk] Flight guidance received from 127.0.0.1:50123: flight director on, 9500 ft, "
                            "FLC 91 KIAS.",
                            "[Corvisk] " + detail, "[Corvisk] Discovered iPad telemetry client 127.0.0.1:50123."));

    EXPECT_EQ(value(kDirector), 1);
    EXPECT_EQ(simhost::write_count(kDirector), 1);
    EXPECT_EQ(value(kAltitudeDial), 9500);
    EXPECT_EQ(value(kSpeedDial), 91);
    EXPECT_THAT(simhost::fired_commands(), ElementsAre(kAltitudeArm, kLevelChange))
        << "altitude armed before the level change; no heading was asked for";
    EXPECT_EQ(simhost::write_count(kHeadingDial), 0);

    ASSERT_EQ(telemetry_clients().size(), 1u);
    EXPECT_EQ(telemetry_clients()[0].address, sender()) << "the command's own source port, unchanged";

    EXPECT_TRUE(vy_reapply().armed);
    EXPECT_EQ(vy_reapply().target_kias, 91);
    // The deadline is 300,000,000 ns, or 0.3 s, after the request was accepted.
    EXPECT_EQ(vy_reapply().deadline, accepted_at + 300'000'000);
}

TEST_F(FlightGuidanceTest, FlightDirectorAlreadyOnIsRetainedAndNotWritten) {
    struct Case {
        double initial;
        const char* word;
        double after;
        int writes;
    };
    // Values of 0 and below count as off and are set to 1 with one write. Values of 1 and above
    // count as on and are left alone, so 2 stays 2 instead of being lowered to 1.
    const Case cases[] = {{0, "on", 1, 1}, {-1, "on", 1, 1}, {1, "retained", 1, 0}, {2, "retained", 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.initial);
        // Each round needs a fresh host: the write counts are expected to be 0 or 1 per round, and
        // the director's starting value must be set after the reset and before the plugin starts.
        simhost::reset(simhost::Profile::xp12);
        simhost::set_system_path(root_.string() + "/");
        simhost::set_value(kDirector, {c.initial});
        start_plugin();
        EXPECT_TRUE(handle(kFlc));
        std::vector<Ack> sent = acks();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].detail,
                  std::string("Flight guidance set: flight director ") + c.word + ", 9500 ft, FLC 91 KIAS.");
        EXPECT_EQ(value(kDirector), c.after);
        EXPECT_EQ(simhost::write_count(kDirector), c.writes);
        stop();
    }
}

// The written value is a float because the dial holds single precision: 273.4 as a double would
// not equal what is read back, while 273.4f does.
struct HeadingCase {
    double magnetic;
    float written;
    const char* printed;
};

TEST_F(FlightGuidanceTest, HeadingPreselectFollowsTheNormalisedMagneticHeading) {
    // The heading is brought into 0 up to but not including 360: -5 + 360 = 355, 725 - 720 = 5,
    // and 360 becomes 0. The dial keeps the fraction; only the printed text is rounded.
    const HeadingCase cases[] = {
        {-5, 355, "355"},
        {360, 0, "0"},
        {-0.0, 0, "0"},
        {725, 5, "5"},
        {273.4, 273.4f, "273"},
        // Printed as printf prints the exact binary value: 272.5 is exact and goes to the even 272.
        {272.5, 272.5f, "272"},
        {273.5, 273.5f, "274"},
    };
    // With the director on from the start, every round reads "retained" and one expected text fits
    // them all.
    simhost::set_value(kDirector, {1});
    start_plugin();
    register_client(sender());  // so that every round logs the same two lines
    for (const HeadingCase& c : cases) {
        SCOPED_TRACE(c.magnetic);
        // Changed while the plugin is running, so each request has to read the heading afresh.
        simhost::set_value(kMagpsi, {c.magnetic});
        simhost::clear_log();
        sent_datagrams().clear();
        const int heading_fires = simhost::command_fire_count(kHeadingCommand);

        EXPECT_TRUE(handle(kFlcWithHeading));

        const std::string detail = std::string(
                                       "Flight guidance set: flight director retained, 9500 ft, FLC 91 KIAS, "
                                       "heading ") +
                                   c.printed + " degrees magnetic.";
        std::vector<Ack> sent = acks();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_TRUE(sent[0].ok);
        EXPECT_EQ(sent[0].detail, detail);
        EXPECT_EQ(value(kHeadingDial), c.written);
        // Negative zero compares equal to zero, so the check above cannot catch it; the sign bit
        // can.
        EXPECT_FALSE(std::signbit(value(kHeadingDial)));
        // The heading button is pressed for the first request only: pressed again it would let go.
        EXPECT_EQ(simhost::command_fire_count(kHeadingCommand), 1);
        EXPECT_EQ(value(kHeadingStatus), 2);
        (void)heading_fires;
        EXPECT_THAT(simhost::log_lines(),
                    ElementsAre("[Corvisk] Flight guidance received from 127.0.0.1:50123: flight director retained, "
                                "9500 ft, FLC 91 KIAS, heading requested.",
                                "[Corvisk] " + detail));
    }
}

TEST_F(FlightGuidanceTest, HeadingTextComesBeforeTheSource) {
    // Gives a dial value of 355 while the request says headingDegrees 0, which shows that 0 is
    // accepted as a valid heading and not mistaken for a missing one.
    simhost::set_value(kMagpsi, {-5});
    start_plugin();
    EXPECT_TRUE(handle(R"({"type":"corvisk.sim.set_flight_guidance","altitudePreselectFt":9500,"targetSpeedKias":91,)"
                       R"("verticalMode":"flc","headingMode":"heading","headingDegrees":0,"source":"iPad"})"));
    std::vector<Ack> sent = acks();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].detail,
              "Flight guidance set: flight director on, 9500 ft, FLC 91 KIAS, heading 355 degrees magnetic from iPad.");
}

TEST_F(FlightGuidanceTest, SourceTextIsEscapedInTheAcknowledgement) {
    start_plugin();
    // The reader turns the source into Jo's "pad"\one. The reply must escape the quotes and the
    // backslash again, or parsing it in acks() would throw.
    EXPECT_TRUE(handle(R"({"type":"corvisk.sim.set_flight_guidance","altitudePreselectFt":9500,"targetSpeedKias":91,)"
                       R"("verticalMode":"flc","source":"Jo's \"pad\"\\one"})"));
    std::vector<Ack> sent = acks();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].detail, R"(Flight guidance set: flight director on, 9500 ft, FLC 91 KIAS from Jo's "pad"\one.)");
}

// A source holding any bytes at all comes back as strict JSON (the parser in acks() refuses
// anything else), bounded; the log line shows its control bytes instead of obeying them.
TEST_F(FlightGuidanceTest, AnySourceBytesGiveStrictJsonAndOneLogLine) {
    std::string source;
    // Starts at 1 because the NUL byte has a test of its own.
    for (int b = 1; b < 0x20; ++b) source += static_cast<char>(b);
    // Adds a two-byte UTF-8 lead without its second byte, a byte that UTF-8 never uses and an
    // encoded surrogate, followed by a newline and text that looks like one of the plugin's own
    // log lines.
    source += "\xC3(\xFF\xED\xA0\x80 x\n[Corvisk] Plugin stopped.";
    std::string escaped;  // the source as a JSON string body, with the raw bytes the app might send
    // Escapes only what would end or alter the JSON string. Control bytes stay raw, which strict
    // JSON forbids but the plugin's reader accepts.
    for (char c : source) {
        if (c == '"' || c == '\\') escaped += '\\';
        escaped += c;
    }
    start_plugin();
    const std::string command = R"({"type":"corvisk.sim.set_flight_guidance","altitudePreselectFt":9500,)"
                                R"("targetSpeedKias":91,"verticalMode":"flc","source":")" +
                                escaped + "\"}";
    // The reader takes \t, \n, \r as escapes of their own; every other control byte arrives raw.
    EXPECT_TRUE(handle(command));
    std::vector<Ack> sent = acks();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].ok);
    // Each EF BF BD is the replacement character U+FFFD, standing in for bytes that are not valid
    // UTF-8; the bracket between them is valid and survives.
    EXPECT_THAT(sent[0].detail, ::testing::HasSubstr("\xEF\xBF\xBD(\xEF\xBF\xBD"));
    // The source ends with its own full stop and the sentence adds another, hence two.
    EXPECT_THAT(sent[0].detail, ::testing::EndsWith(" x\n[Corvisk] Plugin stopped.."));
    const std::vector<std::string> lines = simhost::log_lines();
    ASSERT_EQ(lines.size(), 3u) << "received, result, discovered client: nothing forged";
    // In the log, control bytes become visible text such as \x1e and \n, so the newline cannot
    // start another line. The bytes that are not valid UTF-8 pass through unchanged here, unlike
    // in the acknowledgement.
    EXPECT_THAT(lines[1], ::testing::EndsWith("\\x1e\\x1f\xC3(\xFF\xED\xA0\x80 x\\n[Corvisk] Plugin stopped.."));
}

TEST_F(FlightGuidanceTest, AHugeSourceIsEchoedBounded) {
    start_plugin();
    EXPECT_TRUE(handle(R"({"type":"corvisk.sim.set_flight_guidance","altitudePreselectFt":9500,"targetSpeedKias":91,)"
                       R"("verticalMode":"flc","source":")" +
                       std::string(60000, 'S') + R"("})"));
    std::vector<Ack> sent = acks();
    ASSERT_EQ(sent.size(), 1u);
    // The 60000 characters are cut to 256 and marked with three dots; the fourth dot ends the
    // sentence.
    EXPECT_THAT(sent[0].detail, ::testing::EndsWith(" from " + std::string(256, 'S') + "...."));
    EXPECT_LT(simhost::log_text().size(), 1000u);
}

TEST_F(FlightGuidanceTest, ANulInTheSourceCannotCutTheLogLine) {
    start_plugin();
    // The NUL is added as a separate one-character string, because building a std::string from a
    // literal would stop at it. The log shows it as the text \0 and keeps the b that follows.
    EXPECT_TRUE(handle(std::string(R"({"type":"corvisk.sim.set_flight_guidance","altitudePreselectFt":9500,)"
                                   R"("targetSpeedKias":91,"verticalMode":"flc","source":"a)") +
                       std::string(1, '\0') + R"(b"})"));
    const std::vector<std::string> lines = simhost::log_lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_THAT(lines[1], ::testing::EndsWith(" from a\\0b."));
}

TEST_F(FlightGuidanceTest, AircraftWithoutHeadingControlsStillTakesFlcWithoutHeading) {
    // With the same controls missing, a request that asks for heading is refused in the table
    // above; without heading they must not matter.
    remove_heading_dials();
    simhost::remove_dataref(kMagpsi);
    simhost::remove_dataref(kMagpsiOld);
    simhost::remove_command(kHeadingCommand);
    start_plugin();
    EXPECT_TRUE(handle(kFlc));
    std::vector<Ack> sent = acks();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].ok);
    EXPECT_EQ(value(kSpeedDial), 91);
}

TEST_F(FlightGuidanceTest, ReadOnlyHeadingDialMattersOnlyWhenHeadingIsRequested) {
    simhost::make_readonly(kHeadingDial);
    start_plugin();
    EXPECT_TRUE(handle(kFlc));
    std::vector<Ack> sent = acks();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].ok);
}

TEST_F(FlightGuidanceTest, OlderAircraftGetTheLegacyPreselects) {
    // Both newer speed dials have to go before the legacy airspeed dataref becomes the one in use.
    simhost::remove_dataref(kAltitudeDial);
    simhost::remove_dataref(kSpeedDial);
    simhost::remove_dataref(kSpeedDialMach);
    start_plugin();
    EXPECT_TRUE(handle(kFlc));
    EXPECT_EQ(value(kAltitudeLegacy), 9500);
    EXPECT_EQ(value(kSpeedLegacy), 91);
}

// ---- The mode commands are panel buttons: a press on an active mode switches it off ----

TEST_F(FlightGuidanceTest, ASecondRequestLeavesFlcHeadingAndAltitudeEngaged) {
    start_plugin();
    // Pressing the buttons on every request would switch the modes off in the second round and on
    // again in the third, so the states are checked after each round, not just at the end.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        sent_datagrams().clear();
        EXPECT_TRUE(handle(kFlcWithHeading));
        ASSERT_EQ(acks().size(), 1u);
        EXPECT_EQ(value(kSpeedStatus), 2) << "FLC engaged";
        EXPECT_EQ(value(kHeadingStatus), 2) << "HDG engaged";
        EXPECT_EQ(value(kAltitudeArmed), 1) << "ALT armed";
    }
    // The list spans all three rounds, so its three entries all come from the first.
    EXPECT_THAT(simhost::fired_commands(), ElementsAre(kAltitudeArm, kLevelChange, kHeadingCommand));
}

// Starts each round with one mode already active and expects the other buttons, and only those, to
// be pressed in their usual order. Altitude counts as active when it is either armed or holding,
// so two rows cover it.
TEST_F(FlightGuidanceTest, ModesThePilotAlreadyEngagedAreNotPressed) {
    struct Case {
        const char* name;
        const char* status;
        double value;
        std::vector<std::string> fired;
    };
    const Case cases[] = {
        {"FlcEngaged", kSpeedStatus, 2, {kAltitudeArm, kHeadingCommand}},
        {"FlcArmed", kSpeedStatus, 1, {kAltitudeArm, kHeadingCommand}},
        {"HeadingEngaged", kHeadingStatus, 2, {kAltitudeArm, kLevelChange}},
        {"AltitudeArmed", kAltitudeArmed, 1, {kLevelChange, kHeadingCommand}},
        {"AltitudeHolding", "sim/cockpit2/autopilot/altitude_hold_status", 2, {kLevelChange, kHeadingCommand}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first round has nothing running to stop. In later rounds the plugin is stopped
        // before the host beneath it is reset.
        if (started_) stop();
        simhost::reset(profile_);
        ASSERT_TRUE(simhost::set_value(c.status, {c.value}));
        start_plugin();
        EXPECT_TRUE(handle(kFlcWithHeading));
        ASSERT_EQ(acks().size(), 1u);
        EXPECT_EQ(simhost::fired_commands(), c.fired);
    }
}

TEST_F(FlightGuidanceTest, InMachModeTheSpeedIsStillSetInKnots) {
    ASSERT_TRUE(simhost::set_value(kMachMode, {1}));
    start_plugin();
    EXPECT_TRUE(handle(kFlc));
    ASSERT_EQ(acks().size(), 1u);
    EXPECT_EQ(value(kSpeedDial), 91);
    // The knots-or-Mach dial now shows the same speed as a Mach number, not Mach 91.
    EXPECT_NEAR(value(kSpeedDialMach), 91.0 / 661.4788, 1e-6);
}

TEST_F(FlightGuidanceTest, TheHeadingComesFromMagPsiNotTheOldMagpsi) {
    // The two sources are set three degrees apart so the dial value reveals which one was read.
    ASSERT_TRUE(simhost::set_value(kMagpsi, {100}));
    ASSERT_TRUE(simhost::set_value(kMagpsiOld, {103}));
    start_plugin();
    EXPECT_TRUE(handle(kFlcWithHeading));
    EXPECT_EQ(value(kHeadingDial), 100);
    // An aircraft without mag_psi (X-Plane 11) still gets the old one.
    stop();
    // The reset brings back a full aircraft, so mag_psi has to be removed after it for the
    // fallback to be used.
    simhost::reset(profile_);
    simhost::remove_dataref(kMagpsi);
    ASSERT_TRUE(simhost::set_value(kMagpsiOld, {103}));
    start_plugin();
    EXPECT_TRUE(handle(kFlcWithHeading));
    EXPECT_EQ(value(kHeadingDial), 103);
}

}  // namespace
}  // namespace corvisk::testing
