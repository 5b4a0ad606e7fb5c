#pragma once
// Positions on the earth as the commands place things: a sphere of 6371 km.

namespace corvisk {

struct GeoPoint {
    double latitude = 0.0;
    double longitude = 0.0;
};

// The point reached from (latitude, longitude) along the great circle leaving at `bearing_deg`
// (true) after `distance_nm`, on a sphere; longitude within [-180, 180].
GeoPoint destination_point(double latitude, double longitude, double bearing_deg, double distance_nm);

}  // namespace corvisk
