#include <gmock/gmock.h>

#include "net/client_registry.h"
#include "plugin_fixture.h"

namespace corvisk::testing {
namespace {

using ::testing::ElementsAre;

class ClientRegistryTest : public PluginTest {
protected:
    void start_with(const std::string& extra = "") {
        write_loopback_config(extra);
        start();
        simhost::clear_log();
    }
    std::vector<platform::Ipv4Address> addresses() {
        std::vector<platform::Ipv4Address> out;
        for (const TelemetryClient& c : telemetry_clients()) out.push_back(c.address);
        return out;
    }
};

TEST_F(ClientRegistryTest, SameAddressAndPortIsRefreshedNotAdded) {
    start_with();
    register_client(ipv4("192.168.1.23", 49042));
    simhost::advance(5);
    register_client(ipv4("192.168.1.23", 49042));
    EXPECT_EQ(telemetry_clients().size(), 1u);
    EXPECT_EQ(telemetry_clients()[0].last_seen, simhost::clock_ns());
    register_client(ipv4("192.168.1.23", 51000));
    EXPECT_THAT(addresses(), ElementsAre(ipv4("192.168.1.23", 49042), ipv4("192.168.1.23", 51000)));
    EXPECT_THAT(simhost::log_lines(), ElementsAre("[Corvisk] Discovered iPad telemetry client 192.168.1.23:49042.",
                                                  "[Corvisk] Discovered iPad telemetry client 192.168.1.23:51000."));
}

TEST_F(ClientRegistryTest, SilenceBeyondTheTimeoutExpiresInListOrder) {
    start_with();
    register_client(ipv4("10.0.0.1", 1001));   // heard at t0
    register_client(ipv4("10.0.0.2", 1002));   // heard at t0
    simhost::advance(1.0);
    register_client(ipv4("10.0.0.3", 1003));   // heard at t0 + 1
    simhost::advance(9.5);                     // silences: 10.5, 10.5, 9.5
    simhost::clear_log();
    expire_clients();
    EXPECT_THAT(addresses(), ElementsAre(ipv4("10.0.0.3", 1003)));
    EXPECT_THAT(simhost::log_lines(), ElementsAre("[Corvisk] iPad telemetry client timed out 10.0.0.1:1001.",
                                                  "[Corvisk] iPad telemetry client timed out 10.0.0.2:1002."));
}

TEST_F(ClientRegistryTest, AClientExactlyAtTheTimeoutStays) {
    start_with();
    register_client(ipv4("10.0.0.1", 1001));
    simhost::advance(10.0);
    expire_clients();
    EXPECT_EQ(telemetry_clients().size(), 1u);
    simhost::set_clock_ns(simhost::clock_ns() + 1);
    expire_clients();
    EXPECT_TRUE(telemetry_clients().empty());
}

TEST_F(ClientRegistryTest, ShortConfiguredTimeoutBehavesAsOneSecond) {
    start_with("client_timeout_seconds = 0.2\n");
    register_client(ipv4("10.0.0.1", 1001));
    simhost::advance(0.9);
    expire_clients();
    EXPECT_EQ(telemetry_clients().size(), 1u);
    simhost::advance(0.2);
    expire_clients();
    EXPECT_TRUE(telemetry_clients().empty());
}

TEST_F(ClientRegistryTest, HugeTimeoutNeverOverflowsIntoExpiry) {
    start_with("client_timeout_seconds = 1e300\n");
    register_client(ipv4("10.0.0.1", 1001));
    simhost::advance(1e6);
    expire_clients();
    EXPECT_EQ(telemetry_clients().size(), 1u);
}

TEST_F(ClientRegistryTest, LastClientExpiringReturnsTelemetryToTheDestination) {
    start_with();
    register_client(ipv4("127.0.0.1", 50001));
    simhost::tick();
    simhost::advance(11);
    expire_clients();
    sent_datagrams().clear();
    simhost::tick();
    ASSERT_EQ(sent_datagrams().size(), 1u);
    EXPECT_EQ(sent_datagrams()[0].to, ipv4("127.0.0.1", 47911));
}

TEST(FormatEndpoint, DottedAddressColonHostOrderPort) {
    EXPECT_EQ(format_endpoint(ipv4("192.168.1.23", 49042)), "192.168.1.23:49042");
    EXPECT_EQ(format_endpoint(ipv4("0.0.0.0", 65535)), "0.0.0.0:65535");
}

}  // namespace
}  // namespace corvisk::testing
