#include "net/command_ack.h"

#include <string>

#include "core/format.h"
#include "net/udp_endpoint.h"

namespace corvisk {

void send_command_ack(const platform::Ipv4Address& to, bool ok, std::string_view detail) {
    if (!udp_socket_open()) return;
    std::string text = "{\"type\":\"corvisk.sim.command_ack\",\"ok\":";
    text += ok ? "true" : "false";
    text += ",\"detail\":";
    write_json_string(text, detail);
    text += '}';
    send_datagram(text.data(), text.size(), to);
}

}  // namespace corvisk
