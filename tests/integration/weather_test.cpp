// The weather commands and steps against simhost: what reaches the weather engine (reports in
// order), the datarefs written at the aircraft, the rate limits on the virtual clock, the log lines
// and the acknowledgements.
#include <gmock/gmock.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "plugin_fixture.h"
#include "weather/weather_state.h"

namespace corvisk::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr double kLatitude = 37.6;
constexpr double kLongitude = -122.4;

constexpr char kBaroPilot[] = "sim/cockpit2/gauges/actuators/barometer_setting_in_hg_pilot";
constexpr char kBaroCopilot[] = "sim/cockpit2/gauges/actuators/barometer_setting_in_hg_copilot";

constexpr char kExample[] =
    R"({"type":"corvisk.sim.weather_sync","airportIdentifier":"KSFO","altimeter_in_hg":29.92,)"
    R"("wind_direction_deg_true":270,"wind_speed_kt":12,"temperature_c":15,"dewpoint_c":10,"visibility_sm":10,)"
    R"("precipitation_ratio":0})";
constexpr char kExampleDetail[] =
    "Queued smooth Corvisk METAR weather sync altimeter 29.92 inHg, wind 270 at 12 kt, temp 15 C, precip 0%. "
    "Transition targets: 10 over 45 seconds.";

std::string sync(const std::string& members) { return R"({"type":"corvisk.sim.weather_sync",)" + members + "}"; }
std::string radar(const std::string& members) { return R"({"type":"corvisk.sim.radar_weather_sync",)" + members + "}"; }

double value_of(const char* path) {
    const auto v = simhost::get_value(path);
    return v && !v->empty() ? v->front() : std::nan("");
}

struct Ack {
    bool ok = false;
    std::string detail;
};

class WeatherTest : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        write_loopback_config();
        ASSERT_EQ(start(), 1);
        place_aircraft(kLatitude, kLongitude);
        simhost::clear_log();
        sent_datagrams().clear();
    }

    static void place_aircraft(double latitude, double longitude) {
        ASSERT_TRUE(simhost::set_value("sim/flightmodel/position/latitude", {latitude}));
        ASSERT_TRUE(simhost::set_value("sim/flightmodel/position/longitude", {longitude}));
        ASSERT_TRUE(simhost::set_value("sim/flightmodel/position/elevation", {150.0}));
        ASSERT_TRUE(simhost::set_value("sim/flightmodel/position/y_agl", {100.0}));  // ground at 50 m
    }

    // One datagram through the routes, as the receive pass hands it over; its acknowledgement.
    Ack send(const std::string& text) {
        sent_datagrams().clear();
        dispatch_datagram(text, sender_);
        Ack ack;
        int acks = 0;
        for (const SentDatagram& d : sent_datagrams()) {
            const auto json = nlohmann::json::parse(d.bytes);
            if (json.value("type", "") != "corvisk.sim.command_ack") continue;
            ++acks;
            ack = {json["ok"].get<bool>(), json["detail"].get<std::string>()};
        }
        EXPECT_EQ(acks, 1) << text;
        return ack;
    }

    static std::vector<std::string> lines() {
        std::vector<std::string> out;
        for (const std::string& line : simhost::log_lines())
            if (line.find("telemetry client") == std::string::npos) out.push_back(line);
        return out;
    }

    // The lines of the radar envelope alone.
    static std::vector<std::string> envelope_lines() {
        std::vector<std::string> out;
        for (const std::string& line : lines())
            if (line.find("envelope") != std::string::npos) out.push_back(line);
        return out;
    }

    static std::size_t updates() { return simhost::weather_updates().size(); }

    // Ticks at 20 per second of virtual time.
    static void run(double seconds) { simhost::run(seconds); }

    // Whatever a test did: the simulator has no "leave unchanged" for a record's visibility or
    // sea-level pressure, so no report may carry 0 for either.
    void TearDown() override {
        for (const simhost::WeatherUpdate& update : simhost::weather_updates()) {
            for (const simhost::WeatherReport& report : update.reports) {
                EXPECT_GT(report.info.visibility, 0.0f);
                EXPECT_TRUE(report.info.pressure_alt > 0.0f || report.info.pressure_sl > 0.0f);
            }
        }
        PluginTest::TearDown();
    }

    const platform::Ipv4Address sender_ = ipv4("127.0.0.1", 50126);
};

// ---- METAR sync ----

TEST_F(WeatherTest, MetarSyncCommitsTheAltimeterAndAppliesTheAirportWeatherAtOnce) {
    const Ack ack = send(kExample);
    EXPECT_TRUE(ack.ok);
    EXPECT_EQ(ack.detail, kExampleDetail);
    EXPECT_THAT(lines(), ElementsAre("[Corvisk] Applied Corvisk METAR airport weather at KSFO.",
                                     std::string("[Corvisk] ") + kExampleDetail));
    EXPECT_FLOAT_EQ(value_of(kBaroPilot), 29.92f);
    EXPECT_FLOAT_EQ(value_of(kBaroCopilot), 29.92f);
    EXPECT_EQ(telemetry_clients().size(), 1u);

    ASSERT_EQ(updates(), 1u);
    const simhost::WeatherUpdate& update = simhost::weather_updates().back();
    EXPECT_TRUE(update.ended);
    EXPECT_FALSE(update.incremental);
    EXPECT_TRUE(update.update_immediately);
    ASSERT_EQ(update.reports.size(), 3u);
    // The background at the aircraft, the airport's report, the METAR at the aircraft.
    const auto& background = update.reports[0];
    EXPECT_FALSE(background.at_airport);
    EXPECT_DOUBLE_EQ(background.latitude, kLatitude);
    EXPECT_DOUBLE_EQ(background.longitude, kLongitude);
    EXPECT_DOUBLE_EQ(background.altitude_m, 50.0);
    EXPECT_EQ(background.info.radius_nm, 120.0f);
    EXPECT_EQ(background.info.max_altitude_msl_ft, 65000.0f);
    EXPECT_FLOAT_EQ(background.info.pressure_alt, static_cast<float>(29.92 / 0.0002952998751));
    const auto& airport = update.reports[1];
    EXPECT_TRUE(airport.at_airport);
    EXPECT_EQ(airport.airport_id, "KSFO");
    EXPECT_EQ(airport.info.radius_nm, 30.0f);
    EXPECT_EQ(airport.info.max_altitude_msl_ft, 25000.0f);
    EXPECT_FLOAT_EQ(airport.info.visibility, 16093.44f);
    EXPECT_EQ(airport.info.temperature_alt, 15.0f);
    EXPECT_EQ(airport.info.wind_layers[0].direction, 270.0f);
    EXPECT_EQ(update.reports[2].info.radius_nm, 45.0f);
    EXPECT_DOUBLE_EQ(update.reports[2].latitude, kLatitude);
}

TEST_F(WeatherTest, UnchangedSyncIsSkippedUnlessTriggered) {
    send(kExample);
    simhost::clear_log();
    Ack ack = send(kExample);
    EXPECT_TRUE(ack.ok);
    EXPECT_EQ(ack.detail, "Skipped unchanged Tallowind weather sync.");
    EXPECT_THAT(lines(), ElementsAre("[Corvisk] Skipped unchanged Tallowind weather sync."));
    EXPECT_EQ(updates(), 1u);

    std::string triggered = kExample;
    triggered.insert(triggered.size() - 1, R"(,"manualTrigger":true,"requestID":"wx-3")");
    simhost::advance(5.0);  // past the window of the first commit
    ack = send(triggered);
    EXPECT_THAT(ack.detail, HasSubstr("Force-queued Corvisk METAR weather sync altimeter 29.92 inHg"));
    EXPECT_THAT(ack.detail, HasSubstr(". Manual SIM WX trigger wx-3. Transition targets: 10 over 45 seconds."));
    EXPECT_EQ(updates(), 2u);  // a manual trigger applies at once
    EXPECT_TRUE(simhost::weather_updates().back().update_immediately);
}

TEST_F(WeatherTest, ImmediateApplicationAtMostEveryFiveMinutesPerAirport) {
    send(sync(R"("airport_id":"KSFO","qnh_hpa":1010)"));
    ASSERT_EQ(updates(), 1u);
    EXPECT_TRUE(simhost::weather_updates().back().update_immediately) << "the first weather after start";
    // The same airport within 300 s: stored only, and no tick pushes it before its time.
    simhost::advance(100);
    simhost::clear_log();
    send(sync(R"("airport_id":"KSFO","qnh_hpa":1011)"));
    EXPECT_EQ(updates(), 1u);
    EXPECT_THAT(lines(), ElementsAre(HasSubstr("Queued smooth Corvisk METAR weather sync")));
    run(1.0);
    EXPECT_EQ(updates(), 1u);

    // Another airport: committed now, blending in.
    send(sync(R"("airport_id":"KOAK","qnh_hpa":1012)"));
    ASSERT_EQ(updates(), 2u);
    EXPECT_FALSE(simhost::weather_updates().back().update_immediately);
    // Back to the first at once: the airport changed, but the simulator just took an update, so
    // this one waits for the end of the 5 s window, and the app hears so.
    const Ack deferred = send(sync(R"("airport_id":"KSFO","qnh_hpa":1013)"));
    EXPECT_THAT(deferred.detail, EndsWith(" Weather update deferred 5.0 s: X-Plane takes at most one every 5 s."));
    EXPECT_EQ(updates(), 2u);
    run(4.9);
    EXPECT_EQ(updates(), 2u);
    run(0.2);
    ASSERT_EQ(updates(), 3u);
    EXPECT_FLOAT_EQ(simhost::weather_updates().back().reports[1].info.pressure_alt, 101300.0f);
    send(sync(R"("airport_id":"KSFO","qnh_hpa":1014)"));
    run(10);
    EXPECT_EQ(updates(), 3u);
    // A force update lifts the limit for the next sync, which switches at once.
    const Ack force = send(R"({"type":"corvisk.sim.force_weather_update","requestID":"wx-17"})");
    EXPECT_EQ(force.detail,
              "SIM WX force update received. Next Corvisk METAR/radar packets will be committed immediately for "
              "request wx-17.");
    send(sync(R"("airport_id":"KSFO","qnh_hpa":1015)"));
    ASSERT_EQ(updates(), 4u);
    EXPECT_TRUE(simhost::weather_updates().back().update_immediately);
    // 300 s after the last immediate application, the same airport is applied at once.
    simhost::advance(300);
    send(sync(R"("airport_id":"KSFO","qnh_hpa":1016)"));
    EXPECT_EQ(updates(), 5u);
    EXPECT_FALSE(simhost::weather_updates().back().update_immediately);
}

TEST_F(WeatherTest, TriggersInsideTheWindowMakeOneCommitWithTheNewestWeather) {
    send(sync(R"("airport_id":"KSFO","qnh_hpa":1010)"));
    ASSERT_EQ(updates(), 1u);
    // Alternating airports and a radar frame, all within 5 s: one commit when the window ends.
    send(sync(R"("airport_id":"KOAK","qnh_hpa":1011)"));
    send(sync(R"("airport_id":"KSFO","qnh_hpa":1012)"));
    send(sync(R"("airport_id":"KOAK","qnh_hpa":1013)"));
    EXPECT_EQ(updates(), 1u);
    run(5.1);
    ASSERT_EQ(updates(), 2u);
    const auto& reports = simhost::weather_updates().back().reports;
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports[1].airport_id, "KOAK");
    EXPECT_FLOAT_EQ(reports[1].info.pressure_alt, 101300.0f);
    run(60);
    EXPECT_EQ(updates(), 2u) << "nothing more to commit";
}

TEST_F(WeatherTest, UpkeepReassertsTheAltimeterAndReappliesTheMetar) {
    send(sync(R"("airport_id":"KSFO","altimeter_in_hg":29.80)"));
    ASSERT_EQ(updates(), 1u);
    simhost::tick();  // the first upkeep after a sync: the altimeter again, but not the weather
    EXPECT_EQ(updates(), 1u);
    ASSERT_TRUE(simhost::set_value(kBaroPilot, {30.10}));
    run(29.9);
    EXPECT_FLOAT_EQ(value_of(kBaroPilot), 30.10f);
    run(0.2);
    EXPECT_FLOAT_EQ(value_of(kBaroPilot), 29.80f);
    EXPECT_EQ(updates(), 1u);
    run(569.8);
    EXPECT_EQ(updates(), 1u);
    run(0.2);
    ASSERT_EQ(updates(), 2u);  // 600 s after the sync's own commit
    EXPECT_FALSE(simhost::weather_updates().back().update_immediately) << "a reassertion blends in";
    run(599);
    EXPECT_EQ(updates(), 2u);
    run(2);
    EXPECT_EQ(updates(), 3u);
}

TEST_F(WeatherTest, SyncWithoutAnAirportIsStoredButNeverPushed) {
    const Ack ack = send(sync(R"("altimeter_in_hg":29.5,"temperature_c":3)"));
    EXPECT_TRUE(ack.ok);
    EXPECT_FLOAT_EQ(value_of(kBaroPilot), 29.5f);
    run(700);
    EXPECT_EQ(updates(), 0u);
    ASSERT_TRUE(library_state().weather.metar);
}

TEST_F(WeatherTest, SyncWithNothingUsableChangesNothing) {
    const Ack ack = send(sync(R"("airport_id":"KSFO","temperature_c":120,"visibility_sm":1e300)"));
    EXPECT_FALSE(ack.ok);
    EXPECT_EQ(ack.detail,
              "Corvisk METAR weather sync had no usable weather values; the simulator weather was not changed.");
    EXPECT_FALSE(library_state().weather.metar);
    EXPECT_EQ(updates(), 0u);
    EXPECT_EQ(telemetry_clients().size(), 1u);
}

TEST_F(WeatherTest, TheForceUpdateTextTakesTheDatagram) {
    // The snake_case trigger key is the force update's recognition text: it wins.
    const Ack ack = send(sync(R"("airport_id":"KSFO","qnh_hpa":1010,"force_weather_update":true)"));
    EXPECT_THAT(ack.detail, HasSubstr("SIM WX force update received."));
    EXPECT_EQ(updates(), 0u);
    EXPECT_FALSE(library_state().weather.metar);
}

// ---- radar ----

// A level-4 cell around the aircraft and a weak one 30 nm north.
constexpr char kStormCells[] =
    R"("cells":[{"lat":37.6,"lon":-122.4,"level":4,"radiusNm":10,"cloudBaseFtMSL":3000,"cloudCoverageRatio":0.3},)"
    R"({"lat":38.1,"lon":-122.4,"level":1}])";

TEST_F(WeatherTest, RadarFrameCommitsAndWritesTheEnvelope) {
    send(kExample);
    simhost::advance(5.0);
    simhost::clear_log();
    const Ack ack = send(radar(std::string(R"("radarFrameID":"f1",)") + kStormCells));
    EXPECT_TRUE(ack.ok);
    EXPECT_THAT(ack.detail, ::testing::StartsWith("Queued Corvisk radar/weather with 2 radar target cells and 0 IR "
                                                  "cloud fields. Applied the current radar field immediately."));
    EXPECT_THAT(lines(),
                ElementsAre("[Corvisk] Applied Tallowind environmental envelope once for new radar frame, visibility "
                            "1.0 sm, precipitation 82%, aircraft inside radar level 4.",
                            "[Corvisk] " + ack.detail));
    EXPECT_FLOAT_EQ(value_of("sim/weather/region/cloud_coverage_percent"), 0.84f);
    EXPECT_FLOAT_EQ(value_of("sim/weather/region/cloud_base_msl_m"), static_cast<float>(3000 / 3.280839895));
    EXPECT_FLOAT_EQ(value_of("sim/weather/region/visibility_reported_sm"), 1.0f);

    ASSERT_EQ(updates(), 2u);
    const auto& reports = simhost::weather_updates().back().reports;
    // Four background reports 90 nm around, one per cell (nearest first), the aircraft's cell.
    ASSERT_EQ(reports.size(), 7u);
    EXPECT_NEAR(reports[0].latitude, kLatitude + 1.5, 0.01);  // north
    EXPECT_NEAR(reports[2].latitude, kLatitude - 1.5, 0.01);  // south
    EXPECT_EQ(reports[0].info.radius_nm, 120.0f);
    EXPECT_DOUBLE_EQ(reports[4].latitude, 37.6);
    EXPECT_DOUBLE_EQ(reports[5].latitude, 38.1);
    EXPECT_EQ(reports[6].info.radius_nm, 10.0f);
    EXPECT_FLOAT_EQ(reports[6].info.precip_rate, 0.82f);
    for (const auto& r : reports) EXPECT_FALSE(r.at_airport);  // no METAR airport report under radar
}

// X-Plane 12's scales: turbulence runs 0..10, and the legacy wind_speed_kt[0] holds m/s.
TEST_F(WeatherTest, TheEnvelopeWritesInXPlane12sUnits) {
    send(kExample);  // wind 270 at 12 kt
    simhost::advance(5.0);
    send(radar(kStormCells));
    // The aircraft sits in the level-4 cell: turbulence ratio 0.52.
    EXPECT_FLOAT_EQ(value_of("sim/weather/region/turbulence"), 5.2f);
    EXPECT_FLOAT_EQ(value_of("sim/weather/wind_speed_kt[0]"), static_cast<float>(12 / 1.943844492));
    place_aircraft(37.0, -122.4);  // out of every cell: the METAR's (no turbulence)
    simhost::tick();
    EXPECT_FLOAT_EQ(value_of("sim/weather/region/turbulence"), 0.0f);
}

TEST_F(WeatherTest, AMetarWithoutVisibilityOrAltimeterSendsNoZero) {
    ASSERT_TRUE(simhost::set_value("sim/weather/region/qnh_pas", {100700}));
    send(sync(R"("airport_id":"KSFO","temperature_c":12)"));
    ASSERT_EQ(updates(), 1u);
    for (const auto& report : simhost::weather_updates().back().reports) {
        EXPECT_FLOAT_EQ(report.info.visibility, 80467.2f) << "the unlimited visibility the readback uses";
        EXPECT_EQ(report.info.pressure_alt, 0.0f);
        EXPECT_FLOAT_EQ(report.info.pressure_sl, 100700.0f) << "the simulator's own sea-level pressure";
    }
}

TEST_F(WeatherTest, RadarFramesAreDeduplicatedAndRateLimited) {
    const std::string frame = std::string(R"("radarFrameID":"f1",)") + kStormCells;
    EXPECT_THAT(send(radar(frame)).detail, ::testing::StartsWith("Queued "));
    // The same identifier, even forced.
    EXPECT_THAT(send(radar(frame + R"(,"manualTrigger":true)")).detail,
                ::testing::StartsWith("Skipped unchanged or rate-limited "));
    // A new identifier with nearly the same cells.
    const std::string similar =
        R"("radarFrameID":"f2","cells":[{"lat":37.65,"lon":-122.4,"level":4.5,"radiusNm":10,"cloudBaseFtMSL":3000},)"
        R"({"lat":38.1,"lon":-122.4,"level":1}])";
    EXPECT_THAT(send(radar(similar)).detail, ::testing::StartsWith("Skipped "));
    EXPECT_THAT(send(radar(similar + R"(,"manualTrigger":true)")).detail, ::testing::StartsWith("Force-queued "));
    // A changed frame within 90 s of the last commit, then after.
    const std::string changed = R"("radarFrameID":"f3","cells":[{"lat":37.6,"lon":-122.4,"level":6}])";
    simhost::advance(60);
    EXPECT_THAT(send(radar(changed)).detail, ::testing::StartsWith("Skipped "));
    simhost::advance(30);
    EXPECT_THAT(send(radar(changed)).detail, ::testing::StartsWith("Queued "));
    // After a force update a changed frame goes at once.
    send(R"({"type":"corvisk.sim.force_weather_update"})");
    EXPECT_THAT(send(radar(R"("cells":[{"lat":37.6,"lon":-122.4,"level":2}])")).detail,
                ::testing::StartsWith("Queued "));
    // An empty frame clears the radar weather (its commit waits for the window); another empty
    // one is unchanged.
    EXPECT_THAT(send(radar(R"("cells":[],"manualTrigger":true)")).detail,
                ::testing::EndsWith("Prior Corvisk radar weather samples were cleared. Weather update deferred 5.0 s: "
                                    "X-Plane takes at most one every 5 s."));
    EXPECT_TRUE(library_state().weather.active_radar_cells.empty());
    EXPECT_THAT(send(radar(R"("cells":[])")).detail, ::testing::StartsWith("Skipped "));
}

// Every line says what happened: a METAR held back by the window or kept under radar weather is
// not "applied", and a skipped empty frame does not claim to have cleared what still flies.
TEST_F(WeatherTest, AnswersAndLinesSayWhatActuallyHappened) {
    auto metar_lines = [] {
        std::vector<std::string> out;
        for (const std::string& line : lines())
            if (line.find("METAR airport weather at") != std::string::npos ||
                line.find("METAR weather at") != std::string::npos)
                out.push_back(line);
        return out;
    };
    send(sync(R"("airport_id":"KSFO","qnh_hpa":1010)"));
    EXPECT_THAT(metar_lines(), ElementsAre("[Corvisk] Applied Corvisk METAR airport weather at KSFO."));

    // Another airport within the 5 s window: its update waits.
    simhost::clear_log();
    send(sync(R"("airport_id":"KOAK","qnh_hpa":1011)"));
    EXPECT_THAT(metar_lines(),
                ElementsAre("[Corvisk] Corvisk METAR airport weather at KOAK waits for the simulator's next weather "
                            "update."));

    // Under active radar weather a forced METAR becomes the radar's base; nothing is pushed for it.
    run(5.1);
    send(radar(kStormCells));
    run(5.1);
    const std::size_t before = updates();
    simhost::clear_log();
    send(sync(R"("airport_id":"KSFO","qnh_hpa":1012,"manualTrigger":true)"));
    EXPECT_THAT(metar_lines(), ElementsAre("[Corvisk] Kept Corvisk METAR weather at KSFO as the base of the active "
                                           "radar weather; the next radar update applies it."));
    EXPECT_EQ(updates(), before);

    // An empty frame inside the radar window is skipped: the cells still fly, and it says so.
    const Ack skipped = send(radar(R"("cells":[])"));
    EXPECT_THAT(skipped.detail, ::testing::StartsWith("Skipped "));
    EXPECT_THAT(skipped.detail, ::testing::EndsWith(" Prior Corvisk radar weather samples stay in effect."));
    EXPECT_FALSE(library_state().weather.active_radar_cells.empty());

    // A frame taken within the commit window: not applied yet, and it says when.
    const Ack deferred = send(radar(R"("cells":[{"lat":37.6,"lon":-122.4,"level":2}],"manualTrigger":true)"));
    EXPECT_THAT(deferred.detail, HasSubstr(" Will apply the current radar field when the simulator takes weather "
                                           "again."));
    EXPECT_THAT(deferred.detail, ::testing::EndsWith("X-Plane takes at most one every 5 s."));
}

TEST_F(WeatherTest, EnvelopeFollowsTheAircraftOutOfTheCell) {
    send(kExample);
    send(radar(kStormCells));
    simhost::clear_log();
    simhost::tick();
    EXPECT_THAT(envelope_lines(), IsEmpty());  // nothing changed
    place_aircraft(37.0, -122.4);              // 36 nm south: outside every cell
    simhost::tick();
    EXPECT_THAT(envelope_lines(), ElementsAre("[Corvisk] Updated aircraft radar envelope immediately: background weather."));
    EXPECT_FLOAT_EQ(value_of("sim/weather/region/visibility_reported_sm"), 10.0f);
    EXPECT_EQ(library_state().weather.radar_envelope_key, "background:0.00:10.00");
    simhost::clear_log();
    place_aircraft(kLatitude, kLongitude);
    simhost::tick();
    EXPECT_THAT(envelope_lines(), ElementsAre("[Corvisk] Updated aircraft radar envelope immediately: level 4, precipitation "
                                     "82%, turbulence 52%."));
}

TEST_F(WeatherTest, WithoutAMetarARadarFrameWritesNoEnvelope) {
    const int before = simhost::write_count("sim/weather/region/visibility_reported_sm");
    const Ack ack = send(radar(kStormCells));
    EXPECT_THAT(ack.detail, ::testing::StartsWith("Queued "));
    EXPECT_THAT(lines(), ElementsAre("[Corvisk] " + ack.detail));
    EXPECT_EQ(simhost::write_count("sim/weather/region/visibility_reported_sm"), before);
    EXPECT_EQ(updates(), 1u);  // the radar weather still reaches the simulator
    simhost::tick();
    EXPECT_EQ(simhost::write_count("sim/weather/region/visibility_reported_sm"), before);
}

TEST_F(WeatherTest, UpkeepSkipsTheMetarWhileRadarIsActive) {
    send(sync(R"("airport_id":"KSFO","qnh_hpa":1010)"));
    send(radar(kStormCells));
    run(5.1);  // the frame's commit, deferred to the end of the window
    const std::size_t before = updates();
    run(700);
    EXPECT_EQ(updates(), before);
    // Cleared: the 600 s push resumes at its next mark.
    send(radar(R"("cells":[],"manualTrigger":true)"));
    const std::size_t cleared = updates();
    run(400);
    EXPECT_EQ(updates(), cleared);
    run(600);
    EXPECT_GT(updates(), cleared);
}

TEST_F(WeatherTest, WithoutMetarOrCellsOneNeutralReportAtTheAircraft) {
    // A forced empty frame is committed and sends the background alone.
    send(radar(R"("cells":[],"manualTrigger":true)"));
    ASSERT_EQ(updates(), 1u);
    const auto& reports = simhost::weather_updates().back().reports;
    ASSERT_EQ(reports.size(), 1u);
    const XPLMWeatherInfo_t& info = reports[0].info;
    EXPECT_DOUBLE_EQ(reports[0].latitude, kLatitude);
    EXPECT_EQ(info.structSize, 548);
    EXPECT_EQ(info.temperature_alt, 15.0f);
    EXPECT_EQ(info.dewpoint_alt, -25.0f);
    EXPECT_EQ(info.pressure_alt, 101325.0f);
    EXPECT_FLOAT_EQ(info.visibility, 80467.2f);
    EXPECT_EQ(info.radius_nm, 120.0f);
    EXPECT_EQ(info.max_altitude_msl_ft, 65000.0f);
    EXPECT_EQ(info.wind_layers[0].speed, 0.0f);
    EXPECT_EQ(info.wind_layers[1].speed, -1.0f);
}

TEST_F(WeatherTest, AnInvalidAircraftPositionDropsTheReportsAtTheAircraft) {
    ASSERT_TRUE(simhost::set_value("sim/flightmodel/position/latitude", {std::nan("")}));
    send(kExample);
    ASSERT_EQ(updates(), 1u);
    const auto& reports = simhost::weather_updates().back().reports;
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].at_airport);
    // Radar cells still go; the aircraft's own cell does not.
    send(radar(kStormCells));
    run(5.1);
    EXPECT_EQ(simhost::weather_updates().back().reports.size(), 2u);
}

// Finite readings whose sums and conversions are not: the ground under the aircraft overflows,
// the METAR's numbers overflow the float record, the cells sit on the poles and the antimeridian.
// Whatever is sent, every report the simulator gets is finite and on the globe (the fixture fails
// on any violation the simulator records).
TEST_F(WeatherTest, FiniteInputsThatOverflowNeverReachTheWeatherEngine) {
    struct Case {
        const char* name;
        double latitude, longitude, elevation_m, height_m;
    };
    for (const Case& c : {Case{"GroundBeyondADouble", 10, 20, 1.7e308, -3.4e38},
                          Case{"OnThePole", 90, 180, 150, 100}, Case{"OnTheAntimeridian", -90, -180, 150, 100}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(simhost::set_value("sim/flightmodel/position/latitude", {c.latitude}));
        ASSERT_TRUE(simhost::set_value("sim/flightmodel/position/longitude", {c.longitude}));
        ASSERT_TRUE(simhost::set_value("sim/flightmodel/position/elevation", {c.elevation_m}));
        ASSERT_TRUE(simhost::set_value("sim/flightmodel/position/y_agl", {c.height_m}));
        send(R"({"type":"corvisk.sim.weather_sync","stationId":"KNUQ","manualTrigger":true,"altimeterInHg":1.1e35,)"
             R"("visibilitySM":2.2e35,"windDirectionDeg":1e308,"windSpeedKt":6.7e38,"windGustKt":1e308,)"
             R"("temperatureC":1e308,"cloud_layers":[{"base_ft_msl":1e308,"top_ft_msl":-1e308,"coverage":1}]})");
        send(R"({"type":"corvisk.sim.radar_weather_sync","force":true,"cells":[)"
             R"({"lat":90,"lon":180,"level":1e308,"radiusNm":1e308,"cloudBaseFtMSL":1e308,"precip":1e308},)"
             R"({"lat":-90,"lon":-180,"level":6,"radiusNm":-1e308,"cloudTopFtMSL":1e308,"lightningObserved":true}],)"
             R"("cloudFields":[{"lat":0,"lon":180,"level":1e308,"cloudBaseFtMSL":1e308,"convectiveVisual":true}]})");
        run(2.0);
        EXPECT_GE(updates(), 1u);
        EXPECT_EQ(simhost::violations(), std::vector<std::string>{});
    }
}

// ---- readback ----

TEST_F(WeatherTest, ReadbackOnceASecondAndTheVisibilityLineEveryFifteen) {
    simhost::tick();
    const int first = simhost::weather_query_count();
    EXPECT_EQ(first, 1);
    EXPECT_THAT(lines(), ElementsAre(::testing::StartsWith("[Corvisk] Simulator visibility sources: API=")));
    simhost::advance(0.5);
    simhost::tick();
    EXPECT_EQ(simhost::weather_query_count(), first);
    simhost::advance(0.5);
    simhost::tick();
    EXPECT_EQ(simhost::weather_query_count(), first + 1);
    simhost::clear_log();
    run(13.9);
    EXPECT_THAT(lines(), IsEmpty());
    run(1.2);
    EXPECT_EQ(lines().size(), 1u);
}

TEST_F(WeatherTest, ReadbackOfAnAnswerTheSimulatorDidNotFill) {
    // Nothing the simulator did not fill counts as measured: no temperature, no pressure, and no
    // calm wind either.
    simhost::set_weather_answer_unfilled(true);
    simhost::tick();
    const WeatherSnapshot& snapshot = state().weather_snapshot;
    EXPECT_FALSE(snapshot.temperature_c.present);
    EXPECT_FALSE(snapshot.dewpoint_c.present);
    EXPECT_FALSE(snapshot.qnh_pa.present);
    EXPECT_FALSE(snapshot.visibility_m.present);
    EXPECT_FALSE(snapshot.wind_direction_deg.present);
    EXPECT_FALSE(snapshot.wind_speed_mps.present);
    EXPECT_TRUE(snapshot.cloud_layers.empty());
    EXPECT_THAT(lines(), ElementsAre(::testing::StartsWith("[Corvisk] Simulator visibility sources: API=missingm, ")));
}

TEST_F(WeatherTest, ReadbackFieldRules) {
    ASSERT_TRUE(simhost::set_weather_answer_override("pressure_sl", 0));
    ASSERT_TRUE(simhost::set_weather_answer_override("pressure_alt", 100900));
    ASSERT_TRUE(simhost::set_weather_answer_override("cloud_layers[0].coverage", 0.005));
    ASSERT_TRUE(simhost::set_weather_answer_override("cloud_layers[1].coverage", 1.3));
    ASSERT_TRUE(simhost::set_weather_answer_override("cloud_layers[1].alt_base", 900));
    ASSERT_TRUE(simhost::set_weather_answer_override("cloud_layers[1].alt_top", 600));
    ASSERT_TRUE(simhost::set_weather_answer_override("cloud_layers[2].coverage", 0));
    ASSERT_TRUE(simhost::set_weather_answer_override("temperature_alt", -273.15));
    ASSERT_TRUE(simhost::set_weather_answer_override("dewpoint_alt", -273.1));
    simhost::tick();
    const WeatherSnapshot& snapshot = state().weather_snapshot;
    ASSERT_TRUE(snapshot.qnh_pa.present);
    EXPECT_EQ(snapshot.qnh_pa.value, 100900);
    ASSERT_EQ(snapshot.cloud_layers.size(), 1u);
    EXPECT_EQ(snapshot.cloud_layers[0].coverage, 1.0);
    EXPECT_EQ(snapshot.cloud_layers[0].base_m_msl, 900);
    EXPECT_EQ(snapshot.cloud_layers[0].top_m_msl, 900);
    EXPECT_FALSE(snapshot.temperature_c.present);  // at absolute zero: not measured
    EXPECT_TRUE(snapshot.dewpoint_c.present);
    simhost::reset_weather_answer();
    ASSERT_TRUE(simhost::set_weather_answer_override("pressure_sl", 101200));
    simhost::advance(1);
    simhost::tick();
    EXPECT_EQ(state().weather_snapshot.qnh_pa.value, 101200);
}

}  // namespace
}  // namespace corvisk::testing
