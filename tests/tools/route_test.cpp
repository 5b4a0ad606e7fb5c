// The route command's arguments, its checks of the route, and the bytes of the message it sends.
#include "corvisk-cli/route.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "corvisk-cli/messages.h"

namespace corvisk::cli {
namespace {

using Json = nlohmann::ordered_json;

// The arguments as the command takes them, with the command line's own waypoints.
std::optional<RouteRequest> request_from(const std::vector<std::string_view>& args, std::string& error) {
    const auto parsed = parse_route_args(args, error);
    if (!parsed) return std::nullopt;
    return route_request(*parsed, parsed->waypoints, std::nullopt, error);
}

struct GoodArgsCase {
    const char* name;
    std::vector<std::string_view> args;
    std::string message;  // the JSON the request makes
};

void PrintTo(const GoodArgsCase& c, std::ostream* os) { *os << c.name; }

class RouteArgsAccept : public testing::TestWithParam<GoodArgsCase> {};

TEST_P(RouteArgsAccept, IntoTheCommand) {
    std::string error;
    const auto request = request_from(GetParam().args, error);
    ASSERT_TRUE(request.has_value()) << error;
    EXPECT_EQ(Json::parse(route_message(*request)), Json::parse(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RouteArgsAccept,
    testing::Values(
        GoodArgsCase{"two_waypoints_without_types",
                     {"A1:1,2", "B2:-3.5,4"},
                     R"({"type":"corvisk.sim.load_flight_plan","waypoints":[
                         {"id":"A1","latitude":1,"longitude":2},{"id":"B2","latitude":-3.5,"longitude":4}]})"},
        GoodArgsCase{"approach_and_direct_to",
                     {"KSEA:47.449,-122.309:airport", "SEA:47.435,-122.310:vor", "KPDX:45.588,-122.597:airport",
                      "--approach", "KPDX/I10R/RW10R", "--direct-to", "SEA"},
                     R"({"type":"corvisk.sim.load_flight_plan","waypoints":[
                         {"id":"KSEA","latitude":47.449,"longitude":-122.309,"type":"airport"},
                         {"id":"SEA","latitude":47.435,"longitude":-122.31,"type":"vor"},
                         {"id":"KPDX","latitude":45.588,"longitude":-122.597,"type":"airport"}],
                         "approachAirport":"KPDX","approachProcedure":"I10R","approachRunway":"RW10R",
                         "directToIdentifier":"SEA","directToLatitude":47.435,"directToLongitude":-122.31})"},
        GoodArgsCase{"every_option_in_both_forms",
                     {"--approach=KPDX/I10R/RW10R/HELNS", "KSEA:47.449,-122.309", "BTG:45.748,-122.592:vor",
                      "--constraint", "HELNS:45.6,-122.4:2500:at", "--constraint=FOOBR:45.59,-122.5:1800",
                      "--active-leg=BTG", "KPDX:45.588,-122.597"},
                     R"({"type":"corvisk.sim.load_flight_plan","waypoints":[
                         {"id":"KSEA","latitude":47.449,"longitude":-122.309},
                         {"id":"BTG","latitude":45.748,"longitude":-122.592,"type":"vor"},
                         {"id":"KPDX","latitude":45.588,"longitude":-122.597}],
                         "approachAirport":"KPDX","approachProcedure":"I10R","approachRunway":"RW10R",
                         "approachTransition":"HELNS","approachAltitudeConstraints":[
                         {"id":"HELNS","latitude":45.6,"longitude":-122.4,"altitudeFt":2500,"restriction":"at"},
                         {"id":"FOOBR","latitude":45.59,"longitude":-122.5,"altitudeFt":1800}],
                         "activeLegToIdentifier":"BTG","activeLegToLatitude":45.748,"activeLegToLongitude":-122.592})"},
        // A type keeps its colons; punctuation in an identifier with a letter is the plug-in's to drop.
        GoodArgsCase{"type_with_colons_and_identifier_with_punctuation",
                     {"RW-10:0,0:user:fix", "+45.8_-122.6:45.8,-122.6:coordinate"},
                     R"({"type":"corvisk.sim.load_flight_plan","waypoints":[
                         {"id":"RW-10","latitude":0,"longitude":0,"type":"user:fix"},
                         {"id":"+45.8_-122.6","latitude":45.8,"longitude":-122.6,"type":"coordinate"}]})"},
        GoodArgsCase{"the_corners_of_the_globe",
                     {"N:90,-180", "S:-90,180"},
                     R"({"type":"corvisk.sim.load_flight_plan","waypoints":[
                         {"id":"N","latitude":90,"longitude":-180},{"id":"S","latitude":-90,"longitude":180}]})"},
        GoodArgsCase{"the_last_of_a_repeated_option_wins",
                     {"A:1,1", "B:2,2", "--direct-to", "A", "--direct-to", "B", "--approach", "X/Y/Z", "--approach",
                      "KPDX/R10R/RW10R"},
                     R"({"type":"corvisk.sim.load_flight_plan","waypoints":[
                         {"id":"A","latitude":1,"longitude":1},{"id":"B","latitude":2,"longitude":2}],
                         "approachAirport":"KPDX","approachProcedure":"R10R","approachRunway":"RW10R",
                         "directToIdentifier":"B","directToLatitude":2,"directToLongitude":2})"},
        // A round trip passes its airport twice: the first is the one named.
        GoodArgsCase{"a_repeated_identifier_names_its_first_waypoint",
                     {"KSEA:47.449,-122.309", "SEA:47.435,-122.31", "KSEA:47.45,-122.3", "--direct-to", "KSEA"},
                     R"({"type":"corvisk.sim.load_flight_plan","waypoints":[
                         {"id":"KSEA","latitude":47.449,"longitude":-122.309},
                         {"id":"SEA","latitude":47.435,"longitude":-122.31},
                         {"id":"KSEA","latitude":47.45,"longitude":-122.3}],
                         "directToIdentifier":"KSEA","directToLatitude":47.449,"directToLongitude":-122.309})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RouteArgs, TakesTheExchangeOptionsAndTheLargestRoute) {
    std::vector<std::string> texts;
    for (int i = 0; i < 100; ++i) texts.push_back("W" + std::to_string(i) + ":" + std::to_string(i * 0.5) + ",1");
    std::vector<std::string_view> args(texts.begin(), texts.end());
    args.insert(args.end(), {"--plugin", "127.0.0.1:49070", "--timeout", "0.5"});
    std::string error;
    const auto parsed = parse_route_args(args, error);
    ASSERT_TRUE(parsed.has_value()) << error;
    EXPECT_EQ(parsed->exchange.plugin, (Endpoint{0x7F000001u, 49070}));
    EXPECT_EQ(parsed->exchange.timeout_seconds, 0.5);
    const auto request = route_request(*parsed, parsed->waypoints, std::nullopt, error);
    ASSERT_TRUE(request.has_value()) << error;
    ASSERT_EQ(request->waypoints.size(), 100u);
    EXPECT_EQ(request->waypoints[99].point.id, "W99");
    EXPECT_EQ(request->waypoints[99].point.latitude, 49.5);
}

TEST(RouteArgs, AFileLeavesTheWaypointsToIt) {
    std::string error;
    const std::vector<std::string_view> args{"--fms", "-", "--direct-to", "SEA"};
    const auto parsed = parse_route_args(args, error);
    ASSERT_TRUE(parsed.has_value()) << error;
    EXPECT_EQ(parsed->fms_file, "-");
    EXPECT_TRUE(parsed->waypoints.empty());
    EXPECT_EQ(parsed->direct_to, "SEA");
}

// The file's approach counts unless --approach names another; the file's route is checked as a
// command line's is.
TEST(RouteRequest, TheApproachOptionReplacesTheFiles) {
    const std::vector<RouteWaypoint> waypoints{{{"KSEA", 47.449, -122.309}, "airport"},
                                               {{"KPDX", 45.588, -122.597}, "airport"}};
    const RouteApproach from_file{"KPDX", "I10R", "RW10R", "HELNS"};
    std::string error;

    const std::vector<std::string_view> plain{"--fms", "plan.fms"};
    const auto kept = route_request(parse_route_args(plain, error).value(), waypoints, from_file, error);
    ASSERT_TRUE(kept.has_value()) << error;
    ASSERT_TRUE(kept->approach.has_value());
    EXPECT_EQ(kept->approach->procedure, "I10R");
    EXPECT_EQ(kept->approach->transition, "HELNS");

    const std::vector<std::string_view> replaced{"--fms", "plan.fms", "--approach", "KPDX/R28L/RW28L"};
    const auto other = route_request(parse_route_args(replaced, error).value(), waypoints, from_file, error);
    ASSERT_TRUE(other.has_value()) << error;
    ASSERT_TRUE(other->approach.has_value());
    EXPECT_EQ(other->approach->procedure, "R28L");
    EXPECT_EQ(other->approach->runway, "RW28L");
    EXPECT_EQ(other->approach->transition, std::nullopt);

    const std::vector<std::string_view> direct{"--fms", "plan.fms", "--direct-to", "SEA"};
    EXPECT_FALSE(route_request(parse_route_args(direct, error).value(), waypoints, from_file, error).has_value());
    EXPECT_EQ(error, "--direct-to 'SEA': no waypoint of the route is named SEA");

    EXPECT_FALSE(route_request(parse_route_args(plain, error).value(), {waypoints[0]}, from_file, error).has_value());
    EXPECT_EQ(error, "a route has 2 to 100 waypoints, not 1");
}

struct BadArgsCase {
    const char* name;
    std::vector<std::string_view> args;
    std::string_view error_mentions;
};

void PrintTo(const BadArgsCase& c, std::ostream* os) { *os << c.name; }

class RouteArgsReject : public testing::TestWithParam<BadArgsCase> {};

TEST_P(RouteArgsReject, WithAReason) {
    std::string error;
    EXPECT_FALSE(request_from(GetParam().args, error).has_value());
    EXPECT_NE(error.find(GetParam().error_mentions), std::string::npos) << error;
}

std::vector<std::string_view> many_waypoints(std::size_t count) {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> made;
        for (int i = 0; i < 101; ++i) made.push_back("W" + std::to_string(i) + ":1,1");
        return made;
    }();
    return {texts.begin(), texts.begin() + static_cast<std::ptrdiff_t>(count)};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RouteArgsReject,
    testing::Values(
        BadArgsCase{"nothing", {}, "give the route's waypoints as ID:LAT,LON[:TYPE], or --fms FILE"},
        BadArgsCase{"waypoints_and_a_file", {"A:1,1", "B:2,2", "--fms", "plan.fms"}, "not both"},
        BadArgsCase{"one_waypoint", {"A:1,1"}, "a route has 2 to 100 waypoints, not 1"},
        BadArgsCase{"too_many_waypoints", many_waypoints(101), "a route has 2 to 100 waypoints, not 101"},
        BadArgsCase{"no_coordinates", {"KSEA", "B:2,2"}, "waypoint 'KSEA': give ID:LAT,LON[:TYPE]"},
        BadArgsCase{"one_coordinate", {"KSEA:47.4", "B:2,2"}, "waypoint 'KSEA:47.4'"},
        BadArgsCase{"coordinate_not_a_number", {"KSEA:47.4,west", "B:2,2"}, "waypoint 'KSEA:47.4,west'"},
        BadArgsCase{"coordinate_infinite", {"KSEA:inf,1", "B:2,2"}, "waypoint 'KSEA:inf,1'"},
        BadArgsCase{"empty_type", {"KSEA:1,2:", "B:2,2"}, "waypoint 'KSEA:1,2:'"},
        BadArgsCase{
            "latitude_too_far_north", {"A:1,1", "B:90.5,2"}, "waypoint 2 (B): latitude 90.5 is outside -90..90"},
        BadArgsCase{"longitude_too_far_west",
                    {"A:1,-180.01", "B:2,2"},
                    "waypoint 1 (A): longitude -180.01 is outside -180..180"},
        BadArgsCase{"identifier_without_letters", {"A:1,1", "_.:2,2"}, "the identifier '_.' has no letter or digit"},
        BadArgsCase{"empty_identifier", {":1,1", "B:2,2"}, "the identifier '' has no letter or digit"},
        BadArgsCase{"direct_to_elsewhere",
                    {"A:1,1", "B:2,2", "--direct-to", "C"},
                    "--direct-to 'C': no waypoint of the route is named C"},
        BadArgsCase{"active_leg_elsewhere",
                    {"A:1,1", "B:2,2", "--active-leg", "a"},
                    "--active-leg 'a': no waypoint of the route is named a"},
        BadArgsCase{"direct_to_empty", {"A:1,1", "B:2,2", "--direct-to="}, "--direct-to needs the identifier"},
        BadArgsCase{"approach_without_runway",
                    {"A:1,1", "B:2,2", "--approach", "KPDX/I10R"},
                    "--approach 'KPDX/I10R': give AIRPORT/PROCEDURE/RUNWAY[/TRANSITION]"},
        BadArgsCase{"approach_empty_part", {"A:1,1", "B:2,2", "--approach", "KPDX//RW10R"}, "--approach 'KPDX//RW10R'"},
        BadArgsCase{"approach_five_parts", {"A:1,1", "B:2,2", "--approach", "a/b/c/d/e"}, "--approach 'a/b/c/d/e'"},
        BadArgsCase{"constraint_without_altitude",
                    {"A:1,1", "B:2,2", "--constraint", "HELNS:45.6,-122.4"},
                    "--constraint 'HELNS:45.6,-122.4': give ID:LAT,LON:FT[:RESTRICTION]"},
        BadArgsCase{"constraint_altitude_word",
                    {"A:1,1", "B:2,2", "--constraint", "HELNS:45.6,-122.4:high"},
                    "--constraint 'HELNS:45.6,-122.4:high'"},
        BadArgsCase{"constraint_empty_restriction",
                    {"A:1,1", "B:2,2", "--constraint", "HELNS:45.6,-122.4:2500:"},
                    "--constraint 'HELNS:45.6,-122.4:2500:'"},
        BadArgsCase{"constraint_out_of_range",
                    {"A:1,1", "B:2,2", "--constraint", "HELNS:45.6,-222.4:2500"},
                    "--constraint 'HELNS:45.6,-222.4:2500': longitude -222.4 is outside -180..180"},
        BadArgsCase{"fms_without_file", {"--fms"}, "--fms needs a value"},
        BadArgsCase{"timeout_zero", {"A:1,1", "B:2,2", "--timeout", "0"}, "greater than 0"},
        BadArgsCase{"unknown_option", {"A:1,1", "B:2,2", "--runway", "10R"}, "unknown option '--runway'"}),
    [](const auto& info) { return std::string(info.param.name); });

// The exact bytes: the members in a fixed order, numbers in format_number's form, texts escaped.
TEST(RouteMessage, PlainRoute) {
    RouteRequest request;
    request.waypoints = {{{"KSEA", 47.449, -122.309}, "airport"}, {{"KPDX", 45.588, -122.597}, "airport"}};
    EXPECT_EQ(route_message(request), R"({"type":"corvisk.sim.load_flight_plan","waypoints":[)"
                                      R"({"id":"KSEA","latitude":47.449,"longitude":-122.309,"type":"airport"},)"
                                      R"({"id":"KPDX","latitude":45.588,"longitude":-122.597,"type":"airport"}]})");
}

TEST(RouteMessage, WithApproachConstraintsDirectToAndActiveLeg) {
    RouteRequest request;
    request.waypoints = {{{"KSEA", 47.449, -122.309}, "airport"},
                         {{"SEA", 47.435, -122.31}, std::nullopt},
                         {{"KPDX", 45.588, -122.597}, "say \"airport\""}};
    request.approach = RouteApproach{"KPDX", "I10R", "RW10R", "HELNS"};
    request.constraints = {{{"HELNS", 45.6, -122.4}, 2500, "at"}, {{"FOOBR", 45.59, -122.5}, 1800.5, std::nullopt}};
    request.direct_to = RoutePoint{"SEA", 47.435, -122.31};
    request.active_leg = RoutePoint{"KPDX", 45.588, -122.597};
    const std::string text = route_message(request);
    EXPECT_EQ(text, R"({"type":"corvisk.sim.load_flight_plan","waypoints":[)"
                    R"({"id":"KSEA","latitude":47.449,"longitude":-122.309,"type":"airport"},)"
                    R"({"id":"SEA","latitude":47.435,"longitude":-122.31},)"
                    R"({"id":"KPDX","latitude":45.588,"longitude":-122.597,"type":"say \"airport\""}],)"
                    R"("approachAirport":"KPDX","approachProcedure":"I10R","approachRunway":"RW10R",)"
                    R"("approachTransition":"HELNS","approachAltitudeConstraints":[)"
                    R"({"id":"HELNS","latitude":45.6,"longitude":-122.4,"altitudeFt":2500,"restriction":"at"},)"
                    R"({"id":"FOOBR","latitude":45.59,"longitude":-122.5,"altitudeFt":1800.5}],)"
                    R"("directToIdentifier":"SEA","directToLatitude":47.435,"directToLongitude":-122.31,)"
                    R"("activeLegToIdentifier":"KPDX","activeLegToLatitude":45.588,"activeLegToLongitude":-122.597})");
    const Json json = Json::parse(text);
    EXPECT_EQ(json["waypoints"][2]["type"], "say \"airport\"");
}

TEST(RouteMessage, ApproachWithoutTransition) {
    RouteRequest request;
    request.waypoints = {{{"A", 1, 2}, std::nullopt}, {{"B", -0.5, 1e-7}, std::nullopt}};
    request.approach = RouteApproach{"KPDX", "R28L", "RW28L", std::nullopt};
    EXPECT_EQ(route_message(request),
              R"({"type":"corvisk.sim.load_flight_plan","waypoints":[)"
              R"({"id":"A","latitude":1,"longitude":2},{"id":"B","latitude":-0.5,"longitude":0.0000001}],)"
              R"("approachAirport":"KPDX","approachProcedure":"R28L","approachRunway":"RW28L"})");
}

}  // namespace
}  // namespace corvisk::cli
