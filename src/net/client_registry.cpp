#include "net/client_registry.h"

#include "core/log.h"

namespace corvisk {

void ClientRegistry::register_client(const platform::Ipv4Address& address, std::int64_t now_ns) {
    for (TelemetryClient& client : clients_) {
        if (client.address == address) {
            client.last_seen = now_ns;
            return;
        }
    }
    if (clients_.size() >= kMaxTelemetryClients) {
        if (!refusal_logged_this_pass_) {
            log_message("Telemetry client limit of " + std::to_string(kMaxTelemetryClients) + " reached; not adding " +
                        format_endpoint(address) + ".");
            refusal_logged_this_pass_ = true;
        }
        return;
    }
    clients_.push_back({address, now_ns});
    log_message("Discovered iPad telemetry client " + format_endpoint(address) + ".");
}

void ClientRegistry::expire(std::int64_t now_ns, double timeout_seconds) {
    refusal_logged_this_pass_ = false;
    if (clients_.empty()) return;
    // Compared as doubles: a huge configured timeout must not overflow a 64-bit count.
    const double timeout_ns = timeout_seconds * 1e9;
    std::erase_if(clients_, [&](const TelemetryClient& client) {
        if (static_cast<double>(now_ns - client.last_seen) <= timeout_ns) return false;
        log_message("iPad telemetry client timed out " + format_endpoint(client.address) + ".");
        return true;
    });
}

std::string format_endpoint(const platform::Ipv4Address& address) {
    return platform::format_ipv4(address.address_be) + ":" + std::to_string(platform::net_to_host16(address.port_be));
}

}  // namespace corvisk
