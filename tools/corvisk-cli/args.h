#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvisk::cli {

// One option a subcommand knows: "--name VALUE" / "--name=VALUE", or a flag without a value.
struct OptionSpec {
    std::string_view name;
    bool takes_value;
};

struct ScannedOption {
    std::string_view name;
    std::string_view value;  // empty for a flag
};

// The arguments after a subcommand's name, split into options (in the order given, repeats kept:
// the caller lets the last one win) and positional arguments. "--help"/"-h" set `help`. A lone "-"
// is positional (standard input). Usage errors return absent and say why in `error`.
struct ScannedArgs {
    std::vector<ScannedOption> options;
    std::vector<std::string_view> positionals;
    bool help = false;
};
std::optional<ScannedArgs> scan_args(std::span<const std::string_view> args, std::span<const OptionSpec> known,
                                     std::size_t max_positionals, std::string& error);

// Numeric dotted IPv4 only ("127.0.0.1"), as inet_pton takes it: four decimal parts 0..255, no
// leading zeros. Host names are refused, not resolved.
std::optional<std::uint32_t> parse_ipv4(std::string_view text);
std::string format_ipv4(std::uint32_t address);

// An IPv4 address and UDP port, both in host byte order.
struct Endpoint {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    friend bool operator==(const Endpoint&, const Endpoint&) = default;
};

// "HOST:PORT" with a numeric IPv4 host and a port 1..65535.
std::optional<Endpoint> parse_endpoint(std::string_view text);
std::string format_endpoint(const Endpoint& endpoint);

// Where the plug-in listens unless configured otherwise.
inline constexpr Endpoint kDefaultPluginEndpoint{0x7F000001u, 49042};

// Decimal digits only, the whole text, within the type's range.
template <typename T>
std::optional<T> parse_whole(std::string_view text);
extern template std::optional<std::uint16_t> parse_whole(std::string_view);
extern template std::optional<std::uint64_t> parse_whole(std::string_view);

// A finite decimal number, the whole text ("-122.5", "6500"); no "inf", "nan" or hex.
std::optional<double> parse_finite(std::string_view text);
// "LAT,LON": two finite numbers of degrees split by one comma ("37.4611,-122.1150"). Ranges are
// the caller's to judge.
struct Coordinates {
    double latitude = 0;
    double longitude = 0;
};
std::optional<Coordinates> parse_coordinates(std::string_view text);

// A finite number of seconds greater than 0.
std::optional<double> parse_positive_seconds(std::string_view text);

// The shortest text that reads back as the same double, never in exponent form ("6500", "0.5",
// "-122.30821"): valid JSON, and readable by number scanners that stop at an exponent.
std::string format_number(double value);

}  // namespace corvisk::cli
