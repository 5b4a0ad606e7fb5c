#include "net/telemetry_send.h"

#include "core/config.h"
#include "net/client_registry.h"
#include "net/udp_endpoint.h"

namespace corvisk {

void send_telemetry(std::string_view message) {
    if (!udp_socket_open()) return;
    const ClientRegistry& clients = telemetry_clients();
    if (!clients.empty()) {
        for (const TelemetryClient& client : clients) send_datagram(message.data(), message.size(), client.address);
    } else if (config().broadcast) {
        send_datagram(message.data(), message.size(), udp_endpoint().destination);
    }
}

}  // namespace corvisk
