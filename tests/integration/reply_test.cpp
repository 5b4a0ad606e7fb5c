// Every command answers the same way, whatever came in: exactly one acknowledgement that fits a
// datagram, echoed text bounded, and log lines (the simulator's own Log.txt) short and free of
// raw control bytes, so nothing sent can forge or flood a line.
#include <gmock/gmock.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/echo_text.h"
#include "flightplan/load_flight_plan.h"
#include "plugin_fixture.h"

namespace corvisk::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kForgedLine = "[Corvisk] Plugin stopped.";
// A JSON string whose decoded value is a line feed and a log line of our own.
constexpr const char* kForgingId = R"(wx\n[Corvisk] Plugin stopped.)";

std::string repeated(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

const std::string kMetarMembers =
    R"("airportIdentifier":"KSFO","altimeter_in_hg":29.92,"wind_direction_deg_true":270,"wind_speed_kt":12)";
const std::string kCell = R"("cells":[{"lat":37.6,"lon":-122.4,"level":4,"radiusNm":10}])";
const std::string kRoute = R"({"id":"KSEA","latitude":47.449,"longitude":-122.309},)";

struct HostileCase {
    const char* name;
    std::string datagram;
    std::string echoed;  // a text the acknowledgement must carry back (bounded), if any
};

std::vector<HostileCase> hostile_cases() {
    const std::string long_id = repeated("A", 60'000);
    const std::string escapes = repeated(R"(\n)", 30'000);  // 60 KB of text, 30,000 line feeds
    return {
        {"WeatherSyncForgingId",
         R"({"type":"corvisk.sim.weather_sync",)" + kMetarMembers + R"(,"manualTrigger":true,"requestID":")" +
             kForgingId + R"("})",
         "wx\n[Corvisk] Plugin stopped."},
        {"WeatherSyncHugeId",
         R"({"type":"corvisk.sim.weather_sync",)" + kMetarMembers + R"(,"manualTrigger":true,"requestID":")" +
             long_id + R"("})",
         bounded_echo(long_id)},
        {"WeatherSyncHugeAirport",
         R"({"type":"corvisk.sim.weather_sync","airportIdentifier":")" + long_id + R"(","altimeter_in_hg":29.92})",
         ""},
        {"RadarLineFeeds",
         R"({"type":"corvisk.sim.radar_weather_sync","manualTrigger":true,"requestID":")" + escapes + R"(",)" + kCell +
             "}",
         ""},
        {"ForceUpdateForgingId", R"({"type":"corvisk.sim.force_weather_update","requestID":")" + std::string(kForgingId) +
                                     R"("})",
         "wx\n[Corvisk] Plugin stopped."},
        {"ForceUpdateLineFeeds", R"({"type":"corvisk.sim.force_weather_update","requestID":")" + escapes + R"("})", ""},
        {"GuidanceHugeSource",
         R"({"type":"corvisk.sim.set_flight_guidance","altitudePreselectFt":9500,"targetSpeedKias":91,"verticalMode":"flc","source":")" +
             escapes + R"("})",
         ""},
        {"RouteOfHugeIdentifiers",
         R"({"type":"corvisk.sim.load_flight_plan","waypoints":[)" + kRoute + R"({"id":")" + repeated("B", 30'000) +
             R"(","latitude":47.5,"longitude":-122.3},{"id":")" + repeated("C", 30'000) +
             R"(","latitude":47.6,"longitude":-122.3}]})",
         ""},
    };
}

class ReplyTest : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        write_loopback_config();
        ASSERT_EQ(start(), 1);
        ASSERT_TRUE(simhost::set_value("sim/flightmodel/position/latitude", {37.6}));
        ASSERT_TRUE(simhost::set_value("sim/flightmodel/position/longitude", {-122.4}));
    }

    // The datagram as the receive pass hands it over, then the rest of the tick's steps.
    void deliver(const std::string& datagram) {
        simhost::advance(6.0);  // past every rate limit an earlier case left
        simhost::clear_log();
        sent_datagrams().clear();
        dispatch_datagram(datagram, sender_);
        simhost::tick();
    }

    std::vector<nlohmann::json> acks() const {
        std::vector<nlohmann::json> out;
        for (const SentDatagram& d : sent_datagrams()) {
            const auto json = nlohmann::json::parse(d.bytes, nullptr, false);
            if (json.is_object() && json.value("type", "") == "corvisk.sim.command_ack") {
                EXPECT_EQ(d.to, sender_);
                EXPECT_LT(d.bytes.size(), 65'507u) << "an acknowledgement must fit one UDP datagram";
                out.push_back(json);
            }
        }
        return out;
    }

    const platform::Ipv4Address sender_ = ipv4("127.0.0.1", 50127);
};

TEST_F(ReplyTest, HostileTextNeverForgesFloodsOrLosesAnAnswer) {
    for (const HostileCase& c : hostile_cases()) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.datagram.size(), 65'000u);
        deliver(c.datagram);

        const std::vector<nlohmann::json> answers = acks();
        ASSERT_EQ(answers.size(), 1u) << "exactly one acknowledgement";
        const std::string detail = answers[0]["detail"].get<std::string>();
        EXPECT_LE(detail.size(), kMaxAckDetailBytes + 3);
        if (!c.echoed.empty()) {
            EXPECT_THAT(detail, HasSubstr(c.echoed));
        }

        for (const std::string& line : simhost::log_lines()) {
            EXPECT_NE(line, kForgedLine);
            EXPECT_LE(line.size() + 1, kMaxNetworkLogLineBytes) << line.substr(0, 80);
            for (const char ch : line) {
                EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F)
                    << "a raw control byte in " << line.substr(0, 80);
            }
        }
    }
}

// The forged line shows escaped where the ID is logged, and the app gets its ID back whole.
TEST_F(ReplyTest, AnEchoedIdIsEscapedInTheLogAndReturnedAsSent) {
    deliver(R"({"type":"corvisk.sim.force_weather_update","requestID":")" + std::string(kForgingId) + R"("})");
    const std::vector<nlohmann::json> answers = acks();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]["detail"],
              "SIM WX force update received. Next Corvisk METAR/radar packets will be committed immediately for "
              "request wx\n[Corvisk] Plugin stopped..");
    EXPECT_THAT(simhost::log_lines(),
                ::testing::Contains("[Corvisk] SIM WX force update received. Next Corvisk METAR/radar packets will "
                                    "be committed immediately for request wx\\n[Corvisk] Plugin stopped.."));
}

// A 10.9 KB ID comes back cut at 256 bytes: the acknowledgement stays small and is never lost.
TEST_F(ReplyTest, ALongIdIsCutWhereverItIsEchoed) {
    const std::string id = repeated("0123456789", 1'090);
    for (const std::string& datagram :
         {R"({"type":"corvisk.sim.force_weather_update","requestID":")" + id + R"("})",
          R"({"type":"corvisk.sim.weather_sync",)" + kMetarMembers + R"(,"manualTrigger":true,"requestId":")" + id +
              R"("})",
          R"({"type":"corvisk.sim.radar_weather_sync","manualTrigger":true,"manualRequestID":")" + id + R"(",)" +
              kCell + "}"}) {
        SCOPED_TRACE(datagram.substr(0, 40));
        deliver(datagram);
        const std::vector<nlohmann::json> answers = acks();
        ASSERT_EQ(answers.size(), 1u);
        const std::string detail = answers[0]["detail"].get<std::string>();
        EXPECT_THAT(detail, HasSubstr(id.substr(0, kMaxEchoBytes) + "..."));
        EXPECT_THAT(detail, Not(HasSubstr(id.substr(0, kMaxEchoBytes + 1))));
        EXPECT_LT(detail.size(), 1'000u);
    }
}

}  // namespace
}  // namespace corvisk::testing
