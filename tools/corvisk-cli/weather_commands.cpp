#include "corvisk-cli/weather_commands.h"

#include <limits>

#include "corvisk-cli/args.h"
#include "corvisk-cli/json_scan.h"

namespace corvisk::cli {
namespace {

constexpr OptionSpec kMetarOptions[] = {
    {"--plugin", true}, {"--timeout", true}, {"--elevation", true},
    {"--force", false}, {"--request", true}, {"--print", false},
};
constexpr OptionSpec kForceOptions[] = {{"--plugin", true}, {"--timeout", true}, {"--request", true}};

constexpr std::string_view kRadarType = "corvisk.sim.radar_weather_sync";

// The plug-in skips an empty request identifier; one that is given has to say something.
bool read_request_id(const ScannedOption& option, std::optional<std::string>& into, std::string& error) {
    if (option.value.empty()) {
        error = "--request needs an identifier";
        return false;
    }
    into = std::string(option.value);
    return true;
}

}  // namespace

std::optional<MetarArgs> parse_metar_args(std::span<const std::string_view> args, std::string& error) {
    const auto scanned = scan_args(args, kMetarOptions, std::numeric_limits<std::size_t>::max(), error);
    if (!scanned) return std::nullopt;
    MetarArgs parsed;
    parsed.help = scanned->help;
    WeatherSyncRequest& request = parsed.request;
    for (const ScannedOption& option : scanned->options) {
        bool handled = false;
        if (!read_exchange_option(option, parsed.exchange, handled, error)) return std::nullopt;
        if (handled) continue;
        if (option.name == "--force") {
            request.manual_trigger = true;
        } else if (option.name == "--print") {
            parsed.print = true;
        } else if (option.name == "--request") {
            if (!read_request_id(option, request.request_id, error)) return std::nullopt;
        } else {
            const auto elevation = parse_finite(option.value);
            if (!elevation) {
                error = shown(option) + ": give the station's elevation in feet";
                return std::nullopt;
            }
            request.elevation_ft = *elevation;
        }
    }
    if (parsed.help) return parsed;
    if (request.request_id && !request.manual_trigger) {
        // The plug-in names the identifier only in the answer to a manual trigger.
        error = "--request goes with --force";
        return std::nullopt;
    }
    if (scanned->positionals.size() != 1) {
        error =
            scanned->positionals.empty() ? "give the METAR, in quotes" : "give the METAR as one argument, in quotes";
        return std::nullopt;
    }
    std::string decode_error;
    auto report = decode_metar(scanned->positionals.front(), decode_error);
    if (!report) {
        error = "cannot decode the METAR: " + decode_error;
        return std::nullopt;
    }
    request.report = std::move(*report);
    return parsed;
}

std::optional<ForceArgs> parse_force_args(std::span<const std::string_view> args, std::string& error) {
    const auto scanned = scan_args(args, kForceOptions, 0, error);
    if (!scanned) return std::nullopt;
    ForceArgs parsed;
    parsed.help = scanned->help;
    for (const ScannedOption& option : scanned->options) {
        bool handled = false;
        if (!read_exchange_option(option, parsed.exchange, handled, error)) return std::nullopt;
        if (!handled && !read_request_id(option, parsed.request_id, error)) return std::nullopt;
    }
    return parsed;
}

std::optional<RadarArgs> parse_radar_args(std::span<const std::string_view> args, std::string& error) {
    return parse_file_args(args, "name the radar file to send, or - for standard input", error);
}

std::optional<std::string> radar_payload(std::string_view bytes, std::string_view name, std::string& error) {
    const std::string input(name);
    if (const auto problem = json_object_problem(bytes)) {
        error = input + " " + *problem;
        return std::nullopt;
    }
    // The plug-in offers a datagram to these commands before the radar sync, and they take it
    // when their text occurs anywhere in it.
    struct Taken {
        std::string_view text;
        std::string_view by;
    };
    for (const Taken& taken : {Taken{"corvisk.sim.set_flight_guidance", "a flight guidance command"},
                               Taken{"force_weather_update",
                                     "a force weather update (name a force flag forceWeatherUpdate or manualTrigger)"},
                               Taken{"CorviskForceWeatherUpdate", "a force weather update"}}) {
        if (bytes.find(taken.text) != std::string_view::npos) {
            error = input + " contains " + std::string(taken.text) + ": the plug-in would take it as " +
                    std::string(taken.by);
            return std::nullopt;
        }
    }
    if (bytes.find("radar_weather_sync") != std::string_view::npos ||
        bytes.find("CorviskRadarWeatherSync") != std::string_view::npos) {
        return std::string(bytes);
    }
    if (const auto type = find_top_level_member(bytes, "type")) {
        error = input + " has the \"type\" " + std::string(*type) + ", not " + std::string(kRadarType);
        return std::nullopt;
    }
    const std::size_t brace = bytes.find('{');
    std::size_t next = brace + 1;
    while (next < bytes.size() &&
           (bytes[next] == ' ' || bytes[next] == '\t' || bytes[next] == '\r' || bytes[next] == '\n')) {
        ++next;
    }
    const bool empty_object = bytes[next] == '}';
    std::string payload(bytes.substr(0, brace + 1));
    payload += "\"type\":\"" + std::string(kRadarType) + "\"";
    if (!empty_object) payload += ',';
    payload += bytes.substr(brace + 1);
    if (payload.size() > kMaxDatagramBytes) {
        error = input + " holds " + std::to_string(payload.size()) +
                " bytes with the type added; one datagram carries at most " + std::to_string(kMaxDatagramBytes);
        return std::nullopt;
    }
    return payload;
}

std::string metar_help() {
    return "usage: corvisk-cli " + std::string(kMetarUsage) +
           "\n"
           "\n"
           "Decodes a METAR (or SPECI), sends its weather to the plug-in as a METAR weather sync\n"
           "(corvisk.sim.weather_sync) and prints the acknowledgement. Give the report as one\n"
           "argument, in quotes. Groups after RMK and the trend (NOSIG, BECMG, TEMPO) are not\n"
           "read; a report without a station, or with a group the decoder does not know or one\n"
           "given twice, is a usage error naming it, and nothing is sent.\n"
           "\n"
           "What the message carries, each only when the report gives it:\n"
           "  airportIdentifier   the station\n"
           "  wind_*              direction (true) and speed, with the gust: in knots for KT, in\n"
           "                      metres per second for MPS (and KMH, converted); VRB sends no\n"
           "                      direction; the variable sector (280V350) is left out\n"
           "  visibility_sm/_m    10SM, 1 1/2SM, M1/4SM (as 0.25); 9999 metres; CAVOK as 10000 m\n"
           "  temperature_c, dewpoint_c, altimeter_in_hg (A2992), qnh_hpa (Q1013)\n"
           "  ceiling_ft_msl      the lowest BKN, OVC or VV base: its height above the station\n"
           "                      plus --elevation\n"
           "  cloud_layers        the lowest three layers as base_ft_msl (height above the station\n"
           "                      plus --elevation) with coverage FEW 0.2, SCT 0.45, BKN 0.75, OVC/VV 1\n"
           "  precipitation_ratio rain, drizzle or unknown precipitation (RA, DZ, UP), 0 when the\n"
           "                      report has none; snow_ratio snow and snow grains (SN, SG);\n"
           "                      hail_ratio hail, small hail and ice pellets (GR, GS, PL): light (-)\n"
           "                      0.25, moderate 0.5, heavy (+) 0.8; weather in the vicinity (VC)\n"
           "                      and drifting or blowing snow (DR, BL) count for none\n"
           "  metar               the report, letters in capitals: the plug-in reads the ceiling's\n"
           "                      cover from its words\n"
           "\n"
           "  --elevation FT  the station's elevation in feet, added to the ceiling and the layers (default 0)\n"
           "  --force         a manual trigger: the plug-in applies the weather at once, even when\n"
           "                  it has not changed\n"
           "  --request ID    with --force: the request's identifier, named in the answer\n"
           "  --print         print the message instead of sending it (exit 0)\n" +
           exchange_help();
}

std::string force_help() {
    return "usage: corvisk-cli " + std::string(kForceUsage) +
           "\n"
           "\n"
           "Lifts the plug-in's weather rate limits (corvisk.sim.force_weather_update): the next\n"
           "METAR sync is applied at once, and the next changed radar frame is not held back. It\n"
           "applies no weather itself.\n"
           "\n"
           "  --request ID  the request's identifier, named in the answer\n" +
           exchange_help();
}

std::string radar_help() {
    return "usage: corvisk-cli " + std::string(kRadarUsage) +
           "\n"
           "\n"
           "Sends radar weather (corvisk.sim.radar_weather_sync) from FILE, or from standard input\n"
           "for -: one JSON object with the \"cells\" and \"cloudFields\" lists the tablet sends.\n"
           "A file that contains radar_weather_sync goes as it is; an object without a \"type\"\n"
           "member gets \"type\":\"corvisk.sim.radar_weather_sync\" put first. Refused before\n"
           "sending (exit 1): anything but one JSON object, an object whose \"type\" is another\n"
           "command, and one holding a text that makes the plug-in take it as another command\n"
           "(force_weather_update, such as a force flag of that name: name it forceWeatherUpdate\n"
           "or manualTrigger).\n"
           "\n" +
           exchange_help();
}

}  // namespace corvisk::cli
