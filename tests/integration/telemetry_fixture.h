#pragma once
// In-process harness for the telemetry message: the core linked with libsimhost, datarefs shaped
// by each test, and every built message parsed by a real JSON parser.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/position_bindings.h"
#include "simhost.h"
#include "telemetry/message.h"
#include "telemetry/weather_snapshot.h"
#include "xplm.h"

namespace corvisk::testing {

// Scalar float dataref holding `value`.
inline void define_float(const std::string& path, double value) {
    simhost::define_dataref(path, xplmType_Float, 1, false);
    ASSERT_TRUE(simhost::set_value(path, {value})) << path;
}

// Float-array dataref holding exactly `values`.
inline void define_float_array(const std::string& path, const std::vector<double>& values) {
    simhost::define_dataref(path, xplmType_FloatArray, static_cast<int>(values.size()), false);
    if (!values.empty()) {
        ASSERT_TRUE(simhost::set_value(path, values)) << path;
    }
}

// A float[13] like X-Plane 12's per-level weather datarefs: `first` in element 0, and other values
// behind it that a reader of the wrong element would pick up.
inline void define_level_array(const std::string& path, double first) {
    std::vector<double> values(13);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = 900.0 + static_cast<double>(i);
    values[0] = first;
    define_float_array(path, values);
}

inline void remove_datarefs(std::initializer_list<const char*> paths) {
    for (const char* path : paths) simhost::remove_dataref(path);
}

// The raw text of the value of the `occurrence`-th member named `key` (0 = first), or "" when
// there is none. A member is a key followed by a colon, so "fields" entries that name the key as a
// string value do not count.
inline std::string member_text(std::string_view message, std::string_view key, int occurrence = 0) {
    const std::string needle = "\"" + std::string(key) + "\":";
    std::size_t at = std::string_view::npos;
    std::size_t from = 0;
    for (int i = 0; i <= occurrence; ++i) {
        at = message.find(needle, from);
        if (at == std::string_view::npos) return "";
        from = at + needle.size();
    }
    const std::size_t begin = from;
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = begin; i < message.size(); ++i) {
        const char c = message[i];
        if (in_string) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            if (depth == 0) return std::string(message.substr(begin, i - begin));
            if (--depth == 0) return std::string(message.substr(begin, i + 1 - begin));
        } else if (c == ',' && depth == 0) {
            return std::string(message.substr(begin, i - begin));
        }
    }
    return "";
}

class TelemetryTest : public ::testing::Test {
protected:
    void SetUp() override { simhost::reset(simhost::Profile::xp12); }

    // Looks the datarefs up as the simulator is now shaped and makes the message template of
    // `fields_`, as start does.
    void look_up() {
        telemetry_ = {};
        position_ = {};
        lookup_telemetry_field_handles(telemetry_);
        lookup_binding_table(kTelemetryWeatherBindingTable, telemetry_);
        lookup_binding_table(kPositionBindingTable, position_);
        lookup_binding_table(kTelemetryClockBindingTable, telemetry_);
        note_telemetry_read_kinds(telemetry_, position_);
        template_.emplace(fields_);
    }

    // Builds one message with what look_up() found, as a tick does, and parses it.
    const std::string& build_message() {
        build_telemetry_message(message_, sequence_, *template_, {telemetry_, position_, snapshot_});
        json_ = nlohmann::ordered_json::parse(message_, nullptr, false);
        EXPECT_FALSE(json_.is_discarded()) << "not JSON: " << message_;
        return message_;
    }

    // Looks up as start does, then builds one message.
    const std::string& build() {
        look_up();
        return build_message();
    }

    WeatherSnapshot& weather_snapshot() { return snapshot_; }
    std::uint64_t telemetry_sequence() const { return sequence_; }

    TelemetryBindings telemetry_;
    PositionBindings position_;
    WeatherSnapshot snapshot_;
    std::uint64_t sequence_ = 0;
    TelemetryFieldTable fields_ = telemetry_fields();  // a copy a test may change
    std::optional<TelemetryMessageTemplate> template_;
    std::string message_;
    nlohmann::ordered_json json_;
};

}  // namespace corvisk::testing
