// Loading flight plans against simhost: navaid and FMS entry matching, altitude targets, the load
// command's two paths and the guidance it activates or queues for later ticks.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "flightplan/fms_matching.h"
#include "flightplan/fms_plan_text.h"
#include "flightplan/load_flight_plan.h"
#include "flightplan/navaid_search.h"
#include "flightplan/pending_guidance.h"
#include "plugin_fixture.h"

namespace corvisk::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr XPLMNavFlightPlan kPrimary = xplm_Fpl_Pilot_Primary;
constexpr XPLMNavFlightPlan kApproach = xplm_Fpl_Pilot_Approach;

simhost::Navaid navaid(XPLMNavType type, const char* id, float latitude, float longitude) {
    simhost::Navaid n;
    n.type = type;
    n.id = id;
    n.name = std::string(id) + " NAME";
    n.latitude = latitude;
    n.longitude = longitude;
    return n;
}

simhost::FmsEntry entry(const char* id, float latitude, float longitude, XPLMNavRef ref = 0,
                        XPLMNavType type = xplm_Nav_Fix) {
    return simhost::FmsEntry{ref == XPLM_NAV_NOT_FOUND ? xplm_Nav_LatLon : type, id, ref, 0, latitude, longitude};
}

RouteWaypoint point(const char* id, double latitude, double longitude) {
    return RouteWaypoint{id, "", latitude, longitude};
}

struct Ack {
    bool ok = false;
    std::string detail;
};

class FlightPlanTest : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        write_loopback_config();
    }

    void start_plugin() {
        ASSERT_EQ(start(), 1);
        simhost::clear_log();
        sent_datagrams().clear();
    }

    const FmsApi& fms() { return state().fms_api; }

    // Earlier ticks' telemetry is dropped, so that what follows is this command's answer. A route
    // queued for its navaid lookups is carried through to its end, as the ticks would.
    bool handle(const std::string& text, const platform::Ipv4Address& from) {
        sent_datagrams().clear();
        if (!route_to("load_flight_plan", text, from)) return false;
        continue_route_load(WorkBudget::unlimited());
        return true;
    }
    bool handle(const std::string& text) { return handle(text, sender_); }

    void continue_route_load(const WorkBudget& budget) {
        LoadFlightPlanContext context = load_flight_plan_context(state());
        simhost::as_flight_loop_callback([&] { corvisk::continue_route_load(context, budget); });
    }

    // The acknowledgements sent since the last call, parsed.
    std::vector<Ack> acks() {
        std::vector<Ack> out;
        for (const SentDatagram& d : sent_datagrams()) {
            EXPECT_EQ(d.to, sender_);
            const auto json = nlohmann::json::parse(d.bytes);
            EXPECT_EQ(json["type"], "corvisk.sim.command_ack");
            out.push_back({json["ok"].get<bool>(), json["detail"].get<std::string>()});
        }
        sent_datagrams().clear();
        return out;
    }

    Ack only_ack() {
        std::vector<Ack> all = acks();
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? Ack{} : all.front();
    }

    void write_cycle(const std::string& cycle) {
        const auto path = root_ / "Custom Data" / "cycle_info.txt";
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << "AIRAC cycle    : " << cycle << "\n";
    }

    std::vector<std::string> log_lines_without_clients() {
        std::vector<std::string> lines;
        for (const std::string& line : simhost::log_lines())
            // Clients and the weather readback's diagnostic line are not the flight plan's business.
            if (line.find("telemetry client") == std::string::npos &&
                line.find("Simulator visibility sources") == std::string::npos)
                lines.push_back(line);
        return lines;
    }

    int displayed(XPLMNavFlightPlan plan) { return fms().get_displayed_entry(plan); }
    int destination(XPLMNavFlightPlan plan) { return fms().get_destination_entry(plan); }

    const platform::Ipv4Address sender_ = ipv4("127.0.0.1", 50125);
};

// ---- matching ----

TEST_F(FlightPlanTest, NavaidSearchTakesOnlyAnExactIdentifierOfTheRouteKinds) {
    const XPLMNavRef ksea = simhost::add_navaid(navaid(xplm_Nav_Airport, "KSEA", 47.449f, -122.309f));
    const XPLMNavRef far_vor = simhost::add_navaid(navaid(xplm_Nav_VOR, "BTG", 10.0f, 10.0f));
    simhost::add_navaid(navaid(xplm_Nav_Localizer, "IPDX", 45.59f, -122.6f));
    simhost::add_navaid(navaid(xplm_Nav_DME, "PDX", 45.59f, -122.6f));
    const XPLMNavRef spaced = simhost::add_navaid(navaid(xplm_Nav_Fix, "ALP SE", 47.0f, -122.0f));
    const XPLMNavRef tacan = simhost::add_navaid(navaid(xplm_Nav_TACAN, "NUW", 48.35f, -122.65f));
    start_plugin();

    // The search finds KSEA for the fragment SEA; its identifier is not the waypoint's.
    EXPECT_EQ(find_navaid_for_waypoint(point("SEA", 47.435, -122.31)), XPLM_NAV_NOT_FOUND);
    EXPECT_EQ(find_navaid_for_waypoint(point("KSEA", 47.4, -122.3)), ksea);
    // However far away, an exact identifier is taken.
    EXPECT_EQ(find_navaid_for_waypoint(point("BTG", 47.435, -122.31)), far_vor);
    // Localizers and DMEs are never searched.
    EXPECT_EQ(find_navaid_for_waypoint(point("IPDX", 45.59, -122.6)), XPLM_NAV_NOT_FOUND);
    EXPECT_EQ(find_navaid_for_waypoint(point("PDX", 45.59, -122.6)), XPLM_NAV_NOT_FOUND);
    EXPECT_EQ(find_navaid_for_waypoint(point("NUW", 48.0, -122.0)), tacan);
    (void)spaced;
}

TEST_F(FlightPlanTest, NavaidIdentifierIsNormalisedBeforeComparing) {
    const XPLMNavRef trailing = simhost::add_navaid(navaid(xplm_Nav_Fix, "ALPSE ", 47.0f, -122.0f));
    const XPLMNavRef dashed = simhost::add_navaid(navaid(xplm_Nav_Fix, "HELNS-1", 45.0f, -122.0f));
    start_plugin();
    EXPECT_EQ(find_navaid_for_waypoint(point("ALPSE", 47.0, -122.0)), trailing);
    EXPECT_EQ(find_navaid_for_waypoint(point("HELNS1", 45.0, -122.0)), XPLM_NAV_NOT_FOUND);  // fragment differs
    EXPECT_EQ(find_navaid_for_waypoint(point("HELNS", 45.0, -122.0)), XPLM_NAV_NOT_FOUND);   // HELNS1 != HELNS
    (void)dashed;
}

// The simulator's search returns the nearest entry whose ID contains the fragment; an identifier
// the database holds is still the one taken, of whichever route kind is nearest.
TEST_F(FlightPlanTest, AnExactIdentifierWinsOverANearerEntryContainingIt) {
    const XPLMNavRef sea_vor = simhost::add_navaid(navaid(xplm_Nav_VOR, "SEA", 47.435f, -122.31f));
    const XPLMNavRef ksea = simhost::add_navaid(navaid(xplm_Nav_Airport, "KSEA", 47.449f, -122.309f));
    const XPLMNavRef alpse = simhost::add_navaid(navaid(xplm_Nav_Fix, "ALPSE", 46.0f, -122.0f));
    simhost::add_navaid(navaid(xplm_Nav_Fix, "XALPSE", 45.0f, -122.0f));  // same kind, nearer
    simhost::add_navaid(navaid(xplm_Nav_Fix, "ALPSEY", 45.1f, -122.0f));
    simhost::add_navaid(navaid(xplm_Nav_NDB, "BTG", 45.9f, -122.5f));
    const XPLMNavRef btg_vor = simhost::add_navaid(navaid(xplm_Nav_VOR, "BTG", 45.75f, -122.59f));
    simhost::add_navaid(navaid(xplm_Nav_Airport, "KBTG", 45.7f, -122.6f));
    simhost::add_navaid(navaid(xplm_Nav_Fix, "OLMX", 47.0f, -122.9f));  // a decoy with no exact entry
    start_plugin();
    struct Case {
        const char* name;
        RouteWaypoint waypoint;
        XPLMNavRef expected;
    };
    const Case cases[] = {
        {"VorBehindANearerAirport", point("SEA", 47.449, -122.309), sea_vor},
        {"FixBehindNearerFixes", point("ALPSE", 45.0, -122.0), alpse},
        {"NearestOfTheExactKinds", point("BTG", 45.7, -122.6), btg_vor},
        {"OnlyContainingEntries", point("OLM", 47.0, -122.9), XPLM_NAV_NOT_FOUND},
        {"ExactAndNearestAtOnce", point("KSEA", 47.449, -122.309), ksea},
    };
    for (const Case& c : cases) EXPECT_EQ(find_navaid_for_waypoint(c.waypoint), c.expected) << c.name;
}

// A database far larger than one step reads: the search answers the same, a bounded piece at a
// time, and the walk of the decoyed kind takes several steps.
TEST_F(FlightPlanTest, NavaidSearchGoesOnInStepsToTheSameAnswer) {
    const XPLMNavRef sea_vor = simhost::add_navaid(navaid(xplm_Nav_VOR, "SEA", 47.435f, -122.31f));
    simhost::add_navaid(navaid(xplm_Nav_Airport, "KSEA", 47.449f, -122.309f));
    // Six generated kinds in turn: each route kind holds several steps' worth of entries.
    simhost::add_generated_navaids(6 * 3 * kNavaidWalkStepEntries);
    start_plugin();

    NavaidSearch search(point("SEA", 47.449, -122.309));
    int steps = 1;
    while (!search.step()) {
        EXPECT_EQ(search.result(), XPLM_NAV_NOT_FOUND) << "no answer before the search ends";
        ASSERT_LT(++steps, 1000);
    }
    EXPECT_EQ(search.result(), sea_vor);
    // One search of all kinds, one per kind, then the VOR walk in pieces (the airport's entry is
    // not exact, so its kind is walked too unless the VOR settles it first).
    EXPECT_GT(steps, 1 + 5 + 3);
    EXPECT_TRUE(search.step());
    EXPECT_EQ(search.result(), sea_vor);
    EXPECT_EQ(find_navaid_for_waypoint(point("SEA", 47.449, -122.309)), sea_vor);

    NavaidSearch nothing_to_find(point("", 47.0, -122.0));
    EXPECT_TRUE(nothing_to_find.done());
    EXPECT_EQ(nothing_to_find.result(), XPLM_NAV_NOT_FOUND);
}

TEST_F(FlightPlanTest, FmsEntryTieBreakAndPositionBoundary) {
    start_plugin();
    EXPECT_EQ(find_fms_entry(fms(), kPrimary, point("KSEA", 47.449, -122.309)), -1);  // empty plan

    std::vector<simhost::FmsEntry> entries = {entry("A", 1, 1),    entry("B", 2, 2),   entry("C", 3, 3),
                                              entry("KSEA", 40, -120), entry("D", 5, 5), entry("RW16", 47.45f, -122.3085f)};
    simhost::set_fms_entries(kPrimary, entries);
    EXPECT_EQ(find_fms_entry(fms(), kPrimary, point("KSEA", 47.4495, -122.309)), 5);  // position before name
    entries.push_back(entry("KSEA", 47.4495f, -122.309f, XPLM_NAV_NOT_FOUND));
    simhost::set_fms_entries(kPrimary, entries);
    EXPECT_EQ(find_fms_entry(fms(), kPrimary, point("KSEA", 47.4495, -122.309)), 6);  // both ways wins
    EXPECT_EQ(find_fms_entry(fms(), kPrimary, point("KSEA", 10, 10)), 3);             // name alone
    EXPECT_EQ(find_fms_entry(fms(), kPrimary, point("NONE", 10, 10)), -1);

    // 0.0019 degrees is at the position, 0.0021 is not (float entries widened to double).
    simhost::set_fms_entries(kPrimary, {entry("X", 45.0019f, -122.0f), entry("Y", 45.0f, -122.0021f)});
    EXPECT_EQ(find_fms_entry(fms(), kPrimary, point("Z", 45.0, -122.0)), 0);
    simhost::set_fms_entries(kPrimary, {entry("Y", 45.0f, -122.0021f)});
    EXPECT_EQ(find_fms_entry(fms(), kPrimary, point("Z", 45.0, -122.0)), -1);
}

TEST_F(FlightPlanTest, AltitudeWrittenAtEveryMatchingEntryWithAReference) {
    const XPLMNavRef alpse = simhost::add_navaid(navaid(xplm_Nav_Fix, "ALPSE", 45.5f, -122.5f));
    const XPLMNavRef near = simhost::add_navaid(navaid(xplm_Nav_Fix, "OTHER", 45.5019f, -122.5f));
    const XPLMNavRef far = simhost::add_navaid(navaid(xplm_Nav_Fix, "FAR", 45.5021f, -122.5f));
    const XPLMNavRef missed = simhost::add_navaid(navaid(xplm_Nav_VOR, "ALPSE", 46.0f, -123.0f));
    start_plugin();
    simhost::set_fms_entries(kApproach, {
                                            entry("ALPSE", 45.5f, -122.5f, alpse),                // name and place
                                            entry("OTHER", 45.5019f, -122.5f, near),              // 0.0019 away
                                            entry("FAR", 45.5021f, -122.5f, far),                 // 0.0021 away
                                            entry("ALPSE", 45.5f, -122.5f, XPLM_NAV_NOT_FOUND),   // plain point
                                            entry("ALPSE", 46.0f, -123.0f, missed),               // missed approach
                                        });
    const AltitudeConstraint constraint{point("ALPSE", 45.5, -122.5), 3000, "at"};
    EXPECT_EQ(apply_altitude_constraint(fms(), kApproach, constraint), 3);
    std::vector<int> altitudes;
    for (const auto& e : simhost::fms_entries(kApproach)) altitudes.push_back(e.altitude_ft);
    EXPECT_THAT(altitudes, ElementsAre(3000, 3000, 0, 0, 3000));
    EXPECT_EQ(apply_altitude_constraint(fms(), kPrimary, constraint), 0);  // empty plan
}

// ---- the direct path ----

constexpr const char* kSeaJson = R"({"id":"KSEA","latitude":47.449,"longitude":-122.309,"type":"airport"})";
constexpr const char* kWp1Json = R"({"id":"wp-1","latitude":47.6,"longitude":-122.4})";
constexpr const char* kPaeJson = R"({"id":"KPAE","latitude":47.906,"longitude":-122.281,"type":"airport"})";

std::string load(const std::string& members, const std::string& waypoints) {
    std::string text = R"({"type":"corvisk.sim.load_flight_plan","waypoints":[)" + waypoints + "]";
    if (!members.empty()) text += "," + members;
    return text + "}";
}

class DirectPathTest : public FlightPlanTest {
protected:
    void SetUp() override {
        FlightPlanTest::SetUp();
        sea_ = simhost::add_navaid(navaid(xplm_Nav_Airport, "KSEA", 47.449f, -122.309f));
        pae_ = simhost::add_navaid(navaid(xplm_Nav_Airport, "KPAE", 47.906f, -122.281f));
        start_plugin();
        // An old plan, longer than the new one, with a direct-to.
        simhost::set_fms_entries(kPrimary, {entry("OLD1", 1, 1), entry("OLD2", 2, 2), entry("OLD3", 3, 3),
                                            entry("OLD4", 4, 4), entry("OLD5", 5, 5)});
    }

    XPLMNavRef sea_ = XPLM_NAV_NOT_FOUND;
    XPLMNavRef pae_ = XPLM_NAV_NOT_FOUND;
};

TEST_F(DirectPathTest, EntriesReplacedDirectToActivated) {
    ASSERT_TRUE(handle(load(R"("directToIdentifier":"kpae","directToLatitude":47.906,"directToLongitude":-122.281)",
                            std::string(kSeaJson) + "," + kWp1Json + "," + kPaeJson)));
    const Ack ack = only_ack();
    EXPECT_TRUE(ack.ok);
    EXPECT_EQ(ack.detail,
              "Loaded Corvisk route: 3 waypoints into the primary FMS (2 matched X-Plane navdata, 1 retained as named "
              "coordinates: WP1). Direct-to KPAE activated.");
    EXPECT_THAT(log_lines_without_clients(), ElementsAre("[Corvisk] " + ack.detail));
    ASSERT_EQ(telemetry_clients().size(), 1u);
    EXPECT_EQ(telemetry_clients()[0].address, sender_);

    const auto entries = simhost::fms_entries(kPrimary);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].ref, sea_);
    EXPECT_EQ(entries[0].altitude_ft, 0);
    EXPECT_EQ(entries[1].ref, XPLM_NAV_NOT_FOUND);
    EXPECT_EQ(entries[1].id, "WP1");
    EXPECT_EQ(entries[1].latitude, 47.6f);
    EXPECT_EQ(entries[1].longitude, -122.4f);
    EXPECT_EQ(entries[2].ref, pae_);
    EXPECT_EQ(simhost::fms_direct_to_entry(kPrimary), 2);
    EXPECT_EQ(displayed(kPrimary), 2);
    EXPECT_FALSE(state().pending_guidance);
}

TEST_F(DirectPathTest, GuidanceOutcomes) {
    struct Case {
        const char* name;
        std::string members;
        const char* ending;
        int direct_to;
        int destination;
        int displayed;
    };
    const std::string to_pae = R"("directToIdentifier":"KPAE","directToLatitude":47.906,"directToLongitude":-122.281)";
    const std::string leg_pae =
        R"("activeLegToIdentifier":"KPAE","activeLegToLatitude":47.906,"activeLegToLongitude":-122.281)";
    const std::string leg_sea =
        R"("activeLegToIdentifier":"KSEA","activeLegToLatitude":47.449,"activeLegToLongitude":-122.309)";
    const Case cases[] = {
        {"None", "", " Guidance was not activated.", -1, 0, 0},
        {"ActiveLegRestored", leg_pae, " Active leg to KPAE restored.", -1, 1, 1},
        // The first entry begins the plan; no leg ends there.
        {"ActiveLegAtTheFirstEntry", leg_sea,
         " Route loaded, but the active leg to KSEA was not found in the simulator FMS; guidance was not changed.", -1,
         0, 0},
        {"DirectToWinsOverActiveLeg", to_pae + "," + leg_sea, " Direct-to KPAE activated.", 1, 1, 1},
        {"DirectToNotFound", R"("directToIdentifier":"KBFI","directToLatitude":47.53,"directToLongitude":-122.3)",
         " Route loaded, but KBFI was not found in the simulator FMS; guidance was not changed.", -1, 0, 0},
    };
    for (const Case& c : cases) {
        simhost::set_fms_entries(kPrimary, {entry("OLD", 1, 1)});
        ASSERT_TRUE(handle(load(c.members, std::string(kSeaJson) + "," + kPaeJson))) << c.name;
        const Ack ack = only_ack();
        EXPECT_TRUE(ack.ok) << c.name;
        EXPECT_THAT(ack.detail, ::testing::EndsWith(c.ending)) << c.name;
        EXPECT_EQ(simhost::fms_direct_to_entry(kPrimary), c.direct_to) << c.name;
        EXPECT_EQ(destination(kPrimary), c.destination) << c.name;
        EXPECT_EQ(displayed(kPrimary), c.displayed) << c.name;
    }
}

TEST_F(DirectPathTest, RouteSizes) {
    for (int n : {2, 100, 101}) {
        std::string waypoints;
        for (int i = 0; i < n; ++i)
            waypoints += std::string(i ? "," : "") + R"({"id":"P)" + std::to_string(i) + R"(","lat":45,"lon":-122})";
        simhost::set_fms_entries(kPrimary, {entry("OLD", 1, 1)});
        ASSERT_TRUE(handle(load("", waypoints)));
        const Ack ack = only_ack();
        if (n <= 100) {
            EXPECT_TRUE(ack.ok) << n;
            EXPECT_EQ(simhost::fms_entries(kPrimary).size(), static_cast<std::size_t>(n));
            EXPECT_THAT(ack.detail, HasSubstr(std::to_string(n) + " retained as named coordinates: P0, P1"));
        } else {
            EXPECT_FALSE(ack.ok);
            EXPECT_EQ(ack.detail, "X-Plane primary FMS supports a maximum of 100 waypoints.");
            EXPECT_EQ(simhost::fms_entries(kPrimary).size(), 1u);  // untouched
        }
    }
}

TEST_F(DirectPathTest, RejectionNeitherLogsNorRegistersNorTouchesTheFms) {
    state().pending_guidance = make_pending_guidance(point("X", 1, 1), std::nullopt, {}, 0);
    ASSERT_TRUE(handle(load("", std::string(kSeaJson) + R"(,{"id":"X","lat":90.5,"lon":0},)" + kPaeJson)));
    const Ack ack = only_ack();
    EXPECT_FALSE(ack.ok);
    EXPECT_EQ(ack.detail, "Corvisk route contains an invalid waypoint.");
    EXPECT_THAT(simhost::log_lines(), IsEmpty());
    EXPECT_THAT(telemetry_clients(), IsEmpty());
    EXPECT_EQ(simhost::fms_entries(kPrimary).size(), 5u);
    // Even a rejected request cancels what an earlier one queued.
    EXPECT_FALSE(state().pending_guidance);
}

TEST_F(DirectPathTest, RecognisedByEitherTypeTextAfterFinalApproach) {
    const std::string route = std::string(kSeaJson) + "," + kPaeJson;
    EXPECT_TRUE(handle(R"({"type":"CorviskLoadFlightPlan","waypoints":[)" + route + "]}"));
    EXPECT_TRUE(only_ack().ok);
    // A datagram naming final approach too belongs to the earlier route.
    EXPECT_FALSE(handle(R"({"type":"corvisk.sim.load_flight_plan","note":"setup_final","waypoints":[)" + route + "]}"));
}

// Against a large database the lookups run over several calls; the FMS keeps the old plan and no
// answer goes out until the whole route is written at once.
TEST_F(DirectPathTest, ALargeRouteIsLookedUpOverSeveralCallsThenWrittenWhole) {
    const XPLMNavRef sea_vor = simhost::add_navaid(navaid(xplm_Nav_VOR, "SEA", 47.435f, -122.31f));
    simhost::add_generated_navaids(6 * 2 * kNavaidWalkStepEntries);
    const std::string route = std::string(kSeaJson) + R"(,{"id":"SEA","latitude":47.449,"longitude":-122.309},)" +
                              kWp1Json + "," + kPaeJson;
    sent_datagrams().clear();
    ASSERT_TRUE(route_to("load_flight_plan", load("", route), sender_));
    int calls = 0;
    while (state().pending_route) {
        // A spent budget: one step per call.
        continue_route_load(WorkBudget::starting_now(0));
        ASSERT_LT(++calls, 1000);
        if (!state().pending_route) break;
        EXPECT_EQ(simhost::fms_entries(kPrimary).size(), 5u) << "the old plan stays until the new one is whole";
        EXPECT_THAT(sent_datagrams(), IsEmpty());
    }
    EXPECT_GT(calls, 4);
    const Ack ack = only_ack();
    EXPECT_TRUE(ack.ok);
    EXPECT_EQ(ack.detail,
              "Loaded Corvisk route: 4 waypoints into the primary FMS (3 matched X-Plane navdata, 1 retained as named "
              "coordinates: WP1). Guidance was not activated.");
    const auto entries = simhost::fms_entries(kPrimary);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].ref, sea_);
    EXPECT_EQ(entries[1].ref, sea_vor);
    EXPECT_EQ(entries[2].ref, XPLM_NAV_NOT_FOUND);
    EXPECT_EQ(entries[3].ref, pae_);
}

// The pilot's latest request wins: a route still being looked up is answered as replaced, also
// when the newer request is itself rejected, and the FMS never sees it.
TEST_F(DirectPathTest, ANewerRequestReplacesARouteStillBeingLookedUp) {
    const platform::Ipv4Address earlier = ipv4("127.0.0.1", 50126);
    const std::string route = std::string(kSeaJson) + "," + kPaeJson;
    struct Case {
        const char* name;
        std::string newer;
        bool newer_ok;
        std::size_t entries_after;
    };
    const Case cases[] = {
        {"LoadedRoute", load("", std::string(kPaeJson) + "," + kSeaJson + "," + kWp1Json), true, 3},
        {"RejectedRoute", load("", kSeaJson), false, 5},
    };
    for (const Case& c : cases) {
        simhost::set_fms_entries(kPrimary, {entry("OLD1", 1, 1), entry("OLD2", 2, 2), entry("OLD3", 3, 3),
                                            entry("OLD4", 4, 4), entry("OLD5", 5, 5)});
        sent_datagrams().clear();
        ASSERT_TRUE(route_to("load_flight_plan", load("", route), earlier)) << c.name;
        ASSERT_TRUE(state().pending_route) << c.name;
        ASSERT_TRUE(route_to("load_flight_plan", c.newer, sender_)) << c.name;
        continue_route_load(WorkBudget::unlimited());

        ASSERT_EQ(sent_datagrams().size(), 2u) << c.name;
        EXPECT_EQ(sent_datagrams()[0].to, earlier) << c.name;
        const auto replaced = nlohmann::json::parse(sent_datagrams()[0].bytes);
        EXPECT_EQ(replaced["ok"], false) << c.name;
        EXPECT_EQ(replaced["detail"], std::string(kRouteReplaced)) << c.name;
        EXPECT_EQ(sent_datagrams()[1].to, sender_) << c.name;
        EXPECT_EQ(nlohmann::json::parse(sent_datagrams()[1].bytes)["ok"], c.newer_ok) << c.name;
        EXPECT_EQ(simhost::fms_entries(kPrimary).size(), c.entries_after) << c.name;
        EXPECT_FALSE(state().pending_route) << c.name;
    }
}

// Through the tick, as a pilot's request arrives: answered in the tick that received it when the
// lookups fit its budget, on later ticks against a database of X-Plane's size.
TEST_F(DirectPathTest, TheTickAnswersSmallRoutesAtOnceAndLargeOnesLater) {
    const std::string route = std::string(kSeaJson) + "," + kWp1Json + "," + kPaeJson;
    auto ticks_to_answer = [&] {
        sent_datagrams().clear();
        handle_datagram(load("", route), sender_);
        for (int tick = 1; tick <= 2000; ++tick) {
            simhost::tick();
            simhost::advance(0.05);
            for (const SentDatagram& d : sent_datagrams())
                if (d.bytes.find("command_ack") != std::string::npos) return tick;
        }
        return 0;
    };
    EXPECT_EQ(ticks_to_answer(), 1);
    // 100,000 entries: each waypoint's search alone reads them all.
    simhost::add_generated_navaids(100'000);
    EXPECT_GT(ticks_to_answer(), 1);
    EXPECT_EQ(simhost::fms_entries(kPrimary).size(), 3u);
    EXPECT_EQ(simhost::fms_entries(kPrimary)[2].ref, pae_);
}

// ---- the approach path and pending guidance ----

constexpr const char* kApproachMembers =
    R"("approachAirport":"KPDX","approachProcedure":"I10R","approachRunway":"RW10R")";
constexpr const char* kPdxJson = R"({"id":"KPDX","latitude":45.588,"longitude":-122.597,"type":"airport"})";

class ApproachPathTest : public FlightPlanTest {
protected:
    void SetUp() override {
        FlightPlanTest::SetUp();
        write_cycle("2401");
        simhost::add_navaid(navaid(xplm_Nav_Airport, "KSEA", 47.449f, -122.309f));
        simhost::add_navaid(navaid(xplm_Nav_Airport, "KPDX", 45.588f, -122.597f));
        craaf_ = simhost::add_navaid(navaid(xplm_Nav_Fix, "CRAAF", 45.6f, -122.3f));
        ziggy_ = simhost::add_navaid(navaid(xplm_Nav_Fix, "ZIGGY", 45.59f, -122.45f));
        runway_ = simhost::add_navaid(navaid(xplm_Nav_Fix, "RW10R", 45.595f, -122.57f));
        start_plugin();
        simhost::set_fms_entries(kPrimary, {entry("OLD", 1, 1)});
    }

    bool handle_approach(const std::string& extra = "") {
        std::string members = kApproachMembers;
        if (!extra.empty()) members += "," + extra;
        return handle(load(members, std::string(kSeaJson) + "," + kPdxJson));
    }

    // The simulator knows the procedure: it names it when the plan is read back, and builds its
    // legs into the approach plan three flight-loop calls after the load.
    static void simulator_accepts() {
        ASSERT_TRUE(simhost::add_procedure({"KPDX", "I10R", "RW10R", "", {"CRAAF", "ZIGGY", "RW10R", "CRAAF"}}));
    }

    // The legs as the simulator builds them, for tests that shape the plans themselves (after the
    // simulator's own legs have arrived, so that they are not overwritten).
    void procedure_legs_appear(XPLMNavFlightPlan plan) const {
        simhost::set_fms_entries(plan, {entry("CRAAF", 45.6f, -122.3f, craaf_), entry("ZIGGY", 45.59f, -122.45f, ziggy_),
                                        entry("RW10R", 45.595f, -122.57f, runway_),
                                        entry("CRAAF", 45.6f, -122.3f, craaf_)});
    }

    // Flight-loop calls at 20 per second of virtual time.
    static void ticks(int n) {
        for (int i = 0; i < n; ++i) {
            simhost::tick();
            simhost::advance(0.05);
        }
    }

    XPLMNavRef craaf_ = XPLM_NAV_NOT_FOUND;
    XPLMNavRef ziggy_ = XPLM_NAV_NOT_FOUND;
    XPLMNavRef runway_ = XPLM_NAV_NOT_FOUND;
};

TEST_F(ApproachPathTest, AiracUnreadableRefusesAndRegisters) {
    std::filesystem::remove_all(root_ / "Custom Data");
    ASSERT_TRUE(handle_approach());
    const Ack ack = only_ack();
    EXPECT_FALSE(ack.ok);
    EXPECT_EQ(ack.detail, kAiracUnreadable);
    EXPECT_THAT(simhost::fms_loaded_texts(), IsEmpty());
    EXPECT_EQ(simhost::fms_entries(kPrimary).size(), 1u);
    EXPECT_THAT(log_lines_without_clients(), IsEmpty());
    EXPECT_EQ(telemetry_clients().size(), 1u);
}

// A navigation file without a cycle is read once, not for every request (a 200 MB airway file
// took 0.3 s of the simulator's frame); a file that appears or is written again is read anew.
TEST_F(ApproachPathTest, TheCycleIsSearchedOnceUntilAFileChanges) {
    std::filesystem::remove_all(root_ / "Custom Data");
    const auto airways = root_ / "Resources" / "default data" / "earth_awy.dat";
    std::filesystem::create_directories(airways.parent_path());
    std::ofstream(airways, std::ios::binary) << std::string(300000, 'x') << "\nno cycle in here\n";
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(handle_approach());
        EXPECT_EQ(only_ack().detail, kAiracUnreadable);
    }
    EXPECT_EQ(state().airac_cycle.searches(), 1);

    write_cycle("2401");
    ASSERT_TRUE(handle_approach());
    EXPECT_NE(only_ack().detail, kAiracUnreadable);
    EXPECT_EQ(state().airac_cycle.searches(), 2);
    ASSERT_TRUE(handle_approach());
    EXPECT_EQ(state().airac_cycle.searches(), 2);
    EXPECT_THAT(simhost::fms_loaded_texts(), Contains(HasSubstr("CYCLE 2401\n")));

    // Written again (its time moved on explicitly: some file systems keep whole seconds).
    const auto cycle_file = root_ / "Custom Data" / "cycle_info.txt";
    std::ofstream(cycle_file, std::ios::binary) << "AIRAC cycle    : 2402\n";
    std::filesystem::last_write_time(cycle_file,
                                     std::filesystem::last_write_time(cycle_file) + std::chrono::seconds(5));
    ASSERT_TRUE(handle_approach());
    EXPECT_EQ(state().airac_cycle.searches(), 3);
    EXPECT_THAT(simhost::fms_loaded_texts(), Contains(HasSubstr("CYCLE 2402\n")));
}

TEST_F(ApproachPathTest, PlanTextLoadedAndRefusalReported) {
    ASSERT_TRUE(handle_approach(R"("directToIdentifier":"ZIGGY","directToLatitude":45.59,"directToLongitude":-122.45)"));
    const Ack ack = only_ack();
    EXPECT_FALSE(ack.ok);
    EXPECT_EQ(ack.detail,
              "X-Plane did not accept I10R for KPDX. Confirm the simulator AIRAC contains this published approach. "
              "The earlier flight plan was kept.");
    // The route with its approach, then the plan from before the request loaded back.
    ASSERT_EQ(simhost::fms_loaded_texts().size(), 2u);
    EXPECT_EQ(simhost::fms_loaded_texts()[0],
              "I\n1100 Version\nCYCLE 2401\nADEP KSEA\nADES KPDX\nDESRWY RW10R\nAPP I10R\nNUMENR 2\n"
              "1 KSEA ADEP 0.000000 47.449000 -122.309000\n1 KPDX ADES 0.000000 45.588000 -122.597000\n");
    EXPECT_THAT(log_lines_without_clients(), IsEmpty());
    EXPECT_EQ(telemetry_clients().size(), 1u);
    EXPECT_FALSE(state().pending_guidance);  // nothing is queued for a refused import
}

// A refused approach costs the pilot nothing: the plan from before the request is loaded back (or
// cleared again when there was none), and the answer says so only when it is.
TEST_F(ApproachPathTest, ARefusedApproachKeepsTheEarlierPlan) {
    struct Case {
        const char* name;
        std::vector<simhost::FmsEntry> earlier;
        bool kept;
    };
    const XPLMNavRef sea = simhost::add_navaid(navaid(xplm_Nav_VOR, "SEA", 47.435f, -122.31f));
    const Case cases[] = {
        {"ARoute", {entry("SEA", 47.435f, -122.31f, sea, xplm_Nav_VOR), entry("WP1", 47.6f, -122.4f, XPLM_NAV_NOT_FOUND), entry("SEA", 47.435f, -122.31f, sea, xplm_Nav_VOR)}, true},
        {"NoPlan", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        simhost::set_fms_entries(kPrimary, c.earlier);
        std::vector<std::pair<std::string, XPLMNavRef>> before;
        for (const simhost::FmsEntry& e : simhost::fms_entries(kPrimary)) before.emplace_back(e.id, e.ref);
        ASSERT_TRUE(handle_approach());
        const Ack ack = only_ack();
        EXPECT_FALSE(ack.ok);
        EXPECT_THAT(ack.detail, ::testing::EndsWith(std::string(kEarlierPlanKept)));
        std::vector<std::pair<std::string, XPLMNavRef>> after;
        for (const simhost::FmsEntry& e : simhost::fms_entries(kPrimary)) after.emplace_back(e.id, e.ref);
        EXPECT_EQ(after, before);
    }
}

// A plan too long to read back whole cannot be restored: the answer does not claim it was.
TEST_F(ApproachPathTest, AnEarlierPlanThatCannotBeReadBackIsNotClaimedKept) {
    simhost::set_fms_entries(kPrimary, {entry("OLD", 1, 1, XPLM_NAV_NOT_FOUND)});
    // The simulator's answer for the plan before the load (the load itself replaces it).
    simhost::set_fms_saved_text("I\n1100 Version\nNUMENR 1\n" + std::string(40'000, ' '));
    ASSERT_TRUE(handle_approach());
    const Ack ack = only_ack();
    EXPECT_FALSE(ack.ok);
    EXPECT_EQ(ack.detail,
              "X-Plane did not accept I10R for KPDX. Confirm the simulator AIRAC contains this published approach.");
}

TEST_F(ApproachPathTest, EmptyReadBackIsARefusal) {
    simhost::set_fms_saved_text("");
    ASSERT_TRUE(handle_approach());
    EXPECT_FALSE(only_ack().ok);
}

TEST_F(ApproachPathTest, QueuedGuidanceWaitsASecondThenResolvesOnceReferencesAreRead) {
    simulator_accepts();
    ASSERT_TRUE(handle_approach(
        R"("directToIdentifier":"ZIGGY","directToLatitude":45.59,"directToLongitude":-122.45,)"
        R"("activeLegToIdentifier":"RW10R","activeLegToLatitude":45.595,"activeLegToLongitude":-122.57,)"
        R"("approachAltitudeConstraints":[{"id":"CRAAF","lat":45.6,"lon":-122.3,"altitudeFt":4000},)"
        R"({"id":"ZIGGY","lat":45.59,"lon":-122.45,"altitudeFt":2500.4,"restriction":"at"}])"));
    const Ack ack = only_ack();
    EXPECT_TRUE(ack.ok);
    EXPECT_EQ(ack.detail,
              "Loaded Corvisk route: 2 waypoints into the primary FMS with I10R. Queued 2 published VNAV altitude "
              "targets. Direct-to ZIGGY queued until the simulator procedure plan resolves.");
    ASSERT_TRUE(state().pending_guidance);

    // The legs arrive after three calls (0.1 s), but nothing happens for a second.
    ticks(20);  // up to 0.95 s
    ASSERT_EQ(simhost::fms_entries(kApproach).size(), 4u);
    ASSERT_TRUE(state().pending_guidance);
    EXPECT_EQ(simhost::fms_direct_to_entry(kApproach), -1);

    // At 1 s the targets are found by identifier and place; the legs' references, a second after
    // they arrived, come 0.1 s later, and with them the altitudes.
    simhost::clear_log();
    ticks(1);
    EXPECT_EQ(simhost::fms_direct_to_entry(kApproach), 1);
    EXPECT_EQ(destination(kApproach), 2);  // the active leg set after the direct-to
    EXPECT_EQ(displayed(kApproach), 2);
    ASSERT_TRUE(state().pending_guidance);
    EXPECT_THAT(state().pending_guidance->constraint_applied, ElementsAre(false, false));
    ticks(2);
    EXPECT_FALSE(state().pending_guidance);
    std::vector<int> altitudes;
    for (const auto& e : simhost::fms_entries(kApproach)) altitudes.push_back(e.altitude_ft);
    EXPECT_THAT(altitudes, ElementsAre(4000, 2500, 0, 4000));
    EXPECT_THAT(simhost::log_lines(),
                ElementsAre("[Corvisk] Activated simulator direct-to ZIGGY after procedure import.",
                            "[Corvisk] Restored simulator active leg to RW10R after procedure import."));
}

// The approach is named in the read-back whenever the destination airport is the approach's, also
// for a route that ends elsewhere; only a procedure the simulator does not know is refused.
TEST_F(ApproachPathTest, TheAnswerFollowsTheReadBackWhereverTheRouteEnds) {
    constexpr const char* kCraafJson = R"({"id":"CRAAF","latitude":45.6,"longitude":-122.3})";
    struct Case {
        const char* name;
        std::string waypoints;
        bool known;
    };
    // Unknown first: the simulator keeps a procedure once it is added.
    const Case cases[] = {
        {"EndsAtAFixUnknownProcedure", std::string(kSeaJson) + "," + kCraafJson, false},
        {"EndsAtTheAirport", std::string(kSeaJson) + "," + kPdxJson, true},
        {"EndsAtAFix", std::string(kSeaJson) + "," + kCraafJson, true},
    };
    for (const Case& c : cases) {
        if (c.known) simulator_accepts();
        ASSERT_TRUE(handle(load(kApproachMembers, c.waypoints))) << c.name;
        const Ack ack = only_ack();
        EXPECT_EQ(ack.ok, c.known) << c.name << ": " << ack.detail;
        if (c.known) {
            EXPECT_EQ(ack.detail,
                      "Loaded Corvisk route: 2 waypoints into the primary FMS with I10R. Guidance was not "
                      "activated.")
                << c.name;
            EXPECT_THAT(simhost::fms_saved_text(), HasSubstr("ADES KPDX\nDESRWY RW10R\nAPP I10R\n")) << c.name;
        } else {
            EXPECT_EQ(ack.detail,
                      "X-Plane did not accept I10R for KPDX. Confirm the simulator AIRAC contains this "
                      "published approach. The earlier flight plan was kept.")
                << c.name;
        }
    }
}

// Whatever the plug-in's rate, queued guidance waits a second of simulator time after the load,
// and then resolves within the next half second.
class QueuedGuidanceRateTest : public FlightPlanTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        FlightPlanTest::SetUp();
        write_loopback_config("rate_hz = " + std::to_string(GetParam()) + "\n");
        write_cycle("2401");
        simhost::add_navaid(navaid(xplm_Nav_Airport, "KSEA", 47.449f, -122.309f));
        simhost::add_navaid(navaid(xplm_Nav_Airport, "KPDX", 45.588f, -122.597f));
        simhost::add_navaid(navaid(xplm_Nav_Fix, "CRAAF", 45.6f, -122.3f));
        simhost::add_navaid(navaid(xplm_Nav_Fix, "ZIGGY", 45.59f, -122.45f));
        start_plugin();
        ASSERT_TRUE(simhost::add_procedure({"KPDX", "I10R", "RW10R", "", {"CRAAF", "ZIGGY"}}));
    }
};

TEST_P(QueuedGuidanceRateTest, WaitsASecondOfSimulatorTime) {
    const std::int64_t loaded_ns = simhost::clock_ns();
    ASSERT_TRUE(
        handle(load(std::string(kApproachMembers) +
                        R"(,"directToIdentifier":"ZIGGY","directToLatitude":45.59,"directToLongitude":-122.45,)"
                        R"("approachAltitudeConstraints":[{"id":"CRAAF","lat":45.6,"lon":-122.3,"altitudeFt":4000}])",
                    std::string(kSeaJson) + "," + kPdxJson)));
    ASSERT_TRUE(only_ack().ok);
    // Just short of a second: the legs are there, guidance is not.
    simhost::run(0.99);
    ASSERT_LT(simhost::clock_ns() - loaded_ns, kPendingGuidanceDelayNs);
    ASSERT_EQ(simhost::fms_entries(kApproach).size(), 2u);
    EXPECT_TRUE(state().pending_guidance);
    EXPECT_EQ(simhost::fms_direct_to_entry(kApproach), -1);
    EXPECT_EQ(simhost::fms_entries(kApproach)[0].altitude_ft, 0);

    simhost::run(1.5);
    EXPECT_FALSE(state().pending_guidance);
    EXPECT_EQ(simhost::fms_direct_to_entry(kApproach), 1);
    EXPECT_EQ(simhost::fms_entries(kApproach)[0].altitude_ft, 4000);
}

INSTANTIATE_TEST_SUITE_P(Rates, QueuedGuidanceRateTest, ::testing::Values(60, 5, 120),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "Hz"; });

TEST_F(ApproachPathTest, PlanTwoBeforePlanZeroAndIndexZeroNotAnActiveLeg) {
    simulator_accepts();
    // The direct-to fix stands in both plans; the active leg's end only first in plan 2 and
    // nowhere else.
    ASSERT_TRUE(simhost::set_procedure_delay(0));  // the legs arrive with the load; the test shapes them
    ASSERT_TRUE(handle_approach(
        R"("directToIdentifier":"ZIGGY","directToLatitude":45.59,"directToLongitude":-122.45)"));
    simhost::set_fms_entries(kPrimary, {entry("KSEA", 47.449f, -122.309f, 0), entry("ZIGGY", 45.59f, -122.45f, ziggy_)});
    simhost::set_fms_entries(kApproach, {entry("CRAAF", 45.6f, -122.3f, craaf_), entry("ZIGGY", 45.59f, -122.45f, ziggy_)});
    ticks(21);  // a second
    EXPECT_EQ(simhost::fms_direct_to_entry(kApproach), 1);
    EXPECT_EQ(simhost::fms_direct_to_entry(kPrimary), -1);

    simhost::clear_log();
    ASSERT_TRUE(
        handle_approach(R"("activeLegToIdentifier":"CRAAF","activeLegToLatitude":45.6,"activeLegToLongitude":-122.3)"));
    simhost::set_fms_entries(kApproach,
                             {entry("CRAAF", 45.6f, -122.3f, craaf_), entry("ZIGGY", 45.59f, -122.45f, ziggy_)});
    simhost::set_fms_entries(kPrimary, {entry("CRAAF", 45.6f, -122.3f, craaf_)});
    // Attempts go on until the give-up time, however many calls that takes.
    ticks(static_cast<int>(kPendingGuidanceGiveUpNs / 50'000'000));
    EXPECT_TRUE(state().pending_guidance);
    EXPECT_EQ(log_lines_without_clients().size(), 1u);  // the summary only
    ticks(1);
    EXPECT_FALSE(state().pending_guidance);
    EXPECT_THAT(log_lines_without_clients(),
                ElementsAre("[Corvisk] Loaded Corvisk route: 2 waypoints into the primary FMS with I10R. Active leg to "
                            "CRAAF queued until the simulator procedure plan resolves.",
                            "[Corvisk] Procedure import completed, but active leg to CRAAF was not available in the "
                            "simulator procedure plan."));
}

TEST_F(ApproachPathTest, ClosingLineNamesTheFirstMissingThing) {
    struct Case {
        const char* name;
        std::string members;
        const char* line;
    };
    const std::string constraint = R"({"id":"NOPE","lat":40,"lon":-100,"altitudeFt":3000})";
    const Case cases[] = {
        {"DirectToBeforeActiveLeg",
         R"("directToIdentifier":"NOPE","directToLatitude":1,"directToLongitude":1,)"
         R"("activeLegToIdentifier":"NADA","activeLegToLatitude":1,"activeLegToLongitude":1)",
         "[Corvisk] Procedure import completed, but direct-to NOPE was not available in the simulator procedure plan."},
        {"OneConstraint", R"("approachAltitudeConstraints":[)" + constraint + "]",
         "[Corvisk] Procedure import completed, but 1 published altitude constraint was not exposed by the simulator "
         "procedure plan."},
        {"ThreeConstraints",
         R"("approachAltitudeConstraints":[{"id":"CRAAF","lat":45.6,"lon":-122.3,"altitudeFt":4000},)" + constraint +
             R"(,{"id":"N2","lat":41,"lon":-100,"altitudeFt":3000},{"id":"N3","lat":42,"lon":-100,"altitudeFt":3000},)" +
             // A plain lat/lon point at the fix cannot take an altitude: not exposed either.
             R"({"id":"PLAIN","lat":44,"lon":-100,"altitudeFt":3000}])",
         "[Corvisk] Procedure import completed, but 4 published altitude constraints were not exposed by the "
         "simulator procedure plan."},
    };
    for (const Case& c : cases) {
        simulator_accepts();
        ASSERT_TRUE(simhost::set_procedure_delay(0));
        ASSERT_TRUE(handle_approach(c.members)) << c.name;
        EXPECT_TRUE(only_ack().ok) << c.name;
        procedure_legs_appear(kApproach);
        simhost::set_fms_entries(kPrimary, {entry("PLAIN", 44, -100, XPLM_NAV_NOT_FOUND)});
        simhost::clear_log();
        ticks(static_cast<int>(kPendingGuidanceGiveUpNs / 50'000'000) + 1);
        EXPECT_FALSE(state().pending_guidance) << c.name;
        EXPECT_THAT(log_lines_without_clients(), ElementsAre(c.line)) << c.name;
    }
}

TEST_F(ApproachPathTest, AConstraintIsWrittenOnceWhileATargetKeepsTheRecord) {
    simulator_accepts();
    ASSERT_TRUE(handle_approach(
        R"("directToIdentifier":"NOPE","directToLatitude":1,"directToLongitude":1,)"
        R"("approachAltitudeConstraints":[{"id":"ZIGGY","lat":45.59,"lon":-122.45,"altitudeFt":2500}])"));
    ticks(24);  // the legs' references read a second after they arrive
    ASSERT_TRUE(state().pending_guidance);
    EXPECT_EQ(simhost::fms_entries(kApproach)[1].altitude_ft, 2500);
    // The pilot changes it; later attempts leave it alone.
    procedure_legs_appear(kApproach);
    ticks(5);
    EXPECT_EQ(simhost::fms_entries(kApproach)[1].altitude_ft, 0);
    EXPECT_TRUE(state().pending_guidance->constraint_applied[0]);
}

TEST_F(ApproachPathTest, ANewRequestDiscardsTheQueue) {
    simulator_accepts();
    ASSERT_TRUE(handle_approach(R"("directToIdentifier":"ZIGGY","directToLatitude":45.59,"directToLongitude":-122.45)"));
    ASSERT_TRUE(state().pending_guidance);
    ASSERT_TRUE(handle(load("", std::string(kSeaJson) + "," + kPdxJson)));
    EXPECT_FALSE(state().pending_guidance);
    simhost::clear_log();
    ticks(20);  // the simulator's legs arrive all the same
    ASSERT_EQ(simhost::fms_entries(kApproach).size(), 4u);
    EXPECT_EQ(simhost::fms_direct_to_entry(kApproach), -1);
    EXPECT_THAT(log_lines_without_clients(), IsEmpty());
}

TEST_F(ApproachPathTest, NothingToQueueQueuesNothing) {
    simulator_accepts();
    ASSERT_TRUE(handle_approach());
    const Ack ack = only_ack();
    EXPECT_EQ(ack.detail, "Loaded Corvisk route: 2 waypoints into the primary FMS with I10R. Guidance was not activated.");
    EXPECT_FALSE(state().pending_guidance);
}

// ---- an X-Plane without the FMS functions ----

TEST_F(FlightPlanTest, WithoutTheFmsFunctionsTheRouteIsRefusedAndTelemetryGoesOn) {
    ASSERT_TRUE(simhost::withhold_function("XPLMLoadFMSFlightPlan"));
    start_plugin();
    ASSERT_TRUE(handle(load("", std::string(kSeaJson) + "," + kPaeJson)));
    const Ack ack = only_ack();
    EXPECT_FALSE(ack.ok);
    EXPECT_EQ(ack.detail, kFmsUnavailable);
    simhost::tick();
    EXPECT_FALSE(sent_datagrams().empty());  // telemetry
}

}  // namespace
}  // namespace corvisk::testing
