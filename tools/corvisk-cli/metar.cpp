#include "corvisk-cli/metar.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <set>

namespace corvisk::cli {
namespace {

constexpr double kKmhPerMps = 3.6;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

bool all_digits(std::string_view text) { return !text.empty() && std::ranges::all_of(text, is_digit); }
bool all_slashes(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c == '/'; });
}

std::optional<int> whole(std::string_view digits) {
    if (!all_digits(digits)) return std::nullopt;
    int value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// The blank-separated groups, letters in capitals.
std::vector<std::string> split_groups(std::string_view text) {
    std::vector<std::string> groups;
    std::string group;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!group.empty()) groups.push_back(std::move(group));
            group.clear();
        } else {
            group += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        }
    }
    if (!group.empty()) groups.push_back(std::move(group));
    return groups;
}

// "M05" is -5, and "M00" 0 rather than -0.
std::optional<double> temperature(std::string_view text) {
    const bool minus = text.starts_with('M');
    if (minus) text.remove_prefix(1);
    if (text.size() != 2) return std::nullopt;
    const auto value = whole(text);
    if (!value) return std::nullopt;
    return minus && *value != 0 ? -*value : *value;
}

// "2", "1/2", "11" as statute miles.
std::optional<double> miles(std::string_view text) {
    const auto slash = text.find('/');
    if (slash == std::string_view::npos) {
        const auto value = whole(text);
        if (!value || text.size() > 2) return std::nullopt;
        return *value;
    }
    const auto numerator = whole(text.substr(0, slash));
    const auto denominator = whole(text.substr(slash + 1));
    if (!numerator || !denominator || *denominator == 0) return std::nullopt;
    return static_cast<double>(*numerator) / *denominator;
}

struct Wind {
    std::optional<double> direction;
    std::optional<double> speed;
    std::optional<double> gust;
    std::string_view unit;
};

// dddff[f][Gggg]KT|MPS|KMH, VRB for the direction; a group of slashes before the unit is a wind
// that was not measured.
std::optional<Wind> wind(std::string_view group) {
    std::string_view unit;
    for (const std::string_view candidate : {"KT", "MPS", "KMH"}) {
        if (group.ends_with(candidate)) unit = candidate;
    }
    if (unit.empty()) return std::nullopt;
    std::string_view body = group.substr(0, group.size() - unit.size());
    if (body.size() >= 5 && all_slashes(body)) return Wind{std::nullopt, std::nullopt, std::nullopt, unit};
    if (body.size() < 5) return std::nullopt;
    Wind result{std::nullopt, std::nullopt, std::nullopt, unit};
    if (!body.starts_with("VRB")) {
        const auto direction = whole(body.substr(0, 3));
        if (!direction || *direction > 360) return std::nullopt;
        result.direction = *direction;
    }
    body.remove_prefix(3);
    const auto g = body.find('G');
    const std::string_view speed = body.substr(0, g);
    if (speed.size() < 2 || speed.size() > 3 || !(result.speed = whole(speed))) return std::nullopt;
    if (g != std::string_view::npos) {
        const std::string_view gust = body.substr(g + 1);
        if (gust.size() < 2 || gust.size() > 3 || !(result.gust = whole(gust))) return std::nullopt;
    }
    return result;
}

// 280V350
bool is_variable_sector(std::string_view group) {
    return group.size() == 7 && group[3] == 'V' && all_digits(group.substr(0, 3)) && all_digits(group.substr(4));
}

// [M|P]N[/D]SM as statute miles; M gives its bound.
std::optional<double> statute_visibility(std::string_view group) {
    if (!group.ends_with("SM")) return std::nullopt;
    group.remove_suffix(2);
    if (group.starts_with('M') || group.starts_with('P')) group.remove_prefix(1);
    return miles(group);
}

// "1/2SM" alone, the fraction that may follow whole miles.
std::optional<double> mile_fraction(std::string_view group) {
    if (group.find('/') == std::string_view::npos || group.starts_with('M') || group.starts_with('P')) {
        return std::nullopt;
    }
    return statute_visibility(group);
}

// A minimum visibility toward one direction, "1500SW": recognised, not used.
bool is_directional_visibility(std::string_view group) {
    if (group.size() < 5 || !all_digits(group.substr(0, 4))) return false;
    const std::string_view direction = group.substr(4);
    for (const std::string_view candidate : {"N", "NE", "E", "SE", "S", "SW", "W", "NW"}) {
        if (direction == candidate) return true;
    }
    return false;
}

// R28L/2600FT, R06/0800N, R24/P1500U: runway visual range (and runway state groups, which share
// the form).
bool is_runway_group(std::string_view group) {
    if (group.size() < 5 || group[0] != 'R' || !is_digit(group[1]) || !is_digit(group[2])) return false;
    std::size_t slash = 3;
    if (group[slash] == 'L' || group[slash] == 'C' || group[slash] == 'R') ++slash;
    return slash < group.size() - 1 && group[slash] == '/';
}

constexpr std::array<std::string_view, 8> kDescriptors{"MI", "PR", "BC", "DR", "BL", "SH", "TS", "FZ"};
constexpr std::array<std::string_view, 22> kPhenomena{"DZ", "RA", "SN", "SG", "IC", "PL", "GR", "GS", "UP", "BR", "FG",
                                                      "FU", "VA", "DU", "SA", "HZ", "PY", "PO", "SQ", "FC", "SS", "DS"};

struct WeatherGroup {
    double intensity = kModeratePrecipitation;
    bool vicinity = false;
    bool lifted = false;  // drifting or blowing: snow, dust or sand raised by the wind, not falling
    std::vector<std::string_view> phenomena;
};

// [-|+|VC] then descriptor and phenomenon codes: "-SHRA", "+TSRA", "VCSH", "FZFG", "BLSN".
std::optional<WeatherGroup> weather(std::string_view group) {
    WeatherGroup result;
    if (group.starts_with('-')) {
        result.intensity = kLightPrecipitation;
        group.remove_prefix(1);
    } else if (group.starts_with('+')) {
        result.intensity = kHeavyPrecipitation;
        group.remove_prefix(1);
    } else if (group.starts_with("VC")) {
        result.vicinity = true;
        group.remove_prefix(2);
    }
    if (group.empty() || group.size() % 2 != 0) return std::nullopt;
    for (std::size_t i = 0; i < group.size(); i += 2) {
        const std::string_view code = group.substr(i, 2);
        if (std::ranges::find(kDescriptors, code) != kDescriptors.end()) {
            if (code == "DR" || code == "BL") result.lifted = true;
        } else if (std::ranges::find(kPhenomena, code) != kPhenomena.end()) {
            result.phenomena.push_back(code);
        } else {
            return std::nullopt;
        }
    }
    return result;
}

struct Cloud {
    std::optional<MetarCloudLayer> layer;  // absent when the height was not measured
};

// FEWhhh, SCThhh, BKNhhh, OVChhh with an optional CB or TCU; VVhhh. hhh may be "///".
std::optional<Cloud> cloud(std::string_view group) {
    struct Cover {
        std::string_view code;
        double coverage;
    };
    constexpr Cover kCovers[] = {{"FEW", 0.2}, {"SCT", 0.45}, {"BKN", 0.75}, {"OVC", 1.0}, {"VV", 1.0}};
    for (const Cover& cover : kCovers) {
        if (!group.starts_with(cover.code)) continue;
        std::string_view rest = group.substr(cover.code.size());
        if (cover.code != "VV") {
            for (const std::string_view type : {"CB", "TCU", "///"}) {
                if (rest.size() > 3 && rest.ends_with(type)) {
                    rest.remove_suffix(type.size());
                    break;
                }
            }
        }
        if (rest.size() != 3) return std::nullopt;
        if (all_slashes(rest)) return Cloud{};
        const auto hundreds = whole(rest);
        if (!hundreds) return std::nullopt;
        return Cloud{MetarCloudLayer{std::string(cover.code), *hundreds * 100.0, cover.coverage}};
    }
    return std::nullopt;
}

struct Temperatures {
    std::optional<double> air_c;
    std::optional<double> dewpoint_c;
};

// TT/DD, the dew point possibly missing ("15/", "15//", "M05/M10").
std::optional<Temperatures> temperatures(std::string_view group) {
    const auto slash = group.find('/');
    if (slash == std::string_view::npos || all_slashes(group)) return std::nullopt;
    const std::string_view air = group.substr(0, slash);
    const std::string_view dew = group.substr(slash + 1);
    Temperatures result{temperature(air), temperature(dew)};
    if (!result.air_c && air != "//") return std::nullopt;
    if (!result.dewpoint_c && !dew.empty() && dew != "//") return std::nullopt;
    return result;
}

// The groups that may appear once, named for the error that repeats one.
enum class Kind { time, wind, sector, visibility, temperature, altimeter, qnh };

std::string_view kind_name(Kind kind) {
    switch (kind) {
        case Kind::time:
            return "time";
        case Kind::wind:
            return "wind";
        case Kind::sector:
            return "variable wind sector";
        case Kind::visibility:
            return "visibility";
        case Kind::temperature:
            return "temperature";
        case Kind::altimeter:
            return "altimeter";
        case Kind::qnh:
            return "QNH";
    }
    return "";
}

bool is_station(std::string_view group) {
    return group.size() == 4 && std::ranges::all_of(group, [](char c) { return is_digit(c) || is_upper(c); });
}

bool is_time(std::string_view group) { return group.size() == 7 && group[6] == 'Z' && all_digits(group.substr(0, 6)); }

bool one_of(std::string_view group, std::initializer_list<std::string_view> words) {
    return std::ranges::find(words, group) != words.end();
}

}  // namespace

std::optional<MetarReport> decode_metar(std::string_view text, std::string& error) {
    const std::vector<std::string> groups = split_groups(text);
    if (groups.empty()) {
        error = "the METAR is empty";
        return std::nullopt;
    }
    MetarReport report;
    for (std::size_t i = 0; i < groups.size(); ++i) report.text += (i > 0 ? " " : "") + groups[i];

    std::size_t i = 0;
    while (i < groups.size() && one_of(groups[i], {"METAR", "SPECI", "COR"})) ++i;
    if (i == groups.size() || !is_station(groups[i])) {
        error = i == groups.size() ? "no station identifier"
                                   : "no station identifier: '" + groups[i] + "' is not four letters or digits";
        return std::nullopt;
    }
    report.station = groups[i++];

    std::set<Kind> seen;
    // False, with the error set, when a group that may appear once appears again.
    const auto first = [&](Kind kind, std::string_view group) {
        if (seen.insert(kind).second) return true;
        error = "a second " + std::string(kind_name(kind)) + " group '" + std::string(group) + "'";
        return false;
    };
    std::optional<double> rain, snow, hail;
    bool weather_observed = true;

    for (; i < groups.size(); ++i) {
        const std::string& group = groups[i];
        if (one_of(group, {"RMK", "NOSIG", "BECMG", "TEMPO"})) break;
        if (one_of(group, {"AUTO", "COR", "NSW", "SKC", "CLR", "NSC", "NCD"})) continue;
        if (is_time(group)) {
            if (!first(Kind::time, group)) return std::nullopt;
        } else if (const auto w = wind(group)) {
            if (!first(Kind::wind, group)) return std::nullopt;
            report.wind_direction_deg = w->direction;
            if (w->unit == "KT") {
                report.wind_speed_kt = w->speed;
                report.wind_gust_kt = w->gust;
            } else {
                const double divisor = w->unit == "KMH" ? kKmhPerMps : 1.0;
                if (w->speed) report.wind_speed_mps = *w->speed / divisor;
                if (w->gust) report.wind_gust_mps = *w->gust / divisor;
            }
        } else if (is_variable_sector(group)) {
            if (!first(Kind::sector, group)) return std::nullopt;
        } else if (group == "CAVOK") {
            if (!first(Kind::visibility, group)) return std::nullopt;
            report.visibility_m = 10000;
        } else if (all_digits(group) && group.size() == 4) {
            if (!first(Kind::visibility, group)) return std::nullopt;
            // "0000" is less than 50 m: sent as its bound, as M1/4SM is.
            report.visibility_m = std::max(*whole(group), 50);
        } else if (group.size() == 7 && all_digits(group.substr(0, 4)) && group.ends_with("NDV")) {
            if (!first(Kind::visibility, group)) return std::nullopt;
            report.visibility_m = std::max(*whole(group.substr(0, 4)), 50);
        } else if (const auto sm = statute_visibility(group)) {
            if (!first(Kind::visibility, group)) return std::nullopt;
            report.visibility_sm = *sm;
        } else if (group.size() <= 2 && all_digits(group) && i + 1 < groups.size() && mile_fraction(groups[i + 1])) {
            // "1 1/2SM": whole miles, then the fraction as a group of its own.
            if (!first(Kind::visibility, group + " " + groups[i + 1])) return std::nullopt;
            report.visibility_sm = *whole(group) + *mile_fraction(groups[++i]);
        } else if (is_directional_visibility(group) || is_runway_group(group)) {
            continue;
        } else if (group == "WS") {
            // Wind shear: "WS R03" or "WS ALL RWY".
            if (i + 2 < groups.size() && groups[i + 1] == "ALL" && groups[i + 2] == "RWY") {
                i += 2;
            } else if (i + 1 < groups.size() && groups[i + 1].starts_with('R') && groups[i + 1].size() <= 6) {
                ++i;
            } else {
                error = "wind shear group 'WS' without a runway";
                return std::nullopt;
            }
        } else if (group.size() > 2 && group.starts_with("RE") && weather(group.substr(2))) {
            continue;  // recent weather, no longer at the station
        } else if (const auto present = weather(group)) {
            if (present->vicinity || present->lifted) continue;
            for (const std::string_view code : present->phenomena) {
                std::optional<double>* into = (code == "RA" || code == "DZ" || code == "UP")   ? &rain
                                              : (code == "SN" || code == "SG")                 ? &snow
                                              : (code == "GR" || code == "GS" || code == "PL") ? &hail
                                                                                               : nullptr;
                if (into) *into = std::max(into->value_or(0.0), present->intensity);
            }
        } else if (const auto c = cloud(group)) {
            if (c->layer) report.cloud_layers.push_back(*c->layer);
        } else if (group.size() == 5 && (group[0] == 'A' || group[0] == 'Q') && all_digits(group.substr(1))) {
            const int value = *whole(group.substr(1));
            if (group[0] == 'A') {
                if (!first(Kind::altimeter, group)) return std::nullopt;
                report.altimeter_in_hg = value / 100.0;
            } else {
                if (!first(Kind::qnh, group)) return std::nullopt;
                report.qnh_hpa = value;
            }
        } else if (const auto t = temperatures(group)) {
            if (!first(Kind::temperature, group)) return std::nullopt;
            report.temperature_c = t->air_c;
            report.dewpoint_c = t->dewpoint_c;
        } else if (all_slashes(group) ||
                   (group.size() > 6 && all_slashes(group.substr(0, 6)) && one_of(group.substr(6), {"CB", "TCU"}))) {
            // Not observed by an automatic station: "//" weather, "////" visibility, "//////" cloud.
            if (group == "//") weather_observed = false;
        } else {
            error = "unknown group '" + group + "'";
            return std::nullopt;
        }
    }

    for (const MetarCloudLayer& layer : report.cloud_layers) {
        if (layer.cover != "BKN" && layer.cover != "OVC" && layer.cover != "VV") continue;
        if (!report.ceiling_ft_agl || layer.base_ft_agl < *report.ceiling_ft_agl) {
            report.ceiling_ft_agl = layer.base_ft_agl;
            report.ceiling_is_vertical_visibility = layer.cover == "VV";
        }
    }
    report.precipitation_ratio = rain ? rain : weather_observed ? std::optional<double>(0.0) : std::nullopt;
    report.snow_ratio = snow;
    report.hail_ratio = hail;
    return report;
}

}  // namespace corvisk::cli
