// The virtual iPad in the running plug-in: the device's life from start to stop, its creation
// record, the redraw requests, the screen texture's reloads, what the draw leaves on the screen
// (pixel by pixel, with the host's real OpenGL context), and the callbacks' touches, wheel turns
// and brightness.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ipad/device.h"
#include "plugin_fixture.h"
#include "png_writer.h"

namespace corvisk::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using Rgba = std::array<std::uint8_t, 4>;

// A picture whose corners, centre and one transparent pixel all differ, so that a flip, a shift or
// a blend on the way to the screen shows.
struct Picture {
    int width = 0, height = 0;
    // Four bytes a pixel, row after row from the top with no padding, so a 960x666 picture takes
    // 960 * 666 * 4 = 2,557,440 bytes.
    std::vector<std::uint8_t> rgba;

    // The width is widened before the multiplication, so the byte count is worked out in
    // std::size_t and not in int.
    Picture(int w, int h, Rgba fill) : width(w), height(h), rgba(static_cast<std::size_t>(w) * h * 4) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) set(x, y, fill);
    }
    // Coordinates are not checked: x must lie in 0..width-1 and y in 0..height-1. In a picture 960
    // wide, pixel (1, 2) starts at byte (2 * 960 + 1) * 4 = 7684.
    void set(int x, int y, Rgba c) {
        std::copy(c.begin(), c.end(), rgba.begin() + (static_cast<std::ptrdiff_t>(y) * width + x) * 4);
    }
    Rgba at(int x, int y) const {
        const auto* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

constexpr Rgba kTopLeft{255, 0, 0, 255};
constexpr Rgba kTopRight{0, 255, 0, 255};
constexpr Rgba kBottomLeft{0, 0, 255, 255};
constexpr Rgba kBottomRight{255, 255, 0, 255};
// The colour is not zero although the alpha is. Blending would leave what was behind it, and
// multiplying by alpha would give black, so either shows when the pixel is read back.
constexpr Rgba kTransparent{10, 20, 30, 0};

// The marks are set after the fill and overwrite it. The transparent one lands at (480, 222) in a
// 960x666 picture and at (240, 111) in a 480x333 one, so it moves with the size. It is set last,
// so in a picture small enough for marks to coincide the later one wins.
Picture marked_picture(int w, int h, Rgba fill) {
    Picture p(w, h, fill);
    p.set(0, 0, kTopLeft);
    p.set(w - 1, 0, kTopRight);
    p.set(0, h - 1, kBottomLeft);
    p.set(w - 1, h - 1, kBottomRight);
    p.set(w / 2, h / 3, kTransparent);
    return p;
}

class IpadTest : public PluginTest {
protected:
    // The SR22 with the tablet attachment: its cockpit binds the device, so it is drawn there.
    void SetUp() override {
        PluginTest::SetUp();
        // SetUp runs once the fixture is fully built, so this call reaches the override in a
        // derived fixture. The binding has to be in place before a test starts the plug-in,
        // because the start decides between the cockpit display and the pop-up.
        if (aircraft_binds_ipad()) {
            ASSERT_TRUE(simhost::aircraft_binds_device(kIpadDeviceId));
        }
    }
    virtual bool aircraft_binds_ipad() const { return true; }

    std::filesystem::path folder() const { return root_ / "Resources" / "plugins" / "Corvisk"; }
    std::filesystem::path screen_file() const { return folder() / "screen.png"; }

    // Writes the configuration first and then starts, with extra settings appended as whole lines
    // that each need their own newline. The ASSERT macros return only from the function they stand
    // in and need it to return void, hence the plain helper.
    void start_with(const std::string& extra = "") {
        write_loopback_config("ipad_display_enabled = true\n" + extra);
        ASSERT_EQ(start(), 1);
    }

    // The folder is made here so that a test may write its picture before the plug-in starts.
    void write_picture(const Picture& p) {
        std::filesystem::create_directories(folder());
        ASSERT_EQ(png::write_rgba_file(screen_file().string(), p.width, p.height, p.rgba), png::WriteResult::written);
        // Each write reads as new, however quickly it follows the last one.
        bump_write_time();
    }
    void bump_write_time() {
        // One stamp serves every call in the process and only grows, by a second each time. Two
        // writes within the file system's time resolution would otherwise carry the same time, and
        // the second would go unnoticed. The file must exist, since last_write_time throws when it
        // does not.
        static auto stamp = std::filesystem::file_time_type::clock::now();
        stamp += std::chrono::seconds(1);
        std::filesystem::last_write_time(screen_file(), stamp);
    }

    // Gives a copy of the newest device record, dead or alive, as the host keeps destroyed devices
    // in its list. Counters such as redraw_requests are frozen in the copy, so tests call this
    // again after each step instead of holding on to a result.
    static simhost::AvionicsDevice device() {
        std::vector<simhost::AvionicsDevice> all = simhost::avionics_devices();
        if (all.empty()) throw std::logic_error("no device was ever created");
        return all.back();
    }
    // Belongs to the running plug-in's state, so it may be used only between a start and the next
    // stop.
    static ScreenTexture& texture() { return state().ipad.texture; }
    static std::vector<std::string> lines_with(const std::string& text) {
        std::vector<std::string> found;
        for (const std::string& line : simhost::log_lines())
            if (line.find(text) != std::string::npos) found.push_back(line);
        return found;
    }
    // Picks out the input messages by their destination and keeps the order of sending, because
    // the telemetry goes through the same list of sent datagrams.
    static std::vector<std::string> relay_datagrams() {
        std::vector<std::string> found;
        for (const SentDatagram& d : sent_datagrams())
            if (d.to == ipv4("127.0.0.1", 49043)) found.push_back(d.bytes);
        return found;
    }
};

// ---- The device's life ----

TEST_F(IpadTest, WithTheDisplayOffThereIsNoDeviceAndNothingIsDrawnOrRequested) {
    write_loopback_config();
    ASSERT_EQ(start(), 1);
    simhost::run(2.0);
    // Enabling is the other moment at which a device can be created, so the setting has to hold
    // there as well as at start.
    XPluginDisable();
    XPluginEnable();
    EXPECT_THAT(simhost::avionics_devices(), IsEmpty());
    EXPECT_EQ(simhost::draw_avionics(kIpadDeviceId), simhost::DrawResult::no_device);
    EXPECT_THAT(lines_with("avionics device"), IsEmpty());
    // The log still says how the display would be attached.
    EXPECT_THAT(simhost::log_lines(),
                Contains("[Corvisk] iPad display uses the SR22 aircraft attachment with a custom avionics texture."));
}

// The bezel is 1168x818 and the screen 960x666, which leaves 208 pixels of play across and 152 up.
// The left inset is held to 0..208 and used as it is. The bottom inset is measured from the top of
// the bezel: held to 666..818 and taken from 818, so 800 gives 18, the lowest int gives 818 - 666
// = 152 and the highest gives 0.
TEST_F(IpadTest, StartCreatesTheDeviceWithItsNamesGeometryAndCallbacksAndAsksForTheFirstFrame) {
    struct Case {
        std::string insets;
        int offset_x, offset_y;
    };
    for (const Case& c :
         {Case{"", 59, 61}, Case{"ipad_screen_inset_left_px = 12\nipad_screen_inset_bottom_px = 800\n", 12, 18},
          // Held inside the bezel, before the subtraction could overflow.
          Case{"ipad_screen_inset_left_px = -2147483648\nipad_screen_inset_bottom_px = -2147483648\n", 0, 152},
          Case{"ipad_screen_inset_left_px = 2147483647\nipad_screen_inset_bottom_px = 2147483647\n", 208, 0}}) {
        SCOPED_TRACE(c.insets);
        // Every pass needs a clean host, or devices and log lines of the last one would be counted
        // again. The reset also undoes what SetUp prepared, so the system path and the binding are
        // set once more before the start.
        simhost::reset(profile_);
        simhost::set_system_path(root_.string() + "/");
        simhost::aircraft_binds_device(kIpadDeviceId);
        start_with(c.insets);
        const simhost::AvionicsDevice d = device();
        EXPECT_TRUE(d.alive);
        EXPECT_EQ(d.device_id, "Corvisk_iPad");
        EXPECT_EQ(d.device_name, "Corvisk iPad");
        const XPLMCreateAvionics_t& r = d.params;
        // This is the size of the record in bytes, by which the simulator tells which fields the
        // caller knows. It only happens to equal the 152 pixels of vertical play.
        EXPECT_EQ(r.structSize, 152);
        // The extra parentheses are needed: the preprocessor does not see braces as grouping and
        // would split the macro's arguments at the commas inside them.
        EXPECT_EQ((std::array{r.screenWidth, r.screenHeight, r.bezelWidth, r.bezelHeight}),
                  (std::array{960, 666, 1168, 818}));
        EXPECT_EQ(r.screenOffsetX, c.offset_x);
        EXPECT_EQ(r.screenOffsetY, c.offset_y);
        // With drawing on demand the simulator calls the draw callback only after a request. That
        // is why the start has to ask for one frame itself, counted by redraw_requests below.
        EXPECT_EQ(r.drawOnDemand, 1);
        EXPECT_NE(r.drawCallback, nullptr);
        EXPECT_NE(r.screenTouchCallback, nullptr);
        EXPECT_NE(r.screenRightTouchCallback, nullptr);
        EXPECT_NE(r.screenScrollCallback, nullptr);
        EXPECT_NE(r.brightnessCallback, nullptr);
        EXPECT_EQ(r.bezelDrawCallback, nullptr);
        EXPECT_EQ(r.bezelClickCallback, nullptr);
        EXPECT_EQ(r.bezelRightClickCallback, nullptr);
        EXPECT_EQ(r.bezelScrollCallback, nullptr);
        EXPECT_EQ(r.bezelCursorCallback, nullptr);
        EXPECT_EQ(r.screenCursorCallback, nullptr);
        EXPECT_EQ(r.keyboardCallback, nullptr);
        EXPECT_EQ(r.refcon, nullptr);
        EXPECT_EQ(d.redraw_requests, 1);
        EXPECT_THAT(lines_with("avionics device"), ElementsAre("[Corvisk] Created Corvisk custom avionics device."));
        stop();
        // The record can still be read after the stop because the host marks it as dead and does
        // not remove it.
        EXPECT_FALSE(device().alive) << "stop destroys the device";
    }
}

TEST_F(IpadTest, DisableDestroysTheDeviceAndResetsThePointerStreamsAndEnableMakesAFreshOne) {
    write_picture(marked_picture(960, 666, {40, 40, 40, 255}));
    start_with();
    ASSERT_EQ(simhost::draw_avionics(kIpadDeviceId), simhost::DrawResult::ok);
    // No release follows this press. The touch is still down when the plug-in is disabled, which
    // is the case the reset has to clear up; otherwise the next device would begin with a finger
    // already on the glass.
    EXPECT_EQ(simhost::avionics_touch(kIpadDeviceId, 100, 600, xplm_MouseDown), 1);
    EXPECT_EQ(state().ipad.tracks.touch.phase, 1);

    XPluginDisable();
    EXPECT_FALSE(device().alive);
    EXPECT_EQ(state().ipad.tracks.touch.phase, 0);
    // The flag goes back with the device, so the next device logs its own first draw. The count of
    // two lines at the end depends on it.
    EXPECT_FALSE(state().ipad.device.first_draw_logged);
    EXPECT_TRUE(texture().loaded) << "only stop lets the texture go";

    XPluginEnable();
    // One record for the destroyed device and one for the new one; device() gives the newer.
    ASSERT_EQ(simhost::avionics_devices().size(), 2u);
    EXPECT_TRUE(device().alive);
    ASSERT_EQ(simhost::draw_avionics(kIpadDeviceId), simhost::DrawResult::ok);
    EXPECT_THAT(lines_with("avionics device"), ElementsAre("[Corvisk] Created Corvisk custom avionics device.",
                                                           "[Corvisk] Created Corvisk custom avionics device."));
    EXPECT_EQ(lines_with("first draw").size(), 2u) << "once per device";
}

// A null handle is a normal state here: start still returns 1, and the telemetry and the periodic
// work must run without a device.
TEST_F(IpadTest, AFailedCreationIsLoggedAndEverythingElseRuns) {
    simhost::fail_avionics_creation(true);
    start_with();
    EXPECT_THAT(lines_with("avionics device"),
                ElementsAre("[Corvisk] Could not create Corvisk custom avionics device."));
    EXPECT_EQ(state().ipad.device.handle, nullptr);
    simhost::run(1.0);
    EXPECT_FALSE(sent_datagrams().empty()) << "telemetry streams";
    // Not retried until the next enable.
    simhost::fail_avionics_creation(false);
    // Creation would succeed by now, so a handle that is still null after another second shows
    // that the periodic work does not try again.
    simhost::run(1.0);
    EXPECT_EQ(state().ipad.device.handle, nullptr);
    XPluginDisable();
    XPluginEnable();
    EXPECT_NE(state().ipad.device.handle, nullptr);
}

// ---- Redraw requests ----

TEST_F(IpadTest, TheScreenFileIsExaminedAtMostAtTheConfiguredRate) {
    struct Case {
        const char* fps;
        std::int64_t interval_ns;
    };
    for (const Case& c : {Case{"8", 125'000'000}, Case{"10", 100'000'000}, Case{"1", 1'000'000'000},
                          Case{"40", 100'000'000}, Case{"0", 1'000'000'000}}) {
        SCOPED_TRACE(c.fps);
        // The first pass has nothing to stop. Later passes must stop the running plug-in before
        // the host underneath it is reset.
        if (plugin_state()) stop();
        simhost::reset(profile_);
        simhost::set_system_path(root_.string() + "/");
        write_picture(marked_picture(960, 666, {40, 40, 40, 255}));
        start_with(std::string("ipad_display_fps = ") + c.fps + "\n");
        // A picture not drawn yet: every due examination asks again.
        VirtualIpad& ipad = state().ipad;
        // The time is handed in directly, in nanoseconds, so the limit can be checked exactly
        // without moving the host's clock. For 8 a second, the call at 124,999,999 ns after the
        // first must ask for nothing and the one at 125,000,000 ns must ask.
        const std::int64_t t0 = 1'000'000'000'000;
        request_redraw_if_screen_changed(ipad, config(), t0);
        // Taken after the first examination, so requests made by the start or by that first call
        // do not matter to the comparison.
        const int after_first = device().redraw_requests;
        request_redraw_if_screen_changed(ipad, config(), t0 + c.interval_ns - 1);
        EXPECT_EQ(device().redraw_requests, after_first) << "not due yet";
        request_redraw_if_screen_changed(ipad, config(), t0 + c.interval_ns);
        EXPECT_EQ(device().redraw_requests, after_first + 1);
    }
}

// A picture the screen cannot use costs one attempt per change of the file, not one per redraw,
// and the log says once why the screen is dark, with the path. A file claiming a huge picture is
// refused from its header, before any decoder sees it.
TEST_F(IpadTest, AnUnusablePictureIsTriedOncePerChangeAndTheLogSaysWhy) {
    if (!simhost::graphics_available()) GTEST_SKIP() << "no OpenGL context can be made on this machine";
    const std::string path = screen_file().string();
    // The length is passed along because the literal holds zero bytes, and a string built without
    // it would end at the first of them. Pixels of the claimed size would need 65536 * 16384 * 4
    // bytes, which is 4 GiB, while the file itself is 1029 bytes long.
    auto huge_header = [] {
        std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\x01\0\0\0\0\x40\0\x08\x06\0\0\0", 29);
        return bytes + std::string(1000, '\0');  // claims 65536 x 16384
    };
    // A sound 4x4 picture, 4 * 4 * 4 = 64 bytes of value 200 before encoding. Only its first half
    // is used, so cutting it short is the one thing wrong with it.
    const std::string valid = png::encode_rgba(4, 4, std::vector<std::uint8_t>(64, 200));
    struct Case {
        const char* name;
        std::string bytes;  // empty: no file at all
        const char* line;
    };
    const Case cases[] = {
        {"Missing", "", "iPad screen picture not found at "},
        {"NotAPng", "hello", " is not a PNG file; it is not shown."},
        {"HugeHeader", huge_header(), " is larger than 2048 pixels a side; it is not shown."},
        {"CutShort", valid.substr(0, valid.size() / 2), " is damaged or cut short; it is not shown."},
    };
    start_with();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(screen_file());
        if (!c.bytes.empty()) {
            // The stream is a temporary and closes at the end of this statement. The bytes are
            // therefore on disk before the write time is set; a later flush would change the time
            // again.
            std::ofstream(screen_file(), std::ios::binary) << c.bytes;
            bump_write_time();
        }
        simhost::clear_log();
        // One texture lives through all the cases, so failures are counted as a difference from
        // here and not as a total.
        const std::uint64_t attempts = texture().failed_loads;
        for (int i = 0; i < 3; ++i) ASSERT_EQ(simhost::draw_avionics(kIpadDeviceId), simhost::DrawResult::ok);
        // A missing file is reported but does not count as a failed load, since there was nothing
        // to read. The other cases count one failure over three draws, because the unchanged file
        // is not opened for another try.
        EXPECT_EQ(texture().failed_loads - attempts, c.bytes.empty() ? 0u : 1u) << "one attempt per change";
        const std::vector<std::string> lines = lines_with(c.line);
        ASSERT_EQ(lines.size(), 1u) << "said once";
        EXPECT_THAT(lines[0], HasSubstr(path));
        // Nothing new to show: the screen is not asked to draw again and again.
        const int requests = device().redraw_requests;
        simhost::run(1.0);
        EXPECT_EQ(device().redraw_requests, requests);
    }
    // A usable picture written over it is loaded at once.
    write_picture(marked_picture(960, 666, {40, 40, 40, 255}));
    simhost::run(0.5);
    ASSERT_EQ(simhost::draw_avionics(kIpadDeviceId), simhost::DrawResult::ok);
    EXPECT_TRUE(texture().loaded);
    // Only loads that succeed count as reloads, so the earlier failures leave this at one.
    EXPECT_EQ(texture().reloads, 1u);
}

TEST_F(IpadTest, RedrawsAreRequestedOnlyWhenThePictureChangesAndEachChangeReloadsOnce) {
    write_picture(marked_picture(960, 666, {40, 40, 40, 255}));
    start_with();
    simhost::run(1.0);  // the picture is not loaded until a draw: requests keep coming
    EXPECT_GT(device().redraw_requests, 1);
    ASSERT_EQ(simhost::draw_avionics(kIpadDeviceId), simhost::DrawResult::ok);
    EXPECT_EQ(texture().reloads, 1u);

    // The baseline once the picture is loaded. From here on a request means that the file's write
    // time differs from that of the picture on screen.
    const int settled = device().redraw_requests;
    simhost::run(3.0);
    EXPECT_EQ(device().redraw_requests, settled) << "nothing changed";
    ASSERT_EQ(simhost::draw_avionics(kIpadDeviceId), simhost::DrawResult::ok);
    EXPECT_EQ(texture().reloads, 1u) << "drawn again, not decoded again";

    // The write time alone decides: the content is not compared, so a touched file is decoded and
    // uploaded again.
    bump_write_time();  // touched: same content, new time
    // As the simulator does: a device that asked is drawn in the next frame.
    for (int frame = 0; frame < 20; ++frame) {
        simhost::run(0.05);
        simhost::draw_requested_avionics();
    }
    EXPECT_EQ(device().redraw_requests, settled + 1);
    EXPECT_EQ(texture().reloads, 2u);
    simhost::run(1.0);
    EXPECT_EQ(device().redraw_requests, settled + 1);
}

// ---- The texture ----

TEST_F(IpadTest, ASameSizedPictureReplacesThePixelsAndAnotherSizeAllocatesAfresh) {
    write_picture(marked_picture(960, 666, {40, 40, 40, 255}));
    start_with();
    ASSERT_EQ(simhost::draw_avionics(kIpadDeviceId), simhost::DrawResult::ok);
    EXPECT_EQ(texture().last_upload, TextureUpload::allocate);
    const int id = texture().texture_id;
    EXPECT_NE(id, 0);

    write_picture(marked_picture(960, 666, {90, 90, 90, 255}));
    ASSERT_EQ(simhost::draw_avionics(kIpadDeviceId), simhost::DrawResult::ok);
    EXPECT_EQ(texture().last_upload, TextureUpload::replace);

    write_picture(marked_picture(480, 333, {90, 90, 90, 255}));
    ASSERT_EQ(simhost::draw_avionics(kIpadDeviceId), simhost::DrawResult::ok);
    EXPECT_EQ(texture().last_upload, TextureUpload::allocate);
    EXPECT_EQ((std::array{texture().width, texture().height}), (std::array{480, 333}));
    EXPECT_EQ(texture().texture_id, id) << "one texture number for the device's life";
    EXPECT_EQ(simhost::texture_numbers_generated(), 1);
}

// A load that fails must leave the picture in use untouched: pixels, size, count of reloads and
// recorded write time all stay those of the last picture that loaded.
TEST_F(IpadTest, APictureThatCannotBeUsedKeepsTheOldOneAndIsRetriedOnEveryDraw) {
    write_picture(marked_picture(960, 666, {40, 40, 40, 255}));
    start_with();
    ASSERT_EQ(simhost::draw_avionics(kIpadDeviceId), simhost::DrawResult::ok);
    ASSERT_EQ(texture().reloads, 1u);
    // Must keep naming the picture that is shown. If the time of a failed file were stored here,
    // the texture would claim to come from a file it never took.
    const std::int64_t loaded_time = texture().source_time;

    struct Bad {
        const char* what;
        std::function<void()> write;
    };
    const std::vector<Bad> bad = {
        {"not a picture", [&] { std::ofstream(screen_file(), std::ios::binary) << "not a PNG at all"; }},
        {"cut short",
         [&] {
             const Picture p = marked_picture(960, 666, {1, 2, 3, 255});
             std::string bytes = png::encode_rgba(p.width, p.height, p.rgba);
             // Half of the encoded bytes still begin with a whole, valid header, so this case gets
             // past the header checks and fails in the decoding.
             std::ofstream(screen_file(), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
         }},
        // Wider than any texture the simulator holds: refused before its pixels are allocated.
        {"8193 pixels wide",
         [&] {
             // Only 8193 * 1 * 4 = 32,772 bytes of pixels, so it is the width that is refused and
             // not the amount of data.
             const Picture p(8193, 1, {5, 5, 5, 255});
             ASSERT_EQ(png::write_rgba_file(screen_file().string(), p.width, p.height, p.rgba),
                       png::WriteResult::written);
         }},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        b.write();
        // These writers bypass write_picture, so the new time has to be set here; without it a bad
        // file might pass for the one already loaded.
        bump_write_time();
        for (int i = 0; i < 3; ++i) ASSERT_EQ(simhost::draw_avionics(kIpadDeviceId), simhost::DrawResult::ok);
        EXPECT_TRUE(texture().loaded);
        EXPECT_EQ(texture().reloads, 1u);
        EXPECT_EQ(texture().source_time, loaded_time);
        EXPECT_EQ((std::array{texture().width, texture().height}), (std::array{960, 666}));
        EXPECT_EQ(simhost::drawn_pixel(0, 0), std::optional<Rgba>(kTopLeft)) << "the old picture stays on screen";
    }
    // Readable again: the very next draw takes it.
    write_picture(marked_picture(960, 666, {7, 8, 9, 255}));
    ASSERT_EQ(simhost::draw_avionics(kIpadDeviceId), simhost::DrawResult::ok);
    EXPECT_EQ(texture().reloads, 2u);
    // Pixel (5, 5) is none of the marks, so it shows the fill colour, which differs from that of
    // every earlier picture.
    EXPECT_EQ(simhost::drawn_pixel(5, 5), std::optional<Rgba>(Rgba{7, 8, 9, 255}));
}

// ---- What reaches the screen ----

TEST_F(IpadTest, ThePictureComesBackFromTheScreenPixelForPixelTopRowAtTheTop) {
    if (!simhost::graphics_available()) GTEST_SKIP() << "no OpenGL context can be made here";
    const Picture first = marked_picture(960, 666, {40, 60, 80, 255});
    write_picture(first);
    start_with();
    // Drops the lines of the start, so that the comparison below can demand that the draw logs
    // exactly one line.
    simhost::clear_log();
    ASSERT_EQ(simhost::draw_avionics(kIpadDeviceId), simhost::DrawResult::ok);
    // The corners reveal a flip or a mirrored axis, (1, 1) a shift by one pixel next to a mark,
    // and (480, 222) the treatment of alpha. Rows count from the top here, unlike the touch
    // positions, which count from the bottom.
    for (auto [x, y] :
         std::vector<std::pair<int, int>>{{0, 0}, {959, 0}, {0, 665}, {959, 665}, {480, 222}, {1, 1}, {500, 400}})
        EXPECT_EQ(simhost::drawn_pixel(x, y), std::optional<Rgba>(first.at(x, y))) << x << "," << y;
    EXPECT_EQ(simhost::drawn_pixel(480, 222), std::optional<Rgba>(kTransparent)) << "alpha 0 is kept, not blended";
    EXPECT_THAT(simhost::log_lines(), ElementsAre("[Corvisk] iPad avionics screen first draw; source texture 960x666, "
                                                  "viewport=(0,0,960,666), glError=0, bound=yes."));
    const simhost::DrawState after = simhost::last_draw_state();
    EXPECT_FALSE(after.cull_face) << "face culling stays off after the draw";
    EXPECT_TRUE(after.scissor_test) << "the scissor test the host had on is on again";

    // A second picture, after the file changes.
    Picture second = marked_picture(960, 666, {200, 100, 50, 255});
    // An alpha of 4 is nearly transparent, so blending this pixel with the first picture would
    // leave mostly the old colour.
    second.set(100, 100, {1, 2, 3, 4});
    write_picture(second);
    ASSERT_EQ(simhost::draw_avionics(kIpadDeviceId), simhost::DrawResult::ok);
    for (auto [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {959, 665}, {100, 100}, {700, 50}})
        EXPECT_EQ(simhost::drawn_pixel(x, y), std::optional<Rgba>(second.at(x, y))) << x << "," << y;
    EXPECT_EQ(lines_with("first draw").size(), 1u);
}

// Clearing matters because the screen would otherwise show whatever its buffer last held. The
// first draw line waits for a picture, and it alone is looked for here, as a missing picture has a
// log line of its own.
TEST_F(IpadTest, WithoutAPictureTheScreenIsClearedAndNothingIsLogged) {
    if (!simhost::graphics_available()) GTEST_SKIP() << "no OpenGL context can be made here";
    start_with();
    ASSERT_EQ(simhost::draw_avionics(kIpadDeviceId), simhost::DrawResult::ok);
    EXPECT_EQ(simhost::drawn_pixel(0, 0), std::optional<Rgba>(Rgba{0, 0, 0, 0}));
    EXPECT_EQ(simhost::drawn_pixel(959, 665), std::optional<Rgba>(Rgba{0, 0, 0, 0}));
    EXPECT_THAT(lines_with("first draw"), IsEmpty());
    EXPECT_FALSE(texture().loaded);
}

// ---- Touches, wheel turns and brightness through the device ----

TEST_F(IpadTest, ScreenMouseEventsReachTheRelayAddressAsPointerAndGestureMessages) {
    // The device takes mouse events with or without this setting; it decides whether the messages
    // are sent.
    start_with("ipad_interaction_enabled = true\n");
    EXPECT_EQ(simhost::avionics_touch(kIpadDeviceId, 100, 600, xplm_MouseDown), 1);
    EXPECT_EQ(simhost::avionics_scroll(kIpadDeviceId, 100, 600, 0, -2), 1);
    // Lies outside the screen on both axes and is held to the nearest pixel, (959, 0), which the
    // log line shows and which becomes x = 1 and y = 1 in the message.
    EXPECT_EQ(simhost::avionics_right_touch(kIpadDeviceId, 2000, -5, xplm_MouseDown), 1);
    const std::vector<std::string> sent = relay_datagrams();
    ASSERT_EQ(sent.size(), 3u);
    // Positions are scaled by the last pixel index, with y turned to count from the top: x = 100 /
    // 959 = 0.104275 and y = (665 - 600) / 665 = 0.097744. A press starts a movement, so the
    // anchor equals the position and the deltas are zero.
    EXPECT_EQ(sent[0],
              R"({"type":"corvisk.input.pointer","version":2,"source":"xplane","sequence":1,"gesture":"touch",)"
              R"("phase":"down","pointerId":1,"contactCount":1,"x":0.104275,"y":0.097744,"anchorX":0.104275,)"
              R"("anchorY":0.097744,"deltaX":0,"deltaY":0,"normalizedDeltaX":0.000000,"normalizedDeltaY":0.000000,)"
              R"("screenWidth":960,"screenHeight":666})");
    // Each wheel click scales by 1.1, and turning back divides: two clicks back give 1 / 1.21 =
    // 0.826446. Pointer and gesture messages have separate version numbers but draw from one
    // sequence.
    EXPECT_EQ(sent[1],
              R"({"type":"corvisk.input.gesture","version":1,"source":"xplane","sequence":2,"gesture":"pinch",)"
              R"("phase":"change","x":0.104275,"y":0.097744,"wheel":0,"clicks":-2,"scaleDelta":0.826446})");
    EXPECT_THAT(sent[2], HasSubstr(R"("sequence":3,"gesture":"twoFingerPan","phase":"down","pointerId":2,)"
                                   R"("contactCount":2,"x":1.000000,"y":1.000000,)"));
    EXPECT_THAT(lines_with("Virtual iPad input"),
                ElementsAre("[Corvisk] Virtual iPad input touch down at 100,600.",
                            "[Corvisk] Virtual iPad input pinch at 100,600 with -2 wheel click(s).",
                            "[Corvisk] Virtual iPad input twoFingerPan down at 959,0."));
    EXPECT_EQ(library_state().input_sequence, 3u);
}

TEST_F(IpadTest, WithInteractionOffEventsAreLoggedAndCountedButNotSentAndTheSequenceOutlivesAStop) {
    start_with();
    // The counter belongs to the library's state and not to the state made by a start, so it is
    // read here as a base and the test compares against before + 2 and before + 3.
    const std::uint64_t before = library_state().input_sequence;
    simhost::avionics_touch(kIpadDeviceId, 10, 10, xplm_MouseDown);
    simhost::avionics_touch(kIpadDeviceId, 10, 10, xplm_MouseUp);
    EXPECT_THAT(relay_datagrams(), IsEmpty());
    EXPECT_EQ(lines_with("Virtual iPad input touch").size(), 2u);
    EXPECT_EQ(library_state().input_sequence, before + 2);

    stop();
    start_with("ipad_interaction_enabled = true\n");
    simhost::avionics_scroll(kIpadDeviceId, 1, 1, 0, 1);
    ASSERT_EQ(relay_datagrams().size(), 1u);
    // The press and the release took two numbers without being sent. The first message after the
    // restart therefore carries the third, so a receiver never sees the numbering begin again.
    EXPECT_THAT(relay_datagrams()[0], HasSubstr("\"sequence\":" + std::to_string(before + 3) + ","));
}

// A reading holds for 0.2 s: the call after 0.1 s returns the old 0.35, and the one after another
// 0.1 s reads the file again. Values are held to 0..1, so 1.7 becomes 1 and -2 becomes 0, and text
// that is no number changes nothing.
TEST_F(IpadTest, TheBrightnessCallbackReadsTheFileAtMostFiveTimesASecond) {
    start_with();
    const std::filesystem::path file = folder() / "screen_brightness.txt";
    std::ofstream(file) << "0.35\n";
    EXPECT_FLOAT_EQ(*simhost::avionics_brightness(kIpadDeviceId), 0.35f);
    std::ofstream(file) << "1.7\n";
    simhost::advance(0.1);
    EXPECT_FLOAT_EQ(*simhost::avionics_brightness(kIpadDeviceId), 0.35f) << "read 0.1 s ago";
    simhost::advance(0.1);
    EXPECT_FLOAT_EQ(*simhost::avionics_brightness(kIpadDeviceId), 1.0f);
    std::ofstream(file) << "dim\n";
    simhost::advance(0.2);
    EXPECT_FLOAT_EQ(*simhost::avionics_brightness(kIpadDeviceId), 1.0f) << "not a number: the last value stays";
    std::ofstream(file) << "-2\n";
    simhost::advance(0.2);
    EXPECT_FLOAT_EQ(*simhost::avionics_brightness(kIpadDeviceId), 0.0f);
}

// ---- In an aircraft whose cockpit has no place for the iPad: the pop-up ----

class IpadPopupTest : public IpadTest {
protected:
    // Leaves out the binding in the inherited SetUp, which makes the start choose the pop-up.
    bool aircraft_binds_ipad() const override { return false; }

    static constexpr const char* kShowItem = "Corvisk/Show iPad";
    static std::vector<std::pair<std::string, XPLMMenuCheck>> menus() {
        std::vector<std::pair<std::string, XPLMMenuCheck>> out;
        for (const simhost::MenuEntry& e : simhost::menu_entries()) out.emplace_back(e.path, e.check);
        return out;
    }
    // Needs a device that exists, because the result is dereferenced without a check.
    static bool popup_visible() { return simhost::avionics_visibility(kIpadDeviceId)->popup_visible; }
};

TEST_F(IpadTest, ABoundDeviceIsDrawnInTheCockpitAndOffersNoPopup) {
    write_picture(marked_picture(960, 666, {40, 40, 40, 255}));
    start_with();
    EXPECT_THAT(
        lines_with("iPad display"),
        ElementsAre("[Corvisk] iPad display uses the SR22 aircraft attachment with a custom avionics texture."));
    EXPECT_THAT(simhost::menu_entries(), IsEmpty());
    // The simulator returns null for a name nobody has registered, so the command was never
    // created, not merely left without a handler.
    EXPECT_EQ(XPLMFindCommand("corvisk/ipad/toggle"), nullptr);
    ASSERT_EQ(simhost::draw_avionics(kIpadDeviceId), simhost::DrawResult::ok);
    EXPECT_THAT(lines_with("first draw"), ElementsAre(HasSubstr("bound=yes.")));
    EXPECT_FALSE(simhost::avionics_visibility(kIpadDeviceId)->popup_visible);
}

TEST_F(IpadPopupTest, StartOffersTheMenuAndTheCommandAndSaysHowToOpenIt) {
    start_with();
    EXPECT_THAT(lines_with("iPad display"),
                ElementsAre("[Corvisk] iPad display is not bound by this aircraft; open it from Plugins > Corvisk > "
                            "Show iPad or the command corvisk/ipad/toggle."));
    EXPECT_EQ(menus(), (std::vector<std::pair<std::string, XPLMMenuCheck>>{{kShowItem, xplm_Menu_Unchecked}}));
    EXPECT_NE(XPLMFindCommand("corvisk/ipad/toggle"), nullptr);
    EXPECT_EQ(simhost::command_description("corvisk/ipad/toggle"), "Show or hide the Corvisk iPad");
    // Exactly one handler matters: with two, each use of the command would toggle the pop-up twice
    // and leave it as it was.
    EXPECT_EQ(simhost::command_handler_count("corvisk/ipad/toggle"), 1);
    // Hidden until asked for: not drawn, not touchable.
    EXPECT_EQ(simhost::draw_avionics(kIpadDeviceId), simhost::DrawResult::not_shown);
    EXPECT_FALSE(simhost::avionics_touch(kIpadDeviceId, 100, 600, xplm_MouseDown));
}

// The menu item and the command each toggle the same pop-up; the check mark follows it.
TEST_F(IpadPopupTest, TheMenuAndTheCommandShowAndHideThePopup) {
    write_picture(marked_picture(960, 666, {40, 40, 40, 255}));
    start_with();
    struct Step {
        const char* how;
        std::function<void()> act;
        bool shown;
    };
    // The first four steps use each way to open and close on its own. The last two open by the
    // menu and close by the command, which works only if both act on the same state.
    const std::vector<Step> steps = {
        {"menu", [] { ASSERT_EQ(simhost::pick_menu_item(kShowItem), simhost::MenuPick::ok); }, true},
        {"menu", [] { ASSERT_EQ(simhost::pick_menu_item(kShowItem), simhost::MenuPick::ok); }, false},
        {"command", [] { ASSERT_TRUE(simhost::fire_command("corvisk/ipad/toggle")); }, true},
        {"command", [] { ASSERT_TRUE(simhost::fire_command("corvisk/ipad/toggle")); }, false},
        {"menu", [] { ASSERT_EQ(simhost::pick_menu_item(kShowItem), simhost::MenuPick::ok); }, true},
        {"command", [] { ASSERT_TRUE(simhost::fire_command("corvisk/ipad/toggle")); }, false},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(std::to_string(i) + ": " + steps[i].how);
        const int requests = device().redraw_requests;
        steps[i].act();
        EXPECT_EQ(popup_visible(), steps[i].shown);
        EXPECT_EQ(menus().at(0).second, steps[i].shown ? xplm_Menu_Checked : xplm_Menu_Unchecked);
        // Shown, it gets a fresh frame and is drawn as the pop-up it is; hidden, nothing is drawn.
        EXPECT_EQ(device().redraw_requests, requests + (steps[i].shown ? 1 : 0));
        EXPECT_EQ(simhost::draw_avionics(kIpadDeviceId),
                  steps[i].shown ? simhost::DrawResult::ok : simhost::DrawResult::not_shown);
    }
    // Three showings give one line, as the pop-up is only hidden in between and the device stays
    // the same.
    EXPECT_THAT(lines_with("first draw"), ElementsAre(HasSubstr("bound=no.")));
    // Shown, a tap reaches the relay as in the cockpit.
    simhost::pick_menu_item(kShowItem);
    EXPECT_EQ(simhost::avionics_touch(kIpadDeviceId, 100, 600, xplm_MouseDown), 1);
    EXPECT_THAT(lines_with("Virtual iPad input"), ElementsAre("[Corvisk] Virtual iPad input touch down at 100,600."));
}

TEST_F(IpadPopupTest, TheCheckMarkFollowsAPopupThePilotClosesAndADisable) {
    start_with();
    simhost::pick_menu_item(kShowItem);
    ASSERT_EQ(menus().at(0).second, xplm_Menu_Checked);
    // The pilot closes the window itself: the next tick takes the mark off.
    const IpadDevice& ipad = state().ipad.device;
    // Calls the simulator's function directly, past the plug-in's own toggle, just as a closed
    // window would. The plug-in learns of it only by looking, so the mark is wrong until the next
    // tick.
    ipad.api.set_popup_visible(ipad.handle, 0);
    simhost::tick();
    EXPECT_EQ(menus().at(0).second, xplm_Menu_Unchecked);

    simhost::pick_menu_item(kShowItem);
    XPluginDisable();
    // No tick has run since the disable, so the disable itself has to take the mark off.
    EXPECT_EQ(menus().at(0).second, xplm_Menu_Unchecked) << "no device, no pop-up";
    // While disabled there is nothing to show; the menu and the command stay until stop.
    EXPECT_EQ(simhost::pick_menu_item(kShowItem), simhost::MenuPick::ok);
    EXPECT_TRUE(simhost::fire_command("corvisk/ipad/toggle"));
    EXPECT_EQ(menus().at(0).second, xplm_Menu_Unchecked);
    XPluginEnable();
    EXPECT_FALSE(popup_visible()) << "a fresh device starts hidden";
    simhost::pick_menu_item(kShowItem);
    EXPECT_TRUE(popup_visible());
}

// The pop-up is still open when the stop comes, so the menu, the handler and the device all have
// to go while in use.
TEST_F(IpadPopupTest, StopTakesTheMenuAndTheHandlerAwayAndAStartOffersThemAgain) {
    start_with();
    simhost::pick_menu_item(kShowItem);
    stop();
    EXPECT_THAT(simhost::menu_entries(), IsEmpty());
    EXPECT_EQ(simhost::command_handler_count("corvisk/ipad/toggle"), 0);
    EXPECT_TRUE(simhost::fire_command("corvisk/ipad/toggle")) << "a command outlives its maker";
    ASSERT_EQ(start(), 1);
    // A single unchecked entry shows that nothing was left from before the stop and that the new
    // start did not add a second one.
    EXPECT_EQ(menus(), (std::vector<std::pair<std::string, XPLMMenuCheck>>{{kShowItem, xplm_Menu_Unchecked}}));
    EXPECT_EQ(simhost::command_handler_count("corvisk/ipad/toggle"), 1);
}

TEST_F(IpadPopupTest, WithoutThePopupFunctionsItSaysThePopupCannotBeOpened) {
    // Has to come before the start, which decides whether to offer the pop-up. One function
    // missing is enough to drop it altogether, so neither a menu item nor a command is left behind
    // that could do nothing.
    ASSERT_TRUE(simhost::withhold_function("XPLMIsAvionicsPopupVisible"));
    start_with();
    EXPECT_THAT(lines_with("iPad display"),
                ElementsAre("[Corvisk] iPad display is not bound by this aircraft and cannot be opened as a pop-up."));
    EXPECT_THAT(simhost::menu_entries(), IsEmpty());
    EXPECT_EQ(XPLMFindCommand("corvisk/ipad/toggle"), nullptr);
}

TEST_F(IpadPopupTest, AFailingMenuOrCommandHandlerIsCaughtAndLoggedOnce) {
    start_with();
    // The probe throws in these two handlers and lets every other place run on, so the start and
    // the ticks are not disturbed.
    set_fault_probe_for_testing([](std::string_view where) {
        if (where == "the iPad menu" || where == "the iPad command") throw std::runtime_error("boom");
    });
    EXPECT_EQ(simhost::pick_menu_item(kShowItem), simhost::MenuPick::ok);
    // The second pick fails in the same way but adds no line. The log is limited per place, so two
    // picks and one command give two lines in all.
    simhost::pick_menu_item(kShowItem);
    EXPECT_TRUE(simhost::fire_command("corvisk/ipad/toggle"));
    // The error comes before the toggle takes effect, so three failed attempts leave the pop-up
    // closed, and the host still sees each call end normally.
    EXPECT_FALSE(popup_visible());
    EXPECT_THAT(lines_with("Caught an error"),
                ElementsAre("[Corvisk] Caught an error in the iPad menu: boom. Corvisk skipped it and carries on.",
                            "[Corvisk] Caught an error in the iPad command: boom. Corvisk skipped it and carries on."));
}

}  // namespace
}  // namespace corvisk::testing
