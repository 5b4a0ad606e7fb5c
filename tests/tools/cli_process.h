#pragma once
// Helpers for running the built corvisk-cli as a child process against real datagrams on
// 127.0.0.1: a loopback socket (sender, fake plug-in or port holder) and the child with its
// output on pipes.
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

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace corvisk::cli::test {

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

    // Shares the port as the plug-in's own socket does (SO_REUSEADDR); call before binding.
    bool share_address() {
        const int on = 1;
        return setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0;
    }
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
    // The next datagram and its sender's port, waiting at most `timeout`; absent if none came.
    std::optional<std::pair<std::string, std::uint16_t>> receive(std::chrono::milliseconds timeout) const {
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
        char buffer[65536];
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t n = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
        if (n < 0) return std::nullopt;
        return std::pair{std::string(buffer, static_cast<std::size_t>(n)), ntohs(from.sin_port)};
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

// The --plugin value that sends to `plugin`.
inline std::string plugin_option(const LoopbackSocket& plugin) {
    return "127.0.0.1:" + std::to_string(plugin.local_port());
}

// An ephemeral port the kernel just handed out and we released, so no other test holds it.
inline std::uint16_t free_loopback_port() {
    LoopbackSocket probe;
    if (!probe.bind_loopback(0)) return 0;
    return probe.local_port();
}

// How the child starts with SIGPIPE: inherited from the test, or at its default action (the write
// to a pipe nobody reads kills the process), as a shell starts `corvisk-cli watch | head -1`.
enum class PipeSignal { inherited, default_action };

// corvisk-cli with its stdout and stderr on pipes. Killed and reaped if a test leaves early.
class CliProcess {
public:
    // `stdin_path`, when given, is opened as the child's standard input.
    explicit CliProcess(const std::vector<std::string>& args, const std::string& stdin_path = {},
                        PipeSignal pipe_signal = PipeSignal::inherited) {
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
        if (!stdin_path.empty()) posix_spawn_file_actions_addopen(&actions, 0, stdin_path.c_str(), O_RDONLY, 0);
        std::vector<std::string> argv_text{CORVISK_CLI_PATH};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : argv_text) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        if (pipe_signal == PipeSignal::default_action) {
            sigset_t pipe_only;
            sigemptyset(&pipe_only);
            sigaddset(&pipe_only, SIGPIPE);
            posix_spawnattr_setsigdefault(&attributes, &pipe_only);
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        }
        if (posix_spawn(&pid_, CORVISK_CLI_PATH, &actions, &attributes, argv.data(), environ) != 0) pid_ = -1;
        posix_spawnattr_destroy(&attributes);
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

}  // namespace corvisk::cli::test
