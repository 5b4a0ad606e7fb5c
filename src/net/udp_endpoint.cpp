#include "net/udp_endpoint.h"

#include <string>

#include "core/format.h"
#include "core/log.h"
#include "platform/udp_batch.h"

namespace corvisk {
namespace {

DatagramSender g_test_sender = nullptr;

platform::Ipv4Address address_with_port(int port) {
    platform::Ipv4Address address;
    address.port_be = platform::host_to_net16(static_cast<std::uint16_t>(port));
    return address;
}

}  // namespace

void UdpEndpoint::close() {
    socket_.close();
    library_.reset();
}

long UdpEndpoint::send(const void* data, std::size_t size, const platform::Ipv4Address& to) const {
    if (!is_open()) return -1;
    if (g_test_sender) return g_test_sender(data, size, to);
    return socket_.send_to(data, size, to);
}

void UdpEndpoint::send_to_each(const void* data, std::size_t size, std::span<const platform::Ipv4Address> to) const {
    if (!is_open()) return;
    if (g_test_sender) {
        for (const platform::Ipv4Address& address : to) g_test_sender(data, size, address);
        return;
    }
    platform::udp_send_to_each(socket_.handle(), data, size, to);
}

UdpEndpoint open_udp_endpoint(const PluginConfig& c) {
    UdpEndpoint endpoint;
    if (!endpoint.library_.emplace().started()) {
        log_message("WSAStartup failed.");
        return endpoint;
    }
    endpoint.socket_ = platform::UdpSocket::open();
    if (!endpoint.is_open()) {
        log_message("Failed to create UDP socket.");
        endpoint.close();
        return endpoint;
    }
    if (c.broadcast) endpoint.socket_.set_broadcast(true);
    if (c.listen_for_beacons) {
        endpoint.socket_.set_reuse_address(true);
        if (!endpoint.socket_.bind_any(static_cast<std::uint16_t>(c.port)))
            log_message("Failed to bind UDP socket for iPad beacon listening.");
        endpoint.socket_.set_nonblocking(true);
    }

    endpoint.destination_ = address_with_port(c.port);
    auto destination = platform::parse_ipv4(c.destination);
    if (!destination) {
        log_message("Invalid destination IP in config.");
        // Closed, so that "socket is unavailable" in the start log is the whole truth: nothing
        // is sent or received until the configuration is mended.
        endpoint.close();
        return endpoint;
    }
    endpoint.destination_.address_be = *destination;

    // Loading the configuration already turned interaction off when the host is not an address.
    endpoint.relay_ = address_with_port(c.ipad_interaction_port);
    if (c.ipad_interaction_enabled) {
        if (auto relay = platform::parse_ipv4(c.ipad_interaction_host)) endpoint.relay_.address_be = *relay;
    }

    std::string summary = "UDP telemetry destination " + c.destination + ":" + std::to_string(c.port) + " at " +
                          format_default_number(c.rate_hz) + " Hz; beacon listening " +
                          (c.listen_for_beacons ? "enabled" : "disabled") + ".";
    log_message(summary);
    if (c.ipad_interaction_enabled) {
        log_message("Virtual iPad interactions relay to " + c.ipad_interaction_host + ":" +
                    std::to_string(c.ipad_interaction_port) + " (standalone tray bridge).");
    }
    return endpoint;
}

void set_datagram_sender_for_testing(DatagramSender sender) { g_test_sender = sender; }

}  // namespace corvisk
