// The JSON corvisk-cli builds (checked with a real parser) and the acknowledgements it reads.
#include "corvisk-cli/messages.h"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "corvisk-cli/args.h"

namespace corvisk::cli {
namespace {

using Json = nlohmann::ordered_json;

std::vector<std::string> keys_of(const Json& json) {
    std::vector<std::string> keys;
    for (const auto& item : json.items()) keys.push_back(item.key());
    return keys;
}

TEST(BeaconMessage, IsTheJsonFormThePluginRecognises) {
    const std::string text = beacon_message(54321);
    EXPECT_NE(text.find(R"("type":"corvisk.beacon")"), std::string::npos) << text;
    const Json json = Json::parse(text);
    EXPECT_EQ(keys_of(json), (std::vector<std::string>{"type", "telemetry_port"}));
    EXPECT_EQ(json["telemetry_port"], 54321);
}

TEST(GuidanceMessage, CarriesTheRequestInTheCommandsShape) {
    const Json plain = Json::parse(guidance_message({6500, 91, false, std::nullopt}));
    EXPECT_EQ(plain, Json::parse(R"({"type":"corvisk.sim.set_flight_guidance","flightGuidanceSchemaVersion":1,
        "altitudePreselectFt":6500,"targetSpeedKias":91,"verticalMode":"flc"})"));
    EXPECT_EQ(keys_of(plain), (std::vector<std::string>{"type", "flightGuidanceSchemaVersion", "altitudePreselectFt",
                                                        "targetSpeedKias", "verticalMode"}));

    const Json full = Json::parse(guidance_message({4500.5, 101.25, true, "iPad"}));
    EXPECT_EQ(keys_of(full),
              (std::vector<std::string>{"type", "flightGuidanceSchemaVersion", "altitudePreselectFt", "targetSpeedKias",
                                        "verticalMode", "headingMode", "headingDegrees", "source"}));
    EXPECT_EQ(full["altitudePreselectFt"], 4500.5);
    EXPECT_EQ(full["targetSpeedKias"], 101.25);
    EXPECT_EQ(full["headingMode"], "heading");
    EXPECT_EQ(full["headingDegrees"], 0);
    EXPECT_EQ(full["source"], "iPad");
}

TEST(GuidanceMessage, EscapesTheSourceSoAnyTextRoundTrips) {
    for (const std::string& source :
         {std::string("say \"hi\""), std::string("C:\\path"), std::string("two\nlines\r\t"),
          std::string("bell\x01\x1f\x7f"), std::string("Z\xC3\xBCrich \xE2\x9C\x88"), std::string("")}) {
        const std::string text = guidance_message({3000, 80, false, source});
        const Json json = Json::parse(text, nullptr, false);
        ASSERT_FALSE(json.is_discarded()) << text;
        EXPECT_EQ(json["source"], source) << text;
    }
}

TEST(FinalMessage, CarriesTheThresholdHeadingAndOnlyTheGivenOptions) {
    const Json minimal = Json::parse(final_message({37.4611, -122.115, 310, {}, {}, {}, {}}));
    EXPECT_EQ(minimal, Json::parse(R"({"type":"corvisk.sim.setup_final","runwayHeadingDeg":310,
        "thresholdLatitude":37.4611,"thresholdLongitude":-122.115})"));
    EXPECT_EQ(keys_of(minimal),
              (std::vector<std::string>{"type", "runwayHeadingDeg", "thresholdLatitude", "thresholdLongitude"}));

    const Json full = Json::parse(final_message({-33.9461, 151.1772, 340, 4.5, 21, 85, 3.2}));
    EXPECT_EQ(keys_of(full),
              (std::vector<std::string>{"type", "runwayHeadingDeg", "thresholdLatitude", "thresholdLongitude",
                                        "distanceNm", "thresholdElevationFt", "groundSpeedKt", "glidepathDeg"}));
    EXPECT_EQ(full["thresholdLatitude"], -33.9461);
    EXPECT_EQ(full["thresholdLongitude"], 151.1772);
    EXPECT_EQ(full["distanceNm"], 4.5);
    EXPECT_EQ(full["thresholdElevationFt"], 21);
    EXPECT_EQ(full["groundSpeedKt"], 85);
    EXPECT_EQ(full["glidepathDeg"], 3.2);
}

// Numbers go out without an exponent (the plug-in's scanner would stop at one in some spots) and
// read back as the very same double.
TEST(FormatNumber, FixedNotationThatReadsBackExactly) {
    for (const double value : {0.0, 6500.0, -122.30821, 0.1, 1e-7, 1e21, 123456789.123,
                               std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max()}) {
        const std::string text = format_number(value);
        EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
        EXPECT_EQ(Json::parse(text).get<double>(), value) << text;
    }
    EXPECT_EQ(format_number(6500), "6500");
    EXPECT_EQ(format_number(-0.5), "-0.5");
}

struct AckCase {
    const char* name;
    std::string datagram;
    std::optional<CommandAck> expected;
};

void PrintTo(const AckCase& c, std::ostream* os) { *os << c.name; }

class ParseCommandAck : public testing::TestWithParam<AckCase> {};

TEST_P(ParseCommandAck, ReadsOnlyAcknowledgements) {
    const auto ack = parse_command_ack(GetParam().datagram);
    ASSERT_EQ(ack.has_value(), GetParam().expected.has_value());
    if (!ack) return;
    EXPECT_EQ(ack->ok, GetParam().expected->ok);
    EXPECT_EQ(ack->detail, GetParam().expected->detail);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCommandAck,
    testing::Values(
        AckCase{"ok", R"({"type":"corvisk.sim.command_ack","ok":true,"detail":"Flight guidance set."})",
                CommandAck{true, "Flight guidance set."}},
        AckCase{"rejected", R"({"type":"corvisk.sim.command_ack","ok":false,"detail":"Missing runway heading."})",
                CommandAck{false, "Missing runway heading."}},
        AckCase{"plugin_escapes", R"({"type":"corvisk.sim.command_ack","ok":true,"detail":"a\"b\\c\nd\te\rf"})",
                CommandAck{true, "a\"b\\c\nd\te\rf"}},
        // The plug-in writes other control bytes unescaped; we take them as they are.
        AckCase{"raw_control_byte", "{\"type\":\"corvisk.sim.command_ack\",\"ok\":true,\"detail\":\"x\x01y\"}",
                CommandAck{true, "x\x01y"}},
        AckCase{"unicode_escapes", R"({"type":"corvisk.sim.command_ack","ok":true,"detail":"\u00fc \ud83d\ude00 \/"})",
                CommandAck{true, "\xC3\xBC \xF0\x9F\x98\x80 /"}},
        AckCase{"empty_detail", R"({"type":"corvisk.sim.command_ack","ok":true,"detail":""})", CommandAck{true, ""}},
        AckCase{"no_detail", R"({"type":"corvisk.sim.command_ack","ok":false})", std::nullopt},
        AckCase{"blanks_between_tokens", R"( { "type" : "corvisk.sim.command_ack" , "ok" : true , "detail" : "x" } )",
                CommandAck{true, "x"}},
        AckCase{"telemetry", R"({"connectedToXPlane":true,"sequence":1})", std::nullopt},
        AckCase{"beacon", R"({"type":"corvisk.beacon","telemetry_port":49050})", std::nullopt},
        AckCase{"type_only_nested", R"({"x":{"type":"corvisk.sim.command_ack","ok":true}})", std::nullopt},
        AckCase{"ok_not_boolean", R"({"type":"corvisk.sim.command_ack","ok":"true","detail":"x"})", std::nullopt},
        AckCase{"detail_not_string", R"({"type":"corvisk.sim.command_ack","ok":true,"detail":5})", std::nullopt},
        AckCase{"lone_surrogate", R"({"type":"corvisk.sim.command_ack","ok":true,"detail":"\ud83d"})", std::nullopt},
        AckCase{"unknown_escape", R"({"type":"corvisk.sim.command_ack","ok":true,"detail":"\q"})", std::nullopt},
        AckCase{"truncated", R"({"type":"corvisk.sim.command_ack","ok":true,"detail":"cut)", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvisk::cli
