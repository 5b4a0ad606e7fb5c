// The built corvisk-cli as a child process, fed real datagrams on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_process.h"
#include "telemetry_messages.h"

namespace corvisk::cli {
namespace {

using namespace test;

// A listen-only watch: no beacon leaves, whatever listens on the plug-in's default port.
std::vector<std::string> watch_args(std::uint16_t port, std::vector<std::string> more) {
    std::vector<std::string> args{"watch", "--no-beacon", "--port", std::to_string(port), "--bind", "127.0.0.1"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Five telemetry messages with other traffic between them, the last datagram not telemetry.
void send_mixed_burst(const LoopbackSocket& sender, std::uint16_t port) {
    sender.send_to_loopback(port, R"({"type":"corvisk.beacon","telemetry_port":49050})");
    for (std::uint64_t seq = 11; seq <= 15; ++seq) {
        sender.send_to_loopback(port, test::plugin_telemetry_message(seq));
        sender.send_to_loopback(port, R"({"type":"corvisk.sim.command_ack","ok":true,"detail":"done"})");
    }
    sender.send_to_loopback(port, R"({"type":"corvisk.input.pointer","version":2,"source":"xplane","sequence":999})");
}

double rate_of(const std::string& line) {
    const auto at = line.rfind("rate ");
    double rate = -1;
    if (at != std::string::npos) std::from_chars(line.data() + at + 5, line.data() + line.size(), rate);
    return rate;
}

TEST(WatchEndToEnd, PrintsTheLatestTelemetryOfTheSecondAndItsRate) {
    const std::uint16_t port = free_loopback_port();
    ASSERT_NE(port, 0);
    CliProcess cli(watch_args(port, {"--seconds", "2"}));
    ASSERT_TRUE(cli.started());
    ASSERT_TRUE(cli.wait_for_err("listening for telemetry on 127.0.0.1:" + std::to_string(port), 5s)) << cli.err();

    LoopbackSocket sender;
    send_mixed_burst(sender, port);

    const auto started = Clock::now();
    EXPECT_EQ(cli.wait_for_exit(10s), 0) << cli.err();
    EXPECT_LT(Clock::now() - started, 4s) << "--seconds 2 should end the watch";

    // The burst fits in the first second; the second second is quiet and prints nothing.
    const auto lines = cli.out_lines();
    ASSERT_EQ(lines.size(), 1u) << cli.out();
    EXPECT_TRUE(lines[0].starts_with(plugin_telemetry_line_before_rate(15))) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(" Hz")) << lines[0];
    // Five telemetry messages in a window of a little over a second; the eight other datagrams
    // do not count. Scheduling may stretch the window a little, hence the range.
    const double rate = rate_of(lines[0]);
    EXPECT_GE(rate, 4.0) << lines[0];
    EXPECT_LE(rate, 5.0) << lines[0];
}

TEST(WatchEndToEnd, CountEndsTheWatchAfterThatManyLines) {
    const std::uint16_t port = free_loopback_port();
    ASSERT_NE(port, 0);
    CliProcess cli(watch_args(port, {"--count", "1", "--seconds", "30"}));
    ASSERT_TRUE(cli.started());
    ASSERT_TRUE(cli.wait_for_err("listening for telemetry", 5s)) << cli.err();

    LoopbackSocket sender;
    sender.send_to_loopback(port, test::plugin_telemetry_message(7));

    EXPECT_EQ(cli.wait_for_exit(5s), 0) << cli.err();
    const auto lines = cli.out_lines();
    ASSERT_EQ(lines.size(), 1u) << cli.out();
    EXPECT_TRUE(lines[0].starts_with(plugin_telemetry_line_before_rate(7))) << lines[0];
}

// The last line the watcher wrote on stderr.
std::string last_err_line(std::string err) {
    if (err.ends_with('\n')) err.pop_back();
    return err.substr(err.rfind('\n') + 1);  // npos + 1 is 0: the only line
}

struct QuietCase {
    const char* name;
    bool beacon;                        // beacon to a fake plug-in that never answers
    bool interrupt;                     // end by SIGINT instead of --seconds 1
    std::vector<std::string> mentions;  // in the reason, besides the fake plug-in's address
};

void PrintTo(const QuietCase& c, std::ostream* os) { *os << c.name; }

class WatchWithoutTelemetry : public testing::TestWithParam<QuietCase> {};

// A run that heard no telemetry at all is a failure for scripts (exit 4, as for a missing
// acknowledgement), with one line saying so and where to look.
TEST_P(WatchWithoutTelemetry, ExitsFourWithAReasonAndAHint) {
    const QuietCase& c = GetParam();
    LoopbackSocket plugin;
    ASSERT_TRUE(plugin.bind_loopback(0));
    const std::string plugin_text = "127.0.0.1:" + std::to_string(plugin.local_port());
    const std::uint16_t port = free_loopback_port();
    ASSERT_NE(port, 0);
    std::vector<std::string> args{"watch", "--plugin", plugin_text, "--port", std::to_string(port)};
    args.insert(args.end(), {"--bind", "127.0.0.1"});
    if (!c.beacon) args.push_back("--no-beacon");
    if (!c.interrupt) args.insert(args.end(), {"--seconds", "1"});

    const auto started = Clock::now();
    CliProcess cli(args);
    ASSERT_TRUE(cli.started());
    ASSERT_TRUE(cli.wait_for_err("listening for telemetry", 5s)) << cli.err();
    if (c.interrupt) cli.signal(SIGINT);

    EXPECT_EQ(cli.wait_for_exit(5s), 4) << cli.err();
    const auto took = Clock::now() - started;
    if (!c.interrupt) {
        EXPECT_GE(took, 1s);
    }
    EXPECT_LT(took, 3s);
    EXPECT_TRUE(cli.out().empty()) << cli.out();
    EXPECT_EQ(std::count(cli.err().begin(), cli.err().end(), '\n'), 2) << "the notice and one line of reason";
    const std::string reason = last_err_line(cli.err());
    const std::string within = c.interrupt ? "" : "1 s ";
    EXPECT_TRUE(reason.starts_with("corvisk-cli watch: no telemetry received within " + within)) << reason;
    EXPECT_NE(reason.find(" on 127.0.0.1:" + std::to_string(port) + "; "), std::string::npos) << reason;
    for (const std::string& mention : c.mentions) EXPECT_NE(reason.find(mention), std::string::npos) << mention;
    EXPECT_EQ(reason.find(plugin_text) != std::string::npos, c.beacon) << reason;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WatchWithoutTelemetry,
    testing::Values(QuietCase{"listen_only", false, false, {"broadcast", "--no-beacon"}},
                    QuietCase{"beaconing", true, false, {"beaconing to", "listen_for_beacons", "accept_commands_from"}},
                    QuietCase{"interrupted", false, true, {"broadcast"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WatchEndToEnd, InterruptEndsAnOpenEndedWatchCleanly) {
    const std::uint16_t port = free_loopback_port();
    ASSERT_NE(port, 0);
    CliProcess cli(watch_args(port, {}));
    ASSERT_TRUE(cli.started());
    ASSERT_TRUE(cli.wait_for_err("listening for telemetry", 5s)) << cli.err();

    LoopbackSocket sender;
    sender.send_to_loopback(port, test::plugin_telemetry_message(3));
    // The line for the first second reaches the pipe while the watch keeps running: it is
    // flushed at once, not held in a buffer until exit.
    ASSERT_TRUE(cli.wait_for_out_lines(1, 5s)) << cli.out();

    cli.signal(SIGINT);
    EXPECT_EQ(cli.wait_for_exit(3s), 0) << cli.err();
    EXPECT_TRUE(cli.out_lines()[0].starts_with(plugin_telemetry_line_before_rate(3)));
}

TEST(WatchEndToEnd, StopsWhenItsOutputIsGoneAndBrokenPipesAreIgnored) {
    const std::uint16_t port = free_loopback_port();
    ASSERT_NE(port, 0);
    // An ignored SIGPIPE is inherited across exec; the write then fails instead of killing.
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGPIPE, &ignore, &previous), 0);
    CliProcess cli(watch_args(port, {}));
    sigaction(SIGPIPE, &previous, nullptr);
    ASSERT_TRUE(cli.started());
    ASSERT_TRUE(cli.wait_for_err("listening for telemetry", 5s)) << cli.err();

    cli.close_out();
    LoopbackSocket sender;
    sender.send_to_loopback(port, test::plugin_telemetry_message(1));

    EXPECT_EQ(cli.wait_for_exit(5s), 1) << cli.err();
    EXPECT_NE(cli.err().find("standard output is closed"), std::string::npos) << cli.err();
}

// `corvisk-cli watch | head -1`: the shell leaves SIGPIPE at its default action, which would kill
// the watch at its next line (status 141). The tool sees the failed write instead and ends with
// its documented status for a closed standard output.
TEST(WatchEndToEnd, AReaderThatLeavesEndsTheWatchWithItsStatusNotASignal) {
    const std::uint16_t port = free_loopback_port();
    ASSERT_NE(port, 0);
    CliProcess cli(watch_args(port, {}), {}, PipeSignal::default_action);
    ASSERT_TRUE(cli.started());
    ASSERT_TRUE(cli.wait_for_err("listening for telemetry", 5s)) << cli.err();

    // The reader takes the first line and goes, as head -1 does.
    LoopbackSocket sender;
    sender.send_to_loopback(port, test::plugin_telemetry_message(1));
    ASSERT_TRUE(cli.wait_for_out_lines(1, 5s)) << cli.err();
    cli.close_out();
    sender.send_to_loopback(port, test::plugin_telemetry_message(2));

    EXPECT_EQ(cli.wait_for_exit(5s), 1) << cli.err();
    EXPECT_NE(cli.err().find("corvisk-cli watch: standard output is closed; stopping"), std::string::npos) << cli.err();
}

TEST(WatchEndToEnd, BindFailureExitsNonZeroWithAReason) {
    // A socket without SO_REUSEADDR holds the port, so the watcher's bind must fail.
    LoopbackSocket holder;
    ASSERT_TRUE(holder.bind_loopback(0));
    const std::uint16_t port = holder.local_port();

    CliProcess cli(watch_args(port, {"--seconds", "5"}));
    ASSERT_TRUE(cli.started());
    EXPECT_EQ(cli.wait_for_exit(5s), 1);
    EXPECT_TRUE(cli.out().empty()) << cli.out();
    EXPECT_NE(cli.err().find("cannot listen on 127.0.0.1:" + std::to_string(port)), std::string::npos) << cli.err();
    EXPECT_EQ(cli.err().find("listening for telemetry"), std::string::npos) << cli.err();
}

// ---- Beaconing, as a tablet does ----

// The port the watcher reported on stderr ("listening for telemetry on 127.0.0.1:PORT"); 0 if none.
std::uint16_t reported_port(const std::string& err) {
    const std::string_view marker = "listening for telemetry on 127.0.0.1:";
    const auto at = err.find(marker);
    std::uint16_t port = 0;
    if (at != std::string::npos) {
        const char* first = err.data() + at + marker.size();
        std::from_chars(first, err.data() + err.size(), port);
    }
    return port;
}

// The next beacon the fake plug-in receives, checked to be one the plug-in recognises and to
// name the port it came from. Returns that port, 0 on failure.
std::uint16_t expect_beacon(const LoopbackSocket& plugin, std::chrono::milliseconds timeout) {
    const auto datagram = plugin.receive(timeout);
    if (!datagram) {
        ADD_FAILURE() << "no beacon arrived";
        return 0;
    }
    const auto& [text, from_port] = *datagram;
    // The plug-in matches this token byte for byte, without a blank after the colon.
    EXPECT_NE(text.find(R"("type":"corvisk.beacon")"), std::string::npos) << text;
    const auto json = nlohmann::json::parse(text, nullptr, false);
    EXPECT_FALSE(json.is_discarded()) << text;
    if (json.is_discarded()) return 0;
    EXPECT_EQ(json.value("type", ""), "corvisk.beacon") << text;
    EXPECT_TRUE(json["telemetry_port"].is_number_unsigned()) << text;
    EXPECT_EQ(json.value("telemetry_port", 0), from_port) << "telemetry is wanted where the beacon came from";
    return from_port;
}

TEST(WatchBeaconEndToEnd, AnnouncesItsChosenPortAndPrintsTheTelemetrySentThere) {
    LoopbackSocket plugin;
    ASSERT_TRUE(plugin.bind_loopback(0));
    CliProcess cli({"watch", "--plugin", "127.0.0.1:" + std::to_string(plugin.local_port()), "--bind", "127.0.0.1",
                    "--count", "1", "--seconds", "10"});
    ASSERT_TRUE(cli.started());
    ASSERT_TRUE(cli.wait_for_err("; beaconing to 127.0.0.1:" + std::to_string(plugin.local_port()), 5s)) << cli.err();
    const std::uint16_t port = reported_port(cli.err());
    ASSERT_NE(port, 0) << cli.err();

    EXPECT_EQ(expect_beacon(plugin, 3000ms), port);
    plugin.send_to_loopback(port, plugin_telemetry_message(42));

    EXPECT_EQ(cli.wait_for_exit(5s), 0) << cli.err();
    const auto lines = cli.out_lines();
    ASSERT_EQ(lines.size(), 1u) << cli.out();
    EXPECT_TRUE(lines[0].starts_with(plugin_telemetry_line_before_rate(42))) << lines[0];
}

TEST(WatchBeaconEndToEnd, RepeatsTheBeaconEveryTwoSecondsFromTheGivenPort) {
    LoopbackSocket plugin;
    ASSERT_TRUE(plugin.bind_loopback(0));
    const std::uint16_t port = free_loopback_port();
    ASSERT_NE(port, 0);
    CliProcess cli({"watch", "--plugin", "127.0.0.1:" + std::to_string(plugin.local_port()), "--bind", "127.0.0.1",
                    "--port", std::to_string(port), "--seconds", "3"});
    ASSERT_TRUE(cli.started());

    EXPECT_EQ(expect_beacon(plugin, 3000ms), port);
    const auto first = Clock::now();
    EXPECT_EQ(expect_beacon(plugin, 3000ms), port);
    const auto gap = Clock::now() - first;
    EXPECT_GE(gap, 1500ms);
    EXPECT_LE(gap, 2900ms);
    // The fake plug-in never answers with telemetry.
    EXPECT_EQ(cli.wait_for_exit(5s), 4) << cli.err();
}

TEST(WatchBeaconEndToEnd, NoBeaconOnlyListens) {
    LoopbackSocket plugin;
    ASSERT_TRUE(plugin.bind_loopback(0));
    const std::uint16_t port = free_loopback_port();
    ASSERT_NE(port, 0);
    CliProcess cli(
        watch_args(port, {"--plugin", "127.0.0.1:" + std::to_string(plugin.local_port()), "--seconds", "1"}));
    ASSERT_TRUE(cli.started());
    EXPECT_EQ(cli.wait_for_exit(5s), 4) << "nothing was sent to it, so no telemetry came" << cli.err();
    EXPECT_EQ(cli.err().find("beaconing to"), std::string::npos) << cli.err();
    EXPECT_FALSE(plugin.receive(0ms).has_value()) << "a listen-only watch sent something";
}

// ---- A port another socket on this computer already holds ----

struct SharedPortCase {
    const char* name;
    bool held;    // another socket holds the port, sharing it as the plug-in's socket does
    bool beacon;  // beacon from the port instead of only listening
};

void PrintTo(const SharedPortCase& c, std::ostream* os) { *os << c.name; }

class WatchOnAHeldPort : public testing::TestWithParam<SharedPortCase> {};

// Sharing the plug-in's port would take datagrams meant for it, so the watcher says so before it
// goes on listening; a port nobody holds draws no warning.
TEST_P(WatchOnAHeldPort, WarnsAndStillListens) {
    const SharedPortCase& c = GetParam();
    LoopbackSocket holder;
    ASSERT_TRUE(holder.share_address());
    ASSERT_TRUE(holder.bind_loopback(0));
    const std::uint16_t port = c.held ? holder.local_port() : free_loopback_port();
    ASSERT_NE(port, 0);
    LoopbackSocket plugin;
    ASSERT_TRUE(plugin.bind_loopback(0));
    const std::string plugin_text = "127.0.0.1:" + std::to_string(plugin.local_port());
    std::vector<std::string> args{"watch", "--plugin", plugin_text, "--port", std::to_string(port)};
    args.insert(args.end(), {"--bind", "127.0.0.1", "--seconds", "1"});
    if (!c.beacon) args.push_back("--no-beacon");

    CliProcess cli(args);
    ASSERT_TRUE(cli.started());
    ASSERT_TRUE(cli.wait_for_err("listening for telemetry on 127.0.0.1:" + std::to_string(port), 5s)) << cli.err();
    if (c.beacon) {
        EXPECT_EQ(expect_beacon(plugin, 3000ms), port);
    }
    EXPECT_EQ(cli.wait_for_exit(5s), 4) << cli.err();

    const std::string& err = cli.err();
    const std::string warning =
        "corvisk-cli watch: warning: 127.0.0.1:" + std::to_string(port) + " is already in use by another socket";
    const auto warned_at = err.find(warning);
    if (!c.held) {
        EXPECT_EQ(err.find("warning"), std::string::npos) << err;
        return;
    }
    ASSERT_NE(warned_at, std::string::npos) << err;
    const auto listening_at = err.find("corvisk-cli watch: listening for telemetry");
    ASSERT_LT(warned_at, listening_at) << "the warning comes before listening starts";
    const std::string warning_text = err.substr(warned_at, listening_at - warned_at);
    for (std::string_view mention : {"plug-in", "--port", "broadcast"}) {
        EXPECT_NE(warning_text.find(mention), std::string::npos) << mention << " in " << warning_text;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WatchOnAHeldPort,
                         testing::Values(SharedPortCase{"listen_only", true, false},
                                         SharedPortCase{"beaconing", true, true},
                                         SharedPortCase{"free_port", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvisk::cli
