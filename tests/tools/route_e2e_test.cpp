// The built corvisk-cli loading routes into a fake plug-in socket held by the test, on 127.0.0.1.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_process.h"

namespace corvisk::cli {
namespace {

using namespace test;

constexpr std::string_view kAck = R"({"type":"corvisk.sim.command_ack","ok":true,"detail":"Flight plan loaded."})";

TEST(RouteEndToEnd, SendsTheRouteAndPrintsTheAcknowledgement) {
    LoopbackSocket plugin;
    ASSERT_TRUE(plugin.bind_loopback(0));
    CliProcess cli({"route", "KSEA:47.449,-122.309:airport", "SEA:47.435,-122.310:vor", "KPDX:45.588,-122.597:airport",
                    "--approach", "KPDX/I10R/RW10R", "--direct-to", "SEA", "--plugin", plugin_option(plugin)});
    ASSERT_TRUE(cli.started());

    const auto command = plugin.receive(3000ms);
    ASSERT_TRUE(command.has_value()) << cli.err();
    EXPECT_EQ(command->first, R"({"type":"corvisk.sim.load_flight_plan","waypoints":[)"
                              R"({"id":"KSEA","latitude":47.449,"longitude":-122.309,"type":"airport"},)"
                              R"({"id":"SEA","latitude":47.435,"longitude":-122.31,"type":"vor"},)"
                              R"({"id":"KPDX","latitude":45.588,"longitude":-122.597,"type":"airport"}],)"
                              R"("approachAirport":"KPDX","approachProcedure":"I10R","approachRunway":"RW10R",)"
                              R"("directToIdentifier":"SEA","directToLatitude":47.435,"directToLongitude":-122.31})");

    plugin.send_to_loopback(command->second, kAck);
    EXPECT_EQ(cli.wait_for_exit(5s), 0) << cli.err();
    EXPECT_EQ(cli.out(), "ok: Flight plan loaded.\n");
    EXPECT_TRUE(cli.err().empty()) << cli.err();
}

// From a file given by name or on standard input: its route and its approach.
TEST(RouteEndToEnd, SendsTheRouteOfAFlightPlanFile) {
    const std::string path = std::string(CORVISK_TOOLS_FIXTURES) + "/approach_1100.fms";
    for (const bool from_stdin : {false, true}) {
        LoopbackSocket plugin;
        ASSERT_TRUE(plugin.bind_loopback(0));
        CliProcess cli(
            {"route", "--fms", from_stdin ? "-" : path, "--active-leg", "BTG", "--plugin", plugin_option(plugin)},
            from_stdin ? path : std::string());
        ASSERT_TRUE(cli.started());

        const auto command = plugin.receive(3000ms);
        ASSERT_TRUE(command.has_value()) << cli.err();
        const auto json = nlohmann::json::parse(command->first);
        EXPECT_EQ(json["type"], "corvisk.sim.load_flight_plan");
        ASSERT_EQ(json["waypoints"].size(), 3u);
        EXPECT_EQ(json["waypoints"][1],
                  nlohmann::json::parse(R"({"id":"BTG","latitude":45.747958,"longitude":-122.59175,"type":"vor"})"));
        EXPECT_EQ(json["approachAirport"], "KPDX");
        EXPECT_EQ(json["approachProcedure"], "I10R");
        EXPECT_EQ(json["approachRunway"], "RW10R");
        EXPECT_EQ(json["approachTransition"], "HELNS");
        EXPECT_EQ(json["activeLegToIdentifier"], "BTG");

        plugin.send_to_loopback(command->second, kAck);
        EXPECT_EQ(cli.wait_for_exit(5s), 0) << cli.err();
        EXPECT_EQ(cli.out(), "ok: Flight plan loaded.\n");
    }
}

struct RefusedCase {
    const char* name;
    std::vector<std::string> args;  // after "route"; the fixtures folder is FIXTURES
    int status;
    std::string err_starts;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RouteEndToEndRefuses : public testing::TestWithParam<RefusedCase> {};

// A malformed file is a file failure (exit 1, as send's unreadable file); a route the plug-in
// would refuse is a usage error (exit 2). Either way nothing is sent.
TEST_P(RouteEndToEndRefuses, BeforeSendingAnything) {
    const std::string fixtures = CORVISK_TOOLS_FIXTURES;
    LoopbackSocket plugin;
    ASSERT_TRUE(plugin.bind_loopback(0));
    std::vector<std::string> args{"route"};
    for (std::string arg : GetParam().args) {
        if (const auto at = arg.find("FIXTURES"); at != std::string::npos) arg.replace(at, 8, fixtures);
        args.push_back(arg);
    }
    args.insert(args.end(), {"--plugin", plugin_option(plugin), "--timeout", "0.2"});
    CliProcess cli(args);
    ASSERT_TRUE(cli.started());
    EXPECT_EQ(cli.wait_for_exit(5s), GetParam().status) << cli.err();
    std::string expected = GetParam().err_starts;
    if (const auto at = expected.find("FIXTURES"); at != std::string::npos) expected.replace(at, 8, fixtures);
    EXPECT_TRUE(cli.err().starts_with(expected)) << cli.err();
    EXPECT_TRUE(cli.out().empty()) << cli.out();
    EXPECT_FALSE(plugin.receive(0ms).has_value()) << "something was sent";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RouteEndToEndRefuses,
    testing::Values(RefusedCase{"malformed_file",
                                {"--fms", "FIXTURES/bad_number.fms"},
                                1,
                                "corvisk-cli route: FIXTURES/bad_number.fms:8: latitude '47.43O372' is not a number\n"},
                    RefusedCase{"missing_file",
                                {"--fms", "FIXTURES/missing.fms"},
                                1,
                                "corvisk-cli route: cannot read FIXTURES/missing.fms: No such file or directory\n"},
                    RefusedCase{"direct_to_outside_the_file",
                                {"--fms", "FIXTURES/good_1100.fms", "--direct-to", "BTG"},
                                2,
                                "corvisk-cli route: --direct-to 'BTG': no waypoint of the route is named BTG\n"
                                "usage: corvisk-cli route "},
                    RefusedCase{"one_waypoint",
                                {"KSEA:47.449,-122.309"},
                                2,
                                "corvisk-cli route: a route has 2 to 100 waypoints, not 1\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvisk::cli
