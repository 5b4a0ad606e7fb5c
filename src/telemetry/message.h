#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/position_bindings.h"
#include "telemetry/calendar.h"
#include "telemetry/fields.h"
#include "telemetry/telemetry_bindings.h"
#include "telemetry/weather_snapshot.h"

namespace corvisk {

// What one message reads: the simulator through these bindings, and the weather snapshot.
struct TelemetrySources {
    const TelemetryBindings& telemetry;
    const PositionBindings& position;
    const WeatherSnapshot& snapshot;
};

struct WeatherCeiling {
    double msl_ft = 0.0;
    double agl_ft = 0.0;
};

// The bytes of the message that never change (keys, separators, the whole "fields" array),
// written once through the JSON writer so that its one escaping rule applies, with the places of
// the tick's values between them. Built from a field table at start; the table's conversions come
// along, so a message always reads the rows it describes.
class TelemetryMessageTemplate {
public:
    // lastUpdate, sequence, simulator time, the rows, the ceiling, the six weather numbers and the
    // cloud layers; then in "values" the simulator time, the rows and the ceiling again.
    static constexpr std::size_t kWeatherNumberCount = 6;
    static constexpr std::size_t kSlotCount =
        3 + kTelemetryFieldCount + 2 + kWeatherNumberCount + 1 + 1 + kTelemetryFieldCount + 2;
    // A cloud layer object: "cover", "base_ft_msl", "top_ft_msl", "coverage_ratio".
    static constexpr std::size_t kLayerSlotCount = 4;

    explicit TelemetryMessageTemplate(const TelemetryFieldTable& fields);

    const TelemetryFieldTable& fields() const { return fields_; }
    // The constant bytes before slot `i`; run(kSlotCount) is what follows the last slot.
    std::string_view run(std::size_t i) const { return run_of(text_, slot_ends_, i); }
    // The same for one cloud layer object.
    std::string_view layer_run(std::size_t i) const { return run_of(layer_text_, layer_slot_ends_, i); }
    // "cover" as written: the string value of the cover word for `coverage`.
    std::string_view cover_json(double coverage) const;
    // Every constant byte of the message.
    std::size_t constant_size() const { return text_.size(); }

private:
    template <std::size_t N>
    static std::string_view run_of(const std::string& text, const std::array<std::size_t, N>& ends, std::size_t i) {
        const std::size_t begin = i == 0 ? 0 : ends[i - 1];
        const std::size_t end = i < N ? ends[i] : text.size();
        return std::string_view(text).substr(begin, end - begin);
    }

    TelemetryFieldTable fields_;
    std::string text_;
    std::array<std::size_t, kSlotCount> slot_ends_{};
    std::string layer_text_;
    std::array<std::size_t, kLayerSlotCount> layer_slot_ends_{};
    std::array<std::string, 5> cover_json_;
};

// The weather block's numbers in the units it publishes; NaN where nothing is available.
struct WeatherBlockValues {
    double wind_direction_deg = 0.0;
    double wind_speed_kt = 0.0;
    double altimeter_in_hg = 0.0;
    double temperature_c = 0.0;
    double dewpoint_c = 0.0;
    double visibility_sm = 0.0;
};

// The layers of "cloud_layers": the snapshot's when it has any (it outlives the message), else
// those read from the cloud datarefs.
struct CloudLayerReadings {
    std::span<const SnapshotCloudLayer> snapshot;
    std::array<SnapshotCloudLayer, 3> read{};
    std::size_t read_count = 0;

    std::span<const SnapshotCloudLayer> layers() const {
        return snapshot.empty() ? std::span<const SnapshotCloudLayer>(read.data(), read_count) : snapshot;
    }
};

// Everything one message says that may change from tick to tick. Rows and ceiling are read
// twice, once for each place they appear.
struct TelemetryReadings {
    std::uint64_t sequence = 0;
    TimeText last_update;
    std::optional<TimeText> simulator_time;
    std::array<double, kTelemetryFieldCount> rows{};  // NaN: null
    std::optional<WeatherCeiling> ceiling;
    WeatherBlockValues weather;
    CloudLayerReadings cloud_layers;
    std::array<double, kTelemetryFieldCount> values_rows{};
    std::optional<WeatherCeiling> values_ceiling;
};

// Reads the simulator and the clocks in the order the message names the values.
void read_telemetry(TelemetryReadings& out, std::uint64_t sequence, const TelemetryFieldTable& fields,
                    const TelemetrySources& sources);

// Writes the message of `readings` into `out` (cleared first; the caller reuses the buffer from
// tick to tick, so a tick allocates nothing once it has grown).
void write_telemetry_message(std::string& out, const TelemetryMessageTemplate& message_template,
                             const TelemetryReadings& readings);

// Adds one to `sequence`, reads the tick's values and writes its message into `out`.
void build_telemetry_message(std::string& out, std::uint64_t& sequence,
                             const TelemetryMessageTemplate& message_template, const TelemetrySources& sources);

std::string format_utc_now();
std::optional<std::string> compute_simulator_time_utc(const TelemetryBindings& bindings);
std::optional<WeatherCeiling> compute_weather_ceiling(const TelemetryBindings& bindings,
                                                      const PositionBindings& position);

}  // namespace corvisk
