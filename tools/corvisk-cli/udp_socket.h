#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "corvisk-cli/args.h"

namespace corvisk::cli {

// A bound, non-blocking IPv4 UDP socket. The tool keeps its own few lines of socket code rather
// than linking the plug-in core: it must stay a peer that only speaks the protocol.
struct UdpSocket {
    std::intptr_t handle = -1;
};

// Opens a socket with SO_REUSEADDR (so it can share the telemetry port with a tablet emulator or
// the plug-in on the same machine), binds it to `address`:`port` (host byte order; port 0 lets
// the system choose) and makes it non-blocking. On failure says why in `error` and leaves nothing
// open.
std::optional<UdpSocket> open_udp_socket(std::uint32_t address, std::uint16_t port, std::string& error);
void close_udp_socket(UdpSocket& socket);

// Whether another socket on this computer holds `address`:`port` (host byte order), found by
// binding a throwaway socket there without SO_REUSEADDR: open_udp_socket would share such a port
// silently. `unknown` when the probe fails for another reason (the real bind then tells).
enum class PortUse { free, in_use, unknown };
PortUse probe_port(std::uint32_t address, std::uint16_t port);

// The port the socket is bound to (the chosen one after binding port 0); 0 if unknown.
std::uint16_t bound_port(const UdpSocket& socket);

enum class WaitOutcome { readable, timed_out, interrupted, failed };
WaitOutcome wait_readable(const UdpSocket& socket, int timeout_ms);

// One waiting datagram into `buffer`: its size, or absent when nothing is waiting (or the socket
// reports an error, which the next wait will surface again if it persists). `from`, when given,
// receives the sender.
std::optional<std::size_t> receive_datagram(const UdpSocket& socket, std::span<char> buffer, Endpoint* from = nullptr);

// One datagram to `to`; false (with the reason in `error`) unless all of it was handed over.
bool send_datagram(const UdpSocket& socket, const Endpoint& to, std::string_view bytes, std::string& error);

// The last socket error of this thread in words.
std::string last_socket_error();

}  // namespace corvisk::cli
