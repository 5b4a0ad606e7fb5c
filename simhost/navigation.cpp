// The navigation database: navaids, airports and fixes with their searches, and the published
// procedures of its airports.
#include "navigation.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

using simhost::Navaid;
using simhost::Procedure;
using simhost::detail::guarded;
using simhost::detail::guarded_void;
using simhost::detail::state;

namespace {

// The buffers the SDK asks callers of XPLMGetNavAidInfo for: 32 characters for IDs, 256 for names.
constexpr std::size_t kIdBuffer = 32;
constexpr std::size_t kNameBuffer = 256;

void copy_text(char* out, const std::string& text, std::size_t buffer) {
    if (!out) return;
    const std::size_t n = std::min(text.size(), buffer - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

struct TypeName {
    XPLMNavType type;
    const char* name;
};
constexpr TypeName kTypeNames[] = {
    {xplm_Nav_Airport, "airport"},
    {xplm_Nav_NDB, "ndb"},
    {xplm_Nav_VOR, "vor"},
    {xplm_Nav_ILS, "ils"},
    {xplm_Nav_Localizer, "localizer"},
    {xplm_Nav_GlideSlope, "glideslope"},
    {xplm_Nav_OuterMarker, "outermarker"},
    {xplm_Nav_MiddleMarker, "middlemarker"},
    {xplm_Nav_InnerMarker, "innermarker"},
    {xplm_Nav_Fix, "fix"},
    {xplm_Nav_DME, "dme"},
    {xplm_Nav_LatLon, "latlon"},
    {xplm_Nav_TACAN, "tacan"},
};

// The SDK asks for exactly one type where it searches by type; anything else finds nothing here.
bool single_type(XPLMNavType type) { return type > 0 && (type & (type - 1)) == 0; }

// Generated entries: every kind a real database has, in turn.
constexpr XPLMNavType kGeneratedTypes[] = {xplm_Nav_Airport, xplm_Nav_NDB,   xplm_Nav_VOR,
                                           xplm_Nav_Fix,     xplm_Nav_TACAN, xplm_Nav_DME};

std::string base36(unsigned value) {
    constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string text;
    do {
        text.insert(text.begin(), kDigits[value % 36]);
        value /= 36;
    } while (value != 0);
    return text;
}

// A fixed mix of the index (splitmix64), so that every run makes the same database.
std::uint64_t mixed(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

double unit(std::uint64_t bits) { return static_cast<double>(bits >> 11) / static_cast<double>(1ull << 53); }

bool same_key(const Procedure& a, const Procedure& b) {
    return a.airport == b.airport && a.name == b.name && a.runway == b.runway && a.transition == b.transition;
}

}  // namespace

namespace simhost::detail {

std::vector<std::string> split_words(std::string_view line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) words.emplace_back(line.substr(start, i - start));
    }
    return words;
}

bool parse_number(std::string_view text, double& out) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && std::isfinite(out);
}

double distance_nm(double lat1, double lon1, double lat2, double lon2) {
    constexpr double kDeg = 3.14159265358979323846 / 180.0;
    constexpr double kEarthRadiusNm = 6371000.0 / kMetresPerNauticalMile;
    const double dlat = (lat2 - lat1) * kDeg;
    const double dlon = (lon2 - lon1) * kDeg;
    const double a = std::sin(dlat / 2) * std::sin(dlat / 2) +
                     std::cos(lat1 * kDeg) * std::cos(lat2 * kDeg) * std::sin(dlon / 2) * std::sin(dlon / 2);
    return 2.0 * kEarthRadiusNm * std::atan2(std::sqrt(a), std::sqrt(std::max(0.0, 1.0 - a)));
}

const Navaid* navaid_of(XPLMNavRef ref) {
    const auto& navaids = state().navigation.navaids;
    if (ref < 0 || static_cast<std::size_t>(ref) >= navaids.size()) return nullptr;
    return &navaids[static_cast<std::size_t>(ref)];
}

XPLMNavRef nearest_with_id(const std::vector<Navaid>& navaids, std::string_view id, XPLMNavType types, double latitude,
                           double longitude, std::optional<double> within_nm) {
    XPLMNavRef found = XPLM_NAV_NOT_FOUND;
    double best = 0.0;
    for (std::size_t i = 0; i < navaids.size(); ++i) {
        const Navaid& n = navaids[i];
        if ((n.type & types) == 0 || n.id != id) continue;
        const double d = distance_nm(latitude, longitude, n.latitude, n.longitude);
        if (within_nm && d > *within_nm) continue;
        if (found != XPLM_NAV_NOT_FOUND && d >= best) continue;
        best = d;
        found = static_cast<XPLMNavRef>(i);
    }
    return found;
}

std::optional<StoredProcedure> resolve_procedure(const std::vector<Navaid>& navaids, const Procedure& procedure,
                                                 std::string& error) {
    const auto airport = std::find_if(navaids.begin(), navaids.end(), [&](const Navaid& n) {
        return n.type == xplm_Nav_Airport && n.id == procedure.airport;
    });
    if (airport == navaids.end()) {
        error = "unknown airport " + procedure.airport;
        return std::nullopt;
    }
    if (procedure.fixes.empty()) {
        error = "procedure without legs";
        return std::nullopt;
    }
    StoredProcedure stored{procedure, {}};
    for (const std::string& fix : procedure.fixes) {
        const XPLMNavRef ref = nearest_with_id(navaids, fix, kFmsNavTypes, airport->latitude, airport->longitude);
        if (ref == XPLM_NAV_NOT_FOUND) {
            error = "unknown fix " + fix;
            return std::nullopt;
        }
        stored.legs.push_back(ref);
    }
    return stored;
}

void store_procedure(Navigation& nav, StoredProcedure procedure) {
    auto it = std::find_if(nav.procedures.begin(), nav.procedures.end(),
                           [&](const StoredProcedure& p) { return same_key(p.procedure, procedure.procedure); });
    if (it != nav.procedures.end()) {
        *it = std::move(procedure);
    } else {
        nav.procedures.push_back(std::move(procedure));
    }
}

}  // namespace simhost::detail

extern "C" {

XPLM_API XPLMNavRef XPLMFindNavAid(const char* inNameFragment, const char* inIDFragment, float* inLat, float* inLon,
                                   int* inFrequency, XPLMNavType inType) {
    return guarded<XPLMNavRef>(XPLM_NAV_NOT_FOUND, [&] {
        const auto& navaids = state().navigation.navaids;
        const bool near_point = inLat && inLon;
        XPLMNavRef found = XPLM_NAV_NOT_FOUND;
        double best = 0.0;
        for (std::size_t i = 0; i < navaids.size(); ++i) {
            const Navaid& n = navaids[i];
            if ((n.type & inType) == 0) continue;
            if (inNameFragment && n.name.find(inNameFragment) == std::string::npos) continue;
            if (inIDFragment && n.id.find(inIDFragment) == std::string::npos) continue;
            // The SDK: a frequency screens out radio beacons on other frequencies (and those with
            // none published), but not fixes and airports.
            const bool has_no_frequency = (n.type & (xplm_Nav_Airport | xplm_Nav_Fix)) != 0;
            if (inFrequency && !has_no_frequency && n.frequency != *inFrequency) continue;
            if (near_point) {
                const double d = simhost::detail::distance_nm(*inLat, *inLon, n.latitude, n.longitude);
                if (found != XPLM_NAV_NOT_FOUND && d >= best) continue;
                best = d;
            }
            found = static_cast<XPLMNavRef>(i);  // without a point: the last one found wins
        }
        return found;
    });
}

XPLM_API XPLMNavRef XPLMGetNextNavAid(XPLMNavRef inNavAidRef) {
    return guarded<XPLMNavRef>(XPLM_NAV_NOT_FOUND, [&] {
        const auto& navaids = state().navigation.navaids;
        if (inNavAidRef < 0 || static_cast<std::size_t>(inNavAidRef) + 1 >= navaids.size()) return XPLM_NAV_NOT_FOUND;
        return inNavAidRef + 1;
    });
}

XPLM_API XPLMNavRef XPLMFindFirstNavAidOfType(XPLMNavType inType) {
    return guarded<XPLMNavRef>(XPLM_NAV_NOT_FOUND, [&] {
        if (!single_type(inType)) return XPLM_NAV_NOT_FOUND;
        const auto& navaids = state().navigation.navaids;
        for (std::size_t i = 0; i < navaids.size(); ++i) {
            if (navaids[i].type == inType) return static_cast<XPLMNavRef>(i);
        }
        return XPLM_NAV_NOT_FOUND;
    });
}

XPLM_API XPLMNavRef XPLMFindLastNavAidOfType(XPLMNavType inType) {
    return guarded<XPLMNavRef>(XPLM_NAV_NOT_FOUND, [&] {
        if (!single_type(inType)) return XPLM_NAV_NOT_FOUND;
        const auto& navaids = state().navigation.navaids;
        for (std::size_t i = navaids.size(); i-- > 0;) {
            if (navaids[i].type == inType) return static_cast<XPLMNavRef>(i);
        }
        return XPLM_NAV_NOT_FOUND;
    });
}

XPLM_API void XPLMGetNavAidInfo(XPLMNavRef inRef, XPLMNavType* outType, float* outLatitude, float* outLongitude,
                                float* outHeight, int* outFrequency, float* outHeading, char* outID, char* outName,
                                char* outReg) {
    guarded_void([&] {
        const Navaid* n = simhost::detail::navaid_of(inRef);
        if (!n) {
            if (outType) *outType = xplm_Nav_Unknown;
            return;
        }
        if (outType) *outType = n->type;
        if (outLatitude) *outLatitude = n->latitude;
        if (outLongitude) *outLongitude = n->longitude;
        if (outHeight) *outHeight = n->height_m;
        if (outFrequency) *outFrequency = n->frequency;
        if (outHeading) *outHeading = n->heading;
        copy_text(outID, n->id, kIdBuffer);
        copy_text(outName, n->name, kNameBuffer);
        // A single byte, not a string.
        if (outReg) *outReg = n->in_local_region ? 1 : 0;
    });
}

}  // extern "C"

namespace simhost {

XPLMNavRef add_navaid(const Navaid& navaid) {
    auto& navaids = state().navigation.navaids;
    navaids.push_back(navaid);
    return static_cast<XPLMNavRef>(navaids.size() - 1);
}

std::vector<Navaid> navaids() { return state().navigation.navaids; }

XPLMNavRef add_generated_navaids(int count) {
    return guarded<XPLMNavRef>(XPLM_NAV_NOT_FOUND, [&] {
        auto& navaids = state().navigation.navaids;
        if (count <= 0) return XPLM_NAV_NOT_FOUND;
        const auto first = static_cast<XPLMNavRef>(navaids.size());
        navaids.reserve(navaids.size() + static_cast<std::size_t>(count));
        constexpr double kDegrees = 180.0 / 3.14159265358979323846;
        for (int i = 0; i < count; ++i) {
            const auto index = static_cast<std::uint64_t>(i);
            Navaid n;
            n.type = kGeneratedTypes[index % std::size(kGeneratedTypes)];
            n.id = "ZZ" + base36(static_cast<unsigned>(i));
            n.name = "GENERATED " + std::to_string(i);
            // Even over the sphere's area, not crowded at the poles.
            n.latitude = static_cast<float>(std::asin(2.0 * unit(mixed(2 * index)) - 1.0) * kDegrees);
            n.longitude = static_cast<float>(360.0 * unit(mixed(2 * index + 1)) - 180.0);
            if (n.type == xplm_Nav_NDB) n.frequency = 200 + static_cast<int>(index % 1500);
            if (n.type & (xplm_Nav_VOR | xplm_Nav_TACAN | xplm_Nav_DME))
                n.frequency = 10800 + static_cast<int>(index % 1000);
            navaids.push_back(std::move(n));
        }
        return first;
    });
}

bool add_procedure(const Procedure& procedure, std::string* error) {
    return guarded(false, [&] {
        detail::Navigation& nav = state().navigation;
        std::string why;
        std::optional<detail::StoredProcedure> stored = detail::resolve_procedure(nav.navaids, procedure, why);
        if (!stored) {
            if (error) *error = why;
            return false;
        }
        detail::store_procedure(nav, std::move(*stored));
        return true;
    });
}

std::vector<Procedure> procedures() {
    std::vector<Procedure> result;
    for (const detail::StoredProcedure& p : state().navigation.procedures) result.push_back(p.procedure);
    return result;
}

std::optional<XPLMNavType> parse_nav_type(const std::string& name) {
    for (const TypeName& t : kTypeNames) {
        if (name == t.name) return t.type;
    }
    return std::nullopt;
}

std::string nav_type_name(XPLMNavType type) {
    for (const TypeName& t : kTypeNames) {
        if (type == t.type) return t.name;
    }
    return "unknown";
}

}  // namespace simhost
