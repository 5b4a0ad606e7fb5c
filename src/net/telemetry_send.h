#pragma once
#include <string_view>

namespace corvisk {

// One datagram to each registered client in registry order; with none, to the configured
// destination when "broadcast" is on; otherwise nowhere. Nothing while the socket is closed.
void send_telemetry(std::string_view message);

}  // namespace corvisk
