#pragma once
#include <vector>

#include "core/datarefs.h"

namespace corvisk {

struct SnapshotCloudLayer {
    double coverage = 0.0;
    double base_m_msl = 0.0;
    double top_m_msl = 0.0;
};

// The weather the simulator reports at the aircraft; empty until the weather readback fills it.
struct WeatherSnapshot {
    OptionalNumber wind_direction_deg;
    OptionalNumber wind_speed_mps;
    OptionalNumber qnh_pa;
    OptionalNumber temperature_c;
    OptionalNumber dewpoint_c;
    OptionalNumber visibility_m;
    std::vector<SnapshotCloudLayer> cloud_layers;
};

}  // namespace corvisk
