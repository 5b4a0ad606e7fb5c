// What reading a command's fields costs: the indexed FieldReader against the plain scans
// (json_find_*), simdjson On-Demand (the fastest general reader we know) and nlohmann::json
// (parse, then look up: the usual way). Every reader is driven by the same handler-shaped code
// (one call per field, literal alias lists, aliases tried in priority order) and extracts the same
// values; the bench checks that they agree before it times anything, and refuses to run otherwise.
//
// Cases:
//   flight_guidance  one flight guidance command, its 7 fields
//   radar_frame      a radar frame of 56 cells; the frame's own fields, then every alias list of
//                    the radar cell parser on every cell
//   setup_final_*    64 KB setup_final datagrams built to be as slow as we could make them for an
//                    index or a scan, read with every alias list of the setup_final handler
// At the end it prints the ratios of the median CPU times measured in this run beside their goals
// (CPU time, since the machines we bench on are shared and wall time counts other processes).
// Run: build/<dir>/bench/reader_bench  (any Google Benchmark flag works, e.g.
// --benchmark_filter=radar)
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/field_index.h"
#include "json/field_reader.h"

namespace {

using corvisk::FieldReader;
using corvisk::KeyAliases;
using corvisk::TextView;

// ---- What a reader extracted ----

// One value per list, in list order: absent, a number (compared bit for bit), a flag or a text.
// Slots are reused from one run to the next, as a handler's locals would be, so that the timing is
// the readers' and not the harness's; only the field the state names is meaningful.
struct Value {
    enum State { absent, number, boolean, string } state = absent;
    double n = 0;
    bool b = false;
    std::string s;
    bool operator==(const Value& o) const {
        if (state != o.state) return false;
        switch (state) {
            case number:
                return std::memcmp(&n, &o.n, sizeof n) == 0;
            case boolean:
                return b == o.b;
            case string:
                return s == o.s;
            default:
                return true;
        }
    }
};

class Values {
public:
    void rewind() { used_ = 0; }
    Value& next() {
        if (used_ == slots_.size()) slots_.emplace_back();
        return slots_[used_++];
    }
    std::size_t size() const { return used_; }
    const Value& operator[](std::size_t i) const { return slots_[i]; }

private:
    std::vector<Value> slots_;
    std::size_t used_ = 0;
};

void put_number(Value& v, std::optional<double> x) {
    v.state = x ? Value::number : Value::absent;
    if (x) v.n = *x;
}
void put_bool(Value& v, std::optional<bool> x) {
    v.state = x ? Value::boolean : Value::absent;
    if (x) v.b = *x;
}
void put_string(Value& v, std::optional<std::string> x) {
    v.state = x ? Value::string : Value::absent;
    if (x) v.s = std::move(*x);
}
void put_string(Value& v, std::string_view x) {
    v.state = Value::string;
    v.s.assign(x);
}

std::string describe(const Value& v) {
    switch (v.state) {
        case Value::number:
            return std::to_string(v.n);
        case Value::boolean:
            return v.b ? "true" : "false";
        case Value::string:
            return '"' + v.s + '"';
        default:
            return "absent";
    }
}

// ---- The handlers: what each command reads, in its order ----

// Every reader is wrapped in an adapter with number(), boolean() and string(), each taking the
// aliases of one field and storing what the reader gave.

template <typename Reader>
void read_flight_guidance(Reader& r) {
    r.number({"flightGuidanceSchemaVersion"});
    r.number({"altitudePreselectFt"});
    r.number({"targetSpeedKias"});
    r.string({"verticalMode"});
    r.string({"headingMode"});
    r.number({"headingDegrees"});
    r.string({"source"});
}

template <typename Reader>
void read_radar_frame_fields(Reader& r) {
    r.boolean({"forceWeatherUpdate", "force_weather_update", "manualTrigger", "manual_trigger"});
    r.string({"radarFrameIdentifier", "radar_frame_identifier", "radarFrameID", "radar_frame_id"});
    r.string({"requestID", "requestId", "manualRequestID", "manual_request_id"});
}

// Every alias list of the radar cell parser, in its order.
template <typename Reader>
void read_radar_cell(Reader& r) {
    r.number({"lat", "latitude"});
    r.number({"lon", "longitude", "lng"});
    r.number({"level", "reflectivityLevel", "l"});
    r.number({"radiusNm", "radius_nm", "r"});
    r.number({"distanceNm", "distance_nm", "distance"});
    r.number({"bearingDeg", "bearing_deg", "bearing"});
    r.number({"cloudBaseFtMSL", "cloud_base_ft_msl", "cloudBaseFt", "b"});
    r.number({"cloudTopFtMSL", "cloud_top_ft_msl", "cloudTopFt", "t"});
    r.number({"satelliteCloudTopHintFtMSL", "satellite_cloud_top_hint_ft_msl", "satelliteCloudTopFtMSL", "st"});
    r.number({"precipitationRatio", "precipitation_ratio", "precip", "p"});
    r.number({"satelliteCloudConfidence", "satellite_cloud_confidence", "infraredColdRatio", "sc"});
    r.number({"cloudCoverageRatio", "cloud_coverage_ratio", "cloudCoverage", "satelliteCloudConfidence", "c"});
    r.string({"truthSource", "truth_source", "source"});
    r.string({"precipitationAuthority", "precipitation_authority", "precipAuthority", "precip_authority"});
    r.string({"cloudBaseAuthority", "cloud_base_authority"});
    r.string({"cloudTopAuthority", "cloud_top_authority"});
    r.string({"cloudCoverageAuthority", "cloud_coverage_authority"});
    r.boolean({"satelliteCloudSupportInferred", "satellite_cloud_support_inferred", "inferredCloudSupport",
               "inferred_cloud_support"});
    r.boolean({"convectiveCore", "convective_core", "extremeCore", "extreme_core", "cc"});
    r.boolean({"remoteLightningCue", "remote_lightning_cue", "distantLightningOnly", "distant_lightning_only", "rl"});
    r.number({"visibilitySM", "visibilitySm", "visibility_sm", "v"});
    r.number({"turbulenceRatio", "turbulence_ratio", "turbulence", "u"});
    r.number({"lightningConfidence", "lightning_confidence", "lc"});
    r.boolean({"lightningObserved", "lightning_observed", "hasLightning", "has_lightning", "lo"});
}

// The setup_final handler's lists (src/flightplan/final_approach.cpp), in its order.
template <typename Reader>
void read_setup_final(Reader& r) {
    r.number({"runwayHeadingDeg", "runway_heading_deg", "headingDeg", "heading_deg", "runwayHeading"});
    r.number({"latitude", "lat"});
    r.number({"longitude", "lon", "lng"});
    r.number({"thresholdLatitude", "threshold_latitude"});
    r.number({"thresholdLongitude", "threshold_longitude"});
    r.number({"thresholdElevationFt", "threshold_elevation_ft", "runwayElevationFt", "runway_elevation_ft"});
    r.number({"distanceNm", "distance_nm"});
    r.number({"glidepathDeg", "glidepath_deg", "glideSlopeDeg", "glideslope_deg"});
    r.number({"altitudeAglFt", "altitude_agl_ft", "aglFt", "agl_ft"});
    r.number({"groundSpeedKt", "groundspeedKt", "speedKt", "speed_kt"});
    r.number({"flapRatio", "flap_ratio", "flaps"});
    r.boolean({"gearDown", "gear_down"});
    r.boolean({"parkingBrake", "parking_brake"});
    r.boolean({"paused", "pause"});
    r.number({"pitchDeg", "pitch_deg"});
    r.number({"bankDeg", "bank_deg"});
    r.number({"altitudeFt", "altitude_ft", "elevationFt", "elevation_ft"});
}

// ---- The adapters ----

struct FastReader {
    const FieldReader& reader;
    Values& out;
    void number(KeyAliases a) { put_number(out.next(), reader.find_number(a)); }
    void boolean(KeyAliases a) { put_bool(out.next(), reader.find_bool(a)); }
    void string(KeyAliases a) { put_string(out.next(), reader.find_string(a)); }
};

struct PlainReader {
    TextView text;
    Values& out;
    void number(KeyAliases a) { put_number(out.next(), corvisk::json_find_number(text, a)); }
    void boolean(KeyAliases a) { put_bool(out.next(), corvisk::json_find_bool(text, a)); }
    void string(KeyAliases a) { put_string(out.next(), corvisk::json_find_string(text, a)); }
};

// simdjson: each alias looked up in the object in priority order, as a handler written against
// simdjson would; the first that has a value of the right type wins (a string must not be empty).
struct SimdjsonReader {
    simdjson::ondemand::object& object;
    Values& out;
    void number(KeyAliases a) {
        Value& v = out.next();
        v.state = Value::absent;
        for (const std::string_view alias : a) {
            double d = 0;
            if (object.find_field_unordered(alias).get_double().get(d) == simdjson::SUCCESS && std::isfinite(d)) {
                put_number(v, d);
                return;
            }
        }
    }
    void boolean(KeyAliases a) {
        Value& v = out.next();
        v.state = Value::absent;
        for (const std::string_view alias : a) {
            bool b = false;
            if (object.find_field_unordered(alias).get_bool().get(b) == simdjson::SUCCESS) {
                put_bool(v, b);
                return;
            }
        }
    }
    void string(KeyAliases a) {
        Value& v = out.next();
        v.state = Value::absent;
        for (const std::string_view alias : a) {
            std::string_view s;
            if (object.find_field_unordered(alias).get_string().get(s) == simdjson::SUCCESS && !s.empty()) {
                put_string(v, s);
                return;
            }
        }
    }
};

struct NlohmannReader {
    const nlohmann::json& object;
    Values& out;
    template <typename Accept, typename Put>
    void read(KeyAliases a, Accept accept, Put put) {
        Value& v = out.next();
        v.state = Value::absent;
        for (const std::string_view alias : a) {
            const auto it = object.find(alias);
            if (it != object.end() && accept(*it)) {
                put(v, *it);
                return;
            }
        }
    }
    void number(KeyAliases a) {
        read(
            a, [](const nlohmann::json& j) { return j.is_number(); },
            [](Value& v, const nlohmann::json& j) { put_number(v, j.get<double>()); });
    }
    void boolean(KeyAliases a) {
        read(
            a, [](const nlohmann::json& j) { return j.is_boolean(); },
            [](Value& v, const nlohmann::json& j) { put_bool(v, j.get<bool>()); });
    }
    void string(KeyAliases a) {
        read(
            a, [](const nlohmann::json& j) { return j.is_string() && !j.get_ref<const std::string&>().empty(); },
            [](Value& v, const nlohmann::json& j) {
                put_string(v, std::string_view(j.get_ref<const std::string&>()));
            });
    }
};

// Collects the aliases a handler reads (for the worst cases and the counts).
struct AliasCollector {
    std::vector<std::string_view> aliases;
    void number(KeyAliases a) { aliases.insert(aliases.end(), a.begin(), a.end()); }
    void boolean(KeyAliases a) { aliases.insert(aliases.end(), a.begin(), a.end()); }
    void string(KeyAliases a) { aliases.insert(aliases.end(), a.begin(), a.end()); }
};

template <typename Handler>
std::vector<std::string_view> aliases_of(Handler handler) {
    AliasCollector collector;
    handler(collector);
    return collector.aliases;
}

// A message held the way simdjson needs it: followed by SIMDJSON_PADDING readable bytes. The copy
// is made once, outside the timing, as a receive buffer sized for it would be.
struct Message {
    std::string storage;
    std::size_t size = 0;
    explicit Message(std::string_view text) : storage(text), size(text.size()) {
        storage.append(simdjson::SIMDJSON_PADDING, ' ');
    }
    TextView text() const { return TextView(storage.data(), size); }
    simdjson::padded_string_view padded() const {
        return simdjson::padded_string_view(storage.data(), size, storage.size());
    }
};

enum class ReaderKind { fast, plain, simdjson, nlohmann };
const char* name_of(ReaderKind r) {
    switch (r) {
        case ReaderKind::fast:
            return "fast";
        case ReaderKind::plain:
            return "plain";
        case ReaderKind::simdjson:
            return "simdjson";
        default:
            return "nlohmann";
    }
}

// One flat message read by one handler.
template <typename Handler>
bool extract_flat(ReaderKind r, const Message& m, Handler handler, Values& out, simdjson::ondemand::parser& parser) {
    out.rewind();
    switch (r) {
        case ReaderKind::fast: {
            const FieldReader reader(m.text());
            FastReader adapter{reader, out};
            handler(adapter);
            return true;
        }
        case ReaderKind::plain: {
            PlainReader adapter{m.text(), out};
            handler(adapter);
            return true;
        }
        case ReaderKind::simdjson: {
            simdjson::ondemand::document doc;
            simdjson::ondemand::object object;
            if (parser.iterate(m.padded()).get(doc) || doc.get_object().get(object)) return false;
            SimdjsonReader adapter{object, out};
            handler(adapter);
            return true;
        }
        case ReaderKind::nlohmann: {
            const nlohmann::json doc = nlohmann::json::parse(m.text().begin(), m.text().end(), nullptr, false);
            if (!doc.is_object()) return false;
            NlohmannReader adapter{doc, out};
            handler(adapter);
            return true;
        }
    }
    return false;
}

// A radar frame: the frame's own fields, then every element of "cells" with the cell lists.
bool extract_radar(ReaderKind r, const Message& m, Values& out, simdjson::ondemand::parser& parser) {
    out.rewind();
    switch (r) {
        case ReaderKind::fast: {
            const FieldReader frame(m.text());
            FastReader frame_adapter{frame, out};
            read_radar_frame_fields(frame_adapter);
            for (const TextView element : frame.find_array("cells")) {
                const FieldReader cell(element);
                FastReader adapter{cell, out};
                read_radar_cell(adapter);
            }
            return true;
        }
        case ReaderKind::plain: {
            PlainReader frame_adapter{m.text(), out};
            read_radar_frame_fields(frame_adapter);
            for (const TextView element : corvisk::json_find_array(m.text(), "cells")) {
                PlainReader adapter{element, out};
                read_radar_cell(adapter);
            }
            return true;
        }
        case ReaderKind::simdjson: {
            simdjson::ondemand::document doc;
            simdjson::ondemand::object frame;
            simdjson::ondemand::array cells;
            if (parser.iterate(m.padded()).get(doc) || doc.get_object().get(frame)) return false;
            SimdjsonReader frame_adapter{frame, out};
            read_radar_frame_fields(frame_adapter);
            if (frame.find_field_unordered("cells").get_array().get(cells)) return false;
            for (auto element : cells) {
                simdjson::ondemand::object cell;
                if (element.get_object().get(cell)) return false;
                SimdjsonReader adapter{cell, out};
                read_radar_cell(adapter);
            }
            return true;
        }
        case ReaderKind::nlohmann: {
            const nlohmann::json doc = nlohmann::json::parse(m.text().begin(), m.text().end(), nullptr, false);
            if (!doc.is_object()) return false;
            NlohmannReader frame_adapter{doc, out};
            read_radar_frame_fields(frame_adapter);
            const auto cells = doc.find("cells");
            if (cells == doc.end() || !cells->is_array()) return false;
            for (const nlohmann::json& cell : *cells) {
                if (!cell.is_object()) continue;
                NlohmannReader adapter{cell, out};
                read_radar_cell(adapter);
            }
            return true;
        }
    }
    return false;
}

// ---- The messages ----

const std::string kFlightGuidanceText =
    R"({"type":"corvisk.sim.set_flight_guidance","flightGuidanceSchemaVersion":1,"altitudePreselectFt":6500,)"
    R"("targetSpeedKias":91,"verticalMode":"flc","headingMode":"heading","headingDegrees":270,)"
    R"("source":"Corvisk iPad"})";

// 56 cells as the app sends them: most in the long spelling, every third in the short one, with
// the optional members present in some cells and not in others.
std::string radar_frame_text() {
    std::string text = R"({"type":"corvisk.sim.radar_weather_sync","radarFrameIdentifier":"frame-20240611-1532",)"
                       R"("manualTrigger":false,"requestID":"wx-17","cells":[)";
    char cell[640];
    for (int i = 0; i < 56; ++i) {
        const double lat = 47.25 + 0.0125 * i;
        const double lon = -122.5 + 0.015625 * i;
        if (i % 3 == 2) {
            std::snprintf(cell, sizeof cell,
                          R"({"lat":%.4f,"lon":%.6f,"l":%d,"r":%d,"b":%d,"t":%d,"p":0.%d5,"c":0.%d,"v":%d.5,)"
                          R"("u":0.%d,"lc":0.%d,"lo":%s,"rl":%s,"cc":%s})",
                          lat, lon, i % 6, 6 + i % 9, 1200 + 100 * (i % 7), 18000 + 500 * (i % 11), i % 10, i % 9,
                          1 + i % 6, i % 8, i % 7, i % 4 == 0 ? "true" : "false", i % 5 == 0 ? "true" : "false",
                          i % 6 == 0 ? "true" : "false");
        } else {
            std::snprintf(cell, sizeof cell,
                          R"({"lat":%.4f,"lon":%.6f,"level":%d,"radiusNm":%d.5,"distanceNm":%d.25,"bearingDeg":%d,)"
                          R"("cloudBaseFtMSL":%d,"cloudTopFtMSL":%d,"precipitationRatio":0.%d,)"
                          R"("truthSource":"%s","precipitationAuthority":"%s","cloudTopAuthority":"%s",)"
                          R"("lightningConfidence":0.%d,"lightningObserved":%s%s})",
                          lat, lon, i % 6, 8 + i % 13, 10 + i, (37 * i) % 360, 1500 + 250 * (i % 5),
                          24000 + 1000 * (i % 9), 10 + i % 80, i % 4 == 0 ? "nexrad_radar" : "metar_lightning",
                          i % 2 == 0 ? "radar" : "surface", i % 3 == 0 ? "goes_infrared" : "model", i % 10,
                          i % 4 == 1 ? "true" : "false",
                          i % 5 == 0 ? R"(,"satelliteCloudConfidence":0.42,"convectiveCore":true)" : "");
        }
        if (i > 0) text += ',';
        text += cell;
    }
    text += R"(],"cloudFields":[]})";
    return text;
}

// ---- The 64 KB worst cases ----

constexpr std::size_t kDatagramBytes = 65535;
const std::string kSetupFinalHead = R"({"type":"corvisk.sim.setup_final",)";

// head, then `unit` repeated (cut to fit), then tail: exactly kDatagramBytes bytes.
std::string fill_datagram(const std::string& head, std::string_view unit, const std::string& tail) {
    std::string text = head;
    while (text.size() + tail.size() < kDatagramBytes) text += unit;
    text.resize(kDatagramBytes - tail.size());
    return text + tail;
}

struct WorstCase {
    const char* name;
    std::string text;
};

std::vector<WorstCase> setup_final_worst_cases() {
    const std::vector<std::string_view> aliases = aliases_of([](auto& r) { read_setup_final(r); });
    std::string every_key_quoted;  // "a""b""c"... : every quoted key leads to the same separator
    for (const std::string_view a : aliases) every_key_quoted += '"' + std::string(a) + '"';
    std::string every_key_bare_null;  // a=null b=null ...: bare forms that exist but fail
    for (const std::string_view a : aliases) every_key_bare_null += ' ' + std::string(a) + "=null";

    // Near misses for a scan: each alias without its last byte, and with a middle byte changed,
    // as words; the real names come only at the end.
    std::string near_miss_words;
    for (const std::string_view a : aliases) {
        std::string changed(a);
        changed[changed.size() / 2] = changed[changed.size() / 2] == 'Q' ? 'R' : 'Q';
        near_miss_words += std::string(a.substr(0, a.size() - 1)) + ' ' + changed + ' ';
    }
    // Near misses for first-and-last-byte filters: the first and last byte of an alias with
    // other bytes between, run together in one long name.
    std::string same_ends;
    for (const std::string_view a : aliases) {
        if (a.size() < 3) continue;
        for (int k = 0; k < 8; ++k) same_ends += a.front() + std::string(a.size() - 2, 'x') + a.back();
    }
    // Quoted keys of every alias length that differ from the aliases only in their last byte: full
    // buckets for the index, many candidates for a scan.
    std::string same_length_keys;
    for (const std::string_view a : aliases) {
        std::string changed(a);
        changed.back() = changed.back() == 'Q' ? 'R' : 'Q';
        same_length_keys += '"' + changed + "\":0,";
    }

    return {
        {"all_quotes", fill_datagram(kSetupFinalHead, "\"", "")},
        {"all_colons", fill_datagram(kSetupFinalHead, ":", "")},
        {"quote_colon", fill_datagram(kSetupFinalHead, "\":", "")},
        {"keys_then_blanks", fill_datagram(kSetupFinalHead + every_key_quoted + ":", " ", "")},
        {"keys_then_digits", fill_datagram(kSetupFinalHead + every_key_quoted + ":", "1", "")},
        {"keys_then_quotes", fill_datagram(kSetupFinalHead + every_key_quoted + ":", "\" ", "x")},
        {"near_miss_words", fill_datagram(kSetupFinalHead, near_miss_words, every_key_bare_null)},
        {"same_first_last", fill_datagram(kSetupFinalHead, same_ends, every_key_bare_null)},
        {"same_length_keys", fill_datagram(kSetupFinalHead, same_length_keys, every_key_bare_null + "}")},
        {"one_name", fill_datagram(kSetupFinalHead, "a", every_key_bare_null)},
    };
}

// ---- Timing ----

// Medians of the repetitions' CPU time per iteration, by benchmark name, for the ratio lines.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
            samples_[run.run_name.function_name].push_back(run.cpu_accumulated_time /
                                                           static_cast<double>(run.iterations));
        }
    }
    // Seconds per iteration, or a negative number when the benchmark did not run.
    double median(const std::string& name) const {
        const auto it = samples_.find(name);
        if (it == samples_.end() || it->second.empty()) return -1;
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }

private:
    std::map<std::string, std::vector<double>> samples_;
};

bool check_agreement(const char* what, const std::vector<ReaderKind>& readers, bool expect_values,
                     const std::function<bool(ReaderKind, Values&)>& extract) {
    Values reference;
    if (!extract(readers.front(), reference)) {
        std::fprintf(stderr, "reader_bench: %s: %s could not read the message\n", what, name_of(readers.front()));
        return false;
    }
    std::size_t present = 0;
    for (std::size_t i = 0; i < reference.size(); ++i) present += reference[i].state != Value::absent;
    if (expect_values && present == 0) {
        std::fprintf(stderr, "reader_bench: %s: nothing was read at all\n", what);
        return false;
    }
    for (std::size_t r = 1; r < readers.size(); ++r) {
        Values got;
        if (!extract(readers[r], got)) {
            std::fprintf(stderr, "reader_bench: %s: %s could not read the message\n", what, name_of(readers[r]));
            return false;
        }
        if (got.size() != reference.size()) {
            std::fprintf(stderr, "reader_bench: %s: %s read %zu values, %s %zu\n", what, name_of(readers[r]),
                         got.size(), name_of(readers.front()), reference.size());
            return false;
        }
        for (std::size_t i = 0; i < got.size(); ++i) {
            if (!(got[i] == reference[i])) {
                std::fprintf(stderr, "reader_bench: %s: value %zu: %s read %s, %s read %s\n", what, i,
                             name_of(readers[r]), describe(got[i]).c_str(), name_of(readers.front()),
                             describe(reference[i]).c_str());
                return false;
            }
        }
    }
    std::printf("%s: %zu readers agree on %zu values (%zu present)\n", what, readers.size(), reference.size(), present);
    return true;
}

void print_ratio(const RatioReporter& reporter, const std::string& a, const std::string& b, const char* label,
                 double goal) {
    const double ta = reporter.median(a);
    const double tb = reporter.median(b);
    if (ta < 0 || tb < 0) return;
    const double ratio = ta / tb;
    if (goal > 0) {
        std::printf("%-44s %8.2fx  (goal <= %.0fx: %s)\n", label, ratio, goal, ratio <= goal ? "met" : "NOT MET");
    } else {
        std::printf("%-44s %8.2fx\n", label, ratio);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Repetitions give medians that two busy cores do not swing much, and interleaving them in a
    // random order spreads a busy spell over all readers instead of one; flags on the command line
    // win.
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=7";
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, repetitions.data());
    args.insert(args.begin() + 2, interleaving.data());
    int arg_count = static_cast<int>(args.size());
    benchmark::Initialize(&arg_count, args.data());

    static simdjson::ondemand::parser parser;
    static const Message flight_guidance(kFlightGuidanceText);
    static const Message radar(radar_frame_text());
    static std::vector<std::pair<std::string, Message>> worst;
    for (WorstCase& w : setup_final_worst_cases())
        worst.emplace_back(std::string("setup_final_") + w.name, Message(w.text));
    static const auto flight_guidance_handler = [](auto& r) { read_flight_guidance(r); };
    static const auto setup_final_handler = [](auto& r) { read_setup_final(r); };

    const std::vector<ReaderKind> all = {ReaderKind::fast, ReaderKind::plain, ReaderKind::simdjson,
                                         ReaderKind::nlohmann};
    bool agree = check_agreement("flight_guidance", all, true, [](ReaderKind r, Values& out) {
        return extract_flat(r, flight_guidance, flight_guidance_handler, out, parser);
    });
    agree = agree && check_agreement("radar_frame", all, true,
                                     [](ReaderKind r, Values& out) { return extract_radar(r, radar, out, parser); });
    for (const auto& [name, message] : worst) {
        const Message* m = &message;
        agree = agree && check_agreement(name.c_str(), {ReaderKind::fast, ReaderKind::plain}, false,
                                         [m](ReaderKind r, Values& out) {
                                             return extract_flat(r, *m, setup_final_handler, out, parser);
                                         });
    }
    if (!agree) {
        std::fprintf(stderr, "reader_bench: the readers disagree; nothing timed\n");
        return 1;
    }

    for (const ReaderKind r : all) {
        benchmark::RegisterBenchmark((std::string("flight_guidance/") + name_of(r)).c_str(),
                                     [r](benchmark::State& state) {
                                         Values out;
                                         for (auto _ : state) {
                                             extract_flat(r, flight_guidance, flight_guidance_handler, out, parser);
                                             benchmark::DoNotOptimize(&out);
                                         }
                                     });
    }
    for (const ReaderKind r : all) {
        benchmark::RegisterBenchmark((std::string("radar_frame/") + name_of(r)).c_str(), [r](benchmark::State& state) {
            Values out;
            for (auto _ : state) {
                extract_radar(r, radar, out, parser);
                benchmark::DoNotOptimize(&out);
            }
        });
    }
    for (const auto& [name, message] : worst) {
        for (const ReaderKind r : {ReaderKind::fast, ReaderKind::plain}) {
            const Message* m = &message;
            benchmark::RegisterBenchmark((name + "/" + name_of(r)).c_str(), [r, m](benchmark::State& state) {
                Values out;
                for (auto _ : state) {
                    extract_flat(r, *m, setup_final_handler, out, parser);
                    benchmark::DoNotOptimize(&out);
                }
            })->Unit(benchmark::kMicrosecond);
        }
    }

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf(
        "\nRatios of median CPU times in this run (%zu aliases per flight guidance command, %zu per radar "
        "cell, %zu per setup_final datagram):\n",
        aliases_of(flight_guidance_handler).size(), aliases_of([](auto& r) { read_radar_cell(r); }).size(),
        aliases_of(setup_final_handler).size());
    print_ratio(reporter, "flight_guidance/fast", "flight_guidance/simdjson", "flight guidance: fast / simdjson", 2);
    print_ratio(reporter, "flight_guidance/plain", "flight_guidance/simdjson", "flight guidance: plain / simdjson", 0);
    print_ratio(reporter, "flight_guidance/nlohmann", "flight_guidance/simdjson",
                "flight guidance: nlohmann / simdjson", 0);
    print_ratio(reporter, "radar_frame/fast", "radar_frame/simdjson", "radar frame: fast / simdjson", 3);
    print_ratio(reporter, "radar_frame/plain", "radar_frame/simdjson", "radar frame: plain / simdjson", 0);
    print_ratio(reporter, "radar_frame/nlohmann", "radar_frame/simdjson", "radar frame: nlohmann / simdjson", 0);
    double slowest = 0;
    std::string slowest_name;
    for (const auto& [name, message] : worst) {
        const double fast = reporter.median(name + "/fast");
        const double plain = reporter.median(name + "/plain");
        if (fast < 0) continue;
        std::printf("%-44s fast %8.1f us   plain %10.1f us   plain / fast %7.1fx\n", name.c_str(), fast * 1e6,
                    plain * 1e6, plain > 0 ? plain / fast : 0.0);
        if (fast > slowest) {
            slowest = fast;
            slowest_name = name;
        }
    }
    if (!slowest_name.empty()) {
        std::printf("slowest 64 KB setup_final datagram for the fast reader: %s, %.1f us (goal < 1000 us: %s)\n",
                    slowest_name.c_str(), slowest * 1e6, slowest < 1e-3 ? "met" : "NOT MET");
    }
    benchmark::Shutdown();
    return 0;
}
