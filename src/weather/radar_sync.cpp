#include "weather/radar_sync.h"

#include <cmath>

#include "core/format.h"
#include "json/field_index.h"
#include "weather/radar_envelope.h"
#include "weather/request_id.h"
#include "weather/weather_commit.h"

namespace corvisk {
namespace {

constexpr std::size_t kFootprintEntries = 12;

std::string plural(std::size_t count, std::string_view noun) {
    std::string out = std::to_string(count) + " " + std::string(noun);
    if (count != 1) out += "s";
    return out;
}

double bearing_0_360(double bearing) {
    double r = std::fmod(bearing, 360.0);
    if (r < 0.0) r += 360.0;
    return r;
}

}  // namespace

RadarFrame read_radar_frame(TextView message) {
    const FieldReader reader(message);
    RadarFrame frame;
    frame.force = reader.find_bool({"forceWeatherUpdate", "force_weather_update", "manualTrigger", "manual_trigger"})
                      .value_or(false);
    frame.frame_id =
        reader.find_string({"radarFrameIdentifier", "radar_frame_identifier", "radarFrameID", "radar_frame_id"})
            .value_or(std::string());
    frame.request_id = read_request_id(reader);
    for (const TextView element : reader.find_array("cells", kMaxRadarCellElements)) {
        if (frame.cells.size() >= kMaxRadarTargetCells) break;
        if (std::optional<RadarCell> cell = parse_radar_cell(element)) {
            frame.cells.push_back(*cell);
        } else {
            ++frame.ignored_count;
        }
    }
    for (const TextView element : reader.find_array("cloudFields", kMaxCloudFieldElements)) {
        if (frame.infrared_count >= kMaxInfraredCloudFields || frame.cells.size() >= kMaxRadarRecords) break;
        if (std::optional<RadarCell> field = parse_cloud_field(element)) {
            frame.cells.push_back(*field);
            ++frame.infrared_count;
        }
    }
    return frame;
}

std::string radar_sync_summary(const RadarFrame& frame, const RadarSyncOutcome& outcome) {
    const bool accepted = outcome.accepted;
    std::string s = !accepted ? "Skipped unchanged or rate-limited " : frame.force ? "Force-queued " : "Queued ";
    const std::size_t radar_cells = frame.cells.size() - frame.infrared_count;
    s += "Corvisk radar/weather with " + plural(radar_cells, "radar target cell") + " and " +
         plural(frame.infrared_count, "IR cloud field") + ".";
    if (accepted) {
        s += outcome.deferred ? " Will apply the current radar field when the simulator takes weather again. Footprint:"
                              : " Applied the current radar field immediately. Footprint:";
        std::size_t listed = 0;
        for (const RadarCell& cell : frame.cells) {
            if (cell.infrared_field) continue;
            if (listed++ == kFootprintEntries) break;
            s += " L";
            append_fixed(s, cell.level, 0);
            if (std::isfinite(cell.distance_nm) && std::isfinite(cell.bearing_deg)) {
                s += ' ';
                append_fixed(s, cell.distance_nm, 1);
                s += "NM/";
                append_fixed(s, bearing_0_360(cell.bearing_deg), 0);
                s += "deg";
            } else {
                s += " @";
                append_fixed(s, cell.latitude_deg, 3);
                s += ',';
                append_fixed(s, cell.longitude_deg, 3);
            }
            s += " r";
            append_fixed(s, cell.radius_nm, 1);
            s += '.';
        }
    }
    if (frame.force) {
        s += " Manual SIM WX trigger";
        if (frame.request_id) s += " " + *frame.request_id;
        s += ".";
    }
    std::size_t lightning = 0;
    for (const RadarCell& cell : frame.cells) lightning += cell.lightning_observed ? 1 : 0;
    if (lightning > 0) s += " " + plural(lightning, "cell") + " matched to observed lightning reports.";
    if (frame.ignored_count > 0) s += " Ignored " + plural(frame.ignored_count, "malformed radar target") + ".";
    if (frame.cells.empty()) {
        // Only a frame taken clears anything; a skipped one leaves the earlier weather flying.
        if (accepted) {
            s += " Prior Corvisk radar weather samples were cleared.";
        } else if (outcome.earlier_samples_in_effect) {
            s += " Prior Corvisk radar weather samples stay in effect.";
        }
    } else {
        const RadarCell* strongest = &frame.cells.front();
        for (const RadarCell& cell : frame.cells)
            if (cell.level > strongest->level) strongest = &cell;
        s += " Strongest level ";
        append_fixed(s, strongest->level, 0);
        s += ", radius ";
        append_fixed(s, strongest->radius_nm, 1);
        s += " NM, top ";
        append_fixed(s, strongest->cloud_top_ft_msl, 0);
        s += " ft MSL.";
    }
    return s;
}

void handle_radar_weather_sync(const CommandRequest& request, WeatherContext& context, Network& network) {
    const RadarFrame frame = read_radar_frame(request.text);
    const std::optional<WeatherCommitOutcome> commit =
        apply_radar_frame(context, network, frame.cells, frame.force, frame.frame_id);
    RadarSyncOutcome outcome;
    outcome.accepted = commit.has_value();
    outcome.deferred = commit && !commit->committed;
    outcome.earlier_samples_in_effect = !commit && !context.state.active_radar_cells.empty();
    network.reply(request.sender,
                  CommandReply::outcome(true, radar_sync_summary(frame, outcome) +
                                                  (commit ? deferred_commit_sentence(*commit) : std::string())));
}

}  // namespace corvisk
