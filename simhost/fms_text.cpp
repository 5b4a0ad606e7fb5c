// X-Plane 11 flight plan texts (.fms, "1100 Version"): what XPLMLoadFMSFlightPlan reads and
// XPLMSaveFMSFlightPlan writes.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

#include "navigation.h"

namespace simhost::detail {
namespace {

constexpr const char* kDefaultCycle = "2401";
// Beyond any aircraft's ceiling, well inside int: a larger number is a broken text.
constexpr double kMaxAltitudeFt = 100000.0;

struct Code {
    int code;
    XPLMNavType type;
};
constexpr Code kCodes[] = {
    {1, xplm_Nav_Airport}, {2, xplm_Nav_NDB}, {3, xplm_Nav_VOR}, {11, xplm_Nav_Fix}, {28, xplm_Nav_LatLon},
};

bool parse_int(std::string_view text, int& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return !text.empty() && ec == std::errc() && ptr == end;
}

bool is_cycle(std::string_view text) {
    if (text.size() != 4) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// The header lines that may come between CYCLE and NUMENR, each at most once, with one value.
constexpr std::string_view kHeaderKeys[] = {"ADEP", "DEP",    "DEPRWY", "SID",       "SIDTRANS", "ADES",
                                            "DES",  "DESRWY", "STAR",   "STARTRANS", "APP",      "APPTRANS"};

std::string* header_field(FlightPlanText& plan, std::string_view key) {
    if (key == "ADEP" || key == "DEP") return &plan.departure;
    if (key == "DEPRWY") return &plan.departure_runway;
    if (key == "ADES" || key == "DES") return &plan.destination;
    if (key == "DESRWY") return &plan.destination_runway;
    if (key == "APP") return &plan.approach;
    if (key == "APPTRANS") return &plan.approach_transition;
    return nullptr;  // read and checked, but the simulator has no departures or arrivals to load
}

std::optional<FlightPlanLine> parse_entry(const std::vector<std::string>& words, std::string& error) {
    if (words.size() != 6) {
        error = "an entry needs TYPE ID VIA ALTITUDE LAT LON";
        return std::nullopt;
    }
    FlightPlanLine line;
    if (!parse_int(words[0], line.code)) {
        error = "bad entry type " + words[0];
        return std::nullopt;
    }
    line.id = words[1];
    line.via = words[2];
    if (!parse_number(words[3], line.altitude_ft) || std::fabs(line.altitude_ft) > kMaxAltitudeFt) {
        error = "bad altitude " + words[3];
        return std::nullopt;
    }
    if (!parse_number(words[4], line.latitude) || std::fabs(line.latitude) > 90.0) {
        error = "bad latitude " + words[4];
        return std::nullopt;
    }
    if (!parse_number(words[5], line.longitude) || std::fabs(line.longitude) > 180.0) {
        error = "bad longitude " + words[5];
        return std::nullopt;
    }
    return line;
}

}  // namespace

XPLMNavType nav_type_of_code(int code) {
    for (const Code& c : kCodes) {
        if (c.code == code) return c.type;
    }
    return xplm_Nav_Fix;
}

int code_of_nav_type(XPLMNavType type) {
    if (type == xplm_Nav_TACAN) return 3;
    for (const Code& c : kCodes) {
        if (c.type == type) return c.code;
    }
    return 28;  // anything else is written as the plain point it is
}

std::optional<FlightPlanText> parse_flight_plan(std::string_view text, std::string& error) {
    FlightPlanText plan;
    enum class Expect { origin, version, cycle, header, entries, end } expect = Expect::origin;
    std::vector<std::string_view> seen;
    int count = 0;
    int number = 0;
    auto fail = [&](const std::string& what) -> std::optional<FlightPlanText> {
        error = "line " + std::to_string(number) + ": " + what;
        return std::nullopt;
    };
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        // Unix or Windows line ends are both legal.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::vector<std::string> words = split_words(line);
        if (words.empty()) continue;
        switch (expect) {
            case Expect::origin:
                if (words.size() != 1 || (words[0] != "I" && words[0] != "A")) return fail("expected I or A");
                expect = Expect::version;
                break;
            case Expect::version:
                if (words.size() != 2 || words[1] != "Version") return fail("expected 1100 Version");
                if (words[0] != "1100") return fail("version " + words[0] + " is not read (only 1100)");
                expect = Expect::cycle;
                break;
            case Expect::cycle:
                if (words.size() != 2 || words[0] != "CYCLE" || !is_cycle(words[1])) {
                    return fail("expected CYCLE and a four-digit AIRAC cycle");
                }
                plan.cycle = words[1];
                expect = Expect::header;
                break;
            case Expect::header: {
                if (words[0] == "NUMENR") {
                    if (words.size() != 2 || !parse_int(words[1], count) || count < 0 || count > kFmsMaxEntries) {
                        return fail("NUMENR needs an entry count from 0 to 100");
                    }
                    expect = count > 0 ? Expect::entries : Expect::end;
                    break;
                }
                const std::string& key = words[0];
                const auto known = std::find(std::begin(kHeaderKeys), std::end(kHeaderKeys), key);
                if (known == std::end(kHeaderKeys)) return fail("unknown line " + key);
                if (words.size() != 2) return fail(key + " needs one value");
                // ADEP and DEP (ADES and DES) are two forms of one line.
                const std::string_view slot = key == "DEP" ? "ADEP" : key == "DES" ? "ADES" : std::string_view(*known);
                if (std::find(seen.begin(), seen.end(), slot) != seen.end()) return fail(key + " given twice");
                seen.push_back(slot);
                if (key == "ADEP" || key == "DEP") plan.departure_is_airport = key == "ADEP";
                if (key == "ADES" || key == "DES") plan.destination_is_airport = key == "ADES";
                if (std::string* field = header_field(plan, key)) *field = words[1];
                break;
            }
            case Expect::entries: {
                std::string why;
                std::optional<FlightPlanLine> entry = parse_entry(words, why);
                if (!entry) return fail(why);
                plan.entries.push_back(std::move(*entry));
                if (static_cast<int>(plan.entries.size()) == count) expect = Expect::end;
                break;
            }
            case Expect::end:
                return fail("more entries than NUMENR " + std::to_string(count));
        }
    }
    ++number;  // faults found at the end are reported after the last line
    switch (expect) {
        case Expect::origin:
            return fail("empty flight plan");
        case Expect::version:
        case Expect::cycle:
        case Expect::header:
            return fail("no NUMENR line");
        case Expect::entries:
            return fail("NUMENR " + std::to_string(count) + " but " + std::to_string(plan.entries.size()) + " entries");
        case Expect::end:
            break;
    }
    return plan;
}

std::optional<std::string> destination_airport(const FmsPlan& plan, const LoadedPlan& loaded) {
    if (!loaded.destination.empty()) return loaded.destination;
    if (plan.entries.size() > 1 && plan.entries.back().type == xplm_Nav_Airport) return plan.entries.back().id;
    return std::nullopt;
}

const Procedure* accepted_procedure(const FmsPlan& plan, const LoadedPlan& loaded) {
    if (!loaded.procedure || plan.entries.empty()) return nullptr;
    const std::optional<std::string> airport = destination_airport(plan, loaded);
    if (!airport || *airport != loaded.procedure->airport) return nullptr;
    return &*loaded.procedure;
}

std::string render_flight_plan(const FmsPlan& plan, const LoadedPlan& loaded) {
    const std::vector<FmsEntry>& entries = plan.entries;
    const std::size_t count = entries.size();
    auto id_of = [](const FmsEntry& e) { return e.id.empty() ? std::string("-") : e.id; };
    std::string out =
        "I\n1100 Version\nCYCLE " + (loaded.cycle.empty() ? std::string(kDefaultCycle) : loaded.cycle) + "\n";
    const bool departs_airport = count > 0 && entries.front().type == xplm_Nav_Airport;
    const bool arrives_airport = count > 1 && entries.back().type == xplm_Nav_Airport;
    if (count > 0) {
        out += (departs_airport ? "ADEP " : "DEP ") + id_of(entries.front()) + "\n";
        if (departs_airport && entries.front().id == loaded.departure && !loaded.departure_runway.empty()) {
            out += "DEPRWY " + loaded.departure_runway + "\n";
        }
    }
    const std::optional<std::string> destination = destination_airport(plan, loaded);
    if (destination) {
        out += "ADES " + *destination + "\n";
        if (*destination == loaded.destination && !loaded.destination_runway.empty()) {
            out += "DESRWY " + loaded.destination_runway + "\n";
        }
    } else if (count > 1) {
        out += "DES " + id_of(entries.back()) + "\n";
    }
    if (const Procedure* procedure = accepted_procedure(plan, loaded)) {
        out += "APP " + procedure->name + "\n";
        if (!procedure->transition.empty()) out += "APPTRANS " + procedure->transition + "\n";
    }
    out += "NUMENR " + std::to_string(count) + "\n";
    for (std::size_t i = 0; i < count; ++i) {
        const FmsEntry& e = entries[i];
        const char* via = "DRCT";
        if (i == 0 && departs_airport) via = "ADEP";
        if (i + 1 == count && arrives_airport) via = "ADES";
        out += std::to_string(code_of_nav_type(e.type)) + ' ' + id_of(e) + ' ' + via + ' ' +
               std::to_string(e.altitude_ft) + ".000000 " + fms_decimal_text(e.latitude) + ' ' +
               fms_decimal_text(e.longitude) + "\n";
    }
    return out;
}

}  // namespace simhost::detail

namespace simhost {

std::string fms_decimal_text(float value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc()) return "?";
    std::string text(buffer, end);
    if (!std::isfinite(value)) return text;
    const std::size_t dot = text.find('.');
    const std::size_t decimals = dot == std::string::npos ? 0 : text.size() - dot - 1;
    if (decimals > 6) {
        // More digits than the format keeps: the float's own value, rounded.
        auto rounded =
            std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::fixed, 6);
        text.assign(buffer, rounded.ptr);
    } else {
        if (dot == std::string::npos) text += '.';
        text.append(6 - decimals, '0');
    }
    if (text == "-0.000000") text = "0.000000";
    return text;
}

}  // namespace simhost
