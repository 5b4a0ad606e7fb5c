#pragma once
#include <string>
#include <string_view>

namespace corvisk {

// {"type":"corvisk.sim.command_ack","ok":<bool>,"detail":"<detail>"}
std::string format_command_ack(bool ok, std::string_view detail);

}  // namespace corvisk
