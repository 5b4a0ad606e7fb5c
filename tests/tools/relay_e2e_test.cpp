// The built corvisk-cli relay as a child process, fed the plug-in's messages on 127.0.0.1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_process.h"

namespace corvisk::cli {
namespace {

using namespace test;

// A left press at device position (100, 600), the first message after load, as the plug-in sends it.
constexpr std::string_view kPointerDown =
    R"({"type":"corvisk.input.pointer","version":2,"source":"xplane","sequence":1,"gesture":"touch",)"
    R"("phase":"down","pointerId":1,"contactCount":1,"x":0.104275,"y":0.097744,"anchorX":0.104275,)"
    R"("anchorY":0.097744,"deltaX":0,"deltaY":0,"normalizedDeltaX":0.000000,"normalizedDeltaY":0.000000,)"
    R"("screenWidth":960,"screenHeight":666})";
// Two wheel clicks towards the user at (480, 333).
constexpr std::string_view kPinch =
    R"({"type":"corvisk.input.gesture","version":1,"source":"xplane","sequence":2,"gesture":"pinch",)"
    R"("phase":"change","x":0.500521,"y":0.499248,"wheel":0,"clicks":-2,"scaleDelta":0.826446})";
// Valid JSON whose strings hold escapes: printed untouched.
constexpr std::string_view kEscapedNote = R"({"type":"corvisk.note","text":"say \"hi\"\n"})";

std::string listening_notice(std::uint16_t port) {
    return "corvisk-cli relay: listening for pointer and gesture messages on 127.0.0.1:" + std::to_string(port) + "\n";
}

TEST(RelayEndToEnd, PrintsEachDatagramAsOneLineByteForByte) {
    const std::uint16_t port = free_loopback_port();
    ASSERT_NE(port, 0);
    const auto started = Clock::now();
    CliProcess cli({"relay", "--port", std::to_string(port), "--seconds", "2"});
    ASSERT_TRUE(cli.started());
    ASSERT_TRUE(cli.wait_for_err(listening_notice(port), 5s)) << cli.err();
    EXPECT_TRUE(cli.err().starts_with(listening_notice(port))) << "the notice is the first line: " << cli.err();

    LoopbackSocket sender;
    sender.send_to_loopback(port, kPointerDown);
    sender.send_to_loopback(port, kPinch);
    // A broken message: a newline and other control bytes inside, a non-ASCII character.
    sender.send_to_loopback(port, "{\"type\":\"corvisk.input.pointer\",\n\"x\":\t1\r\x01\x7f}\xC3\xA9");
    sender.send_to_loopback(port, kEscapedNote);

    EXPECT_EQ(cli.wait_for_exit(10s), 0) << cli.err();
    EXPECT_LT(Clock::now() - started, 5s) << "--seconds 2 should end the relay";
    EXPECT_EQ(cli.out(), std::string(kPointerDown) + "\n" + std::string(kPinch) + "\n" +
                             R"({"type":"corvisk.input.pointer",\n"x":\t1\r\x01\x7f})" + "\xC3\xA9\n" +
                             std::string(kEscapedNote) + "\n");
    EXPECT_TRUE(cli.err().ends_with("corvisk-cli relay: 4 datagrams received: 2 pointer, 1 gesture, 1 other\n"))
        << cli.err();
}

TEST(RelayEndToEnd, EachLineReachesThePipeAtOnceAndAnInterruptEndsCleanly) {
    const std::uint16_t port = free_loopback_port();
    ASSERT_NE(port, 0);
    CliProcess cli({"relay", "--port=" + std::to_string(port)});
    ASSERT_TRUE(cli.started());
    ASSERT_TRUE(cli.wait_for_err(listening_notice(port), 5s)) << cli.err();

    LoopbackSocket sender;
    sender.send_to_loopback(port, kPinch);
    // The relay runs on without a deadline, so the line can only come from a flush.
    ASSERT_TRUE(cli.wait_for_out_lines(1, 5s)) << cli.out();
    EXPECT_EQ(cli.out_lines()[0], kPinch);

    cli.signal(SIGINT);
    EXPECT_EQ(cli.wait_for_exit(3s), 0) << cli.err();
    EXPECT_EQ(cli.out(), std::string(kPinch) + "\n");
    EXPECT_TRUE(cli.err().ends_with("1 datagram received: 0 pointer, 1 gesture, 0 other\n")) << cli.err();
}

TEST(RelayEndToEnd, AQuietRunSaysWhatTheRelayNeedsFromThePlugin) {
    const std::uint16_t port = free_loopback_port();
    ASSERT_NE(port, 0);
    CliProcess cli({"relay", "--port", std::to_string(port), "--seconds", "0.3"});
    ASSERT_TRUE(cli.started());
    EXPECT_EQ(cli.wait_for_exit(5s), 0) << cli.err();
    EXPECT_TRUE(cli.out().empty()) << cli.out();
    for (std::string_view mention : {"no datagrams received on 127.0.0.1:", "ipad_interaction_enabled = true",
                                     "ipad_interaction_port", "ipad_display_enabled"}) {
        EXPECT_NE(cli.err().find(mention), std::string::npos) << mention << " in " << cli.err();
    }
}

TEST(RelayEndToEnd, StopsWhenItsOutputIsGone) {
    const std::uint16_t port = free_loopback_port();
    ASSERT_NE(port, 0);
    // An ignored SIGPIPE is inherited across exec; the write then fails instead of killing.
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGPIPE, &ignore, &previous), 0);
    CliProcess cli({"relay", "--port", std::to_string(port)});
    sigaction(SIGPIPE, &previous, nullptr);
    ASSERT_TRUE(cli.started());
    ASSERT_TRUE(cli.wait_for_err(listening_notice(port), 5s)) << cli.err();

    cli.close_out();
    LoopbackSocket sender;
    sender.send_to_loopback(port, kPointerDown);

    EXPECT_EQ(cli.wait_for_exit(5s), 1) << cli.err();
    EXPECT_NE(cli.err().find("standard output is closed"), std::string::npos) << cli.err();
}

// As `corvisk-cli relay | head -1` starts it: SIGPIPE at its default action would kill the relay.
TEST(RelayEndToEnd, AReaderThatLeavesEndsTheRelayWithItsStatusNotASignal) {
    const std::uint16_t port = free_loopback_port();
    ASSERT_NE(port, 0);
    CliProcess cli({"relay", "--port", std::to_string(port)}, {}, PipeSignal::default_action);
    ASSERT_TRUE(cli.started());
    ASSERT_TRUE(cli.wait_for_err(listening_notice(port), 5s)) << cli.err();

    cli.close_out();
    LoopbackSocket sender;
    sender.send_to_loopback(port, kPointerDown);

    EXPECT_EQ(cli.wait_for_exit(5s), 1) << cli.err();
    EXPECT_NE(cli.err().find("standard output is closed"), std::string::npos) << cli.err();
}

struct HeldPortCase {
    const char* name;
    bool shares;  // the holder allows sharing (SO_REUSEADDR), as the companion's socket may
    int status;
    std::string_view err_mentions;
};

void PrintTo(const HeldPortCase& c, std::ostream* os) { *os << c.name; }

class RelayOnAHeldPort : public testing::TestWithParam<HeldPortCase> {};

// A port held outright cannot be had; a shared one is, with a warning that datagrams may go to
// the other socket.
TEST_P(RelayOnAHeldPort, FailsOrWarns) {
    const HeldPortCase& c = GetParam();
    LoopbackSocket holder;
    if (c.shares) {
        ASSERT_TRUE(holder.share_address());
    }
    ASSERT_TRUE(holder.bind_loopback(0));
    const std::uint16_t port = holder.local_port();

    CliProcess cli({"relay", "--port", std::to_string(port), "--seconds", "0.3"});
    ASSERT_TRUE(cli.started());
    EXPECT_EQ(cli.wait_for_exit(5s), c.status) << cli.err();
    EXPECT_TRUE(cli.out().empty()) << cli.out();
    const std::string endpoint = "127.0.0.1:" + std::to_string(port);
    const std::string expected = std::string(c.err_mentions).replace(c.err_mentions.find("@"), 1, endpoint);
    EXPECT_NE(cli.err().find(expected), std::string::npos) << cli.err();
    EXPECT_EQ(cli.err().starts_with(listening_notice(port)), c.shares) << cli.err();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RelayOnAHeldPort,
    testing::Values(HeldPortCase{"held", false, 1, "corvisk-cli relay: cannot listen on @: "},
                    HeldPortCase{"shared", true, 0,
                                 "corvisk-cli relay: warning: @ is already in use by another socket on this computer"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvisk::cli
