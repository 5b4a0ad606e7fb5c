// The shipped binary as the simulator loads it: Corvisk.xpl in corvisk-simhost, telemetry over
// real UDP to a socket on 127.0.0.1 that the test holds. CORVISK_E2E_SIMHOST and
// CORVISK_E2E_PLUGIN name the build under test; CORVISK_E2E_WINE runs the Windows build under Wine.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "host_process.h"
#include "platform/udp_socket.h"

namespace corvisk::testing {
namespace {

using ::testing::ElementsAre;
namespace fs = std::filesystem;

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool under_wine() { return !env("CORVISK_E2E_WINE").empty(); }

// Wine sees the Linux file system as drive Z:.
std::string host_path(const fs::path& path) {
    if (!under_wine()) return path.string();
    std::string text = "Z:" + path.string();
    for (char& c : text)
        if (c == '/') c = '\\';
    return text;
}

// A telemetry receiver on 127.0.0.1 at a port the kernel picked for us.
class TelemetryReceiver {
public:
    TelemetryReceiver() {
        socket_ = platform::udp_open();
        bind_loopback();
        platform::udp_set_nonblocking(socket_, true);
    }
    ~TelemetryReceiver() { platform::udp_close(socket_); }

    int port() const { return port_; }

    // Every datagram that arrives before `quiet` passes without one.
    std::vector<std::string> drain(std::chrono::milliseconds quiet = std::chrono::milliseconds(500)) {
        std::vector<std::string> out;
        auto last = std::chrono::steady_clock::now();
        std::vector<char> buffer(65536);
        while (std::chrono::steady_clock::now() - last < quiet) {
            auto r = platform::udp_receive_from(socket_, buffer.data(), buffer.size());
            if (r.status == platform::ReceiveStatus::datagram) {
                out.emplace_back(buffer.data(), r.size);
                last = std::chrono::steady_clock::now();
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        return out;
    }

private:
    void bind_loopback();
    platform::SocketHandle socket_ = platform::kInvalidSocket;
    int port_ = 0;
};

void TelemetryReceiver::bind_loopback() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    int fd = static_cast<int>(socket_);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        simhost_ = env("CORVISK_E2E_SIMHOST");
        plugin_ = env("CORVISK_E2E_PLUGIN");
        ASSERT_TRUE(fs::exists(simhost_)) << "no host program at '" << simhost_ << "'";
        ASSERT_TRUE(fs::exists(plugin_)) << "no plug-in at '" << plugin_ << "'";
        ASSERT_GT(receiver_.port(), 0);
        root_ = fs::temp_directory_path() /
                ("corvisk-e2e-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "Resources/plugins/Corvisk");
    }
    void TearDown() override { fs::remove_all(root_); }

    void write_config(const std::string& extra) {
        std::ofstream(root_ / "Resources/plugins/Corvisk/corvisk.cfg")
            << "destination = 127.0.0.1\nport = " << receiver_.port() << "\nlisten_for_beacons = false\n"
            << extra;
    }

    std::vector<std::string> host_command(const std::vector<std::string>& args) {
        std::vector<std::string> argv;
        if (under_wine()) argv.push_back("wine");
        argv.push_back(simhost_);
        argv.push_back("--plugin");
        argv.push_back(host_path(plugin_));
        argv.push_back("--root");
        argv.push_back(host_path(root_));
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }

    std::string simhost_, plugin_;
    fs::path root_;
    TelemetryReceiver receiver_;
};

std::vector<nlohmann::json> parse_all(const std::vector<std::string>& datagrams) {
    std::vector<nlohmann::json> out;
    for (const std::string& d : datagrams) out.push_back(nlohmann::json::parse(d));
    return out;
}

TEST_F(EndToEnd, ControlledRunSendsOneMessagePerTick) {
    write_config("rate_hz = 20\n");
    HostProcess host(host_command({"--control"}), std::chrono::seconds(60));
    ASSERT_TRUE(host.running());

    HostProcess::Reply start = host.send("start");
    EXPECT_EQ(start.answer, "= 1");
    EXPECT_THAT(start.log,
                ElementsAre("[Corvisk] UDP telemetry destination 127.0.0.1:" + std::to_string(receiver_.port()) +
                                " at 20 Hz; beacon listening disabled.",
                            "[Corvisk] iPad display uses the SR22 aircraft attachment with a custom avionics texture.",
                            "[Corvisk] Plugin started."));
    EXPECT_EQ(host.send("enable").answer.substr(0, 1), "=");
    HostProcess::Reply run = host.send("run 1");
    ASSERT_EQ(run.answer.substr(0, 2), "= ");
    const int ticks = std::stoi(run.answer.substr(2));
    EXPECT_GE(ticks, 20);
    EXPECT_LE(ticks, 21);

    std::vector<nlohmann::json> messages = parse_all(receiver_.drain());
    ASSERT_EQ(static_cast<int>(messages.size()), ticks);
    for (int i = 0; i < ticks; ++i) {
        EXPECT_EQ(messages[i]["sequence"], i + 1);
        EXPECT_EQ(messages[i]["source"], "xplane-plugin");
        EXPECT_EQ(messages[i]["fields"].size(), 35u);
    }
    EXPECT_TRUE(messages.back()["latitude"].is_number());

    HostProcess::Reply stop = host.send("stop");
    EXPECT_THAT(stop.log, ElementsAre("[Corvisk] Plugin stopped."));
    EXPECT_EQ(host.finish(), 0);
}

TEST_F(EndToEnd, RealTimeRunStreamsAtTheConfiguredRate) {
    write_config("rate_hz = 10\n");
    HostProcess host(host_command({"--seconds", "3"}), std::chrono::seconds(60));
    ASSERT_TRUE(host.running());
    std::vector<std::string> log;
    std::vector<std::string> datagrams;
    // Receive while the host runs; it exits by itself after its three seconds.
    std::thread reader([&] { datagrams = receiver_.drain(std::chrono::milliseconds(3000)); });
    int exit_code = host.wait_for_exit(&log, std::chrono::seconds(90));
    reader.join();
    EXPECT_EQ(exit_code, 0) << host.stderr_text();
    EXPECT_THAT(log, ElementsAre("[Corvisk] UDP telemetry destination 127.0.0.1:" +
                                     std::to_string(receiver_.port()) + " at 10 Hz; beacon listening disabled.",
                                 "[Corvisk] iPad display uses the SR22 aircraft attachment with a custom avionics texture.",
                                 "[Corvisk] Plugin started.", "[Corvisk] Plugin stopped."));
    // Ten a second for three seconds; the host's scheduling, not the plug-in, may lose a few.
    EXPECT_GE(datagrams.size(), 24u);
    EXPECT_LE(datagrams.size(), 32u);
    std::vector<nlohmann::json> messages = parse_all(datagrams);
    for (std::size_t i = 1; i < messages.size(); ++i)
        EXPECT_EQ(messages[i]["sequence"].get<int>(), messages[i - 1]["sequence"].get<int>() + 1);
}

}  // namespace
}  // namespace corvisk::testing
