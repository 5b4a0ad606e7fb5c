// What the virtual iPad costs the simulator's main thread: the device's draw when the picture has
// not changed (a file-time query, the state changes and one textured strip), the draw after the
// companion wrote a new 960 x 666 picture (decode and texture upload as well), and the redraw check
// a tick makes when it falls due. Each is shown next to the same run's plain tick. The draws run in
// the host's real OpenGL context (Mesa's software renderer), so the figures include the driver's
// work on this thread, not the GPU's.
// Run: build/linux/bench/ipad_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <png.h>

#include "ipad/device.h"
#include "plugin_state.h"
#include "png_writer.h"
#include "simhost.h"
#include "started_plugin.h"
#include "xplm.h"

namespace {

using corvisk::bench::StartedPlugin;

constexpr int kWidth = 960;
constexpr int kHeight = 666;

// A started plug-in with the display on and a screen picture written beside its configuration.
struct IpadPlugin {
    StartedPlugin plugin{"corvisk-ipad-bench", "ipad_display_enabled = true\n"};
    std::filesystem::path picture = plugin.root() / "Resources/plugins/Corvisk/screen.png";
    std::filesystem::file_time_type stamp = std::filesystem::file_time_type::clock::now();

    // Stored (as our own writer makes it) or compressed by libpng (as a companion's picture
    // usually is): the decoder's share differs.
    explicit IpadPlugin(bool compressed = false) {
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kWidth) * kHeight * 4);
        // Bands of flat colour with some detail, like an app's screen.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * kWidth + x) * 4];
                p[0] = static_cast<std::uint8_t>(y / 40 * 15);
                p[1] = static_cast<std::uint8_t>((x / 60) * 16);
                p[2] = static_cast<std::uint8_t>(((x ^ y) & 8) ? 200 : 40);
                p[3] = 255;
            }
        if (!compressed) {
            corvisk::png::write_rgba_file(picture.string(), kWidth, kHeight, rgba);
            return;
        }
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = kWidth;
        image.height = kHeight;
        image.format = PNG_FORMAT_RGBA;
        png_image_write_to_file(&image, picture.string().c_str(), 0, rgba.data(), 0, nullptr);
    }
    // The same picture with a new last-write time: the next draw decodes and uploads it.
    void touch_picture() {
        stamp += std::chrono::seconds(1);
        std::filesystem::last_write_time(picture, stamp);
    }
    void draw() {
        corvisk::PluginState& s = plugin.state();
        // As the simulator calls it: the graphics calls are allowed in a draw callback only.
        simhost::as_draw_callback([&] { corvisk::draw_ipad_screen(s.ipad, s.config); });
    }
};

bool have_graphics(benchmark::State& state) {
    if (simhost::graphics_available()) return true;
    state.SkipWithError("no OpenGL context can be made here");
    return false;
}

void BM_Tick(benchmark::State& state) {
    IpadPlugin ipad;
    for (auto _ : state) benchmark::DoNotOptimize(simhost::tick());
}
BENCHMARK(BM_Tick);

void BM_DrawNothingChanged(benchmark::State& state) {
    if (!have_graphics(state)) return;
    IpadPlugin ipad;
    ipad.draw();
    for (auto _ : state) ipad.draw();
    state.counters["reloads"] = static_cast<double>(ipad.plugin.state().ipad.texture.reloads);
}
BENCHMARK(BM_DrawNothingChanged)->Unit(benchmark::kMicrosecond);

// Argument 0: the picture as our own writer stores it (no compression); 1: compressed by libpng.
void BM_DrawAfterScreenChange(benchmark::State& state) {
    if (!have_graphics(state)) return;
    IpadPlugin ipad(state.range(0) == 1);
    ipad.draw();
    for (auto _ : state) {
        state.PauseTiming();
        ipad.touch_picture();
        state.ResumeTiming();
        ipad.draw();
    }
    state.counters["reloads"] = static_cast<double>(ipad.plugin.state().ipad.texture.reloads);
}
BENCHMARK(BM_DrawAfterScreenChange)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The examination a tick makes at most "ipad_display_fps" times a second.
void BM_RedrawCheckWhenDue(benchmark::State& state) {
    IpadPlugin ipad;
    if (!have_graphics(state)) return;
    ipad.draw();
    corvisk::PluginState& s = ipad.plugin.state();
    std::int64_t now = 1'000'000'000'000;
    for (auto _ : state) {
        now += 200'000'000;
        corvisk::request_redraw_if_screen_changed(s.ipad, s.config, now);
    }
}
BENCHMARK(BM_RedrawCheckWhenDue);

}  // namespace

BENCHMARK_MAIN();
