#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace corvisk::cli {

// A bound, non-blocking IPv4 UDP socket. The tool keeps its own few lines of socket code rather
// than linking the plug-in core: it must stay a peer that only speaks the protocol.
struct UdpReceiver {
    std::intptr_t handle = -1;
};

// Opens a socket with SO_REUSEADDR (so it can share the telemetry port with a tablet emulator or
// the plug-in on the same machine), binds it to `address`:`port` (host byte order) and makes it
// non-blocking. On failure says why in `error` and leaves nothing open.
std::optional<UdpReceiver> open_udp_receiver(std::uint32_t address, std::uint16_t port, std::string& error);
void close_udp_receiver(UdpReceiver& receiver);

enum class WaitOutcome { readable, timed_out, interrupted, failed };
WaitOutcome wait_readable(const UdpReceiver& receiver, int timeout_ms);

// One waiting datagram into `buffer`: its size, or absent when nothing is waiting (or the socket
// reports an error, which the next wait will surface again if it persists).
std::optional<std::size_t> receive_datagram(const UdpReceiver& receiver, std::span<char> buffer);

// The last socket error of this thread in words.
std::string last_socket_error();

}  // namespace corvisk::cli
