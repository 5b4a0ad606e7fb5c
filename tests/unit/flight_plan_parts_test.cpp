// The pure parts of loading a flight plan: waypoints and identifiers, the approach and its
// altitude targets, the FMS plan text, the request read from a message and its summary.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "flightplan/approach_request.h"
#include "flightplan/fms_plan_text.h"
#include "flightplan/load_flight_plan.h"
#include "flightplan/route_waypoint.h"

namespace corvisk {
namespace {

// ---- identifiers and waypoints ----

TEST(Identifiers, KeepLettersAndDigitsUpperCased) {
    // Each text goes through both functions, so a row shows where the two rules part. In these
    // rows that is the dash alone: "k-sea 1" gives KSEA1 as an identifier but K-SEA1 as a
    // procedure token.
    struct Case {
        const char* text;
        const char* identifier;
        const char* procedure_token;
    };
    // Bytes outside ASCII are dropped one by one, so the two after "caf" leave CAF. Text with
    // nothing usable gives an empty string, not an error, and callers have to test for that
    // themselves.
    const Case cases[] = {
        {"k-sea 1", "KSEA1", "K-SEA1"},   {"r 16-l", "R16L", "R16-L"}, {"--", "", "--"},
        {"KSEA", "KSEA", "KSEA"},         {"w.p/1", "WP1", "WP1"},     {"caf\xc3\xa9", "CAF", "CAF"},
        {"", "", ""},                     {"._/ ", "", ""},            {"zZ09", "ZZ09", "ZZ09"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalize_identifier(c.text), c.identifier) << c.text;
        EXPECT_EQ(normalize_procedure_token(c.text), c.procedure_token) << c.text;
    }
}

TEST(RouteWaypoints, ValidAndInvalidObjects) {
    struct Case {
        const char* object;
        // Empty means that the whole object must be refused; a waypoint is not returned half
        // filled.
        std::optional<RouteWaypoint> expected;
    };
    // The rows mix the accepted key spellings: id, identifier or fix; latitude or lat; longitude,
    // lon or lng; type or kind. The identifier is normalised ("k sea" becomes KSEA) while the type
    // keeps its text, as VOR/DME shows. Both ends of the coordinate ranges are allowed, and 1e999
    // is refused because it does not fit a double.
    const Case cases[] = {
        {R"({"id":"k sea","latitude":47.449,"longitude":-122.309,"type":"airport"})",
         RouteWaypoint{"KSEA", "airport", 47.449, -122.309}},
        {R"({"identifier":"SEA","lat":47.4,"lng":-122.3,"kind":"VOR/DME"})", RouteWaypoint{"SEA", "VOR/DME", 47.4, -122.3}},
        {R"({"fix":"ALPSE","lat":47,"lon":-122})", RouteWaypoint{"ALPSE", "", 47, -122}},
        {R"({"id":"N","latitude":90,"longitude":-180})", RouteWaypoint{"N", "", 90, -180}},
        {R"({"id":"S","latitude":-90,"longitude":180})", RouteWaypoint{"S", "", -90, 180}},
        {R"({"id":"X","latitude":90.5,"longitude":0})", std::nullopt},
        {R"({"id":"X","latitude":0,"longitude":-180.001})", std::nullopt},
        {R"({"id":"--","latitude":0,"longitude":0})", std::nullopt},
        {R"({"id":"X","latitude":0})", std::nullopt},
        {R"({"latitude":0,"longitude":0})", std::nullopt},
        // The reader takes a number written as a string, as every command does.
        {R"({"id":"X","latitude":"47","longitude":0})", RouteWaypoint{"X", "", 47, 0}},
        {R"({"id":"X","latitude":true,"longitude":0})", std::nullopt},
        {R"({"id":"X","latitude":1e999,"longitude":0})", std::nullopt},
        // The simulator's names hold 31 characters; counted after normalising.
        {R"({"id":"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234","lat":0,"lon":0})",
         RouteWaypoint{"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", "", 0, 0}},
        {R"({"id":"A-B-C-D-E-F-G-H-I-J-K-L-M-N-O-P-Q-R-S-T-U-V-W-X-Y-Z-0-1-2-3-4","lat":0,"lon":0})",
         RouteWaypoint{"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", "", 0, 0}},
        {R"({"id":"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345","lat":0,"lon":0})", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<RouteWaypoint> got = parse_route_waypoint(std::string_view(c.object));
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.object;
        // The assertion above has shown that both sides agree, so an empty result here was an
        // expected refusal and there is nothing to dereference.
        if (!got) continue;
        EXPECT_EQ(got->identifier, c.expected->identifier) << c.object;
        EXPECT_EQ(got->type, c.expected->type) << c.object;
        // Coordinates are compared exactly, without a tolerance: reading the decimal text has to
        // give the same double as the literal in the table.
        EXPECT_EQ(got->latitude, c.expected->latitude) << c.object;
        EXPECT_EQ(got->longitude, c.expected->longitude) << c.object;
    }
}

// ---- approach and altitude targets ----

std::optional<ApproachRequest> approach_of(const std::string& text) {
    const FieldReader reader(text);
    return parse_approach_request(reader);
}

// The same kind of punctuation fares differently by field: the airport "k-pdx" loses its dash as
// an identifier, while the procedure "r 16-l" loses the space and keeps the dash.
TEST(ApproachRequests, NormalisedAndComplete) {
    auto a = approach_of(R"({"approachAirport":"k-pdx","approachProcedure":"r 16-l","approachRunway":"rw16l",)"
                         R"("approachTransition":"helns"})");
    // A fatal assertion, because the lines below dereference the optional, which is undefined when
    // it is empty.
    ASSERT_TRUE(a);
    EXPECT_EQ(a->airport, "KPDX");
    EXPECT_EQ(a->procedure, "R16-L");
    EXPECT_EQ(a->runway, "RW16L");
    EXPECT_EQ(a->transition, "HELNS");

    a = approach_of(R"({"approachAirport":"KPDX","approachProcedure":"I10R","approachRunway":"RW10R"})");
    ASSERT_TRUE(a);
    // The transition is the one optional part. Leaving it out gives an empty string and still a
    // complete approach, and the plan text and summary omit it on that basis.
    EXPECT_EQ(a->transition, "");

    // A runway of dashes survives the procedure rule (the dash is kept), so it is an approach,
    // which the simulator then refuses; other punctuation leaves nothing.
    a = approach_of(R"({"approachAirport":"KPDX","approachProcedure":"I10R","approachRunway":"--"})");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->runway, "--");

    // Each text lacks one of the three required parts, either because its key is absent or because
    // normalising leaves nothing: "./ " empties the runway, and "-" empties the airport, where the
    // dash is not kept.
    for (const char* text : {
             R"({"approachAirport":"KPDX","approachProcedure":"I10R"})",
             R"({"approachAirport":"KPDX","approachProcedure":"I10R","approachRunway":"./ "})",
             R"({"approachAirport":"-","approachProcedure":"I10R","approachRunway":"RW10R"})",
             R"({"approachProcedure":"I10R","approachRunway":"RW10R"})",
             R"({"approachAirport":"KPDX","approachRunway":"RW10R"})",
         }) {
        EXPECT_FALSE(approach_of(text)) << text;
    }
}

std::vector<AltitudeConstraint> constraints_of(const std::string& elements) {
    // The elements are pasted in as raw JSON, so a test can pass several joined by commas, an
    // unusable one, or text that is not a valid number.
    const std::string text = R"({"approachAltitudeConstraints":[)" + elements + "]}";
    const FieldReader reader(text);
    return parse_altitude_constraints(reader);
}

std::string target(const std::string& fix, const std::string& altitude, const std::string& extra = "") {
    // The altitude goes in without quotes, so the reader meets it as a bare number, or as a bare
    // NaN. The extra text has to bring its own leading comma. Coordinates are the same for every
    // target, so targets built here differ by name, altitude and restriction alone.
    return R"({"id":")" + fix + R"(","latitude":45.5,"longitude":-122.5,"altitudeFt":)" + altitude + extra + "}";
}

TEST(AltitudeConstraints, RangeIsCheckedBeforeRounding) {
    struct Case {
        const char* altitude;
        std::optional<int> feet;
    };
    // A value is usable from 0.5 up to, but not including, 60000.5, which is what rounds to
    // 1..60000. So 60000.4 passes and gives 60000, while 0.4 would round to 0 and is refused. 0.5
    // giving 1 shows that halves go up and not to the even number; 2499.5 could not tell the two
    // apart. Checking first also matters for 1e300, since converting a double that does not fit an
    // int is undefined.
    const Case cases[] = {
        {"0.4", std::nullopt},    {"0.5", 1},           {"2499.5", 2500},         {"-2499.5", std::nullopt},
        {"60000.4", 60000},       {"60000.5", std::nullopt}, {"60000.6", std::nullopt}, {"1e300", std::nullopt},
        {"-1e300", std::nullopt}, {"3000", 3000},
    };
    for (const Case& c : cases) {
        const auto got = constraints_of(target("FIX", c.altitude));
        if (!c.feet) {
            EXPECT_TRUE(got.empty()) << c.altitude;
        } else {
            // The size is asserted before element 0 is read, since indexing an empty vector is
            // undefined.
            ASSERT_EQ(got.size(), 1u) << c.altitude;
            EXPECT_EQ(got[0].altitude_ft, *c.feet) << c.altitude;
        }
    }
    // Values the reader does not take as numbers never reach the rounding.
    EXPECT_TRUE(constraints_of(target("FIX", "NaN")).empty());
    EXPECT_TRUE(constraints_of(target("FIX", "1e999")).empty());
    // NaN and infinity are passed directly because the message route above does not deliver them.
    // NaN compares false with every bound, so a check that only refuses values below or above the
    // limits would let it through.
    EXPECT_EQ(usable_altitude_ft(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
    EXPECT_EQ(usable_altitude_ft(std::numeric_limits<double>::infinity()), std::nullopt);
}

TEST(AltitudeConstraints, DuplicatesByKeyAndUnusableTargetsAreSkipped) {
    // The key is built after normalising and rounding: "alpse" at 2999.6 becomes ALPSE at 3000 and
    // repeats the first target, with the restriction read from either of its two keys. A different
    // restriction, or none, makes a separate target. Of the seven elements, the second and last
    // are duplicates, BAD has a latitude out of range and NOALT has no altitude, which leaves
    // three.
    const auto got = constraints_of(target("ALPSE", "3000", R"(,"restriction":"at")") + "," +
                                    target("alpse", "2999.6", R"(,"restrictionText":"at")") + "," +  // same key
                                    target("ALPSE", "3000", R"(,"restriction":"at or above")") + "," +
                                    R"({"id":"BAD","latitude":91,"longitude":0,"altitudeFt":2000},)" +
                                    R"({"id":"NOALT","latitude":45,"longitude":-122},)" +
                                    target("ALPSE", "3000") + "," + target("ALPSE", "3000"));
    // The survivors keep the order in which they first appeared, which is what lets the checks
    // below index them.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].fix.identifier, "ALPSE");
    EXPECT_EQ(got[0].restriction, "at");
    EXPECT_EQ(got[1].restriction, "at or above");
    EXPECT_EQ(got[2].restriction, "");
    EXPECT_EQ(got[2].fix.latitude, 45.5);
}

TEST(AltitudeConstraints, AtMostOneHundredDistinctAreKept) {
    std::string elements;
    // The names run F0, F0, F2, F2 up to F148, F148, so 150 elements hold 75 distinct targets. The
    // last new one is element 149, so the limit on elements examined must be no lower than that
    // for this count to hold.
    for (int i = 0; i < 150; ++i) {
        if (i > 0) elements += ",";
        // Every other one a duplicate, so the cap counts distinct targets, not elements.
        elements += target("F" + std::to_string(i / 2 * 2), "3000");
    }
    // This repeat stands far from its first use, so comparing each target with just the one before
    // it would not catch it.
    elements += "," + target("F0", "3000");
    const auto got = constraints_of(elements);
    ASSERT_EQ(got.size(), 75u);
    std::string many;
    for (int i = 0; i < 1000; ++i) many += std::string(i ? "," : "") + target("F" + std::to_string(i), "3000");
    const auto capped = constraints_of(many);
    // The first hundred are kept and later ones dropped, not the other way round: F0 to F99
    // remain. Together with the last name, this also pins the constant at 100.
    ASSERT_EQ(capped.size(), kMaxAltitudeConstraints);
    EXPECT_EQ(capped.front().fix.identifier, "F0");
    EXPECT_EQ(capped.back().fix.identifier, "F99");

    // Elements past those examined are not read, usable or not.
    std::string unusable_first;
    // Each empty object is unusable but still uses up one of the examined elements, so LATE is the
    // first one past the limit and must be ignored although nothing has been kept yet.
    for (std::size_t i = 0; i < kMaxAltitudeConstraintElements; ++i) unusable_first += "{},";
    EXPECT_TRUE(constraints_of(unusable_first + target("LATE", "3000")).empty());
}

// ---- the plan text ----

RouteWaypoint waypoint(const char* id, const char* type, double latitude, double longitude) {
    // The members are filled by position. Name and type are both plain strings, so swapping them
    // in a call compiles without complaint.
    return RouteWaypoint{id, type, latitude, longitude};
}

TEST(FmsPlanText, TypeCodes) {
    struct Case {
        const char* type;
        const char* identifier;
        int code;
    };
    // Types match without regard to case. "airport" has to be the whole word: "airports" falls
    // through to the default 11. The identifier PPOS gives 28 even when the type is "fix" or
    // empty, so the name is looked at as well as the type.
    const Case cases[] = {
        {"airport", "KSEA", 1},     {"Airport", "KSEA", 1},         {"APT", "KSEA", 1},      {"airports", "KSEA", 11},
        {"ndb", "LA", 2},           {"ndb-dme", "LA", 2},           {"VOR", "SEA", 3},       {"vor-dme", "SEA", 3},
        {"vortac", "SEA", 3},       {"tacan", "NUW", 3},            {"lat/lon coordinate", "WP1", 28},
        {"radar vector", "V1", 28}, {"present position", "P", 28},  {"", "PPOS", 28},        {"fix", "PPOS", 28},
        {"", "ALPSE", 11},          {"fix", "ALPSE", 11},           {"intersection", "X", 11},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fms_type_code(waypoint(c.identifier, c.type, 0, 0)), c.code) << c.type << " " << c.identifier;
}

TEST(FmsPlanText, TwoAirportRouteByteForByte) {
    const std::vector<RouteWaypoint> route = {waypoint("KSEA", "airport", 47.449, -122.309),
                                              waypoint("KPDX", "airport", 45.588, -122.597)};
    // Both ends are airports, so the departure is headed ADEP and its row carries the same word.
    // The empty transition leaves out the APPTRANS line altogether, and NUMENR has to equal the
    // number of rows that follow.
    EXPECT_EQ(build_fms_plan_text(route, ApproachRequest{"KPDX", "I10R", "RW10R", ""}, "2401"),
              "I\n1100 Version\nCYCLE 2401\nADEP KSEA\nADES KPDX\nDESRWY RW10R\nAPP I10R\nNUMENR 2\n"
              "1 KSEA ADEP 0.000000 47.449000 -122.309000\n1 KPDX ADES 0.000000 45.588000 -122.597000\n");
}

TEST(FmsPlanText, DepartureFromAFixTransitionAndVias) {
    const std::vector<RouteWaypoint> route = {waypoint("ALPSE", "fix", 47.0, -180.0),
                                              waypoint("SEA", "vor", 47.435, -122.31),
                                              waypoint("KBFI", "airport", 47.53, -122.3),
                                              waypoint("HELNS", "", -0.0000004, 0.0000006)};
    // A departure that is not an airport is headed DEP, and its row says DRCT. ADES in the header
    // comes from the approach, as KPDX is not in this route, while the last row is marked ADES
    // whatever its type. KBFI in the middle stays DRCT although it is an airport. Six decimals
    // turn 0.0000006 into 0.000001, and -0.0000004 into a zero that keeps its minus sign.
    EXPECT_EQ(build_fms_plan_text(route, ApproachRequest{"KPDX", "R10R", "RW10R", "HELNS"}, "2402"),
              "I\n1100 Version\nCYCLE 2402\nDEP ALPSE\nADES KPDX\nDESRWY RW10R\nAPP R10R\nAPPTRANS HELNS\nNUMENR 4\n"
              "11 ALPSE DRCT 0.000000 47.000000 -180.000000\n"
              "3 SEA DRCT 0.000000 47.435000 -122.310000\n"
              "1 KBFI DRCT 0.000000 47.530000 -122.300000\n"
              "11 HELNS ADES 0.000000 -0.000000 0.000001\n");
}

// ---- the request read from a message ----

constexpr const char* kPdx = R"({"id":"KPDX","latitude":45.588,"longitude":-122.597,"type":"airport"})";
constexpr const char* kSea = R"({"id":"KSEA","latitude":47.449,"longitude":-122.309,"type":"airport"})";

std::string load(const std::string& members, const std::string& waypoints = std::string(kSea) + "," + kPdx) {
    std::string text = R"({"type":"corvisk.sim.load_flight_plan","waypoints":[)" + waypoints + "]";
    // The comma is added only when there are members, as a trailing one would make the JSON
    // invalid. The default route is KSEA to KPDX, enough to pass the waypoint checks, so a case
    // can test one other field alone.
    if (!members.empty()) text += "," + members;
    return text + "}";
}

std::string many_waypoints(int n) {
    std::string out;
    // The points share one position and differ by name, W0 upwards, so the count is what a case
    // varies.
    for (int i = 0; i < n; ++i)
        out += std::string(i ? "," : "") + R"({"id":"W)" + std::to_string(i) + R"(","lat":45,"lon":-122})";
    return out;
}

TEST(LoadFlightPlanRequest, Rejections) {
    // The details are spelled out in full and compared exactly, so any change of wording fails
    // here. This one also answers for names over 31 characters in the direct-to, the active leg
    // and the approach.
    constexpr const char* kInvalid = "Corvisk route contains an invalid waypoint.";
    constexpr const char* kFew = "Corvisk route needs a departure and destination.";
    constexpr const char* kMany = "X-Plane primary FMS supports a maximum of 100 waypoints.";
    constexpr const char* kApproach = "Corvisk approach transfer is missing an airport, ARINC procedure, or runway.";
    constexpr const char* kDirectCoordinate = "Corvisk direct-to target is missing a valid coordinate.";
    constexpr const char* kDirectIdentifier = "Corvisk direct-to target is missing an identifier.";
    constexpr const char* kLegCoordinate = "Tallowind active-leg target is missing a valid coordinate.";
    constexpr const char* kLegIdentifier = "Tallowind active-leg target is missing an identifier.";
    struct Case {
        const char* name;
        std::string message;
        const char* rejection;  // null: read
    };
    // Many rows fix the order of the checks. An invalid waypoint wins over too many, provided it
    // is among the elements examined, so that limit must be at least 151 for the 150-waypoint row.
    // Waypoints come before the approach, and a missing coordinate before an unusable identifier.
    // An airport or procedure key starts an approach, a runway alone does not. Elements that are
    // not objects are skipped, not invalid.
    const Case cases[] = {
        {"NoWaypoints", R"({"type":"corvisk.sim.load_flight_plan"})", kFew},
        {"OneWaypoint", load("", kSea), kFew},
        {"Two", load(""), nullptr},
        {"OneHundred", load("", many_waypoints(100)), nullptr},
        {"OneHundredAndOne", load("", many_waypoints(101)), kMany},
        {"InvalidBeyondTheLimitStillInvalid", load("", many_waypoints(150) + R"(,{"id":"X","lat":91,"lon":0})"), kInvalid},
        // Past the elements examined a route is too long whatever follows.
        {"InvalidPastTheElementsExamined",
         load("", many_waypoints(static_cast<int>(kMaxRouteElements)) + R"(,{"id":"X","lat":91,"lon":0})"), kMany},
        {"LatitudeOutOfRange", load("", std::string(kSea) + R"(,{"id":"X","lat":90.5,"lon":0},)" + kPdx), kInvalid},
        {"NonObjectElementsSkipped", load("", std::string(kSea) + R"(,1,"x",[2],)" + kPdx), nullptr},
        {"RunwayAloneIsNoApproach", load(R"("approachRunway":"RW10R")"), nullptr},
        {"AirportWithoutRunway", load(R"("approachAirport":"KPDX","approachProcedure":"I10R")"), kApproach},
        {"ProcedureKeyAlone", load(R"("approachProcedure":"I10R")"), kApproach},
        {"DirectToWithoutLongitude", load(R"("directToIdentifier":"-","directToLatitude":1)"), kDirectCoordinate},
        {"DirectToIdentifierPunctuation",
         load(R"("directToIdentifier":"-","directToLatitude":1,"directToLongitude":2)"), kDirectIdentifier},
        {"DirectToAnyFiniteCoordinate",
         load(R"("directToIdentifier":"x","directToLatitude":500,"directToLongitude":-900)"), nullptr},
        {"ActiveLegWithoutLatitude", load(R"("activeLegToIdentifier":"KPDX","activeLegToLongitude":2)"), kLegCoordinate},
        {"ActiveLegIdentifierPunctuation",
         load(R"("activeLegToIdentifier":"..","activeLegToLatitude":1,"activeLegToLongitude":2)"), kLegIdentifier},
        {"ActiveLegCheckedAlongsideDirectTo",
         load(R"("directToIdentifier":"KPDX","directToLatitude":1,"directToLongitude":2,)"
              R"("activeLegToIdentifier":"KPDX","activeLegToLatitude":1)"),
         kLegCoordinate},
        {"WaypointsBeforeApproach", load(R"("approachAirport":"KPDX")", kSea), kFew},
        {"IdentifierLongerThanTheSimulatorTakes",
         load("", std::string(kSea) + R"(,{"id":")" + std::string(32, 'W') + R"(","lat":45,"lon":-122})"), kInvalid},
        {"DirectToLongerThanTheSimulatorTakes",
         load(R"("directToIdentifier":")" + std::string(32, 'D') + R"(","directToLatitude":1,"directToLongitude":2)"),
         kInvalid},
        {"ActiveLegLongerThanTheSimulatorTakes",
         load(R"("activeLegToIdentifier":")" + std::string(65'000, 'L') +
              R"(","activeLegToLatitude":1,"activeLegToLongitude":2)"),
         kInvalid},
        {"ApproachAirportLongerThanTheSimulatorTakes",
         load(R"("approachAirport":")" + std::string(32, 'K') + R"(","approachProcedure":"I10R","approachRunway":"RW10R")"),
         kInvalid},
        {"ProcedureLongerThanTheSimulatorTakes",
         load(R"("approachAirport":"KPDX","approachProcedure":")" + std::string(32, 'I') + R"(","approachRunway":"RW10R")"),
         kInvalid},
        {"ApproachNamesAtTheLimit",
         load(R"("approachAirport":")" + std::string(31, 'K') + R"(","approachProcedure":"I10R","approachRunway":"RW10R",)"
              R"("approachTransition":")" + std::string(31, 'T') + R"(")"),
         nullptr},
    };
    for (const Case& c : cases) {
        const auto got = read_load_flight_plan(c.message);
        if (c.rejection) {
            // Fatal, because std::get on the next line throws when the variant holds the other
            // alternative.
            ASSERT_TRUE(std::holds_alternative<LoadFlightPlanRejection>(got)) << c.name;
            EXPECT_EQ(std::get<LoadFlightPlanRejection>(got).detail, c.rejection) << c.name;
        } else {
            EXPECT_TRUE(std::holds_alternative<LoadFlightPlanRequest>(got)) << c.name;
        }
    }
}

// The read-back names the procedure only on an APP line of its own, as a whole token.
TEST(PlanTextNamesProcedure, WholeTokenOnItsOwnLine) {
    struct Case {
        const char* text;
        const char* procedure;
        bool named;
    };
    // A line counts when APP stands at its start as a word, so XAPP and APPTRANS do not. The dash
    // belongs to the token, hence I10 is not found in I10-R. A carriage return ends the token too,
    // a last line needs no newline, and an APP line that names something else does not stop the
    // search, as I10X before I10 shows.
    const Case cases[] = {
        {"ADES KPDX\nAPP I10R\nNUMENR 2\n", "I10R", true},
        {"ADES KPDX\nAPP I10R\nNUMENR 2\n", "I10", false},
        {"APP I10R", "I10R", true},
        {"ADES KPDX\r\nAPP I10R\r\nNUMENR 2\r\n", "I10R", true},
        {"APP I10R TRANS\n", "I10R", true},
        {"XAPP I10R\n", "I10R", false},
        {"APPTRANS HELNS\nAPP I10-R\n", "I10", false},
        {"APP I10X\nAPP I10\n", "I10", true},
        {"", "I10R", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plan_text_names_procedure(c.text, c.procedure), c.named) << c.text << " / " << c.procedure;
}

LoadFlightPlanRequest request_of(const std::string& message) {
    auto got = read_load_flight_plan(message);
    if (auto* rejection = std::get_if<LoadFlightPlanRejection>(&got)) {
        // The failure is recorded without stopping, since googletest's fatal assertions work only
        // in functions returning void. The caller then goes on with a default request, so its own
        // comparison may fail as well.
        ADD_FAILURE() << rejection->detail;
        return {};
    }
    return std::get<LoadFlightPlanRequest>(got);
}

TEST(LoadFlightPlanSummary, WithoutAnApproach) {
    const LoadFlightPlanRequest four =
        request_of(load(R"("directToIdentifier":"kpae","directToLatitude":47.9,"directToLongitude":-122.28)",
                        many_waypoints(4)));
    // The second argument is the outcome of the load: how many waypoints matched, the names of
    // those that did not, and whether guidance was activated. The name is printed normalised, KPAE
    // from "kpae".
    EXPECT_EQ(load_flight_plan_summary(four, {3, {"WP1"}, true}),
              "Loaded Corvisk route: 4 waypoints into the primary FMS (3 matched X-Plane navdata, 1 retained as named "
              "coordinates: WP1). Direct-to KPAE activated.");
    // Five names are listed and the rest shortened to "...", while the count still says 7. The
    // figures come straight from the outcome and are not checked against the route, which has four
    // waypoints here.
    EXPECT_EQ(load_flight_plan_summary(four, {0, {"A", "B", "C", "D", "E", "F", "G"}, false}),
              "Loaded Corvisk route: 4 waypoints into the primary FMS (0 matched X-Plane navdata, 7 retained as named "
              "coordinates: A, B, C, D, E, ...). Route loaded, but KPAE was not found in the simulator FMS; guidance "
              "was not changed.");
    const LoadFlightPlanRequest five_named = request_of(load(""));
    // Exactly five names fit without the dots, the edge of the rule above. With neither a
    // direct-to nor an active leg requested, the ending says that guidance was not activated
    // instead of naming a target not found.
    EXPECT_EQ(load_flight_plan_summary(five_named, {0, {"A", "B", "C", "D", "E"}, false}),
              "Loaded Corvisk route: 2 waypoints into the primary FMS (0 matched X-Plane navdata, 5 retained as named "
              "coordinates: A, B, C, D, E). Guidance was not activated.");
    // With no retained names the whole clause goes, not just the list, so no "0 retained" appears.
    EXPECT_EQ(load_flight_plan_summary(five_named, {2, {}, false}),
              "Loaded Corvisk route: 2 waypoints into the primary FMS (2 matched X-Plane navdata). Guidance was not "
              "activated.");

    const LoadFlightPlanRequest leg =
        request_of(load(R"("activeLegToIdentifier":"KPDX","activeLegToLatitude":45.588,"activeLegToLongitude":-122.597)"));
    // An active leg has its own wording, "restored" where a direct-to says "activated", and the
    // failed case below names the leg as well.
    EXPECT_EQ(load_flight_plan_summary(leg, {2, {}, true}),
              "Loaded Corvisk route: 2 waypoints into the primary FMS (2 matched X-Plane navdata). Active leg to KPDX "
              "restored.");
    EXPECT_EQ(load_flight_plan_summary(leg, {2, {}, false}),
              "Loaded Corvisk route: 2 waypoints into the primary FMS (2 matched X-Plane navdata). Route loaded, but the "
              "active leg to KPDX was not found in the simulator FMS; guidance was not changed.");
}

TEST(LoadFlightPlanSummary, WithAnApproach) {
    const std::string approach = R"("approachAirport":"KPDX","approachProcedure":"I10R","approachRunway":"RW10R")";
    const std::string two_targets =
        R"("approachAltitudeConstraints":[{"id":"A","lat":45,"lon":-122,"altitudeFt":3000},)"
        R"({"id":"B","lat":45,"lon":-122,"altitudeFt":2000}])";
    // With an approach the outcome is left at its defaults, and the text gives no matched or
    // retained counts. It speaks of targets as queued, with the plural for two.
    EXPECT_EQ(load_flight_plan_summary(request_of(load(approach + "," + two_targets)), {}),
              "Loaded Corvisk route: 2 waypoints into the primary FMS with I10R. Queued 2 published VNAV altitude "
              "targets. Guidance was not activated.");
    // Both a direct-to and an active leg are requested, and the direct-to alone is reported. One
    // altitude target takes the singular, and the transition shows as "via HELNS".
    EXPECT_EQ(load_flight_plan_summary(
                  request_of(load(approach + R"(,"approachTransition":"helns",)" +
                                  R"("approachAltitudeConstraints":[{"id":"A","lat":45,"lon":-122,"altitudeFt":3000}],)" +
                                  R"("directToIdentifier":"SEA","directToLatitude":47,"directToLongitude":-122,)" +
                                  R"("activeLegToIdentifier":"KPDX","activeLegToLatitude":1,"activeLegToLongitude":2)")),
                  {}),
              "Loaded Corvisk route: 2 waypoints into the primary FMS with I10R via HELNS. Queued 1 published VNAV "
              "altitude target. Direct-to SEA queued until the simulator procedure plan resolves.");
    // Without altitude targets the sentence about them is dropped, and the active leg is reported
    // once no direct-to takes precedence.
    EXPECT_EQ(load_flight_plan_summary(
                  request_of(load(approach + R"(,"activeLegToIdentifier":"KPDX","activeLegToLatitude":1,)" +
                                  R"("activeLegToLongitude":2)")),
                  {}),
              "Loaded Corvisk route: 2 waypoints into the primary FMS with I10R. Active leg to KPDX queued until the "
              "simulator procedure plan resolves.");
    EXPECT_EQ(approach_not_accepted_detail(ApproachRequest{"KPDX", "I10R", "RW10R", ""}),
              "X-Plane did not accept I10R for KPDX. Confirm the simulator AIRAC contains this published approach.");
}

}  // namespace
}  // namespace corvisk
