// The built corvisk-cli sending commands to a fake plug-in socket held by the test, on 127.0.0.1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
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
    // Scripts match the leading words; the rest of the one line says what gets no answer.
    const std::string& out = cli.out();
    EXPECT_TRUE(out.starts_with("no acknowledgement within 0.5 s; ")) << out;
    EXPECT_EQ(cli.out_lines().size(), 1u) << out;
    EXPECT_TRUE(out.ends_with("\n")) << out;
    for (const std::string& mention : {plugin_option(plugin), std::string("beacon"), std::string("command type"),
                                       std::string("accept_commands_from")}) {
        EXPECT_NE(out.find(mention), std::string::npos) << mention << " in " << out;
    }
    EXPECT_TRUE(cli.err().empty()) << cli.err();
}

// A scratch folder holding a directory, a file, a file nobody may read and a symlink to itself.
class ScratchFolder {
public:
    ScratchFolder() {
        char name[] = "/tmp/corvisk-cli-files-XXXXXX";
        if (!mkdtemp(name)) return;
        path_ = name;
        if (mkdir((path_ + "/directory").c_str(), 0755) != 0) return;
        for (const char* file : {"/plain.json", "/locked.json"}) {
            std::ofstream out(path_ + file);
            if (!(out << kCommand)) return;
        }
        if (chmod((path_ + "/locked.json").c_str(), 0) != 0) return;
        ready_ = symlink("loop.json", (path_ + "/loop.json").c_str()) == 0;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    bool ready() const { return ready_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    bool ready_ = false;
};

struct FileErrorCase {
    const char* name;
    std::string file;  // inside the scratch folder unless absolute
    bool as_stdin;     // given as standard input to "send -" instead
    std::string reason;
};

void PrintTo(const FileErrorCase& c, std::ostream* os) { *os << c.name; }

std::vector<FileErrorCase> file_error_cases() {
    std::vector<FileErrorCase> cases{
        {"directory", "directory", false, "it is a directory, not a file"},
        {"directory_as_stdin", "directory", true, "Is a directory"},
        {"missing", "missing.json", false, "No such file or directory"},
        {"below_a_file", "plain.json/command.json", false, "Not a directory"},
        {"symlink_loop", "loop.json", false, "Too many levels of symbolic links"},
        // Opens, but reading its first page fails: memory at address 0 is never mapped.
        {"read_fails", "/proc/self/mem", false, "Input/output error"},
    };
    // Root reads files whatever their mode.
    if (geteuid() != 0) cases.push_back({"no_permission", "locked.json", false, "Permission denied"});
    return cases;
}

class SendFileErrors : public testing::TestWithParam<FileErrorCase> {};

// Whatever is wrong with the input, one line names it and the path, nothing is sent, and the
// exit status is the one for file failures.
TEST_P(SendFileErrors, ExitOneNamingThePathAndWhatIsWrong) {
    const FileErrorCase& c = GetParam();
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.ready());
    const std::string path = c.file.starts_with("/") ? c.file : scratch.path() + "/" + c.file;
    LoopbackSocket plugin;
    ASSERT_TRUE(plugin.bind_loopback(0));

    CliProcess cli({"send", c.as_stdin ? "-" : path, "--plugin", plugin_option(plugin), "--timeout", "0.2"},
                   c.as_stdin ? path : std::string());
    ASSERT_TRUE(cli.started());
    EXPECT_EQ(cli.wait_for_exit(5s), 1) << cli.err();
    const std::string shown = c.as_stdin ? "standard input" : path;
    EXPECT_EQ(cli.err(), "corvisk-cli send: cannot read " + shown + ": " + c.reason + "\n");
    EXPECT_TRUE(cli.out().empty()) << cli.out();
    EXPECT_FALSE(plugin.receive(0ms).has_value()) << "something was sent";
}

INSTANTIATE_TEST_SUITE_P(Cases, SendFileErrors, testing::ValuesIn(file_error_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A pipe whose writer never closes it: refused once it holds more than a datagram, not read
// (and held in memory) until an end that never comes.
TEST(SendEndToEndStdin, RefusesAnEndlessInputOnceItOutgrowsADatagram) {
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.ready());
    const std::string fifo = scratch.path() + "/input";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Read-write, so opening does not wait for a reader and the pipe never sees its writer leave.
    const int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const std::string bytes(65508, 'x');  // within the pipe's 64 KiB buffer
    EXPECT_EQ(write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    LoopbackSocket plugin;
    ASSERT_TRUE(plugin.bind_loopback(0));

    CliProcess cli({"send", "-", "--plugin", plugin_option(plugin), "--timeout", "0.2"}, fifo);
    ASSERT_TRUE(cli.started());
    EXPECT_EQ(cli.wait_for_exit(5s), 1) << cli.err();
    EXPECT_EQ(cli.err(),
              "corvisk-cli send: standard input holds more than 65507 bytes; one datagram carries at "
              "most 65507\n");
    EXPECT_FALSE(plugin.receive(0ms).has_value()) << "something was sent";
    close(writer);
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
