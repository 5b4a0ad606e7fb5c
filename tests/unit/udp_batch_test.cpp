// One datagram to many clients, over loopback only: every client gets the same bytes exactly once,
// an address the system refuses costs only itself, and batches larger than one system call's
// share still reach everyone.
#include "platform/udp_batch.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/udp_socket.h"

namespace corvisk::platform {
namespace {

// A plain socket on 127.0.0.1 at a port the kernel picked, playing one client.
class Receiver {
public:
    Receiver() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            return;
        }
        port_be_ = address.sin_port;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() {
        if (fd_ >= 0) ::close(fd_);
    }

    bool ready() const { return port_be_ != 0; }
    Ipv4Address address() const { return {htonl(INADDR_LOOPBACK), port_be_}; }

    // The next datagram, or nullopt when none arrives within `timeout_ms`.
    std::optional<std::string> receive(int timeout_ms) {
        pollfd waiting{fd_, POLLIN, 0};
        if (::poll(&waiting, 1, timeout_ms) != 1) return std::nullopt;
        std::string bytes(65536, '\0');
        const ssize_t size = ::recv(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT);
        if (size < 0) return std::nullopt;
        bytes.resize(static_cast<std::size_t>(size));
        return bytes;
    }

private:
    int fd_ = -1;
    std::uint16_t port_be_ = 0;
};

// About the size of a telemetry message, and different at every offset so a torn copy shows.
std::string message_bytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return bytes;
}

// Refused by the system at once: no datagram may go to port 0.
Ipv4Address refused_address() { return {htonl(INADDR_LOOPBACK), 0}; }

struct BatchCase {
    const char* name;
    std::size_t clients;
    std::vector<std::size_t> refused_at;  // where refused addresses sit among the clients' ones
};

class UdpSendToEachTest : public ::testing::TestWithParam<BatchCase> {};

TEST_P(UdpSendToEachTest, EveryClientGetsTheBytesOnce) {
    const BatchCase& c = GetParam();
    UdpSocket sender = UdpSocket::open();
    ASSERT_TRUE(sender.is_open());
    std::vector<std::unique_ptr<Receiver>> receivers;
    std::vector<Ipv4Address> to;
    for (std::size_t i = 0; i < c.clients; ++i) {
        receivers.push_back(std::make_unique<Receiver>());
        ASSERT_TRUE(receivers.back()->ready());
        to.push_back(receivers.back()->address());
    }
    for (std::size_t at : c.refused_at) to.insert(to.begin() + static_cast<std::ptrdiff_t>(at), refused_address());
    const std::string bytes = message_bytes(7000);

    EXPECT_EQ(udp_send_to_each(sender.handle(), bytes.data(), bytes.size(), to), c.clients);

    for (std::size_t i = 0; i < receivers.size(); ++i) {
        const std::optional<std::string> received = receivers[i]->receive(2000);
        ASSERT_TRUE(received.has_value()) << "client " << i;
        EXPECT_EQ(*received, bytes) << "client " << i;
    }
    // Loopback delivers within the send; a short pause catches any second copy all the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (std::size_t i = 0; i < receivers.size(); ++i)
        EXPECT_FALSE(receivers[i]->receive(0).has_value()) << "client " << i << " got a second copy";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UdpSendToEachTest,
    ::testing::Values(BatchCase{"NoClients", 0, {}}, BatchCase{"OneClient", 1, {}}, BatchCase{"SeveralClients", 5, {}},
                      // More than one system call takes at a time.
                      BatchCase{"MoreThanOneBatch", 70, {}}, BatchCase{"RefusedInTheMiddle", 4, {2}},
                      BatchCase{"RefusedFirstAndLast", 3, {0, 4}}, BatchCase{"OnlyRefused", 0, {0, 1}},
                      BatchCase{"RefusedAtTheBatchEdge", 70, {63, 64}}),
    [](const ::testing::TestParamInfo<BatchCase>& info) { return std::string(info.param.name); });

TEST(UdpSendToEach, ADatagramTooLargeForUdpReachesNobody) {
    UdpSocket sender = UdpSocket::open();
    ASSERT_TRUE(sender.is_open());
    Receiver first;
    Receiver second;
    ASSERT_TRUE(first.ready() && second.ready());
    const std::vector<Ipv4Address> to = {first.address(), second.address()};
    const std::string bytes = message_bytes(70000);

    EXPECT_EQ(udp_send_to_each(sender.handle(), bytes.data(), bytes.size(), to), 0u);
    EXPECT_FALSE(first.receive(50).has_value());
    EXPECT_FALSE(second.receive(50).has_value());
}

TEST(UdpSendToEach, AClosedSocketSendsNothing) {
    Receiver client;
    ASSERT_TRUE(client.ready());
    const std::vector<Ipv4Address> to = {client.address()};
    const std::string bytes = message_bytes(100);

    EXPECT_EQ(udp_send_to_each(kInvalidSocket, bytes.data(), bytes.size(), to), 0u);
    EXPECT_FALSE(client.receive(50).has_value());
}

}  // namespace
}  // namespace corvisk::platform
