#pragma once
#include <string_view>

#include "net/command_handler.h"

namespace corvisk {

// "corvisk.sim.set_flight_guidance": flight director, altitude preselect, FLC at Vy, heading mode.
bool handle_set_flight_guidance(TextView datagram, const platform::Ipv4Address& sender);

// Logs "Flight guidance rejected from <sender>: <detail>", acknowledges ok false; returns true.
bool reject_flight_guidance(const platform::Ipv4Address& sender, std::string_view detail);

}  // namespace corvisk
