// What the telemetry message costs next to its formatting floor and next to plain stream and
// printf builders, and what each further client costs to send it to: one sendto each, or one
// batch. Ratios are taken from the same run and printed at the end with their goals.
// Run: build/linux/bench/telemetry_bench  (defaults: 5 repetitions, interleaved, medians compared)
//
// Fairness: the four message builders all format the same captured readings, and none of them
// reads the simulator in the timed loop; the simulator reads are timed on their own
// (BM_ReadTelemetry), and the whole tick's build (reads and formatting) as BM_BuildTelemetryMessage.
// Before any timing, every builder's bytes are checked against the real message.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <locale>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/binding_table.h"
#include "core/json_writer.h"
#include "core/position_bindings.h"
#include "core/units.h"
#include "platform/udp_batch.h"
#include "platform/udp_socket.h"
#include "simhost.h"
#include "telemetry/message.h"

namespace {

using namespace corvisk;

constexpr const char* kWeatherKeys[] = {"wind_direction_deg", "wind_speed_kt", "altimeter_in_hg",
                                        "temperature_c",      "dewpoint_c",    "visibility_sm"};

const char* cover_word(double coverage) {
    if (coverage >= 0.875) return "OVC";
    if (coverage >= 0.625) return "BKN";
    if (coverage >= 0.375) return "SCT";
    if (coverage >= 0.125) return "FEW";
    return "SKC";
}

// The X-Plane 12 stand-in looked up as start does, and one tick's readings captured from it, so
// every builder formats exactly the same values (the clock texts included).
struct Setup {
    TelemetryBindings telemetry;
    PositionBindings position;
    WeatherSnapshot snapshot;
    std::unique_ptr<TelemetryMessageTemplate> message_template;
    TelemetryReadings readings;

    Setup() {
        simhost::reset(simhost::Profile::xp12);
        lookup_telemetry_field_handles(telemetry);
        lookup_binding_table(kTelemetryWeatherBindingTable, telemetry);
        lookup_binding_table(kPositionBindingTable, position);
        lookup_binding_table(kTelemetryClockBindingTable, telemetry);
        note_telemetry_read_kinds(telemetry, position);
        message_template = std::make_unique<TelemetryMessageTemplate>(telemetry_fields());
        read_telemetry(readings, 123456, message_template->fields(), sources());
    }
    TelemetrySources sources() const { return {telemetry, position, snapshot}; }
};

Setup& setup() {
    static Setup s;
    return s;
}

// Every value of a message in message order, for builders that walk it themselves.
struct MessageValues {
    const TelemetryReadings& r;
    double ceiling_msl(const std::optional<WeatherCeiling>& c) const { return c ? c->msl_ft : NAN; }
    double ceiling_agl(const std::optional<WeatherCeiling>& c) const { return c ? c->agl_ft : NAN; }
    std::array<double, 6> weather() const {
        const WeatherBlockValues& w = r.weather;
        return {w.wind_direction_deg, w.wind_speed_kt, w.altimeter_in_hg,
                w.temperature_c,      w.dewpoint_c,    w.visibility_sm};
    }
};

// ---- The floor: the template's constant bytes copied, numbers by std::to_chars, nothing else ----

class FloorWriter {
public:
    explicit FloorWriter(char* out) : p_(out) {}
    void bytes(std::string_view b) {
        std::memcpy(p_, b.data(), b.size());
        p_ += b.size();
    }
    void number(double value) {
        if (std::isfinite(value))
            p_ = std::to_chars(p_, p_ + 400, value, std::chars_format::fixed, 8).ptr;
        else
            bytes("null");
    }
    void time(const std::optional<TimeText>& time) {
        if (!time) return bytes("null");
        *p_++ = '"';
        bytes(time->view());
        *p_++ = '"';
    }
    char* end() const { return p_; }
    char* p_;
};

std::size_t write_floor(char* out, const TelemetryMessageTemplate& t, const TelemetryReadings& r) {
    FloorWriter w(out);
    const MessageValues v{r};
    std::size_t slot = 0;
    w.bytes(t.run(slot++));
    w.time(r.last_update);
    w.bytes(t.run(slot++));
    w.p_ = std::to_chars(w.p_, w.p_ + 24, r.sequence).ptr;
    w.bytes(t.run(slot++));
    w.time(r.simulator_time);
    for (double value : r.rows) {
        w.bytes(t.run(slot++));
        w.number(value);
    }
    w.bytes(t.run(slot++));
    w.number(v.ceiling_msl(r.ceiling));
    w.bytes(t.run(slot++));
    w.number(v.ceiling_agl(r.ceiling));
    for (double value : v.weather()) {
        w.bytes(t.run(slot++));
        w.number(value);
    }
    w.bytes(t.run(slot++));
    *w.p_++ = '[';
    const auto layers = r.cloud_layers.layers();
    for (std::size_t i = 0; i < layers.size(); ++i) {
        if (i > 0) *w.p_++ = ',';
        w.bytes(t.layer_run(0));
        w.bytes(t.cover_json(layers[i].coverage));
        w.bytes(t.layer_run(1));
        w.number(layers[i].base_m_msl * units::kFeetPerMetre);
        w.bytes(t.layer_run(2));
        w.number(layers[i].top_m_msl * units::kFeetPerMetre);
        w.bytes(t.layer_run(3));
        w.number(layers[i].coverage);
        w.bytes(t.layer_run(4));
    }
    *w.p_++ = ']';
    w.bytes(t.run(slot++));
    w.time(r.simulator_time);
    for (double value : r.values_rows) {
        w.bytes(t.run(slot++));
        w.number(value);
    }
    w.bytes(t.run(slot++));
    w.number(v.ceiling_msl(r.values_ceiling));
    w.bytes(t.run(slot++));
    w.number(v.ceiling_agl(r.values_ceiling));
    w.bytes(t.run(slot));
    return static_cast<std::size_t>(w.end() - out);
}

// ---- Plain builders: every byte written anew each tick, as a builder with that tool would ----
// Strings go through the plug-in's own escaping, so only the tools for the rest differ.

class StreamBuilder {
public:
    StreamBuilder() {
        os_.imbue(std::locale::classic());
        os_ << std::fixed << std::setprecision(8);
    }

    void build(std::string& out, const TelemetryFieldTable& fields, const TelemetryReadings& r) {
        os_.str(std::string());
        os_.clear();
        const MessageValues v{r};
        os_ << "{";
        key("connectedToXPlane", true);
        os_ << "true";
        key("status");
        string("Streaming from X-Plane plugin");
        key("lastUpdate");
        os_ << '"' << r.last_update.view() << '"';
        key("source");
        string("xplane-plugin");
        key("sequence");
        os_ << r.sequence;
        key("simulator_clock_schema");
        os_ << 2;
        key("simulator_time_utc");
        time(r.simulator_time);
        rows(fields, r.rows, r.ceiling, v);
        key("weather");
        os_ << '{';
        for (std::size_t i = 0; i < 6; ++i) {
            key(kWeatherKeys[i], i == 0);
            number(v.weather()[i]);
        }
        key("cloud_layers");
        os_ << '[';
        const auto layers = r.cloud_layers.layers();
        for (std::size_t i = 0; i < layers.size(); ++i) {
            if (i > 0) os_ << ',';
            os_ << '{';
            key("cover", true);
            string(cover_word(layers[i].coverage));
            key("base_ft_msl");
            number(layers[i].base_m_msl * units::kFeetPerMetre);
            key("top_ft_msl");
            number(layers[i].top_m_msl * units::kFeetPerMetre);
            key("coverage_ratio");
            number(layers[i].coverage);
            os_ << '}';
        }
        os_ << "]}";
        key("values");
        os_ << '{';
        key("simulator_time_utc", true);
        time(r.simulator_time);
        rows(fields, r.values_rows, r.values_ceiling, v);
        os_ << '}';
        key("fields");
        os_ << '[';
        bool first = true;
        for (const TelemetryField& field : fields) {
            describe(first, field.key, field.label, field.unit, field.dataref_path);
            first = false;
        }
        for (const ComputedTelemetryField& field : kComputedTelemetryFields)
            describe(false, field.key, field.label, field.unit, field.dataref_text);
        os_ << "]}";
        out = os_.str();
    }

private:
    void string(std::string_view text) {
        escaped_.clear();
        write_json_string(escaped_, text);
        os_ << escaped_;
    }
    void key(std::string_view name, bool first = false) {
        if (!first) os_ << ',';
        string(name);
        os_ << ':';
    }
    void number(double value) {
        if (std::isfinite(value))
            os_ << value;
        else
            os_ << "null";
    }
    void time(const std::optional<TimeText>& time) {
        if (time)
            os_ << '"' << time->view() << '"';
        else
            os_ << "null";
    }
    void rows(const TelemetryFieldTable& fields, const std::array<double, kTelemetryFieldCount>& values,
              const std::optional<WeatherCeiling>& ceiling, const MessageValues& v) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            key(fields[i].key);
            number(values[i]);
        }
        key(kComputedTelemetryFields[0].key);
        number(v.ceiling_msl(ceiling));
        key(kComputedTelemetryFields[1].key);
        number(v.ceiling_agl(ceiling));
    }
    void describe(bool first, const char* key_text, const char* label, const char* unit, const char* dataref) {
        if (!first) os_ << ',';
        os_ << '{';
        key("key", true);
        string(key_text);
        key("label");
        string(label);
        key("unit");
        string(unit);
        key("dataref");
        string(dataref);
        os_ << '}';
    }

    std::ostringstream os_;
    std::string escaped_;
};

class PrintfBuilder {
public:
    PrintfBuilder() : buffer_(65536) {}

    void build(std::string& out, const TelemetryFieldTable& fields, const TelemetryReadings& r) {
        p_ = buffer_.data();
        const MessageValues v{r};
        put("{");
        key("connectedToXPlane", true);
        put("true");
        key("status");
        string("Streaming from X-Plane plugin");
        key("lastUpdate");
        time(r.last_update);
        key("source");
        string("xplane-plugin");
        key("sequence");
        put("%llu", static_cast<unsigned long long>(r.sequence));
        key("simulator_clock_schema");
        put("%d", 2);
        key("simulator_time_utc");
        time(r.simulator_time);
        rows(fields, r.rows, r.ceiling, v);
        key("weather");
        put("{");
        for (std::size_t i = 0; i < 6; ++i) {
            key(kWeatherKeys[i], i == 0);
            number(v.weather()[i]);
        }
        key("cloud_layers");
        put("[");
        const auto layers = r.cloud_layers.layers();
        for (std::size_t i = 0; i < layers.size(); ++i) {
            put(i > 0 ? ",{" : "{");
            key("cover", true);
            string(cover_word(layers[i].coverage));
            key("base_ft_msl");
            number(layers[i].base_m_msl * units::kFeetPerMetre);
            key("top_ft_msl");
            number(layers[i].top_m_msl * units::kFeetPerMetre);
            key("coverage_ratio");
            number(layers[i].coverage);
            put("}");
        }
        put("]}");
        key("values");
        put("{");
        key("simulator_time_utc", true);
        time(r.simulator_time);
        rows(fields, r.values_rows, r.values_ceiling, v);
        put("}");
        key("fields");
        put("[");
        bool first = true;
        for (const TelemetryField& field : fields) {
            describe(first, field.key, field.label, field.unit, field.dataref_path);
            first = false;
        }
        for (const ComputedTelemetryField& field : kComputedTelemetryFields)
            describe(false, field.key, field.label, field.unit, field.dataref_text);
        put("]}");
        out.assign(buffer_.data(), p_);
    }

private:
    template <typename... Args>
    void put(const char* format, Args... args) {
        const std::size_t room = static_cast<std::size_t>(buffer_.data() + buffer_.size() - p_);
        const int written = std::snprintf(p_, room, format, args...);
        if (written > 0) p_ += std::min(static_cast<std::size_t>(written), room - 1);
    }
    void string(std::string_view text) {
        escaped_.clear();
        write_json_string(escaped_, text);
        put("%s", escaped_.c_str());
    }
    void key(std::string_view name, bool first = false) {
        escaped_.clear();
        write_json_string(escaped_, name);
        put(first ? "%s:" : ",%s:", escaped_.c_str());
    }
    void number(double value) {
        if (std::isfinite(value))
            put("%.8f", value);
        else
            put("null");
    }
    void time(const TimeText& time) { put("\"%.*s\"", static_cast<int>(time.size), time.chars.data()); }
    void time(const std::optional<TimeText>& t) {
        if (t)
            time(*t);
        else
            put("null");
    }
    void rows(const TelemetryFieldTable& fields, const std::array<double, kTelemetryFieldCount>& values,
              const std::optional<WeatherCeiling>& ceiling, const MessageValues& v) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            key(fields[i].key);
            number(values[i]);
        }
        key(kComputedTelemetryFields[0].key);
        number(v.ceiling_msl(ceiling));
        key(kComputedTelemetryFields[1].key);
        number(v.ceiling_agl(ceiling));
    }
    void describe(bool first, const char* key_text, const char* label, const char* unit, const char* dataref) {
        put(first ? "{" : ",{");
        key("key", true);
        string(key_text);
        key("label");
        string(label);
        key("unit");
        string(unit);
        key("dataref");
        string(dataref);
        put("}");
    }

    std::vector<char> buffer_;
    char* p_ = nullptr;
    std::string escaped_;
};

// ---- Message benchmarks ----

void BM_BuildTelemetryMessage(benchmark::State& state) {
    Setup& s = setup();
    std::string message;
    std::uint64_t sequence = 0;
    for (auto _ : state) {
        build_telemetry_message(message, sequence, *s.message_template, s.sources());
        benchmark::DoNotOptimize(message.data());
    }
    state.counters["message_bytes"] = static_cast<double>(message.size());
}
BENCHMARK(BM_BuildTelemetryMessage);

void BM_ReadTelemetry(benchmark::State& state) {
    Setup& s = setup();
    TelemetryReadings readings;
    for (auto _ : state) {
        read_telemetry(readings, 1, s.message_template->fields(), s.sources());
        benchmark::DoNotOptimize(&readings);
    }
}
BENCHMARK(BM_ReadTelemetry);

void BM_WriteTemplate(benchmark::State& state) {
    Setup& s = setup();
    std::string message;
    for (auto _ : state) {
        write_telemetry_message(message, *s.message_template, s.readings);
        benchmark::DoNotOptimize(message.data());
    }
}
BENCHMARK(BM_WriteTemplate);

void BM_WriteFloor(benchmark::State& state) {
    Setup& s = setup();
    std::vector<char> buffer(65536);
    for (auto _ : state) {
        benchmark::DoNotOptimize(write_floor(buffer.data(), *s.message_template, s.readings));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WriteFloor);

void BM_WriteOstringstream(benchmark::State& state) {
    Setup& s = setup();
    StreamBuilder builder;
    std::string message;
    for (auto _ : state) {
        builder.build(message, s.message_template->fields(), s.readings);
        benchmark::DoNotOptimize(message.data());
    }
}
BENCHMARK(BM_WriteOstringstream);

void BM_WriteSnprintf(benchmark::State& state) {
    Setup& s = setup();
    PrintfBuilder builder;
    std::string message;
    for (auto _ : state) {
        builder.build(message, s.message_template->fields(), s.readings);
        benchmark::DoNotOptimize(message.data());
    }
}
BENCHMARK(BM_WriteSnprintf);

// ---- Sending one message to N clients on 127.0.0.1 ----

struct Clients {
    platform::UdpSocket sender = platform::UdpSocket::open();
    std::vector<platform::UdpSocket> receivers;
    std::vector<platform::Ipv4Address> addresses;
    std::vector<char> drain_buffer = std::vector<char>(65536);

    explicit Clients(int count) {
        for (int i = 0; i < count; ++i) {
            platform::UdpSocket socket = platform::UdpSocket::open();
            const platform::Ipv4Address loopback{platform::host_to_net32(INADDR_LOOPBACK), 0};
            if (!socket.bind(loopback) || !socket.set_nonblocking(true)) continue;
            // Room for a few unread messages, should a drain ever fall behind.
            const int bytes = 1 << 20;
            setsockopt(static_cast<int>(socket.handle()), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
            const auto local = socket.local_address();
            if (!local) continue;
            addresses.push_back(*local);
            receivers.push_back(std::move(socket));
        }
    }
    bool ready(int count) const { return sender.is_open() && static_cast<int>(addresses.size()) == count; }

    // Reads everything waiting, so the clients' buffers never fill; returns the datagrams read.
    std::size_t drain() {
        std::size_t read = 0;
        for (const platform::UdpSocket& socket : receivers)
            while (socket.receive_from(drain_buffer.data(), drain_buffer.size()).status ==
                   platform::ReceiveStatus::datagram)
                ++read;
        return read;
    }
};

template <bool kBatch>
void BM_SendToClients(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Clients clients(count);
    if (!clients.ready(count)) {
        state.SkipWithError("could not open the loopback sockets");
        return;
    }
    const std::string message(7000, 'x');
    std::size_t accepted = 0;
    std::size_t delivered = 0;
    std::vector<double> samples;
    for (auto _ : state) {
        // Only the send is timed; draining the clients is the clients' work.
        const auto start = std::chrono::steady_clock::now();
        if constexpr (kBatch) {
            accepted +=
                platform::udp_send_to_each(clients.sender.handle(), message.data(), message.size(), clients.addresses);
        } else {
            for (const platform::Ipv4Address& to : clients.addresses)
                if (clients.sender.send_to(message.data(), message.size(), to) >= 0) ++accepted;
        }
        const auto end = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
        delivered += clients.drain();
    }
    delivered += clients.drain();
    const double expected = static_cast<double>(state.iterations()) * count;
    if (static_cast<double>(accepted) != expected) state.SkipWithError("the system refused some datagrams");
    state.counters["delivered"] = static_cast<double>(delivered) / expected;
    // On a shared machine the rare send that is preempted costs milliseconds and carries the mean;
    // the median send is what a tick usually pays.
    std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2), samples.end());
    state.counters["median_us"] = samples.empty() ? 0.0 : samples[samples.size() / 2] * 1e6;
}
BENCHMARK_TEMPLATE(BM_SendToClients, false)
    ->Name("BM_SendToClients/sendto_loop")
    ->Arg(1)
    ->Arg(8)
    ->Arg(32)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_SendToClients, true)
    ->Name("BM_SendToClients/batch")
    ->Arg(1)
    ->Arg(8)
    ->Arg(32)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// ---- Checks before timing, ratios after ----

// Fails loudly when `candidate` is not byte for byte the real message.
bool same_bytes(const char* name, std::string_view real, std::string_view candidate) {
    if (real == candidate) return true;
    std::size_t at = 0;
    while (at < real.size() && at < candidate.size() && real[at] == candidate[at]) ++at;
    const std::size_t from = at < 40 ? 0 : at - 40;
    std::cerr << "MISMATCH: the " << name << " builder differs from the real message at byte " << at << " (sizes "
              << real.size() << " and " << candidate.size() << ")\n  real:  ..." << real.substr(from, 80) << "\n  "
              << name << ": ..." << candidate.substr(from, 80) << "\n";
    return false;
}

bool builders_agree() {
    Setup& s = setup();
    std::string real;
    write_telemetry_message(real, *s.message_template, s.readings);
    std::vector<char> floor_buffer(65536);
    const std::string floor(floor_buffer.data(), write_floor(floor_buffer.data(), *s.message_template, s.readings));
    std::string stream;
    StreamBuilder().build(stream, s.message_template->fields(), s.readings);
    std::string printf_text;
    PrintfBuilder().build(printf_text, s.message_template->fields(), s.readings);
    // The whole build, reading the simulator itself, writes the captured message too once its
    // one clock text taken at the build is the captured one (the sequence is made to agree).
    std::string built;
    std::uint64_t sequence = s.readings.sequence - 1;
    build_telemetry_message(built, sequence, *s.message_template, s.sources());
    const std::string_view last_update = "\"lastUpdate\":\"";
    const std::size_t at = built.find(last_update);
    if (at != std::string::npos)
        built.replace(at + last_update.size(), s.readings.last_update.size, s.readings.last_update.view());
    bool ok = same_bytes("floor", real, floor);
    ok = same_bytes("ostringstream", real, stream) && ok;
    ok = same_bytes("snprintf", real, printf_text) && ok;
    ok = same_bytes("whole build", real, built) && ok;
    if (ok) std::cout << "All builders write the same " << real.size() << " bytes.\n";
    return ok;
}

// Keeps each benchmark's time per iteration, in seconds: the median when repeated.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool repeated = run.repetitions > 1;
            if (repeated && !(run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")) continue;
            // Manual time (the sends) is the real time; the builders count their CPU time, which a
            // busy machine disturbs less.
            const double per_iteration =
                run.run_name.time_type == "manual_time" ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
            const std::string name =
                run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
            seconds_[name] = per_iteration / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const auto median = run.counters.find("median_us");
            if (median != run.counters.end()) median_seconds_[name] = median->second.value / 1e6;
        }
    }

    void print_ratios() const {
        std::cout << "\nSide by side, this run:\n";
        const auto ratio = [&](const char* label, const char* over, const char* under, double goal, bool at_most) {
            const auto a = seconds_.find(over);
            const auto b = seconds_.find(under);
            if (a == seconds_.end() || b == seconds_.end()) return;
            const double value = a->second / b->second;
            const bool met = at_most ? value <= goal : value >= goal;
            std::printf("  %-22s %6.2fx  (goal %s %.1fx: %s)\n", label, value, at_most ? "<=" : ">=", goal,
                        met ? "met" : "NOT MET");
        };
        ratio("template / floor", "BM_WriteTemplate", "BM_WriteFloor", 1.3, true);
        ratio("ostringstream / real", "BM_WriteOstringstream", "BM_WriteTemplate", 3.0, false);
        ratio("snprintf / real", "BM_WriteSnprintf", "BM_WriteTemplate", 1.5, false);
        const auto in_us = [](const std::map<std::string, double>& table, const std::string& name) {
            const auto it = table.find(name);
            return it == table.end() ? NAN : it->second * 1e6;
        };
        std::printf("  whole build %.2f us: reads %.2f us, template writing %.2f us (floor %.2f us)\n",
                    in_us(seconds_, "BM_BuildTelemetryMessage"), in_us(seconds_, "BM_ReadTelemetry"),
                    in_us(seconds_, "BM_WriteTemplate"), in_us(seconds_, "BM_WriteFloor"));
        // Per extra client: from 1 to 32 clients, by the median send and by the mean.
        for (const char* method : {"sendto_loop", "batch"}) {
            const std::string base = std::string("BM_SendToClients/") + method + "/";
            const double one = in_us(median_seconds_, base + "1");
            const double many = in_us(median_seconds_, base + "32");
            if (std::isnan(one) || std::isnan(many)) continue;
            const double extra = (many - one) / 31.0;
            const double mean_extra = (in_us(seconds_, base + "32") - in_us(seconds_, base + "1")) / 31.0;
            std::printf(
                "  %-12s median send to 1 / 8 / 32 clients %.2f / %.2f / %.2f us: %.2f us per extra client"
                " (by the mean %.2f us)",
                method, one, in_us(median_seconds_, base + "8"), many, extra, mean_extra);
            if (std::string(method) == "batch") std::printf("; goal <= 2.5 us: %s", extra <= 2.5 ? "met" : "NOT MET");
            std::printf("\n");
        }
    }

private:
    std::map<std::string, double> seconds_;
    std::map<std::string, double> median_seconds_;  // of single sends, where recorded
};

}  // namespace

int main(int argc, char** argv) {
    // Repeated and interleaved by default so the ratios compare medians taken under the same load;
    // flags given on the command line come later and win.
    std::vector<char*> args = {argv[0]};
    std::string defaults[] = {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true",
                              "--benchmark_display_aggregates_only=true"};
    for (std::string& flag : defaults) args.push_back(flag.data());
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    if (!builders_agree()) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
