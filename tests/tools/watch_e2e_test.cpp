// The built corvisk-cli as a child process, fed real datagrams on 127.0.0.1.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "telemetry_messages.h"

extern char** environ;

namespace corvisk::cli {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A loopback UDP socket: the sender in these tests, or a port holder.
struct LoopbackSocket {
    int fd = -1;
    LoopbackSocket() : fd(socket(AF_INET, SOCK_DGRAM, 0)) {}
    ~LoopbackSocket() {
        if (fd >= 0) close(fd);
    }
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    bool bind_loopback(std::uint16_t port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    std::uint16_t local_port() const {
        sockaddr_in a{};
        socklen_t size = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
        return ntohs(a.sin_port);
    }
    void send_to_loopback(std::uint16_t port, std::string_view text) const {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a),
                  static_cast<ssize_t>(text.size()));
    }
};

// An ephemeral port the kernel just handed out and we released, so no other test holds it.
std::uint16_t free_loopback_port() {
    LoopbackSocket probe;
    if (!probe.bind_loopback(0)) return 0;
    return probe.local_port();
}

// corvisk-cli with its stdout and stderr on pipes. Killed and reaped if a test leaves early.
class CliProcess {
public:
    explicit CliProcess(const std::vector<std::string>& args) {
        int out_pipe[2], err_pipe[2];
        if (pipe2(out_pipe, O_CLOEXEC) != 0) return;
        if (pipe2(err_pipe, O_CLOEXEC) != 0) {
            close(out_pipe[0]), close(out_pipe[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
        std::vector<std::string> argv_text{CORVISK_CLI_PATH};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : argv_text) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, CORVISK_CLI_PATH, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out_pipe[1]);
        close(err_pipe[1]);
        out_fd_ = out_pipe[0];
        err_fd_ = err_pipe[0];
    }
    ~CliProcess() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_fd_ >= 0) close(out_fd_);
        if (err_fd_ >= 0) close(err_fd_);
    }
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    bool started() const { return pid_ > 0; }
    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

    // Reads both pipes until stderr holds `text`; false if it does not appear in time.
    bool wait_for_err(std::string_view text, Clock::duration timeout) {
        return pump_until([&] { return err_.find(text) != std::string::npos; }, timeout);
    }

    // Reads both pipes until stdout holds `count` whole lines.
    bool wait_for_out_lines(std::size_t count, Clock::duration timeout) {
        return pump_until([&] { return out_lines().size() >= count; }, timeout);
    }

    // Reads both pipes to their end and reaps the child; its exit status, or -1 if it is still
    // running at the deadline (it is then killed by the destructor).
    int wait_for_exit(Clock::duration timeout) {
        const auto deadline = Clock::now() + timeout;
        while (out_fd_ >= 0 || err_fd_ >= 0) {
            if (!pump(deadline)) return -1;
        }
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() >= deadline) return -1;
            std::this_thread::sleep_for(5ms);
        }
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    void signal(int number) const { kill(pid_, number); }

    // As when the reader of a pipe goes away (`corvisk-cli watch | head -1`).
    void close_out() {
        if (out_fd_ >= 0) close(out_fd_);
        out_fd_ = -1;
    }

    std::vector<std::string> out_lines() const {
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t end; (end = out_.find('\n', start)) != std::string::npos; start = end + 1) {
            lines.push_back(out_.substr(start, end - start));
        }
        return lines;
    }

private:
    template <typename Done>
    bool pump_until(Done done, Clock::duration timeout) {
        const auto deadline = Clock::now() + timeout;
        while (!done()) {
            if (!pump(deadline)) return false;
        }
        return true;
    }

    // One poll over the open pipes; false when the deadline passed or nothing is open.
    bool pump(Clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
        if (poll(fds, 2, static_cast<int>(left)) < 0) return false;
        read_ready(fds[0], out_fd_, out_);
        read_ready(fds[1], err_fd_, err_);
        return true;
    }
    static void read_ready(const pollfd& entry, int& fd, std::string& into) {
        if (fd < 0 || (entry.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
        } else {
            close(fd);
            fd = -1;
        }
    }

    pid_t pid_ = -1;
    bool exited_ = false;
    int out_fd_ = -1;
    int err_fd_ = -1;
    std::string out_;
    std::string err_;
};

std::vector<std::string> watch_args(std::uint16_t port, std::vector<std::string> more) {
    std::vector<std::string> args{"watch", "--port", std::to_string(port), "--bind", "127.0.0.1"};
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
    EXPECT_TRUE(lines[0].starts_with(test::plugin_telemetry_line_before_rate(15))) << lines[0];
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
    EXPECT_TRUE(lines[0].starts_with(test::plugin_telemetry_line_before_rate(7))) << lines[0];
}

TEST(WatchEndToEnd, StopsOnTimeWithNoTraffic) {
    const std::uint16_t port = free_loopback_port();
    ASSERT_NE(port, 0);
    const auto started = Clock::now();
    CliProcess cli(watch_args(port, {"--seconds", "1"}));
    ASSERT_TRUE(cli.started());

    EXPECT_EQ(cli.wait_for_exit(5s), 0) << cli.err();
    const auto took = Clock::now() - started;
    EXPECT_GE(took, 1s);
    EXPECT_LT(took, 3s);
    EXPECT_TRUE(cli.out().empty()) << cli.out();
    EXPECT_NE(cli.err().find("no telemetry received on 127.0.0.1:" + std::to_string(port)), std::string::npos)
        << cli.err();
}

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
    EXPECT_TRUE(cli.out_lines()[0].starts_with(test::plugin_telemetry_line_before_rate(3)));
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

}  // namespace
}  // namespace corvisk::cli
