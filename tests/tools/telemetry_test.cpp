#include "corvisk-cli/telemetry.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>

#include "telemetry_messages.h"

namespace corvisk::cli {
namespace {

TEST(ParseTelemetry, ReadsThePluginMessageFromItsTopLevel) {
    const auto sample = parse_telemetry(test::plugin_telemetry_message(120));
    ASSERT_TRUE(sample.has_value());
    EXPECT_EQ(sample->sequence, 120u);
    EXPECT_EQ(sample->latitude, 47.45012);
    EXPECT_EQ(sample->longitude, -122.30821);
    EXPECT_EQ(sample->altitude_ft, 3500.0);
    EXPECT_EQ(sample->groundspeed_kt, 120.0);
    EXPECT_EQ(sample->vertical_speed_fpm, -500.0);
    EXPECT_EQ(sample->heading, 271.2);
    EXPECT_EQ(sample->track, 270.0);
    EXPECT_EQ(sample->pitch_deg, 2.1);
    EXPECT_EQ(sample->bank_deg, -5.0);
    // Its weather object carries only the wind, ahead of the cloud layers.
    EXPECT_EQ(sample->wind_direction_deg, 270.0);
    EXPECT_EQ(sample->wind_speed_kt, 10.0);
    EXPECT_EQ(sample->temperature_c, std::nullopt);
    EXPECT_EQ(sample->altimeter_in_hg, std::nullopt);
    EXPECT_EQ(sample->visibility_sm, std::nullopt);
}

TEST(ParseTelemetry, NullAndMissingValuesAreAbsentEvenWhenValuesHoldThem) {
    const auto sample = parse_telemetry(R"({"sequence":3,"latitude":null,"values":{"latitude":1.0,"longitude":2.0}})");
    ASSERT_TRUE(sample.has_value());
    EXPECT_EQ(sample->sequence, 3u);
    EXPECT_EQ(sample->latitude, std::nullopt);
    EXPECT_EQ(sample->longitude, std::nullopt);
}

// The aircraft's own "weather..." members are decoys: the watch shows the weather object.
constexpr std::string_view kWeatherWithNulls =
    R"({"sequence":5,"weatherTemperatureC":21.0,"weatherVisibilitySm":9.0,"weatherWindSpeedKt":30.0,)"
    R"("weather":{"wind_direction_deg":null,"wind_speed_kt":0.00000000,"altimeter_in_hg":29.91500000,)"
    R"("temperature_c":null,"dewpoint_c":null,"visibility_sm":null,"cloud_layers":[]}})";

TEST(ParseTelemetry, WeatherNullsAreAbsentAndItsNumbersAreRead) {
    const auto sample = parse_telemetry(kWeatherWithNulls);
    ASSERT_TRUE(sample.has_value());
    EXPECT_EQ(sample->wind_direction_deg, std::nullopt);
    EXPECT_EQ(sample->wind_speed_kt, 0.0);
    EXPECT_EQ(sample->altimeter_in_hg, 29.915);
    EXPECT_EQ(sample->temperature_c, std::nullopt);
    EXPECT_EQ(sample->visibility_sm, std::nullopt);
    EXPECT_EQ(format_watch_line(*sample, 1.0),
              "seq 5  lat -- lon --  alt -- ft  gs -- kt  vs -- fpm  hdg --  trk --  pitch --  bank --  "
              "wx --C 29.92inHg --/0kt --sm  rate 1.0 Hz");
}

struct WeatherlessCase {
    const char* name;
    std::string_view datagram;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const WeatherlessCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class ParseTelemetryWithoutWeather : public testing::TestWithParam<WeatherlessCase> {};

TEST_P(ParseTelemetryWithoutWeather, LeavesEveryWeatherValueAbsent) {
    const auto sample = parse_telemetry(GetParam().datagram);
    ASSERT_TRUE(sample.has_value());
    EXPECT_EQ(sample->sequence, 6u);
    EXPECT_EQ(sample->latitude, 47.0);
    EXPECT_EQ(sample->temperature_c, std::nullopt);
    EXPECT_EQ(sample->altimeter_in_hg, std::nullopt);
    EXPECT_EQ(sample->wind_direction_deg, std::nullopt);
    EXPECT_EQ(sample->wind_speed_kt, std::nullopt);
    EXPECT_EQ(sample->visibility_sm, std::nullopt);
}

const WeatherlessCase kWeatherlessCases[] = {
    {"no_weather_object", R"({"sequence":6,"latitude":47.0,"weatherTemperatureC":15.0,"weatherWindSpeedKt":12.0})"},
    {"weather_null", R"({"sequence":6,"latitude":47.0,"weather":null})"},
    {"weather_all_null",
     R"({"sequence":6,"latitude":47.0,"weather":{"wind_direction_deg":null,"wind_speed_kt":null,)"
     R"("altimeter_in_hg":null,"temperature_c":null,"dewpoint_c":null,"visibility_sm":null,"cloud_layers":[]}})"},
    {"weather_keys_only_nested_deeper",
     R"({"sequence":6,"latitude":47.0,"weather":{"cloud_layers":[{"temperature_c":15.0,"visibility_sm":10.0}]}})"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ParseTelemetryWithoutWeather, testing::ValuesIn(kWeatherlessCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct IgnoredCase {
    const char* name;
    std::string_view datagram;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const IgnoredCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class ParseTelemetryIgnores : public testing::TestWithParam<IgnoredCase> {};

TEST_P(ParseTelemetryIgnores, DatagramsThatAreNotTelemetry) {
    EXPECT_EQ(parse_telemetry(GetParam().datagram), std::nullopt);
}

const IgnoredCase kIgnoredCases[] = {
    {"command_ack", R"({"type":"corvisk.sim.command_ack","ok":true,"detail":"Flight guidance applied."})"},
    {"json_beacon", R"({"type":"corvisk.beacon","telemetry_port":49050})"},
    {"plain_beacon", "CORVISK_BEACON"},
    {"pointer_with_sequence",
     R"({"type":"corvisk.input.pointer","version":2,"source":"xplane","sequence":9,"latitude":1.0})"},
    {"no_sequence", R"({"latitude":47.0,"longitude":8.0})"},
    {"null_sequence", R"({"sequence":null,"latitude":47.0})"},
    {"sequence_only_nested", R"({"values":{"sequence":4},"latitude":47.0})"},
    {"empty", ""},
    {"truncated", R"({"sequence":)"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ParseTelemetryIgnores, testing::ValuesIn(kIgnoredCases),
                         [](const auto& info) { return std::string(info.param.name); });

TelemetrySample full_sample() {
    TelemetrySample s;
    s.sequence = 120;
    s.latitude = 47.45012;
    s.longitude = -122.30821;
    s.altitude_ft = 3500.0;
    s.groundspeed_kt = 120.0;
    s.vertical_speed_fpm = 500.0;
    s.heading = 271.0;
    s.track = 270.0;
    s.pitch_deg = 2.1;
    s.bank_deg = -5.0;
    s.temperature_c = 15.0;
    s.altimeter_in_hg = 29.92;
    s.wind_direction_deg = 270.0;
    s.wind_speed_kt = 12.0;
    s.visibility_sm = 10.0;
    return s;
}

struct LineCase {
    const char* name;
    TelemetrySample sample;
    double rate_hz;
    std::string expected;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class FormatWatchLine : public testing::TestWithParam<LineCase> {};

TEST_P(FormatWatchLine, PrintsTheReadableLine) {
    const LineCase& c = GetParam();
    EXPECT_EQ(format_watch_line(c.sample, c.rate_hz), c.expected);
}

template <typename Change>
TelemetrySample with(Change change) {
    TelemetrySample s = full_sample();
    change(s);
    return s;
}

const LineCase kLineCases[] = {
    {"full", full_sample(), 20.0,
     "seq 120  lat 47.45012 lon -122.30821  alt 3500 ft  gs 120 kt  vs +500 fpm  hdg 271  trk 270  pitch 2.1  "
     "bank -5.0  wx 15C 29.92inHg 270/12kt 10.0sm  rate 20.0 Hz"},
    {"all_absent", TelemetrySample{}, 0.0,
     "seq --  lat -- lon --  alt -- ft  gs -- kt  vs -- fpm  hdg --  trk --  pitch --  bank --  wx --C --inHg --/--kt "
     "--sm  rate 0.0 Hz"},
    {"some_absent", with([](TelemetrySample& s) { s.longitude.reset(), s.bank_deg.reset(); }), 19.96,
     "seq 120  lat 47.45012 lon --  alt 3500 ft  gs 120 kt  vs +500 fpm  hdg 271  trk 270  pitch 2.1  "
     "bank --  wx 15C 29.92inHg 270/12kt 10.0sm  rate 20.0 Hz"},
    {"descent_keeps_minus_sign", with([](TelemetrySample& s) { s.vertical_speed_fpm = -500.4; }), 20.0,
     "seq 120  lat 47.45012 lon -122.30821  alt 3500 ft  gs 120 kt  vs -500 fpm  hdg 271  trk 270  pitch 2.1  "
     "bank -5.0  wx 15C 29.92inHg 270/12kt 10.0sm  rate 20.0 Hz"},
    {"tiny_sink_is_zero_without_sign", with([](TelemetrySample& s) { s.vertical_speed_fpm = -0.4; }), 20.0,
     "seq 120  lat 47.45012 lon -122.30821  alt 3500 ft  gs 120 kt  vs 0 fpm  hdg 271  trk 270  pitch 2.1  "
     "bank -5.0  wx 15C 29.92inHg 270/12kt 10.0sm  rate 20.0 Hz"},
    {"half_fpm_climb_rounds_up", with([](TelemetrySample& s) { s.vertical_speed_fpm = 0.5; }), 20.0,
     "seq 120  lat 47.45012 lon -122.30821  alt 3500 ft  gs 120 kt  vs +1 fpm  hdg 271  trk 270  pitch 2.1  "
     "bank -5.0  wx 15C 29.92inHg 270/12kt 10.0sm  rate 20.0 Hz"},
    {"rounding_half_away_from_zero", with([](TelemetrySample& s) {
         s.altitude_ft = 3499.5, s.groundspeed_kt = 119.49, s.heading = 270.5, s.track = 269.5;
         s.pitch_deg = 2.25, s.bank_deg = -2.25, s.latitude = 47.4501249, s.longitude = -122.3082051;
     }),
     20.04,
     "seq 120  lat 47.45012 lon -122.30821  alt 3500 ft  gs 119 kt  vs +500 fpm  hdg 271  trk 270  pitch 2.3  "
     "bank -2.3  wx 15C 29.92inHg 270/12kt 10.0sm  rate 20.0 Hz"},
    {"no_negative_zero_bank", with([](TelemetrySample& s) { s.bank_deg = -0.04, s.altitude_ft = -12.5; }), 5.0,
     "seq 120  lat 47.45012 lon -122.30821  alt -13 ft  gs 120 kt  vs +500 fpm  hdg 271  trk 270  pitch 2.1  "
     "bank 0.0  wx 15C 29.92inHg 270/12kt 10.0sm  rate 5.0 Hz"},
    {"weather_partly_absent", with([](TelemetrySample& s) { s.temperature_c.reset(), s.wind_speed_kt.reset(); }), 20.0,
     "seq 120  lat 47.45012 lon -122.30821  alt 3500 ft  gs 120 kt  vs +500 fpm  hdg 271  trk 270  pitch 2.1  "
     "bank -5.0  wx --C 29.92inHg 270/--kt 10.0sm  rate 20.0 Hz"},
    {"wind_direction_padded_to_three_digits", with([](TelemetrySample& s) { s.wind_direction_deg = 4.5; }), 20.0,
     "seq 120  lat 47.45012 lon -122.30821  alt 3500 ft  gs 120 kt  vs +500 fpm  hdg 271  trk 270  pitch 2.1  "
     "bank -5.0  wx 15C 29.92inHg 005/12kt 10.0sm  rate 20.0 Hz"},
    {"calm_wind_from_north", with([](TelemetrySample& s) { s.wind_direction_deg = 0.0, s.wind_speed_kt = 0.4; }), 20.0,
     "seq 120  lat 47.45012 lon -122.30821  alt 3500 ft  gs 120 kt  vs +500 fpm  hdg 271  trk 270  pitch 2.1  "
     "bank -5.0  wx 15C 29.92inHg 000/0kt 10.0sm  rate 20.0 Hz"},
    {"weather_rounding_half_away_from_zero", with([](TelemetrySample& s) {
         s.temperature_c = -12.5, s.altimeter_in_hg = 29.995, s.wind_direction_deg = 89.5;
         s.wind_speed_kt = 12.5, s.visibility_sm = 10.00000027;
     }),
     20.0,
     "seq 120  lat 47.45012 lon -122.30821  alt 3500 ft  gs 120 kt  vs +500 fpm  hdg 271  trk 270  pitch 2.1  "
     "bank -5.0  wx -13C 30.00inHg 090/13kt 10.0sm  rate 20.0 Hz"},
    {"no_negative_zero_temperature", with([](TelemetrySample& s) { s.temperature_c = -0.4, s.visibility_sm = 2.95; }),
     20.0,
     "seq 120  lat 47.45012 lon -122.30821  alt 3500 ft  gs 120 kt  vs +500 fpm  hdg 271  trk 270  pitch 2.1  "
     "bank -5.0  wx 0C 29.92inHg 270/12kt 3.0sm  rate 20.0 Hz"},
};

INSTANTIATE_TEST_SUITE_P(Cases, FormatWatchLine, testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FormatRounded, AbsentAndNonFiniteShowDashes) {
    EXPECT_EQ(format_rounded(std::nullopt, 1), "--");
    EXPECT_EQ(format_rounded(std::numeric_limits<double>::infinity(), 0), "--");
    EXPECT_EQ(format_rounded(std::numeric_limits<double>::quiet_NaN(), 5), "--");
}

constexpr std::int64_t kSecond = 1'000'000'000;

TelemetrySample sample_with_sequence(std::uint64_t sequence) {
    TelemetrySample s = full_sample();
    s.sequence = sequence;
    return s;
}

TEST(CloseWindow, PrintsTheLatestMessageAndTheRateOverTheWindow) {
    RateWindow window{10 * kSecond, 0, std::nullopt};
    for (std::uint64_t seq = 1; seq <= 20; ++seq) record_sample(window, sample_with_sequence(seq));
    const auto line = close_window(window, 11 * kSecond);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(*line, format_watch_line(sample_with_sequence(20), 20.0));
    EXPECT_TRUE(line->starts_with("seq 20  "));
    EXPECT_TRUE(line->ends_with("rate 20.0 Hz"));
}

TEST(CloseWindow, RateUsesTheActualWindowLength) {
    RateWindow window{0, 0, std::nullopt};
    for (std::uint64_t seq = 1; seq <= 25; ++seq) record_sample(window, sample_with_sequence(seq));
    const auto line = close_window(window, kSecond + kSecond / 4);
    ASSERT_TRUE(line.has_value());
    EXPECT_TRUE(line->ends_with("rate 20.0 Hz")) << *line;
}

TEST(CloseWindow, QuietWindowPrintsNothingAndTheNextStartsFresh) {
    RateWindow window{0, 0, std::nullopt};
    record_sample(window, sample_with_sequence(1));
    record_sample(window, sample_with_sequence(2));
    ASSERT_TRUE(close_window(window, kSecond).has_value());
    EXPECT_EQ(window.start_ns, kSecond);
    EXPECT_EQ(window.count, 0u);
    EXPECT_EQ(close_window(window, 2 * kSecond), std::nullopt);

    record_sample(window, sample_with_sequence(3));
    const auto line = close_window(window, 3 * kSecond);
    ASSERT_TRUE(line.has_value());
    EXPECT_TRUE(line->starts_with("seq 3  ")) << *line;
    EXPECT_TRUE(line->ends_with("rate 1.0 Hz")) << *line;
}

TEST(CloseWindow, AWindowOfNoLengthKeepsCollecting) {
    RateWindow window{5 * kSecond, 0, std::nullopt};
    record_sample(window, sample_with_sequence(7));
    EXPECT_EQ(close_window(window, 5 * kSecond), std::nullopt);
    EXPECT_EQ(window.count, 1u);
    const auto line = close_window(window, 6 * kSecond);
    ASSERT_TRUE(line.has_value());
    EXPECT_TRUE(line->starts_with("seq 7  ")) << *line;
}

}  // namespace
}  // namespace corvisk::cli
