#include "ipad/device.h"

#include <algorithm>
#include <string>

#include "core/log.h"
#include "opengl.h"
#include "platform/file.h"

namespace corvisk {

XPLMCreateAvionics_t ipad_device_record(const PluginConfig& config, const IpadCallbacks& callbacks) {
    XPLMCreateAvionics_t record{};
    record.structSize = static_cast<int>(sizeof(XPLMCreateAvionics_t));
    record.screenWidth = kIpadScreenWidthPx;
    record.screenHeight = kIpadScreenHeightPx;
    record.bezelWidth = kIpadBezelWidthPx;
    record.bezelHeight = kIpadBezelHeightPx;
    // Held inside the bezel before any arithmetic: a configured inset of any int size can neither
    // overflow nor put the screen off the device.
    record.screenOffsetX = std::clamp(config.ipad_screen_inset_left_px, 0, kIpadBezelWidthPx - kIpadScreenWidthPx);
    // The inset is counted from the top of the bezel; the simulator counts from the bottom.
    const int bottom_inset = std::clamp(config.ipad_screen_inset_bottom_px, kIpadScreenHeightPx, kIpadBezelHeightPx);
    record.screenOffsetY = kIpadBezelHeightPx - bottom_inset;
    record.drawOnDemand = 1;
    record.drawCallback = callbacks.draw;
    record.screenTouchCallback = callbacks.touch;
    record.screenRightTouchCallback = callbacks.right_touch;
    record.screenScrollCallback = callbacks.scroll;
    record.brightnessCallback = callbacks.brightness;
    record.deviceID = kIpadDeviceId;
    record.deviceName = kIpadDeviceName;
    record.refcon = nullptr;
    return record;
}

void create_ipad_device(VirtualIpad& ipad, const PluginConfig& config, const IpadCallbacks& callbacks) {
    IpadDevice& device = ipad.device;
    if (!config.ipad_display_enabled || device.handle) return;
    // Without the avionics calls the missing function was logged at start; nothing to create.
    if (!device.api.available()) return;
    XPLMCreateAvionics_t record = ipad_device_record(config, callbacks);
    device.handle = device.api.create(&record);
    if (!device.handle) {
        log_message("Could not create Corvisk custom avionics device.");
        return;
    }
    log_message("Created Corvisk custom avionics device.");
    device.api.needs_drawing(device.handle);
}

void destroy_ipad_device(VirtualIpad& ipad) {
    IpadDevice& device = ipad.device;
    if (device.handle && device.api.destroy) device.api.destroy(device.handle);
    device.handle = nullptr;
    device.first_draw_logged = false;
    reset_pointer_tracks(ipad.tracks);
    ipad.popup.show_checked(false);  // no device, no pop-up
}

void offer_ipad_display(VirtualIpad& ipad, XPLMMenuHandler_f menu_handler, XPLMCommandCallback_f command_handler) {
    IpadDevice& device = ipad.device;
    // Without a device (display off, or not made) the line says how the display would be attached.
    if (!device.handle || device.api.is_bound(device.handle)) {
        log_message("iPad display uses the SR22 aircraft attachment with a custom avionics texture.");
        return;
    }
    if (device.api.popup_available() && ipad.popup.create(menu_handler, command_handler)) {
        log_message(std::string("iPad display is not bound by this aircraft; open it from Plugins > ") + kIpadMenuName +
                    " > " + kShowIpadItemName + " or the command " + kToggleIpadCommand + ".");
    } else {
        log_message("iPad display is not bound by this aircraft and cannot be opened as a pop-up.");
    }
}

void toggle_ipad_popup(VirtualIpad& ipad) {
    IpadDevice& device = ipad.device;
    if (!device.handle || !device.api.popup_available()) return;
    const bool show = device.api.is_popup_visible(device.handle) == 0;
    device.api.set_popup_visible(device.handle, show ? 1 : 0);
    // A hidden device's requests may have gone undrawn: the newly shown window gets a fresh frame.
    if (show) device.api.needs_drawing(device.handle);
    ipad.popup.show_checked(show);
}

void follow_ipad_popup(VirtualIpad& ipad) {
    IpadDevice& device = ipad.device;
    if (!ipad.popup.created() || !device.handle || !device.api.popup_available()) return;
    ipad.popup.show_checked(device.api.is_popup_visible(device.handle) != 0);
}

void request_redraw_if_screen_changed(VirtualIpad& ipad, const PluginConfig& config, std::int64_t now_ns) {
    IpadDevice& device = ipad.device;
    if (!config.ipad_display_enabled || !device.handle) return;
    const double interval_s = 1.0 / std::max(config.ipad_display_fps, 1.0);
    if (interval_s > static_cast<double>(now_ns - device.last_screen_check_ns) / 1e9) return;
    device.last_screen_check_ns = now_ns;
    const std::optional<std::int64_t> written =
        platform::file_last_write_time(resolve_config_path(config.ipad_screen_path));
    // The reload itself happens in the draw the simulator then makes; a missing file, or one that
    // already failed and has not changed, is no reason to draw again.
    if (written && screen_picture_changed(ipad.texture, *written)) device.api.needs_drawing(device.handle);
}

namespace {

void log_first_draw(IpadDevice& device, const ScreenTexture& texture) {
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const GLenum error = glGetError();
    const bool bound = device.handle && device.api.is_bound && device.api.is_bound(device.handle);
    log_message("iPad avionics screen first draw; source texture " + std::to_string(texture.width) + "x" +
                std::to_string(texture.height) + ", viewport=(" + std::to_string(viewport[0]) + "," +
                std::to_string(viewport[1]) + "," + std::to_string(viewport[2]) + "," + std::to_string(viewport[3]) +
                "), glError=" + std::to_string(static_cast<unsigned>(error)) + ", bound=" + (bound ? "yes" : "no") +
                ".");
    device.first_draw_logged = true;
}

}  // namespace

void draw_ipad_screen(VirtualIpad& ipad, const PluginConfig& config) {
    if (!config.ipad_display_enabled) return;
    ScreenTexture& texture = ipad.texture;
    refresh_screen_texture(texture, resolve_config_path(config.ipad_screen_path));

    XPLMSetGraphicsState(0, 1, 0, 0, 0, 0, 0);
    const bool scissor_was_on = glIsEnabled(GL_SCISSOR_TEST) != 0;
    if (scissor_was_on) glDisable(GL_SCISSOR_TEST);
    // Left off afterwards: the simulator sets its own state again for whatever it draws next.
    glDisable(GL_CULL_FACE);
    glClear(GL_COLOR_BUFFER_BIT);

    if (texture.loaded && texture.texture_id != 0) {
        XPLMBindTexture2d(texture.texture_id, 0);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        // Texture row 0 (the picture's top row) lands on the top edge of the screen.
        const float w = static_cast<float>(kIpadScreenWidthPx);
        const float h = static_cast<float>(kIpadScreenHeightPx);
        glBegin(GL_TRIANGLE_STRIP);
        glTexCoord2f(0.0f, 0.0f);
        glVertex2f(0.0f, h);
        glTexCoord2f(0.0f, 1.0f);
        glVertex2f(0.0f, 0.0f);
        glTexCoord2f(1.0f, 0.0f);
        glVertex2f(w, h);
        glTexCoord2f(1.0f, 1.0f);
        glVertex2f(w, 0.0f);
        glEnd();
    }
    if (scissor_was_on) glEnable(GL_SCISSOR_TEST);

    if (texture.loaded && !ipad.device.first_draw_logged) log_first_draw(ipad.device, texture);
}

}  // namespace corvisk
