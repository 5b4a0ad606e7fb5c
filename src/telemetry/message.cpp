#include "telemetry/message.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/datarefs.h"
#include "core/format.h"
#include "core/json_writer.h"
#include "core/units.h"
#include "platform/clock.h"
#include "xplm.h"

namespace corvisk {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kDecimals = 8;

constexpr const char* kWeatherNumberKeys[TelemetryMessageTemplate::kWeatherNumberCount] = {
    "wind_direction_deg", "wind_speed_kt", "altimeter_in_hg", "temperature_c", "dewpoint_c", "visibility_sm"};
constexpr const char* kLayerKeys[TelemetryMessageTemplate::kLayerSlotCount] = {"cover", "base_ft_msl", "top_ft_msl",
                                                                               "coverage_ratio"};
constexpr const char* kCoverWords[] = {"OVC", "BKN", "SCT", "FEW", "SKC"};

std::size_t cover_index(double coverage) {
    if (coverage >= 0.875) return 0;
    if (coverage >= 0.625) return 1;
    if (coverage >= 0.375) return 2;
    if (coverage >= 0.125) return 3;
    return 4;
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

// ---- Reading ----

std::optional<TimeText> current_simulator_time_text(const TelemetryBindings& b) {
    if (b.zulu_time_sec == nullptr || b.local_date_days == nullptr || b.local_time_sec == nullptr) {
        return std::nullopt;
    }
    const double zulu = read_float_as(b.zulu_time_sec, b.read_kinds.zulu_time_sec);
    const double local = read_float_as(b.local_time_sec, b.read_kinds.local_time_sec);
    const int day = XPLMGetDatai(b.local_date_days);
    const std::optional<std::int64_t> year_start = utc_year_start_seconds(platform::utc_now_100ns());
    if (!year_start) return std::nullopt;
    return simulator_time_text(zulu, local, day, *year_start);
}

// The float read of a bound dataref, or NaN.
double read_bound(XPLMDataRef handle, FloatReadKind kind) {
    return handle == nullptr ? kNaN : static_cast<double>(read_float_as(handle, kind));
}

// Each row's conversion of its dataref read as a float; NaN when the simulator lacks the dataref.
void read_rows(std::array<double, kTelemetryFieldCount>& out, const TelemetryFieldTable& fields,
               const TelemetryBindings& b) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const XPLMDataRef handle = b.field_handles[i];
        out[i] = handle == nullptr ? kNaN : fields[i].conversion(read_bound(handle, b.read_kinds.fields[i]));
    }
}

double snapshot_or_dataref(const OptionalNumber& snapshot, XPLMDataRef handle, FloatReadKind kind) {
    return snapshot.present ? snapshot.value : read_bound(handle, kind);
}

double visibility_statute_miles(const WeatherSnapshot& snapshot, const TelemetryBindings& b) {
    // The snapshot only carries a visibility above 0; anything else would publish a false fog.
    if (snapshot.visibility_m.present && snapshot.visibility_m.value > 0.0) {
        return snapshot.visibility_m.value / units::kMetresPerStatuteMile;
    }
    const TelemetryReadKinds& k = b.read_kinds;
    struct Source {
        XPLMDataRef handle;
        FloatReadKind kind;
    };
    // Statute-mile sources first: they are what the simulator reports to the pilot.
    for (const Source& source : {Source{b.region_visibility_sm, k.region_visibility_sm},
                                 Source{b.aircraft_visibility_sm, k.aircraft_visibility_sm}}) {
        const double value = read_bound(source.handle, source.kind);
        if (std::isfinite(value) && value > 0.0) return value;
    }
    for (const Source& source : {Source{b.region_visibility_m, k.region_visibility_m},
                                 Source{b.aircraft_visibility_m, k.aircraft_visibility_m},
                                 Source{b.global_visibility_m, k.global_visibility_m}}) {
        const double value = read_bound(source.handle, source.kind);
        if (std::isfinite(value) && value > 0.0) return value / units::kMetresPerStatuteMile;
    }
    return kNaN;
}

int clamp_count(int count) { return std::clamp(count, 0, 3); }

void read_cloud_layers(CloudLayerReadings& out, const WeatherSnapshot& snapshot, const TelemetryBindings& b) {
    // The readback has already filtered and clamped the snapshot's layers.
    out.snapshot = snapshot.cloud_layers;
    out.read_count = 0;
    if (!out.snapshot.empty() || b.cloud_coverage == nullptr || b.cloud_base == nullptr) return;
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
        out.read[out.read_count++] = {layer_coverage, layer_base, layer_top};
    }
}

void read_weather_block(TelemetryReadings& out, const WeatherSnapshot& snapshot, const TelemetryBindings& b) {
    const TelemetryReadKinds& k = b.read_kinds;
    WeatherBlockValues& w = out.weather;
    w.wind_direction_deg =
        snapshot_or_dataref(snapshot.wind_direction_deg, b.readback_wind_direction, k.readback_wind_direction);
    w.wind_speed_kt = snapshot_or_dataref(snapshot.wind_speed_mps, b.readback_wind_speed, k.readback_wind_speed) *
                      units::kKnotsPerMetrePerSecond;
    w.altimeter_in_hg = snapshot_or_dataref(snapshot.qnh_pa, b.readback_qnh, k.readback_qnh) * units::kInHgPerPascal;
    w.temperature_c = snapshot_or_dataref(snapshot.temperature_c, b.readback_temperature, k.readback_temperature);
    w.dewpoint_c = snapshot_or_dataref(snapshot.dewpoint_c, b.readback_dewpoint, k.readback_dewpoint);
    w.visibility_sm = visibility_statute_miles(snapshot, b);
    read_cloud_layers(out.cloud_layers, snapshot, b);
}

// ---- Writing ----

void append(std::string& out, std::string_view bytes) { out.append(bytes.data(), bytes.size()); }

// Fixed with eight decimals; null when not finite.
void append_number(std::string& out, double value) {
    if (std::isfinite(value)) append_fixed(out, value, kDecimals);
    else append(out, "null");
}

void append_unsigned(std::string& out, std::uint64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

// A time text is digits and ASCII punctuation, which no JSON escaping changes.
void append_time(std::string& out, const TimeText& time) {
    out.push_back('"');
    append(out, time.view());
    out.push_back('"');
}

void append_time(std::string& out, const std::optional<TimeText>& time) {
    if (time) append_time(out, *time);
    else append(out, "null");
}

void append_cloud_layers(std::string& out, const TelemetryMessageTemplate& t,
                         std::span<const SnapshotCloudLayer> layers) {
    out.push_back('[');
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const SnapshotCloudLayer& layer = layers[i];
        if (i > 0) out.push_back(',');
        append(out, t.layer_run(0));
        append(out, t.cover_json(layer.coverage));
        append(out, t.layer_run(1));
        append_number(out, layer.base_m_msl * units::kFeetPerMetre);
        append(out, t.layer_run(2));
        append_number(out, layer.top_m_msl * units::kFeetPerMetre);
        append(out, t.layer_run(3));
        append_number(out, layer.coverage);
        append(out, t.layer_run(4));
    }
    out.push_back(']');
}

// Room for the values of a usual tick, so the buffer reaches its size in one step.
constexpr std::size_t kUsualValueBytes = TelemetryMessageTemplate::kSlotCount * 16 + 3 * 160;

}  // namespace

TelemetryMessageTemplate::TelemetryMessageTemplate(const TelemetryFieldTable& fields) : fields_(fields) {
    JsonWriter writer(text_);
    std::size_t slot = 0;
    // Where a tick's value goes: the writer places the separators as if it had written it.
    const auto value_slot = [&] {
        writer.raw_value({});
        slot_ends_.at(slot++) = text_.size();
    };
    const auto rows_and_ceiling = [&] {
        for (const TelemetryField& field : fields_) {
            writer.key(field.key);
            value_slot();
        }
        for (const ComputedTelemetryField& field : kComputedTelemetryFields) {
            writer.key(field.key);
            value_slot();
        }
    };

    writer.begin_object();
    writer.key("connectedToXPlane").boolean(true);
    writer.key("status").string("Streaming from X-Plane plugin");
    writer.key("lastUpdate");
    value_slot();
    writer.key("source").string("xplane-plugin");
    writer.key("sequence");
    value_slot();
    writer.key("simulator_clock_schema").unsigned_integer(2);
    writer.key("simulator_time_utc");
    value_slot();
    rows_and_ceiling();
    writer.key("weather").begin_object();
    for (const char* key : kWeatherNumberKeys) {
        writer.key(key);
        value_slot();
    }
    writer.key("cloud_layers");
    value_slot();
    writer.end_object();
    // The same values again under "values": the app may read either place.
    writer.key("values").begin_object();
    writer.key("simulator_time_utc");
    value_slot();
    rows_and_ceiling();
    writer.end_object();
    writer.key("fields");
    write_fields(writer, fields_);
    writer.end_object();

    JsonWriter layer(layer_text_);
    std::size_t layer_slot = 0;
    layer.begin_object();
    for (const char* key : kLayerKeys) {
        layer.key(key).raw_value({});
        layer_slot_ends_.at(layer_slot++) = layer_text_.size();
    }
    layer.end_object();

    for (std::size_t i = 0; i < cover_json_.size(); ++i) JsonWriter(cover_json_[i]).string(kCoverWords[i]);
}

std::string_view TelemetryMessageTemplate::cover_json(double coverage) const {
    return cover_json_[cover_index(coverage)];
}

void read_telemetry(TelemetryReadings& out, std::uint64_t sequence, const TelemetryFieldTable& fields,
                    const TelemetrySources& sources) {
    const TelemetryBindings& b = sources.telemetry;
    out.sequence = sequence;
    out.simulator_time = current_simulator_time_text(b);
    out.last_update = utc_text_100ns(platform::utc_now_100ns());
    read_rows(out.rows, fields, b);
    out.ceiling = compute_weather_ceiling(b, sources.position);
    read_weather_block(out, sources.snapshot, b);
    // Read anew for "values", as the app may compare the two places within a tick.
    read_rows(out.values_rows, fields, b);
    out.values_ceiling = compute_weather_ceiling(b, sources.position);
}

void write_telemetry_message(std::string& out, const TelemetryMessageTemplate& t, const TelemetryReadings& r) {
    out.clear();
    out.reserve(t.constant_size() + kUsualValueBytes);
    std::size_t slot = 0;
    const auto next = [&] { append(out, t.run(slot++)); };
    const auto ceiling = [&](const std::optional<WeatherCeiling>& value) {
        next();
        append_number(out, value ? value->msl_ft : kNaN);
        next();
        append_number(out, value ? value->agl_ft : kNaN);
    };

    next();
    append_time(out, r.last_update);
    next();
    append_unsigned(out, r.sequence);
    next();
    append_time(out, r.simulator_time);
    for (double value : r.rows) {
        next();
        append_number(out, value);
    }
    ceiling(r.ceiling);
    const WeatherBlockValues& w = r.weather;
    for (double value :
         {w.wind_direction_deg, w.wind_speed_kt, w.altimeter_in_hg, w.temperature_c, w.dewpoint_c, w.visibility_sm}) {
        next();
        append_number(out, value);
    }
    next();
    append_cloud_layers(out, t, r.cloud_layers.layers());
    next();
    append_time(out, r.simulator_time);
    for (double value : r.values_rows) {
        next();
        append_number(out, value);
    }
    ceiling(r.values_ceiling);
    append(out, t.run(slot));
}

void build_telemetry_message(std::string& out, std::uint64_t& sequence,
                             const TelemetryMessageTemplate& message_template, const TelemetrySources& sources) {
    ++sequence;
    TelemetryReadings readings;
    read_telemetry(readings, sequence, message_template.fields(), sources);
    write_telemetry_message(out, message_template, readings);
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
    double elevation = read_bound(position.elevation, b.read_kinds.elevation);
    if (!std::isfinite(elevation)) elevation = 0.0;
    return WeatherCeiling{*lowest_base * units::kFeetPerMetre,
                          std::max(*lowest_base - elevation, 0.0) * units::kFeetPerMetre};
}

}  // namespace corvisk
