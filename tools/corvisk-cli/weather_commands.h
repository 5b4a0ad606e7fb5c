#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "corvisk-cli/messages.h"
#include "corvisk-cli/send.h"

namespace corvisk::cli {

struct MetarArgs {
    ExchangeOptions exchange;
    WeatherSyncRequest request;  // the METAR decoded, with the options
    bool print = false;          // print the message instead of sending it
    bool help = false;
};

struct ForceArgs {
    ExchangeOptions exchange;
    std::optional<std::string> request_id;
    bool help = false;
};

// A file and where it goes, as for `send`.
using RadarArgs = SendArgs;

inline constexpr std::string_view kMetarUsage =
    "metar \"RAW METAR\" [--elevation FT] [--force [--request ID]] [--print] [--plugin HOST:PORT] [--timeout S]";
inline constexpr std::string_view kForceUsage = "force [--request ID] [--plugin HOST:PORT] [--timeout S]";
inline constexpr std::string_view kRadarUsage = "radar FILE|- [--plugin HOST:PORT] [--timeout S]";

// The arguments after the command's name; on a usage error absent, with the reason in `error`.
// A METAR that cannot be decoded is a usage error.
std::optional<MetarArgs> parse_metar_args(std::span<const std::string_view> args, std::string& error);
std::optional<ForceArgs> parse_force_args(std::span<const std::string_view> args, std::string& error);
std::optional<RadarArgs> parse_radar_args(std::span<const std::string_view> args, std::string& error);

// The radar weather sync to send from a file's bytes: the file as it is when it already names the
// command, or with "type":"corvisk.sim.radar_weather_sync" put first in an object without a
// "type". Absent, with `error` saying what is wrong after `name`, for anything but one JSON object,
// an object whose "type" is another command, one that would reach another of the plug-in's
// commands (which are recognised by their texts anywhere), or one that outgrows a datagram.
std::optional<std::string> radar_payload(std::string_view bytes, std::string_view name, std::string& error);

std::string metar_help();
std::string force_help();
std::string radar_help();

}  // namespace corvisk::cli
