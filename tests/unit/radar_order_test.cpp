// The order radar cells are committed in (distance bands from the aircraft, then level and rain,
// infrared fields last), including comparisons that rank in a circle; and when two cells count as
// the same weather.
#include "weather/radar_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "weather/weather_records.h"

namespace corvisk {
namespace {

// One nautical mile along a meridian, in degrees of latitude, on the sphere haversine_nm uses.
constexpr double kNmDeg = 180.0 / (std::numbers::pi * 3440.065);
constexpr AircraftPosition kAtOrigin{0.0, 0.0};

struct CellSpec {
    double distance_nm;  // due north of the origin
    double level;
    double precipitation = 0.5;
    bool infrared = false;
};

// The order never looks at the radius, so here it names the cell: 1, 2, ... in message order.
std::vector<RadarCell> make_cells(const std::vector<CellSpec>& specs) {
    std::vector<RadarCell> cells;
    for (const CellSpec& s : specs) {
        RadarCell cell;
        cell.latitude_deg = s.distance_nm * kNmDeg;
        cell.level = s.level;
        cell.precipitation_ratio = s.precipitation;
        cell.infrared_field = s.infrared;
        cell.radius_nm = static_cast<double>(cells.size() + 1);
        cells.push_back(cell);
    }
    return cells;
}

std::vector<int> tags(const std::vector<RadarCell>& cells) {
    std::vector<int> out;
    for (const RadarCell& c : cells) out.push_back(static_cast<int>(c.radius_nm));
    return out;
}

// The comparison as the ordering rule states it, for std::stable_sort on cases where it is consistent.
struct ReferenceBefore {
    std::optional<AircraftPosition> aircraft;

    bool valid() const {
        return aircraft && std::isfinite(aircraft->latitude) && std::isfinite(aircraft->longitude) &&
               std::fabs(aircraft->latitude) <= 90 && std::fabs(aircraft->longitude) <= 180;
    }
    double distance(const RadarCell& c) const {
        return valid() ? haversine_nm(aircraft->latitude, aircraft->longitude, c.latitude_deg, c.longitude_deg)
                       : std::numeric_limits<double>::infinity();
    }
    int band(const RadarCell& c) const {
        if (c.infrared_field) return 3;
        if (!valid()) return 2;
        const double d = distance(c);
        return d <= 20 ? 0 : d <= 50 ? 1 : 2;
    }
    bool operator()(const RadarCell& a, const RadarCell& b) const {
        if (band(a) != band(b)) return band(a) < band(b);
        if (valid() && std::fabs(distance(a) - distance(b)) > 0.1) return distance(a) < distance(b);
        if (std::fabs(a.level - b.level) > 0.01) return a.level > b.level;
        return a.precipitation_ratio > b.precipitation_ratio;
    }
};

struct OrderCase {
    const char* name;
    std::optional<AircraftPosition> aircraft;
    std::vector<CellSpec> cells;
    std::vector<int> expected;
};

class OrderRadarCells : public testing::TestWithParam<OrderCase> {};

TEST_P(OrderRadarCells, MatchesTheStableSort) {
    const OrderCase& c = GetParam();
    std::vector<RadarCell> cells = make_cells(c.cells);
    std::vector<RadarCell> sorted = cells;
    std::stable_sort(sorted.begin(), sorted.end(), ReferenceBefore{c.aircraft});
    order_radar_cells(cells, c.aircraft);
    EXPECT_EQ(tags(cells), c.expected);
    EXPECT_EQ(tags(sorted), c.expected) << "the case itself";
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Without a usable position only level and rain decide, and infrared fields still come last.
const std::vector<CellSpec> kSpreadCells = {{10, 1}, {80, 5, 0.2}, {30, 5, 0.9}, {2, 6, 0.9, true}, {60, 1, 0.9}};
const std::vector<int> kWithoutPosition = {3, 2, 5, 1, 4};

INSTANTIATE_TEST_SUITE_P(
    Cases, OrderRadarCells,
    testing::Values(
        OrderCase{"NearestFirst", kAtOrigin, {{30, 1}, {10, 1}}, {2, 1}},
        OrderCase{"MiddleBandBeforeFarBand", kAtOrigin, {{60, 5}, {45, 1}}, {2, 1}},
        OrderCase{"FarBandNearestFirst", kAtOrigin, {{120, 1}, {80, 1}}, {2, 1}},
        OrderCase{"InfraredAfterAllRadarCells", kAtOrigin, {{2, 6, 0.9, true}, {70, 1}, {10, 1}}, {3, 2, 1}},
        OrderCase{"InfraredNearestFirst", kAtOrigin, {{30, 1, 0, true}, {5, 1, 0, true}, {40, 1}}, {3, 2, 1}},
        // Within 0.1 nm of each other, yet the band line between them decides.
        OrderCase{"NearBandEdge", kAtOrigin, {{20.01, 5}, {19.99, 1}}, {2, 1}},
        OrderCase{"MiddleBandEdge", kAtOrigin, {{50.01, 5}, {49.99, 1}}, {2, 1}},
        OrderCase{"SameBandWithinATenthLevelDecides", kAtOrigin, {{19.90, 1}, {19.95, 5}}, {2, 1}},
        OrderCase{"MoreThanATenthNearerWins", kAtOrigin, {{10.11, 5}, {10.00, 1}}, {2, 1}},
        OrderCase{"WithinATenthHigherLevelWins", kAtOrigin, {{10.00, 1}, {10.09, 5}}, {2, 1}},
        OrderCase{"LevelsWithinAHundredthRainDecides", kAtOrigin, {{10, 3.0, 0.2}, {10, 3.009, 0.8}}, {2, 1}},
        OrderCase{"LevelsApartMoreThanAHundredth", kAtOrigin, {{10, 3.0, 0.8}, {10, 3.02, 0.2}}, {2, 1}},
        OrderCase{"EqualCellsKeepMessageOrder", kAtOrigin, {{10, 3, 0.5}, {10, 3, 0.2}, {10, 3, 0.5}}, {1, 3, 2}},
        OrderCase{"WithPosition", kAtOrigin, kSpreadCells, {1, 3, 5, 2, 4}},
        OrderCase{"NoPosition", std::nullopt, kSpreadCells, kWithoutPosition},
        OrderCase{"LatitudeNotANumber", AircraftPosition{kNaN, 0}, kSpreadCells, kWithoutPosition},
        OrderCase{"LongitudeInfinite", AircraftPosition{0, kInf}, kSpreadCells, kWithoutPosition},
        OrderCase{"LatitudeOutOfRange", AircraftPosition{90.5, 0}, kSpreadCells, kWithoutPosition},
        OrderCase{"LongitudeOutOfRange", AircraftPosition{0, -180.5}, kSpreadCells, kWithoutPosition},
        OrderCase{"Empty", kAtOrigin, {}, {}}),
    [](const testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

// A at 1.00 nm level 1, B at 1.08 nm level 3, C at 1.16 nm level 5: B before A and C before B
// (within 0.1 nm, so the level decides), yet A before C (0.16 nm nearer).
const std::vector<CellSpec> kCircle = {{1.00, 1}, {1.08, 3}, {1.16, 5}};

TEST(OrderRadarCellsCircle, EachCellGoesAfterTheLastPlacedOneItDoesNotPrecede) {
    std::vector<RadarCell> cells = make_cells(kCircle);
    const ReferenceBefore before{kAtOrigin};
    ASSERT_TRUE(before(cells[1], cells[0]) && before(cells[2], cells[1]) && before(cells[0], cells[2]))
        << "the case must rank in a circle";
    order_radar_cells(cells, kAtOrigin);
    // A; B goes before A; C does not precede A, the last placed, so it goes after it.
    EXPECT_EQ(tags(cells), (std::vector<int>{2, 1, 3}));
}

TEST(OrderRadarCellsCircle, EveryMessageOrderKeepsEveryCellTheSameWayEachTime) {
    std::vector<RadarCell> input = make_cells(kCircle);
    std::vector<std::size_t> permutation = {0, 1, 2};
    do {
        std::vector<RadarCell> cells;
        for (std::size_t i : permutation) cells.push_back(input[i]);
        std::vector<RadarCell> again = cells;
        order_radar_cells(cells, kAtOrigin);
        order_radar_cells(again, kAtOrigin);
        std::vector<int> got = tags(cells);
        EXPECT_EQ(got, tags(again));
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, (std::vector<int>{1, 2, 3}));
    } while (std::next_permutation(permutation.begin(), permutation.end()));
}

TEST(OrderRadarCellsCircle, AFullFrameOfNearEqualCellsKeepsEveryCell) {
    // 56 cells packed into half a mile with levels close together: circles everywhere.
    std::uint32_t state = 12345;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / static_cast<double>(1u << 24);
    };
    std::vector<CellSpec> specs;
    for (std::size_t i = 0; i < kMaxRadarRecords; ++i) {
        specs.push_back({1.0 + 0.5 * next(), 1.0 + 0.05 * next(), next(), i >= kMaxRadarTargetCells});
    }
    std::vector<RadarCell> cells = make_cells(specs);
    std::vector<RadarCell> again = cells;
    order_radar_cells(cells, kAtOrigin);
    order_radar_cells(again, kAtOrigin);
    ASSERT_EQ(cells.size(), kMaxRadarRecords);
    EXPECT_EQ(tags(cells), tags(again));
    std::vector<int> sorted_tags = tags(cells);
    std::sort(sorted_tags.begin(), sorted_tags.end());
    for (std::size_t i = 0; i < sorted_tags.size(); ++i) EXPECT_EQ(sorted_tags[i], static_cast<int>(i + 1));
    // Each cell was placed right after one it does not come before, and ahead of the ones it does.
    const ReferenceBefore before{kAtOrigin};
    for (std::size_t i = 1; i < cells.size(); ++i) {
        EXPECT_FALSE(before(cells[i], cells[i - 1])) << "at " << i;
    }
}

// ---- similarity ----

struct SimilarCase {
    const char* name;
    double RadarCell::*field;
    double limit;
};

class RadarCellsSimilar : public testing::TestWithParam<SimilarCase> {};

TEST_P(RadarCellsSimilar, HoldsUpToTheLimitAndNotBeyond) {
    const SimilarCase& c = GetParam();
    const RadarCell a;
    RadarCell b;
    b.*c.field = c.limit;
    EXPECT_TRUE(radar_cells_similar(a, b));
    EXPECT_TRUE(radar_cells_similar(b, a));
    b.*c.field = -c.limit;
    EXPECT_TRUE(radar_cells_similar(a, b));
    b.*c.field = std::nextafter(c.limit, kInf);
    EXPECT_FALSE(radar_cells_similar(a, b));
    EXPECT_FALSE(radar_cells_similar(b, a));
}

INSTANTIATE_TEST_SUITE_P(Cases, RadarCellsSimilar,
                         testing::Values(SimilarCase{"ReportAltitude", &RadarCell::report_altitude_m, 500},
                                         SimilarCase{"Level", &RadarCell::level, 0.75},
                                         SimilarCase{"Radius", &RadarCell::radius_nm, 8},
                                         SimilarCase{"CloudBase", &RadarCell::cloud_base_ft_msl, 3000},
                                         SimilarCase{"CloudTop", &RadarCell::cloud_top_ft_msl, 4000},
                                         SimilarCase{"Precipitation", &RadarCell::precipitation_ratio, 0.25},
                                         SimilarCase{"Coverage", &RadarCell::cloud_coverage_ratio, 0.25},
                                         SimilarCase{"Visibility", &RadarCell::visibility_sm, 5},
                                         SimilarCase{"Turbulence", &RadarCell::turbulence_ratio, 0.25},
                                         SimilarCase{"LightningConfidence", &RadarCell::lightning_confidence, 0.35}),
                         [](const testing::TestParamInfo<SimilarCase>& info) { return std::string(info.param.name); });

TEST(RadarCellsSimilarPosition, HoldsWithinEightMiles) {
    const RadarCell a;
    RadarCell b;
    b.latitude_deg = 7.999 * kNmDeg;
    EXPECT_TRUE(radar_cells_similar(a, b));
    b.latitude_deg = 8.001 * kNmDeg;
    EXPECT_FALSE(radar_cells_similar(a, b));
    b.latitude_deg = 0;
    b.longitude_deg = -8.001 * kNmDeg;
    EXPECT_FALSE(radar_cells_similar(a, b));
}

TEST(RadarCellsSimilarFlags, LightningAndInfraredMustMatchTheRestIsIgnored) {
    const RadarCell a;
    for (bool RadarCell::*flag :
         {&RadarCell::lightning_observed, &RadarCell::remote_lightning_cue, &RadarCell::infrared_field}) {
        RadarCell b;
        b.*flag = true;
        EXPECT_FALSE(radar_cells_similar(a, b));
    }
    RadarCell b;
    b.distance_nm = 100;
    b.bearing_deg = kNaN;
    b.cloud_signal = true;
    b.precipitation_from_radar = true;
    b.cloud_base_from_surface = true;
    b.cloud_top_from_satellite = true;
    b.cloud_coverage_from_satellite = true;
    EXPECT_TRUE(radar_cells_similar(a, b));
    EXPECT_TRUE(radar_cells_similar(a, a));
}

}  // namespace
}  // namespace corvisk
