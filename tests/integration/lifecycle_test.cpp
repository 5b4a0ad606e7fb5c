#include <gmock/gmock.h>

#include "core/config.h"
#include "core/log.h"
#include "net/client_registry.h"
#include "plugin_fixture.h"
#include "telemetry/message.h"

namespace corvisk::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsSupersetOf;

class LifecycleTest : public PluginTest {
protected:
    // The log lines after the missing-dataref report of start.
    std::vector<std::string> start_lines() {
        std::vector<std::string> lines;
        for (const std::string& line : simhost::log_lines())
            if (line.rfind("[Corvisk] Missing dataref", 0) != 0 && line.find("candidate was found") == std::string::npos)
                lines.push_back(line);
        return lines;
    }
};

TEST_F(LifecycleTest, LogLineIsPrefixedAndEndsWithOneLineFeed) {
    simhost::clear_log();
    log_message("Plugin started.");
    log_message("");
    log_message("two\nlines");
    EXPECT_EQ(simhost::log_text(), "[Corvisk] Plugin started.\n[Corvisk] \n[Corvisk] two\nlines\n");
}

TEST_F(LifecycleTest, StartHandsOverIdentityAndLogsInOrder) {
    write_loopback_config();
    EXPECT_EQ(start(), 1);
    EXPECT_EQ(name_, "Corvisk");
    EXPECT_THAT(signature_, ::testing::StartsWith("com."));
    EXPECT_THAT(signature_, ::testing::EndsWith(".corvisk.xplane"));
    EXPECT_EQ(description_, "Streams X-Plane telemetry to the Corvisk iPad app.");
    EXPECT_THAT(start_lines(),
                ElementsAre("[Corvisk] UDP telemetry destination 127.0.0.1:47911 at 20 Hz; beacon listening disabled.",
                            "[Corvisk] iPad display uses the SR22 aircraft attachment with a custom avionics texture.",
                            "[Corvisk] Plugin started."));
    EXPECT_TRUE(simhost::flight_loop_registered());
    EXPECT_EQ(simhost::flight_loop_interval(), -1.0f) << "first tick on the next frame";

    simhost::clear_log();
    stop();
    EXPECT_EQ(simhost::log_text(), "[Corvisk] Plugin stopped.\n");
    EXPECT_FALSE(simhost::flight_loop_registered());
}

TEST_F(LifecycleTest, DefaultsBroadcastTwentyTimesASecondToPort49042) {
    // No configuration file: the real default is broadcast, so the recorder stands in for the network.
    EXPECT_EQ(start(), 1);
    EXPECT_THAT(start_lines(),
                ElementsAre("[Corvisk] No config file found; using defaults.",
                            "[Corvisk] UDP telemetry destination 255.255.255.255:49042 at 20 Hz; beacon listening enabled.",
                            "[Corvisk] iPad display uses the SR22 aircraft attachment with a custom avionics texture.",
                            "[Corvisk] Plugin started."));
    EXPECT_FLOAT_EQ(simhost::tick(), 0.05f);
    EXPECT_FLOAT_EQ(simhost::tick(), 0.05f);
    ASSERT_EQ(sent_datagrams().size(), 2u);
    for (const SentDatagram& d : sent_datagrams()) EXPECT_EQ(d.to, ipv4("255.255.255.255", 49042));
    EXPECT_EQ(sent_datagrams()[0].bytes.front(), '{');
    EXPECT_EQ(sent_datagrams()[0].bytes.back(), '}') << "the whole text, no terminating NUL";
}

TEST_F(LifecycleTest, RegisteredClientsReceiveInsteadOfTheDestination) {
    write_loopback_config();
    start();
    register_client(ipv4("127.0.0.1", 50001));
    register_client(ipv4("127.0.0.2", 50002));
    simhost::tick();
    ASSERT_EQ(sent_datagrams().size(), 2u);
    EXPECT_EQ(sent_datagrams()[0].to, ipv4("127.0.0.1", 50001));
    EXPECT_EQ(sent_datagrams()[1].to, ipv4("127.0.0.2", 50002));
    EXPECT_EQ(sent_datagrams()[0].bytes, sent_datagrams()[1].bytes) << "one message per tick, sent to each";
}

TEST_F(LifecycleTest, BroadcastOffAndNoClientSendsNothingButStillBuilds) {
    write_loopback_config("broadcast = 0\n");
    start();
    std::uint64_t before = telemetry_sequence();
    simhost::tick();
    simhost::tick();
    EXPECT_TRUE(sent_datagrams().empty());
    EXPECT_EQ(telemetry_sequence(), before + 2);
}

TEST_F(LifecycleTest, IntervalFollowsTheClampedRate) {
    struct Case {
        const char* rate;
        float interval;
    };
    for (Case c : {Case{"500", 1.0f / 120.0f}, Case{"0.5", 1.0f}, Case{"30", 1.0f / 30.0f}}) {
        write_loopback_config(std::string("rate_hz = ") + c.rate + "\n");
        start();
        EXPECT_FLOAT_EQ(simhost::tick(), c.interval) << c.rate;
        stop();
    }
}

TEST_F(LifecycleTest, DisableAndEnableReRegisterOnceAndKeepTheSequence) {
    write_loopback_config();
    start();
    XPluginEnable();  // the simulator enables after start; no second registration
    EXPECT_EQ(simhost::flight_loop_register_count(), 1);
    simhost::tick();
    std::uint64_t sequence = telemetry_sequence();

    XPluginDisable();
    EXPECT_FALSE(simhost::flight_loop_registered());
    EXPECT_EQ(simhost::flight_loop_unregister_count(), 1);
    EXPECT_EQ(simhost::tick(), 0.0f) << "no tick runs while disabled";
    EXPECT_EQ(telemetry_sequence(), sequence);

    XPluginEnable();
    EXPECT_EQ(simhost::flight_loop_register_count(), 2);
    EXPECT_EQ(simhost::flight_loop_interval(), -1.0f);
    simhost::tick();
    EXPECT_EQ(telemetry_sequence(), sequence + 1);
    EXPECT_FALSE(sent_datagrams().empty()) << "the socket survives disable";
}

TEST_F(LifecycleTest, InvalidDestinationLeavesThePluginRunningWithoutASocket) {
    write_config("destination = xplane.local\nport = 47912\n");
    EXPECT_EQ(start(), 1);
    EXPECT_THAT(start_lines(),
                ElementsAre("[Corvisk] Invalid destination IP in config.",
                            "[Corvisk] Plugin started, but UDP socket is unavailable.",
                            "[Corvisk] iPad display uses the SR22 aircraft attachment with a custom avionics texture.",
                            "[Corvisk] Plugin started."));
    EXPECT_FALSE(udp_socket_open());
    std::uint64_t before = telemetry_sequence();
    simhost::tick();
    EXPECT_EQ(telemetry_sequence(), before + 1) << "telemetry is still built every tick";
    EXPECT_TRUE(sent_datagrams().empty());
}

TEST_F(LifecycleTest, QuotedDestinationFailsTheAddressCheck) {
    write_config("destination = \"127.0.0.1\"\nlisten_for_beacons = 0\n");
    start();
    EXPECT_THAT(simhost::log_lines(), ::testing::Contains("[Corvisk] Invalid destination IP in config."));
    EXPECT_FALSE(udp_socket_open());
}

TEST_F(LifecycleTest, RelayLineFollowsTheSummaryWhenInteractionIsOn) {
    write_loopback_config("ipad_interaction_enabled = true\nrate_hz = 12.5\n");
    start();
    EXPECT_THAT(start_lines(),
                ElementsAre("[Corvisk] UDP telemetry destination 127.0.0.1:47911 at 12.5 Hz; beacon listening disabled.",
                            "[Corvisk] Virtual iPad interactions relay to 127.0.0.1:49043 (standalone tray bridge).",
                            "[Corvisk] iPad display uses the SR22 aircraft attachment with a custom avionics texture.",
                            "[Corvisk] Plugin started."));
    EXPECT_EQ(udp_endpoint().relay, ipv4("127.0.0.1", 49043));
}

TEST_F(LifecycleTest, InvalidRelayHostTurnsInteractionOff) {
    write_loopback_config("ipad_interaction_enabled = yes\nipad_interaction_host = bridge.local\n");
    start();
    EXPECT_THAT(start_lines(),
                ElementsAre("[Corvisk] Invalid iPad interaction relay IP in config; interaction forwarding disabled.",
                            "[Corvisk] UDP telemetry destination 127.0.0.1:47911 at 20 Hz; beacon listening disabled.",
                            "[Corvisk] iPad display uses the SR22 aircraft attachment with a custom avionics texture.",
                            "[Corvisk] Plugin started."));
    EXPECT_FALSE(config().ipad_interaction_enabled);
    EXPECT_TRUE(udp_socket_open());
}

TEST_F(LifecycleTest, StopClosesTheSocketAndEmptiesTheRegistry) {
    write_loopback_config();
    start();
    register_client(ipv4("127.0.0.1", 50001));
    stop();
    EXPECT_FALSE(udp_socket_open());
    EXPECT_TRUE(telemetry_clients().empty());
}

TEST_F(LifecycleTest, BindFailureIsLoggedAndStartGoesOn) {
    // Another socket holds the port without SO_REUSEADDR, so our bind must fail.
    platform::SocketHandle holder = platform::udp_open();
    ASSERT_NE(holder, platform::kInvalidSocket);
    ASSERT_TRUE(platform::udp_bind_any(holder, 47913));
    write_config("destination = 127.0.0.1\nport = 47913\n");
    start();
    EXPECT_THAT(start_lines(),
                ElementsAre("[Corvisk] Failed to bind UDP socket for iPad beacon listening.",
                            "[Corvisk] UDP telemetry destination 127.0.0.1:47913 at 20 Hz; beacon listening enabled.",
                            "[Corvisk] iPad display uses the SR22 aircraft attachment with a custom avionics texture.",
                            "[Corvisk] Plugin started."));
    EXPECT_TRUE(udp_socket_open());
    platform::udp_close(holder);
}

TEST_F(LifecycleTest, TwoInstancesMayShareThePortWithReuseAddress) {
    platform::SocketHandle other = platform::udp_open();
    ASSERT_TRUE(platform::udp_set_reuse_address(other, true));
    ASSERT_TRUE(platform::udp_bind_any(other, 47914));
    write_config("destination = 127.0.0.1\nport = 47914\n");
    start();
    EXPECT_THAT(simhost::log_lines(),
                ::testing::Not(::testing::Contains("[Corvisk] Failed to bind UDP socket for iPad beacon listening.")));
    platform::udp_close(other);
}

}  // namespace
}  // namespace corvisk::testing
