// The built corvisk-cli sending the weather commands to a fake plug-in socket held by the test, on
// 127.0.0.1.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_process.h"

namespace corvisk::cli {
namespace {

using namespace test;

constexpr std::string_view kMetar = "KSFO 121856Z 28012G20KT 10SM FEW050 BKN120 15/10 A2992 RMK AO2";

// What the fake plug-in answers once it has the command.
std::string ack(std::string_view detail) {
    return R"({"type":"corvisk.sim.command_ack","ok":true,"detail":")" + std::string(detail) + "\"}";
}

TEST(MetarEndToEnd, SendsTheDecodedWeatherAndPrintsTheAcknowledgement) {
    LoopbackSocket plugin;
    ASSERT_TRUE(plugin.bind_loopback(0));
    CliProcess cli({"metar", std::string(kMetar), "--elevation", "13", "--force", "--request", "wx-17", "--plugin",
                    plugin_option(plugin)});
    ASSERT_TRUE(cli.started());

    const auto command = plugin.receive(3000ms);
    ASSERT_TRUE(command.has_value()) << cli.err();
    const auto json = nlohmann::json::parse(command->first);
    EXPECT_EQ(json["type"], "corvisk.sim.weather_sync");
    EXPECT_EQ(json["airportIdentifier"], "KSFO");
    EXPECT_EQ(json["altimeter_in_hg"], 29.92);
    EXPECT_EQ(json["wind_gust_kt"], 20);
    EXPECT_EQ(json["ceiling_ft_msl"], 12013);
    EXPECT_EQ(json["cloud_layers"].size(), 2u);
    EXPECT_EQ(json["manualTrigger"], true);
    EXPECT_EQ(json["requestID"], "wx-17");
    EXPECT_EQ(json["metar"], kMetar);

    plugin.send_to_loopback(command->second, ack("Force-queued Corvisk METAR weather sync."));
    EXPECT_EQ(cli.wait_for_exit(5s), 0) << cli.err();
    EXPECT_EQ(cli.out(), "ok: Force-queued Corvisk METAR weather sync.\n");
    EXPECT_TRUE(cli.err().empty()) << cli.err();
}

// --print shows the message and sends nothing; a report that cannot be decoded sends nothing either.
TEST(MetarEndToEnd, PrintsOrRefusesWithoutSending) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out_starts;
        std::string err_starts;
    };
    for (const Case& c : {Case{{"metar", std::string(kMetar), "--print"},
                               0,
                               R"({"type":"corvisk.sim.weather_sync","airportIdentifier":"KSFO",)",
                               ""},
                          Case{{"metar", "KSFO 121856Z 28012KT 10SM SKY"},
                               2,
                               "",
                               "corvisk-cli metar: cannot decode the METAR: unknown group 'SKY'\n"
                               "usage: corvisk-cli metar "}}) {
        LoopbackSocket plugin;
        ASSERT_TRUE(plugin.bind_loopback(0));
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--plugin", plugin_option(plugin), "--timeout", "0.2"});
        CliProcess cli(args);
        ASSERT_TRUE(cli.started());
        EXPECT_EQ(cli.wait_for_exit(5s), c.status) << cli.err();
        EXPECT_TRUE(cli.out().starts_with(c.out_starts)) << cli.out();
        EXPECT_EQ(cli.out_lines().size(), c.out_starts.empty() ? 0u : 1u) << cli.out();
        EXPECT_TRUE(cli.err().starts_with(c.err_starts)) << cli.err();
        EXPECT_EQ(cli.err().empty(), c.err_starts.empty()) << cli.err();
        EXPECT_FALSE(plugin.receive(0ms).has_value()) << "something was sent";
    }
}

TEST(ForceEndToEnd, SendsTheForceUpdateAndPrintsTheAcknowledgement) {
    LoopbackSocket plugin;
    ASSERT_TRUE(plugin.bind_loopback(0));
    CliProcess cli({"force", "--request", "wx-17", "--plugin", plugin_option(plugin)});
    ASSERT_TRUE(cli.started());

    const auto command = plugin.receive(3000ms);
    ASSERT_TRUE(command.has_value()) << cli.err();
    EXPECT_EQ(command->first, R"({"type":"corvisk.sim.force_weather_update","requestID":"wx-17"})");

    plugin.send_to_loopback(command->second, ack("SIM WX force update received."));
    EXPECT_EQ(cli.wait_for_exit(5s), 0) << cli.err();
    EXPECT_EQ(cli.out(), "ok: SIM WX force update received.\n");
    EXPECT_TRUE(cli.err().empty()) << cli.err();
}

// A file without a type, by name or on standard input, goes with the radar type put first.
TEST(RadarEndToEnd, SendsTheFileWithTheTypeAndPrintsTheAcknowledgement) {
    const std::string path = std::string(CORVISK_TOOLS_FIXTURES) + "/radar_frame.json";
    for (const bool from_stdin : {false, true}) {
        LoopbackSocket plugin;
        ASSERT_TRUE(plugin.bind_loopback(0));
        CliProcess cli({"radar", from_stdin ? "-" : path, "--plugin", plugin_option(plugin)},
                       from_stdin ? path : std::string());
        ASSERT_TRUE(cli.started());

        const auto command = plugin.receive(3000ms);
        ASSERT_TRUE(command.has_value()) << cli.err();
        EXPECT_EQ(command->first,
                  R"({"type":"corvisk.sim.radar_weather_sync","radarFrameIdentifier":"KSFO-1850","cells":[)"
                  R"({"lat":37.62,"lon":-122.38,"level":3,"radiusNm":12,"distanceNm":12.5,"bearingDeg":275,)"
                  R"("cloudBaseFtMSL":2500}],"cloudFields":[{"lat":37.9,"lon":-122.1,"radiusNm":20}]})"
                  "\n");

        plugin.send_to_loopback(command->second, ack("Queued Corvisk radar/weather with 1 radar target cell."));
        EXPECT_EQ(cli.wait_for_exit(5s), 0) << cli.err();
        EXPECT_EQ(cli.out(), "ok: Queued Corvisk radar/weather with 1 radar target cell.\n");
        EXPECT_TRUE(cli.err().empty()) << cli.err();
    }
}

// A file the plug-in would take for another command is a file failure: exit 1, nothing sent.
TEST(RadarEndToEnd, RefusesAFileThePluginWouldMisread) {
    const std::string path = std::string(CORVISK_TOOLS_FIXTURES) + "/radar_force_key.json";
    LoopbackSocket plugin;
    ASSERT_TRUE(plugin.bind_loopback(0));
    CliProcess cli({"radar", path, "--plugin", plugin_option(plugin), "--timeout", "0.2"});
    ASSERT_TRUE(cli.started());
    EXPECT_EQ(cli.wait_for_exit(5s), 1) << cli.err();
    EXPECT_EQ(cli.err(), "corvisk-cli radar: " + path +
                             " contains force_weather_update: the plug-in would take it as a force weather update "
                             "(name a force flag forceWeatherUpdate or manualTrigger)\n");
    EXPECT_TRUE(cli.out().empty()) << cli.out();
    EXPECT_FALSE(plugin.receive(0ms).has_value()) << "something was sent";
}

}  // namespace
}  // namespace corvisk::cli
