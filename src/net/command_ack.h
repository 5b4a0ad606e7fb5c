#pragma once
#include <string_view>

#include "platform/udp_socket.h"

namespace corvisk {

// {"type":"corvisk.sim.command_ack","ok":<bool>,"detail":"<detail>"} to the command's source
// address and port, exactly as received. Nothing while the socket is closed.
void send_command_ack(const platform::Ipv4Address& to, bool ok, std::string_view detail);

}  // namespace corvisk
