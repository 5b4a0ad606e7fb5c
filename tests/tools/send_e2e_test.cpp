// The built corvisk-cli sending commands to a fake plug-in socket held by the test, on 127.0.0.1.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_process.h"
#include "telemetry_messages.h"

namespace corvisk::cli {
namespace {

using namespace test;

// A file that lives as long as the test.
class TempFile {
public:
    explicit TempFile(std::string_view bytes) {
        char name[] = "/tmp/corvisk-cli-send-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) return;
        path_ = name;
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        close(fd);
        if (written != static_cast<ssize_t>(bytes.size())) path_.clear();
    }
    ~TempFile() {
        if (!path_.empty()) std::remove(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::string plugin_option(const LoopbackSocket& plugin) { return "127.0.0.1:" + std::to_string(plugin.local_port()); }

constexpr std::string_view kCommand =
    R"({"type":"corvisk.sim.setup_final","runwayHeadingDeg":310,"thresholdLatitude":37.4611,)"
    R"("thresholdLongitude":-122.115})";

struct AckCase {
    const char* name;
    std::string ack;  // what the fake plug-in answers
    std::string expected_out;
    int expected_status;
};

void PrintTo(const AckCase& c, std::ostream* os) { *os << c.name; }

class SendEndToEnd : public testing::TestWithParam<AckCase> {};

// The command reaches the plug-in byte for byte; telemetry and a stranger's ack that arrive first
// are not taken for the answer.
TEST_P(SendEndToEnd, PrintsThePluginsAcknowledgement) {
    LoopbackSocket plugin;
    ASSERT_TRUE(plugin.bind_loopback(0));
    TempFile file(kCommand);
    ASSERT_FALSE(file.path().empty());
    CliProcess cli({"send", file.path(), "--plugin", plugin_option(plugin)});
    ASSERT_TRUE(cli.started());

    const auto command = plugin.receive(3000ms);
    ASSERT_TRUE(command.has_value()) << cli.err();
    EXPECT_EQ(command->first, kCommand);
    const std::uint16_t source_port = command->second;

    plugin.send_to_loopback(source_port, plugin_telemetry_message(1));
    LoopbackSocket stranger;
    stranger.send_to_loopback(source_port, R"({"type":"corvisk.sim.command_ack","ok":true,"detail":"not me"})");
    plugin.send_to_loopback(source_port, GetParam().ack);

    EXPECT_EQ(cli.wait_for_exit(5s), GetParam().expected_status) << cli.err();
    EXPECT_EQ(cli.out(), GetParam().expected_out);
    EXPECT_TRUE(cli.err().empty()) << cli.err();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SendEndToEnd,
    testing::Values(
        AckCase{"accepted",
                R"({"type":"corvisk.sim.command_ack","ok":true,"detail":"Set final approach lat 37.447000."})",
                "ok: Set final approach lat 37.447000.\n", 0},
        AckCase{"rejected_with_escapes",
                R"({"type":"corvisk.sim.command_ack","ok":false,"detail":"Missing \"heading\"\tnow."})",
                "rejected: Missing \"heading\"\tnow.\n", 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SendEndToEndStdin, SendsStandardInputAsOneDatagram) {
    LoopbackSocket plugin;
    ASSERT_TRUE(plugin.bind_loopback(0));
    TempFile input(kCommand);
    ASSERT_FALSE(input.path().empty());
    CliProcess cli({"send", "-", "--plugin", plugin_option(plugin)}, input.path());
    ASSERT_TRUE(cli.started());

    const auto command = plugin.receive(3000ms);
    ASSERT_TRUE(command.has_value()) << cli.err();
    EXPECT_EQ(command->first, kCommand);
    plugin.send_to_loopback(command->second, R"({"type":"corvisk.sim.command_ack","ok":true,"detail":""})");
    EXPECT_EQ(cli.wait_for_exit(5s), 0) << cli.err();
    EXPECT_EQ(cli.out(), "ok: \n");
}

TEST(SendEndToEndTimeout, GivesUpCleanlyWhenNoAcknowledgementComes) {
    LoopbackSocket plugin;
    ASSERT_TRUE(plugin.bind_loopback(0));
    TempFile file(kCommand);
    const auto started = Clock::now();
    CliProcess cli({"send", file.path(), "--plugin", plugin_option(plugin), "--timeout", "0.5"});
    ASSERT_TRUE(cli.started());

    // Heard, but only telemetry comes back: no answer.
    const auto command = plugin.receive(3000ms);
    ASSERT_TRUE(command.has_value());
    plugin.send_to_loopback(command->second, plugin_telemetry_message(1));

    EXPECT_EQ(cli.wait_for_exit(5s), 4) << cli.err();
    const auto took = Clock::now() - started;
    EXPECT_GE(took, 500ms);
    EXPECT_LT(took, 3s);
    EXPECT_EQ(cli.out(), "no acknowledgement within 0.5 s\n");
}

TEST(GuidanceEndToEnd, SendsTheFlightGuidanceCommand) {
    LoopbackSocket plugin;
    ASSERT_TRUE(plugin.bind_loopback(0));
    CliProcess cli({"guidance", "--altitude", "6500", "--speed", "91", "--heading", "--source", "demo", "--plugin",
                    plugin_option(plugin)});
    ASSERT_TRUE(cli.started());

    const auto command = plugin.receive(3000ms);
    ASSERT_TRUE(command.has_value()) << cli.err();
    const auto json = nlohmann::json::parse(command->first);
    EXPECT_EQ(json["type"], "corvisk.sim.set_flight_guidance");
    EXPECT_EQ(json["altitudePreselectFt"], 6500);
    EXPECT_EQ(json["targetSpeedKias"], 91);
    EXPECT_EQ(json["headingMode"], "heading");
    EXPECT_EQ(json["source"], "demo");

    plugin.send_to_loopback(command->second,
                            R"({"type":"corvisk.sim.command_ack","ok":true,"detail":"Flight guidance set."})");
    EXPECT_EQ(cli.wait_for_exit(5s), 0) << cli.err();
    EXPECT_EQ(cli.out(), "ok: Flight guidance set.\n");
}

}  // namespace
}  // namespace corvisk::cli
