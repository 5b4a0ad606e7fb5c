#include "net/client_registry.h"

#include "core/clock.h"
#include "core/config.h"
#include "core/log.h"

namespace corvisk {
namespace {

ClientRegistry g_clients;
// One refusal line per receive pass is enough to tell the pilot why an iPad gets nothing.
bool g_refusal_logged_this_pass = false;

}  // namespace

const ClientRegistry& telemetry_clients() { return g_clients; }

void register_client(const platform::Ipv4Address& address) {
    std::int64_t now = monotonic_now_ns();
    for (TelemetryClient& client : g_clients) {
        if (client.address == address) {
            client.last_seen = now;
            return;
        }
    }
    if (g_clients.size() >= kMaxTelemetryClients) {
        if (!g_refusal_logged_this_pass) {
            log_message("Telemetry client limit of " + std::to_string(kMaxTelemetryClients) +
                        " reached; not adding " + format_endpoint(address) + ".");
            g_refusal_logged_this_pass = true;
        }
        return;
    }
    g_clients.push_back({address, now});
    log_message("Discovered iPad telemetry client " + format_endpoint(address) + ".");
}

void expire_clients() {
    g_refusal_logged_this_pass = false;
    if (g_clients.empty()) return;
    std::int64_t now = monotonic_now_ns();
    // Compared as doubles: a huge configured timeout must not overflow a 64-bit count.
    double timeout_ns = config().client_timeout_seconds * 1e9;
    std::erase_if(g_clients, [&](const TelemetryClient& client) {
        if (static_cast<double>(now - client.last_seen) <= timeout_ns) return false;
        log_message("iPad telemetry client timed out " + format_endpoint(client.address) + ".");
        return true;
    });
}

void clear_clients() { g_clients.clear(); }

std::string format_endpoint(const platform::Ipv4Address& address) {
    return platform::format_ipv4(address.address_be) + ":" +
           std::to_string(platform::net_to_host16(address.port_be));
}

}  // namespace corvisk
