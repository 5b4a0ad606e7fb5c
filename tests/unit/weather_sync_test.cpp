// The METAR weather sync read from a message: the target's rules, its count and dedup key, the
// detail line; and the radar sync's frame and summary.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "weather/force_update.h"
#include "weather/radar_sync.h"
#include "weather/weather_sync.h"

namespace corvisk {
namespace {

std::string sync(const std::string& members) { return R"({"type":"corvisk.sim.weather_sync",)" + members + "}"; }

void expect_number(const OptionalNumber& n, std::optional<double> expected, const std::string& what) {
    ASSERT_EQ(n.present, expected.has_value()) << what;
    if (expected) {
        EXPECT_NEAR(n.value, *expected, 1e-9 * std::max(1.0, std::fabs(*expected))) << what;
    }
}

TEST(WeatherSyncReading, ThePartsExampleByteForByte) {
    const WeatherSyncReading r = read_weather_sync(
        sync(R"("airportIdentifier":"KSFO","altimeter_in_hg":29.92,"wind_direction_deg_true":270,"wind_speed_kt":12,)"
             R"("temperature_c":15,"dewpoint_c":10,"visibility_sm":10,"precipitation_ratio":0)"));
    EXPECT_EQ(r.count, 10);
    EXPECT_EQ(r.target.airport, "KSFO");
    EXPECT_EQ(weather_sync_detail(r),
              "Queued smooth Corvisk METAR weather sync altimeter 29.92 inHg, wind 270 at 12 kt, temp 15 C, precip 0%. "
              "Transition targets: 10 over 45 seconds.");
}

TEST(WeatherSyncReading, PressureWindVisibilityAndPrecipitationRules) {
    struct Case {
        const char* name;
        std::string members;
        std::optional<double> altimeter = {}, qnh = {}, wind_kt = {}, wind_mps = {}, gust_mps = {}, visibility_sm = {},
                              visibility_m = {}, precipitation = {}, snow = {}, hail = {};
    };
    const double kt = 1 / 1.943844492;
    const Case cases[] = {
        {"HectopascalsAlone", R"("qnh_hpa":1013.2)", {}, 101320.0},
        {"AltimeterWinsOverPascals", R"("altimeter_in_hg":29.92,"qnh_pa":100000)", 29.92, 29.92 / 0.0002952998751},
        {"AltimeterWithoutPointFallsBack", R"("altimeter_in_hg":2992,"qnh_pa":100000)", {}, 100000.0},
        {"PascalsOutOfRangeThenHectopascals", R"("qnh_pa":120000,"qnh":990)", {}, 99000.0},
        {"NegativeKnotsFallBackToMps", R"("wind_speed_kt":-1,"wind_speed_mps":5)", {}, {}, {}, 5.0},
        {"KnotsGiveBoth", R"("wind_speed_kt":10,"wind_gust_kt":20)", {}, {}, 10.0, 10 * kt, 20 * kt},
        {"GustInMps", R"("wind_gust_kt":-3,"wind_gust_mps":9)", {}, {}, {}, {}, 9.0},
        {"ZeroMilesFallBackToMetres", R"("visibility_sm":0,"visibility_m":9999)", {}, {}, {}, {}, {}, 9999 / 1609.344,
         9999.0},
        {"MilesGiveMetres", R"("visibility_sm":10)", {}, {}, {}, {}, {}, 10.0, 16093.44},
        {"NegativePrecipitationUsesRain", R"("precipitation_ratio":-1,"rain_ratio":0.4)", {}, {}, {}, {}, {}, {}, {},
         0.4},
        {"SnowRaisesPrecipitation", R"("snow_ratio":0.6,"precipitation_ratio":0.2)", {}, {}, {}, {}, {}, {}, {}, 0.6,
         0.6},
        {"HailClampedAfterSnow", R"("snow_ratio":0.6,"precipitation_ratio":0.2,"hail_ratio":1.4)", {}, {}, {}, {}, {},
         {}, {}, 1.0, 0.6, 1.0},
        // A value a float cannot hold never reaches the simulator: dropped like any unusable one.
        {"HugeVisibilityDropped", R"("visibility_sm":1e300)"},
        {"HugeWindDropped", R"("wind_speed_kt":1e300,"wind_gust_kt":1e300)"},
        {"MetresJustBelowFloatMax", R"("visibility_m":3e38)", {}, {}, {}, {}, {}, 3e38 / 1609.344, 3e38},
    };
    for (const Case& c : cases) {
        const WeatherTarget t = read_weather_sync(sync(c.members)).target;
        expect_number(t.altimeter_inhg, c.altimeter, std::string(c.name) + " altimeter");
        expect_number(t.qnh_pa, c.qnh, std::string(c.name) + " qnh");
        expect_number(t.wind_speed_kt, c.wind_kt, std::string(c.name) + " kt");
        expect_number(t.wind_speed_mps, c.wind_mps, std::string(c.name) + " mps");
        expect_number(t.wind_gust_mps, c.gust_mps, std::string(c.name) + " gust");
        expect_number(t.visibility_sm, c.visibility_sm, std::string(c.name) + " sm");
        expect_number(t.visibility_m, c.visibility_m, std::string(c.name) + " m");
        expect_number(t.precipitation_ratio, c.precipitation, std::string(c.name) + " precipitation");
        expect_number(t.snow_ratio, c.snow, std::string(c.name) + " snow");
        expect_number(t.hail_ratio, c.hail, std::string(c.name) + " hail");
    }
}

TEST(WeatherSyncReading, CeilingAndCloudLayers) {
    WeatherTarget t = read_weather_sync(sync(R"("ceiling_ft_msl":2500,"remarks":"BKN025")")).target;
    expect_number(t.ceiling_m_msl, 2500 / 3.280839895, "ceiling");
    expect_number(t.ceiling_coverage, 0.75, "cover word");
    t = read_weather_sync(sync(R"("ceiling_ft_msl":2500)")).target;
    expect_number(t.ceiling_coverage, 0.0, "no cover word: present, 0");

    t = read_weather_sync(sync(R"("cloud_layers":[{"base_ft_agl":3000,"coverage":0.5},)"
                               R"({"base_ft_msl":8000,"coverage":0.02},)"
                               R"({"baseFtMSL":9000,"coverageRatio":0.9,"top_ft_msl":70000},)"
                               R"({"base_ft_msl":100,"coverage":0.3,"top_ft_msl":200},)"
                               R"({"base_ft_msl":12000,"coverage":1}])"))
            .target;
    ASSERT_EQ(t.cloud_layers.size(), 3u);  // the thin layer does not count, the fifth is one too many
    EXPECT_EQ(t.cloud_layers[0].base_ft_msl, 3000);
    EXPECT_EQ(t.cloud_layers[0].top_ft_msl, 5500);
    EXPECT_EQ(t.cloud_layers[0].cloud_type, 1);
    EXPECT_EQ(t.cloud_layers[1].top_ft_msl, 65000);
    EXPECT_EQ(t.cloud_layers[1].cloud_type, 2);
    EXPECT_EQ(t.cloud_layers[2].top_ft_msl, 600);  // at least 500 ft thick
    expect_number(t.ceiling_m_msl, 3000 / 3.280839895, "first layer's base");
    expect_number(t.ceiling_coverage, 0.9, "largest coverage");
}

TEST(WeatherSyncReading, AirportIdentifiers) {
    EXPECT_EQ(normalize_airport_identifier(std::nullopt), "");
    EXPECT_EQ(normalize_airport_identifier(" sfo "), "KSFO");
    EXPECT_EQ(normalize_airport_identifier("k-sfo"), "KSFO");
    EXPECT_EQ(normalize_airport_identifier("3A1"), "3A1");
    EXPECT_EQ(normalize_airport_identifier("EGLL"), "EGLL");
    EXPECT_EQ(read_weather_sync(sync(R"("airport_id":"sfo","qnh":1000)")).target.airport, "KSFO");
}

TEST(WeatherSyncReading, DetailLines) {
    const WeatherSyncReading empty = read_weather_sync(sync(R"("note":"nothing")"));
    EXPECT_EQ(empty.count, 0);
    EXPECT_EQ(weather_sync_detail(empty),
              "Corvisk METAR weather sync had no usable weather values; the simulator weather was not changed.");
    const WeatherSyncReading unusable = read_weather_sync(sync(R"("manualTrigger":true,"visibility_sm":-3)"));
    EXPECT_EQ(unusable.count, 0);
    EXPECT_EQ(weather_sync_detail(unusable), kNothingUsableWeatherSync);
    const WeatherSyncReading manual = read_weather_sync(
        sync(R"("manualTrigger":true,"requestID":"wx-9","wind_direction_deg":-30,"wind_speed_kt":-1,)"
             R"("wind_speed_mps":5,"temperature_c":120,"transitionSeconds":500)"));
    EXPECT_EQ(weather_sync_detail(manual),
              "Force-queued Corvisk METAR weather sync, wind 330 at -1 kt, temp 120 C. Manual SIM WX trigger wx-9. "
              "Transition targets: 2 over 180 seconds.");
    const WeatherSyncReading manual_without_id =
        read_weather_sync(sync(R"("manual_trigger":true,"transition_seconds":1,"qnh_hpa":1000)"));
    EXPECT_EQ(weather_sync_detail(manual_without_id),
              "Force-queued Corvisk METAR weather sync. Manual SIM WX trigger. Transition targets: 1 over 3 seconds.");
}

TEST(WeatherSyncReading, DedupKeyToFourDecimals) {
    const WeatherTarget a = read_weather_sync(sync(R"("airport_id":"KSFO","qnh_hpa":1013.2,"temperature_c":15)")).target;
    const WeatherTarget b =
        read_weather_sync(sync(R"("airport_id":"KSFO","qnh_hpa":1013.2000001,"temperature_c":15.00001)")).target;
    const WeatherTarget c = read_weather_sync(sync(R"("airport_id":"KSFO","qnh_hpa":1013.2,"temperature_c":15.001)")).target;
    EXPECT_EQ(weather_sync_dedup_key(a), "KSFO|-|101320.0000|-|-|-|-|15.0000|-|-|-|-|-|-|-|-|");
    EXPECT_EQ(weather_sync_dedup_key(a), weather_sync_dedup_key(b));
    EXPECT_NE(weather_sync_dedup_key(a), weather_sync_dedup_key(c));
}

TEST(ForceWeatherUpdate, Line) {
    EXPECT_EQ(force_weather_update_line("wx-17"),
              "SIM WX force update received. Next Corvisk METAR/radar packets will be committed immediately for "
              "request wx-17.");
    EXPECT_EQ(force_weather_update_line(""),
              "SIM WX force update received. Next Corvisk METAR/radar packets will be committed immediately.");
}

// ---- the radar sync's frame and summary ----

std::string radar(const std::string& members) { return R"({"type":"corvisk.sim.radar_weather_sync",)" + members + "}"; }

std::string cells(int n, const std::string& cell) {
    std::string out;
    for (int i = 0; i < n; ++i) out += std::string(i ? "," : "") + cell;
    return out;
}

TEST(RadarSync, FrameLimitsAndIgnoredCount) {
    const std::string valid = R"({"lat":47.5,"lon":-122.3,"level":3})";
    const std::string field = R"({"lat":47.5,"lon":-122.3})";
    RadarFrame frame = read_radar_frame(radar(R"("cells":[)" + cells(60, valid) + R"(],"cloudFields":[)" +
                                              cells(10, field) + "]"));
    EXPECT_EQ(frame.cells.size(), 56u);
    EXPECT_EQ(frame.infrared_count, 8u);
    EXPECT_EQ(frame.ignored_count, 0u);  // the twelve past the limit are not examined

    frame = read_radar_frame(radar(R"("cells":[)" + valid + R"(,{"lat":47.5},{"lat":1,"lon":2,"level":0,"precip":0},)" +
                                   valid + "]"));
    EXPECT_EQ(frame.cells.size(), 2u);
    EXPECT_EQ(frame.ignored_count, 2u);
    EXPECT_EQ(radar_sync_summary(frame, {}),
              "Skipped unchanged or rate-limited Corvisk radar/weather with 2 radar target cells and 0 IR cloud fields. "
              "Ignored 2 malformed radar targets. Strongest level 3, radius 12.0 NM, top 12000 ft MSL.");
}

// Elements past the examination limits are not looked at: not used, and not counted as malformed.
TEST(RadarSync, ElementsPastTheExaminationLimitAreNotRead) {
    const std::string valid = R"({"lat":47.5,"lon":-122.3,"level":3})";
    const RadarFrame frame =
        read_radar_frame(radar(R"("cells":[)" + cells(static_cast<int>(kMaxRadarCellElements), "{}") + "," + valid +
                               R"(],"cloudFields":[)" + cells(static_cast<int>(kMaxCloudFieldElements), "{}") + "," + valid + "]"));
    EXPECT_TRUE(frame.cells.empty());
    EXPECT_EQ(frame.ignored_count, kMaxRadarCellElements);

    const std::string layer = R"({"base_ft_msl":5000,"coverage":0.5})";
    const WeatherSyncReading within = read_weather_sync(sync(R"("cloud_layers":[)" + cells(15, "{}") + "," + layer + "]"));
    EXPECT_EQ(within.target.cloud_layers.size(), 1u);
    const WeatherSyncReading beyond = read_weather_sync(sync(R"("cloud_layers":[)" + cells(16, "{}") + "," + layer + "]"));
    EXPECT_TRUE(beyond.target.cloud_layers.empty());
}

TEST(RadarSync, Summaries) {
    RadarFrame frame = read_radar_frame(
        radar(R"("cells":[{"lat":47.5,"lon":-122.3,"level":3,"distanceNm":12.46,"bearingDeg":-84.8,"radiusNm":12,)"
              R"("cloudTopFtMSL":30000},{"lat":47.1234,"lon":-122.9876,"level":3,"distanceNm":5},{"lat":1,"lon":2,)"
              R"("lightningObserved":true,"radiusNm":20,"cloudTopFtMSL":40000},{"lat":91,"lon":0}],)"
              R"("cloudFields":[{"lat":10,"lon":20,"stormVisual":true}])"));
    EXPECT_EQ(radar_sync_summary(frame, {.accepted = true}),
              "Queued Corvisk radar/weather with 3 radar target cells and 1 IR cloud field. Applied the current radar "
              "field immediately. Footprint: L3 12.5NM/275deg r12.0. L3 @47.123,-122.988 r12.0. L4 @1.000,2.000 r20.0. "
              "1 cell matched to observed lightning reports. Ignored 1 malformed radar target. Strongest level 4, "
              "radius 20.0 NM, top 40000 ft MSL.");
    frame = read_radar_frame(radar(R"("force_weather":1,"manualTrigger":true,"requestID":"r-1","cells":[])"));
    EXPECT_EQ(radar_sync_summary(frame, {.accepted = true}),
              "Force-queued Corvisk radar/weather with 0 radar target cells and 0 IR cloud fields. Applied the current "
              "radar field immediately. Footprint: Manual SIM WX trigger r-1. Prior Corvisk radar weather samples were "
              "cleared.");
    frame = read_radar_frame(radar(R"("manual_trigger":true,"cloudFields":[{"lat":10,"lon":20}])"));
    EXPECT_EQ(radar_sync_summary(frame, {.accepted = true}),
              "Force-queued Corvisk radar/weather with 0 radar target cells and 1 IR cloud field. Applied the current "
              "radar field immediately. Footprint: Manual SIM WX trigger. Strongest level 0, radius 14.0 NM, top 6500 "
              "ft MSL.");
}

}  // namespace
}  // namespace corvisk
