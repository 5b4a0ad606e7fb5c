#include "telemetry/message.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/datarefs.h"
#include "core/json_writer.h"
#include "core/units.h"
#include "platform/clock.h"
#include "telemetry/calendar.h"
#include "xplm.h"

namespace corvisk {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kDecimals = 8;

std::optional<TimeText> current_simulator_time_text(const TelemetryBindings& b) {
    if (b.zulu_time_sec == nullptr || b.local_date_days == nullptr || b.local_time_sec == nullptr) {
        return std::nullopt;
    }
    const double zulu = read_float_or_element0(b.zulu_time_sec);
    const double local = read_float_or_element0(b.local_time_sec);
    const int day = XPLMGetDatai(b.local_date_days);
    const std::optional<std::int64_t> year_start = utc_year_start_seconds(platform::utc_now_100ns());
    if (!year_start) return std::nullopt;
    return simulator_time_text(zulu, local, day, *year_start);
}

void write_time(JsonWriter& writer, const std::optional<TimeText>& time) {
    if (time) writer.string(time->view());
    else writer.null();
}

// A row's published value: its conversion of the dataref read as a float (element 0 of a float
// array); NaN when the simulator lacks the dataref.
double field_value(const TelemetryField& field, XPLMDataRef handle) {
    if (handle == nullptr) return kNaN;
    return field.conversion(static_cast<double>(read_float_or_element0(handle)));
}

void write_field_values(JsonWriter& writer, const TelemetryFieldTable& fields, const TelemetryBindings& b) {
    for (std::size_t i = 0; i < fields.size(); ++i)
        writer.key(fields[i].key).fixed(field_value(fields[i], b.field_handles[i]), kDecimals);
}

void write_ceiling(JsonWriter& writer, const TelemetrySources& sources) {
    const std::optional<WeatherCeiling> ceiling = compute_weather_ceiling(sources.telemetry, sources.position);
    writer.key("weatherCeilingMslFt").fixed(ceiling ? ceiling->msl_ft : kNaN, kDecimals);
    writer.key("weatherCeilingAglFt").fixed(ceiling ? ceiling->agl_ft : kNaN, kDecimals);
}

void write_field_description(JsonWriter& writer, const char* key, const char* label, const char* unit,
                             const char* dataref) {
    writer.begin_object().key("key").string(key).key("label").string(label).key("unit").string(unit);
    writer.key("dataref").string(dataref).end_object();
}

void write_fields(JsonWriter& writer, const TelemetryFieldTable& fields) {
    writer.begin_array();
    for (const TelemetryField& field : fields)
        write_field_description(writer, field.key, field.label, field.unit, field.dataref_path);
    for (const ComputedTelemetryField& field : kComputedTelemetryFields)
        write_field_description(writer, field.key, field.label, field.unit, field.dataref_text);
    writer.end_array();
}

// ---- Weather block ----

// The float read of a bound dataref, or NaN.
double read_bound(XPLMDataRef handle) {
    return handle == nullptr ? kNaN : static_cast<double>(read_float_or_element0(handle));
}

double snapshot_or_dataref(const OptionalNumber& snapshot, XPLMDataRef handle) {
    return snapshot.present ? snapshot.value : read_bound(handle);
}

double visibility_statute_miles(const WeatherSnapshot& snapshot, const TelemetryBindings& b) {
    // The snapshot only carries a visibility above 0; anything else would publish a false fog.
    if (snapshot.visibility_m.present && snapshot.visibility_m.value > 0.0) {
        return snapshot.visibility_m.value / units::kMetresPerStatuteMile;
    }
    // Statute-mile sources first: they are what the simulator reports to the pilot.
    for (XPLMDataRef handle : {b.region_visibility_sm, b.aircraft_visibility_sm}) {
        const double value = read_bound(handle);
        if (std::isfinite(value) && value > 0.0) return value;
    }
    for (XPLMDataRef handle : {b.region_visibility_m, b.aircraft_visibility_m, b.global_visibility_m}) {
        const double value = read_bound(handle);
        if (std::isfinite(value) && value > 0.0) return value / units::kMetresPerStatuteMile;
    }
    return kNaN;
}

const char* cover_word(double coverage) {
    if (coverage >= 0.875) return "OVC";
    if (coverage >= 0.625) return "BKN";
    if (coverage >= 0.375) return "SCT";
    if (coverage >= 0.125) return "FEW";
    return "SKC";
}

void write_cloud_layer(JsonWriter& writer, double coverage, double base_m, double top_m) {
    writer.begin_object().key("cover").string(cover_word(coverage));
    writer.key("base_ft_msl").fixed(base_m * units::kFeetPerMetre, kDecimals);
    writer.key("top_ft_msl").fixed(top_m * units::kFeetPerMetre, kDecimals);
    writer.key("coverage_ratio").fixed(coverage, kDecimals).end_object();
}

int clamp_count(int count) { return std::clamp(count, 0, 3); }

void write_cloud_layers(JsonWriter& writer, const WeatherSnapshot& snapshot, const TelemetryBindings& b) {
    writer.begin_array();
    if (!snapshot.cloud_layers.empty()) {
        // The readback has already filtered and clamped these.
        for (const SnapshotCloudLayer& layer : snapshot.cloud_layers)
            write_cloud_layer(writer, layer.coverage, layer.base_m_msl, layer.top_m_msl);
    } else if (b.cloud_coverage != nullptr && b.cloud_base != nullptr) {
        float coverage[3] = {};
        float base[3] = {};
        float top[3] = {};
        const int n = std::min(clamp_count(XPLMGetDatavf(b.cloud_coverage, coverage, 0, 3)),
                               clamp_count(XPLMGetDatavf(b.cloud_base, base, 0, 3)));
        const int top_count = b.cloud_top != nullptr ? clamp_count(XPLMGetDatavf(b.cloud_top, top, 0, 3)) : 0;
        for (int i = 0; i < n; ++i) {
            const double layer_coverage = std::max(std::min(static_cast<double>(coverage[i]), 1.0), 0.0);
            const double layer_base = base[i];
            // Written as "not at least" so that a NaN is skipped too.
            if (!(layer_coverage >= 0.01) || !(layer_base >= 0.0)) continue;
            // Without a reported top we assume a 1000 m deep layer.
            double layer_top = i < top_count ? static_cast<double>(top[i]) : layer_base + 1000.0;
            layer_top = std::max(layer_top, layer_base);
            write_cloud_layer(writer, layer_coverage, layer_base, layer_top);
        }
    }
    writer.end_array();
}

}  // namespace

void build_telemetry_message(std::string& out, std::uint64_t& sequence, const TelemetrySources& sources) {
    ++sequence;
    out.clear();
    const std::optional<TimeText> simulator_time = current_simulator_time_text(sources.telemetry);
    const TimeText last_update = utc_text_100ns(platform::utc_now_100ns());

    JsonWriter writer(out);
    writer.begin_object();
    writer.key("connectedToXPlane").boolean(true);
    writer.key("status").string("Streaming from X-Plane plugin");
    writer.key("lastUpdate").string(last_update.view());
    writer.key("source").string("xplane-plugin");
    writer.key("sequence").unsigned_integer(sequence);
    writer.key("simulator_clock_schema").unsigned_integer(2);
    writer.key("simulator_time_utc");
    write_time(writer, simulator_time);
    write_field_values(writer, sources.fields, sources.telemetry);
    write_ceiling(writer, sources);
    write_weather_block(writer, sources);

    // The same values again under "values": the app may read either place.
    writer.key("values").begin_object();
    writer.key("simulator_time_utc");
    write_time(writer, simulator_time);
    write_field_values(writer, sources.fields, sources.telemetry);
    write_ceiling(writer, sources);
    writer.end_object();

    writer.key("fields");
    write_fields(writer, sources.fields);
    writer.end_object();
}

std::string format_utc_now() { return format_utc_100ns(platform::utc_now_100ns()); }

std::optional<std::string> compute_simulator_time_utc(const TelemetryBindings& bindings) {
    const std::optional<TimeText> text = current_simulator_time_text(bindings);
    if (!text) return std::nullopt;
    return std::string(text->view());
}

std::optional<WeatherCeiling> compute_weather_ceiling(const TelemetryBindings& b, const PositionBindings& position) {
    if (b.cloud_coverage == nullptr || b.cloud_base == nullptr) return std::nullopt;
    float coverage[3] = {};
    float base[3] = {};
    const int n = std::min(clamp_count(XPLMGetDatavf(b.cloud_coverage, coverage, 0, 3)),
                           clamp_count(XPLMGetDatavf(b.cloud_base, base, 0, 3)));
    // The lowest broken or overcast layer; on equal bases the earlier layer stays.
    std::optional<double> lowest_base;
    for (int i = 0; i < n; ++i) {
        const double layer_base = base[i];
        if (!(coverage[i] >= 0.625f) || !(layer_base >= 0.0) || !std::isfinite(layer_base)) continue;
        if (!lowest_base || layer_base < *lowest_base) lowest_base = layer_base;
    }
    if (!lowest_base) return std::nullopt;
    // An unreadable elevation counts as sea level, so the two ceiling keys stay null or numbers together.
    double elevation = read_bound(position.elevation);
    if (!std::isfinite(elevation)) elevation = 0.0;
    return WeatherCeiling{*lowest_base * units::kFeetPerMetre,
                          std::max(*lowest_base - elevation, 0.0) * units::kFeetPerMetre};
}

void write_weather_block(JsonWriter& writer, const TelemetrySources& sources) {
    const WeatherSnapshot& snapshot = sources.snapshot;
    const TelemetryBindings& b = sources.telemetry;
    writer.key("weather").begin_object();
    writer.key("wind_direction_deg").fixed(snapshot_or_dataref(snapshot.wind_direction_deg, b.readback_wind_direction),
                                           kDecimals);
    writer.key("wind_speed_kt")
        .fixed(snapshot_or_dataref(snapshot.wind_speed_mps, b.readback_wind_speed) * units::kKnotsPerMetrePerSecond,
               kDecimals);
    writer.key("altimeter_in_hg")
        .fixed(snapshot_or_dataref(snapshot.qnh_pa, b.readback_qnh) * units::kInHgPerPascal, kDecimals);
    writer.key("temperature_c").fixed(snapshot_or_dataref(snapshot.temperature_c, b.readback_temperature), kDecimals);
    writer.key("dewpoint_c").fixed(snapshot_or_dataref(snapshot.dewpoint_c, b.readback_dewpoint), kDecimals);
    writer.key("visibility_sm").fixed(visibility_statute_miles(snapshot, b), kDecimals);
    writer.key("cloud_layers");
    write_cloud_layers(writer, snapshot, b);
    writer.end_object();
}

}  // namespace corvisk
