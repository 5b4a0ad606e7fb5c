// corvisk-simhost's avionics verbs and switches, end to end: the probe plug-in makes its device
// (ROOT/probe-device.txt) and draws it with the host's OpenGL context, as the plug-in draws its
// screen; the tests read what it drew through the control protocol and the written pictures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host_process.h"
#include "png_reading.h"

namespace {

using corvisk::testing::HostProcess;
using Lines = std::vector<std::string>;

// The probe's 2x2 picture stretched over its 960x666 screen: each corner pixel is exactly its
// texel (clamped to the edge, the linear filter mixes a texel only with itself there).
struct Corner {
    int x;
    int y;
    const char* rgba;
};
constexpr Corner kCorners[] = {
    {0, 0, "200,0,0,255"}, {959, 0, "0,200,0,255"}, {0, 665, "0,0,200,255"}, {959, 665, "200,200,0,255"}};
constexpr const char* kFirstDraw = "probe: draw 1 viewport=0,0,960,666 cull=1 scissor=1 blend=1 error=0";

// A simulator root of the test's own, with the file that makes the probe create its device.
class DeviceRoot {
public:
    explicit DeviceRoot(const std::string& kind = "full") {
        std::filesystem::create_directories(dir_);
        std::ofstream(dir_ / "probe-device.txt") << kind << "\n";
    }
    ~DeviceRoot() { std::filesystem::remove_all(dir_); }
    std::string path() const { return dir_.string() + "/"; }

private:
    static std::string own_folder_name() {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        return "simhost-avionics-" + std::to_string(::getpid()) + "-" + name;
    }
    std::filesystem::path dir_ = std::filesystem::temp_directory_path() / own_folder_name();
};

// The probe's screen in an aircraft whose cockpit binds it, unless the test says otherwise.
std::vector<std::string> host_argv(const DeviceRoot& root, std::vector<std::string> mode, bool bound = true) {
    std::vector<std::string> argv{SIMHOST_EXE, "--plugin", SIMHOST_PROBE, "--root", root.path()};
    if (bound) argv.insert(argv.end(), {"--aircraft-binds-device", "Probe_Screen"});
    argv.insert(argv.end(), mode.begin(), mode.end());
    return argv;
}

// Children spawned while it lives find no EGL driver at all, as on a machine without one.
class NoEglDriver {
public:
    NoEglDriver() { ::setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/no_vendor.json", 1); }
    ~NoEglDriver() { ::unsetenv("__EGL_VENDOR_LIBRARY_FILENAMES"); }
    NoEglDriver(const NoEglDriver&) = delete;
    NoEglDriver& operator=(const NoEglDriver&) = delete;
};

TEST(SimhostAvionics, ControlVerbsDrawReadAndTouchTheProbesScreen) {
    DeviceRoot root;
    HostProcess host(host_argv(root, {"--control"}));
    ASSERT_TRUE(host.running());
    HostProcess::Reply start = host.send("start");
    ASSERT_EQ(start.answer, "= 1") << host.stderr_text();
    EXPECT_EQ(start.log.back(), "probe: device Probe_Screen created");
    EXPECT_EQ(host.send("enable").answer, "= 1");
    EXPECT_EQ(host.send("avionics").answer, "= 1;Probe_Screen alive=1 bound=1 popup=0 redraws=1 draws=0");

    const std::string png = root.path() + "screen.png";
    HostProcess::Reply draw = host.send("draw Probe_Screen " + png);
    if (draw.answer == "! no graphics") GTEST_SKIP() << "no OpenGL context can be made on this machine";
    EXPECT_EQ(draw.log, (Lines{kFirstDraw}));
    ASSERT_EQ(draw.answer, "= ok");

    const std::optional<simhost_tests::Picture> picture = simhost_tests::read_png(png);
    ASSERT_TRUE(picture) << "libpng cannot read " << png;
    EXPECT_EQ(picture->width, 960);
    EXPECT_EQ(picture->height, 666);
    for (const Corner& c : kCorners) {
        const std::string at = std::to_string(c.x) + " " + std::to_string(c.y);
        EXPECT_EQ(host.send("pixel " + at).answer, std::string("= ") + c.rgba) << at;
        EXPECT_EQ(simhost_tests::pixel_text(*picture, c.x, c.y), c.rgba) << at;
    }
    EXPECT_FALSE(std::filesystem::exists(png + ".partial"));
    EXPECT_EQ(host.send("pixel 960 0").answer, "! outside the 960x666 screen");
    EXPECT_EQ(host.send("pixel 0 -1").answer, "! outside the 960x666 screen");
    // The probe turns culling off and puts the scissor test back as it found it.
    EXPECT_EQ(host.send("drawstate").answer, "= cull=0 scissor=1");
    EXPECT_EQ(host.send("avionics").answer, "= 1;Probe_Screen alive=1 bound=1 popup=0 redraws=1 draws=1");

    // Each tick asks for a redraw; control mode draws only when told.
    EXPECT_EQ(host.send("tick").answer, "= 0.25");
    EXPECT_EQ(host.send("avionics").answer, "= 1;Probe_Screen alive=1 bound=1 popup=0 redraws=2 draws=1");
    HostProcess::Reply again = host.send("draw Probe_Screen");
    EXPECT_EQ(again.log, (Lines{"probe: draw 2 viewport=0,0,960,666 cull=1 scissor=1 blend=1 error=0"}));
    EXPECT_EQ(again.answer, "= ok");

    HostProcess::Reply quit = host.send("quit");
    // The plug-in releases its texture at stop: the context is still current for it.
    EXPECT_EQ(quit.log, (Lines{"probe: disable", "probe: texture 1 live=1 after delete=0", "probe: stop"}));
    EXPECT_EQ(quit.answer, "= ok");
    EXPECT_EQ(host.finish(), 0);
}

struct CallbackCase {
    const char* name;
    const char* command;
    const char* log;  // what the probe's callback logs; empty: none
    const char* answer;
};

class SimhostScreenCallbacks : public ::testing::TestWithParam<CallbackCase> {};

TEST_P(SimhostScreenCallbacks, ForwardTheCallAndItsAnswer) {
    DeviceRoot root;
    HostProcess host(host_argv(root, {"--control"}));
    ASSERT_EQ(host.send("start").answer, "= 1");
    HostProcess::Reply reply = host.send(GetParam().command);
    EXPECT_EQ(reply.log, std::string(GetParam().log).empty() ? Lines{} : Lines{GetParam().log});
    EXPECT_EQ(reply.answer, GetParam().answer);
    EXPECT_EQ(host.finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Verbs, SimhostScreenCallbacks,
    ::testing::Values(
        CallbackCase{"Touch", "touch Probe_Screen 100 600 1", "probe: touch 100,600 status=1", "= 1"},
        // Positions are passed as given, off the screen too: clamping is the device's business.
        CallbackCase{"DragOffTheScreen", "touch Probe_Screen -5 2000 2", "probe: touch -5,2000 status=2", "= 1"},
        CallbackCase{"RightTouch", "rtouch Probe_Screen 7 8 3", "probe: rtouch 7,8 status=3", "= 2"},
        CallbackCase{"Scroll", "scroll Probe_Screen 480 333 0 -2", "probe: scroll 480,333 wheel=0 clicks=-2", "= 3"},
        CallbackCase{"Brightness", "brightness Probe_Screen", "probe: brightness rheostat=1 ambient=1 bus=1",
                     "= 0.625"},
        CallbackCase{"TouchOtherDevice", "touch Other 1 2 1", "", "! no device"},
        CallbackCase{"BrightnessOtherDevice", "brightness Other", "", "! no device"},
        // No system cursor a device could read on Linux.
        CallbackCase{"Cursor", "cursor 10 20", "", "! unsupported"}),
    [](const ::testing::TestParamInfo<CallbackCase>& info) { return std::string(info.param.name); });

TEST(SimhostAvionics, ScreenWithoutCallbacksSaysSo) {
    DeviceRoot root("bare");
    HostProcess host(host_argv(root, {"--control"}));
    ASSERT_EQ(host.send("start").answer, "= 1");
    for (const char* command : {"touch Probe_Screen 1 2 1", "rtouch Probe_Screen 1 2 1", "scroll Probe_Screen 1 2 0 1",
                                "brightness Probe_Screen"}) {
        EXPECT_EQ(host.send(command).answer, "! no callback") << command;
    }
    EXPECT_EQ(host.finish(), 0);
}

TEST(SimhostAvionics, FailAvionicsSwitchRefusesTheDevice) {
    DeviceRoot root;
    HostProcess host(host_argv(root, {"--control", "--fail-avionics"}));
    HostProcess::Reply start = host.send("start");
    ASSERT_EQ(start.answer, "= 1");
    EXPECT_EQ(start.log.back(), "probe: device creation failed");
    EXPECT_EQ(host.send("avionics").answer, "= 0");
    EXPECT_EQ(host.send("draw Probe_Screen").answer, "! no device");
    EXPECT_EQ(host.send("touch Probe_Screen 1 2 1").answer, "! no device");
    EXPECT_EQ(host.finish(), 0);
}

TEST(SimhostAvionics, WithoutAnyGraphicsDrivingStillWorks) {
    DeviceRoot root;
    NoEglDriver no_driver;
    HostProcess host(host_argv(root, {"--control"}));
    ASSERT_EQ(host.send("start").answer, "= 1");
    ASSERT_EQ(host.send("enable").answer, "= 1");
    HostProcess::Reply draw = host.send("draw Probe_Screen");
    EXPECT_TRUE(draw.log.empty());  // the callback is not called
    EXPECT_EQ(draw.answer, "! no graphics");
    EXPECT_EQ(host.send("pixel 0 0").answer, "! no screen drawn");
    EXPECT_EQ(host.send("avionics").answer, "= 1;Probe_Screen alive=1 bound=1 popup=0 redraws=1 draws=0");
    EXPECT_EQ(host.send("touch Probe_Screen 3 4 1").answer, "= 1");
    HostProcess::Reply quit = host.send("quit");
    EXPECT_EQ(quit.log, (Lines{"probe: disable", "probe: stop"}));
    EXPECT_EQ(host.finish(), 0);
}

// In an aircraft that does not bind it (the stock ones), the screen is shown only in its pop-up:
// until then the host neither draws it nor lets it be touched, and a pick of the probe's menu
// item opens it.
TEST(SimhostAvionics, AnUnboundScreenIsShownOnlyInItsPopup) {
    DeviceRoot root;
    HostProcess host(host_argv(root, {"--control"}, false));
    ASSERT_EQ(host.send("start").answer, "= 1");
    EXPECT_EQ(host.send("avionics").answer, "= 1;Probe_Screen alive=1 bound=0 popup=0 redraws=1 draws=0");
    for (const char* command : {"draw Probe_Screen", "touch Probe_Screen 1 2 1", "rtouch Probe_Screen 1 2 1",
                                "scroll Probe_Screen 1 2 0 1", "brightness Probe_Screen"}) {
        HostProcess::Reply reply = host.send(command);
        EXPECT_EQ(reply.answer, "! not shown") << command;
        EXPECT_TRUE(reply.log.empty()) << command << ": no callback may run";
    }

    HostProcess::Reply open = host.send("menu-pick Probe/Show screen");
    EXPECT_EQ(open.log, (Lines{"probe: menu show popup=1"}));
    EXPECT_EQ(open.answer, "= ok");
    EXPECT_EQ(host.send("avionics").answer, "= 1;Probe_Screen alive=1 bound=0 popup=1 redraws=1 draws=0");
    EXPECT_EQ(host.send("menus").answer, "= 2;Probe/Show screen checked=1;Probe/Ping checked=0");
    EXPECT_EQ(host.send("touch Probe_Screen 3 4 1").answer, "= 1");
    // In a pop-up the screen is on none of the aircraft's buses.
    HostProcess::Reply brightness = host.send("brightness Probe_Screen");
    EXPECT_EQ(brightness.log, (Lines{"probe: brightness rheostat=1 ambient=1 bus=-1"}));
    const std::string draw = host.send("draw Probe_Screen").answer;
    EXPECT_TRUE(draw == "= ok" || draw == "! no graphics") << draw;

    EXPECT_EQ(host.send("menu-pick Probe/Show screen").log, (Lines{"probe: menu show popup=0"}));
    EXPECT_EQ(host.send("draw Probe_Screen").answer, "! not shown");
    EXPECT_EQ(host.finish(), 0);
}

TEST(SimhostAvionics, AircraftBindsDeviceRefusesAnIdNoCockpitCouldName) {
    DeviceRoot root;
    HostProcess host(host_argv(root, {"--control", "--aircraft-binds-device", "Probe Screen"}));
    Lines out;
    EXPECT_EQ(host.finish(&out), 2);
    EXPECT_TRUE(out.empty()) << "the plug-in is not loaded";
    EXPECT_NE(host.stderr_text().find("--aircraft-binds-device 'Probe Screen': not a device ID"), std::string::npos)
        << host.stderr_text();
}

struct MenuVerbCase {
    const char* name;
    const char* command;
    Lines log;
    const char* answer;
};

class SimhostMenuVerbs : public ::testing::TestWithParam<MenuVerbCase> {};

TEST_P(SimhostMenuVerbs, ReachTheProbesMenuAndCommands) {
    DeviceRoot root;
    HostProcess host(host_argv(root, {"--control"}));
    ASSERT_EQ(host.send("start").answer, "= 1");
    HostProcess::Reply reply = host.send(GetParam().command);
    EXPECT_EQ(reply.log, GetParam().log);
    EXPECT_EQ(reply.answer, GetParam().answer);
    EXPECT_EQ(host.finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Verbs, SimhostMenuVerbs,
    ::testing::Values(MenuVerbCase{"Menus", "menus", {}, "= 2;Probe/Show screen checked=0;Probe/Ping checked=0"},
                      MenuVerbCase{"Pick", "menu-pick Probe/Ping", {"probe: menu ping"}, "= ok"},
                      // Runs of spaces in the line stand for one, as in every other verb.
                      MenuVerbCase{
                          "PickWithSpaces", "menu-pick   Probe/Show   screen", {"probe: menu show popup=1"}, "= ok"},
                      MenuVerbCase{"PickTheSubmenusOwnItem", "menu-pick Probe", {}, "! no menu item"},
                      MenuVerbCase{"PickNothing", "menu-pick Probe/Pong", {}, "! no menu item"},
                      MenuVerbCase{"PickWithoutPath", "menu-pick", {}, "! usage: menu-pick PATH"},
                      // A press and a release: the handler sees both phases.
                      MenuVerbCase{"FireThePlugInsCommand",
                                   "fire probe/ping",
                                   {"probe: command probe/ping phase=0", "probe: command probe/ping phase=2"},
                                   "= ok"},
                      MenuVerbCase{"FireTheSimulatorsCommand", "fire sim/autopilot/heading", {}, "= ok"},
                      MenuVerbCase{"FireNothing", "fire probe/pong", {}, "! no command"},
                      MenuVerbCase{"FireTwo", "fire probe/ping probe/ping", {}, "! usage: fire COMMAND"}),
    [](const ::testing::TestParamInfo<MenuVerbCase>& info) { return std::string(info.param.name); });

TEST(SimhostAvionics, StopTakesThePlugInsMenuAndHandlerAway) {
    DeviceRoot root;
    HostProcess host(host_argv(root, {"--control"}));
    ASSERT_EQ(host.send("start").answer, "= 1");
    EXPECT_EQ(host.send("fire probe/ping").log.size(), 2u);
    ASSERT_EQ(host.send("stop").answer, "= ok");
    EXPECT_EQ(host.send("menus").answer, "= 0");
    // The command outlives its maker, as commands do; only the handler is gone.
    HostProcess::Reply fire = host.send("fire probe/ping");
    EXPECT_TRUE(fire.log.empty());
    EXPECT_EQ(fire.answer, "= ok");
    EXPECT_EQ(host.finish(), 0);
}

TEST(SimhostRealTime, DrawsRequestedScreensAndCapturesThem) {
    DeviceRoot root;
    const std::string capture = root.path() + "capture.png";
    HostProcess host(host_argv(root, {"--seconds", "0.6", "--screen-capture", capture}));
    Lines out;
    ASSERT_EQ(host.wait_for_exit(&out, std::chrono::seconds(20)), 0) << host.stderr_text();
    const auto first = std::find(out.begin(), out.end(), kFirstDraw);
    if (first == out.end() && host.stderr_text().find("cannot draw") != std::string::npos) {
        GTEST_SKIP() << "no OpenGL context can be made on this machine";
    }
    ASSERT_NE(first, out.end()) << "no draw in the output";
    // Drawn at creation's request in the first frame, after its flight-loop call, as the
    // simulator renders after running the flight loops.
    ASSERT_NE(first, out.begin());
    EXPECT_EQ(first[-1].rfind("probe: tick 1 ", 0), 0u) << first[-1];
    const std::optional<simhost_tests::Picture> picture = simhost_tests::read_png(capture);
    ASSERT_TRUE(picture) << "libpng cannot read " << capture;
    for (const Corner& c : kCorners) EXPECT_EQ(simhost_tests::pixel_text(*picture, c.x, c.y), c.rgba);
    EXPECT_FALSE(std::filesystem::exists(capture + ".partial"));
}

TEST(SimhostRealTime, WithoutGraphicsItSaysSoOnceAndRunsOn) {
    DeviceRoot root;
    NoEglDriver no_driver;
    HostProcess host(host_argv(root, {"--seconds", "0.6"}));
    Lines out;
    EXPECT_EQ(host.wait_for_exit(&out, std::chrono::seconds(20)), 0);
    const std::string errors = host.stderr_text();
    const std::string warning = "corvisk-simhost: cannot draw Probe_Screen: no OpenGL context";
    EXPECT_NE(errors.find(warning), std::string::npos) << errors;
    EXPECT_EQ(errors.find(warning), errors.rfind(warning)) << errors;
    EXPECT_NE(std::find(out.begin(), out.end(), "probe: stop"), out.end());
}

TEST(SimhostRealTime, ScreenCaptureNeedsRealTime) {
    DeviceRoot root;
    HostProcess host(host_argv(root, {"--control", "--screen-capture", root.path() + "x.png"}));
    Lines out;
    EXPECT_EQ(host.finish(&out), 2);
    EXPECT_TRUE(out.empty());
    EXPECT_NE(host.stderr_text().find("--screen-capture needs --seconds"), std::string::npos);
}

}  // namespace
