// corvisk-cli's socket on real UDP at 127.0.0.1: it holds its port exactly as long as it lives,
// whoever owns it after a move, and it sends, waits and receives as the send and watch commands
// rely on.
#include "corvisk-cli/udp_socket.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "platform/udp_socket.h"

namespace corvisk::cli {

// Names in failure messages instead of raw bytes.
void PrintTo(PortUse use, std::ostream* os) {
    constexpr const char* kNames[] = {"free", "in_use", "unknown"};
    *os << kNames[static_cast<int>(use)];
}
void PrintTo(WaitOutcome outcome, std::ostream* os) {
    constexpr const char* kNames[] = {"readable", "timed_out", "interrupted", "failed"};
    *os << kNames[static_cast<int>(outcome)];
}

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001u;

// A socket on 127.0.0.1 at a port the system chose.
UdpSocket open_loopback() {
    std::string error;
    std::optional<UdpSocket> socket = open_udp_socket(kLoopback, 0, error);
    EXPECT_TRUE(socket) << error;
    return std::move(*socket);
}

TEST(CliUdpSocket, HoldsItsPortUntilItGoes) {
    std::uint16_t port = 0;
    {
        const UdpSocket socket = open_loopback();
        port = bound_port(socket);
        ASSERT_NE(port, 0);
        EXPECT_EQ(probe_port(kLoopback, port), PortUse::in_use);
    }
    EXPECT_EQ(probe_port(kLoopback, port), PortUse::free) << "the socket closed when it went";
}

TEST(CliUdpSocket, AMovedSocketStaysOpenUnderItsNewOwner) {
    std::optional<UdpSocket> first = open_loopback();
    const std::uint16_t port = bound_port(*first);
    ASSERT_NE(port, 0);
    UdpSocket moved(std::move(*first));
    first.reset();  // the moved-from shell goes; the socket must not go with it
    EXPECT_EQ(probe_port(kLoopback, port), PortUse::in_use);
    EXPECT_EQ(bound_port(moved), port);

    // Assigning over a socket closes the one it held.
    UdpSocket other = open_loopback();
    const std::uint16_t other_port = bound_port(other);
    ASSERT_NE(other_port, 0);
    moved = std::move(other);
    EXPECT_EQ(probe_port(kLoopback, port), PortUse::free);
    EXPECT_EQ(probe_port(kLoopback, other_port), PortUse::in_use);
    EXPECT_EQ(bound_port(moved), other_port);
}

TEST(CliUdpSocket, APortHeldWithoutSharingCannotBeOpenedAndSaysWhy) {
    platform::UdpSocket holder = platform::UdpSocket::open();
    ASSERT_TRUE(holder.bind({platform::host_to_net32(kLoopback), 0}));
    const std::uint16_t port = platform::net_to_host16(holder.local_address()->port_be);
    EXPECT_EQ(probe_port(kLoopback, port), PortUse::in_use);
    std::string error;
    EXPECT_FALSE(open_udp_socket(kLoopback, port, error));
    EXPECT_NE(error.find("in use"), std::string::npos) << error;
}

TEST(CliUdpSocket, APortHeldWithSharingIsSharedYetReportedInUse) {
    // As the plug-in holds its port: the watch shares it, and the probe is what warns.
    const UdpSocket holder = open_loopback();
    const std::uint16_t port = bound_port(holder);
    EXPECT_EQ(probe_port(kLoopback, port), PortUse::in_use);
    std::string error;
    const std::optional<UdpSocket> sharer = open_udp_socket(kLoopback, port, error);
    ASSERT_TRUE(sharer) << error;
    EXPECT_EQ(bound_port(*sharer), port);
}

TEST(CliUdpSocket, AnAddressOfNoInterfaceIsNeitherFreeNorInUse) {
    // 192.0.2.1 (a documentation address) is on no interface here; binding it sends nothing.
    EXPECT_EQ(probe_port(0xC0000201u, 0), PortUse::unknown);
    std::string error;
    EXPECT_FALSE(open_udp_socket(0xC0000201u, 0, error));
    EXPECT_FALSE(error.empty()) << "a failed open says why";
}

TEST(CliUdpSocket, SendsWaitsAndReceivesOneDatagramAtATime) {
    const UdpSocket a = open_loopback();
    const UdpSocket b = open_loopback();
    const Endpoint to_b{kLoopback, bound_port(b)};
    std::array<char, 64> buffer{};

    EXPECT_EQ(wait_readable(b, 20), WaitOutcome::timed_out);
    EXPECT_FALSE(receive_datagram(b, buffer)) << "non-blocking: nothing waiting is no datagram";

    std::string error;
    ASSERT_TRUE(send_datagram(a, to_b, "first", error)) << error;
    ASSERT_TRUE(send_datagram(a, to_b, "second", error)) << error;
    ASSERT_EQ(wait_readable(b, 5000), WaitOutcome::readable);

    Endpoint from;
    std::optional<std::size_t> size = receive_datagram(b, buffer, &from);
    ASSERT_TRUE(size);
    EXPECT_EQ(std::string(buffer.data(), *size), "first");
    EXPECT_EQ(from, (Endpoint{kLoopback, bound_port(a)}));
    size = receive_datagram(b, buffer);
    ASSERT_TRUE(size);
    EXPECT_EQ(std::string(buffer.data(), *size), "second");
    EXPECT_FALSE(receive_datagram(b, buffer));
}

TEST(CliUdpSocket, ADatagramLargerThanTheBufferComesBackCutToIt) {
    const UdpSocket a = open_loopback();
    const UdpSocket b = open_loopback();
    std::string error;
    ASSERT_TRUE(send_datagram(a, Endpoint{kLoopback, bound_port(b)}, "0123456789", error)) << error;
    ASSERT_EQ(wait_readable(b, 5000), WaitOutcome::readable);
    std::array<char, 4> small{};
    const std::optional<std::size_t> size = receive_datagram(b, small);
    ASSERT_TRUE(size);
    EXPECT_EQ(std::string(small.data(), *size), "0123");
    EXPECT_FALSE(receive_datagram(b, small)) << "the rest of it is gone with it";
}

}  // namespace
}  // namespace corvisk::cli
