/*
 * Drives the plug-in's receive side and checks what each datagram leaves behind: registered
 * telemetry clients, recorded outgoing datagrams and simulator log lines. Tests either inject a
 * datagram with an invented sender through handle_datagram or dispatch_datagram, or send a real
 * one from a loopback socket and then run a receive pass or a tick. A configuration must be
 * written and the plug-in started before anything else, because the helpers that read its state
 * throw while it is not running. The log and the recorder keep growing during a test, so tests
 * clear them where a check should cover only later events. The tests advance simulated time by
 * hand, while real sleeps only give sockets time to deliver.
 */
#include <gmock/gmock.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/config.h"
#include "net/client_registry.h"
#include "net/command_ack.h"
#include "net/receive.h"
#include "net/sender_filter.h"
#include "plugin_fixture.h"
#include "platform/interfaces.h"

namespace corvisk::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Keeps the registry's own order, so an ElementsAre check on the result also verifies which place
// a client occupies.
std::vector<platform::Ipv4Address> client_addresses() {
    std::vector<platform::Ipv4Address> out;
    for (const TelemetryClient& c : telemetry_clients()) out.push_back(c.address);
    return out;
}

// Starting is left to each test instead of SetUp, so a test can write its own configuration before
// the plug-in starts.
class ReceiveTest : public PluginTest {
protected:
    // The extra lines go after the generated ones, and a later line for the same key wins: with
    // "port = 49042\n" the plug-in uses 49042 while port_ still holds the generated number. Tests
    // that override the port therefore inject datagrams instead of sending them to port_. The log
    // is cleared so that start-up lines do not count in later checks.
    void start_listening(const std::string& extra = "") {
        port_ = write_listening_config(extra);
        start();
        simhost::clear_log();
    }
    // The generated port that real datagrams are sent to; 0 until a configuration has been
    // written.
    int port_ = 0;
    LoopbackSocket peer_;
};

// ---- beacons ----

struct BeaconCase {
    const char* text;
    int registered_port;  // 0: not a beacon
};

// Adds only the parameter interface, because ReceiveTest already derives from ::testing::Test and
// TestWithParam would bring in a second copy of that base.
class BeaconTest : public ReceiveTest, public ::testing::WithParamInterface<BeaconCase> {};

// The source port 55000 is not an expected result in any case, so a match proves that the port
// came from the text or from the configured default.
TEST_P(BeaconTest, RegistersTheSenderAtTheNamedPort) {
    start_listening("port = 49042\n");  // the configured port is the beacon's default
    const BeaconCase& c = GetParam();
    dispatch_datagram(c.text, ipv4("10.0.0.5", 55000));
    if (c.registered_port == 0) {
        EXPECT_THAT(telemetry_clients(), IsEmpty()) << c.text;
    } else {
        EXPECT_THAT(client_addresses(), ElementsAre(ipv4("10.0.0.5", c.registered_port))) << c.text;
    }
}

// A port that is missing, zero or above 65535 falls back to the default without making the beacon
// invalid: 70000 gives 49042. Reading starts at the first digit after the separator, so the quote
// in "49051" and the minus sign in -5 are skipped, the latter giving 5. The type must match as a
// whole quoted value, hence "corvisk.beacons" is no beacon, and the plain tokens are
// case-sensitive, hence "corvisk_beacon" is none either.
INSTANTIATE_TEST_SUITE_P(
    Forms, BeaconTest,
    ::testing::Values(BeaconCase{R"({"type":"corvisk.beacon","telemetry_port":49050})", 49050},
                      BeaconCase{R"({"type":"pellmoor.beacon","telemetry_port":"49051"})", 49051},
                      BeaconCase{"CORVISK_BEACON", 49042}, BeaconCase{"PELLMOOR_BEACON telemetry_port=49052", 49052},
                      BeaconCase{"hello CorviskBeacon", 49042}, BeaconCase{"PellmoorBeacon", 49042},
                      BeaconCase{R"({"type":"corvisk.beacon","telemetry_port":70000})", 49042},
                      BeaconCase{R"({"type":"corvisk.beacon","telemetry_port":-5})", 5},
                      BeaconCase{R"({"type":"corvisk.beacon","telemetry_port":0})", 49042},
                      // 4295016338 is 49042 + 2^32: it must not wrap into a valid-looking port.
                      BeaconCase{R"({"type":"corvisk.beacon","telemetry_port":4295016338})", 49042},
                      BeaconCase{R"({"type":"corvisk.beacon","telemetry_port":99999999999999999999999})", 49042},
                      BeaconCase{R"({"type":"corvisk.beacon","telemetry_port":null})", 49042},
                      BeaconCase{R"({"type":"corvisk.beacon","telemetry_port"})", 49042},
                      // The JSON forms as most JSON libraries write them, whitespace around the colon.
                      BeaconCase{R"({"type": "corvisk.beacon"})", 49042},
                      BeaconCase{"{\"type\" :\t\"pellmoor.beacon\"}", 49042},
                      BeaconCase{"{\"type\":\r\n  \"corvisk.beacon\", \"telemetry_port\": 49060}", 49060},
                      BeaconCase{R"({"kind":"x", "type" : "corvisk.beacon"})", 49042},
                      BeaconCase{R"({"type" "corvisk.beacon"})", 0}, BeaconCase{R"({"type": x "corvisk.beacon"})", 0},
                      BeaconCase{R"({"type": "corvisk.beacons"})", 0}, BeaconCase{"corvisk_beacon", 0},
                      BeaconCase{R"({"type":"corvisk.sim.telemetry"})", 0}));

// Text between the name, the separator and the digits is skipped, and the number ends at the first
// non-digit: "telemetry_port: x 123 456" gives 123. Leading zeros do no harm, so 00049 is 49.
// 65535 is the last value taken; 65536 returns the fallback 40400, as does text without the name,
// the separator or a digit.
TEST_F(ReceiveTest, ParseTelemetryPortReadsTheFirstDigitsAfterTheSeparator) {
    start_listening("port = 40400\n");
    struct Case {
        const char* text;
        int port;
    };
    for (Case c : {Case{"telemetry_port: x 123 456", 123}, Case{"telemetry_port=65535", 65535},
                   Case{"telemetry_port=65536", 40400}, Case{"telemetry_port", 40400},
                   Case{"telemetry_port=abc", 40400}, Case{"no port here", 40400},
                   Case{"telemetry_port x :00049", 49}})
        EXPECT_EQ(parse_telemetry_port(c.text, config().port), c.port) << c.text;
}

// ---- dispatch order ----

class DispatchTest : public ReceiveTest {
protected:
    // The base SetUp must run first: it creates the scratch root that the configuration is written
    // to and resets the simulator host the plug-in starts in.
    void SetUp() override {
        ReceiveTest::SetUp();
        start_listening();
    }
    // Expects exactly one datagram to have been sent since the recorder was last cleared. ASSERT
    // macros cannot be used in a function that returns a value, and EXPECT_EQ carries on after a
    // failure, so the separate empty check keeps the index below valid.
    std::string only_ack_detail() {
        EXPECT_EQ(sent_datagrams().size(), 1u);
        if (sent_datagrams().empty()) return {};
        return nlohmann::json::parse(sent_datagrams()[0].bytes)["detail"];
    }
};

// The message carries the word setup_final and the runway heading and position a final approach
// needs, so both handlers could find something in it. The type has to decide, and only one handler
// may act.
TEST_F(DispatchTest, FlightGuidanceComesBeforeFinalApproach) {
    dispatch_datagram(R"({"type":"corvisk.sim.set_flight_guidance","note":"setup_final","altitudePreselectFt":5000,)"
                      R"("targetSpeedKias":90,"verticalMode":"flc","runwayHeadingDeg":90,"latitude":1,"longitude":2})",
                      ipv4("127.0.0.1", 50001));
    EXPECT_EQ(only_ack_detail(), "Flight guidance set: flight director on, 5000 ft, FLC 90 KIAS.");
    // The acknowledgement alone would not show whether the aircraft had also been moved.
    EXPECT_FALSE(simhost::last_placement().has_value());
}

// The command route wins over the beacon token. Its sender becomes a client at the source port
// 50001, and the telemetry_port of 40005 in the text is ignored.
TEST_F(DispatchTest, ACommandCarryingABeaconTokenRegistersItsSourcePortOnly) {
    dispatch_datagram(R"({"type":"corvisk.sim.setup_final","runwayHeadingDeg":90,"latitude":1,"longitude":2,)"
                      R"("beacon":"CORVISK_BEACON","telemetry_port":40005})",
                      ipv4("127.0.0.1", 50001));
    EXPECT_THAT(only_ack_detail(), ::testing::StartsWith("Set final approach lat 1.000000 lon 2.000000"));
    EXPECT_THAT(client_addresses(), ElementsAre(ipv4("127.0.0.1", 50001)));
}

TEST_F(DispatchTest, DatagramsNoHandlerTakesAreDroppedQuietly) {
    simhost::tick();  // a telemetry message of our own, as another plug-in might echo it back
    // Copied before the recorder that owns the bytes is cleared. With no client registered, the
    // tick still sends telemetry to the configured destination, so there is a message to take.
    std::string telemetry = sent_datagrams().back().bytes;
    sent_datagrams().clear();
    simhost::clear_log();
    for (const std::string& text : {telemetry, std::string(R"({"type":"corvisk.sim.unknown"})"), std::string("\x00")})
        dispatch_datagram(text, ipv4("127.0.0.1", 50001));
    EXPECT_TRUE(sent_datagrams().empty());
    EXPECT_THAT(simhost::log_lines(), IsEmpty());
    EXPECT_THAT(telemetry_clients(), IsEmpty());
}

// ---- the receive pass over a real socket ----

TEST_F(ReceiveTest, BeaconsArriveThroughTheSocketAndGetTelemetry) {
    start_listening();
    // The beacon names the peer's own port, so the address registered from the text is also the
    // one this socket really has.
    ASSERT_TRUE(peer_.send_to(port_, R"({"type":"corvisk.beacon","telemetry_port":)" + std::to_string(peer_.port()) + "}"));
    // Gives the datagram time to reach the plug-in's socket, since the tick below is the only
    // chance to read it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    simhost::tick();
    EXPECT_THAT(client_addresses(), ElementsAre(address_of(peer_)));
    // The tick's weather readback writes its diagnostic line after the pass.
    EXPECT_THAT(simhost::log_lines(),
                ElementsAre("[Corvisk] Discovered iPad telemetry client " + format_endpoint(address_of(peer_)) + ".",
                            ::testing::StartsWith("[Corvisk] Simulator visibility sources: ")));
    // The client is registered and served within the same tick, so the receive pass has to come
    // before the telemetry is sent.
    ASSERT_EQ(sent_datagrams().size(), 1u);
    EXPECT_EQ(sent_datagrams()[0].to, address_of(peer_)) << "telemetry goes to the client, not the destination";
}

// A zero-length UDP datagram is valid and makes a receive call report 0 bytes, which must not be
// taken for an empty queue. If it were, the pass would stop before the beacon queued behind the
// three empty ones.
TEST_F(ReceiveTest, EmptyDatagramsDoNotEndThePass) {
    start_listening();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(peer_.send_to(port_, ""));
    ASSERT_TRUE(peer_.send_to(port_, "CORVISK_BEACON telemetry_port=40001"));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    receive_and_dispatch();
    EXPECT_THAT(client_addresses(), ElementsAre(ipv4("127.0.0.1", 40001)));
}

TEST_F(ReceiveTest, NothingIsReadWhenBeaconListeningIsOff) {
    port_ = write_listening_config("listen_for_beacons = false\n");
    start();
    ASSERT_TRUE(peer_.send_to(port_, "CORVISK_BEACON"));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    simhost::tick();
    EXPECT_THAT(telemetry_clients(), IsEmpty());
}

// The filler uses up the whole allowance of one pass, so the three beacons behind it stay in the
// socket's queue. They name different ports and therefore count as three clients once the second
// pass reads them.
TEST_F(ReceiveTest, OnePassReadsAtMostItsShareAndLeavesTheRestQueued) {
    start_listening();
    for (int i = 0; i < kMaxDatagramsPerPass; ++i) ASSERT_TRUE(peer_.send_to(port_, "not for us"));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(peer_.send_to(port_, "CORVISK_BEACON telemetry_port=" + std::to_string(41000 + i)));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    receive_and_dispatch();
    EXPECT_THAT(telemetry_clients(), IsEmpty()) << "the first pass only reached the filler";
    receive_and_dispatch();
    EXPECT_EQ(telemetry_clients().size(), 3u) << "the next pass reads what waited";
}

// Another thread floods the port with valid beacons for as long as the tick runs. An unbounded
// pass would only end when the flood does; a bounded one returns while it is still going.
TEST_F(ReceiveTest, AFloodCannotHoldTheTick) {
    start_listening();
    // These three flags are shared with the flooding thread, which captures them by reference;
    // they are atomic because both threads use them without a lock.
    std::atomic<bool> stop{false};
    std::atomic<long> sent{0};
    std::atomic<bool> gave_up{false};
    std::thread flooder([&] {
        LoopbackSocket peer;
        // An upper limit on the flood, so that a pass that never catches up makes the test fail
        // after 10 seconds instead of hanging it.
        const auto cap = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        const std::string beacon = "CORVISK_BEACON telemetry_port=" + std::to_string(peer.port());
        while (!stop) {
            peer.send_to(port_, beacon);
            ++sent;
            if (std::chrono::steady_clock::now() > cap) {
                gave_up = true;
                break;
            }
        }
    });
    while (sent < 2000) std::this_thread::yield();
    // At least 2000 beacons have been sent by now, so the pass starts while the flood is well
    // under way and not before its first datagram.
    simhost::tick();
    // Read straight after the tick and before stop is set: a flooder that reaches its time limit
    // later must not count against the tick.
    const bool flood_still_running = !gave_up;
    stop = true;
    // Joined before the checks, since the thread refers to local variables of this test and must
    // end before they do.
    flooder.join();
    EXPECT_TRUE(flood_still_running) << "the tick only returned after the flood stopped";
    // Every beacon names the same port, so however many the pass read, they refresh one client.
    EXPECT_EQ(telemetry_clients().size(), 1u);
}

TEST_F(ReceiveTest, ClientsExpireAtTheEndOfEveryPass) {
    start_listening();
    register_client(ipv4("127.0.0.1", 40002));
    // Nothing is queued for the tick that follows, so this also shows that a pass without
    // datagrams still expires clients, here after 10.5 seconds of silence.
    simhost::advance(10.5);
    simhost::tick();
    EXPECT_THAT(telemetry_clients(), IsEmpty());
    EXPECT_THAT(simhost::log_lines(), ::testing::Contains("[Corvisk] iPad telemetry client timed out 127.0.0.1:40002."));
}

// ---- who may talk to the plug-in ----

TEST_F(ReceiveTest, SenderRangesAcceptedByDefault) {
    start_listening();
    struct Case {
        const char* address;
        bool accepted;
    };
    for (Case c : {Case{"127.0.0.1", true}, Case{"127.255.0.9", true}, Case{"10.0.0.5", true},
                   Case{"10.255.255.255", true}, Case{"172.16.0.1", true}, Case{"172.31.255.254", true},
                   Case{"172.15.255.255", false}, Case{"172.32.0.0", false}, Case{"192.168.1.23", true},
                   Case{"192.169.0.1", false}, Case{"169.254.3.4", true}, Case{"100.64.0.1", true},
                   Case{"100.127.255.255", true}, Case{"100.128.0.0", false}, Case{"8.8.8.8", false},
                   Case{"255.255.255.255", false}, Case{"0.0.0.0", false}})
        EXPECT_EQ(sender_in_local_ranges(ipv4(c.address, 1234)), c.accepted) << c.address;
}

TEST_F(ReceiveTest, OutsideSendersAreDroppedAndNotedAboutOnceAMinute) {
    start_listening();
    handle_datagram("CORVISK_BEACON", ipv4("203.0.113.7", 5000));
    // Same address, different source port: notes are remembered by address alone, so this one adds
    // no line.
    handle_datagram("CORVISK_BEACON", ipv4("203.0.113.7", 5001));
    handle_datagram("CORVISK_BEACON", ipv4("198.51.100.1", 5000));
    EXPECT_THAT(telemetry_clients(), IsEmpty());
    EXPECT_THAT(simhost::log_lines(),
                ElementsAre("[Corvisk] Ignored a datagram from 203.0.113.7, which is outside the local network; set "
                            "accept_commands_from = any to accept it.",
                            "[Corvisk] Ignored a datagram from 198.51.100.1, which is outside the local network; set "
                            "accept_commands_from = any to accept it."));
    simhost::clear_log();
    simhost::advance(59);
    // This repeat must not renew the memory of the address. 11 seconds later it is logged again,
    // which counts from the first datagram, 70 seconds back, and not from this one.
    handle_datagram("CORVISK_BEACON", ipv4("203.0.113.7", 5000));
    EXPECT_THAT(simhost::log_lines(), IsEmpty());
    simhost::advance(11);  // remembered for 60 to 70 seconds
    handle_datagram("CORVISK_BEACON", ipv4("203.0.113.7", 5000));
    EXPECT_EQ(simhost::log_lines().size(), 1u);
    EXPECT_TRUE(sent_datagrams().empty()) << "no answer to a refused sender";
}

TEST_F(ReceiveTest, AcceptAnyWidensAndUnknownWordsStayNarrow) {
    port_ = write_listening_config("accept_commands_from = any\n");
    start();
    handle_datagram("CORVISK_BEACON", ipv4("203.0.113.7", 5000));
    EXPECT_EQ(telemetry_clients().size(), 1u);
    stop();
    // Overwrites the same file between stop and start, so the second run reads only the new
    // setting. The client from the first run must be gone too, or the last check would fail.
    write_listening_config("accept_commands_from = everyone\n");
    start();
    EXPECT_EQ(config().accept_commands_from, "private");
    handle_datagram("CORVISK_BEACON", ipv4("203.0.113.7", 5000));
    EXPECT_THAT(telemetry_clients(), IsEmpty());
}

// ---- registry: bounded, fair ----

TEST_F(ReceiveTest, OneAddressHoldsAtMostFourClientsAndANewPortTakesItsOldestPlace) {
    start_listening();
    // One second between registrations gives each client a different age. 42000 to 42003 are heard
    // at seconds 0 to 3 and 42000 again at 4, which leaves 42001, last heard at 1, as the one to
    // replace.
    for (int i = 0; i < 4; ++i) {
        register_client(ipv4("192.168.1.50", static_cast<std::uint16_t>(42000 + i)));
        simhost::advance(1);
    }
    register_client(ipv4("192.168.1.50", 42000));  // refreshed: now the newest of the four
    simhost::advance(1);
    simhost::clear_log();
    register_client(ipv4("192.168.1.50", 42004));
    EXPECT_THAT(client_addresses(), ElementsAre(ipv4("192.168.1.50", 42000), ipv4("192.168.1.50", 42004),
                                                ipv4("192.168.1.50", 42002), ipv4("192.168.1.50", 42003)))
        << "42001, the longest silent, made way in its place";
    EXPECT_THAT(simhost::log_lines(),
                ElementsAre("[Corvisk] Discovered iPad telemetry client 192.168.1.50:42004.",
                            "[Corvisk] Telemetry client limit of 4 per address reached for 192.168.1.50; "
                            "192.168.1.50:42004 takes the place of the longest silent 192.168.1.50:42001."));
    // Other addresses are not affected, and this computer may hold more (other loopback addresses
    // are someone else: programs choose 127.0.0.1).
    register_client(ipv4("192.168.1.51", 42000));
    for (int i = 0; i < 6; ++i) register_client(ipv4("127.0.0.1", static_cast<std::uint16_t>(43000 + i)));
    EXPECT_EQ(telemetry_clients().size(), 11u);
    for (int i = 0; i < 6; ++i) register_client(ipv4("127.0.0.2", static_cast<std::uint16_t>(43000 + i)));
    EXPECT_EQ(telemetry_clients().size(), 15u);
}

TEST_F(ReceiveTest, AFullRegistryLetsANewClientTakeTheLongestSilentPlaceAndSaysSoOnceAMinute) {
    start_listening();
    for (int i = 0; i < 32; ++i) {
        register_client(ipv4("127.0.0.1", static_cast<std::uint16_t>(42000 + i)));
        simhost::advance(0.1);
    }
    ASSERT_EQ(telemetry_clients().size(), kMaxTelemetryClients);
    register_client(ipv4("127.0.0.1", 42000));  // refreshing a known client always works
    simhost::clear_log();
    register_client(ipv4("10.0.0.9", 49042));
    EXPECT_EQ(telemetry_clients().size(), kMaxTelemetryClients);
    EXPECT_EQ(telemetry_clients()[1].address, ipv4("10.0.0.9", 49042)) << "42001 was the longest silent";
    // A second replacement within the same minute takes the next oldest, 42002 at index 2, but
    // must not write a second line about the limit.
    register_client(ipv4("10.0.0.10", 49042));
    EXPECT_EQ(telemetry_clients()[2].address, ipv4("10.0.0.10", 49042));
    std::vector<std::string> lines = simhost::log_lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("limit") != std::string::npos; }),
              1);
    EXPECT_THAT(lines, ::testing::Contains("[Corvisk] Telemetry client limit of 32 reached; 10.0.0.9:49042 takes "
                                           "the place of the longest silent 127.0.0.1:42001."));
    // No receive pass runs here, so no client expires despite the minute of silence. The registry
    // is still full and the next newcomer meets the limit again.
    simhost::advance(60);
    simhost::clear_log();
    register_client(ipv4("10.0.0.11", 49042));
    lines = simhost::log_lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("limit") != std::string::npos; }),
              1)
        << "a minute later the limit is mentioned again";
}

// ---- addresses never registered or answered ----

TEST_F(ReceiveTest, BroadcastMulticastUnspecifiedAndPortZeroAreNeverRegisteredOrAnswered) {
    start_listening();
    for (const platform::Ipv4Address& address :
         {ipv4("255.255.255.255", 49042), ipv4("127.255.255.255", 49042), ipv4("224.0.0.251", 5353),
          ipv4("239.255.255.250", 1900), ipv4("0.0.0.0", 49042), ipv4("192.168.1.23", 0)}) {
        sent_datagrams().clear();
        // A beacon names its own port, so a source port of 0 matters only for commands.
        if (address.port_be != 0) handle_datagram(R"({"type":"corvisk.beacon","telemetry_port":49050})", address);
        // From an ordinary sender this command would be acknowledged and would register the
        // source, so it tests both refusals at once.
        handle_datagram(R"({"type":"corvisk.sim.set_flight_guidance","verticalMode":"flc"})", address);
        EXPECT_THAT(telemetry_clients(), IsEmpty()) << format_endpoint(address);
        EXPECT_TRUE(sent_datagrams().empty()) << format_endpoint(address);
    }
    // Each interface's directed broadcast address is refused the same way.
    for (const platform::InterfaceAddress& entry : platform::local_ipv4_interfaces()) {
        const std::uint32_t mask = platform::net_to_host32(entry.netmask_be);
        // A mask of 0 describes no subnet, and 0xFFFFFFFE and 0xFFFFFFFF (/31 and /32) leave no
        // room for a directed broadcast address.
        if (mask == 0 || mask >= 0xFFFFFFFE) continue;
        const std::uint32_t broadcast = (platform::net_to_host32(entry.address_be) & mask) | ~mask;
        const platform::Ipv4Address address{platform::host_to_net32(broadcast), platform::host_to_net16(49050)};
        EXPECT_FALSE(network().peers().answerable(address)) << format_endpoint(address);
    }
    // A beacon naming a sane port from such a source still registers nothing; a normal sender does.
    handle_datagram(R"({"type":"corvisk.beacon","telemetry_port":49050})", ipv4("192.168.1.23", 51000));
    EXPECT_THAT(client_addresses(), ElementsAre(ipv4("192.168.1.23", 49050)));
}

TEST_F(ReceiveTest, NothingIsSentToThePluginsOwnEndpoint) {
    start_listening();
    const platform::Ipv4Address own = ipv4("127.0.0.1", static_cast<std::uint16_t>(port_));
    // A command forged from our own endpoint is carried out, but its acknowledgement is not sent
    // (the plug-in would read it as the next command).
    handle_datagram(R"({"type":"corvisk.sim.setup_final","runwayHeadingDeg":90,"latitude":1,"longitude":2})", own);
    EXPECT_TRUE(simhost::last_placement().has_value());
    EXPECT_TRUE(sent_datagrams().empty());
    EXPECT_THAT(telemetry_clients(), IsEmpty());
    // A bare beacon from this computer names our own port: it registers nothing.
    handle_datagram("CORVISK_BEACON", ipv4("127.0.0.1", 55000));
    handle_datagram(R"({"type":"corvisk.beacon","telemetry_port":)" + std::to_string(port_) + "}",
                    ipv4("127.0.0.5", 55000));
    EXPECT_THAT(telemetry_clients(), IsEmpty());
    // The same port on another host is someone else.
    handle_datagram("CORVISK_BEACON", ipv4("10.0.0.5", 55000));
    EXPECT_EQ(telemetry_clients().size(), 1u);
}

// ---- the log budget of network input ----

TEST_F(ReceiveTest, ManyRefusedSendersAreNotedWithinOneLogBudget) {
    start_listening();
    for (int i = 0; i < 1000; ++i) {
        const platform::Ipv4Address outside{platform::host_to_net32(0xCB007100u + static_cast<std::uint32_t>(i)),
                                            platform::host_to_net16(5000)};
        handle_datagram("CORVISK_BEACON", outside);
    }
    simhost::advance(1);
    receive_and_dispatch();  // the pass ends by saying how many lines were held back
    std::vector<std::string> lines = simhost::log_lines();
    ASSERT_EQ(lines.size(), 51u) << "the burst of notes, then one line for the rest";
    // The notes remember addresses in a fixed space, so now and then a new address already looks
    // noted (and stays quiet): nearly all of the other 950 are counted.
    unsigned suppressed = 0;
    ASSERT_EQ(std::sscanf(lines.back().c_str(), "[Corvisk] Suppressed %u log lines about network input (more than 10 a "
                                                "second).",
                          &suppressed),
              1)
        << lines.back();
    EXPECT_GE(suppressed, 940u);
    // With 50 of the 1000 notes written, at most 950 can be held back; the lower bound leaves room
    // for ten addresses that already looked noted.
    EXPECT_LE(suppressed, 950u);
    // The same addresses again within the minute: remembered, not logged (none of the thousand fit a
    // fixed list, and none is noted twice).
    simhost::clear_log();
    // 31 seconds after the burst, within the minute that notes are remembered. The log must stay
    // empty, without even a line about suppression, so a remembered address does not use up the
    // budget.
    simhost::advance(30);
    for (int i = 0; i < 1000; ++i) {
        const platform::Ipv4Address outside{platform::host_to_net32(0xCB007100u + static_cast<std::uint32_t>(i)),
                                            platform::host_to_net16(5000)};
        handle_datagram("CORVISK_BEACON", outside);
    }
    receive_and_dispatch();
    EXPECT_THAT(simhost::log_lines(), IsEmpty());
}

TEST_F(ReceiveTest, ACommandFloodLogsWithinTheBudgetAndOrdinaryUseNeverMeetsIt) {
    start_listening();
    const std::string command = R"({"type":"corvisk.sim.set_flight_guidance","altitudePreselectFt":9500,)"
                                R"("targetSpeedKias":91,"verticalMode":"flc"})";
    // Ordinary use: a command every few seconds, each with its three lines, logs everything.
    for (int i = 0; i < 20; ++i) {
        handle_datagram(command, ipv4("127.0.0.1", 50000));
        // Two lines every two seconds is far below the budget's 10 a second, so nothing is held
        // back during these 40 seconds.
        simhost::advance(2);
    }
    EXPECT_EQ(simhost::log_lines().size(), 1u + 20u * 2u) << "discovered once, then received and set each time";
    // A flood: a second's worth at 1000 commands a second logs at most the burst and the rate.
    simhost::clear_log();
    for (int i = 0; i < 1000; ++i) {
        handle_datagram(command, ipv4("127.0.0.1", 50000));
        // A thousand steps of a millisecond make one second, enough for the burst of 50 plus 10
        // more at the steady rate; the check below allows two lines beyond that.
        simhost::advance(0.001);
    }
    receive_and_dispatch();
    const std::vector<std::string> lines = simhost::log_lines();
    EXPECT_LE(lines.size(), 50u + 10u + 2u);
    EXPECT_THAT(lines.back(), ::testing::StartsWith("[Corvisk] Suppressed "));
    // The recorder was not cleared between the two halves: 20 acknowledgements from ordinary use
    // and 1000 from the flood.
    EXPECT_EQ(sent_datagrams().size(), 1020u) << "every command is still acknowledged";
}

// ---- acknowledgements ----

TEST_F(ReceiveTest, AcknowledgementIsCompactJsonToTheSourcePort) {
    start_listening();
    struct Case {
        bool ok;
        std::string detail;
        std::string text;
    };
    // The text is compared byte for byte, so key order and the absence of spaces are part of what
    // is checked. In the second case the quotes, newline, tab and backslash must leave as
    // two-character JSON escapes, and parsing the bytes again below must give back the original
    // detail.
    for (const Case& c : {Case{true, "Flight guidance set.",
                                R"({"type":"corvisk.sim.command_ack","ok":true,"detail":"Flight guidance set."})"},
                           Case{false, "say \"again\"\nplease\t\\",
                                R"({"type":"corvisk.sim.command_ack","ok":false,"detail":"say \"again\"\nplease\t\\"})"},
                           Case{false, "", R"({"type":"corvisk.sim.command_ack","ok":false,"detail":""})"}}) {
        sent_datagrams().clear();
        network().acknowledge(ipv4("192.168.1.23", 51000), c.ok, c.detail);
        ASSERT_EQ(sent_datagrams().size(), 1u);
        EXPECT_EQ(sent_datagrams()[0].bytes, c.text);
        EXPECT_EQ(sent_datagrams()[0].to, ipv4("192.168.1.23", 51000));
        auto json = nlohmann::json::parse(sent_datagrams()[0].bytes);
        EXPECT_EQ(json["detail"], c.detail);
        EXPECT_EQ(json["ok"], c.ok);
    }
}

TEST_F(ReceiveTest, NoAcknowledgementWithoutASocket) {
    // A destination that cannot be parsed leaves the plug-in started but without a socket. An
    // acknowledgement must then do nothing at all, not even write a log line; the lines from
    // start-up are cleared first so they do not hide one.
    write_config("destination = not-an-address\n");
    start();
    simhost::clear_log();
    network().acknowledge(ipv4("127.0.0.1", 51000), true, "x");
    EXPECT_TRUE(sent_datagrams().empty());
    EXPECT_THAT(simhost::log_lines(), IsEmpty());
}

}  // namespace
}  // namespace corvisk::testing
