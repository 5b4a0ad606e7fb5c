#pragma once
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvisk::cli {

// Where the plug-in sends the virtual iPad's pointer and gesture messages unless configured
// otherwise ("ipad_interaction_port").
inline constexpr std::uint16_t kDefaultRelayPort = 49043;

struct RelayOptions {
    std::uint16_t port = kDefaultRelayPort;  // on 127.0.0.1
    std::optional<double> seconds;           // stop after this long; absent: until interrupted
    bool help = false;
};

inline constexpr std::string_view kRelayUsage = "relay [--port N] [--seconds S]";

// The arguments after "relay". On a usage error returns absent and says why in `error`.
std::optional<RelayOptions> parse_relay_options(std::span<const std::string_view> args, std::string& error);

// One datagram as one line: its bytes as received, except that control bytes (below 0x20, and
// 0x7F) are written as \n, \r, \t, \0 or \xNN (two lowercase hex digits). A datagram without
// control bytes comes out byte for byte, so a message can be compared with what was sent; a
// backslash stays a backslash (JSON's own escapes are kept as the sender wrote them).
std::string printable_datagram(std::string_view bytes);

// Which of the relay's messages a datagram is, by its top-level "type".
enum class RelayMessageKind { pointer, gesture, other };
RelayMessageKind relay_message_kind(std::string_view datagram);

// Listens on 127.0.0.1:PORT until the options say stop or SIGINT/SIGTERM arrives, printing each
// datagram as printable_datagram's line on `out`, flushed at once. The listening notice comes
// first on `err`, then a warning when another socket here already holds the port, and at the end
// one line counting what arrived by kind. 0 on a normal end (whatever arrived), 1 when the socket
// cannot be opened or bound, or `out` stops taking lines.
int run_relay(const RelayOptions& options, std::ostream& out, std::ostream& err);

std::string relay_help();

}  // namespace corvisk::cli
