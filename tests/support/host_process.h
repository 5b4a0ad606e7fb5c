#pragma once
// A program under test as a child process with stdin, stdout and stderr on pipes: line-based
// request and reply for corvisk-simhost's control mode, collection of everything it printed, and
// a guaranteed kill and reap when a test leaves early.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace corvisk::testing {

class HostProcess {
public:
    // argv[0] is the program (looked up on PATH when it has no slash).
    explicit HostProcess(const std::vector<std::string>& argv,
                         std::chrono::milliseconds read_timeout = std::chrono::seconds(10));
    ~HostProcess();
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    bool running() const { return pid_ > 0; }

    struct Reply {
        std::vector<std::string> log;  // lines the command caused, before its answer
        std::string answer;            // "= ..." or "! ..."; empty if none came in time
    };
    // Sends one control line and reads up to its answer line.
    Reply send(const std::string& command);

    // Closes stdin, collects the rest of stdout and waits for the exit code (-1: no clean exit).
    int finish(std::vector<std::string>* rest = nullptr);
    // Reads stdout lines until the program exits (or the timeout passes), then its exit code.
    int wait_for_exit(std::vector<std::string>* lines, std::chrono::milliseconds timeout);
    std::string stderr_text();

private:
    std::optional<std::string> read_line(int fd, std::string& buffer,
                                         std::chrono::steady_clock::time_point deadline);
    int reap(std::chrono::steady_clock::time_point deadline);

    pid_t pid_ = -1;
    bool exited_ = false;
    int in_ = -1, out_ = -1, err_ = -1;
    std::string out_buffer_, err_buffer_;
    std::chrono::milliseconds read_timeout_;
};

}  // namespace corvisk::testing
