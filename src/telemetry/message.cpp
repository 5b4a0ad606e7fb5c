#include "telemetry/message.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string_view>

#include "core/bindings.h"
#include "core/format.h"
#include "platform/clock.h"
#include "telemetry/fields.h"
#include "telemetry/weather_snapshot.h"
#include "xplm.h"

namespace corvisk {

namespace {

constexpr double kFeetPerMeter = 3.280839895;
constexpr double kKnotsPerMps = 1.943844492;
constexpr double kInHgPerPascal = 0.0002952998751;
constexpr double kMetersPerStatuteMile = 1609.344;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

constexpr std::int64_t kSecondsPerDay = 86400;

std::uint64_t g_sequence = 0;
std::string g_message;

// ---- UTC calendar ----
// Our own days-from-civil arithmetic: timegm and gmtime_r are missing or differ on mingw, and
// the two builds must print the same text for the same instant.

struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

constexpr std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = floor_div(y, 400);
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

constexpr CivilDate civil_from_days(std::int64_t z) {
    z += 719468;
    const std::int64_t era = floor_div(z, 146097);
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

static_assert(days_from_civil(1970, 1, 1) == 0);
static_assert(days_from_civil(2000, 3, 1) == 11017);
static_assert(civil_from_days(11016).month == 2 && civil_from_days(11016).day == 29);

// The instants the text form can show with a four-digit year: 0001-01-01 to 9999-12-31.
constexpr std::int64_t kFirstPrintableSecond = days_from_civil(1, 1, 1) * kSecondsPerDay;
constexpr std::int64_t kLastPrintableSecond = days_from_civil(10000, 1, 1) * kSecondsPerDay - 1;

// "YYYY-MM-DDTHH:MM:SS.mmmZ" in a fixed buffer, so a tick builds its times without allocating.
struct TimeText {
    std::array<char, 48> chars{};
    std::size_t size = 0;
    std::string_view view() const { return {chars.data(), size}; }
};

void put_digits(char* out, std::int64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

// `ms` is within 0..999. Years outside 0..9999 (only a wildly wrong system clock gets there)
// are written in full with their sign rather than cut to four digits.
TimeText utc_text(std::int64_t seconds, int ms) {
    const std::int64_t days = floor_div(seconds, kSecondsPerDay);
    const std::int64_t second_of_day = seconds - days * kSecondsPerDay;
    const CivilDate date = civil_from_days(days);
    TimeText text;
    char* p = text.chars.data();
    if (date.year >= 0 && date.year <= 9999) {
        put_digits(p, date.year, 4);
        p += 4;
    } else {
        if (date.year < 0) *p++ = '-';
        const std::int64_t magnitude = date.year < 0 ? -date.year : date.year;
        int width = 4;
        for (std::int64_t rest = magnitude / 10000; rest > 0; rest /= 10) ++width;
        put_digits(p, magnitude, width);
        p += width;
    }
    p[0] = '-';
    put_digits(p + 1, date.month, 2);
    p[3] = '-';
    put_digits(p + 4, date.day, 2);
    p[6] = 'T';
    put_digits(p + 7, second_of_day / 3600, 2);
    p[9] = ':';
    put_digits(p + 10, second_of_day / 60 % 60, 2);
    p[12] = ':';
    put_digits(p + 13, second_of_day % 60, 2);
    p[15] = '.';
    put_digits(p + 16, ms, 3);
    p[19] = 'Z';
    text.size = static_cast<std::size_t>(p + 20 - text.chars.data());
    return text;
}

TimeText utc_text_100ns(std::int64_t utc_100ns) {
    // Floor division keeps the milliseconds in 0..999 for a clock set before 1970 too; for
    // later times it is the plain truncating division.
    const std::int64_t whole = floor_div(utc_100ns, 10'000'000);
    const std::int64_t ms = floor_div(utc_100ns, 10'000) - whole * 1000;
    return utc_text(whole, static_cast<int>(ms));
}

std::optional<TimeText> simulator_time_text(double zulu_sec, double local_sec, int day, std::int64_t year_start) {
    if (!std::isfinite(zulu_sec) || !std::isfinite(local_sec) || day < 0 || day > 365) return std::nullopt;
    if (year_start < kFirstPrintableSecond || year_start > kLastPrintableSecond) return std::nullopt;
    double zulu = std::fmod(zulu_sec, 86400.0);
    if (zulu < 0.0) zulu += 86400.0;
    double local = std::fmod(local_sec, 86400.0);
    if (local < 0.0) local += 86400.0;
    // The zone offset is under half a day either way; wrap what midnight put on the wrong side.
    double offset = local - zulu;
    if (offset > 43200.0) {
        offset -= 86400.0;
    } else if (offset < -43200.0) {
        offset += 86400.0;
    }
    const double t = day * 86400.0 + local - offset;
    auto whole = static_cast<std::int64_t>(std::floor(t));
    auto ms = static_cast<int>(std::round((t - static_cast<double>(whole)) * 1000.0));
    if (ms >= 1000) {
        ms -= 1000;
        ++whole;
    }
    const std::int64_t seconds = year_start + whole;
    if (seconds < kFirstPrintableSecond || seconds > kLastPrintableSecond) return std::nullopt;
    return utc_text(seconds, ms);
}

std::optional<TimeText> current_simulator_time_text() {
    const SimBindings& b = bindings();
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

// ---- JSON pieces ----

void append_key(std::string& out, std::string_view key) {
    write_json_string(out, key);
    out.push_back(':');
}

// Eight decimals, or null for anything without a usable value.
void append_number(std::string& out, double value) {
    if (std::isfinite(value)) {
        append_fixed(out, value, 8);
    } else {
        out.append("null");
    }
}

void append_unsigned(std::string& out, std::uint64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void append_time(std::string& out, const std::optional<TimeText>& time) {
    if (time) {
        write_json_string(out, time->view());
    } else {
        out.append("null");
    }
}

void append_field_values(std::string& out) {
    for (const TelemetryField& field : telemetry_fields()) {
        out.push_back(',');
        append_key(out, field.key);
        append_number(out, telemetry_field_value(field));
    }
}

void append_ceiling(std::string& out) {
    const std::optional<WeatherCeiling> ceiling = compute_weather_ceiling();
    out.push_back(',');
    append_key(out, "weatherCeilingMslFt");
    append_number(out, ceiling ? ceiling->msl_ft : kNaN);
    out.push_back(',');
    append_key(out, "weatherCeilingAglFt");
    append_number(out, ceiling ? ceiling->agl_ft : kNaN);
}

void append_field_description(std::string& out, const char* key, const char* label, const char* unit,
                              const char* dataref) {
    out.push_back('{');
    append_key(out, "key");
    write_json_string(out, key);
    out.push_back(',');
    append_key(out, "label");
    write_json_string(out, label);
    out.push_back(',');
    append_key(out, "unit");
    write_json_string(out, unit);
    out.push_back(',');
    append_key(out, "dataref");
    write_json_string(out, dataref);
    out.push_back('}');
}

void append_fields(std::string& out) {
    out.push_back('[');
    bool first = true;
    for (const TelemetryField& field : telemetry_fields()) {
        if (!first) out.push_back(',');
        first = false;
        append_field_description(out, field.key, field.label, field.unit, field.dataref_path);
    }
    for (const ComputedTelemetryField& field : kComputedTelemetryFields) {
        out.push_back(',');
        append_field_description(out, field.key, field.label, field.unit, field.dataref_text);
    }
    out.push_back(']');
}

// ---- Weather block ----

// The float read of a bound dataref, or NaN.
double read_bound(XPLMDataRef handle) {
    return handle == nullptr ? kNaN : static_cast<double>(read_float_or_element0(handle));
}

double snapshot_or_dataref(const OptionalNumber& snapshot, XPLMDataRef handle) {
    return snapshot.present ? snapshot.value : read_bound(handle);
}

double visibility_statute_miles(const WeatherSnapshot& snapshot, const SimBindings& b) {
    // The snapshot only carries a visibility above 0; anything else would publish a false fog.
    if (snapshot.visibility_m.present && snapshot.visibility_m.value > 0.0) {
        return snapshot.visibility_m.value / kMetersPerStatuteMile;
    }
    // Statute-mile sources first: they are what the simulator reports to the pilot.
    for (XPLMDataRef handle : {b.region_visibility_sm, b.aircraft_visibility_sm}) {
        const double value = read_bound(handle);
        if (std::isfinite(value) && value > 0.0) return value;
    }
    for (XPLMDataRef handle : {b.region_visibility_m, b.aircraft_visibility_m, b.global_visibility_m}) {
        const double value = read_bound(handle);
        if (std::isfinite(value) && value > 0.0) return value / kMetersPerStatuteMile;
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

void append_cloud_layer(std::string& out, bool& first, double coverage, double base_m, double top_m) {
    if (!first) out.push_back(',');
    first = false;
    out.push_back('{');
    append_key(out, "cover");
    write_json_string(out, cover_word(coverage));
    out.push_back(',');
    append_key(out, "base_ft_msl");
    append_number(out, base_m * kFeetPerMeter);
    out.push_back(',');
    append_key(out, "top_ft_msl");
    append_number(out, top_m * kFeetPerMeter);
    out.push_back(',');
    append_key(out, "coverage_ratio");
    append_number(out, coverage);
    out.push_back('}');
}

int clamp_count(int count) { return std::clamp(count, 0, 3); }

void append_cloud_layers(std::string& out, const WeatherSnapshot& snapshot, const SimBindings& b) {
    out.push_back('[');
    bool first = true;
    if (!snapshot.cloud_layers.empty()) {
        // The readback has already filtered and clamped these.
        for (const SnapshotCloudLayer& layer : snapshot.cloud_layers) {
            append_cloud_layer(out, first, layer.coverage, layer.base_m_msl, layer.top_m_msl);
        }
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
            append_cloud_layer(out, first, layer_coverage, layer_base, layer_top);
        }
    }
    out.push_back(']');
}

}  // namespace

const std::string& build_telemetry_message() {
    ++g_sequence;
    std::string& out = g_message;
    out.clear();
    const std::optional<TimeText> simulator_time = current_simulator_time_text();
    const TimeText last_update = utc_text_100ns(platform::utc_now_100ns());

    out.push_back('{');
    append_key(out, "connectedToXPlane");
    out.append("true,");
    append_key(out, "status");
    write_json_string(out, "Streaming from X-Plane plugin");
    out.push_back(',');
    append_key(out, "lastUpdate");
    write_json_string(out, last_update.view());
    out.push_back(',');
    append_key(out, "source");
    write_json_string(out, "xplane-plugin");
    out.push_back(',');
    append_key(out, "sequence");
    append_unsigned(out, g_sequence);
    out.push_back(',');
    append_key(out, "simulator_clock_schema");
    out.push_back('2');
    out.push_back(',');
    append_key(out, "simulator_time_utc");
    append_time(out, simulator_time);
    append_field_values(out);
    append_ceiling(out);
    out.push_back(',');
    write_weather_block(out);

    // The same values again under "values": the app may read either place.
    out.push_back(',');
    append_key(out, "values");
    out.push_back('{');
    append_key(out, "simulator_time_utc");
    append_time(out, simulator_time);
    append_field_values(out);
    append_ceiling(out);
    out.push_back('}');

    out.push_back(',');
    append_key(out, "fields");
    append_fields(out);
    out.push_back('}');
    return out;
}

std::uint64_t telemetry_sequence() { return g_sequence; }

std::string format_utc_now() { return format_utc_100ns(platform::utc_now_100ns()); }

std::string format_utc_100ns(std::int64_t utc_100ns) { return std::string(utc_text_100ns(utc_100ns).view()); }

std::optional<std::string> compute_simulator_time_utc() {
    const std::optional<TimeText> text = current_simulator_time_text();
    if (!text) return std::nullopt;
    return std::string(text->view());
}

std::optional<std::string> simulator_time_utc(double zulu_sec, double local_sec, int day, std::int64_t year_start) {
    const std::optional<TimeText> text = simulator_time_text(zulu_sec, local_sec, day, year_start);
    if (!text) return std::nullopt;
    return std::string(text->view());
}

std::optional<std::int64_t> utc_year_start_seconds(std::int64_t utc_100ns) {
    const std::int64_t days = floor_div(floor_div(utc_100ns, 10'000'000), kSecondsPerDay);
    const std::int64_t year = civil_from_days(days).year;
    if (year < 1 || year > 9999) return std::nullopt;
    return days_from_civil(year, 1, 1) * kSecondsPerDay;
}

std::optional<WeatherCeiling> compute_weather_ceiling() {
    const SimBindings& b = bindings();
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
    double elevation = read_bound(b.elevation);
    if (!std::isfinite(elevation)) elevation = 0.0;
    return WeatherCeiling{*lowest_base * kFeetPerMeter, std::max(*lowest_base - elevation, 0.0) * kFeetPerMeter};
}

void write_weather_block(std::string& out) {
    const WeatherSnapshot& snapshot = weather_snapshot();
    const SimBindings& b = bindings();
    append_key(out, "weather");
    out.push_back('{');
    append_key(out, "wind_direction_deg");
    append_number(out, snapshot_or_dataref(snapshot.wind_direction_deg, b.readback_wind_direction));
    out.push_back(',');
    append_key(out, "wind_speed_kt");
    append_number(out, snapshot_or_dataref(snapshot.wind_speed_mps, b.readback_wind_speed) * kKnotsPerMps);
    out.push_back(',');
    append_key(out, "altimeter_in_hg");
    append_number(out, snapshot_or_dataref(snapshot.qnh_pa, b.readback_qnh) * kInHgPerPascal);
    out.push_back(',');
    append_key(out, "temperature_c");
    append_number(out, snapshot_or_dataref(snapshot.temperature_c, b.readback_temperature));
    out.push_back(',');
    append_key(out, "dewpoint_c");
    append_number(out, snapshot_or_dataref(snapshot.dewpoint_c, b.readback_dewpoint));
    out.push_back(',');
    append_key(out, "visibility_sm");
    append_number(out, visibility_statute_miles(snapshot, b));
    out.push_back(',');
    append_key(out, "cloud_layers");
    append_cloud_layers(out, snapshot, b);
    out.push_back('}');
}

}  // namespace corvisk
