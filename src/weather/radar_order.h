#pragma once
// The order radar cells are committed in, and when a new frame's cell is the same as an active one.
#include <optional>
#include <vector>

#include "weather/radar_cell.h"

namespace corvisk {

struct AircraftPosition {
    double latitude = 0.0;
    double longitude = 0.0;
};

// Cells within 20 nm of the aircraft first (nearest first), then within 50 nm, then the rest,
// infrared fields last; within 0.1 nm the higher level, then the more precipitation. Stable, and
// defined for any cells: the comparison is not transitive (near-equal distances and levels can
// rank in a circle), so this never relies on a sort that needs it to be. Without a valid position
// (absent, or not finite or out of range) the distance rules decide nothing.
void order_radar_cells(std::vector<RadarCell>& cells, const std::optional<AircraftPosition>& aircraft);

// Whether two cells carry the same weather for the purpose of skipping an unchanged frame.
bool radar_cells_similar(const RadarCell& a, const RadarCell& b);

}  // namespace corvisk
