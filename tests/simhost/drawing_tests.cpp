// Avionics screens drawn in process with a real OpenGL context: a device of the test's own draws,
// as the plug-in draws its screen, and the test reads back exactly what it drew.
#include <gtest/gtest.h>
#include <unistd.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "png_reading.h"
#include "simhost.h"

namespace {

using Pixel = std::array<std::uint8_t, 4>;
constexpr int kWidth = 960;
constexpr int kHeight = 666;
constexpr const char* kDevice = "Test_Screen";
constexpr const char* kPopupDevice = "Popup_Screen";  // a device no aircraft binds

// A 2x2 picture with distinct corners, top row first: red, green / blue, white with alpha 0.
constexpr std::uint8_t kPicture[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 0};
constexpr Pixel kRed = {255, 0, 0, 255};
constexpr Pixel kGreen = {0, 255, 0, 255};
constexpr Pixel kBlue = {0, 0, 255, 255};
constexpr Pixel kClearWhite = {255, 255, 255, 0};
// What the device clears to (exact in eight bits).
constexpr Pixel kClear = {16, 32, 48, 255};

// What the device's callbacks do, and what they saw.
struct Scene {
    std::function<void()> draw;
    int draws = 0;
    std::array<GLint, 4> viewport{};
    bool cull = false;
    bool scissor = false;
    bool blend = false;
    std::vector<std::string> calls;
};
Scene g_scene;

void draw_callback(void*) {
    ++g_scene.draws;
    glGetIntegerv(GL_VIEWPORT, g_scene.viewport.data());
    g_scene.cull = glIsEnabled(GL_CULL_FACE);
    g_scene.scissor = glIsEnabled(GL_SCISSOR_TEST);
    g_scene.blend = glIsEnabled(GL_BLEND);
    if (g_scene.draw) g_scene.draw();
}

int touch_callback(int x, int y, XPLMMouseStatus status, void* refcon) {
    g_scene.calls.push_back("touch " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(status) +
                            " " + *static_cast<std::string*>(refcon));
    return 11;
}
int right_touch_callback(int x, int y, XPLMMouseStatus status, void* refcon) {
    g_scene.calls.push_back("rtouch " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(status) +
                            " " + *static_cast<std::string*>(refcon));
    return 12;
}
int scroll_callback(int x, int y, int wheel, int clicks, void* refcon) {
    g_scene.calls.push_back("scroll " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(wheel) +
                            " " + std::to_string(clicks) + " " + *static_cast<std::string*>(refcon));
    return 13;
}
float brightness_callback(float rheostat, float ambient, float bus_volts, void* refcon) {
    g_scene.calls.push_back("brightness " + std::to_string(rheostat) + " " + std::to_string(ambient) + " " +
                            std::to_string(bus_volts) + " " + *static_cast<std::string*>(refcon));
    return 0.375f;
}

std::string g_refcon = "refcon";

XPLMAvionicsID create_device(int width = kWidth, int height = kHeight, bool with_callbacks = true,
                             const char* device_id = kDevice) {
    XPLMCreateAvionics_t params{};
    params.structSize = sizeof params;
    params.screenWidth = width;
    params.screenHeight = height;
    params.drawOnDemand = 1;
    params.drawCallback = draw_callback;
    if (with_callbacks) {
        params.screenTouchCallback = touch_callback;
        params.screenRightTouchCallback = right_touch_callback;
        params.screenScrollCallback = scroll_callback;
        params.brightnessCallback = brightness_callback;
    }
    params.deviceID = device_id;
    params.deviceName = "Test Screen";
    params.refcon = &g_refcon;
    return XPLMCreateAvionicsEx(&params);
}

// As the plug-in draws its screen, but over the left half only, so the cleared right half shows,
// and with nearest filtering, so every pixel of a quadrant is exactly its texel. Without the
// graphics-state call it enables texturing itself and leaves the host's blending on.
void draw_picture(bool set_graphics_state) {
    int texture = 0;
    XPLMGenerateTextureNumbers(&texture, 1);
    if (set_graphics_state) {
        XPLMSetGraphicsState(0, 1, 0, 0, 0, 0, 0);
    } else {
        glEnable(GL_TEXTURE_2D);
    }
    const bool scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glClearColor(kClear[0] / 255.0f, kClear[1] / 255.0f, kClear[2] / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    XPLMBindTexture2d(texture, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, kPicture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(0.0f, kHeight);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(0.0f, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(kWidth / 2.0f, kHeight);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(kWidth / 2.0f, 0.0f);
    glEnd();
    if (scissor) glEnable(GL_SCISSOR_TEST);
}

// A counter-clockwise quad over the whole screen in one colour, with the host's state as it is.
void draw_plain_quad() {
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.0f, 1.0f, 0.0f, 1.0f);
    glBegin(GL_TRIANGLE_STRIP);
    glVertex2f(0.0f, kHeight);
    glVertex2f(0.0f, 0.0f);
    glVertex2f(kWidth, kHeight);
    glVertex2f(kWidth, 0.0f);
    glEnd();
}

std::size_t count_pixels(const simhost::Screen& screen, const Pixel& pixel) {
    std::size_t count = 0;
    for (std::size_t at = 0; at + 4 <= screen.rgba.size(); at += 4) {
        if (std::equal(pixel.begin(), pixel.end(), screen.rgba.begin() + static_cast<std::ptrdiff_t>(at))) ++count;
    }
    return count;
}

std::string temp_path(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("simhost-drawing-" + std::to_string(::getpid()) + "-" + name))
        .string();
}

class DrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        simhost::reset();
        g_scene = Scene{};
        ASSERT_TRUE(simhost::aircraft_binds_device(kDevice));  // a cockpit that shows it
        if (!simhost::graphics_available()) GTEST_SKIP() << "no OpenGL context can be made on this machine";
    }
};

struct PixelCase {
    int x;
    int y;
    Pixel expected;
};

TEST_F(DrawingTest, PictureLandsWithItsTopRowAtTheTopOfTheScreen) {
    ASSERT_NE(create_device(), nullptr);
    g_scene.draw = [] { draw_picture(true); };
    ASSERT_EQ(simhost::draw_avionics(kDevice), simhost::DrawResult::ok);

    // The picture's quadrants on the left half (y counts down from the top row), the clear colour
    // on the right half. The transparent texel keeps alpha 0: the graphics state turned blending off.
    const PixelCase cases[] = {
        {0, 0, kRed},     {100, 100, kRed},  {479, 0, kGreen},        {400, 100, kGreen},
        {0, 665, kBlue},  {100, 500, kBlue}, {479, 665, kClearWhite}, {400, 500, kClearWhite},
        {480, 0, kClear}, {959, 0, kClear},  {700, 333, kClear},      {959, 665, kClear},
    };
    for (const PixelCase& c : cases) {
        SCOPED_TRACE("pixel " + std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(simhost::drawn_pixel(c.x, c.y), c.expected);
    }
    const std::optional<simhost::Screen> screen = simhost::drawn_screen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->device_id, kDevice);
    EXPECT_EQ(screen->width, kWidth);
    EXPECT_EQ(screen->height, kHeight);
    EXPECT_EQ(count_pixels(*screen, simhost::kUndrawnPixel), 0u);
    EXPECT_EQ(count_pixels(*screen, kClear), static_cast<std::size_t>(kWidth / 2 * kHeight));

    // The host's state as the callback found it, and as it left it.
    EXPECT_EQ(g_scene.viewport, (std::array<GLint, 4>{0, 0, kWidth, kHeight}));
    EXPECT_TRUE(g_scene.cull);
    EXPECT_TRUE(g_scene.scissor);
    EXPECT_TRUE(g_scene.blend);
    EXPECT_FALSE(simhost::last_draw_state().cull_face);
    EXPECT_TRUE(simhost::last_draw_state().scissor_test);

    // Recorded as well as applied.
    ASSERT_TRUE(simhost::last_graphics_state());
    EXPECT_EQ(simhost::last_graphics_state()->texture_units, 1);
    EXPECT_FALSE(simhost::last_graphics_state()->alpha_blending);
    EXPECT_EQ(simhost::texture_numbers_generated(), 1);
    EXPECT_NE(simhost::bound_texture(0), 0);
    EXPECT_EQ(simhost::avionics_devices()[0].draws, 1);
}

TEST_F(DrawingTest, WithoutTheGraphicsStateCallTheHostsBlendingStaysOn) {
    ASSERT_NE(create_device(), nullptr);
    g_scene.draw = [] { draw_picture(false); };
    ASSERT_EQ(simhost::draw_avionics(kDevice), simhost::DrawResult::ok);
    // The transparent texel blends into the clear colour; the opaque ones stay as they are.
    EXPECT_EQ(simhost::drawn_pixel(400, 500), kClear);
    EXPECT_EQ(simhost::drawn_pixel(100, 100), kRed);
}

struct LeftStateCase {
    const char* name;
    std::function<void()> draw;
    Pixel centre;  // the pixel in the middle of the screen afterwards
    bool cull;
    bool scissor;
};

class DrawingStateTest : public DrawingTest, public ::testing::WithParamInterface<LeftStateCase> {};

TEST_P(DrawingStateTest, ScreenAndStateShowWhatTheCallbackDidAndLeft) {
    ASSERT_NE(create_device(), nullptr);
    g_scene.draw = GetParam().draw;
    ASSERT_EQ(simhost::draw_avionics(kDevice), simhost::DrawResult::ok);
    EXPECT_EQ(simhost::drawn_pixel(kWidth / 2, kHeight / 2), GetParam().centre);
    EXPECT_EQ(simhost::drawn_pixel(0, 0), GetParam().centre);
    EXPECT_EQ(simhost::drawn_pixel(kWidth - 1, kHeight - 1), GetParam().centre);
    EXPECT_EQ(simhost::last_draw_state().cull_face, GetParam().cull);
    EXPECT_EQ(simhost::last_draw_state().scissor_test, GetParam().scissor);
}

INSTANTIATE_TEST_SUITE_P(Callbacks, DrawingStateTest,
                         ::testing::Values(
                             // Nothing drawn: every pixel keeps the loud fill, the host's state stays.
                             LeftStateCase{"DoesNothing", [] {}, simhost::kUndrawnPixel, true, true},
                             // The host leaves OpenGL's own clear colour.
                             LeftStateCase{"ClearsOnly",
                                           [] {
                                               glDisable(GL_CULL_FACE);
                                               glDisable(GL_SCISSOR_TEST);
                                               glClear(GL_COLOR_BUFFER_BIT);
                                           },
                                           Pixel{0, 0, 0, 0}, false, false},
                             // Face culling left on culls the quad: nothing shows.
                             LeftStateCase{"LeavesCullingOn", draw_plain_quad, simhost::kUndrawnPixel, true, true},
                             LeftStateCase{"TurnsCullingOff",
                                           [] {
                                               glDisable(GL_CULL_FACE);
                                               draw_plain_quad();
                                           },
                                           Pixel{0, 255, 0, 255}, false, true}),
                         [](const ::testing::TestParamInfo<LeftStateCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(DrawingTest, WrittenPngDecodesToTheDrawnPixels) {
    ASSERT_NE(create_device(), nullptr);
    g_scene.draw = [] { draw_picture(true); };
    const std::string path = temp_path("screen.png");
    ASSERT_EQ(simhost::draw_avionics(kDevice, path), simhost::DrawResult::ok);
    const std::optional<simhost_tests::Picture> decoded = simhost_tests::read_png(path);
    std::filesystem::remove(path);
    ASSERT_TRUE(decoded) << "libpng cannot read " << path;
    EXPECT_EQ(decoded->width, kWidth);
    EXPECT_EQ(decoded->height, kHeight);
    EXPECT_TRUE(decoded->rgba == simhost::drawn_screen()->rgba);
    EXPECT_EQ((Pixel{decoded->rgba[0], decoded->rgba[1], decoded->rgba[2], decoded->rgba[3]}), kRed);
    EXPECT_FALSE(std::filesystem::exists(path + ".partial"));
}

TEST_F(DrawingTest, UnwritablePictureStillDrawsTheScreen) {
    ASSERT_NE(create_device(), nullptr);
    EXPECT_EQ(simhost::draw_avionics(kDevice, "/nonexistent-folder/screen.png"), simhost::DrawResult::cannot_write);
    EXPECT_EQ(g_scene.draws, 1);
    EXPECT_EQ(simhost::drawn_pixel(0, 0), simhost::kUndrawnPixel);
    EXPECT_EQ(simhost::avionics_devices()[0].draws, 1);
}

struct RefusedDrawCase {
    const char* name;
    std::function<void()> arrange;
    simhost::DrawResult result;
};

class RefusedDrawTest : public DrawingTest, public ::testing::WithParamInterface<RefusedDrawCase> {};

TEST_P(RefusedDrawTest, CallsNothingAndLeavesNoScreen) {
    GetParam().arrange();
    EXPECT_EQ(simhost::draw_avionics(kDevice), GetParam().result);
    EXPECT_EQ(g_scene.draws, 0);
    EXPECT_FALSE(simhost::drawn_screen());
    EXPECT_FALSE(simhost::drawn_pixel(0, 0));
    EXPECT_FALSE(simhost::last_draw_state().cull_face);
    EXPECT_FALSE(simhost::last_draw_state().scissor_test);
}

INSTANTIATE_TEST_SUITE_P(
    Draws, RefusedDrawTest,
    ::testing::Values(
        RefusedDrawCase{"NoDevice", [] {}, simhost::DrawResult::no_device},
        RefusedDrawCase{"Destroyed", [] { XPLMDestroyAvionics(create_device()); }, simhost::DrawResult::no_device},
        RefusedDrawCase{"OtherId",
                        [] {
                            XPLMCreateAvionics_t params{};
                            params.structSize = sizeof params;
                            params.screenWidth = kWidth;
                            params.screenHeight = kHeight;
                            params.drawCallback = draw_callback;
                            params.deviceID = "Other_Screen";
                            XPLMCreateAvionicsEx(&params);
                        },
                        simhost::DrawResult::no_device},
        RefusedDrawCase{"NoHeight", [] { create_device(kWidth, 0); }, simhost::DrawResult::no_graphics},
        RefusedDrawCase{"NegativeWidth", [] { create_device(-5, kHeight); }, simhost::DrawResult::no_graphics},
        // Wider than any renderer's framebuffer.
        RefusedDrawCase{"TooWide", [] { create_device(1 << 20, 4); }, simhost::DrawResult::no_graphics}),
    [](const ::testing::TestParamInfo<RefusedDrawCase>& info) { return std::string(info.param.name); });

TEST_F(DrawingTest, PixelsExistOnlyOnTheLastDrawnScreen) {
    ASSERT_NE(create_device(64, 32), nullptr);
    EXPECT_FALSE(simhost::drawn_pixel(0, 0));
    ASSERT_EQ(simhost::draw_avionics(kDevice), simhost::DrawResult::ok);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{-1, 0}, {0, -1}, {64, 0}, {0, 32}, {64, 32}}) {
        EXPECT_FALSE(simhost::drawn_pixel(x, y)) << x << "," << y;
    }
    EXPECT_EQ(simhost::drawn_pixel(63, 31), simhost::kUndrawnPixel);
    EXPECT_EQ(simhost::drawn_screen()->rgba.size(), 64u * 32u * 4u);
}

TEST_F(DrawingTest, RequestedRedrawsAreDrawnOnceEach) {
    XPLMAvionicsID device = create_device();
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(simhost::draw_requested_avionics().empty());  // nothing asked yet

    XPLMAvionicsNeedsDrawing(device);
    XPLMAvionicsNeedsDrawing(device);
    using Results = std::vector<std::pair<std::string, simhost::DrawResult>>;
    EXPECT_EQ(simhost::draw_requested_avionics(), (Results{{kDevice, simhost::DrawResult::ok}}));
    EXPECT_TRUE(simhost::draw_requested_avionics().empty());
    EXPECT_EQ(g_scene.draws, 1);

    // A request made while drawing asks for the next frame.
    g_scene.draw = [device] { XPLMAvionicsNeedsDrawing(device); };
    XPLMAvionicsNeedsDrawing(device);
    EXPECT_EQ(simhost::draw_requested_avionics().size(), 1u);
    g_scene.draw = nullptr;
    EXPECT_EQ(simhost::draw_requested_avionics().size(), 1u);
    EXPECT_TRUE(simhost::draw_requested_avionics().empty());
    EXPECT_EQ(g_scene.draws, 3);

    // A destroyed device is never drawn.
    XPLMAvionicsNeedsDrawing(device);
    XPLMDestroyAvionics(device);
    EXPECT_TRUE(simhost::draw_requested_avionics().empty());
    const simhost::AvionicsDevice recorded = simhost::avionics_devices()[0];
    EXPECT_EQ(recorded.redraw_requests, 5);
    EXPECT_EQ(recorded.draws, 3);
}

// A device the aircraft does not bind waits, request and all, until its pop-up shows it.
TEST_F(DrawingTest, AHiddenDeviceKeepsItsRedrawRequestUntilItsPopupShowsIt) {
    XPLMAvionicsID device = create_device(kWidth, kHeight, true, kPopupDevice);
    ASSERT_NE(device, nullptr);
    XPLMAvionicsNeedsDrawing(device);
    EXPECT_TRUE(simhost::draw_requested_avionics().empty());
    EXPECT_EQ(simhost::draw_avionics(kPopupDevice), simhost::DrawResult::not_shown);
    EXPECT_EQ(g_scene.draws, 0);
    EXPECT_FALSE(simhost::drawn_screen());

    XPLMSetAvionicsPopupVisible(device, 1);
    using Results = std::vector<std::pair<std::string, simhost::DrawResult>>;
    EXPECT_EQ(simhost::draw_requested_avionics(), (Results{{kPopupDevice, simhost::DrawResult::ok}}));
    EXPECT_EQ(g_scene.draws, 1);
    EXPECT_EQ(simhost::draw_avionics(kPopupDevice), simhost::DrawResult::ok);

    XPLMSetAvionicsPopupVisible(device, 0);
    XPLMAvionicsNeedsDrawing(device);
    EXPECT_TRUE(simhost::draw_requested_avionics().empty());
    EXPECT_EQ(simhost::draw_avionics(kPopupDevice), simhost::DrawResult::not_shown);
    EXPECT_EQ(g_scene.draws, 2);
}

bool texturing_on(GLenum unit) {
    glActiveTexture(unit);
    const bool on = glIsEnabled(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
    return on;
}

// The calls as a draw callback makes them.
void graphics_calls_change_the_contexts_state() {
    XPLMSetGraphicsState(1, 2, 1, 1, 1, 1, 0);
    EXPECT_TRUE(glIsEnabled(GL_FOG));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLboolean depth_writes = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_writes);
    EXPECT_EQ(depth_writes, GL_FALSE);
    EXPECT_TRUE(texturing_on(GL_TEXTURE0));
    EXPECT_TRUE(texturing_on(GL_TEXTURE1));
    EXPECT_FALSE(texturing_on(GL_TEXTURE2));

    XPLMSetGraphicsState(0, 0, 0, 0, 0, 0, 1);
    for (GLenum capability : {GL_FOG, GL_LIGHTING, GL_ALPHA_TEST, GL_BLEND, GL_DEPTH_TEST}) {
        EXPECT_FALSE(glIsEnabled(capability)) << capability;
    }
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_writes);
    EXPECT_EQ(depth_writes, GL_TRUE);
    EXPECT_FALSE(texturing_on(GL_TEXTURE0));
    EXPECT_FALSE(texturing_on(GL_TEXTURE1));

    // Texture numbers come from OpenGL, and binding binds them on the unit asked for.
    int ids[2] = {};
    XPLMGenerateTextureNumbers(ids, 2);
    EXPECT_NE(ids[0], 0);
    EXPECT_NE(ids[0], ids[1]);
    XPLMBindTexture2d(ids[1], 1);
    GLint bound = 0;
    glActiveTexture(GL_TEXTURE1);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(bound, ids[1]);
    EXPECT_EQ(simhost::bound_texture(1), ids[1]);
    EXPECT_EQ(simhost::texture_numbers_generated(), 2);
}

TEST_F(DrawingTest, GraphicsCallsChangeTheContextsState) {
    simhost::as_draw_callback([] { graphics_calls_change_the_contexts_state(); });
}

// Outside a draw callback there is no context the SDK vouches for: the calls are refused and
// recorded, and inside one they are fine again.
TEST_F(DrawingTest, GraphicsCallsOutsideADrawCallbackAreViolations) {
    int ids[1] = {};
    XPLMGenerateTextureNumbers(ids, 1);  // allowed anywhere on the main thread
    XPLMSetGraphicsState(1, 0, 0, 0, 0, 0, 0);
    XPLMBindTexture2d(ids[0], 0);
    EXPECT_FALSE(glIsEnabled(GL_FOG));
    EXPECT_EQ(simhost::bound_texture(0), 0);
    EXPECT_EQ(simhost::violations(),
              (std::vector<std::string>{"XPLMSetGraphicsState was called outside a draw callback",
                                        "XPLMBindTexture2d was called outside a draw callback"}));
    simhost::reset();
    simhost::as_draw_callback([&] { XPLMBindTexture2d(ids[0], 0); });
    EXPECT_EQ(simhost::bound_texture(0), ids[0]);
    EXPECT_EQ(simhost::violations(), std::vector<std::string>{});
}

// ---- Without drawing: the failure switch and the screen's other callbacks ----

class AvionicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        simhost::reset();
        g_scene = Scene{};
        ASSERT_TRUE(simhost::aircraft_binds_device(kDevice));
    }
};

TEST_F(AvionicsTest, CreationFailsWhileSwitchedOnUntilReset) {
    simhost::fail_avionics_creation(true);
    EXPECT_EQ(create_device(), nullptr);
    EXPECT_TRUE(simhost::avionics_devices().empty());
    EXPECT_EQ(simhost::avionics_calls().create, 1);
    EXPECT_EQ(simhost::avionics_calls().create_refused, 1);
    EXPECT_EQ(simhost::draw_avionics(kDevice), simhost::DrawResult::no_device);

    simhost::fail_avionics_creation(false);
    EXPECT_NE(create_device(), nullptr);
    simhost::fail_avionics_creation(true);
    simhost::reset();
    EXPECT_NE(create_device(), nullptr);
    EXPECT_EQ(simhost::avionics_calls().create_refused, 0);
}

TEST_F(AvionicsTest, ScreenCallbacksGetWhatTheSimulatorPasses) {
    ASSERT_NE(create_device(), nullptr);
    EXPECT_EQ(simhost::avionics_touch(kDevice, 100, 600, xplm_MouseDown), 11);
    EXPECT_EQ(simhost::avionics_touch(kDevice, 120, 580, xplm_MouseDrag), 11);
    EXPECT_EQ(simhost::avionics_right_touch(kDevice, 5, 6, xplm_MouseUp), 12);
    EXPECT_EQ(simhost::avionics_scroll(kDevice, 480, 333, 0, -2), 13);
    EXPECT_EQ(simhost::avionics_brightness(kDevice), 0.375f);
    EXPECT_EQ(simhost::avionics_brightness(kDevice, 0.5f, 0.25f, 0.75f), 0.375f);
    EXPECT_EQ(g_scene.calls,
              (std::vector<std::string>{"touch 100,600 1 refcon", "touch 120,580 2 refcon", "rtouch 5,6 3 refcon",
                                        "scroll 480,333 0 -2 refcon", "brightness 1.000000 1.000000 1.000000 refcon",
                                        "brightness 0.500000 0.250000 0.750000 refcon"}));
}

struct RefusedCreationCase {
    const char* name;
    std::function<void(XPLMCreateAvionics_t&)> spoil;
};

class RefusedCreationTest : public AvionicsTest, public ::testing::WithParamInterface<RefusedCreationCase> {};

TEST_P(RefusedCreationTest, AnswersNullAndMakesNoDevice) {
    XPLMCreateAvionics_t params{};
    params.structSize = sizeof params;
    params.screenWidth = kWidth;
    params.screenHeight = kHeight;
    params.drawCallback = draw_callback;
    params.deviceID = kDevice;
    GetParam().spoil(params);
    EXPECT_EQ(XPLMCreateAvionicsEx(&params), nullptr);
    EXPECT_TRUE(simhost::avionics_devices().empty());
    EXPECT_EQ(simhost::avionics_calls().create_refused, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Records, RefusedCreationTest,
    ::testing::Values(
        // Any other size is another SDK's layout of the record.
        RefusedCreationCase{"SizeZero", [](XPLMCreateAvionics_t& p) { p.structSize = 0; }},
        RefusedCreationCase{"SizeOneShort", [](XPLMCreateAvionics_t& p) { p.structSize = sizeof p - 1; }},
        RefusedCreationCase{"SizeLonger", [](XPLMCreateAvionics_t& p) { p.structSize = sizeof p + 8; }},
        // The ID names the device in cockpit objects, where white space would end it.
        RefusedCreationCase{"IdWithSpace", [](XPLMCreateAvionics_t& p) { p.deviceID = "Test Screen"; }},
        RefusedCreationCase{"IdWithTab", [](XPLMCreateAvionics_t& p) { p.deviceID = "Test\tScreen"; }},
        RefusedCreationCase{"IdEmpty", [](XPLMCreateAvionics_t& p) { p.deviceID = ""; }},
        RefusedCreationCase{"IdNull", [](XPLMCreateAvionics_t& p) { p.deviceID = nullptr; }}),
    [](const ::testing::TestParamInfo<RefusedCreationCase>& info) { return std::string(info.param.name); });

// Bound by the aircraft or in a visible pop-up the device is shown and takes input; otherwise not.
TEST_F(AvionicsTest, BindingAndPopupDecideWhereADeviceIsShown) {
    XPLMAvionicsID device = create_device(kWidth, kHeight, true, kPopupDevice);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(XPLMIsAvionicsBound(device), 0);
    EXPECT_EQ(XPLMIsAvionicsPopupVisible(device), 0);
    EXPECT_EQ(simhost::draw_avionics(kPopupDevice), simhost::DrawResult::not_shown);
    EXPECT_FALSE(simhost::avionics_touch(kPopupDevice, 1, 2, xplm_MouseDown));
    EXPECT_FALSE(simhost::avionics_scroll(kPopupDevice, 1, 2, 0, 1));
    EXPECT_FALSE(simhost::avionics_brightness(kPopupDevice));
    EXPECT_TRUE(g_scene.calls.empty());

    XPLMSetAvionicsPopupVisible(device, 5);  // any non-zero shows it
    EXPECT_EQ(XPLMIsAvionicsPopupVisible(device), 1);
    EXPECT_EQ(XPLMIsAvionicsBound(device), 0);
    EXPECT_EQ(simhost::avionics_touch(kPopupDevice, 1, 2, xplm_MouseDown), 11);
    EXPECT_EQ(simhost::avionics_brightness(kPopupDevice), 0.375f);
    XPLMSetAvionicsPopupVisible(device, 0);
    EXPECT_FALSE(simhost::avionics_touch(kPopupDevice, 1, 2, xplm_MouseDown));

    // The aircraft's cockpit takes it up: bound from now on, on the aircraft's bus.
    ASSERT_TRUE(simhost::aircraft_binds_device(kPopupDevice));
    EXPECT_EQ(XPLMIsAvionicsBound(device), 1);
    EXPECT_EQ(simhost::avionics_brightness(kPopupDevice), 0.375f);
    EXPECT_EQ(g_scene.calls,
              (std::vector<std::string>{"touch 1,2 1 refcon", "brightness 1.000000 1.000000 -1.000000 refcon",
                                        "brightness 1.000000 1.000000 1.000000 refcon"}));

    // A destroyed device is neither bound nor popped up, whatever it was asked.
    XPLMDestroyAvionics(device);
    XPLMSetAvionicsPopupVisible(device, 1);
    EXPECT_EQ(XPLMIsAvionicsBound(device), 0);
    EXPECT_EQ(XPLMIsAvionicsPopupVisible(device), 0);
    const simhost::AvionicsCalls calls = simhost::avionics_calls();
    EXPECT_EQ(calls.set_popup_visible, 3);
    EXPECT_EQ(calls.is_popup_visible, 3);
}

TEST_F(AvionicsTest, TheAircraftsBindingsLastUntilResetAndNeedAUsableId) {
    EXPECT_FALSE(simhost::aircraft_binds_device("Test Screen"));
    EXPECT_FALSE(simhost::aircraft_binds_device(""));
    XPLMAvionicsID bound = create_device();
    EXPECT_EQ(XPLMIsAvionicsBound(bound), 1);
    EXPECT_EQ(simhost::avionics_visibility(kDevice)->bound, true);
    EXPECT_FALSE(simhost::avionics_visibility(kPopupDevice));
    simhost::reset();
    EXPECT_EQ(XPLMIsAvionicsBound(create_device()), 0) << "the stock aircraft binds nothing";
}

TEST_F(AvionicsTest, ScreenCallbacksNeedALiveDeviceThatHasThem) {
    XPLMAvionicsID device = create_device(kWidth, kHeight, false);
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(simhost::avionics_touch(kDevice, 1, 2, xplm_MouseDown));
    EXPECT_FALSE(simhost::avionics_right_touch(kDevice, 1, 2, xplm_MouseDown));
    EXPECT_FALSE(simhost::avionics_scroll(kDevice, 1, 2, 0, 1));
    EXPECT_FALSE(simhost::avionics_brightness(kDevice));
    XPLMDestroyAvionics(device);
    ASSERT_NE(create_device(), nullptr);
    EXPECT_FALSE(simhost::avionics_touch("Other_Screen", 1, 2, xplm_MouseDown));
    EXPECT_EQ(simhost::avionics_touch(kDevice, 1, 2, xplm_MouseDown), 11);  // the live one of that ID
    EXPECT_FALSE(simhost::move_system_cursor(10, 20));                      // no system cursor on Linux
    EXPECT_EQ(g_scene.calls.size(), 1u);
}

}  // namespace
