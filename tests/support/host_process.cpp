#include "host_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace corvisk::testing {

HostProcess::HostProcess(const std::vector<std::string>& argv, std::chrono::milliseconds read_timeout)
    : read_timeout_(read_timeout) {
    signal(SIGPIPE, SIG_IGN);  // a child that died must fail the test, not kill it
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);

    std::vector<std::string> args = argv;
    std::vector<char*> raw;
    for (std::string& a : args) raw.push_back(a.data());
    raw.push_back(nullptr);
    if (posix_spawnp(&pid_, raw[0], &actions, nullptr, raw.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
}

HostProcess::~HostProcess() {
    if (in_ >= 0) close(in_);
    if (pid_ > 0 && !exited_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
}

HostProcess::Reply HostProcess::send(const std::string& command) {
    Reply reply;
    const std::string line = command + "\n";
    if (in_ < 0 || write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return reply;
    const auto deadline = std::chrono::steady_clock::now() + read_timeout_;
    while (std::optional<std::string> l = read_line(out_, out_buffer_, deadline)) {
        if (l->rfind("= ", 0) == 0 || l->rfind("! ", 0) == 0) {
            reply.answer = *l;
            break;
        }
        reply.log.push_back(*l);
    }
    return reply;
}

int HostProcess::finish(std::vector<std::string>* rest) {
    if (in_ >= 0) close(in_);
    in_ = -1;
    return wait_for_exit(rest, read_timeout_);
}

int HostProcess::wait_for_exit(std::vector<std::string>* lines, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::optional<std::string> l = read_line(out_, out_buffer_, deadline)) {
        if (lines) lines->push_back(*l);
    }
    return reap(deadline);
}

std::string HostProcess::stderr_text() {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::optional<std::string> l = read_line(err_, err_buffer_, deadline)) text += *l + "\n";
    return text + err_buffer_;
}

int HostProcess::reap(std::chrono::steady_clock::time_point deadline) {
    if (pid_ <= 0) return -1;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) return -1;
        usleep(1000);
    }
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One line without its line feed; nullopt at end of stream or when the deadline passes.
std::optional<std::string> HostProcess::read_line(int fd, std::string& buffer,
                                                  std::chrono::steady_clock::time_point deadline) {
    while (true) {
        std::size_t newline = buffer.find('\n');
        if (newline != std::string::npos) {
            std::string line = buffer.substr(0, newline);
            buffer.erase(0, newline + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (fd < 0 || left.count() <= 0) return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
        char chunk[4096];
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) return std::nullopt;
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

}  // namespace corvisk::testing
