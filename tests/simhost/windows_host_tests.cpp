// The Windows host (XPLM_64.dll and corvisk-simhost.exe from the windows preset's build folder)
// under Wine, with the probe cross-built for Windows beside these tests. WGL under Wine needs an X
// server: xvfb-run gives each run one of its own; without one there are no graphics, and the host
// must say so rather than fail.
//
// Wine settles the display for a whole session (every program of one wine server) when the
// session's first program starts, so a session begun without an X server has no graphics for
// anyone in it. These tests therefore run in a Wine prefix of their own, one at a time, each in a
// fresh session.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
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

const std::string kPrefix = SIMHOST_WINE_PREFIX;

// Wine sees the Linux file system as drive Z:.
std::string wine_path(const std::filesystem::path& path) {
    std::string text = "Z:" + path.string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

int run(const std::string& command) { return std::system(command.c_str()); }

// Made without a display, so Wine's first-run set-up asks nothing (its Mono and Gecko installers
// would wait for a click on the X server). Takes a while, once per build folder.
bool make_prefix() {
    const std::filesystem::path registry = std::filesystem::path(kPrefix) / "system.reg";
    if (std::filesystem::exists(registry)) return true;
    run("env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX='" + kPrefix +
        "' WINEDLLOVERRIDES='mscoree,mshtml=' WINEDEBUG=-all wineboot -i >/dev/null 2>&1");
    run("WINEPREFIX='" + kPrefix + "' wineserver -w");
    return std::filesystem::exists(registry);
}

// Ends the prefix's wine server (with its desktop) and waits until it is gone.
void end_session() {
    run("WINEPREFIX='" + kPrefix + "' wineserver -k >/dev/null 2>&1; WINEPREFIX='" + kPrefix + "' wineserver -w");
}

class SimhostWindows : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(SIMHOST_WINDOWS_EXE))
            << "no Windows host at " << SIMHOST_WINDOWS_EXE << ": build the windows preset (XPLM_64 corvisk-simhost)";
        ASSERT_TRUE(std::filesystem::exists(SIMHOST_WINDOWS_PROBE))
            << "no Windows probe at " << SIMHOST_WINDOWS_PROBE << ": mingw-w64 is needed to build it";
        // One test at a time in the prefix, also across the processes ctest runs side by side.
        std::filesystem::create_directories(std::filesystem::path(kPrefix).parent_path());
        lock_ = ::open((kPrefix + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
        ASSERT_GE(lock_, 0);
        ASSERT_EQ(::flock(lock_, LOCK_EX), 0);
        ASSERT_TRUE(make_prefix()) << "wineboot could not set up " << kPrefix;
        end_session();
        std::filesystem::create_directories(root_);
        std::ofstream(root_ / "probe-device.txt") << "full\n";
    }
    void TearDown() override {
        std::filesystem::remove_all(root_);
        if (lock_ >= 0) {
            end_session();
            ::close(lock_);  // and with it the lock
        }
    }

    // The host under Wine in the tests' prefix, after `launcher` (xvfb-run gives it a DISPLAY);
    // Wine's own diagnostics are off, as nothing reads them while the host runs.
    std::vector<std::string> host_argv(const std::vector<std::string>& launcher) const {
        std::vector<std::string> argv{
            "env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "WINEPREFIX=" + kPrefix, "WINEDEBUG=-all"};
        argv.insert(argv.end(), launcher.begin(), launcher.end());
        argv.insert(argv.end(), {"wine", SIMHOST_WINDOWS_EXE, "--plugin", wine_path(SIMHOST_WINDOWS_PROBE), "--root",
                                 wine_path(root_), "--control", "--aircraft-binds-device", "Probe_Screen"});
        return argv;
    }

    std::filesystem::path root_ =
        std::filesystem::temp_directory_path() / ("simhost-windows-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    int lock_ = -1;
};

TEST_F(SimhostWindows, DrawsWithWglUnderAnXServer) {
    HostProcess host(host_argv({"xvfb-run", "-a"}), std::chrono::seconds(120));
    ASSERT_TRUE(host.running());
    HostProcess::Reply start = host.send("start");
    ASSERT_EQ(start.answer, "= 1") << host.stderr_text();
    EXPECT_EQ(start.log.back(), "probe: device Probe_Screen created");
    ASSERT_EQ(host.send("enable").answer, "= 1");

    const std::filesystem::path png = root_ / "screen.png";
    HostProcess::Reply draw = host.send("draw Probe_Screen " + wine_path(png));
    ASSERT_EQ(draw.answer, "= ok") << host.stderr_text();
    EXPECT_EQ(draw.log, (Lines{"probe: draw 1 viewport=0,0,960,666 cull=1 scissor=1 blend=1 error=0"}));
    EXPECT_EQ(host.send("pixel 0 0").answer, "= 200,0,0,255");
    EXPECT_EQ(host.send("pixel 959 665").answer, "= 200,200,0,255");
    EXPECT_EQ(host.send("drawstate").answer, "= cull=0 scissor=1");
    const std::optional<simhost_tests::Picture> picture = simhost_tests::read_png(png.string());
    ASSERT_TRUE(picture) << "libpng cannot read " << png;
    EXPECT_EQ(simhost_tests::pixel_text(*picture, 959, 0), "0,200,0,255");
    EXPECT_EQ(simhost_tests::pixel_text(*picture, 0, 665), "0,0,200,255");

    // The cursor the device reads during a touch is where the host put it.
    EXPECT_EQ(host.send("cursor 300 400").answer, "= ok");
    HostProcess::Reply touch = host.send("touch Probe_Screen 100 600 1");
    EXPECT_EQ(touch.log, (Lines{"probe: touch 100,600 status=1 cursor=300,400"}));
    EXPECT_EQ(touch.answer, "= 1");

    HostProcess::Reply quit = host.send("quit");
    EXPECT_EQ(quit.log, (Lines{"probe: disable", "probe: texture 1 live=1 after delete=0", "probe: stop"}));
    EXPECT_EQ(host.finish(), 0);
}

TEST_F(SimhostWindows, WithoutAnXServerThereAreNoGraphics) {
    HostProcess host(host_argv({}), std::chrono::seconds(120));
    ASSERT_EQ(host.send("start").answer, "= 1") << host.stderr_text();
    HostProcess::Reply draw = host.send("draw Probe_Screen");
    EXPECT_TRUE(draw.log.empty());
    EXPECT_EQ(draw.answer, "! no graphics");
    EXPECT_EQ(host.send("touch Probe_Screen 3 4 1").answer, "= 1");
    EXPECT_EQ(host.send("quit").answer, "= ok");
    EXPECT_EQ(host.finish(), 0);
}

}  // namespace
