#include "net/udp_endpoint.h"

#include <string>

#include "core/config.h"
#include "core/format.h"
#include "core/log.h"
#include "net/client_registry.h"
#include "net/sender_filter.h"

namespace corvisk {
namespace {

UdpEndpoint g_endpoint;
DatagramSender g_test_sender = nullptr;

platform::Ipv4Address address_with_port(int port) {
    platform::Ipv4Address address;
    address.port_be = platform::host_to_net16(static_cast<std::uint16_t>(port));
    return address;
}

void close_socket() {
    platform::udp_close(g_endpoint.socket);
    platform::sockets_cleanup();
    g_endpoint.socket = platform::kInvalidSocket;
}

}  // namespace

const UdpEndpoint& udp_endpoint() { return g_endpoint; }

bool udp_socket_open() { return g_endpoint.socket != platform::kInvalidSocket; }

bool open_udp_endpoint() {
    PluginConfig& c = config();
    if (!platform::sockets_startup()) {
        log_message("WSAStartup failed.");
        return false;
    }
    g_endpoint.socket = platform::udp_open();
    if (!udp_socket_open()) {
        log_message("Failed to create UDP socket.");
        platform::sockets_cleanup();
        return false;
    }
    if (c.broadcast) platform::udp_set_broadcast(g_endpoint.socket, true);
    if (c.listen_for_beacons) {
        platform::udp_set_reuse_address(g_endpoint.socket, true);
        if (!platform::udp_bind_any(g_endpoint.socket, static_cast<std::uint16_t>(c.port)))
            log_message("Failed to bind UDP socket for iPad beacon listening.");
        platform::udp_set_nonblocking(g_endpoint.socket, true);
    }

    g_endpoint.destination = address_with_port(c.port);
    auto destination = platform::parse_ipv4(c.destination);
    if (!destination) {
        log_message("Invalid destination IP in config.");
        // Closed, so that "socket is unavailable" in the start log is the whole truth: nothing
        // is sent or received until the configuration is mended.
        close_socket();
        return false;
    }
    g_endpoint.destination.address_be = *destination;

    g_endpoint.relay = address_with_port(c.ipad_interaction_port);
    if (c.ipad_interaction_enabled) {
        if (auto relay = platform::parse_ipv4(c.ipad_interaction_host)) {
            g_endpoint.relay.address_be = *relay;
        } else {
            log_message("Invalid iPad interaction relay IP in config; interaction forwarding disabled.");
            c.ipad_interaction_enabled = false;
        }
    }

    std::string summary = "UDP telemetry destination " + c.destination + ":" + std::to_string(c.port) + " at " +
                          format_default_number(c.rate_hz) + " Hz; beacon listening " +
                          (c.listen_for_beacons ? "enabled" : "disabled") + ".";
    log_message(summary);
    if (c.ipad_interaction_enabled) {
        log_message("Virtual iPad interactions relay to " + c.ipad_interaction_host + ":" +
                    std::to_string(c.ipad_interaction_port) + " (standalone tray bridge).");
    }
    return true;
}

void close_udp_endpoint() {
    if (!udp_socket_open()) return;
    close_socket();
    clear_clients();
    forget_refused_senders();
}

long send_datagram(const void* data, std::size_t size, const platform::Ipv4Address& to) {
    if (!udp_socket_open()) return -1;
    if (g_test_sender) return g_test_sender(data, size, to);
    return platform::udp_send_to(g_endpoint.socket, data, size, to);
}

void set_datagram_sender_for_testing(DatagramSender sender) { g_test_sender = sender; }

}  // namespace corvisk
