#include "flightplan/load_flight_plan.h"

namespace corvisk {

// Flight plans are not loaded yet: the datagram goes on to the beacon check.
bool handle_load_flight_plan(TextView, const platform::Ipv4Address&) { return false; }

}  // namespace corvisk
