#include "corvisk-cli/fms_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>

#include "corvisk-cli/args.h"
#include "corvisk-cli/route.h"
#include "corvisk-cli/send.h"

namespace corvisk::cli {
namespace {

// The header lines of version 1100 before NUMENR, each "KEYWORD VALUE".
constexpr std::array<std::string_view, 13> kHeaderKeywords{
    "CYCLE", "ADEP",   "DEP",  "DEPRWY",    "SID", "SIDTRANS", "ADES",
    "DES",   "DESRWY", "STAR", "STARTRANS", "APP", "APPTRANS",
};

struct Line {
    std::size_t number = 0;
    std::string_view text;  // without its line end and surrounding blanks
    std::vector<std::string_view> fields;
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The lines that hold anything, numbered as an editor numbers them. Also counts every line.
std::vector<Line> split_lines(std::string_view text, std::size_t& line_count) {
    // A byte order mark, as some Windows editors write one.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::vector<Line> lines;
    line_count = 0;
    for (std::size_t start = 0; start < text.size();) {
        const auto end = std::min(text.find('\n', start), text.size());
        std::string_view raw = text.substr(start, end - start);
        start = end + 1;
        ++line_count;
        while (!raw.empty() && is_blank(raw.front())) raw.remove_prefix(1);
        while (!raw.empty() && is_blank(raw.back())) raw.remove_suffix(1);
        if (raw.empty()) continue;
        Line line{line_count, raw, {}};
        for (std::size_t at = 0; at < raw.size();) {
            if (is_blank(raw[at])) {
                ++at;
                continue;
            }
            std::size_t field_end = at;
            while (field_end < raw.size() && !is_blank(raw[field_end])) ++field_end;
            line.fields.push_back(raw.substr(at, field_end - at));
            at = field_end;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::optional<std::string> type_of_code(std::string_view code) {
    const auto number = parse_whole<std::uint16_t>(code);
    if (!number) return std::nullopt;
    switch (*number) {
        case 1:
            return "airport";
        case 2:
            return "ndb";
        case 3:
            return "vor";
        case 11:
            return "fix";
        case 28:
            return "coordinate";
        default:
            return std::nullopt;
    }
}

class FmsParser {
public:
    FmsParser(std::string_view text, std::string_view name, std::string& error) : name_(name), error_(error) {
        lines_ = split_lines(text, line_count_);
    }

    std::optional<FmsPlan> parse() {
        if (!expect_line("the file is blank")) return std::nullopt;
        const Line& origin = lines_[next_++];
        if (origin.fields.size() != 1 || (origin.fields[0] != "I" && origin.fields[0] != "A")) {
            return fail(origin, "an FMS file begins with a line I or A, not '" + std::string(origin.text) + "'");
        }
        if (!expect_line("the file ends before its version line")) return std::nullopt;
        const Line& version = lines_[next_++];
        if (version.fields.size() != 2 || !equals_ignoring_case(version.fields[1], "version")) {
            return fail(version, "the second line is the version, such as 1100 Version, not '" +
                                     std::string(version.text) + "'");
        }
        if (version.fields[0] == "1100") return parse_version_1100();
        if (version.fields[0] == "3") return parse_version_3();
        return fail(version, "unknown version " + std::string(version.fields[0]) + "; versions 1100 and 3 are read");
    }

private:
    std::optional<FmsPlan> parse_version_1100() {
        std::map<std::string_view, const Line*> header;
        const Line* numenr = nullptr;
        for (;;) {
            if (!expect_line("the file ends before NUMENR")) return std::nullopt;
            const Line& line = lines_[next_++];
            const std::string_view keyword = line.fields[0];
            if (keyword == "NUMENR") {
                numenr = &line;
                break;
            }
            if (std::find(kHeaderKeywords.begin(), kHeaderKeywords.end(), keyword) == kHeaderKeywords.end()) {
                return fail(line, "'" + std::string(line.text) +
                                      "' is no header line (CYCLE, ADEP, DEP, DEPRWY, SID, SIDTRANS, ADES, DES, "
                                      "DESRWY, STAR, STARTRANS, APP, APPTRANS) nor NUMENR N");
            }
            if (line.fields.size() != 2) return fail(line, std::string(keyword) + " takes one value");
            const auto [earlier, added] = header.emplace(keyword, &line);
            if (!added) {
                return fail(line, std::string(keyword) + " appears twice (also line " +
                                      std::to_string(earlier->second->number) + ")");
            }
        }
        const auto count = numenr->fields.size() == 2 ? parse_whole<std::uint64_t>(numenr->fields[1]) : std::nullopt;
        if (!count) return fail(*numenr, "NUMENR takes the number of entries, not '" + std::string(numenr->text) + "'");

        FmsPlan plan;
        while (next_ < lines_.size()) {
            const Line& line = lines_[next_++];
            if (plan.waypoints.size() == *count) {
                return fail(line, "one entry more than NUMENR " + std::to_string(*count) + " (line " +
                                      std::to_string(numenr->number) + ") announces");
            }
            if (!read_entry(line, true, plan)) return std::nullopt;
        }
        if (plan.waypoints.size() != *count) {
            return fail(*numenr, "NUMENR announces " + std::to_string(*count) + " entries; the file holds " +
                                     std::to_string(plan.waypoints.size()));
        }

        const auto value = [&](std::string_view keyword) -> std::optional<std::string> {
            const auto found = header.find(keyword);
            if (found == header.end()) return std::nullopt;
            return std::string(found->second->fields[1]);
        };
        if (const auto app = header.find("APP"); app != header.end()) {
            // An approach belongs to the destination airport's runway; without them X-Plane
            // cannot place it either.
            if (!value("ADES") || !value("DESRWY")) return fail(*app->second, "APP needs ADES and DESRWY");
            plan.approach = RouteApproach{*value("ADES"), *value("APP"), *value("DESRWY"), value("APPTRANS")};
        } else if (const auto transition = header.find("APPTRANS"); transition != header.end()) {
            return fail(*transition->second, "APPTRANS without APP");
        }
        return plan;
    }

    std::optional<FmsPlan> parse_version_3() {
        // Two numbers once used by the FMS's display (an entry index and the one shown).
        for (int i = 0; i < 2; ++i) {
            if (!expect_line("the file ends before the two lines after its version")) return std::nullopt;
            const Line& line = lines_[next_++];
            if (line.fields.size() != 1 || !parse_whole<std::uint64_t>(line.fields[0])) {
                return fail(line, "version 3 has two lines of one whole number after the version, not '" +
                                      std::string(line.text) + "'");
            }
        }
        FmsPlan plan;
        while (next_ < lines_.size()) {
            if (!read_entry(lines_[next_++], false, plan)) return std::nullopt;
        }
        return plan;
    }

    // One entry, "CODE ID VIA ALTITUDE LAT LON" (VIA only in version 1100).
    bool read_entry(const Line& line, bool with_via, FmsPlan& plan) {
        const std::size_t expected = with_via ? 6 : 5;
        if (line.fields.size() != expected) {
            fail(line, std::string("an entry is CODE ID ") + (with_via ? "VIA " : "") + "ALTITUDE LAT LON, not '" +
                           std::string(line.text) + "'");
            return false;
        }
        auto type = type_of_code(line.fields[0]);
        if (!type) {
            fail(line, "unknown entry code '" + std::string(line.fields[0]) +
                           "' (1 airport, 2 NDB, 3 VOR, 11 fix, 28 latitude/longitude)");
            return false;
        }
        const std::size_t altitude_field = expected - 3;
        const std::array<std::string_view, 3> names{"altitude", "latitude", "longitude"};
        std::array<double, 3> numbers{};
        for (std::size_t i = 0; i < 3; ++i) {
            const std::string_view text = line.fields[altitude_field + i];
            const auto number = parse_finite(text);
            if (!number) {
                fail(line, std::string(names[i]) + " '" + std::string(text) + "' is not a number");
                return false;
            }
            numbers[i] = *number;
        }
        RouteWaypoint waypoint{RoutePoint{std::string(line.fields[1]), numbers[1], numbers[2]}, std::move(type)};
        if (const auto problem = point_problem(waypoint.point)) {
            fail(line, *problem);
            return false;
        }
        plan.waypoints.push_back(std::move(waypoint));
        return true;
    }

    // True when a line is left; otherwise the error says `what` at the file's last line.
    bool expect_line(std::string_view what) {
        if (next_ < lines_.size()) return true;
        error_ =
            std::string(name_) + ":" + std::to_string(std::max<std::size_t>(line_count_, 1)) + ": " + std::string(what);
        return false;
    }

    std::nullopt_t fail(const Line& line, const std::string& what) {
        error_ = std::string(name_) + ":" + std::to_string(line.number) + ": " + what;
        return std::nullopt;
    }

    std::string_view name_;
    std::string& error_;
    std::vector<Line> lines_;
    std::size_t line_count_ = 0;
    std::size_t next_ = 0;
};

}  // namespace

std::optional<FmsPlan> parse_fms(std::string_view text, std::string_view name, std::string& error) {
    return FmsParser(text, name, error).parse();
}

std::optional<FmsPlan> read_fms_file(const std::string& file, std::string& error) {
    const auto text = read_payload(file, error);
    if (!text) return std::nullopt;
    return parse_fms(*text, file == "-" ? "standard input" : file, error);
}

}  // namespace corvisk::cli
