#pragma once
#include "net/command_handler.h"

namespace corvisk {

struct GeoPoint {
    double latitude = 0.0;
    double longitude = 0.0;
};

// The point reached from (latitude, longitude) along the great circle leaving at `bearing_deg`
// (true) after `distance_nm`, on a sphere; longitude within [-180, 180].
GeoPoint destination_point(double latitude, double longitude, double bearing_deg, double distance_nm);

// "corvisk.sim.setup_final": places the aircraft on a final approach.
bool handle_setup_final(TextView datagram, const platform::Ipv4Address& sender);

}  // namespace corvisk
