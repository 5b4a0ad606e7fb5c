#include "corvisk-cli/args.h"

#include <charconv>
#include <cmath>

namespace corvisk::cli {

std::optional<ScannedArgs> scan_args(std::span<const std::string_view> args, std::span<const OptionSpec> known,
                                     std::size_t max_positionals, std::string& error) {
    ScannedArgs scanned;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view name = args[i];
        if (name == "--help" || name == "-h") {
            scanned.help = true;
            continue;
        }
        if (name == "-" || !name.starts_with("-")) {
            if (scanned.positionals.size() >= max_positionals) {
                error = "unexpected argument '" + std::string(name) + "'";
                return std::nullopt;
            }
            scanned.positionals.push_back(name);
            continue;
        }
        std::optional<std::string_view> value;
        if (const auto equals = name.find('='); equals != std::string_view::npos && name.starts_with("--")) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        const OptionSpec* option = nullptr;
        for (const OptionSpec& candidate : known)
            if (candidate.name == name) option = &candidate;
        if (!option) {
            error = "unknown option '" + std::string(name) + "'";
            return std::nullopt;
        }
        if (!option->takes_value) {
            if (value) {
                error = std::string(name) + " takes no value";
                return std::nullopt;
            }
            scanned.options.push_back({name, {}});
            continue;
        }
        if (!value) {
            if (i + 1 >= args.size()) {
                error = std::string(name) + " needs a value";
                return std::nullopt;
            }
            value = args[++i];
        }
        scanned.options.push_back({name, *value});
    }
    return scanned;
}

std::optional<std::uint32_t> parse_ipv4(std::string_view text) {
    std::uint32_t address = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (text.empty() || text.front() != '.') return std::nullopt;
            text.remove_prefix(1);
        }
        std::size_t digits = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
        if (digits == 0 || digits > 3 || (digits > 1 && text.front() == '0')) return std::nullopt;
        unsigned value = 0;
        std::from_chars(text.data(), text.data() + digits, value);
        if (value > 255) return std::nullopt;
        address = (address << 8) | value;
        text.remove_prefix(digits);
    }
    if (!text.empty()) return std::nullopt;
    return address;
}

std::string format_ipv4(std::uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::optional<Endpoint> parse_endpoint(std::string_view text) {
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto address = parse_ipv4(text.substr(0, colon));
    const auto port = parse_whole<std::uint16_t>(text.substr(colon + 1));
    if (!address || !port || *port == 0) return std::nullopt;
    return Endpoint{*address, *port};
}

std::string format_endpoint(const Endpoint& endpoint) {
    return format_ipv4(endpoint.address) + ":" + std::to_string(endpoint.port);
}

template <typename T>
std::optional<T> parse_whole(std::string_view text) {
    // from_chars would take a leading minus for signed types and wrap nothing for unsigned ones;
    // insisting on a digit first keeps "-1" and "+1" out.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}
template std::optional<std::uint16_t> parse_whole(std::string_view);
template std::optional<std::uint64_t> parse_whole(std::string_view);

std::optional<double> parse_finite(std::string_view text) {
    // from_chars also takes "inf" and "nan"; a digit, point or minus first keeps words out.
    if (text.empty()) return std::nullopt;
    const char first = text.front();
    if (first != '-' && first != '.' && (first < '0' || first > '9')) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<Coordinates> parse_coordinates(std::string_view text) {
    const auto comma = text.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    const auto latitude = parse_finite(text.substr(0, comma));
    const auto longitude = parse_finite(text.substr(comma + 1));
    if (!latitude || !longitude) return std::nullopt;
    return Coordinates{*latitude, *longitude};
}

std::optional<double> parse_positive_seconds(std::string_view text) {
    const auto value = parse_finite(text);
    if (!value || !(*value > 0)) return std::nullopt;
    return value;
}

std::string format_number(double value) {
    char buffer[400];  // the longest fixed-notation double is 309 digits plus sign and point
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc{}) return "0";
    return std::string(buffer, end);
}

}  // namespace corvisk::cli
