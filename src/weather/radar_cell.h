#pragma once
// One radar target cell or infrared cloud field of a radar weather sync, and the frame they come in.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "json/field_index.h"

namespace corvisk {

struct RadarCell {
    double latitude_deg = 0.0;
    double longitude_deg = 0.0;
    double report_altitude_m = 0.0;  // where the cell's weather report is placed; always 0 as parsed
    double level = 0.0;              // reflectivity level
    double radius_nm = 0.0;
    double distance_nm = 0.0;        // as the message states it; NaN when it does not
    double bearing_deg = 0.0;        // as the message states it; NaN when it does not
    double cloud_base_ft_msl = 0.0;
    double cloud_top_ft_msl = 0.0;
    double precipitation_ratio = 0.0;
    double cloud_coverage_ratio = 0.0;
    double visibility_sm = 0.0;
    double turbulence_ratio = 0.0;
    bool lightning_observed = false;
    double lightning_confidence = 0.0;
    bool remote_lightning_cue = false;
    bool cloud_signal = false;
    bool precipitation_from_radar = false;
    bool cloud_base_from_surface = false;
    bool cloud_top_from_satellite = false;
    bool cloud_coverage_from_satellite = false;
    bool infrared_field = false;
};

inline constexpr std::size_t kMaxRadarTargetCells = 48;
inline constexpr std::size_t kMaxInfraredCloudFields = 8;
inline constexpr std::size_t kMaxRadarRecords = kMaxRadarTargetCells + kMaxInfraredCloudFields;
// Elements looked at, usable or not (malformed ones are counted among these only): a datagram of
// thousands of empty ones costs no more.
inline constexpr std::size_t kMaxRadarCellElements = 4 * kMaxRadarTargetCells;
inline constexpr std::size_t kMaxCloudFieldElements = 4 * kMaxInfraredCloudFields;

struct RadarFrame {
    std::string frame_id;                   // empty when the message has none
    bool force = false;
    std::optional<std::string> request_id;  // only for texts
    std::vector<RadarCell> cells;           // radar target cells, then infrared cloud fields
    std::size_t infrared_count = 0;
    std::size_t ignored_count = 0;          // "cells" elements that gave no record
};

// One element of "cells": nothing without a valid position or without any weather signal.
std::optional<RadarCell> parse_radar_cell(TextView element);
// One element of "cloudFields": nothing only without a valid position.
std::optional<RadarCell> parse_cloud_field(TextView element);

}  // namespace corvisk
