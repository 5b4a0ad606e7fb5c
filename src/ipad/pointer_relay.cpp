#include "ipad/pointer_relay.h"

#include <algorithm>
#include <cmath>

#include "core/json_writer.h"
#include "core/log.h"
#include "xplm.h"

namespace corvisk {
namespace {

constexpr int kMaxX = kIpadScreenWidthPx - 1;
constexpr int kMaxY = kIpadScreenHeightPx - 1;
constexpr int kDecimals = 6;
// Drag lines per press: enough to see a drag start in the log without one line per frame.
constexpr int kMoveLogLimit = 6;
// A wheel click scales by 1.1. One turn zooms at most tenfold either way (reached past 24 clicks),
// so a click count the simulator makes up can neither overflow the power nor round it to 0.
constexpr double kScalePerClick = 1.1;
constexpr double kMinScaleDelta = 0.1;
constexpr double kMaxScaleDelta = 10.0;

// Wide, so a far-off cursor cannot overflow before the clamp.
int clamp_x(std::int64_t x) { return static_cast<int>(std::clamp<std::int64_t>(x, 0, kMaxX)); }
int clamp_y(std::int64_t y) { return static_cast<int>(std::clamp<std::int64_t>(y, 0, kMaxY)); }

double normalized_x(int x) { return x / static_cast<double>(kMaxX); }
// Device y grows upwards, the companion's downwards.
double normalized_y(int y) { return 1.0 - y / static_cast<double>(kMaxY); }

std::string_view phase_name(int status) {
    switch (status) {
        case xplm_MouseDown: return "down";
        case xplm_MouseDrag: return "move";
        case xplm_MouseUp: return "up";
        default: return "cancel";
    }
}

void write_integer(JsonWriter& json, std::string_view key, std::int64_t value) {
    json.key(key).raw_value(std::to_string(value));
}

// Never NaN: the power of a positive base is a number, infinity or 0 for any int.
double scale_delta(int clicks) { return std::clamp(std::pow(kScalePerClick, clicks), kMinScaleDelta, kMaxScaleDelta); }

std::string position_text(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }

void send_message(const RelayContext& context, std::string_view message) {
    if (context.send && !message.empty()) context.send(message);
}

}  // namespace

void reset_pointer_tracks(PointerTracks& tracks) { tracks = PointerTracks{}; }

RelaySender interaction_sender(const PluginConfig& config, const UdpEndpoint& endpoint) {
    if (!config.ipad_interaction_enabled || !endpoint.is_open()) return {};
    return [&endpoint](std::string_view message) {
        endpoint.send(message.data(), message.size(), endpoint.relay());
    };
}

std::string pointer_message(std::uint64_t sequence, const PointerSample& s) {
    std::string out;
    out.reserve(400);
    JsonWriter json(out);
    json.begin_object();
    json.key("type").string("corvisk.input.pointer");
    json.key("version").unsigned_integer(2);
    json.key("source").string("xplane");
    json.key("sequence").unsigned_integer(sequence);
    json.key("gesture").string(s.gesture.name);
    json.key("phase").string(phase_name(s.status));
    write_integer(json, "pointerId", s.gesture.pointer_id);
    write_integer(json, "contactCount", s.gesture.contact_count);
    json.key("x").fixed(normalized_x(s.x), kDecimals);
    json.key("y").fixed(normalized_y(s.y), kDecimals);
    json.key("anchorX").fixed(normalized_x(s.anchor_x), kDecimals);
    json.key("anchorY").fixed(normalized_y(s.anchor_y), kDecimals);
    write_integer(json, "deltaX", s.delta_x);
    write_integer(json, "deltaY", s.delta_y);
    json.key("normalizedDeltaX").fixed(s.delta_x / static_cast<double>(kMaxX), kDecimals);
    json.key("normalizedDeltaY").fixed(s.delta_y / static_cast<double>(kMaxY), kDecimals);
    write_integer(json, "screenWidth", kIpadScreenWidthPx);
    write_integer(json, "screenHeight", kIpadScreenHeightPx);
    json.end_object();
    return out;
}

std::string wheel_gesture_message(std::uint64_t sequence, int x, int y, int wheel, int clicks) {
    std::string out;
    out.reserve(240);
    JsonWriter json(out);
    json.begin_object();
    json.key("type").string("corvisk.input.gesture");
    json.key("version").unsigned_integer(1);
    json.key("source").string("xplane");
    json.key("sequence").unsigned_integer(sequence);
    json.key("gesture").string("pinch");
    json.key("phase").string("change");
    json.key("x").fixed(normalized_x(x), kDecimals);
    json.key("y").fixed(normalized_y(y), kDecimals);
    write_integer(json, "wheel", wheel);
    write_integer(json, "clicks", clicks);
    json.key("scaleDelta").fixed(scale_delta(clicks), kDecimals);
    json.end_object();
    return out;
}

int relay_pointer_event(const RelayContext& context, int x_in, int y_in, int status, const PointerGesture& gesture,
                        PointerTrack& track) {
    platform::CursorPosition cursor;
    bool cursor_read = false;
    if (context.query_cursor) {
        if (const std::optional<platform::CursorPosition> now = context.query_cursor()) {
            cursor = *now;
            cursor_read = true;
        }
    }
    const bool pressed = track.phase != 0;

    std::int64_t x = x_in;
    std::int64_t y = y_in;
    if (status == xplm_MouseDown) {
        track.cursor_valid = cursor_read;
        if (cursor_read) {
            track.cursor_x = cursor.x;
            track.cursor_y = cursor.y;
        }
    } else if (pressed && track.cursor_valid && cursor_read) {
        // Desktop y grows downwards, device y upwards.
        x = static_cast<std::int64_t>(track.last_x) + (static_cast<std::int64_t>(cursor.x) - track.cursor_x);
        y = static_cast<std::int64_t>(track.last_y) + (static_cast<std::int64_t>(track.cursor_y) - cursor.y);
        track.cursor_x = cursor.x;
        track.cursor_y = cursor.y;
    } else if (status == xplm_MouseUp && pressed) {
        x = track.last_x;
        y = track.last_y;
    }
    const int cx = clamp_x(x);
    const int cy = clamp_y(y);

    int delta_x = 0;
    int delta_y = 0;
    if (pressed && status != xplm_MouseDown) {
        delta_x = cx - track.last_x;
        delta_y = track.last_y - cy;
    }
    // A drag that does not move the reported position is nothing to replay.
    if (status == xplm_MouseDrag && pressed && delta_x == 0 && delta_y == 0) return 1;

    if (status == xplm_MouseDown) {
        track.phase = static_cast<std::uint8_t>(status);
        track.anchor_x = cx;
        track.anchor_y = cy;
        track.move_log_count = 0;
        track.down_time_ns = context.now_ns;
    }
    track.last_x = cx;
    track.last_y = cy;

    PointerSample sample;
    sample.gesture = gesture;
    sample.status = status;
    sample.x = cx;
    sample.y = cy;
    sample.anchor_x = track.anchor_x;
    sample.anchor_y = track.anchor_y;
    sample.delta_x = delta_x;
    sample.delta_y = delta_y;
    send_message(context, pointer_message(++context.input_sequence, sample));

    const std::string prefix = "Virtual iPad input " + std::string(gesture.name);
    switch (status) {
        case xplm_MouseDown:
            log_message(prefix + " down at " + position_text(cx, cy) + ".");
            break;
        case xplm_MouseDrag:
            if (track.move_log_count < kMoveLogLimit) {
                log_message(prefix + " move to " + position_text(cx, cy) + " delta=" + position_text(delta_x, delta_y) +
                            " px.");
                ++track.move_log_count;
            }
            break;
        case xplm_MouseUp:
            log_message(prefix + " up at " + position_text(cx, cy) + " after " +
                        std::to_string((context.now_ns - track.down_time_ns) / 1'000'000) + " ms.");
            track.phase = 0;
            track.cursor_valid = false;
            break;
        default:
            break;
    }
    return 1;
}

int relay_wheel_gesture(const RelayContext& context, int x_in, int y_in, int wheel, int clicks) {
    const int x = clamp_x(x_in);
    const int y = clamp_y(y_in);
    send_message(context, wheel_gesture_message(++context.input_sequence, x, y, wheel, clicks));
    log_message("Virtual iPad input pinch at " + position_text(x, y) + " with " + std::to_string(clicks) +
                " wheel click(s).");
    return 1;
}

}  // namespace corvisk
