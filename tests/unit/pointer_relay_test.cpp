// The virtual iPad's pointer and gesture relay: the bytes of each message, the press, drag and
// release bookkeeping of a track, the cursor-driven drag, clamping, the log lines and their limit,
// and the shared sequence whether or not anything is sent.
#include "ipad/pointer_relay.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "simhost.h"
#include "xplm.h"

namespace corvisk {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr std::int64_t kStartNs = 5'000'000'000;

class PointerRelay : public ::testing::Test {
protected:
    void SetUp() override { simhost::clear_log(); }

    RelayContext context() {
        RelaySender send;
        if (enabled) send = [this](std::string_view message) { sent.emplace_back(message); };
        return RelayContext{sequence, now_ns, send, [this] { return cursor; }};
    }
    int pointer(int x, int y, int status, PointerTrack& track, const PointerGesture& gesture = kTouchGesture) {
        return relay_pointer_event(context(), x, y, status, gesture, track);
    }
    int press(int x, int y) { return pointer(x, y, xplm_MouseDown, touch); }
    int drag(int x, int y) { return pointer(x, y, xplm_MouseDrag, touch); }
    int release(int x, int y) { return pointer(x, y, xplm_MouseUp, touch); }

    nlohmann::json message(std::size_t i) const { return nlohmann::json::parse(sent.at(i)); }

    std::uint64_t sequence = 0;
    std::int64_t now_ns = kStartNs;
    bool enabled = true;
    std::optional<platform::CursorPosition> cursor;  // the system cannot say, as on POSIX
    std::vector<std::string> sent;
    PointerTrack touch;
};

TEST_F(PointerRelay, PressSendsTheDownMessageByteForByteAndLogsItsPixels) {
    EXPECT_EQ(press(100, 600), 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0],
              R"({"type":"corvisk.input.pointer","version":2,"source":"xplane","sequence":1,"gesture":"touch",)"
              R"("phase":"down","pointerId":1,"contactCount":1,"x":0.104275,"y":0.097744,"anchorX":0.104275,)"
              R"("anchorY":0.097744,"deltaX":0,"deltaY":0,"normalizedDeltaX":0.000000,"normalizedDeltaY":0.000000,)"
              R"("screenWidth":960,"screenHeight":666})");
    EXPECT_THAT(simhost::log_lines(), ElementsAre("[Corvisk] Virtual iPad input touch down at 100,600."));
    EXPECT_EQ(touch.phase, 1);
    EXPECT_EQ(touch.down_time_ns, kStartNs);
}

TEST_F(PointerRelay, DragReportsPixelDeltasPositiveDownTheScreenAndKeepsTheAnchor) {
    press(100, 600);
    EXPECT_EQ(drag(130, 580), 1);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_THAT(sent[1], HasSubstr(R"("sequence":2,"gesture":"touch","phase":"move","pointerId":1,"contactCount":1,)"
                                   R"("x":0.135558,"y":0.127820,"anchorX":0.104275,"anchorY":0.097744,)"
                                   R"("deltaX":30,"deltaY":20,"normalizedDeltaX":0.031283,"normalizedDeltaY":0.030075,)"));
    drag(120, 590);
    EXPECT_THAT(sent.at(2), HasSubstr(R"("deltaX":-10,"deltaY":-10,"normalizedDeltaX":-0.010428,)"
                                      R"("normalizedDeltaY":-0.015038,)"));
    EXPECT_THAT(simhost::log_lines(), ElementsAre("[Corvisk] Virtual iPad input touch down at 100,600.",
                                                  "[Corvisk] Virtual iPad input touch move to 130,580 delta=30,20 px.",
                                                  "[Corvisk] Virtual iPad input touch move to 120,590 delta=-10,-10 px."));
}

TEST_F(PointerRelay, DragThatDoesNotMoveTheClampedPositionSendsAndLogsNothing) {
    press(959, 600);
    drag(959, 600);
    drag(2000, 600);  // off the right edge: clamped back onto the same pixel
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(sequence, 1u);
    EXPECT_EQ(simhost::log_lines().size(), 1u);
    EXPECT_EQ(touch.move_log_count, 0);
}

TEST_F(PointerRelay, PositionsOffTheScreenAreClamped) {
    struct Case {
        int x, y;
        const char* normalized;
        const char* log;
    };
    const Case cases[] = {
        {2000, -5, R"("x":1.000000,"y":1.000000,"anchorX":1.000000,"anchorY":1.000000,)", "down at 959,0."},
        {-3, 900, R"("x":0.000000,"y":0.000000,"anchorX":0.000000,"anchorY":0.000000,)", "down at 0,665."},
        {959, 665, R"("x":1.000000,"y":0.000000,)", "down at 959,665."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        sent.clear();
        simhost::clear_log();
        PointerTrack track;
        pointer(c.x, c.y, xplm_MouseDown, track);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_THAT(sent[0], HasSubstr(c.normalized));
        EXPECT_THAT(simhost::log_lines(), ElementsAre(std::string("[Corvisk] Virtual iPad input touch ") + c.log));
    }
}

TEST_F(PointerRelay, TheSeventhAndLaterDragsOfAPressAreSentButNotLogged) {
    press(100, 100);
    for (int i = 1; i <= 8; ++i) drag(100 + i, 100);
    release(0, 0);
    ASSERT_EQ(sent.size(), 10u);
    EXPECT_EQ(message(8)["phase"], "move");
    EXPECT_EQ(message(8)["deltaX"], 1);
    const std::vector<std::string> lines = simhost::log_lines();
    ASSERT_EQ(lines.size(), 8u);  // down, six moves, up
    EXPECT_EQ(lines[6], "[Corvisk] Virtual iPad input touch move to 106,100 delta=1,0 px.");
    EXPECT_EQ(lines[7], "[Corvisk] Virtual iPad input touch up at 108,100 after 0 ms.");

    // A new press logs its drags again.
    press(300, 300);
    drag(301, 300);
    EXPECT_EQ(simhost::log_lines().back(), "[Corvisk] Virtual iPad input touch move to 301,300 delta=1,0 px.");
}

TEST_F(PointerRelay, WhenNothingMaySendEventsAreStillLoggedAndTheSequenceAdvances) {
    enabled = false;
    press(100, 600);
    drag(110, 600);
    release(0, 0);
    EXPECT_EQ(relay_wheel_gesture(context(), 10, 10, 0, 1), 1);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(sequence, 4u);
    EXPECT_EQ(simhost::log_lines().size(), 4u);

    enabled = true;
    press(5, 5);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(message(0)["sequence"], 5);
}

TEST_F(PointerRelay, WheelIsAPinchWithScaleDeltaOfElevenTenthsToTheClicks) {
    EXPECT_EQ(relay_wheel_gesture(context(), 480, 333, 0, -2), 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0],
              R"({"type":"corvisk.input.gesture","version":1,"source":"xplane","sequence":1,"gesture":"pinch",)"
              R"("phase":"change","x":0.500521,"y":0.499248,"wheel":0,"clicks":-2,"scaleDelta":0.826446})");
    EXPECT_THAT(simhost::log_lines(),
                ElementsAre("[Corvisk] Virtual iPad input pinch at 480,333 with -2 wheel click(s)."));

    relay_wheel_gesture(context(), -10, 700, 1, 3);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_THAT(sent[1], HasSubstr(R"("x":0.000000,"y":0.000000,"wheel":1,"clicks":3,"scaleDelta":1.331000})"));
    EXPECT_EQ(simhost::log_lines().back(), "[Corvisk] Virtual iPad input pinch at 0,665 with 3 wheel click(s).");
}

struct WheelCase {
    int clicks;
    const char* scale_delta;  // as the message writes it
};

// Any click count the simulator may pass gives a finite scale within 0.1..10 (reached beyond 24
// clicks either way), while "clicks" still carries the count as it came.
TEST_F(PointerRelay, PinchScaleDeltaStaysWithinItsRangeForAnyClickCount) {
    const WheelCase cases[] = {
        {0, "1.000000"},
        {1, "1.100000"},
        {24, "9.849733"},
        {-24, "0.101526"},
        {25, "10.000000"},
        {-25, "0.100000"},
        {7448, "10.000000"},  // 1.1 to this power is no longer a finite double
        {-7448, "0.100000"},
        {std::numeric_limits<int>::max(), "10.000000"},
        {std::numeric_limits<int>::min(), "0.100000"},
    };
    for (const WheelCase& c : cases) {
        sent.clear();
        relay_wheel_gesture(context(), 480, 333, 0, c.clicks);
        ASSERT_EQ(sent.size(), 1u) << c.clicks;
        EXPECT_THAT(sent[0],
                    HasSubstr(",\"clicks\":" + std::to_string(c.clicks) + ",\"scaleDelta\":" + c.scale_delta + "}"));
        const nlohmann::json scale = message(0)["scaleDelta"];
        ASSERT_TRUE(scale.is_number()) << sent[0];
        EXPECT_GE(scale.get<double>(), 0.1) << sent[0];
        EXPECT_LE(scale.get<double>(), 10.0) << sent[0];
    }
}

TEST_F(PointerRelay, PointerAndGestureMessagesShareOneSequence) {
    PointerTrack pan;
    press(10, 10);
    relay_wheel_gesture(context(), 10, 10, 0, 1);
    pointer(20, 20, xplm_MouseDown, pan, kTwoFingerPanGesture);
    release(0, 0);
    relay_wheel_gesture(context(), 10, 10, 0, -1);
    ASSERT_EQ(sent.size(), 5u);
    for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(message(i)["sequence"], i + 1) << sent[i];
    EXPECT_EQ(message(1)["type"], "corvisk.input.gesture");
    EXPECT_EQ(sequence, 5u);
}

TEST_F(PointerRelay, TheRightButtonStreamIsATwoFingerPanOnItsOwnTrack) {
    PointerTrack pan;
    press(100, 100);
    pointer(500, 200, xplm_MouseDown, pan, kTwoFingerPanGesture);
    pointer(510, 200, xplm_MouseDrag, pan, kTwoFingerPanGesture);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_THAT(sent[1], HasSubstr(R"("gesture":"twoFingerPan","phase":"down","pointerId":2,"contactCount":2,)"));
    EXPECT_THAT(sent[2], HasSubstr(R"("phase":"move","pointerId":2,"contactCount":2,)"));
    EXPECT_EQ(message(2)["deltaX"], 10);
    EXPECT_EQ(touch.last_x, 100);  // the touch press is untouched
    EXPECT_EQ(touch.phase, 1);
    EXPECT_EQ(simhost::log_lines().back(),
              "[Corvisk] Virtual iPad input twoFingerPan move to 510,200 delta=10,0 px.");
}

TEST_F(PointerRelay, WithTheCursorReadableTheDesktopCursorDrivesTheDrag) {
    cursor = platform::CursorPosition{500, 300};
    press(100, 600);
    EXPECT_TRUE(touch.cursor_valid);

    // The positions the simulator passes are ignored while the cursor drives; desktop y is down.
    cursor = platform::CursorPosition{530, 320};
    drag(0, 0);
    cursor = platform::CursorPosition{540, 310};
    drag(0, 0);
    // Far to the left and down the desktop: held at the screen's edge.
    cursor = platform::CursorPosition{-1000, 2000};
    drag(0, 0);
    cursor = platform::CursorPosition{-990, 2000};
    now_ns = kStartNs + 250'000'000;
    release(700, 10);

    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(message(1)["deltaX"], 30);
    EXPECT_EQ(message(1)["deltaY"], 20);
    EXPECT_EQ(message(2)["deltaX"], 10);
    EXPECT_EQ(message(2)["deltaY"], -10);
    EXPECT_EQ(message(4)["phase"], "up");
    EXPECT_EQ(message(4)["deltaX"], 10);
    EXPECT_EQ(message(4)["deltaY"], 0);
    EXPECT_THAT(simhost::log_lines(), ElementsAre("[Corvisk] Virtual iPad input touch down at 100,600.",
                                                  "[Corvisk] Virtual iPad input touch move to 130,580 delta=30,20 px.",
                                                  "[Corvisk] Virtual iPad input touch move to 140,590 delta=10,-10 px.",
                                                  "[Corvisk] Virtual iPad input touch move to 0,0 delta=-140,590 px.",
                                                  "[Corvisk] Virtual iPad input touch up at 10,0 after 250 ms."));
    EXPECT_EQ(touch.phase, 0);
    EXPECT_FALSE(touch.cursor_valid);
}

TEST_F(PointerRelay, WithoutACursorAtThePressDragsFollowTheCallbackAndReleaseStaysPut) {
    struct Case {
        const char* name;
        std::optional<platform::CursorPosition> at_press, later;
    };
    const Case cases[] = {
        {"NeverReadable", std::nullopt, std::nullopt},
        // Readable only after the press: still not used for this press.
        {"ReadableTooLate", std::nullopt, platform::CursorPosition{800, 800}},
        // Lost after the press: the callback's positions and the last position take over.
        {"LostAfterPress", platform::CursorPosition{800, 800}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        simhost::clear_log();
        touch = PointerTrack{};
        cursor = c.at_press;
        press(100, 600);
        cursor = c.later;
        drag(120, 610);
        release(500, 100);
        ASSERT_EQ(sent.size(), 3u);
        EXPECT_EQ(message(1)["deltaX"], 20);
        EXPECT_EQ(message(1)["deltaY"], -10);
        EXPECT_EQ(message(2)["deltaX"], 0);
        EXPECT_EQ(message(2)["deltaY"], 0);
        EXPECT_EQ(simhost::log_lines().back(), "[Corvisk] Virtual iPad input touch up at 120,610 after 0 ms.");
    }
}

TEST_F(PointerRelay, ASecondPressRestartsTheTrackFromTheNewPress) {
    press(100, 600);
    for (int i = 1; i <= 6; ++i) drag(100 + i, 600);
    now_ns = kStartNs + 2'000'000'000;
    press(300, 200);
    drag(310, 200);
    now_ns = kStartNs + 3'234'999'999;
    release(0, 0);

    ASSERT_EQ(sent.size(), 10u);
    EXPECT_EQ(message(7)["phase"], "down");
    EXPECT_EQ(message(7)["deltaX"], 0);
    EXPECT_EQ(message(7)["deltaY"], 0);
    EXPECT_THAT(sent[9], HasSubstr(R"("anchorX":0.312826,"anchorY":0.699248,)"));
    const std::vector<std::string> lines = simhost::log_lines();
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[8], "[Corvisk] Virtual iPad input touch move to 310,200 delta=10,0 px.");
    // Milliseconds since the second press, truncated.
    EXPECT_EQ(lines[9], "[Corvisk] Virtual iPad input touch up at 310,200 after 1234 ms.");
}

TEST_F(PointerRelay, AnotherStatusIsACancelThatLogsNothingAndKeepsThePress) {
    press(100, 600);
    EXPECT_EQ(pointer(150, 600, 0, touch), 1);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(message(1)["phase"], "cancel");
    EXPECT_EQ(message(1)["deltaX"], 50);
    EXPECT_EQ(simhost::log_lines().size(), 1u);
    EXPECT_EQ(touch.phase, 1);
    release(0, 0);
    EXPECT_EQ(simhost::log_lines().back(), "[Corvisk] Virtual iPad input touch up at 150,600 after 0 ms.");
}

TEST_F(PointerRelay, ResetReturnsBothTracksToIdle) {
    PointerTracks tracks;
    cursor = platform::CursorPosition{1, 2};
    pointer(100, 600, xplm_MouseDown, tracks.touch);
    pointer(200, 300, xplm_MouseDown, tracks.two_finger_pan, kTwoFingerPanGesture);
    cursor = platform::CursorPosition{51, 2};
    pointer(0, 0, xplm_MouseDrag, tracks.two_finger_pan, kTwoFingerPanGesture);
    reset_pointer_tracks(tracks);
    for (const PointerTrack* track : {&tracks.touch, &tracks.two_finger_pan}) {
        EXPECT_EQ(track->phase, 0);
        EXPECT_EQ(track->last_x, 0);
        EXPECT_EQ(track->anchor_y, 0);
        EXPECT_FALSE(track->cursor_valid);
        EXPECT_EQ(track->cursor_x, 0);
        EXPECT_EQ(track->move_log_count, 0);
        EXPECT_EQ(track->down_time_ns, 0);
    }
    // The sequence belongs to the plug-in, not the tracks.
    EXPECT_EQ(sequence, 3u);
}

// The sender for the relay address, over an endpoint whose datagrams are recorded.
std::vector<std::pair<std::string, platform::Ipv4Address>> g_datagrams;
long record_datagram(const void* data, std::size_t size, const platform::Ipv4Address& to) {
    g_datagrams.emplace_back(std::string(static_cast<const char*>(data), size), to);
    return static_cast<long>(size);
}

TEST(InteractionSender, SendsToTheRelayAddressOnlyWhenEnabledAndOpen) {
    PluginConfig config;
    config.destination = "127.0.0.1";
    config.broadcast = false;
    config.listen_for_beacons = false;
    config.ipad_interaction_host = "127.0.0.1";
    config.ipad_interaction_port = 49043;

    const UdpEndpoint closed;
    config.ipad_interaction_enabled = true;
    EXPECT_FALSE(interaction_sender(config, closed));

    config.ipad_interaction_enabled = false;
    UdpEndpoint off = open_udp_endpoint(config);
    ASSERT_TRUE(off.is_open());
    EXPECT_FALSE(interaction_sender(config, off));

    config.ipad_interaction_enabled = true;
    UdpEndpoint on = open_udp_endpoint(config);
    ASSERT_TRUE(on.is_open());
    g_datagrams.clear();
    set_datagram_sender_for_testing(record_datagram);
    const RelaySender send = interaction_sender(config, on);
    ASSERT_TRUE(send);
    send("{}");
    set_datagram_sender_for_testing(nullptr);

    ASSERT_EQ(g_datagrams.size(), 1u);
    EXPECT_EQ(g_datagrams[0].first, "{}");
    EXPECT_EQ(g_datagrams[0].second.address_be, *platform::parse_ipv4("127.0.0.1"));
    EXPECT_EQ(g_datagrams[0].second.port_be, platform::host_to_net16(49043));
}

}  // namespace
}  // namespace corvisk
