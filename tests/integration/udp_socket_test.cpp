// The platform socket as the companion tool and the tests use it: waiting with a timeout, errors
// told apart, and the socket library held for as long as a socket needs it. Real UDP on 127.0.0.1.
#include "platform/udp_socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <utility>

#include "loopback_socket.h"

namespace corvisk::platform {
// Names in failure messages instead of raw bytes.
void PrintTo(WaitStatus status, std::ostream* os) {
    constexpr const char* kNames[] = {"readable", "timed_out", "interrupted", "error"};
    *os << kNames[static_cast<int>(status)];
}
}  // namespace corvisk::platform

namespace corvisk::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

platform::Ipv4Address loopback(int port) {
    return {platform::host_to_net32(0x7F000001u), platform::host_to_net16(static_cast<std::uint16_t>(port))};
}

// A socket bound to 127.0.0.1 at a port the kernel picked, and that port.
std::pair<platform::UdpSocket, int> bound_loopback_socket() {
    platform::UdpSocket socket = platform::UdpSocket::open();
    if (!socket.bind(loopback(0))) return {std::move(socket), 0};
    const auto local = socket.local_address();
    return {std::move(socket), local ? platform::net_to_host16(local->port_be) : 0};
}

// ---- waiting for a datagram ----

struct WaitCase {
    const char* name;
    bool open;            // false: a socket that was never opened (or was closed)
    bool datagram_first;  // a datagram waits before the call
    int timeout_ms;
    platform::WaitStatus expected;
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class WaitReadableTest : public ::testing::TestWithParam<WaitCase> {};

TEST_P(WaitReadableTest, ReportsWhatTheSocketHolds) {
    const WaitCase& c = GetParam();
    auto [socket, port] = bound_loopback_socket();
    ASSERT_NE(port, 0);
    if (!c.open) socket.close();
    LoopbackSocket sender;
    if (c.datagram_first) {
        ASSERT_TRUE(sender.send_to(port, "hello"));
    }

    const auto started = Clock::now();
    EXPECT_EQ(socket.wait_readable(c.timeout_ms), c.expected);
    const auto waited = Clock::now() - started;

    if (c.expected == platform::WaitStatus::timed_out) {
        // The whole timeout passed first: a wait that returned early would make the tool spin.
        EXPECT_GE(waited, milliseconds(c.timeout_ms));
    } else {
        // Readable and error come back at once, not at the end of the timeout.
        EXPECT_LT(waited, milliseconds(2000));
    }
    if (c.expected == platform::WaitStatus::readable) {
        char buffer[16];
        const platform::ReceiveResult r = socket.receive_from(buffer, sizeof buffer);
        ASSERT_EQ(r.status, platform::ReceiveStatus::datagram);
        EXPECT_EQ(std::string(buffer, r.size), "hello");
        EXPECT_EQ(platform::net_to_host16(r.from.port_be), sender.port());
    }
    if (c.expected == platform::WaitStatus::error) {
        EXPECT_NE(platform::last_socket_error_code(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WaitReadableTest,
    ::testing::Values(WaitCase{"waiting_datagram", true, true, 5000, platform::WaitStatus::readable},
                      WaitCase{"waiting_datagram_no_limit", true, true, -1, platform::WaitStatus::readable},
                      WaitCase{"waiting_datagram_only_a_look", true, true, 0, platform::WaitStatus::readable},
                      WaitCase{"nothing_within_the_timeout", true, false, 150, platform::WaitStatus::timed_out},
                      WaitCase{"nothing_only_a_look", true, false, 0, platform::WaitStatus::timed_out},
                      WaitCase{"closed_socket", false, false, 5000, platform::WaitStatus::error},
                      WaitCase{"closed_socket_no_limit", false, false, -1, platform::WaitStatus::error}),
    [](const ::testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

TEST(WaitReadableLateTest, ADatagramArrivingDuringTheWaitEndsIt) {
    auto [socket, port] = bound_loopback_socket();
    ASSERT_NE(port, 0);
    // The first wait times out; the datagram sent next must not need a second full timeout.
    ASSERT_EQ(socket.wait_readable(50), platform::WaitStatus::timed_out);
    LoopbackSocket sender;
    ASSERT_TRUE(sender.send_to(port, "late"));
    const auto started = Clock::now();
    EXPECT_EQ(socket.wait_readable(10000), platform::WaitStatus::readable);
    EXPECT_LT(Clock::now() - started, milliseconds(5000));
}

// ---- errors told apart ----

TEST(SocketErrorTest, ABindToAHeldPortSaysAddressInUse) {
    auto [holder, port] = bound_loopback_socket();
    ASSERT_NE(port, 0);
    platform::UdpSocket second = platform::UdpSocket::open();
    ASSERT_TRUE(second.is_open());
    ASSERT_FALSE(second.bind(loopback(port))) << "the holder did not allow sharing";
    const int code = platform::last_socket_error_code();
    EXPECT_TRUE(platform::is_address_in_use(code)) << platform::socket_error_text(code);
    EXPECT_FALSE(platform::socket_error_text(code).empty());
}

TEST(SocketErrorTest, OtherBindFailuresAreNotAddressInUse) {
    // 192.0.2.1 (a documentation address) is on no interface here; binding it sends nothing.
    platform::UdpSocket socket = platform::UdpSocket::open();
    ASSERT_TRUE(socket.is_open());
    ASSERT_FALSE(socket.bind({*platform::parse_ipv4("192.0.2.1"), 0}));
    const int code = platform::last_socket_error_code();
    EXPECT_NE(code, 0);
    EXPECT_FALSE(platform::is_address_in_use(code)) << platform::socket_error_text(code);
}

TEST(SocketErrorTest, SharingAPortNeedsReuseOnBothSockets) {
    platform::UdpSocket first = platform::UdpSocket::open();
    ASSERT_TRUE(first.set_reuse_address(true));
    ASSERT_TRUE(first.bind(loopback(0)));
    const int port = platform::net_to_host16(first.local_address()->port_be);
    platform::UdpSocket second = platform::UdpSocket::open();
    ASSERT_TRUE(second.set_reuse_address(true));
    EXPECT_TRUE(second.bind(loopback(port)));
}

TEST(SocketErrorTest, DistinctCodesHaveDistinctWords) {
    auto [holder, port] = bound_loopback_socket();
    ASSERT_NE(port, 0);
    platform::UdpSocket second = platform::UdpSocket::open();
    ASSERT_FALSE(second.bind(loopback(port)));
    const int in_use = platform::last_socket_error_code();
    holder.close();
    ASSERT_EQ(holder.wait_readable(0), platform::WaitStatus::error);
    const int closed = platform::last_socket_error_code();
    ASSERT_NE(in_use, closed);
    EXPECT_NE(platform::socket_error_text(in_use), platform::socket_error_text(closed));
}

// ---- the socket library ----

TEST(SocketLibraryTest, OnlyOneHolderEndsEachStart) {
    platform::SocketLibrary first;
    ASSERT_TRUE(first.started());
    EXPECT_EQ(first.error_code(), 0);
    platform::SocketLibrary second(std::move(first));
    EXPECT_TRUE(second.started());
    EXPECT_FALSE(first.started()) << "a moved-from holder would end the start a second time";

    platform::SocketLibrary third;
    third = std::move(second);
    EXPECT_TRUE(third.started());
    EXPECT_FALSE(second.started());

    // Sockets still open under the one remaining start.
    platform::UdpSocket socket = platform::UdpSocket::open();
    EXPECT_TRUE(socket.is_open());
}

// ---- the tests' own loopback socket ----

TEST(LoopbackSocketTest, DrainReturnsEveryDatagramWithItsSenderThenStopsWhenQuiet) {
    LoopbackSocket receiver;
    LoopbackSocket sender;
    ASSERT_NE(receiver.port(), 0);
    ASSERT_NE(sender.port(), 0);
    ASSERT_TRUE(sender.send_to(receiver.port(), "one"));
    ASSERT_TRUE(sender.send_to(receiver.port(), ""));
    ASSERT_TRUE(sender.send_to(receiver.port(), std::string(9000, 'x')));

    const std::vector<Datagram> got = receiver.drain(milliseconds(200));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].bytes, "one");
    EXPECT_EQ(got[1].bytes, "") << "an empty datagram is a datagram";
    EXPECT_EQ(got[2].bytes, std::string(9000, 'x'));
    for (const Datagram& d : got) EXPECT_EQ(d.from_port, sender.port());
    EXPECT_TRUE(receiver.drain_bytes(milliseconds(50)).empty());
}

TEST(LoopbackSocketTest, EachSocketHoldsItsOwnPortUntilItGoes) {
    int port = 0;
    {
        LoopbackSocket a;
        LoopbackSocket b;
        port = a.port();
        ASSERT_NE(port, 0);
        EXPECT_NE(a.port(), b.port());
        platform::UdpSocket intruder = platform::UdpSocket::open();
        EXPECT_FALSE(intruder.bind(loopback(port))) << "the port is held while the socket lives";
    }
    platform::UdpSocket after = platform::UdpSocket::open();
    EXPECT_TRUE(after.bind(loopback(port))) << "the socket closed when it went";
}

}  // namespace
}  // namespace corvisk::testing
