#pragma once
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "corvisk-cli/args.h"
#include "corvisk-cli/messages.h"

namespace corvisk::cli {

// Exit statuses of the commands that send: 0 acknowledged with ok true, 1 the datagram could not
// be read or sent, 2 usage, and these two.
inline constexpr int kExitRejected = 3;
inline constexpr int kExitNoAcknowledgement = 4;

inline constexpr double kDefaultAckTimeoutSeconds = 2.0;
// The most an IPv4 UDP datagram can carry.
inline constexpr std::size_t kMaxDatagramBytes = 65507;

// Where a command goes and how long we wait for its answer.
struct ExchangeOptions {
    Endpoint plugin = kDefaultPluginEndpoint;
    double timeout_seconds = kDefaultAckTimeoutSeconds;
};

// An option as usage errors quote it: --name 'value'.
std::string shown(const ScannedOption& option);

// --plugin and --timeout, which every sending command takes. False (with `error` set) for a bad
// value; true also when `option` is none of them, which `handled` then says.
bool read_exchange_option(const ScannedOption& option, ExchangeOptions& exchange, bool& handled, std::string& error);

// The help lines on --plugin and --timeout, and on what the sending commands print and return.
std::string exchange_help();

struct SendArgs {
    ExchangeOptions exchange;
    std::string file;  // "-" for standard input
    bool help = false;
};

struct GuidanceArgs {
    ExchangeOptions exchange;
    GuidanceRequest request;
    bool help = false;
};

struct FinalArgs {
    ExchangeOptions exchange;
    FinalRequest request;
    bool help = false;
};

inline constexpr std::string_view kSendUsage = "send FILE|- [--plugin HOST:PORT] [--timeout S]";
inline constexpr std::string_view kGuidanceUsage =
    "guidance --altitude FT --speed KIAS [--heading] [--source TEXT] [--plugin HOST:PORT] [--timeout S]";
inline constexpr std::string_view kFinalUsage =
    "final --threshold LAT,LON --heading DEG [--distance NM] [--elevation FT] [--speed KT] [--glidepath DEG] "
    "[--plugin HOST:PORT] [--timeout S]";

// The arguments after the command's name; on a usage error absent, with the reason in `error`.
std::optional<SendArgs> parse_send_args(std::span<const std::string_view> args, std::string& error);
// The arguments of a command that sends one file: the exchange options and the file (or - for
// standard input); `missing_file` is the usage error without one.
std::optional<SendArgs> parse_file_args(std::span<const std::string_view> args, std::string_view missing_file,
                                        std::string& error);
std::optional<GuidanceArgs> parse_guidance_args(std::span<const std::string_view> args, std::string& error);
std::optional<FinalArgs> parse_final_args(std::span<const std::string_view> args, std::string& error);

std::string send_help();
std::string guidance_help();
std::string final_help();

// The bytes of FILE, or of standard input for "-", as one datagram's worth: absent when it is a
// directory, cannot be opened or read, is empty, or holds more than one datagram carries, with
// `error` naming the input and what is wrong ("cannot read PATH: REASON"). Never reads more than
// one byte past a datagram's worth, so an endless input ends too.
std::optional<std::string> read_payload(const std::string& file, std::string& error);

// Sends `payload` as one datagram from a fresh socket and waits for the plug-in's answer on that
// socket, ignoring whatever else arrives (the plug-in starts sending telemetry to it too). Prints
// "ok: DETAIL" or "rejected: DETAIL" or "no acknowledgement within N s; HINT" on `out` (the hint
// says what the plug-in never answers); returns 0, 3 or 4, or 1 when the socket fails. `name`
// prefixes the error messages on `err`.
int exchange_command(const ExchangeOptions& options, std::string_view payload, std::string_view name, std::ostream& out,
                     std::ostream& err);

}  // namespace corvisk::cli
