// Navigation data files: database entries and procedures as text, one a line (docs/simhost.md).
#include <charconv>
#include <fstream>

#include "navigation.h"

using simhost::Navaid;
using simhost::Procedure;
using simhost::detail::guarded;
using simhost::detail::state;

namespace {

// What X-Plane's buffers hold, less the terminator: IDs come back in 32 bytes, names in 256.
constexpr std::size_t kMaxIdLength = 31;
constexpr std::size_t kMaxNameLength = 255;
constexpr std::string_view kFrequencyPrefix = "freq=";

bool parse_frequency(std::string_view text, int& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return !text.empty() && ec == std::errc() && ptr == end && out >= 0;
}

std::optional<float> parse_coordinate(const std::string& text, double limit, const char* what, std::string& error) {
    double value = 0.0;
    if (!simhost::detail::parse_number(text, value)) {
        error = "bad number " + text;
        return std::nullopt;
    }
    if (value < -limit || value > limit) {
        error = std::string(what) + " out of range " + text;
        return std::nullopt;
    }
    return static_cast<float>(value);
}

// A line without its comment, split into words.
std::vector<std::string> words_of(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    return simhost::detail::split_words(line);
}

struct StagedProcedure {
    Procedure procedure;
    int line = 0;
};

}  // namespace

namespace simhost {

std::optional<Navaid> parse_navaid(const std::vector<std::string>& words, std::string& error) {
    return guarded<std::optional<Navaid>>(std::nullopt, [&]() -> std::optional<Navaid> {
        if (words.size() < 4) {
            error = "expected TYPE ID LAT LON [freq=F] [NAME...]";
            return std::nullopt;
        }
        Navaid navaid;
        std::optional<XPLMNavType> type = parse_nav_type(words[0]);
        if (!type) {
            error = "unknown type " + words[0];
            return std::nullopt;
        }
        if (*type == xplm_Nav_LatLon) {
            // The SDK: a lat/lon point is an FMS entry and never exists in the database.
            error = "latlon points exist only in FMS plans, not in the database";
            return std::nullopt;
        }
        navaid.type = *type;
        navaid.id = words[1];
        if (navaid.id.size() > kMaxIdLength) {
            error = "ID " + navaid.id + " longer than 31 characters";
            return std::nullopt;
        }
        std::optional<float> latitude = parse_coordinate(words[2], 90.0, "latitude", error);
        if (!latitude) return std::nullopt;
        std::optional<float> longitude = parse_coordinate(words[3], 180.0, "longitude", error);
        if (!longitude) return std::nullopt;
        navaid.latitude = *latitude;
        navaid.longitude = *longitude;
        std::size_t next = 4;
        if (next < words.size() && words[next].rfind(kFrequencyPrefix, 0) == 0) {
            const std::string_view value = std::string_view(words[next]).substr(kFrequencyPrefix.size());
            if (!parse_frequency(value, navaid.frequency)) {
                error = "bad frequency " + words[next];
                return std::nullopt;
            }
            ++next;
        }
        for (; next < words.size(); ++next) {
            if (!navaid.name.empty()) navaid.name += ' ';
            navaid.name += words[next];
        }
        if (navaid.name.size() > kMaxNameLength) {
            error = "name longer than 255 characters";
            return std::nullopt;
        }
        return navaid;
    });
}

std::optional<Procedure> parse_procedure(const std::vector<std::string>& words, std::string& error) {
    return guarded<std::optional<Procedure>>(std::nullopt, [&]() -> std::optional<Procedure> {
        if (words.size() < 5) {
            error = "expected AIRPORT PROCEDURE RUNWAY TRANSITION|- FIX [FIX...]";
            return std::nullopt;
        }
        Procedure procedure{words[0], words[1], words[2], words[3] == "-" ? std::string() : words[3], {}};
        procedure.fixes.assign(words.begin() + 4, words.end());
        return procedure;
    });
}

bool load_navdata(const std::string& path, std::string& error) {
    return guarded(false, [&] {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            error = path + ": cannot read";
            return false;
        }
        auto fail = [&](int line, const std::string& what) {
            error = path + ":" + std::to_string(line) + ": " + what;
            return false;
        };
        // Everything is staged first, so that a fault anywhere adds nothing, and procedures may
        // name entries given further down.
        std::vector<Navaid> staged = state().navigation.navaids;
        const std::size_t first_new = staged.size();
        std::vector<StagedProcedure> staged_procedures;
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            std::vector<std::string> words = words_of(line);
            if (words.empty()) continue;
            std::string why;
            if (words[0] == "procedure") {
                words.erase(words.begin());
                std::optional<Procedure> procedure = parse_procedure(words, why);
                if (!procedure) return fail(number, why);
                staged_procedures.push_back({std::move(*procedure), number});
            } else {
                std::optional<Navaid> navaid = parse_navaid(words, why);
                if (!navaid) return fail(number, why);
                staged.push_back(std::move(*navaid));
            }
        }
        if (in.bad()) {
            error = path + ": cannot read";
            return false;
        }
        std::vector<detail::StoredProcedure> resolved;
        for (const StagedProcedure& p : staged_procedures) {
            std::string why;
            std::optional<detail::StoredProcedure> stored = detail::resolve_procedure(staged, p.procedure, why);
            if (!stored) return fail(p.line, why);
            resolved.push_back(std::move(*stored));
        }
        detail::Navigation& nav = state().navigation;
        nav.navaids.insert(nav.navaids.end(), staged.begin() + static_cast<std::ptrdiff_t>(first_new), staged.end());
        for (detail::StoredProcedure& p : resolved) detail::store_procedure(nav, std::move(p));
        return true;
    });
}

}  // namespace simhost
