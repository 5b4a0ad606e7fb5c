#include "weather/radar_order.h"

#include <cmath>
#include <cstddef>
#include <limits>

#include "weather/weather_records.h"

namespace corvisk {
namespace {

constexpr double kNearBandNm = 20.0;
constexpr double kMiddleBandNm = 50.0;
constexpr int kFarBand = 2;
constexpr int kInfraredBand = 3;
constexpr double kSameDistanceNm = 0.1;
constexpr double kSameLevel = 0.01;

bool position_valid(const std::optional<AircraftPosition>& aircraft) {
    return aircraft && std::isfinite(aircraft->latitude) && std::isfinite(aircraft->longitude) &&
           aircraft->latitude >= -90.0 && aircraft->latitude <= 90.0 && aircraft->longitude >= -180.0 &&
           aircraft->longitude <= 180.0;
}

struct Ranked {
    const RadarCell* cell;
    int band;
    double distance_nm;  // infinite without a valid aircraft position
};

Ranked rank(const RadarCell& cell, const std::optional<AircraftPosition>& aircraft, bool valid) {
    if (!valid) return {&cell, cell.infrared_field ? kInfraredBand : kFarBand, std::numeric_limits<double>::infinity()};
    const double d = haversine_nm(aircraft->latitude, aircraft->longitude, cell.latitude_deg, cell.longitude_deg);
    int band = kFarBand;
    if (cell.infrared_field) {
        band = kInfraredBand;
    } else if (d <= kNearBandNm) {
        band = 0;
    } else if (d <= kMiddleBandNm) {
        band = 1;
    }
    return {&cell, band, d};
}

bool comes_before(const Ranked& a, const Ranked& b) {
    if (a.band != b.band) return a.band < b.band;
    // Infinite distances differ by NaN, which is never more than the limit.
    if (std::fabs(a.distance_nm - b.distance_nm) > kSameDistanceNm) return a.distance_nm < b.distance_nm;
    if (std::fabs(a.cell->level - b.cell->level) > kSameLevel) return a.cell->level > b.cell->level;
    return a.cell->precipitation_ratio > b.cell->precipitation_ratio;
}

}  // namespace

void order_radar_cells(std::vector<RadarCell>& cells, const std::optional<AircraftPosition>& aircraft) {
    const bool valid = position_valid(aircraft);
    std::vector<Ranked> placed;
    placed.reserve(cells.size());
    // Insertion: each cell goes right after the last placed cell it does not come before. With a
    // consistent comparison that is the stable sort; with a circular one it still ends, keeps every
    // cell and gives the same order for the same input, which std::sort does not promise.
    for (const RadarCell& cell : cells) {
        const Ranked next = rank(cell, aircraft, valid);
        std::size_t at = placed.size();
        while (at > 0 && comes_before(next, placed[at - 1])) --at;
        placed.insert(placed.begin() + static_cast<std::ptrdiff_t>(at), next);
    }

    std::vector<RadarCell> ordered;
    ordered.reserve(cells.size());
    for (const Ranked& r : placed) ordered.push_back(*r.cell);
    cells = std::move(ordered);
}

bool radar_cells_similar(const RadarCell& a, const RadarCell& b) {
    const auto within = [](double x, double y, double limit) { return std::fabs(x - y) <= limit; };
    return haversine_nm(a.latitude_deg, a.longitude_deg, b.latitude_deg, b.longitude_deg) <= 8.0 &&
           within(a.report_altitude_m, b.report_altitude_m, 500.0) && within(a.level, b.level, 0.75) &&
           within(a.radius_nm, b.radius_nm, 8.0) && within(a.cloud_base_ft_msl, b.cloud_base_ft_msl, 3000.0) &&
           within(a.cloud_top_ft_msl, b.cloud_top_ft_msl, 4000.0) &&
           within(a.precipitation_ratio, b.precipitation_ratio, 0.25) &&
           within(a.cloud_coverage_ratio, b.cloud_coverage_ratio, 0.25) &&
           within(a.visibility_sm, b.visibility_sm, 5.0) && within(a.turbulence_ratio, b.turbulence_ratio, 0.25) &&
           within(a.lightning_confidence, b.lightning_confidence, 0.35) &&
           a.lightning_observed == b.lightning_observed && a.remote_lightning_cue == b.remote_lightning_cue &&
           a.infrared_field == b.infrared_field;
}

}  // namespace corvisk
