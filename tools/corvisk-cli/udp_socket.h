#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "corvisk-cli/args.h"
#include "platform/udp_socket.h"

namespace corvisk::cli {

// A bound, non-blocking IPv4 UDP socket, closed when it goes. The OS work is the plug-in's
// platform layer, the one place that knows Winsock from POSIX; the tool links nothing else of
// the plug-in, so it still checks the plug-in from the outside.
class UdpSocket {
public:
    UdpSocket(UdpSocket&& other) noexcept = default;
    UdpSocket& operator=(UdpSocket&& other) noexcept;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    ~UdpSocket() = default;

    const platform::UdpSocket& socket() const { return socket_; }

private:
    friend std::optional<UdpSocket> open_udp_socket(std::uint32_t, std::uint16_t, std::string&);
    UdpSocket(platform::SocketLibrary library, platform::UdpSocket socket)
        : library_(std::move(library)), socket_(std::move(socket)) {}

    // Declared first so that it ends after the socket has closed.
    platform::SocketLibrary library_;
    platform::UdpSocket socket_;
};

// Opens a socket with SO_REUSEADDR (so it can share the telemetry port with a tablet emulator or
// the plug-in on the same machine), binds it to `address`:`port` (host byte order; port 0 lets
// the system choose) and makes it non-blocking. On failure says why in `error` and leaves nothing
// open.
std::optional<UdpSocket> open_udp_socket(std::uint32_t address, std::uint16_t port, std::string& error);

// Whether another socket on this computer holds `address`:`port` (host byte order), found by
// binding a throwaway socket there without SO_REUSEADDR: open_udp_socket would share such a port
// silently. `unknown` when the probe fails for another reason (the real bind then tells).
enum class PortUse { free, in_use, unknown };
PortUse probe_port(std::uint32_t address, std::uint16_t port);

// The port the socket is bound to (the chosen one after binding port 0); 0 if unknown.
std::uint16_t bound_port(const UdpSocket& socket);

enum class WaitOutcome { readable, timed_out, interrupted, failed };
WaitOutcome wait_readable(const UdpSocket& socket, int timeout_ms);
// Waits until the socket is readable or `wake` comes (with none, as long as one wait may last),
// but never longer than 200 ms at a time, so that a Ctrl-C is honoured promptly even where the
// signal does not interrupt the wait (Windows runs the handler on a thread of its own). Rounded
// up, so a caller never wakes just short of `wake` and spins.
WaitOutcome wait_readable_until(const UdpSocket& socket,
                                std::optional<std::chrono::steady_clock::time_point> wake);

// One waiting datagram into `buffer`: its size, or absent when nothing is waiting (or the socket
// reports an error, which the next wait will surface again if it persists). A datagram larger
// than the buffer comes back cut to it. `from`, when given, receives the sender.
std::optional<std::size_t> receive_datagram(const UdpSocket& socket, std::span<char> buffer, Endpoint* from = nullptr);

// One datagram to `to`; false (with the reason in `error`) unless all of it was handed over.
bool send_datagram(const UdpSocket& socket, const Endpoint& to, std::string_view bytes, std::string& error);

// The last socket error of this thread in words.
std::string last_socket_error();

}  // namespace corvisk::cli
