// The navigation database (empty unless a test adds navaids) and the six FMS flight plans.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "state.h"

using simhost::FmsEntry;
using simhost::Navaid;
using simhost::detail::FmsPlan;
using simhost::detail::guarded;
using simhost::detail::guarded_void;
using simhost::detail::state;

namespace {

constexpr std::size_t kIdBuffer = 32;
constexpr std::size_t kNameBuffer = 256;

// The plan, or nullptr for a plan number the aircraft lacks (such calls have no effect).
FmsPlan* plan_of(XPLMNavFlightPlan plan) {
    if (plan < xplm_Fpl_Pilot_Primary || plan > xplm_Fpl_CoPilot_Temporary) return nullptr;
    return &state().fms[static_cast<std::size_t>(plan)];
}

const Navaid* navaid_of(XPLMNavRef ref) {
    const auto& navaids = state().navaids;
    if (ref < 0 || static_cast<std::size_t>(ref) >= navaids.size()) return nullptr;
    return &navaids[static_cast<std::size_t>(ref)];
}

void copy_text(char* out, const std::string& text, std::size_t buffer) {
    if (!out) return;
    const std::size_t n = std::min(text.size(), buffer - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

double distance_rad(double lat1, double lon1, double lat2, double lon2) {
    constexpr double kDeg = 3.14159265358979323846 / 180.0;
    const double dlat = (lat2 - lat1) * kDeg;
    const double dlon = (lon2 - lon1) * kDeg;
    const double a = std::sin(dlat / 2) * std::sin(dlat / 2) +
                     std::cos(lat1 * kDeg) * std::cos(lat2 * kDeg) * std::sin(dlon / 2) * std::sin(dlon / 2);
    return 2.0 * std::atan2(std::sqrt(a), std::sqrt(std::max(0.0, 1.0 - a)));
}

// Sets entry `index` of `plan`: an index one past the end appends, as the FMS fills in order.
void put_entry(XPLMNavFlightPlan plan_number, int index, const FmsEntry& entry) {
    FmsPlan* plan = plan_of(plan_number);
    if (!plan || index < 0 || index >= simhost::kFmsMaxEntries) return;
    const auto count = static_cast<int>(plan->entries.size());
    if (index < count) {
        plan->entries[static_cast<std::size_t>(index)] = entry;
    } else if (index == count) {
        plan->entries.push_back(entry);
    }
}

bool valid_index(const FmsPlan* plan, int index) {
    return plan && index >= 0 && index < static_cast<int>(plan->entries.size());
}

}  // namespace

extern "C" {

XPLM_API XPLMNavRef XPLMFindNavAid(const char* inNameFragment, const char* inIDFragment, float* inLat, float* inLon,
                                   int* inFrequency, XPLMNavType inType) {
    return guarded<XPLMNavRef>(XPLM_NAV_NOT_FOUND, [&] {
        const auto& navaids = state().navaids;
        const bool near_point = inLat && inLon;
        XPLMNavRef found = XPLM_NAV_NOT_FOUND;
        double best = 0.0;
        for (std::size_t i = 0; i < navaids.size(); ++i) {
            const Navaid& n = navaids[i];
            if ((n.type & inType) == 0) continue;
            if (inNameFragment && n.name.find(inNameFragment) == std::string::npos) continue;
            if (inIDFragment && n.id.find(inIDFragment) == std::string::npos) continue;
            if (inFrequency && n.frequency != *inFrequency) continue;
            if (near_point) {
                const double d = distance_rad(*inLat, *inLon, n.latitude, n.longitude);
                if (found != XPLM_NAV_NOT_FOUND && d >= best) continue;
                best = d;
            }
            found = static_cast<XPLMNavRef>(i);  // without a point: the last one found wins
        }
        return found;
    });
}

XPLM_API void XPLMGetNavAidInfo(XPLMNavRef inRef, XPLMNavType* outType, float* outLatitude, float* outLongitude,
                                float* outHeight, int* outFrequency, float* outHeading, char* outID, char* outName,
                                char* outReg) {
    guarded_void([&] {
        const Navaid* n = navaid_of(inRef);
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
        if (outReg) *outReg = n->in_local_region ? 1 : 0;
    });
}

XPLM_API int XPLMCountFMSFlightPlanEntries(XPLMNavFlightPlan inFlightPlan) {
    return guarded(0, [&] {
        const FmsPlan* plan = plan_of(inFlightPlan);
        return plan ? static_cast<int>(plan->entries.size()) : 0;
    });
}

XPLM_API int XPLMGetDisplayedFMSFlightPlanEntry(XPLMNavFlightPlan inFlightPlan) {
    return guarded(0, [&] {
        const FmsPlan* plan = plan_of(inFlightPlan);
        return plan ? plan->displayed : 0;
    });
}

XPLM_API int XPLMGetDestinationFMSFlightPlanEntry(XPLMNavFlightPlan inFlightPlan) {
    return guarded(0, [&] {
        const FmsPlan* plan = plan_of(inFlightPlan);
        return plan ? plan->destination : 0;
    });
}

XPLM_API void XPLMSetDisplayedFMSFlightPlanEntry(XPLMNavFlightPlan inFlightPlan, int inIndex) {
    guarded_void([&] {
        FmsPlan* plan = plan_of(inFlightPlan);
        if (valid_index(plan, inIndex)) plan->displayed = inIndex;
    });
}

XPLM_API void XPLMSetDestinationFMSFlightPlanEntry(XPLMNavFlightPlan inFlightPlan, int inIndex) {
    guarded_void([&] {
        FmsPlan* plan = plan_of(inFlightPlan);
        if (valid_index(plan, inIndex)) plan->destination = inIndex;
    });
}

XPLM_API void XPLMSetDirectToFMSFlightPlanEntry(XPLMNavFlightPlan inFlightPlan, int inIndex) {
    guarded_void([&] {
        FmsPlan* plan = plan_of(inFlightPlan);
        if (!valid_index(plan, inIndex)) return;
        // Direct-to makes the entry the active leg's destination.
        plan->direct_to = inIndex;
        plan->destination = inIndex;
    });
}

XPLM_API void XPLMGetFMSFlightPlanEntryInfo(XPLMNavFlightPlan inFlightPlan, int inIndex, XPLMNavType* outType,
                                            char* outID, XPLMNavRef* outRef, int* outAltitude, float* outLat,
                                            float* outLon) {
    guarded_void([&] {
        const FmsPlan* plan = plan_of(inFlightPlan);
        if (!valid_index(plan, inIndex)) return;
        const FmsEntry& e = plan->entries[static_cast<std::size_t>(inIndex)];
        if (outType) *outType = e.type;
        copy_text(outID, e.id, kIdBuffer);
        if (outRef) *outRef = e.ref;
        if (outAltitude) *outAltitude = e.altitude_ft;
        if (outLat) *outLat = e.latitude;
        if (outLon) *outLon = e.longitude;
    });
}

XPLM_API void XPLMSetFMSFlightPlanEntryInfo(XPLMNavFlightPlan inFlightPlan, int inIndex, XPLMNavRef inRef,
                                            int inAltitude) {
    guarded_void([&] {
        const Navaid* n = navaid_of(inRef);
        if (!n) return;
        put_entry(inFlightPlan, inIndex, FmsEntry{n->type, n->id, inRef, inAltitude, n->latitude, n->longitude});
    });
}

XPLM_API void XPLMSetFMSFlightPlanEntryLatLon(XPLMNavFlightPlan inFlightPlan, int inIndex, float inLat, float inLon,
                                              int inAltitude) {
    guarded_void([&] {
        put_entry(inFlightPlan, inIndex,
                  FmsEntry{xplm_Nav_LatLon, std::string(), XPLM_NAV_NOT_FOUND, inAltitude, inLat, inLon});
    });
}

XPLM_API void XPLMSetFMSFlightPlanEntryLatLonWithId(XPLMNavFlightPlan inFlightPlan, int inIndex, float inLat,
                                                    float inLon, int inAltitude, const char* inId,
                                                    unsigned int inIdLength) {
    guarded_void([&] {
        std::string id;
        if (inId) id.assign(inId, strnlen(inId, inIdLength));
        put_entry(inFlightPlan, inIndex, FmsEntry{xplm_Nav_LatLon, id, XPLM_NAV_NOT_FOUND, inAltitude, inLat, inLon});
    });
}

XPLM_API void XPLMClearFMSFlightPlanEntry(XPLMNavFlightPlan inFlightPlan, int inIndex) {
    guarded_void([&] {
        FmsPlan* plan = plan_of(inFlightPlan);
        if (!valid_index(plan, inIndex)) return;
        plan->entries.erase(plan->entries.begin() + inIndex);
        // Later entries move up by one; indices pointing at or past the end fall back to the last.
        const int last = std::max(0, static_cast<int>(plan->entries.size()) - 1);
        for (int* index : {&plan->displayed, &plan->destination}) {
            if (*index > inIndex) --*index;
            *index = std::min(*index, last);
        }
        if (plan->direct_to == inIndex) {
            plan->direct_to = -1;
        } else if (plan->direct_to > inIndex) {
            --plan->direct_to;
        }
    });
}

XPLM_API void XPLMLoadFMSFlightPlan(int inDevice, const char* inBuffer, unsigned int inBufferLen) {
    guarded_void([&] {
        (void)inDevice;
        if (!inBuffer) return;
        state().fms_loaded.emplace_back(inBuffer, inBufferLen);
        state().fms_saved_override.reset();
    });
}

XPLM_API unsigned int XPLMSaveFMSFlightPlan(int inDevice, char* inBuffer, unsigned int inBufferLen) {
    return guarded(0u, [&] {
        (void)inDevice;
        const simhost::detail::State& s = state();
        static const std::string empty;
        const std::string& text =
            s.fms_saved_override ? *s.fms_saved_override : (s.fms_loaded.empty() ? empty : s.fms_loaded.back());
        if (inBuffer && inBufferLen > 0) copy_text(inBuffer, text, inBufferLen);
        return static_cast<unsigned int>(text.size());
    });
}

}  // extern "C"

namespace simhost {

XPLMNavRef add_navaid(const Navaid& navaid) {
    auto& navaids = state().navaids;
    navaids.push_back(navaid);
    return static_cast<XPLMNavRef>(navaids.size() - 1);
}

std::vector<FmsEntry> fms_entries(XPLMNavFlightPlan plan) {
    const detail::FmsPlan* p = plan_of(plan);
    return p ? p->entries : std::vector<FmsEntry>();
}

void set_fms_entries(XPLMNavFlightPlan plan, const std::vector<FmsEntry>& entries) {
    detail::FmsPlan* p = plan_of(plan);
    if (!p) return;
    p->entries.assign(entries.begin(), entries.begin() + std::min<std::size_t>(entries.size(), kFmsMaxEntries));
    p->displayed = 0;
    p->destination = 0;
    p->direct_to = -1;
}

int fms_direct_to_entry(XPLMNavFlightPlan plan) {
    const detail::FmsPlan* p = plan_of(plan);
    return p ? p->direct_to : -1;
}

const std::vector<std::string>& fms_loaded_texts() { return state().fms_loaded; }

void set_fms_saved_text(const std::string& text) { state().fms_saved_override = text; }

}  // namespace simhost
