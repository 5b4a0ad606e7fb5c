// The shipped binary as the simulator loads it: Corvisk.xpl in corvisk-simhost, telemetry over
// real UDP to a socket on 127.0.0.1 that the test holds. CORVISK_E2E_SIMHOST and
// CORVISK_E2E_PLUGIN name the build under test; CORVISK_E2E_WINE runs the Windows build under Wine.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "host_process.h"
#include "loopback_socket.h"
#include "platform/udp_socket.h"
#include "png_writer.h"

namespace corvisk::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
namespace fs = std::filesystem;

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool under_wine() { return !env("CORVISK_E2E_WINE").empty(); }

// Wine sees the Linux file system as drive Z:.
std::string host_path(const fs::path& path) {
    if (!under_wine()) return path.string();
    std::string text = "Z:" + path.string();
    for (char& c : text)
        if (c == '/') c = '\\';
    return text;
}

// Wine's server ends a few seconds after its last program does, and a program starting just as it
// ends can fail to start at all. Keeping it up a while longer than the gap between two tests' hosts
// takes that race out of the run.
void keep_wine_server_up() {
    static const bool once = [] {
        // A server left from an earlier run may have settled on an X display that is gone (Wine
        // picks one per session); this run's programs start a session of their own.
        if (under_wine())
            (void)std::system(
                "wineserver -k >/dev/null 2>&1; wineserver -w >/dev/null 2>&1; "
                "wineserver -p15 >/dev/null 2>&1");
        return true;
    }();
    (void)once;
}

// X-Plane 12 keeps these read-only at the aircraft; the plug-in says so once at start.
constexpr const char* kEnvelopeValuesLine =
    "[Corvisk] This X-Plane takes no envelope dew point, snow and hail through datarefs; the dew point goes with "
    "the weather reports, snow and hail are left to the simulator.";

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        keep_wine_server_up();
        simhost_ = env("CORVISK_E2E_SIMHOST");
        plugin_ = env("CORVISK_E2E_PLUGIN");
        ASSERT_TRUE(fs::exists(simhost_)) << "no host program at '" << simhost_ << "'";
        ASSERT_TRUE(fs::exists(plugin_)) << "no plug-in at '" << plugin_ << "'";
        ASSERT_GT(receiver_.port(), 0);
        plugin_port_ = free_udp_port();
        root_ = fs::temp_directory_path() / ("corvisk-e2e-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "Resources/plugins/Corvisk");
    }
    void TearDown() override { fs::remove_all(root_); }

    // Telemetry to the receiver's port, nothing read.
    void write_config(const std::string& extra) {
        std::ofstream(root_ / "Resources/plugins/Corvisk/corvisk.cfg")
            << "destination = 127.0.0.1\nport = " << receiver_.port() << "\nlisten_for_beacons = false\n"
            << extra;
    }

    // Listening on a port of its own; telemetry only to clients that announce themselves.
    void write_listening_config(const std::string& extra = "") {
        std::ofstream(root_ / "Resources/plugins/Corvisk/corvisk.cfg")
            << "destination = 127.0.0.1\nport = " << plugin_port_ << "\nbroadcast = false\n"
            << extra;
    }

    // The start line naming the file: the root as the host hands it over, then our folders.
    std::string using_config_line() const {
        return "[Corvisk] Using config file " + host_path(root_) + (under_wine() ? "\\" : "/") +
               "Resources/plugins/Corvisk/corvisk.cfg.";
    }

    // Starts the plug-in in control mode and checks it came up.
    // The simulator's navigation data for flight plan runs: the fixture's database and a cycle
    // file; the fixture as the host names it, or empty when it is missing.
    std::string prepare_navdata() {
        fs::create_directories(root_ / "Custom Data");
        std::ofstream(root_ / "Custom Data/cycle_info.txt") << "AIRAC cycle    : 2401\n";
        const fs::path navdata = env("CORVISK_E2E_NAVDATA");
        return fs::exists(navdata) ? host_path(navdata) : std::string();
    }

    void start_controlled(HostProcess& host) {
        ASSERT_TRUE(host.running());
        ASSERT_EQ(host.send("start").answer, "= 1") << host.stderr_text();
        ASSERT_EQ(host.send("enable").answer.substr(0, 1), "=");
    }

    std::vector<std::string> host_command(const std::vector<std::string>& args) {
        std::vector<std::string> argv;
        if (under_wine()) argv.push_back("wine");
        argv.push_back(simhost_);
        argv.push_back("--plugin");
        argv.push_back(host_path(plugin_));
        argv.push_back("--root");
        argv.push_back(host_path(root_));
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }

    std::string simhost_, plugin_;
    fs::path root_;
    LoopbackSocket receiver_;
    int plugin_port_ = 0;
};

std::vector<nlohmann::json> parse_all(const std::vector<std::string>& datagrams) {
    std::vector<nlohmann::json> out;
    for (const std::string& d : datagrams) out.push_back(nlohmann::json::parse(d));
    return out;
}

TEST_F(EndToEnd, ControlledRunSendsOneMessagePerTick) {
    write_config("rate_hz = 20\n");
    HostProcess host(host_command({"--control"}), std::chrono::seconds(60));
    ASSERT_TRUE(host.running());

    HostProcess::Reply start = host.send("start");
    EXPECT_EQ(start.answer, "= 1");
    EXPECT_THAT(start.log,
                ElementsAre(using_config_line(), kEnvelopeValuesLine,
                            "[Corvisk] UDP telemetry destination 127.0.0.1:" + std::to_string(receiver_.port()) +
                                " at 20 Hz; beacon listening disabled.",
                            "[Corvisk] Telemetry: to 127.0.0.1:" + std::to_string(receiver_.port()) +
                                " at 20 Hz; tablets cannot announce themselves or send commands while "
                                "listen_for_beacons is off.",
                            "[Corvisk] iPad display uses the SR22 aircraft attachment with a custom avionics texture.",
                            "[Corvisk] Plugin started."));
    EXPECT_EQ(host.send("enable").answer.substr(0, 1), "=");
    HostProcess::Reply run = host.send("run 1");
    ASSERT_EQ(run.answer.substr(0, 2), "= ");
    const int ticks = std::stoi(run.answer.substr(2));
    EXPECT_GE(ticks, 20);
    EXPECT_LE(ticks, 21);

    std::vector<nlohmann::json> messages = parse_all(receiver_.drain_bytes());
    ASSERT_EQ(static_cast<int>(messages.size()), ticks);
    for (int i = 0; i < ticks; ++i) {
        EXPECT_EQ(messages[i]["sequence"], i + 1);
        EXPECT_EQ(messages[i]["source"], "xplane-plugin");
        EXPECT_EQ(messages[i]["fields"].size(), 35u);
    }
    EXPECT_TRUE(messages.back()["latitude"].is_number());

    HostProcess::Reply stop = host.send("stop");
    EXPECT_THAT(stop.log, ElementsAre("[Corvisk] Plugin stopped."));
    EXPECT_EQ(host.finish(), 0);
}

TEST_F(EndToEnd, RealTimeRunStreamsAtTheConfiguredRate) {
    write_config("rate_hz = 10\n");
    HostProcess host(host_command({"--seconds", "3"}), std::chrono::seconds(60));
    ASSERT_TRUE(host.running());
    std::vector<std::string> log;
    std::vector<std::string> datagrams;
    // Receive while the host runs; it exits by itself after its three seconds.
    std::thread reader([&] { datagrams = receiver_.drain_bytes(std::chrono::milliseconds(3000)); });
    int exit_code = host.wait_for_exit(&log, std::chrono::seconds(90));
    reader.join();
    EXPECT_EQ(exit_code, 0) << host.stderr_text();
    EXPECT_THAT(
        log,
        ElementsAre(using_config_line(), kEnvelopeValuesLine,
                    "[Corvisk] UDP telemetry destination 127.0.0.1:" + std::to_string(receiver_.port()) +
                        " at 10 Hz; beacon listening disabled.",
                    "[Corvisk] Telemetry: to 127.0.0.1:" + std::to_string(receiver_.port()) +
                        " at 10 Hz; tablets cannot announce themselves or send commands while "
                        "listen_for_beacons is off.",
                    "[Corvisk] iPad display uses the SR22 aircraft attachment with a custom avionics texture.",
                    "[Corvisk] Plugin started.", ::testing::StartsWith("[Corvisk] Simulator visibility sources: API="),
                    "[Corvisk] Plugin stopped."));
    // Ten a second for three seconds; the host's scheduling, not the plug-in, may lose a few.
    EXPECT_GE(datagrams.size(), 24u);
    EXPECT_LE(datagrams.size(), 32u);
    std::vector<nlohmann::json> messages = parse_all(datagrams);
    for (std::size_t i = 1; i < messages.size(); ++i)
        EXPECT_EQ(messages[i]["sequence"].get<int>(), messages[i - 1]["sequence"].get<int>() + 1);
}

TEST_F(EndToEnd, BeaconRegistersAndTelemetryGoesToTheNamedPortUntilSilenceExpiresIt) {
    write_listening_config("client_timeout_seconds = 10\n");
    HostProcess host(host_command({"--control"}), std::chrono::seconds(60));
    start_controlled(host);
    LoopbackSocket ipad;
    ASSERT_TRUE(ipad.send_to(plugin_port_,
                             R"({"type":"corvisk.beacon","telemetry_port":)" + std::to_string(receiver_.port()) + "}"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    HostProcess::Reply run = host.send("run 1");
    EXPECT_THAT(
        run.log,
        ElementsAre("[Corvisk] Discovered iPad telemetry client 127.0.0.1:" + std::to_string(receiver_.port()) + ".",
                    ::testing::StartsWith("[Corvisk] Simulator visibility sources: API=")));
    std::vector<Datagram> telemetry = receiver_.drain();
    ASSERT_EQ(telemetry.size(), 20u);
    EXPECT_EQ(telemetry.front().from_port, plugin_port_) << "telemetry comes from the port the iPad talks to";
    EXPECT_TRUE(ipad.drain(std::chrono::milliseconds(100)).empty()) << "the beacon's source port gets nothing";

    // Silent for more than the timeout (virtual time): expired, and telemetry stops.
    HostProcess::Reply silence = host.send("run 10.5");
    EXPECT_THAT(
        silence.log,
        ElementsAre("[Corvisk] iPad telemetry client timed out 127.0.0.1:" + std::to_string(receiver_.port()) + "."));
    receiver_.drain(std::chrono::milliseconds(300));
    host.send("run 1");
    EXPECT_TRUE(receiver_.drain(std::chrono::milliseconds(300)).empty());
    EXPECT_EQ(host.finish(), 0);
}

TEST_F(EndToEnd, FlightGuidanceIsAcknowledgedFromThePluginPort) {
    write_listening_config();
    HostProcess host(host_command({"--control", "--profile", "xp12"}), std::chrono::seconds(60));
    start_controlled(host);
    LoopbackSocket app;
    ASSERT_TRUE(app.send_to(plugin_port_, R"({"type":"corvisk.sim.set_flight_guidance","altitudePreselectFt":6500,)"
                                          R"("targetSpeedKias":91,"verticalMode":"flc","source":"e2e"})"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    HostProcess::Reply tick = host.send("tick");
    EXPECT_THAT(tick.log, ::testing::Contains(::testing::StartsWith("[Corvisk] Flight guidance set:")));
    std::vector<Datagram> answers = app.drain();
    ASSERT_FALSE(answers.empty());
    EXPECT_EQ(answers.front().from_port, plugin_port_);
    nlohmann::json ack = nlohmann::json::parse(answers.front().bytes);
    EXPECT_EQ(ack["type"], "corvisk.sim.command_ack");
    EXPECT_EQ(ack["ok"], true);
    EXPECT_EQ(ack["detail"], "Flight guidance set: flight director on, 6500 ft, FLC 91 KIAS from e2e.");
    // The sender now receives telemetry on its source port.
    host.send("tick");
    std::vector<Datagram> after = app.drain();
    ASSERT_FALSE(after.empty());
    EXPECT_TRUE(nlohmann::json::parse(after.back().bytes).contains("sequence"));
    EXPECT_EQ(host.send("get sim/cockpit2/autopilot/altitude_dial_ft").answer, "= 6500");
    EXPECT_EQ(host.finish(), 0);
}

// Every X-Plane 12 release loads the very binary we ship and streams telemetry; each missing newer
// function is named once at start and switches off only its feature.
TEST_F(EndToEnd, EveryXPlane12ReleaseLoadsThePlugInAndGetsTelemetry) {
    struct Case {
        const char* version;
        bool query, fms, weather_set;
    };
    for (const Case& c : {Case{"12.00", false, false, false}, Case{"12.04", true, false, false},
                          Case{"12.1", true, true, false}, Case{"12.3", true, true, true},
                          Case{"12.4", true, true, true}}) {
        SCOPED_TRACE(c.version);
        write_config("rate_hz = 20\n");
        HostProcess host(host_command({"--control", "--xplane-version", c.version}), std::chrono::seconds(60));
        ASSERT_TRUE(host.running());
        HostProcess::Reply start = host.send("start");
        ASSERT_EQ(start.answer, "= 1") << host.stderr_text();
        auto said = [&](const std::string& function) {
            return std::find(start.log.begin(), start.log.end(),
                             "[Corvisk] " + function + " is not available in this X-Plane; " +
                                 (function == "XPLMGetWeatherAtLocation" ? "the weather readback"
                                  : function == "XPLMLoadFMSFlightPlan"  ? "loading flight plans into the FMS"
                                                                         : "applying METAR and radar weather") +
                                 " is switched off.") != start.log.end();
        };
        EXPECT_EQ(said("XPLMGetWeatherAtLocation"), !c.query);
        EXPECT_EQ(said("XPLMLoadFMSFlightPlan"), !c.fms);
        EXPECT_EQ(said("XPLMBeginWeatherUpdate"), !c.weather_set);
        host.send("enable");
        receiver_.drain_bytes();
        host.send("run 1.1");
        std::vector<nlohmann::json> messages = parse_all(receiver_.drain_bytes());
        ASSERT_GE(messages.size(), 20u);
        EXPECT_TRUE(messages.back()["latitude"].is_number());
        EXPECT_TRUE(messages.back()["weather"].is_object());
        EXPECT_EQ(host.send("violations").answer, "= 0");
        EXPECT_EQ(host.finish(), 0);
    }
}

// The autopilot's mode commands are panel buttons: a second request must not switch off the FLC,
// heading and altitude modes the first one engaged. The speed goes to the knots dial, the heading
// from mag_psi (X-Plane 12's magnetic heading; magpsi reads a few degrees off there).
TEST_F(EndToEnd, RepeatedGuidanceLeavesTheModesEngaged) {
    write_listening_config();
    HostProcess host(host_command({"--control"}), std::chrono::seconds(60));
    start_controlled(host);
    ASSERT_EQ(host.send("set sim/cockpit2/autopilot/airspeed_is_mach 1").answer, "= 1");
    const std::string magnetic = host.send("get sim/flightmodel/position/mag_psi").answer;
    LoopbackSocket app;
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(app.send_to(plugin_port_,
                                R"({"type":"corvisk.sim.set_flight_guidance","altitudePreselectFt":6500,)"
                                R"("targetSpeedKias":91,"verticalMode":"flc","headingMode":"heading",)"
                                R"("headingDegrees":120})"));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        host.send("tick");
        std::vector<Datagram> answers = app.drain();
        ASSERT_FALSE(answers.empty());
        EXPECT_EQ(nlohmann::json::parse(answers.front().bytes)["ok"], true);
    }
    EXPECT_EQ(host.send("get sim/cockpit2/autopilot/speed_status").answer, "= 2");
    EXPECT_EQ(host.send("get sim/cockpit2/autopilot/heading_status").answer, "= 2");
    EXPECT_EQ(host.send("get sim/cockpit2/autopilot/altitude_hold_armed").answer, "= 1");
    EXPECT_EQ(host.send("commands").answer,
              "= sim/autopilot/altitude_arm 1;sim/autopilot/heading 1;sim/autopilot/level_change 1");
    EXPECT_EQ(host.send("get sim/cockpit2/autopilot/airspeed_dial_kts").answer, "= 91");
    EXPECT_EQ(host.send("get sim/cockpit2/autopilot/heading_dial_deg_mag_pilot").answer, magnetic);
    EXPECT_EQ(host.send("violations").answer, "= 0");
    EXPECT_EQ(host.finish(), 0);
}

// A final approach whose distance would compute no place at all (1e306 nm overflows the
// great-circle step into NaN) is refused before anything reaches the simulator.
TEST_F(EndToEnd, AFinalApproachThatComputesNoPlaceIsRefusedWithNothingWritten) {
    write_listening_config();
    HostProcess host(host_command({"--control"}), std::chrono::seconds(60));
    start_controlled(host);
    const std::string latitude_before = host.send("get sim/flightmodel/position/latitude").answer;
    LoopbackSocket app;
    ASSERT_TRUE(app.send_to(plugin_port_,
                            R"({"type":"corvisk.sim.setup_final","runwayHeadingDeg":310,"thresholdLatitude":37.4611,)"
                            R"("thresholdLongitude":-122.115,"distanceNm":1e306,"altitudeAglFt":500})"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    HostProcess::Reply tick = host.send("tick");
    EXPECT_THAT(tick.log, ::testing::Not(::testing::Contains(::testing::HasSubstr("Set final approach"))));
    std::vector<Datagram> answers = app.drain();
    ASSERT_FALSE(answers.empty());
    nlohmann::json ack = nlohmann::json::parse(answers.front().bytes);
    EXPECT_EQ(ack["ok"], false);
    EXPECT_EQ(ack["detail"], "Final approach distance is out of range.");
    EXPECT_EQ(host.send("placed").answer, "! none");
    EXPECT_EQ(host.send("get sim/flightmodel/position/latitude").answer, latitude_before);
    EXPECT_EQ(host.send("violations").answer, "= 0");
    EXPECT_EQ(host.finish(), 0);
}

// An X-Plane 12 release older than every newer SDK function still loads the very binary we ship:
// each missing function is named once at start, and telemetry and the commands that need none of
// them go on.
TEST_F(EndToEnd, WithoutTheNewerFunctionsThePluginStillStreamsAndAnswers) {
    const std::vector<std::string> newer = {"XPLMCountFMSFlightPlanEntries",
                                            "XPLMGetDisplayedFMSFlightPlanEntry",
                                            "XPLMGetDestinationFMSFlightPlanEntry",
                                            "XPLMSetDisplayedFMSFlightPlanEntry",
                                            "XPLMSetDestinationFMSFlightPlanEntry",
                                            "XPLMSetDirectToFMSFlightPlanEntry",
                                            "XPLMGetFMSFlightPlanEntryInfo",
                                            "XPLMSetFMSFlightPlanEntryInfo",
                                            "XPLMSetFMSFlightPlanEntryLatLon",
                                            "XPLMSetFMSFlightPlanEntryLatLonWithId",
                                            "XPLMClearFMSFlightPlanEntry",
                                            "XPLMLoadFMSFlightPlan",
                                            "XPLMSaveFMSFlightPlan",
                                            "XPLMBeginWeatherUpdate",
                                            "XPLMEndWeatherUpdate",
                                            "XPLMSetWeatherAtLocation",
                                            "XPLMSetWeatherAtAirport",
                                            "XPLMCreateAvionicsEx",
                                            "XPLMDestroyAvionics",
                                            "XPLMIsAvionicsBound",
                                            "XPLMAvionicsNeedsDrawing"};
    std::vector<std::string> args = {"--control", "--profile", "xp12"};
    for (const std::string& name : newer) {
        args.push_back("--without-function");
        args.push_back(name);
    }
    write_listening_config();
    HostProcess host(host_command(args), std::chrono::seconds(60));
    ASSERT_TRUE(host.running());
    HostProcess::Reply start = host.send("start");
    ASSERT_EQ(start.answer, "= 1") << host.stderr_text();
    std::vector<std::string> missing;
    for (const std::string& line : start.log)
        if (line.find(" is not available in this X-Plane; ") != std::string::npos) missing.push_back(line);
    ASSERT_EQ(missing.size(), newer.size());
    for (std::size_t i = 0; i < newer.size(); ++i)
        EXPECT_EQ(missing[i].rfind("[Corvisk] " + newer[i] + " is not available in this X-Plane; ", 0), 0u)
            << missing[i];
    EXPECT_THAT(start.log, ::testing::Contains("[Corvisk] Plugin started."));
    ASSERT_EQ(host.send("enable").answer.substr(0, 1), "=");

    LoopbackSocket app;
    ASSERT_TRUE(app.send_to(plugin_port_, R"({"type":"corvisk.sim.set_flight_guidance","altitudePreselectFt":6500,)"
                                          R"("targetSpeedKias":91,"verticalMode":"flc","source":"old sim"})"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    host.send("tick");
    host.send("tick");
    std::vector<Datagram> answers = app.drain();
    ASSERT_GE(answers.size(), 2u) << "an acknowledgement, then telemetry";
    EXPECT_EQ(nlohmann::json::parse(answers.front().bytes)["ok"], true);
    EXPECT_TRUE(nlohmann::json::parse(answers.back().bytes).contains("sequence"));
    EXPECT_EQ(host.finish(), 0);
}

// Thirty-two greedy sockets on one address, beaconing every 5 seconds, once kept every real tablet
// from getting telemetry. One address now holds at most four clients, so a tablet that beacons as
// the app does (every 2 seconds) receives telemetry every second of the storm.
TEST_F(EndToEnd, AStormOfGreedySocketsCannotLockATabletOut) {
    write_listening_config();
    HostProcess host(host_command({"--control"}), std::chrono::seconds(120));
    start_controlled(host);
    std::vector<platform::UdpSocket> greedy;
    for (int i = 0; i < 32; ++i) {
        platform::UdpSocket socket = platform::UdpSocket::open();
        ASSERT_TRUE(socket.bind({platform::host_to_net32(0x7F000002), 0})) << "127.0.0.2 is a loopback address";
        greedy.push_back(std::move(socket));
    }
    const platform::Ipv4Address plugin{platform::host_to_net32(0x7F000001),
                                       platform::host_to_net16(static_cast<std::uint16_t>(plugin_port_))};
    LoopbackSocket tablet;
    const std::string tablet_beacon =
        R"({"type": "corvisk.beacon", "telemetry_port": )" + std::to_string(tablet.port()) + "}";
    for (int second = 0; second < 16; ++second) {
        if (second % 5 == 0) {
            for (const platform::UdpSocket& socket : greedy) {
                const std::string beacon = R"({"type":"corvisk.beacon","telemetry_port":)" +
                                           std::to_string(platform::net_to_host16(socket.local_address()->port_be)) +
                                           "}";
                socket.send_to(beacon.data(), beacon.size(), plugin);
            }
        }
        if (second % 2 == 1) {
            ASSERT_TRUE(tablet.send_to(plugin_port_, tablet_beacon));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(host.send("run 1").answer.substr(0, 1), "=");
        const std::vector<std::string> received = tablet.drain_bytes(std::chrono::milliseconds(150));
        if (second >= 1) {
            EXPECT_GE(received.size(), 10u) << "second " << second << ": the tablet must get telemetry";
        }
    }
    EXPECT_EQ(host.finish(), 0);
}

// Another thread floods the plug-in's port with valid commands while the simulator runs; each
// tick must still return, so "run" answers while the flood is going on.
// A route into the FMS from the app, with the simulator's navigation data loaded from the fixture:
// first without an approach (entries written one by one), then with a published approach whose
// legs the simulator builds a few frames later, so the direct-to and altitude targets wait for them.
TEST_F(EndToEnd, RoutesLoadIntoTheFmsAndQueuedGuidanceWaitsForTheProcedure) {
    write_listening_config();
    const std::string navdata = prepare_navdata();
    ASSERT_FALSE(navdata.empty()) << "no navigation fixture at '" << env("CORVISK_E2E_NAVDATA") << "'";
    HostProcess host(host_command({"--control", "--navdata", navdata}), std::chrono::seconds(60));
    start_controlled(host);
    LoopbackSocket app;

    const std::string route = R"({"type":"corvisk.sim.load_flight_plan","waypoints":[)"
                              R"({"id":"KSEA","latitude":47.449,"longitude":-122.309,"type":"airport"},)"
                              R"({"id":"SEA","latitude":47.435,"longitude":-122.31,"type":"vor"},)"
                              R"({"id":"WP1","latitude":47.25,"longitude":-122.5,"type":"coordinate"},)"
                              R"({"id":"KPDX","latitude":45.588,"longitude":-122.597,"type":"airport"}]})";
    ASSERT_TRUE(app.send_to(plugin_port_, route));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string direct_summary =
        "Loaded Corvisk route: 4 waypoints into the primary FMS (3 matched X-Plane navdata, 1 retained as named "
        "coordinates: WP1). Guidance was not activated.";
    HostProcess::Reply tick = host.send("tick");
    EXPECT_THAT(tick.log, ::testing::Contains("[Corvisk] " + direct_summary));
    std::vector<Datagram> answers = app.drain();
    ASSERT_FALSE(answers.empty());
    nlohmann::json ack = nlohmann::json::parse(answers.front().bytes);
    EXPECT_EQ(ack["ok"], true);
    EXPECT_EQ(ack["detail"], direct_summary);
    EXPECT_EQ(host.send("fms 0").answer,
              "= 4;airport KSEA 0 0 47.449000 -122.309000;vor SEA 5 0 47.435000 -122.310000;"
              "latlon WP1 -1 0 47.250000 -122.500000;airport KPDX 4 0 45.588000 -122.597000");

    const std::string with_approach =
        R"({"type":"corvisk.sim.load_flight_plan","waypoints":[)"
        R"({"id":"KSEA","latitude":47.449,"longitude":-122.309,"type":"airport"},)"
        R"({"id":"SEA","latitude":47.435,"longitude":-122.31,"type":"vor"},)"
        R"({"id":"KPDX","latitude":45.588,"longitude":-122.597,"type":"airport"}],)"
        R"("approachAirport":"KPDX","approachProcedure":"I10R","approachRunway":"RW10R",)"
        R"("approachAltitudeConstraints":[{"id":"RIVRS","latitude":45.66,"longitude":-122.836,"altitudeFt":3000},)"
        R"({"id":"DUKKS","latitude":45.629,"longitude":-122.738,"altitudeFt":2200,"restriction":"at"}],)"
        R"("directToIdentifier":"DUKKS","directToLatitude":45.629,"directToLongitude":-122.738})";
    app.drain(std::chrono::milliseconds(50));
    ASSERT_TRUE(app.send_to(plugin_port_, with_approach));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string approach_summary =
        "Loaded Corvisk route: 3 waypoints into the primary FMS with I10R. Queued 2 published VNAV altitude targets. "
        "Direct-to DUKKS queued until the simulator procedure plan resolves.";
    std::vector<std::string> log = host.send("tick").log;
    ack = nlohmann::json();
    for (const Datagram& d : app.drain()) {
        nlohmann::json message = nlohmann::json::parse(d.bytes);
        if (message.value("type", "") == "corvisk.sim.command_ack") ack = message;
    }
    EXPECT_EQ(ack["ok"], true);
    EXPECT_EQ(ack["detail"], approach_summary);

    // The procedure's legs are built on the third flight-loop call after the load.
    EXPECT_EQ(host.send("fms 2").answer, "= 0");
    for (int call = 1; call <= 2; ++call) {
        host.send("tick");
        EXPECT_EQ(host.send("fms 2").answer, "= 0") << "after call " << call;
    }
    for (const std::string& line : host.send("tick").log) log.push_back(line);
    EXPECT_EQ(host.send("fms 2").answer,
              "= 2;fix RIVRS 14 0 45.660000 -122.836000;fix DUKKS 15 0 45.629000 -122.738000");
    EXPECT_EQ(host.send("fms-index 2").answer, "= displayed=0 destination=0 direct=-1");

    // Not before a second after the load, the time the simulator takes to resolve the references
    // of a changed plan, does the queued guidance look; then it finds them.
    for (const std::string& line : host.send("run 0.95").log) log.push_back(line);
    EXPECT_EQ(host.send("fms-index 2").answer, "= displayed=0 destination=0 direct=-1");
    for (const std::string& line : host.send("run 0.3").log) log.push_back(line);
    EXPECT_EQ(host.send("fms-index 2").answer, "= displayed=1 destination=1 direct=1");
    EXPECT_EQ(host.send("fms 2").answer,
              "= 2;fix RIVRS 14 3000 45.660000 -122.836000;fix DUKKS 15 2200 45.629000 -122.738000");
    std::vector<std::string> ours;
    for (const std::string& line : log)
        if (line.find("telemetry client") == std::string::npos) ours.push_back(line);
    EXPECT_THAT(ours, ElementsAre("[Corvisk] " + approach_summary,
                                  "[Corvisk] Activated simulator direct-to DUKKS after procedure import."));
    EXPECT_EQ(host.finish(), 0);
}

// Against a database of a real one's size, at the plug-in's fastest and a slow rate: SEA is the
// Seattle VOR though KSEA is nearer the point given; an approach to KPDX on a route that ends at
// the BTG VOR is accepted; queued guidance waits a second of simulator time.
class EndToEndRate : public EndToEnd, public ::testing::WithParamInterface<int> {};

TEST_P(EndToEndRate, ExactNavaidsApproachOffTheRouteEndAndASecondsWait) {
    write_listening_config("rate_hz = " + std::to_string(GetParam()) + "\n");
    const std::string navdata = prepare_navdata();
    ASSERT_FALSE(navdata.empty()) << "no navigation fixture at '" << env("CORVISK_E2E_NAVDATA") << "'";
    HostProcess host(host_command({"--control", "--navdata", navdata, "--navdata-size", "20000"}),
                     std::chrono::seconds(60));
    start_controlled(host);
    LoopbackSocket app;
    auto ack_of = [&]() {
        nlohmann::json ack;
        for (const Datagram& d : app.drain()) {
            nlohmann::json message = nlohmann::json::parse(d.bytes);
            if (message.value("type", "") == "corvisk.sim.command_ack") ack = message;
        }
        return ack;
    };

    ASSERT_TRUE(app.send_to(plugin_port_,
                            R"({"type":"corvisk.sim.load_flight_plan","waypoints":[)"
                            R"({"id":"KSEA","latitude":47.449,"longitude":-122.309,"type":"airport"},)"
                            R"({"id":"SEA","latitude":47.449,"longitude":-122.309,"type":"vor"},)"
                            R"({"id":"KPDX","latitude":45.588,"longitude":-122.597,"type":"airport"}]})"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The lookups against 20,000 entries may take more than one tick's share of the frame.
    nlohmann::json route_ack;
    for (int tick = 0; tick < 200 && route_ack.is_null(); ++tick) {
        host.send("tick");
        route_ack = ack_of();
    }
    EXPECT_EQ(route_ack["ok"], true);
    EXPECT_EQ(host.send("fms 0").answer,
              "= 3;airport KSEA 0 0 47.449000 -122.309000;vor SEA 5 0 47.435000 -122.310000;"
              "airport KPDX 4 0 45.588000 -122.597000");

    ASSERT_TRUE(app.send_to(plugin_port_,
                            R"({"type":"corvisk.sim.load_flight_plan","waypoints":[)"
                            R"({"id":"KSEA","latitude":47.449,"longitude":-122.309,"type":"airport"},)"
                            R"({"id":"BTG","latitude":45.748,"longitude":-122.592,"type":"vor"}],)"
                            R"("approachAirport":"KPDX","approachProcedure":"I10R","approachRunway":"RW10R",)"
                            R"("approachAltitudeConstraints":[{"id":"DUKKS","latitude":45.629,"longitude":-122.738,)"
                            R"("altitudeFt":2200}],)"
                            R"("directToIdentifier":"DUKKS","directToLatitude":45.629,"directToLongitude":-122.738})"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    host.send("tick");
    const nlohmann::json ack = ack_of();
    EXPECT_EQ(ack["ok"], true) << ack.dump();
    EXPECT_THAT(host.send("fms-text").answer, ::testing::HasSubstr("ADES KPDX\\nDESRWY RW10R\\nAPP I10R\\n"));

    host.send("run 0.95");
    EXPECT_EQ(host.send("fms 2").answer,
              "= 2;fix RIVRS 14 0 45.660000 -122.836000;fix DUKKS 15 0 45.629000 -122.738000");
    EXPECT_EQ(host.send("fms-index 2").answer, "= displayed=0 destination=0 direct=-1");
    host.send("run 1.5");
    EXPECT_EQ(host.send("fms-index 2").answer, "= displayed=1 destination=1 direct=1");
    EXPECT_EQ(host.send("fms 2").answer,
              "= 2;fix RIVRS 14 0 45.660000 -122.836000;fix DUKKS 15 2200 45.629000 -122.738000");
    EXPECT_EQ(host.finish(), 0);
}

// A pilot's route survives an approach the simulator refuses, and a request ID carrying a line
// feed cannot forge a line in the simulator's log.
TEST_F(EndToEnd, ARefusedApproachKeepsTheRouteAndNoLineIsForged) {
    write_listening_config();
    const std::string navdata = prepare_navdata();
    ASSERT_FALSE(navdata.empty()) << "no navigation fixture at '" << env("CORVISK_E2E_NAVDATA") << "'";
    HostProcess host(host_command({"--control", "--navdata", navdata}), std::chrono::seconds(60));
    start_controlled(host);
    LoopbackSocket app;
    auto answer = [&](const std::string& datagram, std::vector<std::string>* log = nullptr) {
        EXPECT_TRUE(app.send_to(plugin_port_, datagram));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (int tick = 0; tick < 100; ++tick) {
            HostProcess::Reply reply = host.send("tick");
            if (log) log->insert(log->end(), reply.log.begin(), reply.log.end());
            for (const Datagram& d : app.drain()) {
                nlohmann::json message = nlohmann::json::parse(d.bytes);
                if (message.value("type", "") == "corvisk.sim.command_ack") return message;
            }
        }
        return nlohmann::json();
    };

    const nlohmann::json loaded = answer(
        R"({"type":"corvisk.sim.load_flight_plan","waypoints":[)"
        R"({"id":"KSEA","latitude":47.449,"longitude":-122.309,"type":"airport"},)"
        R"({"id":"SEA","latitude":47.435,"longitude":-122.31,"type":"vor"},)"
        R"({"id":"KPDX","latitude":45.588,"longitude":-122.597,"type":"airport"}]})");
    EXPECT_EQ(loaded["ok"], true) << loaded.dump();
    const std::string route = host.send("fms 0").answer;
    ASSERT_EQ(route.substr(0, 4), "= 3;");

    const nlohmann::json refused = answer(
        R"({"type":"corvisk.sim.load_flight_plan","waypoints":[)"
        R"({"id":"KSEA","latitude":47.449,"longitude":-122.309,"type":"airport"},)"
        R"({"id":"KPDX","latitude":45.588,"longitude":-122.597,"type":"airport"}],)"
        R"("approachAirport":"KPDX","approachProcedure":"I99X","approachRunway":"RW10R"})");
    EXPECT_EQ(refused["ok"], false);
    EXPECT_EQ(refused["detail"],
              "X-Plane did not accept I99X for KPDX. Confirm the simulator AIRAC contains this published approach. "
              "The earlier flight plan was kept.");
    EXPECT_EQ(host.send("fms 0").answer, route);

    std::vector<std::string> log;
    const nlohmann::json forced =
        answer(R"({"type":"corvisk.sim.force_weather_update","requestID":"wx\n[Corvisk] Plugin stopped."})", &log);
    EXPECT_EQ(forced["ok"], true);
    EXPECT_THAT(log, ::testing::Not(::testing::Contains("[Corvisk] Plugin stopped.")));
    EXPECT_THAT(log, ::testing::Contains(::testing::HasSubstr("for request wx\\n[Corvisk] Plugin stopped..")));
    EXPECT_EQ(host.send("violations").answer, "= 0");
    EXPECT_EQ(host.finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rates, EndToEndRate, ::testing::Values(60, 5),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "Hz"; });

// Weather from the app: a METAR sync reaches the simulator's weather engine and comes back in the
// telemetry's weather block; a radar frame with the aircraft inside a level-4 cell writes the
// weather at the aircraft and says so in the log, in order.
TEST_F(EndToEnd, WeatherReachesTheSimulatorAndComesBackInTheTelemetry) {
    write_listening_config();
    HostProcess host(host_command({"--control"}), std::chrono::seconds(60));
    start_controlled(host);
    LoopbackSocket app;
    ASSERT_TRUE(app.send_to(plugin_port_,
                            R"({"type":"corvisk.sim.weather_sync","airportIdentifier":"KSFO","altimeter_in_hg":29.92,)"
                            R"("wind_direction_deg_true":270,"wind_speed_kt":12,"temperature_c":15,"dewpoint_c":10,)"
                            R"("visibility_sm":10,"precipitation_ratio":0})"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string detail =
        "Queued smooth Corvisk METAR weather sync altimeter 29.92 inHg, wind 270 at 12 kt, temp 15 C, precip 0%. "
        "Transition targets: 10 over 45 seconds.";
    HostProcess::Reply tick = host.send("tick");
    EXPECT_THAT(tick.log, ::testing::Contains("[Corvisk] Applied Corvisk METAR airport weather at KSFO."));
    EXPECT_THAT(tick.log, ::testing::Contains("[Corvisk] " + detail));
    nlohmann::json ack;
    for (const Datagram& d : app.drain()) {
        nlohmann::json message = nlohmann::json::parse(d.bytes);
        if (message.value("type", "") == "corvisk.sim.command_ack") ack = message;
    }
    EXPECT_EQ(ack["ok"], true);
    EXPECT_EQ(ack["detail"], detail);

    const std::string update = host.send("weather-update -1").answer;
    ASSERT_EQ(update.substr(0, 2), "= ");
    nlohmann::json reports = nlohmann::json::parse(update.substr(2))["reports"];
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[1]["kind"], "airport");
    EXPECT_EQ(reports[1]["airport"], "KSFO");
    EXPECT_EQ(reports[1]["info"]["temperature_alt"], 15);
    EXPECT_EQ(reports[1]["info"]["radius_nm"], 30);

    // A second later the readback has the weather the simulator now has at the aircraft.
    host.send("run 1.1");
    app.drain();
    host.send("tick");
    nlohmann::json weather;
    for (const Datagram& d : app.drain()) {
        nlohmann::json message = nlohmann::json::parse(d.bytes);
        if (message.contains("weather")) weather = message["weather"];
    }
    ASSERT_TRUE(weather.is_object());
    EXPECT_DOUBLE_EQ(weather["temperature_c"].get<double>(), 15.0);
    EXPECT_DOUBLE_EQ(weather["dewpoint_c"].get<double>(), 10.0);
    EXPECT_NEAR(weather["altimeter_in_hg"].get<double>(), 29.92, 1e-4);
    EXPECT_NEAR(weather["wind_direction_deg"].get<double>(), 270.0, 1e-6);
    EXPECT_NEAR(weather["wind_speed_kt"].get<double>(), 12.0, 1e-4);
    EXPECT_NEAR(weather["visibility_sm"].get<double>(), 10.0, 1e-6);

    // A level-4 cell around the aircraft, wherever the simulator has put it.
    const std::string latitude = host.send("get sim/flightmodel/position/latitude").answer.substr(2);
    const std::string longitude = host.send("get sim/flightmodel/position/longitude").answer.substr(2);
    ASSERT_TRUE(app.send_to(plugin_port_, R"({"type":"corvisk.sim.radar_weather_sync","radarFrameID":"e2e-1",)"
                                          R"("cells":[{"lat":)" +
                                              latitude + R"(,"lon":)" + longitude +
                                              R"(,"level":4,"radiusNm":10,"cloudBaseFtMSL":3000}]})"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<std::string> log = host.send("tick").log;
    std::vector<std::string> weather_lines;
    for (const std::string& line : log)
        if (line.find("radar") != std::string::npos) weather_lines.push_back(line);
    ASSERT_EQ(weather_lines.size(), 2u);
    EXPECT_EQ(weather_lines[0],
              "[Corvisk] Applied Tallowind environmental envelope once for new radar frame, visibility 1.0 sm, "
              "precipitation 82%, aircraft inside radar level 4.");
    EXPECT_THAT(weather_lines[1], ::testing::StartsWith("[Corvisk] Queued Corvisk radar/weather with 1 radar target "
                                                        "cell and 0 IR cloud fields."));
    EXPECT_EQ(host.send("get sim/weather/region/visibility_reported_sm").answer, "= 1");
    EXPECT_THAT(host.send("get sim/weather/region/cloud_coverage_percent").answer, ::testing::StartsWith("= 0.84,"));
    EXPECT_EQ(host.finish(), 0);
}

// A 1 KB file claiming a 65536 x 16384 picture (GDI+ would try to decode 4 GB of it and take the
// simulator down) is refused from its header, said once in the log, and not tried again.
TEST_F(EndToEnd, APictureClaimingAHugeSizeIsRefusedFromItsHeader) {
    write_config("ipad_display_enabled = true\n");
    const fs::path picture = root_ / "Resources/plugins/Corvisk/screen.png";
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\x01\0\0\0\0\x40\0\x08\x06\0\0\0", 29);
    std::ofstream(picture, std::ios::binary) << bytes << std::string(1000, '\0');
    HostProcess host(host_command({"--control", "--aircraft-binds-device", "Corvisk_iPad"}), std::chrono::seconds(60));
    start_controlled(host);
    HostProcess::Reply first = host.send("draw Corvisk_iPad");
    ASSERT_EQ(first.answer, "= ok") << host.stderr_text();
    // The path as the plug-in resolved it (its separators are the platform's own).
    const auto refused = ::testing::AllOf(::testing::StartsWith("[Corvisk] iPad screen picture at "),
                                          ::testing::EndsWith("screen.png is larger than 2048 pixels a side; it is not "
                                                              "shown."));
    EXPECT_THAT(first.log, ::testing::Contains(refused));
    HostProcess::Reply again = host.send("draw Corvisk_iPad");
    EXPECT_THAT(again.log, ::testing::Not(::testing::Contains(refused)));
    EXPECT_EQ(host.send("violations").answer, "= 0");
    EXPECT_EQ(host.finish(), 0);
}

// The virtual iPad as a pilot meets it: the companion's picture on the cockpit device, pixel for
// pixel, and a tap on it arriving at the companion's relay port as the exact pointer message. On
// Windows the drag then follows the system cursor beyond the screen's edge.
TEST_F(EndToEnd, TheTabletShowsTheCompanionsPictureAndATapReachesTheRelay) {
    LoopbackSocket relay;
    write_config("ipad_display_enabled = true\nipad_interaction_enabled = true\nipad_interaction_port = " +
                 std::to_string(relay.port()) + "\n");
    constexpr int kW = 960, kH = 666;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kW) * kH * 4);
    auto put = [&](int x, int y, std::array<std::uint8_t, 4> c) {
        std::copy(c.begin(), c.end(), rgba.begin() + (static_cast<std::ptrdiff_t>(y) * kW + x) * 4);
    };
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) put(x, y, {30, 60, 90, 255});
    put(0, 0, {255, 0, 0, 255});
    put(959, 0, {0, 255, 0, 255});
    put(0, 665, {0, 0, 255, 255});
    put(959, 665, {255, 255, 0, 255});
    put(480, 222, {10, 20, 30, 0});
    const fs::path picture = root_ / "Resources/plugins/Corvisk/screen.png";
    ASSERT_EQ(png::write_rgba_file(picture.string(), kW, kH, rgba), png::WriteResult::written);

    // The SR22 with the tablet attachment: its cockpit binds the device.
    HostProcess host(host_command({"--control", "--aircraft-binds-device", "Corvisk_iPad"}), std::chrono::seconds(60));
    start_controlled(host);
    EXPECT_EQ(host.send("avionics").answer, "= 1;Corvisk_iPad alive=1 bound=1 popup=0 redraws=1 draws=0");
    const fs::path capture = root_ / "capture.png";
    HostProcess::Reply draw = host.send("draw Corvisk_iPad " + host_path(capture));
    ASSERT_EQ(draw.answer, "= ok") << host.stderr_text();
    EXPECT_THAT(draw.log, ElementsAre("[Corvisk] iPad avionics screen first draw; source texture 960x666, "
                                      "viewport=(0,0,960,666), glError=0, bound=yes."));
    EXPECT_EQ(host.send("pixel 0 0").answer, "= 255,0,0,255");
    EXPECT_EQ(host.send("pixel 959 0").answer, "= 0,255,0,255");
    EXPECT_EQ(host.send("pixel 0 665").answer, "= 0,0,255,255");
    EXPECT_EQ(host.send("pixel 959 665").answer, "= 255,255,0,255");
    EXPECT_EQ(host.send("pixel 480 222").answer, "= 10,20,30,0");
    EXPECT_EQ(host.send("pixel 481 222").answer, "= 30,60,90,255");
    EXPECT_TRUE(fs::exists(capture));
    EXPECT_EQ(host.send("drawstate").answer, "= cull=0 scissor=1");

    HostProcess::Reply tap = host.send("touch Corvisk_iPad 100 600 1");
    EXPECT_EQ(tap.answer, "= 1");
    EXPECT_THAT(tap.log, ElementsAre("[Corvisk] Virtual iPad input touch down at 100,600."));
    EXPECT_THAT(relay.drain_bytes(std::chrono::milliseconds(300)),
                ElementsAre(R"({"type":"corvisk.input.pointer","version":2,"source":"xplane","sequence":1,)"
                            R"("gesture":"touch","phase":"down","pointerId":1,"contactCount":1,"x":0.104275,)"
                            R"("y":0.097744,"anchorX":0.104275,"anchorY":0.097744,"deltaX":0,"deltaY":0,)"
                            R"("normalizedDeltaX":0.000000,"normalizedDeltaY":0.000000,"screenWidth":960,)"
                            R"("screenHeight":666})"));

    if (under_wine()) {
        // The press above read the cursor wherever it was; press again with it at a known place,
        // then move it 1000 pixels right and 100 up: the drag follows the cursor, not the callback's
        // position, and stops at the screen's edge.
        ASSERT_EQ(host.send("cursor 200 500").answer, "= ok");
        host.send("touch Corvisk_iPad 100 600 1");
        ASSERT_EQ(host.send("cursor 1200 400").answer, "= ok");
        HostProcess::Reply drag = host.send("touch Corvisk_iPad 101 600 2");
        EXPECT_THAT(drag.log, ElementsAre("[Corvisk] Virtual iPad input touch move to 959,665 delta=859,-65 px."));
        HostProcess::Reply up = host.send("touch Corvisk_iPad 0 0 3");
        ASSERT_EQ(up.log.size(), 1u);
        EXPECT_THAT(up.log[0], ::testing::StartsWith("[Corvisk] Virtual iPad input touch up at 959,665 after "));
        std::vector<std::string> sent = relay.drain_bytes(std::chrono::milliseconds(300));
        ASSERT_EQ(sent.size(), 3u);
        EXPECT_THAT(sent[1], ::testing::HasSubstr(R"("phase":"move","pointerId":1,"contactCount":1,"x":1.000000,)"
                                                  R"("y":0.000000,"anchorX":0.104275,"anchorY":0.097744,)"
                                                  R"("deltaX":859,"deltaY":-65,)"));
    } else {
        EXPECT_EQ(host.send("cursor 200 500").answer, "! unsupported");
    }
    EXPECT_EQ(host.finish(), 0);
}

// In an aircraft without the tablet attachment (the stock ones) the pilot opens the iPad as a
// pop-up, from the Plugins menu or with the command bound to a key.
TEST_F(EndToEnd, WithoutTheAttachmentTheMenuAndTheCommandOpenTheTabletAsAPopup) {
    LoopbackSocket relay;
    write_config("ipad_display_enabled = true\nipad_interaction_enabled = true\nipad_interaction_port = " +
                 std::to_string(relay.port()) + "\n");
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(960) * 666 * 4, 0);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = 200;
        rgba[i + 3] = 255;
    }
    ASSERT_EQ(png::write_rgba_file((root_ / "Resources/plugins/Corvisk/screen.png").string(), 960, 666, rgba),
              png::WriteResult::written);

    HostProcess host(host_command({"--control"}), std::chrono::seconds(60));
    ASSERT_TRUE(host.running());
    HostProcess::Reply start = host.send("start");
    ASSERT_EQ(start.answer, "= 1") << host.stderr_text();
    EXPECT_THAT(start.log, Contains("[Corvisk] iPad display is not bound by this aircraft; open it from Plugins > "
                                    "Corvisk > Show iPad or the command corvisk/ipad/toggle."));
    ASSERT_EQ(host.send("enable").answer, "= 1");
    EXPECT_EQ(host.send("menus").answer, "= 1;Corvisk/Show iPad checked=0");
    EXPECT_EQ(host.send("draw Corvisk_iPad").answer, "! not shown");
    EXPECT_EQ(host.send("touch Corvisk_iPad 100 600 1").answer, "! not shown");

    EXPECT_EQ(host.send("menu-pick Corvisk/Show iPad").answer, "= ok");
    EXPECT_EQ(host.send("menus").answer, "= 1;Corvisk/Show iPad checked=1");
    EXPECT_EQ(host.send("avionics").answer, "= 1;Corvisk_iPad alive=1 bound=0 popup=1 redraws=2 draws=0");
    HostProcess::Reply draw = host.send("draw Corvisk_iPad");
    ASSERT_EQ(draw.answer, "= ok") << host.stderr_text();
    EXPECT_THAT(draw.log, ElementsAre("[Corvisk] iPad avionics screen first draw; source texture 960x666, "
                                      "viewport=(0,0,960,666), glError=0, bound=no."));
    EXPECT_EQ(host.send("pixel 10 10").answer, "= 200,0,0,255");
    EXPECT_EQ(host.send("touch Corvisk_iPad 100 600 1").answer, "= 1");
    EXPECT_EQ(relay.drain_bytes(std::chrono::milliseconds(300)).size(), 1u);

    // The command hides it again, and shows it again.
    EXPECT_EQ(host.send("fire corvisk/ipad/toggle").answer, "= ok");
    EXPECT_EQ(host.send("menus").answer, "= 1;Corvisk/Show iPad checked=0");
    EXPECT_EQ(host.send("draw Corvisk_iPad").answer, "! not shown");
    EXPECT_EQ(host.send("fire corvisk/ipad/toggle").answer, "= ok");
    EXPECT_EQ(host.send("draw Corvisk_iPad").answer, "= ok");

    ASSERT_EQ(host.send("stop").answer, "= ok");
    EXPECT_EQ(host.send("menus").answer, "= 0");
    EXPECT_EQ(host.finish(), 0);
}

TEST_F(EndToEnd, AFloodOfCommandsCannotStallTheSimulator) {
    write_listening_config();
    HostProcess host(host_command({"--control", "--profile", "xp12"}), std::chrono::seconds(60));
    start_controlled(host);
    std::atomic<bool> stop{false};
    std::atomic<bool> gave_up{false};
    std::atomic<long> sent{0};
    const int port = plugin_port_;
    std::thread flooder([&] {
        LoopbackSocket app;
        const auto cap = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        const std::string command = R"({"type":"corvisk.sim.set_flight_guidance","altitudePreselectFt":6500,)"
                                    R"("targetSpeedKias":91,"verticalMode":"flc"})";
        while (!stop) {
            app.send_to(port, command);
            ++sent;
            if (std::chrono::steady_clock::now() > cap) {
                gave_up = true;
                break;
            }
        }
    });
    while (sent < 2000) std::this_thread::yield();
    HostProcess::Reply run = host.send("run 0.5");
    const bool flood_still_running = !gave_up;
    stop = true;
    flooder.join();
    EXPECT_EQ(run.answer, "= 10");
    EXPECT_TRUE(flood_still_running) << "the simulator only got its ticks back after the flood ended";
    EXPECT_EQ(host.finish(), 0);
}

}  // namespace
}  // namespace corvisk::testing
