#pragma once
#include "net/command_handler.h"

namespace corvisk {

// "corvisk.sim.load_flight_plan": routes into the FMS.
bool handle_load_flight_plan(TextView datagram, const platform::Ipv4Address& sender);

}  // namespace corvisk
