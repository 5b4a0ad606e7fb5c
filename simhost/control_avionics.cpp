// Control verbs for avionics devices: list them, draw a screen and read its pixels, and call the
// screen's touch, wheel and brightness callbacks as the simulator does.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "control.h"
#include "simhost.h"

namespace simhost::control {
namespace {

std::string device_list() {
    const std::vector<AvionicsDevice> devices = avionics_devices();
    std::string text = std::to_string(devices.size());
    for (const AvionicsDevice& d : devices) {
        text += ';' + (d.device_id.empty() ? std::string("-") : d.device_id) + " alive=" + (d.alive ? "1" : "0") +
                " bound=" + (d.bound ? "1" : "0") + " popup=" + (d.popup_visible ? "1" : "0") +
                " redraws=" + std::to_string(d.redraw_requests) + " draws=" + std::to_string(d.draws);
    }
    return text;
}

void answer_draw(const std::vector<std::string>& words) {
    const std::string file = words.size() == 3 ? words[2] : std::string();
    switch (draw_avionics(words[1], file)) {
        case DrawResult::ok:
            return ok("ok");
        case DrawResult::no_device:
            return fail("no device");
        case DrawResult::not_shown:
            return fail("not shown");
        case DrawResult::no_graphics:
            return fail("no graphics");
        case DrawResult::cannot_write:
            return fail("cannot write " + file);
    }
}

void answer_pixel(int x, int y) {
    const std::optional<Screen> screen = drawn_screen();
    if (!screen) return fail("no screen drawn");
    const std::optional<std::array<std::uint8_t, 4>> pixel = drawn_pixel(x, y);
    if (!pixel) {
        return fail("outside the " + std::to_string(screen->width) + "x" + std::to_string(screen->height) + " screen");
    }
    ok(std::to_string((*pixel)[0]) + ',' + std::to_string((*pixel)[1]) + ',' + std::to_string((*pixel)[2]) + ',' +
       std::to_string((*pixel)[3]));
}

// A callback's answer, or why there was none.
template <typename T>
void answer_callback(const std::string& device_id, const std::optional<T>& result, const std::string& text) {
    if (result) return ok(text);
    const std::optional<DeviceVisibility> visibility = avionics_visibility(device_id);
    if (!visibility) return fail("no device");
    if (!visibility->bound && !visibility->popup_visible) return fail("not shown");
    fail("no callback");
}

// Parses words[first..] as integers; false when any is not one.
bool parse_ints(const std::vector<std::string>& words, std::size_t first, std::vector<int>& out) {
    out.assign(words.size() - first, 0);
    for (std::size_t i = first; i < words.size(); ++i) {
        if (!parse_int(words[i], out[i - first])) return false;
    }
    return true;
}

}  // namespace

bool handle_avionics_command(const std::vector<std::string>& words) {
    const std::string& verb = words[0];
    const std::size_t args = words.size() - 1;
    auto usage = [&](const char* text) { fail(std::string("usage: ") + text); };
    std::vector<int> n;
    if (verb == "avionics") {
        args ? usage("avionics") : ok(device_list());
    } else if (verb == "draw") {
        (args == 1 || args == 2) ? answer_draw(words) : usage("draw ID [FILE.png]");
    } else if (verb == "pixel") {
        (args == 2 && parse_ints(words, 1, n)) ? answer_pixel(n[0], n[1]) : usage("pixel X Y");
    } else if (verb == "drawstate") {
        if (args) {
            usage("drawstate");
        } else if (drawn_screen()) {
            const DrawState state = last_draw_state();
            ok(std::string("cull=") + (state.cull_face ? "1" : "0") + " scissor=" + (state.scissor_test ? "1" : "0"));
        } else {
            fail("no screen drawn");
        }
    } else if (verb == "touch" || verb == "rtouch") {
        if (args != 4 || !parse_ints(words, 2, n)) {
            usage(verb == "touch" ? "touch ID X Y STATUS" : "rtouch ID X Y STATUS");
            return true;
        }
        const std::optional<int> result = verb == "touch" ? avionics_touch(words[1], n[0], n[1], n[2])
                                                          : avionics_right_touch(words[1], n[0], n[1], n[2]);
        answer_callback(words[1], result, result ? std::to_string(*result) : "");
    } else if (verb == "scroll") {
        if (args != 5 || !parse_ints(words, 2, n)) {
            usage("scroll ID X Y WHEEL CLICKS");
            return true;
        }
        const std::optional<int> result = avionics_scroll(words[1], n[0], n[1], n[2], n[3]);
        answer_callback(words[1], result, result ? std::to_string(*result) : "");
    } else if (verb == "brightness") {
        if (args != 1) {
            usage("brightness ID");
            return true;
        }
        const std::optional<float> result = avionics_brightness(words[1]);
        char text[32] = {};
        if (result) std::snprintf(text, sizeof text, "%.6g", static_cast<double>(*result));
        answer_callback(words[1], result, text);
    } else if (verb == "cursor") {
        if (args != 2 || !parse_ints(words, 1, n)) {
            usage("cursor X Y");
        } else {
#if defined(_WIN32)
            move_system_cursor(n[0], n[1]) ? ok("ok") : fail("cannot move the cursor");
#else
            fail("unsupported");  // no system cursor a device could read
#endif
        }
    } else {
        return false;
    }
    return true;
}

}  // namespace simhost::control
