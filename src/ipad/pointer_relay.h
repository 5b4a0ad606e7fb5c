#pragma once
// Mouse input on the virtual iPad's screen, relayed to the companion as JSON datagrams that it
// replays as touches: the left button is a one-finger "touch" stream, the right button a
// two-finger "twoFingerPan" stream, the wheel a "pinch" gesture. Every event is also logged.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/config.h"
#include "net/udp_endpoint.h"
#include "platform/cursor.h"

namespace corvisk {

// The device's screen in pixels. Device y grows upwards; the messages' y grows downwards.
inline constexpr int kIpadScreenWidthPx = 960;
inline constexpr int kIpadScreenHeightPx = 666;

// One pointer stream's press, from the button going down to it coming up.
struct PointerTrack {
    std::uint8_t phase = 0;  // 0: no press in progress; otherwise the mouse status of the press
    std::int32_t last_x = 0, last_y = 0;      // last reported position, device pixels
    std::int32_t anchor_x = 0, anchor_y = 0;  // where the press was, device pixels
    bool cursor_valid = false;                // the system cursor could be read at the press
    std::int32_t cursor_x = 0, cursor_y = 0;  // last system cursor position (desktop, y down)
    std::int32_t move_log_count = 0;          // drag lines logged for this press
    std::int64_t down_time_ns = 0;            // monotonic time of the press
};

// The device's two streams; both go back to idle when the device is destroyed.
struct PointerTracks {
    PointerTrack touch;
    PointerTrack two_finger_pan;
};
void reset_pointer_tracks(PointerTracks& tracks);

// What names a stream in its messages and log lines.
struct PointerGesture {
    std::string_view name;
    int pointer_id = 0;
    int contact_count = 0;
};
inline constexpr PointerGesture kTouchGesture{"touch", 1, 1};
inline constexpr PointerGesture kTwoFingerPanGesture{"twoFingerPan", 2, 2};

using CursorQuery = std::function<std::optional<platform::CursorPosition>()>;
// Hands one message to the companion. Empty when nothing may be sent.
using RelaySender = std::function<void(std::string_view)>;

// What the relay needs from the plug-in for one mouse event.
struct RelayContext {
    // Shared by pointer and gesture messages, 0 at load and never reset; each message takes the
    // incremented value, whether or not it is sent.
    std::uint64_t& input_sequence;
    std::int64_t now_ns = 0;
    RelaySender send;  // empty while interaction is off or the socket is closed
    CursorQuery query_cursor = platform::query_cursor_position;
};

// The sender for the interaction relay address: empty unless "ipad_interaction_enabled" is on and
// the socket is open. Send failures are ignored: a lost touch is not worth a retry. The endpoint
// must outlive the sender.
RelaySender interaction_sender(const PluginConfig& config, const UdpEndpoint& endpoint);

// One pointer message's contents; positions in clamped device pixels (y upwards).
struct PointerSample {
    PointerGesture gesture;
    int status = 0;  // the simulator's mouse status: 1 down, 2 drag, 3 up; anything else cancels
    int x = 0, y = 0;
    int anchor_x = 0, anchor_y = 0;
    int delta_x = 0, delta_y = 0;  // pixels; delta y is positive down the screen
};
std::string pointer_message(std::uint64_t sequence, const PointerSample& sample);
// A wheel turn as a pinch; x and y in clamped device pixels, clicks signed. The scale is 1.1 to
// the power of the clicks, limited to 0.1..10.
std::string wheel_gesture_message(std::uint64_t sequence, int x, int y, int wheel, int clicks);

// A screen mouse callback's event for one stream (x, y, status as the simulator passes them).
// While a press is held and the system cursor can be read, the cursor's relative motion drives
// the position, so a drag keeps going when the mouse leaves the device's area. Returns 1: the
// event is always consumed.
int relay_pointer_event(const RelayContext& context, int x, int y, int status, const PointerGesture& gesture,
                        PointerTrack& track);
// A screen wheel callback's event (as the simulator passes it). Returns 1.
int relay_wheel_gesture(const RelayContext& context, int x, int y, int wheel, int clicks);

}  // namespace corvisk
