// The weather commands' arguments, the bytes of their messages, and what radar sends from a file.
#include "corvisk-cli/weather_commands.h"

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

struct MessageCase {
    const char* name;
    std::vector<std::string_view> args;  // after "metar"
    std::string message;
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class MetarMessage : public testing::TestWithParam<MessageCase> {};

TEST_P(MetarMessage, IsExactlyTheseBytes) {
    std::string error;
    const auto parsed = parse_metar_args(GetParam().args, error);
    ASSERT_TRUE(parsed.has_value()) << error;
    EXPECT_EQ(weather_sync_message(parsed->request), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MetarMessage,
    testing::Values(
        // Four layers: three go; the ceiling is the broken one's height plus the elevation.
        MessageCase{"us_forced_with_elevation",
                    {"KSFO 121856Z 28012G20KT 10SM FEW008 SCT015 BKN030 OVC250 15/10 A2992 RMK AO2", "--elevation",
                     "13", "--force", "--request", "wx-17"},
                    R"({"type":"corvisk.sim.weather_sync","airportIdentifier":"KSFO","altimeter_in_hg":29.92,)"
                    R"("wind_direction_deg_true":280,"wind_speed_kt":12,"wind_gust_kt":20,"temperature_c":15,)"
                    R"("dewpoint_c":10,"visibility_sm":10,"ceiling_ft_msl":3013,"precipitation_ratio":0,)"
                    R"("cloud_layers":[{"base_ft_msl":813,"coverage":0.2},{"base_ft_msl":1513,"coverage":0.45},)"
                    R"({"base_ft_msl":3013,"coverage":0.75}],"manualTrigger":true,"requestID":"wx-17",)"
                    R"("metar":"KSFO 121856Z 28012G20KT 10SM FEW008 SCT015 BKN030 OVC250 15/10 A2992 RMK AO2"})"},
        // A vertical visibility says so, as the text has no cover word for it.
        MessageCase{"icao_metric_vertical_visibility_snow",
                    {"--print", "UUEE 121830Z 27005G10MPS 0800 R24/P1500N -SN FZFG VV003 M08/M09 Q1022 NOSIG"},
                    R"({"type":"corvisk.sim.weather_sync","airportIdentifier":"UUEE","qnh_hpa":1022,)"
                    R"("wind_direction_deg_true":270,"wind_speed_mps":5,"wind_gust_mps":10,"temperature_c":-8,)"
                    R"("dewpoint_c":-9,"visibility_m":800,"ceiling_ft_msl":300,"ceiling_cover":"VV",)"
                    R"("precipitation_ratio":0,"snow_ratio":0.25,"cloud_layers":[{"base_ft_msl":300,"coverage":1}],)"
                    R"("metar":"UUEE 121830Z 27005G10MPS 0800 R24/P1500N -SN FZFG VV003 M08/M09 Q1022 NOSIG"})"}),
    [](const auto& info) { return std::string(info.param.name); });

// Remarks are free text: whatever they hold, the message stays JSON and carries them unchanged.
TEST(MetarMessage, EscapesTheReportsText) {
    std::string error;
    const std::vector<std::string_view> args{R"(KSFO 121856Z 28012KT 10SM CLR 15/10 A2992 RMK "QUOTED" C:\PATH)"};
    const auto parsed = parse_metar_args(args, error);
    ASSERT_TRUE(parsed.has_value()) << error;
    const std::string message = weather_sync_message(parsed->request);
    const auto json = nlohmann::json::parse(message, nullptr, false);
    ASSERT_FALSE(json.is_discarded()) << message;
    EXPECT_EQ(json["metar"], args.front());
    EXPECT_FALSE(json.contains("cloud_layers"));
    EXPECT_FALSE(json.contains("ceiling_ft_msl"));
}

TEST(MetarArgs, ReadsTheOptions) {
    std::string error;
    const std::vector<std::string_view> args{"--plugin=127.0.0.1:49070",
                                             "EGLL 121850Z 24015KT 9999 FEW030 12/10 Q1008",
                                             "--timeout",
                                             "0.5",
                                             "--elevation=-12.5",
                                             "--print"};
    const auto parsed = parse_metar_args(args, error);
    ASSERT_TRUE(parsed.has_value()) << error;
    EXPECT_EQ(parsed->exchange.plugin, (Endpoint{0x7F000001u, 49070}));
    EXPECT_EQ(parsed->exchange.timeout_seconds, 0.5);
    EXPECT_EQ(parsed->request.elevation_ft, -12.5);
    EXPECT_TRUE(parsed->print);
    EXPECT_FALSE(parsed->request.manual_trigger);
    EXPECT_EQ(parsed->request.request_id, std::nullopt);
    EXPECT_EQ(parsed->request.report.station, "EGLL");
}

TEST(ForceMessage, IsExactlyTheseBytes) {
    std::string error;
    const std::vector<std::string_view> with_id{"--request", "wx-17", "--plugin", "127.0.0.1:49070"};
    const auto parsed = parse_force_args(with_id, error);
    ASSERT_TRUE(parsed.has_value()) << error;
    EXPECT_EQ(parsed->exchange.plugin, (Endpoint{0x7F000001u, 49070}));
    EXPECT_EQ(force_weather_message(parsed->request_id),
              R"({"type":"corvisk.sim.force_weather_update","requestID":"wx-17"})");

    const auto plain = parse_force_args({}, error);
    ASSERT_TRUE(plain.has_value()) << error;
    EXPECT_EQ(force_weather_message(plain->request_id), R"({"type":"corvisk.sim.force_weather_update"})");
}

struct BadArgsCase {
    const char* name;
    std::string_view command;  // "metar", "force" or "radar"
    std::vector<std::string_view> args;
    std::string error;
};

void PrintTo(const BadArgsCase& c, std::ostream* os) { *os << c.name; }

class WeatherArgsReject : public testing::TestWithParam<BadArgsCase> {};

TEST_P(WeatherArgsReject, WithAReason) {
    const BadArgsCase& c = GetParam();
    std::string error;
    const bool parsed = c.command == "metar"   ? parse_metar_args(c.args, error).has_value()
                        : c.command == "force" ? parse_force_args(c.args, error).has_value()
                                               : parse_radar_args(c.args, error).has_value();
    EXPECT_FALSE(parsed);
    EXPECT_EQ(error, c.error);
}

constexpr std::string_view kReport = "KSFO 121856Z 28012KT 10SM CLR 15/10 A2992";

INSTANTIATE_TEST_SUITE_P(
    Cases, WeatherArgsReject,
    testing::Values(
        BadArgsCase{"metar_without_report", "metar", {"--print"}, "give the METAR, in quotes"},
        BadArgsCase{"metar_unquoted", "metar", {"KSFO", "121856Z"}, "give the METAR as one argument, in quotes"},
        BadArgsCase{"metar_undecodable", "metar", {"KSFO 121856Z FOO"}, "cannot decode the METAR: unknown group 'FOO'"},
        BadArgsCase{
            "metar_request_without_force", "metar", {kReport, "--request", "wx-1"}, "--request goes with --force"},
        BadArgsCase{
            "metar_empty_request", "metar", {kReport, "--force", "--request="}, "--request needs an identifier"},
        BadArgsCase{"metar_elevation_word",
                    "metar",
                    {kReport, "--elevation", "sea"},
                    "--elevation 'sea': give the station's elevation in feet"},
        BadArgsCase{"metar_force_with_value", "metar", {kReport, "--force=1"}, "--force takes no value"},
        BadArgsCase{"force_stray_argument", "force", {"wx-1"}, "unexpected argument 'wx-1'"},
        BadArgsCase{"force_empty_request", "force", {"--request", ""}, "--request needs an identifier"},
        BadArgsCase{"radar_without_file", "radar", {}, "name the radar file to send, or - for standard input"},
        BadArgsCase{"radar_two_files", "radar", {"a.json", "b.json"}, "unexpected argument 'b.json'"},
        BadArgsCase{"radar_timeout_zero",
                    "radar",
                    {"a.json", "--timeout", "0"},
                    "--timeout '0': give a number of seconds greater than 0"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RadarCase {
    const char* name;
    std::string bytes;
    std::optional<std::string> payload;  // absent: refused
    std::string error{};                 // when refused, after "radar.json "
};

void PrintTo(const RadarCase& c, std::ostream* os) { *os << c.name; }

class RadarPayload : public testing::TestWithParam<RadarCase> {};

TEST_P(RadarPayload, SendsOnlyARadarSync) {
    const RadarCase& c = GetParam();
    std::string error;
    EXPECT_EQ(radar_payload(c.bytes, "radar.json", error), c.payload);
    if (!c.payload) {
        EXPECT_EQ(error, "radar.json " + c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RadarPayload,
    testing::Values(
        RadarCase{"named_unchanged", R"({"type":"corvisk.sim.radar_weather_sync","cells":[]})",
                  R"({"type":"corvisk.sim.radar_weather_sync","cells":[]})"},
        RadarCase{"short_name_unchanged", R"({"cells":[],"type":"radar_weather_sync"})",
                  R"({"cells":[],"type":"radar_weather_sync"})"},
        RadarCase{"camel_case_name_unchanged", R"({"type":"CorviskRadarWeatherSync"})",
                  R"({"type":"CorviskRadarWeatherSync"})"},
        RadarCase{
            "type_put_first", R"({"radarFrameIdentifier":"f1","cells":[{"lat":1,"lon":2,"level":3}]})",
            R"({"type":"corvisk.sim.radar_weather_sync","radarFrameIdentifier":"f1","cells":[{"lat":1,"lon":2,"level":3}]})"},
        RadarCase{"blanks_kept", " \n{\n  \"cells\": []\n}\n",
                  " \n{\"type\":\"corvisk.sim.radar_weather_sync\",\n  \"cells\": []\n}\n"},
        RadarCase{"empty_object", "{ }", R"({"type":"corvisk.sim.radar_weather_sync" })"},
        // Only a top-level type names a command.
        RadarCase{"nested_type_is_no_type", R"({"cells":[{"type":"storm"}]})",
                  R"({"type":"corvisk.sim.radar_weather_sync","cells":[{"type":"storm"}]})"},
        RadarCase{"another_command", R"({"type":"corvisk.sim.setup_final","cells":[]})", std::nullopt,
                  R"(has the "type" "corvisk.sim.setup_final", not corvisk.sim.radar_weather_sync)"},
        RadarCase{"type_not_a_string", R"({"type":null,"cells":[]})", std::nullopt,
                  R"(has the "type" null, not corvisk.sim.radar_weather_sync)"},
        RadarCase{"force_key", R"({"type":"corvisk.sim.radar_weather_sync","force_weather_update":true})", std::nullopt,
                  "contains force_weather_update: the plug-in would take it as a force weather update (name a "
                  "force flag forceWeatherUpdate or manualTrigger)"},
        RadarCase{"guidance_text", R"({"cells":[],"note":"corvisk.sim.set_flight_guidance"})", std::nullopt,
                  "contains corvisk.sim.set_flight_guidance: the plug-in would take it as a flight guidance command"},
        RadarCase{"array", R"([{"cells":[]}])", std::nullopt, "is not a JSON object"},
        RadarCase{"invalid", R"({"cells":[})", std::nullopt, "is not valid JSON (at byte 11)"},
        RadarCase{"two_objects", R"({"cells":[]} {})", std::nullopt, "holds more after its JSON object (at byte 14)"}),
    [](const auto& info) { return std::string(info.param.name); });

// The type makes the datagram longer; one that no longer fits is refused, one that still does goes.
TEST(RadarPayload, MustStillFitADatagramWithTheType) {
    const std::string type_member = R"("type":"corvisk.sim.radar_weather_sync",)";
    // An object of exactly `size` bytes.
    const auto object_of = [](std::size_t size) {
        const std::string head = R"({"radarFrameIdentifier":")";
        const std::string tail = "\"}";
        return head + std::string(size - head.size() - tail.size(), 'x') + tail;
    };
    std::string error;
    const std::string fits = object_of(kMaxDatagramBytes - type_member.size());
    const auto payload = radar_payload(fits, "radar.json", error);
    ASSERT_TRUE(payload.has_value()) << error;
    EXPECT_EQ(payload->size(), kMaxDatagramBytes);

    const std::string too_long = object_of(kMaxDatagramBytes - type_member.size() + 1);
    EXPECT_FALSE(radar_payload(too_long, "radar.json", error).has_value());
    EXPECT_EQ(error, "radar.json holds 65508 bytes with the type added; one datagram carries at most 65507");
}

}  // namespace
}  // namespace corvisk::cli
