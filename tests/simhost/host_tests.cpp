// corvisk-simhost as a child process: the control protocol, the switches and the real-time mode,
// driven with the probe plug-in built beside these tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "host_process.h"

namespace {

constexpr const char* kRoot = "/tmp/simhost-test-root";

// corvisk-simhost with the given arguments.
std::vector<std::string> host_argv(std::vector<std::string> args) {
    args.insert(args.begin(), SIMHOST_EXE);
    return args;
}

class HostProcess : public corvisk::testing::HostProcess {
public:
    explicit HostProcess(const std::vector<std::string>& args) : corvisk::testing::HostProcess(host_argv(args)) {}
};

std::vector<std::string> control_args(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--plugin", SIMHOST_PROBE, "--root", kRoot, "--control"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

using Lines = std::vector<std::string>;

TEST(SimhostControl, ScriptedSessionDrivesThePluginUnderTheVirtualClock) {
    HostProcess host(control_args());
    ASSERT_TRUE(host.running());

    HostProcess::Reply start = host.send("start");
    EXPECT_EQ(start.log, (Lines{"probe: start imports=40 root=/tmp/simhost-test-root/",
                                "probe: newer functions 22/22 missing=none imported=same"}));
    EXPECT_EQ(start.answer, "= 1");

    HostProcess::Reply enable = host.send("enable");
    EXPECT_EQ(enable.log, (Lines{"probe: enable"}));
    EXPECT_EQ(enable.answer, "= 1");

    HostProcess::Reply tick = host.send("tick");
    EXPECT_EQ(tick.log, (Lines{"probe: tick 1 elapsed=0.0000 clock=1000000000 lat=37.410500000"}));
    EXPECT_EQ(tick.answer, "= 0.25");

    EXPECT_EQ(host.send("advance 0.5").answer, "= 1500000000");

    // Overdue by 0.25 s: one call at once, then every 0.25 s until 2.5 s (exclusive).
    HostProcess::Reply run = host.send("run 1");
    EXPECT_EQ(run.answer, "= 4");
    ASSERT_EQ(run.log.size(), 4u);
    EXPECT_EQ(run.log[0].rfind("probe: tick 2 elapsed=0.5000 clock=1500000000 ", 0), 0u) << run.log[0];
    EXPECT_EQ(run.log[3].rfind("probe: tick 5 elapsed=0.2500 clock=2250000000 ", 0), 0u) << run.log[3];
    EXPECT_EQ(host.send("clock").answer, "= 2500000000");

    EXPECT_EQ(host.send("get sim/cockpit2/autopilot/flight_director_mode").answer, "= 5");
    EXPECT_EQ(host.send("commands").answer,
              "= sim/autopilot/altitude_arm 0;sim/autopilot/heading 5;sim/autopilot/level_change 0");
    EXPECT_EQ(host.send("placed").answer, "= 47.5,8.25,600,90,30");
    EXPECT_EQ(host.send("get sim/flightmodel/position/latitude").answer, "= 47.5");
    EXPECT_EQ(host.send("loop").answer, "= registered=1 registrations=1 unregistrations=0 interval=0.25 ticks=5");

    HostProcess::Reply quit = host.send("quit");
    EXPECT_EQ(quit.log, (Lines{"probe: disable", "probe: stop"}));
    EXPECT_EQ(quit.answer, "= ok");
    EXPECT_EQ(host.finish(), 0);
}

TEST(SimhostControl, DisableAndEnableReRegisterTheFlightLoop) {
    HostProcess host(control_args());
    host.send("start");
    host.send("enable");
    EXPECT_EQ(host.send("disable").answer, "= ok");
    EXPECT_EQ(host.send("run 1").answer, "= 0");
    EXPECT_EQ(host.send("tick").answer, "! no flight loop registered");
    host.send("enable");
    EXPECT_EQ(host.send("run 1").answer, "= 4");
    EXPECT_EQ(host.send("loop").answer, "= registered=1 registrations=2 unregistrations=1 interval=0.25 ticks=4");
    EXPECT_EQ(host.send("stop").log, (Lines{"probe: disable", "probe: stop"}));
    EXPECT_EQ(host.finish(), 0);
}

struct ErrorCase {
    const char* command;
    const char* answer;
};

class SimhostControlErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(SimhostControlErrors, AnswerWithAReasonAndKeepGoing) {
    HostProcess host(control_args());
    EXPECT_EQ(host.send(GetParam().command).answer, GetParam().answer);
    EXPECT_EQ(host.send("get sim/flightmodel/position/psi").answer, "= 300");  // still serving
    EXPECT_EQ(host.finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, SimhostControlErrors,
    ::testing::Values(ErrorCase{"fly", "! unknown command"}, ErrorCase{"get no/such/dataref", "! missing"},
                      ErrorCase{"get", "! usage: get PATH"}, ErrorCase{"set no/such/dataref 1", "! missing"},
                      ErrorCase{"set sim/flightmodel/position/psi north", "! bad number north"},
                      ErrorCase{"set sim/weather/region/cloud_base_msl_m 1,2,3,4",
                                "! wrong count: sim/weather/region/cloud_base_msl_m holds 3"},
                      ErrorCase{"tick", "! no flight loop registered"}, ErrorCase{"enable", "! not started"},
                      ErrorCase{"disable", "! not enabled"}, ErrorCase{"stop", "! not started"},
                      ErrorCase{"placed", "! none"}, ErrorCase{"advance -1", "! usage: advance SECONDS"},
                      ErrorCase{"run soon", "! usage: run SECONDS"}));

INSTANTIATE_TEST_SUITE_P(
    NavigationCommands, SimhostControlErrors,
    ::testing::Values(ErrorCase{"navaid vor SEA 47.4", "! usage: navaid TYPE ID LAT LON [freq=F] [NAME...]"},
                      ErrorCase{"navaid vortac SEA 47.4 -122.3", "! unknown type vortac"},
                      ErrorCase{"navaid vor SEA north -122.3", "! bad number north"},
                      ErrorCase{"navaid vor SEA 47.4 -190", "! longitude out of range -190"},
                      ErrorCase{"navaid vor SEA 47.4 -122.3 freq=x", "! bad frequency freq=x"},
                      ErrorCase{"navaid latlon P1 47.4 -122.3",
                                "! latlon points exist only in FMS plans, not in the database"},
                      ErrorCase{"procedure KSEA I16R RW16R -",
                                "! usage: procedure AIRPORT PROCEDURE RUNWAY TRANSITION|- FIX [FIX...]"},
                      ErrorCase{"procedure KSEA I16R RW16R - SEA", "! unknown airport KSEA"},
                      ErrorCase{"fms", "! usage: fms PLAN (0-5)"}, ErrorCase{"fms 6", "! usage: fms PLAN (0-5)"},
                      ErrorCase{"fms one", "! usage: fms PLAN (0-5)"},
                      ErrorCase{"fms-index -1", "! usage: fms-index PLAN (0-5)"},
                      ErrorCase{"fms-text 0", "! usage: fms-text"}));

// Without a device (the probe makes one only when its root asks for it).
INSTANTIATE_TEST_SUITE_P(
    AvionicsCommands, SimhostControlErrors,
    ::testing::Values(ErrorCase{"avionics 1", "! usage: avionics"}, ErrorCase{"draw", "! usage: draw ID [FILE.png]"},
                      ErrorCase{"draw Probe_Screen a.png b.png", "! usage: draw ID [FILE.png]"},
                      ErrorCase{"draw Probe_Screen", "! no device"}, ErrorCase{"pixel 0 0", "! no screen drawn"},
                      ErrorCase{"pixel 0", "! usage: pixel X Y"}, ErrorCase{"pixel x 0", "! usage: pixel X Y"},
                      ErrorCase{"drawstate", "! no screen drawn"}, ErrorCase{"drawstate 1", "! usage: drawstate"},
                      ErrorCase{"touch Probe_Screen 1 2 1", "! no device"},
                      ErrorCase{"touch Probe_Screen 1 2", "! usage: touch ID X Y STATUS"},
                      ErrorCase{"rtouch Probe_Screen 1 2 down", "! usage: rtouch ID X Y STATUS"},
                      ErrorCase{"scroll Probe_Screen 1 2 0", "! usage: scroll ID X Y WHEEL CLICKS"},
                      ErrorCase{"scroll Probe_Screen 1 2 0 -1", "! no device"},
                      ErrorCase{"brightness", "! usage: brightness ID"},
                      ErrorCase{"brightness Probe_Screen", "! no device"},
                      ErrorCase{"cursor 1", "! usage: cursor X Y"}));

// X-Plane resolves a Linux plug-in's directly linked simulator functions as it loads it.
TEST(SimhostRelease, APlugInLinkingAFunctionItsReleaseLacksDoesNotLoad) {
    struct Case {
        const char* version;
        bool loads;
    };
    for (const Case& c : {Case{"12.00", false}, Case{"12.1", false}, Case{"12.3", true}, Case{"12.4", true}}) {
        SCOPED_TRACE(c.version);
        HostProcess host({"--plugin", SIMHOST_NEWER_LINK_PROBE, "--root", kRoot, "--control", "--xplane-version",
                          c.version});
        if (c.loads) {
            EXPECT_EQ(host.send("start").answer, "= 1");
            EXPECT_EQ(host.finish(), 0);
        } else {
            std::vector<std::string> lines;
            EXPECT_EQ(host.wait_for_exit(&lines, std::chrono::seconds(10)), 1);
            EXPECT_NE(host.stderr_text().find("it links XPLMBeginWeatherUpdate, which X-Plane " +
                                              std::string(c.version) + " lacks"),
                      std::string::npos)
                << host.stderr_text();
        }
    }
    // The probe links only what every X-Plane 12 exports: it loads on the oldest.
    HostProcess oldest(control_args({"--xplane-version", "12.00"}));
    EXPECT_EQ(oldest.send("start").answer, "= 1");
    EXPECT_EQ(oldest.finish(), 0);
}

TEST(SimhostRelease, AnUnknownVersionIsAUsageError) {
    HostProcess host(control_args({"--xplane-version", "12.2"}));
    std::vector<std::string> lines;
    EXPECT_EQ(host.wait_for_exit(&lines, std::chrono::seconds(10)), 2);
    EXPECT_NE(host.stderr_text().find("unknown X-Plane version 12.2"), std::string::npos);
}

TEST(SimhostControl, StartTwiceIsRefused) {
    HostProcess host(control_args());
    EXPECT_EQ(host.send("start").answer, "= 1");
    EXPECT_EQ(host.send("start").answer, "! already started");
    EXPECT_EQ(host.finish(), 0);
}

TEST(SimhostControl, SetAndGetRoundTripValuesInTheirOwnType) {
    HostProcess host(control_args());
    EXPECT_EQ(host.send("get sim/weather/region/cloud_tops_msl_m").answer, "= 2134,3658,7620");
    EXPECT_EQ(host.send("set sim/weather/region/cloud_base_msl_m 1000.5,2000").answer, "= 1000.5,2000,6096");
    EXPECT_EQ(host.send("set sim/flightmodel/position/psi 0.1").answer, "= 0.1");  // float, shortest form
    EXPECT_EQ(host.send("set sim/flightmodel/position/latitude 47.123456789012").answer, "= 47.123456789012");
    EXPECT_EQ(host.send("set sim/cockpit2/autopilot/flight_director_mode 2").answer, "= 2");
    EXPECT_EQ(host.send("get corvisk/host/monotonic_ns").answer, "= 1000000000");
    EXPECT_EQ(host.finish(), 0);
}

TEST(SimhostControl, CommentsAndBlankLinesGetNoAnswer) {
    HostProcess host(control_args());
    HostProcess::Reply reply = host.send("# a scenario comment\n\n   \nclock");
    EXPECT_TRUE(reply.log.empty());
    EXPECT_EQ(reply.answer, "= 1000000000");
    EXPECT_EQ(host.finish(), 0);
}

TEST(SimhostControl, EndOfInputShutsThePluginDown) {
    HostProcess host(control_args());
    host.send("start");
    host.send("enable");
    Lines rest;
    EXPECT_EQ(host.finish(&rest), 0);
    EXPECT_EQ(rest, (Lines{"probe: disable", "probe: stop"}));
}

struct ProfileSwitchCase {
    std::vector<std::string> switches;
    const char* command;
    const char* answer;
};

class SimhostSwitches : public ::testing::TestWithParam<ProfileSwitchCase> {};

TEST_P(SimhostSwitches, ShapeTheDatarefs) {
    HostProcess host(control_args(GetParam().switches));
    EXPECT_EQ(host.send(GetParam().command).answer, GetParam().answer);
    EXPECT_EQ(host.finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, SimhostSwitches,
    ::testing::Values(
        ProfileSwitchCase{{}, "get sim/weather/region/cloud_top_msl_m", "! missing"},
        ProfileSwitchCase{{"--profile", "xp12"}, "get sim/weather/region/cloud_top_msl_m", "! missing"},
        ProfileSwitchCase{{"--profile", "complete"}, "get sim/weather/region/cloud_top_msl_m", "= 2134,3658,7620"},
        ProfileSwitchCase{
            {"--without-dataref", "sim/weather/region/qnh_pas"}, "get sim/weather/region/qnh_pas", "! missing"},
        ProfileSwitchCase{{"--profile", "complete", "--without-dataref", "sim/weather/region/cloud_top_msl_m",
                           "--without-dataref", "sim/weather/region/qnh_pas"},
                          "get sim/weather/region/cloud_top_msl_m",
                          "! missing"}));

TEST(SimhostSwitches, ReadonlySwitchMakesThePluginsWritesFail) {
    HostProcess host(control_args({"--readonly-dataref", "sim/cockpit2/autopilot/flight_director_mode"}));
    host.send("start");
    host.send("tick");
    EXPECT_EQ(host.send("get sim/cockpit2/autopilot/flight_director_mode").answer, "= 0");
    EXPECT_EQ(host.finish(), 0);
}

TEST(SimhostSwitches, WithoutTheClockDatarefThePluginSeesNoVirtualClock) {
    HostProcess host(control_args({"--without-dataref", "corvisk/host/monotonic_ns"}));
    host.send("start");
    HostProcess::Reply tick = host.send("tick");
    ASSERT_EQ(tick.log.size(), 1u);
    EXPECT_NE(tick.log[0].find(" clock=none "), std::string::npos) << tick.log[0];
    EXPECT_EQ(host.finish(), 0);
}

struct WithheldCase {
    const char* name;
    std::vector<std::string> switches;
    const char* line;  // what the probe logs about XPLMFindSymbol at start
};

class SimhostWithheldFunctions : public ::testing::TestWithParam<WithheldCase> {};

TEST_P(SimhostWithheldFunctions, ReachThePluginThroughFindSymbol) {
    HostProcess host(control_args(GetParam().switches));
    HostProcess::Reply start = host.send("start");
    EXPECT_EQ(start.answer, "= 1");
    ASSERT_EQ(start.log.size(), 2u);
    EXPECT_EQ(start.log[1], GetParam().line);
    EXPECT_EQ(host.finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, SimhostWithheldFunctions,
    ::testing::Values(WithheldCase{"None", {}, "probe: newer functions 22/22 missing=none imported=same"},
                      WithheldCase{"One",
                                   {"--without-function", "XPLMBeginWeatherUpdate"},
                                   "probe: newer functions 21/22 missing=XPLMBeginWeatherUpdate imported=same"},
                      // Reported in the probe's order, not the order given.
                      WithheldCase{
                          "Two",
                          {"--without-function", "XPLMAvionicsNeedsDrawing", "--without-function",
                           "XPLMCountFMSFlightPlanEntries"},
                          "probe: newer functions 20/22 missing=XPLMCountFMSFlightPlanEntries,XPLMAvionicsNeedsDrawing "
                          "imported=same"},
                      // An imported function can be withheld from XPLMFindSymbol; the import itself still binds.
                      WithheldCase{"Imported",
                                   {"--without-function", "XPLMDebugString"},
                                   "probe: newer functions 22/22 missing=none imported=null"}),
    [](const ::testing::TestParamInfo<WithheldCase>& info) { return std::string(info.param.name); });

struct RefusedFunctionCase {
    const char* name;
    std::vector<std::string> switches;
    const char* complaint;  // in stderr
};

class SimhostRefusedFunctions : public ::testing::TestWithParam<RefusedFunctionCase> {};

TEST_P(SimhostRefusedFunctions, AreAUsageErrorBeforeThePluginLoads) {
    HostProcess host(control_args(GetParam().switches));
    Lines out;
    EXPECT_EQ(host.finish(&out), 2);
    EXPECT_TRUE(out.empty()) << "the plug-in must not have run: " << out.front();
    EXPECT_NE(host.stderr_text().find(GetParam().complaint), std::string::npos) << host.stderr_text();
}

INSTANTIATE_TEST_SUITE_P(
    Switches, SimhostRefusedFunctions,
    ::testing::Values(
        RefusedFunctionCase{"Misspelt",
                            {"--without-function", "XPLMBeginWeatherUpdat"},
                            "--without-function XPLMBeginWeatherUpdat: the host defines no XPLM function"},
        RefusedFunctionCase{"WrongCase",
                            {"--without-function", "xplmbeginweatherupdate"},
                            "--without-function xplmbeginweatherupdate: the host defines no XPLM function"},
        // A good name before a bad one does not let the bad one through.
        RefusedFunctionCase{"EntryPointAfterAGoodName",
                            {"--without-function", "XPLMBeginWeatherUpdate", "--without-function", "XPluginStart"},
                            "--without-function XPluginStart: the host defines no XPLM function"},
        RefusedFunctionCase{"NoName", {"--without-function"}, "--without-function needs a value"}),
    [](const ::testing::TestParamInfo<RefusedFunctionCase>& info) { return std::string(info.param.name); });

// ---- Navigation database and FMS ----

const std::string kFixture = std::string(SIMHOST_FIXTURES) + "/navdata-pnw.txt";

// Seattle to Portland with the ILS 10R and its HELNS transition, as a plug-in loads it.
const std::string kRoute =
    "I\n1100 Version\nCYCLE 2401\nADEP KSEA\nADES KPDX\nDESRWY RW10R\nAPP I10R\nAPPTRANS HELNS\nNUMENR 3\n"
    "1 KSEA ADEP 0.000000 47.449000 -122.309000\n"
    "3 SEA DRCT 0.000000 47.435000 -122.310000\n"
    "1 KPDX ADES 0.000000 45.588000 -122.597000\n";

// A simulator root of the test's own; with a route, the probe loads it into the FMS at start.
class TempRoot {
public:
    explicit TempRoot(const std::string& route = "") {
        std::filesystem::create_directories(dir_);
        if (!route.empty()) std::ofstream(dir_ / "probe-route.fms", std::ios::binary) << route;
    }
    ~TempRoot() { std::filesystem::remove_all(dir_); }
    std::string path() const { return dir_.string() + "/"; }
    std::string file(const std::string& name, const std::string& contents) const {
        std::ofstream(dir_ / name, std::ios::binary) << contents;
        return (dir_ / name).string();
    }

private:
    static std::string own_folder_name() {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        return "simhost-host-" + std::to_string(::getpid()) + "-" + name;
    }
    std::filesystem::path dir_ = std::filesystem::temp_directory_path() / own_folder_name();
};

TEST(SimhostNavigation, VerbsShapeTheDatabaseAndShowTheFms) {
    HostProcess host(control_args());
    EXPECT_EQ(host.send("navaid vor SEA 47.435 -122.31 freq=11680 SEATTLE  VORTAC").answer, "= 0");
    EXPECT_EQ(host.send("navaid airport KSEA 47.449 -122.309").answer, "= 1");
    EXPECT_EQ(host.send("procedure KSEA I16R RW16R - SEA").answer, "= ok");
    EXPECT_EQ(host.send("procedure KSEA I16R RW16R - SEA NOPE").answer, "! unknown fix NOPE");
    EXPECT_EQ(host.send("fms 0").answer, "= 0");
    EXPECT_EQ(host.send("fms-index 2").answer, "= displayed=0 destination=0 direct=-1");
    EXPECT_EQ(host.send("fms-text").answer, "= I\\n1100 Version\\nCYCLE 2401\\nNUMENR 0\\n");
    EXPECT_EQ(host.finish(), 0);
}

TEST(SimhostNavigation, ALoadedRouteAndItsApproachShowThroughTheVerbs) {
    TempRoot root(kRoute);
    HostProcess host({"--plugin", SIMHOST_PROBE, "--root", root.path(), "--control", "--navdata", kFixture});
    HostProcess::Reply start = host.send("start");
    EXPECT_EQ(start.answer, "= 1");
    ASSERT_EQ(start.log.size(), 3u);
    // The read-back is the text itself plus its terminator, and names the approach.
    EXPECT_EQ(start.log[2], "probe: route loaded " + std::to_string(kRoute.size()) + " bytes, read back " +
                                std::to_string(kRoute.size() + 1) + ", approach named");

    EXPECT_EQ(host.send("fms 0").answer,
              "= 3;airport KSEA 0 0 47.449000 -122.309000;vor SEA 5 0 47.435000 -122.310000;"
              "airport KPDX 4 0 45.588000 -122.597000");
    EXPECT_EQ(host.send("fms-index 0").answer, "= displayed=0 destination=1 direct=-1");
    EXPECT_EQ(host.send("fms 2").answer, "= 0");
    host.send("tick");
    host.send("tick");
    EXPECT_EQ(host.send("fms 2").answer, "= 0");
    host.send("tick");  // the third flight-loop call after the load
    EXPECT_EQ(host.send("fms 2").answer,
              "= 4;fix HELNS 13 0 46.191000 -122.583000;vor BTG 6 0 45.748000 -122.592000;"
              "fix RIVRS 14 0 45.660000 -122.836000;fix DUKKS 15 0 45.629000 -122.738000");
    std::string text = kRoute;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) {
        text.replace(at, 1, "\\n");
    }
    EXPECT_EQ(host.send("fms-text").answer, "= " + text);
    EXPECT_EQ(host.finish(), 0);
}

TEST(SimhostNavigation, ProcedureSwitchesChooseThePlanAndTheDelay) {
    TempRoot root(kRoute);
    HostProcess host({"--plugin", SIMHOST_PROBE, "--root", root.path(), "--control", "--navdata", kFixture,
                      "--procedure-plan", "0", "--procedure-delay", "1"});
    host.send("start");
    EXPECT_EQ(host.send("fms 0").answer.substr(0, 3), "= 3");
    host.send("tick");
    EXPECT_EQ(host.send("fms 0").answer,
              "= 7;airport KSEA 0 0 47.449000 -122.309000;vor SEA 5 0 47.435000 -122.310000;"
              "fix HELNS 13 0 46.191000 -122.583000;vor BTG 6 0 45.748000 -122.592000;"
              "fix RIVRS 14 0 45.660000 -122.836000;fix DUKKS 15 0 45.629000 -122.738000;"
              "airport KPDX 4 0 45.588000 -122.597000");
    EXPECT_EQ(host.send("fms-index 0").answer, "= displayed=0 destination=1 direct=-1");
    EXPECT_EQ(host.send("fms 2").answer, "= 0");
    EXPECT_EQ(host.finish(), 0);
}

TEST(SimhostNavigation, NavdataFilesAddUpAndEntriesMayFollowOnTheCommandLine) {
    TempRoot root;
    const std::string extra = root.file("extra.txt", "fix EXTRA 1.5 -2.25 # one more\n");
    HostProcess host(control_args({"--navdata", kFixture, "--navdata", extra}));
    EXPECT_EQ(host.send("navaid ndb NEW 1 2").answer, "= 22");
    EXPECT_EQ(host.finish(), 0);
}

// Generated entries come after the files, whatever the order of the switches.
TEST(SimhostNavigation, GeneratedEntriesFollowTheFiles) {
    HostProcess host(control_args({"--navdata-size", "1000", "--navdata", kFixture}));
    EXPECT_EQ(host.send("navaid ndb NEW 1 2").answer, "= 1021");
    EXPECT_EQ(host.finish(), 0);
}

struct RefusedNavigationCase {
    const char* name;
    std::vector<std::string> switches;  // "BAD" stands for a navigation data file with a bad line
    const char* complaint;              // in stderr
};

class SimhostRefusedNavigation : public ::testing::TestWithParam<RefusedNavigationCase> {};

TEST_P(SimhostRefusedNavigation, IsAUsageErrorBeforeThePluginLoads) {
    TempRoot root;
    const std::string bad = root.file("bad.txt", "fix GOOD 1 2\nvortac SEA 47.4 -122.3\n");
    std::vector<std::string> switches = GetParam().switches;
    for (std::string& s : switches) {
        if (s == "BAD") s = bad;
    }
    HostProcess host(control_args(switches));
    Lines out;
    EXPECT_EQ(host.finish(&out), 2);
    EXPECT_TRUE(out.empty()) << "the plug-in must not have run: " << out.front();
    std::string expected = GetParam().complaint;
    if (const std::size_t at = expected.find("BAD"); at != std::string::npos) expected.replace(at, 3, bad);
    EXPECT_NE(host.stderr_text().find(expected), std::string::npos) << host.stderr_text();
}

INSTANTIATE_TEST_SUITE_P(
    Switches, SimhostRefusedNavigation,
    ::testing::Values(
        RefusedNavigationCase{"BadLine", {"--navdata", "BAD"}, "corvisk-simhost: --navdata BAD:2: unknown type vortac"},
        RefusedNavigationCase{"GoodFileThenBadLine",
                              {"--navdata", kFixture, "--navdata", "BAD"},
                              "corvisk-simhost: --navdata BAD:2: unknown type vortac"},
        RefusedNavigationCase{"MissingFile",
                              {"--navdata", "/nonexistent/navdata.txt"},
                              "corvisk-simhost: --navdata /nonexistent/navdata.txt: cannot read"},
        RefusedNavigationCase{"NoFile", {"--navdata"}, "--navdata needs a value"},
        RefusedNavigationCase{"PlanOne", {"--procedure-plan", "1"}, "--procedure-plan needs 0 or 2"},
        RefusedNavigationCase{"PlanWord", {"--procedure-plan", "approach"}, "--procedure-plan needs 0 or 2"},
        RefusedNavigationCase{"NegativeDelay", {"--procedure-delay", "-1"}, "--procedure-delay needs a count"},
        RefusedNavigationCase{"FractionalDelay", {"--procedure-delay", "1.5"}, "--procedure-delay needs a count"},
        RefusedNavigationCase{"NegativeSize", {"--navdata-size", "-1"}, "--navdata-size needs a count"},
        RefusedNavigationCase{"WordSize", {"--navdata-size", "many"}, "--navdata-size needs a count"},
        RefusedNavigationCase{"NoSize", {"--navdata-size"}, "--navdata-size needs a value"}),
    [](const ::testing::TestParamInfo<RefusedNavigationCase>& info) { return std::string(info.param.name); });

// ---- Weather engine ----

INSTANTIATE_TEST_SUITE_P(
    WeatherCommands, SimhostControlErrors,
    ::testing::Values(
        ErrorCase{"weather-updates 1", "! usage: weather-updates"},
        ErrorCase{"weather-update", "! usage: weather-update K (1 the first, -1 the last)"},
        ErrorCase{"weather-update last", "! usage: weather-update K (1 the first, -1 the last)"},
        ErrorCase{"weather-update 1", "! no such update"}, ErrorCase{"weather-update -1", "! no such update"},
        ErrorCase{"weather-answer", "! usage: weather-answer FIELD=VALUE... | unfilled | default"},
        ErrorCase{"weather-answer visibility", "! usage: weather-answer FIELD=VALUE... | unfilled | default"},
        ErrorCase{"weather-answer fog=1", "! unknown field fog"},
        ErrorCase{"weather-answer cloud_layers[3].coverage=1", "! unknown field cloud_layers[3].coverage"},
        ErrorCase{"weather-answer visibility=thick", "! bad number thick"},
        ErrorCase{"weather-answer visibility=", "! bad number "},
        ErrorCase{"weather-answer wave_dir=1.5", "! bad number 1.5"}));

// The probe's weather line as key=value pairs (the first word after "weather" is the result).
std::map<std::string, std::string> weather_line(const std::string& line) {
    std::map<std::string, std::string> fields;
    std::istringstream words(line);
    std::string word;
    words >> word >> word >> fields["result"];
    while (words >> word) {
        const std::size_t equals = word.find('=');
        if (equals != std::string::npos) fields[word.substr(0, equals)] = word.substr(equals + 1);
    }
    return fields;
}

// The probe sends one update in its first flight-loop call (a location report at 37.5 -122.25, 12 m, radius 25 nm,
// and a KSFO report with radius 10 nm) and asks for the weather at the root's point every tick.
class SimhostWeather : public ::testing::Test {
protected:
    TempRoot root_;
    std::vector<std::string> args(std::vector<std::string> extra = {}) {
        root_.file("probe-weather.txt", "37.5 -122.25 12\n");
        std::vector<std::string> all{"--plugin", SIMHOST_PROBE, "--root", root_.path(), "--control"};
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    }
    // One tick's weather line (the last it logs; the first tick also sends the update).
    static std::map<std::string, std::string> tick_weather(HostProcess& host) {
        HostProcess::Reply tick = host.send("tick");
        EXPECT_GE(tick.log.size(), 2u);
        return tick.log.size() >= 2 ? weather_line(tick.log.back()) : std::map<std::string, std::string>{};
    }
};

TEST_F(SimhostWeather, VerbsShowTheUpdatesThePluginMade) {
    HostProcess host(args());
    EXPECT_EQ(host.send("weather-updates").answer, "= 0");
    host.send("start");
    EXPECT_EQ(host.send("weather-updates").answer, "= 0") << "none at start: only in a flight-loop callback";
    HostProcess::Reply tick = host.send("tick");
    EXPECT_NE(std::find(tick.log.begin(), tick.log.end(), "probe: weather update sent with 2 reports"),
              tick.log.end());
    EXPECT_EQ(host.send("weather-updates").answer, "= 1");
    EXPECT_EQ(host.send("violations").answer, "= 0");

    const std::string answer = host.send("weather-update 1").answer;
    ASSERT_EQ(answer.rfind("= {", 0), 0u) << answer;
    const nlohmann::json update = nlohmann::json::parse(answer.substr(2));
    EXPECT_EQ(update["incremental"], 0);
    EXPECT_EQ(update["immediate"], 1);
    EXPECT_EQ(update["ended"], 1);
    ASSERT_EQ(update["reports"].size(), 2u);
    const nlohmann::json& location = update["reports"][0];
    EXPECT_EQ(location["kind"], "location");
    EXPECT_EQ(location["lat"], 37.5);
    EXPECT_EQ(location["lon"], -122.25);
    EXPECT_EQ(location["alt_m"], 12);
    EXPECT_EQ(location["info"]["structSize"], 548);
    EXPECT_EQ(location["info"]["visibility"].get<float>(), 4828.032f);
    EXPECT_EQ(location["info"]["wind_layers"][0]["direction"], 250);
    EXPECT_EQ(location["info"]["temp_layers"][12], -999);
    const nlohmann::json& airport = update["reports"][1];
    EXPECT_EQ(airport["kind"], "airport");
    EXPECT_EQ(airport["airport"], "KSFO");
    EXPECT_FALSE(airport.contains("lat"));
    EXPECT_EQ(airport["info"]["radius_nm"], 10);

    EXPECT_EQ(host.send("weather-update -1").answer, answer);
    EXPECT_EQ(host.send("weather-update 2").answer, "! no such update");
    EXPECT_EQ(host.send("weather-update 0").answer, "! no such update");
    // The scene weather has followed the report nearest the aircraft.
    EXPECT_EQ(host.send("get sim/weather/region/qnh_pas").answer, "= 100900");
    EXPECT_EQ(host.send("get sim/weather/region/cloud_coverage_percent").answer, "= 0.625,0,0");
    EXPECT_EQ(host.finish(), 0);
}

TEST_F(SimhostWeather, AnswerVerbsShapeWhatThePluginReads) {
    // KSFO 3 nm north of the query point: inside its report's 10 nm.
    HostProcess host(args());
    EXPECT_EQ(host.send("navaid airport KSFO 37.55 -122.25").answer, "= 0");
    host.send("start");

    std::map<std::string, std::string> answer = tick_weather(host);
    EXPECT_EQ(answer["result"], "1");   // in an airport's area
    EXPECT_EQ(answer["temp"], "21.5");  // the nearer location report's weather
    EXPECT_EQ(answer["dew"], "11");
    EXPECT_EQ(answer["qnh"], "100900");
    EXPECT_EQ(answer["vis"], "4828.03");
    EXPECT_EQ(answer["wind"], "250/6.5");
    EXPECT_EQ(answer["cloud0"], "0.625/900-1800");

    // All or nothing: one bad pair and none is taken.
    EXPECT_EQ(host.send("weather-answer visibility=0 fog=1").answer, "! unknown field fog");
    EXPECT_EQ(tick_weather(host)["vis"], "4828.03");

    EXPECT_EQ(host.send("weather-answer pressure_sl=0 pressure_alt=100900 cloud_layers[0].coverage=0.005 visibility=0")
                  .answer,
              "= ok");
    answer = tick_weather(host);
    EXPECT_EQ(answer["qnh"], "0");
    EXPECT_EQ(answer["pressure"], "100900");
    EXPECT_EQ(answer["vis"], "0");
    EXPECT_EQ(answer["cloud0"], "0.005/900-1800");
    EXPECT_EQ(answer["temp"], "21.5");  // the rest as before

    EXPECT_EQ(host.send("weather-answer unfilled").answer, "= ok");
    answer = tick_weather(host);
    EXPECT_EQ(answer["result"], "0");
    EXPECT_EQ(answer["temp"], "-999");  // the probe's own defaults
    EXPECT_EQ(answer["vis"], "0");
    EXPECT_EQ(answer["wind"], "0/0");

    EXPECT_EQ(host.send("weather-answer default").answer, "= ok");
    answer = tick_weather(host);
    EXPECT_EQ(answer["result"], "1");
    EXPECT_EQ(answer["vis"], "4828.03");
    EXPECT_EQ(answer["qnh"], "100900");
    EXPECT_EQ(host.finish(), 0);
}

// ---- Real time, usage and failures ----

TEST(SimhostRealTime, RunsTheLifecycleWithAMovingAircraftAndNoVirtualClock) {
    const auto begin = std::chrono::steady_clock::now();
    HostProcess host({"--plugin", SIMHOST_PROBE, "--root", kRoot, "--seconds", "0.6"});
    Lines out;
    ASSERT_EQ(host.finish(&out), 0);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_GE(took, 0.55);
    EXPECT_LT(took, 5.0);

    ASSERT_GE(out.size(), 7u);
    EXPECT_EQ(out[0].rfind("probe: start", 0), 0u);
    EXPECT_EQ(out[1], "probe: newer functions 22/22 missing=none imported=same");
    EXPECT_EQ(out[2], "probe: enable");
    EXPECT_EQ(out[out.size() - 2], "probe: disable");
    EXPECT_EQ(out.back(), "probe: stop");
    Lines ticks(out.begin() + 3, out.end() - 2);
    ASSERT_GE(ticks.size(), 2u);  // due at about 0.017 s, 0.267 s and 0.517 s
    auto latitude = [](const std::string& line) { return line.substr(line.find(" lat=") + 5); };
    for (const std::string& line : ticks) EXPECT_NE(line.find(" clock=none "), std::string::npos) << line;
    EXPECT_NE(latitude(ticks.front()), latitude(ticks.back())) << "the aircraft should move between ticks";
}

TEST(SimhostUsage, HelpPrintsUsageAndSucceeds) {
    HostProcess host({"--help"});
    Lines out;
    EXPECT_EQ(host.finish(&out), 0);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0].rfind("usage: corvisk-simhost", 0), 0u);
    for (const char* mentioned :
         {"--navdata FILE", "--navdata-size N", "--procedure-plan 0|2", "--procedure-delay N", "fms-text", "weather-update K",
          "weather-answer FIELD=VALUE", "--aircraft-binds-device ID", "menus", "menu-pick PATH", "fire COMMAND"}) {
        EXPECT_TRUE(std::any_of(out.begin(), out.end(), [&](const std::string& line) {
            return line.find(mentioned) != std::string::npos;
        })) << mentioned;
    }
}

TEST(SimhostUsage, MissingModeIsAUsageError) {
    HostProcess host({"--plugin", SIMHOST_PROBE, "--root", kRoot});
    EXPECT_EQ(host.finish(), 2);
    EXPECT_NE(host.stderr_text().find("usage:"), std::string::npos);
}

TEST(SimhostUsage, UnloadablePluginFailsWithAReason) {
    HostProcess host({"--plugin", "/nonexistent/Corvisk.xpl", "--root", kRoot, "--control"});
    EXPECT_EQ(host.finish(), 1);
    EXPECT_NE(host.stderr_text().find("cannot load /nonexistent/Corvisk.xpl"), std::string::npos);
}

TEST(SimhostUsage, ListDatarefsShowsTypesAndWritability) {
    HostProcess host({"--profile", "complete", "--list-datarefs"});
    Lines out;
    EXPECT_EQ(host.finish(&out), 0);
    auto has = [&](const std::string& line) { return std::find(out.begin(), out.end(), line) != out.end(); };
    EXPECT_TRUE(has("sim/weather/region/cloud_top_msl_m float[3] rw"));
    EXPECT_TRUE(has("sim/weather/aircraft/cloud_tops_msl_m float[3] ro"));
    EXPECT_TRUE(has("sim/flightmodel/position/latitude float|double ro"));
    EXPECT_TRUE(has("sim/cockpit2/controls/gear_handle_down int rw"));
}

}  // namespace
