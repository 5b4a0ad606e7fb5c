#include "net/client_registry.h"

#include <algorithm>

namespace corvisk {

Registration ClientRegistry::register_client(const platform::Ipv4Address& address, std::int64_t now_ns,
                                             bool limit_per_address) {
    for (TelemetryClient& client : clients_) {
        if (client.address == address) {
            client.last_seen = now_ns;
            return {Registration::Outcome::refreshed, {}};
        }
    }
    // The least recently refreshed of the clients `among` accepts; clients_ is not empty here.
    auto least_recent = [&](auto among) {
        auto oldest = clients_.end();
        for (auto it = clients_.begin(); it != clients_.end(); ++it)
            if (among(*it) && (oldest == clients_.end() || it->last_seen < oldest->last_seen)) oldest = it;
        return oldest;
    };
    if (limit_per_address) {
        auto same_address = [&](const TelemetryClient& c) { return c.address.address_be == address.address_be; };
        if (static_cast<std::size_t>(std::count_if(clients_.begin(), clients_.end(), same_address)) >=
            kMaxClientsPerAddress) {
            auto oldest = least_recent(same_address);
            const platform::Ipv4Address replaced = oldest->address;
            *oldest = {address, now_ns};
            return {Registration::Outcome::replaced_same_address, replaced};
        }
    }
    if (clients_.size() >= kMaxTelemetryClients) {
        auto oldest = least_recent([](const TelemetryClient&) { return true; });
        const platform::Ipv4Address replaced = oldest->address;
        *oldest = {address, now_ns};
        return {Registration::Outcome::replaced_full, replaced};
    }
    clients_.push_back({address, now_ns});
    return {Registration::Outcome::added, {}};
}

std::vector<platform::Ipv4Address> ClientRegistry::expire(std::int64_t now_ns, double timeout_seconds) {
    std::vector<platform::Ipv4Address> expired;
    if (clients_.empty()) return expired;
    // Compared as doubles: a huge configured timeout must not overflow a 64-bit count.
    const double timeout_ns = timeout_seconds * 1e9;
    std::erase_if(clients_, [&](const TelemetryClient& client) {
        if (static_cast<double>(now_ns - client.last_seen) <= timeout_ns) return false;
        expired.push_back(client.address);
        return true;
    });
    return expired;
}

std::string format_endpoint(const platform::Ipv4Address& address) {
    return platform::format_ipv4(address.address_be) + ":" + std::to_string(platform::net_to_host16(address.port_be));
}

}  // namespace corvisk
