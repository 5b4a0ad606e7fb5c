// Drawing avionics screens as the simulator renders the panel, and what the last draw showed.
#include "graphics.h"
#include "png_writer.h"
#include "state.h"

using simhost::detail::state;
namespace graphics = simhost::detail::graphics;

namespace simhost {
namespace {

DrawResult draw_device(AvionicsDevice& device, const std::string& png_path) {
    // Taken before the callback runs: a request the callback itself makes asks for another draw.
    const int requests = device.redraw_requests;
    const XPLMCreateAvionics_t params = device.params;
    std::optional<graphics::Frame> frame = graphics::draw_frame(params.screenWidth, params.screenHeight, [&] {
        device.redraw_requests_drawn = requests;
        if (params.drawCallback) as_draw_callback([&] { params.drawCallback(params.refcon); });
    });
    if (!frame) return DrawResult::no_graphics;
    ++device.draws;
    detail::State& s = state();
    frame->screen.device_id = device.device_id;
    s.drawn_screen = std::move(frame->screen);
    s.last_draw_state = frame->state;
    if (png_path.empty()) return DrawResult::ok;
    const Screen& screen = *s.drawn_screen;
    const auto written = corvisk::png::write_rgba_file(png_path, screen.width, screen.height, screen.rgba);
    return written == corvisk::png::WriteResult::written ? DrawResult::ok : DrawResult::cannot_write;
}

}  // namespace

DrawResult draw_avionics(const std::string& device_id, const std::string& png_path) {
    AvionicsDevice* device = detail::live_device(device_id);
    if (!device) return DrawResult::no_device;
    // Neither in the cockpit nor in a pop-up: the simulator has nowhere to draw it.
    if (!detail::device_shown(*device)) return DrawResult::not_shown;
    return draw_device(*device, png_path);
}

std::vector<std::pair<std::string, DrawResult>> draw_requested_avionics(const std::string& png_path) {
    // A device created by a draw callback waits for the next frame, as in the simulator.
    const std::vector<AvionicsDevice*> devices = state().avionics_current;
    std::vector<std::pair<std::string, DrawResult>> results;
    for (AvionicsDevice* device : devices) {
        if (!detail::device_shown(*device) || device->redraw_requests == device->redraw_requests_drawn) continue;
        results.emplace_back(device->device_id, draw_device(*device, png_path));
    }
    return results;
}

void as_draw_callback(const std::function<void()>& body) {
    detail::State& s = state();
    const bool was_drawing = s.in_draw_callback;
    s.in_draw_callback = true;
    body();
    s.in_draw_callback = was_drawing;
}

std::optional<Screen> drawn_screen() { return state().drawn_screen; }

std::optional<std::array<std::uint8_t, 4>> drawn_pixel(int x, int y) {
    const std::optional<Screen>& screen = state().drawn_screen;
    if (!screen || x < 0 || y < 0 || x >= screen->width || y >= screen->height) return std::nullopt;
    const std::size_t at =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(screen->width) + static_cast<std::size_t>(x)) * 4;
    return std::array<std::uint8_t, 4>{screen->rgba[at], screen->rgba[at + 1], screen->rgba[at + 2],
                                       screen->rgba[at + 3]};
}

DrawState last_draw_state() { return state().last_draw_state; }

}  // namespace simhost
