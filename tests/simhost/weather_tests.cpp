// libsimhost's weather engine in process: updates recorded and shown as JSON, the answers of
// XPLMGetWeatherAtLocation (reports in effect, their reach, the scene weather, airport areas, the
// test overrides) and the scene weather following the report nearest the aircraft.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <numbers>
#include <string>
#include <vector>

#include "simhost.h"

namespace {

using nlohmann::ordered_json;

// The sphere the engine measures distances on, in nautical miles.
constexpr double kEarthRadiusNm = 6371000.0 / 1852.0;
constexpr double kMetresPerSm = 1609.344;

// A point `nm` due north of a latitude.
double north_by(double latitude, double nm) { return latitude + nm / kEarthRadiusNm * 180.0 / std::numbers::pi; }

// What the plug-in passes for "nothing set".
XPLMWeatherInfo_t neutral() {
    XPLMWeatherInfo_t info;
    std::memset(&info, 0, sizeof info);
    info.structSize = sizeof info;
    info.temperature_alt = -999.0f;
    info.dewpoint_alt = -999.0f;
    for (XPLMWeatherInfoWinds_t& layer : info.wind_layers) {
        layer.speed = -1.0f;
        layer.gust_speed = -1.0f;
    }
    for (int i = 0; i < XPLM_NUM_TEMPERATURE_LAYERS; ++i) info.temp_layers[i] = info.dewp_layers[i] = -999.0f;
    info.troposphere_temp = -999.0f;
    info.radius_nm = 30.0f;
    info.max_altitude_msl_ft = 25000.0f;
    return info;
}

XPLMWeatherInfo_t with_visibility(float metres, float radius_nm = 30.0f) {
    XPLMWeatherInfo_t info = neutral();
    info.visibility = metres;
    info.radius_nm = radius_nm;
    return info;
}

struct Answer {
    int detailed = -1;
    XPLMWeatherInfo_t info{};
};

Answer ask(double latitude, double longitude, double altitude_m = 0.0) {
    Answer answer;
    answer.info = neutral();
    answer.detailed = XPLMGetWeatherAtLocation(latitude, longitude, altitude_m, &answer.info);
    return answer;
}

// One ended, not incremental update with location reports.
struct Placed {
    double latitude;
    double longitude;
    XPLMWeatherInfo_t info;
};
void send_update(const std::vector<Placed>& reports, int incremental = 0) {
    simhost::as_flight_loop_callback([&] {
        XPLMBeginWeatherUpdate();
        for (const Placed& r : reports) XPLMSetWeatherAtLocation(r.latitude, r.longitude, 0.0, &r.info);
        XPLMEndWeatherUpdate(incremental, 1);
    });
}

double value(const char* path, std::size_t element = 0) { return simhost::get_value(path)->at(element); }

class WeatherTest : public ::testing::Test {
protected:
    void SetUp() override { simhost::reset(); }
    // Where the scene's visibility stands, in metres, for answers that fall back to it.
    static double scene_visibility_m() {
        return static_cast<float>(value("sim/weather/region/visibility_reported_sm") * kMetresPerSm);
    }
};

// ---- Updates as JSON ----

// A record with a few fields set, everything else zero.
XPLMWeatherInfo_t small_record() {
    XPLMWeatherInfo_t info{};
    info.structSize = sizeof info;
    info.temperature_alt = 21.5f;
    info.visibility = 0.1f;
    info.wave_dir = -3;
    info.wind_layers[2].speed = 3.25f;
    info.cloud_layers[1].coverage = 0.5f;
    info.temp_layers[0] = -56.5f;
    info.radius_nm = 12.5f;
    return info;
}

std::string small_record_json() {
    std::string winds;
    for (int i = 0; i < XPLM_NUM_WIND_LAYERS; ++i) {
        winds += std::string(i ? "," : "") + R"({"alt_msl":0,"speed":)" + (i == 2 ? "3.25" : "0") +
                 R"(,"direction":0,"gust_speed":0,"shear":0,"turbulence":0})";
    }
    std::string clouds;
    for (int i = 0; i < XPLM_NUM_CLOUD_LAYERS; ++i) {
        clouds += std::string(i ? "," : "") + R"({"cloud_type":0,"coverage":)" + (i == 1 ? "0.5" : "0") +
                  R"(,"alt_top":0,"alt_base":0})";
    }
    const std::string dewpoints = "0,0,0,0,0,0,0,0,0,0,0,0,0";
    return R"({"structSize":548,"temperature_alt":21.5,"dewpoint_alt":0,"pressure_alt":0,"precip_rate_alt":0,)"
           R"("wind_dir_alt":0,"wind_spd_alt":0,"turbulence_alt":0,"wave_height":0,"wave_length":0,"wave_dir":-3,)"
           R"("wave_speed":0,"visibility":0.1,"precip_rate":0,"thermal_climb":0,"pressure_sl":0,"wind_layers":[)" +
           winds + R"(],"cloud_layers":[)" + clouds + R"(],"temp_layers":[-56.5,0,0,0,0,0,0,0,0,0,0,0,0],)" +
           R"("dewp_layers":[)" + dewpoints +
           R"(],"troposphere_alt":0,"troposphere_temp":0,"age":0,"radius_nm":12.5,"max_altitude_msl_ft":0})";
}

TEST_F(WeatherTest, UpdateJsonIsByteExactForASmallCase) {
    const XPLMWeatherInfo_t info = small_record();
    simhost::as_flight_loop_callback([&] {
        XPLMBeginWeatherUpdate();
        XPLMSetWeatherAtLocation(37.5, -122.25, 12.5, &info);
        XPLMSetWeatherAtAirport("KSFO", &info);
        XPLMEndWeatherUpdate(0, 1);
    });

    const std::string record = small_record_json();
    EXPECT_EQ(simhost::weather_update_json(1),
              R"({"incremental":0,"immediate":1,"ended":1,"reports":[{"kind":"location","lat":37.5,"lon":-122.25,)"
              R"("alt_m":12.5,"info":)" +
                  record + R"(},{"kind":"airport","airport":"KSFO","info":)" + record + "}]}");
}

TEST_F(WeatherTest, UpdateJsonNamesEverySdkFieldInOrder) {
    const XPLMWeatherInfo_t info = small_record();
    simhost::as_flight_loop_callback([&] {
        XPLMBeginWeatherUpdate();
        XPLMSetWeatherAtLocation(37.5, -122.25, 12.5, &info);
        XPLMEndWeatherUpdate(1, 0);
    });

    const ordered_json update = ordered_json::parse(*simhost::weather_update_json(1));
    EXPECT_EQ(update["incremental"], 1);
    EXPECT_EQ(update["immediate"], 0);
    EXPECT_EQ(update["ended"], 1);
    const ordered_json& report = update["reports"].at(0);
    EXPECT_FALSE(report.contains("airport"));
    const ordered_json& json = report["info"];
    std::vector<std::string> keys;
    for (const auto& item : json.items()) keys.push_back(item.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"structSize",         "temperature_alt",  "dewpoint_alt",  "pressure_alt",
                                        "precip_rate_alt",    "wind_dir_alt",     "wind_spd_alt",  "turbulence_alt",
                                        "wave_height",        "wave_length",      "wave_dir",      "wave_speed",
                                        "visibility",         "precip_rate",      "thermal_climb", "pressure_sl",
                                        "wind_layers",        "cloud_layers",     "temp_layers",   "dewp_layers",
                                        "troposphere_alt",    "troposphere_temp", "age",           "radius_nm",
                                        "max_altitude_msl_ft"}));
    ASSERT_EQ(json["wind_layers"].size(), 13u);
    std::vector<std::string> wind_keys;
    for (const auto& item : json["wind_layers"][12].items()) wind_keys.push_back(item.key());
    EXPECT_EQ(wind_keys,
              (std::vector<std::string>{"alt_msl", "speed", "direction", "gust_speed", "shear", "turbulence"}));
    ASSERT_EQ(json["cloud_layers"].size(), 3u);
    std::vector<std::string> cloud_keys;
    for (const auto& item : json["cloud_layers"][2].items()) cloud_keys.push_back(item.key());
    EXPECT_EQ(cloud_keys, (std::vector<std::string>{"cloud_type", "coverage", "alt_top", "alt_base"}));
    EXPECT_EQ(json["temp_layers"].size(), 13u);
    EXPECT_EQ(json["dewp_layers"].size(), 13u);
    // Floats read back as the very float that was set (a record with one that is not finite is
    // refused as a violation, so none is ever shown).
    EXPECT_EQ(json["visibility"].get<float>(), 0.1f);
    EXPECT_EQ(json["wind_layers"][2]["speed"].get<float>(), 3.25f);
    EXPECT_EQ(json["temp_layers"][0].get<float>(), -56.5f);
    // The override names are the same names.
    EXPECT_EQ(simhost::weather_field_names().size(), 16u + 13u * 6u + 3u * 4u + 13u * 2u + 5u);
    EXPECT_EQ(simhost::weather_field_names().front(), "structSize");
    EXPECT_EQ(simhost::weather_field_names()[16], "wind_layers[0].alt_msl");
    EXPECT_EQ(simhost::weather_field_names().back(), "max_altitude_msl_ft");
}

TEST_F(WeatherTest, UpdatesAreAddressedFromTheFirstOrTheLast) {
    EXPECT_EQ(simhost::weather_update_json(-1), std::nullopt);
    EXPECT_EQ(simhost::weather_update_json(1), std::nullopt);
    send_update({});
    send_update({{37.5, -122.0, with_visibility(1000.0f)}});
    // A report outside an update lands in one of its own that never ends (and is a violation).
    const XPLMWeatherInfo_t stray = with_visibility(2000.0f);
    simhost::as_flight_loop_callback([&] { XPLMSetWeatherAtAirport("KPAO", &stray); });
    EXPECT_EQ(simhost::violations().size(), 1u);

    ASSERT_EQ(simhost::weather_updates().size(), 3u);
    EXPECT_EQ(simhost::weather_update_json(1), R"({"incremental":0,"immediate":1,"ended":1,"reports":[]})");
    EXPECT_EQ(ordered_json::parse(*simhost::weather_update_json(2))["reports"][0]["info"]["visibility"], 1000);
    const ordered_json last = ordered_json::parse(*simhost::weather_update_json(-1));
    EXPECT_EQ(last["ended"], 0);
    EXPECT_EQ(last["reports"][0]["airport"], "KPAO");
    EXPECT_EQ(simhost::weather_update_json(3), simhost::weather_update_json(-1));
    for (int k : {0, 4, -2}) EXPECT_EQ(simhost::weather_update_json(k), std::nullopt) << k;
}

// ---- Answers ----

TEST_F(WeatherTest, TheNearestCoveringLocationReportAnswers) {
    send_update({{37.5, -122.0, with_visibility(5000.0f)}, {37.7, -122.0, with_visibility(7000.0f)}});
    const Answer near_first = ask(37.55, -122.0);
    EXPECT_EQ(near_first.info.visibility, 5000.0f);
    EXPECT_EQ(near_first.detailed, 0);
    EXPECT_EQ(ask(37.66, -122.0).info.visibility, 7000.0f);
    EXPECT_EQ(simhost::weather_query_count(), 2);
}

struct ReachCase {
    const char* name;
    double nm_north;
    bool covered;
};

class WeatherReachTest : public WeatherTest, public ::testing::WithParamInterface<ReachCase> {};

TEST_P(WeatherReachTest, AReportReachesAsFarAsItsRadius) {
    send_update({{37.0, -121.0, with_visibility(3000.0f, 20.0f)}});
    const Answer answer = ask(north_by(37.0, GetParam().nm_north), -121.0);
    EXPECT_EQ(answer.info.visibility, GetParam().covered ? 3000.0f : scene_visibility_m());
    EXPECT_EQ(answer.detailed, 0);
}

INSTANTIATE_TEST_SUITE_P(Radius, WeatherReachTest,
                         ::testing::Values(ReachCase{"AtTheReport", 0.0, true}, ReachCase{"JustInside", 19.99, true},
                                           ReachCase{"JustOutside", 20.01, false}, ReachCase{"FarAway", 300.0, false}),
                         [](const ::testing::TestParamInfo<ReachCase>& info) { return std::string(info.param.name); });

TEST_F(WeatherTest, WithoutACoveringReportTheSceneWeatherAnswers) {
    simhost::set_value("sim/weather/region/qnh_pas", {99500});
    simhost::set_value("sim/weather/region/sealevel_temperature_c", {20});
    simhost::set_value("sim/weather/region/visibility_reported_sm", {5});
    simhost::set_value("sim/weather/region/wind_direction_degt", {200, 220});
    simhost::set_value("sim/weather/region/wind_speed_msc", {4, 8});
    simhost::set_value("sim/weather/region/dewpoint_deg_c", {12, 10});
    simhost::set_value("sim/weather/region/cloud_coverage_percent", {0.4, 0, 0});

    const Answer ground = ask(37.4, -122.0, 0.0);
    EXPECT_EQ(ground.detailed, 0);
    EXPECT_EQ(ground.info.structSize, static_cast<int>(sizeof(XPLMWeatherInfo_t)));
    EXPECT_EQ(ground.info.pressure_sl, 99500.0f);
    EXPECT_EQ(ground.info.pressure_alt, 99500.0f);
    EXPECT_EQ(ground.info.temperature_alt, 20.0f);
    EXPECT_EQ(ground.info.dewpoint_alt, 12.0f);
    EXPECT_EQ(ground.info.visibility, static_cast<float>(5 * kMetresPerSm));
    EXPECT_EQ(ground.info.wind_dir_alt, 200.0f);  // below the lowest level: its wind
    EXPECT_EQ(ground.info.wind_spd_alt, 4.0f);
    EXPECT_EQ(ground.info.cloud_layers[0].coverage, 0.4f);
    EXPECT_EQ(ground.info.cloud_layers[0].alt_base, 1524.0f);
    EXPECT_EQ(ground.info.wind_layers[1].alt_msl, static_cast<float>(simhost::kWeatherLevelAltitudesM[1]));
    EXPECT_EQ(ground.info.wind_layers[1].direction, 220.0f);
    EXPECT_EQ(ground.info.temp_layers[0], static_cast<float>(20 - 0.0065 * simhost::kWeatherLevelAltitudesM[0]));

    // Aloft: the standard lapse rate, lower pressure, the wind blended between its levels.
    const double halfway = (simhost::kWeatherLevelAltitudesM[0] + simhost::kWeatherLevelAltitudesM[1]) / 2;
    const Answer aloft = ask(37.4, -122.0, halfway);
    EXPECT_NEAR(aloft.info.temperature_alt, 20 - 0.0065 * halfway, 1e-4);
    EXPECT_LT(aloft.info.pressure_alt, 99500.0f);
    EXPECT_NEAR(aloft.info.wind_dir_alt, 210.0f, 1e-3);
    EXPECT_NEAR(aloft.info.wind_spd_alt, 6.0f, 1e-5);
}

TEST_F(WeatherTest, AnAnswerFillsEveryFieldOfTheRecord) {
    send_update({{37.5, -122.0, with_visibility(5000.0f)}});
    for (const Answer& answer : {ask(37.5, -122.0, 10.0), ask(10.0, 10.0, 10.0)}) {
        const XPLMWeatherInfo_t& r = answer.info;
        // Every float of the record is finite, and no temperature is left at the caller's -999.
        const auto* floats = reinterpret_cast<const float*>(&r);
        for (std::size_t i = 1; i < sizeof r / sizeof(float); ++i) {
            if (i * sizeof(float) == offsetof(XPLMWeatherInfo_t, wave_dir)) continue;
            EXPECT_TRUE(std::isfinite(floats[i])) << "float " << i;
        }
        EXPECT_GT(r.temperature_alt, -273.0f);
        EXPECT_GT(r.dewpoint_alt, -273.0f);
        EXPECT_GT(r.troposphere_temp, -273.0f);
        for (int i = 0; i < XPLM_NUM_TEMPERATURE_LAYERS; ++i) {
            EXPECT_GT(r.temp_layers[i], -273.0f) << i;
            EXPECT_GT(r.dewp_layers[i], -273.0f) << i;
        }
        for (const XPLMWeatherInfoWinds_t& layer : r.wind_layers) EXPECT_GE(layer.speed, 0.0f);
        EXPECT_GT(r.pressure_alt, 0.0f);
        EXPECT_GT(r.radius_nm, 0.0f);
        EXPECT_GT(r.max_altitude_msl_ft, 0.0f);
    }
}

TEST_F(WeatherTest, AReportSetsWhatItGivesOverTheSceneWeather) {
    XPLMWeatherInfo_t info = neutral();
    info.temperature_alt = 10.0f;  // at the station, 500 m up
    info.dewpoint_alt = 3.0f;
    info.pressure_sl = 100500.0f;  // pressure_alt 0: the sea-level pressure counts
    info.wind_layers[0] = {0.0f, 6.5f, 250.0f, 9.0f, 10.0f, 0.2f};
    info.cloud_layers[0] = {3.0f, 0.875f, 4000.0f, 600.0f};
    simhost::as_flight_loop_callback([&] {
        XPLMBeginWeatherUpdate();
        XPLMSetWeatherAtLocation(37.5, -122.0, 500.0, &info);
        XPLMEndWeatherUpdate(0, 1);
    });

    const Answer station = ask(37.5, -122.0, 500.0);
    EXPECT_EQ(station.info.temperature_alt, 10.0f);
    EXPECT_EQ(station.info.dewpoint_alt, 3.0f);
    EXPECT_EQ(station.info.pressure_sl, 100500.0f);
    // A wind layer replaces the level nearest its altitude.
    EXPECT_EQ(station.info.wind_layers[0].direction, 250.0f);
    EXPECT_EQ(ask(37.5, -122.0, 0.0).info.wind_dir_alt, 250.0f);
    EXPECT_EQ(station.info.wind_layers[0].gust_speed, 9.0f);
    EXPECT_EQ(station.info.wind_layers[0].shear, 10.0f);
    EXPECT_EQ(station.info.cloud_layers[0].cloud_type, 3.0f);
    EXPECT_EQ(station.info.cloud_layers[1].coverage, 0.0f);  // the report's sky, clear layers too
    // Unset in the report: the scene's.
    EXPECT_EQ(station.info.visibility, scene_visibility_m());
    EXPECT_EQ(station.info.wind_layers[5].speed, static_cast<float>(value("sim/weather/region/wind_speed_msc", 5)));
    // One temperature offsets the whole profile from the standard atmosphere.
    EXPECT_NEAR(ask(37.5, -122.0, 0.0).info.temperature_alt, 13.25f, 1e-4);

    // pressure_alt is the station's QNH and wins over pressure_sl.
    info.pressure_alt = 101700.0f;
    send_update({{37.5, -122.0, info}});
    EXPECT_EQ(ask(37.5, -122.0).info.pressure_sl, 101700.0f);
}

struct AirportCase {
    const char* name;
    bool in_database;
    double nm_from_airport;
    int detailed;
    float visibility;  // 0: the scene's
};

class WeatherAirportTest : public WeatherTest, public ::testing::WithParamInterface<AirportCase> {};

TEST_P(WeatherAirportTest, AnAirportReportAnswersOneWithinItsRadius) {
    const AirportCase& c = GetParam();
    if (c.in_database)
        simhost::add_navaid({xplm_Nav_Airport, 37.619f, -122.375f, 4.0f, 0, 0.0f, "KSFO", "SAN FRANCISCO"});
    const XPLMWeatherInfo_t info = with_visibility(8000.0f, 10.0f);
    simhost::as_flight_loop_callback([&] {
        XPLMBeginWeatherUpdate();
        XPLMSetWeatherAtAirport("KSFO", &info);
        XPLMEndWeatherUpdate(0, 1);
    });

    const Answer answer = ask(north_by(37.619f, c.nm_from_airport), -122.375f);
    EXPECT_EQ(answer.detailed, c.detailed);
    EXPECT_EQ(answer.info.visibility, c.visibility > 0.0f ? c.visibility : scene_visibility_m());
}

INSTANTIATE_TEST_SUITE_P(Area, WeatherAirportTest,
                         ::testing::Values(AirportCase{"Inside", true, 5.0, 1, 8000.0f},
                                           AirportCase{"Outside", true, 15.0, 0, 0.0f},
                                           AirportCase{"NotInTheDatabase", false, 0.0, 0, 0.0f}),
                         [](const ::testing::TestParamInfo<AirportCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(WeatherTest, InsideAnAirportAreaTheNearerLocationReportStillAnswers) {
    simhost::add_navaid({xplm_Nav_Airport, 37.619f, -122.375f, 4.0f, 0, 0.0f, "KSFO", "SAN FRANCISCO"});
    const XPLMWeatherInfo_t airport = with_visibility(8000.0f, 10.0f);
    const XPLMWeatherInfo_t location = with_visibility(6000.0f, 10.0f);
    simhost::as_flight_loop_callback([&] {
        XPLMBeginWeatherUpdate();
        XPLMSetWeatherAtAirport("KSFO", &airport);
        XPLMSetWeatherAtLocation(north_by(37.619f, 4.0), -122.375f, 0.0, &location);
        XPLMEndWeatherUpdate(0, 1);
    });
    const Answer answer = ask(north_by(37.619f, 3.0), -122.375f);
    EXPECT_EQ(answer.detailed, 1);
    EXPECT_EQ(answer.info.visibility, 6000.0f);
}

TEST_F(WeatherTest, OverridesShapeEveryLaterAnswer) {
    send_update({{37.5, -122.0, with_visibility(5000.0f)}});
    ASSERT_TRUE(simhost::set_weather_answer_override("pressure_sl", 0));
    ASSERT_TRUE(simhost::set_weather_answer_override("pressure_alt", 100900));
    ASSERT_TRUE(simhost::set_weather_answer_override("cloud_layers[0].coverage", 0.005));
    ASSERT_TRUE(simhost::set_weather_answer_override("visibility", 0));
    ASSERT_TRUE(simhost::set_weather_answer_override("wind_layers[12].speed", std::nan("")));
    ASSERT_TRUE(simhost::set_weather_answer_override("temp_layers[12]", -40));
    ASSERT_TRUE(simhost::set_weather_answer_override("wave_dir", 270));
    ASSERT_TRUE(simhost::set_weather_answer_override("visibility", 1));  // given again: the new value

    for (int i = 0; i < 2; ++i) {
        const Answer answer = ask(37.5, -122.0);
        EXPECT_EQ(answer.info.pressure_sl, 0.0f);
        EXPECT_EQ(answer.info.pressure_alt, 100900.0f);
        EXPECT_EQ(answer.info.cloud_layers[0].coverage, 0.005f);
        EXPECT_EQ(answer.info.visibility, 1.0f);
        EXPECT_TRUE(std::isnan(answer.info.wind_layers[12].speed));
        EXPECT_EQ(answer.info.temp_layers[12], -40.0f);
        EXPECT_EQ(answer.info.wave_dir, 270);
        EXPECT_EQ(answer.info.wind_layers[11].alt_msl, static_cast<float>(simhost::kWeatherLevelAltitudesM[11]));
        EXPECT_GT(answer.info.temperature_alt, -273.0f);
    }
}

TEST_F(WeatherTest, OverridesRefuseUnknownFieldsAndFractionsForInts) {
    for (const char* field : {"fog", "temp_layers[13]", "cloud_layers[3].coverage", "wind_layers[0]", "wind_layers[0].",
                              "Visibility", "cloud_layers[0].coverage ", ""}) {
        EXPECT_FALSE(simhost::set_weather_answer_override(field, 1)) << field;
    }
    EXPECT_FALSE(simhost::set_weather_answer_override("wave_dir", 1.5));
    EXPECT_FALSE(simhost::set_weather_answer_override("structSize", std::nan("")));
    EXPECT_FALSE(simhost::weather_field_accepts("structSize", 4e9));
    EXPECT_TRUE(simhost::weather_field_accepts("structSize", 100));
    EXPECT_NE(ask(37.5, -122.0).info.visibility, 1.0f);  // nothing was taken
}

TEST_F(WeatherTest, UnfilledAnswersLeaveTheCallersRecordAsPassed) {
    simhost::add_navaid({xplm_Nav_Airport, 37.619f, -122.375f, 4.0f, 0, 0.0f, "KSFO", "SAN FRANCISCO"});
    const XPLMWeatherInfo_t airport = with_visibility(8000.0f, 10.0f);
    simhost::as_flight_loop_callback([&] {
        XPLMBeginWeatherUpdate();
        XPLMSetWeatherAtAirport("KSFO", &airport);
        XPLMEndWeatherUpdate(0, 1);
    });
    simhost::set_weather_answer_override("visibility", 1);
    simhost::set_weather_answer_unfilled(true);

    XPLMWeatherInfo_t info;
    std::memset(&info, 0x5A, sizeof info);
    info.structSize = sizeof info;
    const XPLMWeatherInfo_t before = info;
    EXPECT_EQ(XPLMGetWeatherAtLocation(37.619, -122.375, 4.0, &info), 0);
    EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0);
    EXPECT_EQ(simhost::weather_query_count(), 1);

    // Filled again: the override waited.
    simhost::set_weather_answer_unfilled(false);
    const Answer answer = ask(37.619, -122.375, 4.0);
    EXPECT_EQ(answer.detailed, 1);
    EXPECT_EQ(answer.info.visibility, 1.0f);
}

TEST_F(WeatherTest, DefaultAndResetBringBackTheDefaultAnswers) {
    send_update({{37.5, -122.0, with_visibility(5000.0f)}});
    simhost::set_weather_answer_override("visibility", 1);
    simhost::set_weather_answer_unfilled(true);
    simhost::reset_weather_answer();
    EXPECT_EQ(ask(37.5, -122.0).info.visibility, 5000.0f);

    simhost::set_weather_answer_override("visibility", 1);
    simhost::set_weather_answer_unfilled(true);
    simhost::reset();
    EXPECT_EQ(ask(37.5, -122.0).info.visibility, scene_visibility_m());
    EXPECT_EQ(simhost::weather_updates().size(), 0u);
}

TEST_F(WeatherTest, ANullRecordOrAShortLayoutGetsNoMoreThanItHasRoomFor) {
    EXPECT_EQ(XPLMGetWeatherAtLocation(37.5, -122.0, 0.0, nullptr), 0);
    EXPECT_EQ(simhost::weather_query_count(), 1);

    // A record of the older layout ends before temp_layers: nothing past it is written.
    XPLMWeatherInfo_t info = neutral();
    info.structSize = offsetof(XPLMWeatherInfo_t, temp_layers);
    XPLMGetWeatherAtLocation(37.5, -122.0, 0.0, &info);
    EXPECT_EQ(info.structSize, static_cast<int>(offsetof(XPLMWeatherInfo_t, temp_layers)));
    EXPECT_GT(info.temperature_alt, -273.0f);
    EXPECT_GT(info.cloud_layers[2].alt_top, 0.0f);
    EXPECT_EQ(info.temp_layers[0], -999.0f);
    EXPECT_EQ(info.radius_nm, 30.0f);
    EXPECT_EQ(info.max_altitude_msl_ft, 25000.0f);
}

TEST_F(WeatherTest, UpdatesNotEndedNeverAnswer) {
    send_update({{37.5, -122.0, with_visibility(5000.0f)}});
    // Begun, never ended within the callback: its reports do not count, the ended one still answers.
    const XPLMWeatherInfo_t open = with_visibility(7000.0f);
    simhost::as_flight_loop_callback([&] {
        XPLMBeginWeatherUpdate();
        XPLMSetWeatherAtLocation(37.5, -122.0, 0.0, &open);
    });
    EXPECT_EQ(ask(37.5, -122.0).info.visibility, 5000.0f);
    EXPECT_EQ(value("sim/weather/region/visibility_reported_sm"), static_cast<float>(5000.0 / kMetresPerSm));
    // Ending it in a later callback is too late.
    simhost::as_flight_loop_callback([&] { XPLMEndWeatherUpdate(0, 1); });
    EXPECT_EQ(ask(37.5, -122.0).info.visibility, 5000.0f);
    EXPECT_EQ(simhost::violations(),
              (std::vector<std::string>{
                  "XPLMBeginWeatherUpdate was not followed by XPLMEndWeatherUpdate in the same flight-loop callback",
                  "XPLMEndWeatherUpdate was called without XPLMBeginWeatherUpdate"}));

    simhost::reset();
    // A report outside any update never ends either.
    simhost::as_flight_loop_callback([&] { XPLMSetWeatherAtLocation(37.5, -122.0, 0.0, &open); });
    EXPECT_EQ(ask(37.5, -122.0).info.visibility, scene_visibility_m());
    EXPECT_FALSE(simhost::weather_updates().back().ended);
    EXPECT_EQ(simhost::violations(),
              std::vector<std::string>{
                  "XPLMSetWeatherAtLocation was called outside XPLMBeginWeatherUpdate/XPLMEndWeatherUpdate"});
}

TEST_F(WeatherTest, TheSetCallsBelongInAFlightLoopCallback) {
    const XPLMWeatherInfo_t info = with_visibility(7000.0f);
    XPLMBeginWeatherUpdate();
    XPLMSetWeatherAtLocation(37.5, -122.0, 0.0, &info);
    XPLMSetWeatherAtAirport("KSFO", &info);
    XPLMEndWeatherUpdate(0, 1);
    EXPECT_TRUE(simhost::weather_updates().empty()) << "nothing of it is taken";
    EXPECT_EQ(simhost::violations(),
              (std::vector<std::string>{"XPLMBeginWeatherUpdate was called outside a flight-loop callback",
                                        "XPLMSetWeatherAtLocation was called outside a flight-loop callback",
                                        "XPLMSetWeatherAtAirport was called outside a flight-loop callback",
                                        "XPLMEndWeatherUpdate was called outside a flight-loop callback"}));
}

TEST_F(WeatherTest, AnUpdateNotImmediateBlendsInAfterTheBlendTime) {
    XPLMWeatherInfo_t info = neutral();
    info.pressure_alt = 100900.0f;
    info.visibility = 4828.032f;
    simhost::as_flight_loop_callback([&] {
        XPLMBeginWeatherUpdate();
        XPLMSetWeatherAtLocation(37.5, -122.25, 12.0, &info);
        XPLMEndWeatherUpdate(0, 0);
    });
    // Blending: neither the scene nor the answers have it yet.
    EXPECT_EQ(value("sim/weather/region/qnh_pas"), 101325.0);
    EXPECT_EQ(ask(37.5, -122.25).info.visibility, scene_visibility_m());
    simhost::advance(89.9);
    EXPECT_EQ(value("sim/weather/region/qnh_pas"), 101325.0);
    simhost::advance(0.1);
    EXPECT_EQ(value("sim/weather/region/qnh_pas"), 100900.0);
    EXPECT_EQ(ask(37.5, -122.25).info.visibility, 4828.032f);

    // A shorter blend, and an immediate update that overtakes one still blending.
    simhost::reset();
    simhost::set_weather_blend_seconds(10.0);
    info.pressure_alt = 99000.0f;
    simhost::as_flight_loop_callback([&] {
        XPLMBeginWeatherUpdate();
        XPLMSetWeatherAtLocation(37.5, -122.25, 12.0, &info);
        XPLMEndWeatherUpdate(0, 0);
    });
    simhost::advance(10.0);
    EXPECT_EQ(value("sim/weather/region/qnh_pas"), 99000.0);
    EXPECT_EQ(simhost::weather_updates().back().effective_ns - simhost::weather_updates().back().ended_ns,
              10'000'000'000);
}

TEST_F(WeatherTest, VisibilityAndSeaLevelPressureZeroAreTakenAsGiven) {
    XPLMWeatherInfo_t info = neutral();
    info.visibility = 0.0f;
    info.pressure_alt = 0.0f;
    info.pressure_sl = 0.0f;
    send_update({{37.5, -122.0, info}});
    EXPECT_EQ(value("sim/weather/region/visibility_reported_sm"), 0.0);
    EXPECT_EQ(value("sim/weather/region/qnh_pas"), 87000.0) << "the lowest pressure the scene holds";
    EXPECT_EQ(ask(37.5, -122.0).info.visibility, 0.0f);
}

TEST_F(WeatherTest, IncrementalUpdatesAddToTheReportsInEffect) {
    // Each report reaches 10 nm; the scene weather's answers say 30 (the SDK's default).
    send_update({{37.0, -122.0, with_visibility(1000.0f, 10.0f)}});
    send_update({{38.0, -122.0, with_visibility(2000.0f, 10.0f)}}, 1);
    EXPECT_EQ(ask(37.0, -122.0).info.visibility, 1000.0f);
    EXPECT_EQ(ask(38.0, -122.0).info.visibility, 2000.0f);

    // Not incremental: the earlier reports are replaced.
    send_update({{39.0, -122.0, with_visibility(3000.0f, 10.0f)}});
    EXPECT_EQ(ask(39.0, -122.0).info.radius_nm, 10.0f);
    EXPECT_EQ(ask(37.0, -122.0).info.radius_nm, 30.0f);
    EXPECT_EQ(ask(38.0, -122.0).info.radius_nm, 30.0f);

    // An empty update that is not incremental clears them all.
    send_update({});
    EXPECT_EQ(ask(39.0, -122.0).info.radius_nm, 30.0f);
}

// ---- The scene weather ----

TEST_F(WeatherTest, SceneDatarefsFollowAnEndedUpdate) {
    XPLMWeatherInfo_t info = neutral();
    info.temperature_alt = 21.5f;
    info.dewpoint_alt = 11.0f;
    info.pressure_alt = 100900.0f;
    info.visibility = 4828.032f;
    info.wind_layers[0] = {0.0f, 6.5f, 250.0f, 9.0f, 0.0f, 0.0f};
    info.cloud_layers[0] = {2.0f, 0.625f, 1800.0f, 900.0f};
    simhost::as_flight_loop_callback([&] {
        XPLMBeginWeatherUpdate();
        XPLMSetWeatherAtLocation(37.5, -122.25, 12.0, &info);
        EXPECT_EQ(value("sim/weather/region/qnh_pas"), 101325.0);  // nothing before the end
        XPLMEndWeatherUpdate(0, 1);
    });

    EXPECT_EQ(value("sim/weather/region/qnh_pas"), 100900.0);
    EXPECT_EQ(value("sim/weather/region/sealevel_temperature_c"), static_cast<float>(21.5 + 0.0065 * 12.0));
    EXPECT_EQ(value("sim/weather/region/dewpoint_deg_c", 0), 11.0);
    EXPECT_EQ(value("sim/weather/region/wind_direction_degt", 0), 250.0);
    EXPECT_EQ(value("sim/weather/region/wind_speed_msc", 0), 6.5);
    EXPECT_EQ(value("sim/weather/region/wind_speed_msc", 1), 7.7f);  // the levels it did not set stay
    EXPECT_EQ(value("sim/weather/region/visibility_reported_sm"), static_cast<float>(4828.032f / kMetresPerSm));
    EXPECT_EQ(*simhost::get_value("sim/weather/region/cloud_coverage_percent"), (std::vector<double>{0.625, 0, 0}));
    EXPECT_EQ(*simhost::get_value("sim/weather/region/cloud_base_msl_m"), (std::vector<double>{900, 0, 0}));
    EXPECT_EQ(*simhost::get_value("sim/weather/region/cloud_tops_msl_m"), (std::vector<double>{1800, 0, 0}));
    // The legacy names 12 still lists, and the aircraft's view of the same air.
    EXPECT_EQ(value("sim/weather/visibility_reported_m"), 4828.032f);
    EXPECT_EQ(value("sim/weather/temperature_sealevel_c"), value("sim/weather/region/sealevel_temperature_c"));
    EXPECT_EQ(value("sim/weather/aircraft/qnh_pas"), 100900.0);
    EXPECT_EQ(value("sim/weather/aircraft/dewpoint_deg_c", 0), 11.0);
    EXPECT_EQ(value("sim/weather/aircraft/visibility_reported_sm"), value("sim/weather/region/visibility_reported_sm"));
    EXPECT_EQ(value("sim/weather/aircraft/cloud_coverage_percent", 0), 0.625);
    EXPECT_LT(value("sim/weather/aircraft/barometer_current_pas"), 100900.0);
    // Only the plug-in's writes count as writes.
    EXPECT_EQ(simhost::write_count("sim/weather/region/qnh_pas"), 0);

    // Answers away from every report now come from the synced scene.
    const Answer far = ask(10.0, 10.0, 0.0);
    EXPECT_EQ(far.info.pressure_sl, 100900.0f);
    EXPECT_EQ(far.info.visibility, scene_visibility_m());
    EXPECT_NEAR(far.info.temperature_alt, 21.578f, 1e-4);
}

TEST_F(WeatherTest, TheCompleteProfilesOtherSpellingsFollowToo) {
    simhost::reset(simhost::Profile::complete);
    XPLMWeatherInfo_t info = with_visibility(5000.0f);
    info.temperature_alt = 20.0f;
    info.dewpoint_alt = 8.0f;
    info.wind_layers[0] = {0.0f, 3.0f, 90.0f, 3.0f, 0.0f, 0.0f};
    send_update({{37.5, -122.0, info}});
    EXPECT_EQ(value("sim/weather/region/visibility_reported_m"), 5000.0);
    EXPECT_EQ(value("sim/weather/aircraft/visibility_reported_m"), 5000.0);
    EXPECT_EQ(value("sim/weather/region/cloud_top_msl_m"), 0.0);  // the report's clear sky
    EXPECT_EQ(value("sim/weather/aircraft/cloud_top_msl_m"), 0.0);
    EXPECT_EQ(value("sim/weather/region/temperature_sealevel_c"), 20.0);
    EXPECT_EQ(value("sim/weather/region/dewpoint_sealevel_c"), 8.0);
    EXPECT_EQ(value("sim/weather/region/wind_direction_degt[0]"), 90.0);
    EXPECT_EQ(value("sim/weather/region/wind_speed_msc[0]"), 3.0);
    EXPECT_EQ(value("sim/weather/wind_speed_kt[0]"), 3.0);
}

TEST_F(WeatherTest, SceneFollowsTheReportNearestTheAircraft) {
    const double latitude = value("sim/flightmodel/position/latitude");
    const double longitude = value("sim/flightmodel/position/longitude");
    const double north = north_by(latitude, 50.0);
    send_update(
        {{latitude, longitude, with_visibility(5000.0f, 5.0f)}, {north, longitude, with_visibility(9000.0f, 5.0f)}});
    EXPECT_EQ(value("sim/weather/region/visibility_reported_sm"), static_cast<float>(5000.0 / kMetresPerSm));

    // The plug-in's own writes stand while the nearest report stays the same.
    XPLMSetDataf(XPLMFindDataRef("sim/weather/region/qnh_pas"), 99000.0f);
    simhost::step_flight_model(1.0);
    EXPECT_EQ(value("sim/weather/region/qnh_pas"), 99000.0);

    // Moved next to the other report: the scene takes its values, radius or not.
    XPLMPlaceUserAtLocation(north_by(north, 8.0), longitude, 1000.0f, 0.0f, 60.0f);
    for (int frame = 0; frame < 3; ++frame) simhost::tick();  // the placement takes effect
    simhost::step_flight_model(0.1);
    EXPECT_EQ(value("sim/weather/region/visibility_reported_sm"), static_cast<float>(9000.0 / kMetresPerSm));
    // That report's pressure is 0 at altitude and at sea level: taken as given, the lowest.
    EXPECT_EQ(value("sim/weather/region/qnh_pas"), 87000.0);
}

}  // namespace
