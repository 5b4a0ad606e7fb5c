// The six FMS flight plans, flight plan texts in and out, and the delivery of loaded procedures.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "navigation.h"
#include "violations.h"

using simhost::FmsEntry;
using simhost::Navaid;
using simhost::detail::FmsPlan;
using simhost::detail::guarded;
using simhost::detail::guarded_void;
using simhost::detail::Navigation;
using simhost::detail::state;

namespace {

// The SDK asks for FMS entry ID buffers of at least 256 characters.
constexpr std::size_t kFmsIdBuffer = 256;
// A text's entry takes the database reference of an entry of its identifier and type this close
// to the position it gives: same-named navaids are far apart, and positions from another data
// source or cycle differ by far less.
constexpr double kReferenceToleranceNm = 1.0;

// Marks a plan changed: its entries' references read as not found for a while.
void changed(FmsPlan& plan) { plan.references_from_ns = state().clock_ns + simhost::kFmsReferenceDelayNs; }

// The plan, or nullptr for a plan number the aircraft lacks (such calls have no effect).
FmsPlan* plan_of(XPLMNavFlightPlan plan) {
    if (plan < xplm_Fpl_Pilot_Primary || plan > xplm_Fpl_CoPilot_Temporary) return nullptr;
    return &state().navigation.fms[static_cast<std::size_t>(plan)];
}

void copy_text(char* out, const std::string& text, std::size_t buffer) {
    if (!out) return;
    const std::size_t n = std::min(text.size(), buffer - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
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
    } else {
        return;
    }
    changed(*plan);
}

// The text's destination airport stays the plan's destination, in the entries or not, until its
// entry leaves plan 0.
void forget_destination_airport(const FmsEntry& leaving) {
    simhost::detail::LoadedPlan& loaded = state().navigation.loaded;
    if (leaving.type != xplm_Nav_Airport || leaving.id != loaded.destination) return;
    loaded.destination.clear();
    loaded.destination_runway.clear();
}

bool valid_index(const FmsPlan* plan, int index) {
    return plan && index >= 0 && index < static_cast<int>(plan->entries.size());
}

// An entry of plan 0 about to be overwritten by another: the destination airport leaves with it.
void replacing_destination_airport(XPLMNavFlightPlan plan_number, int index, XPLMNavType type, const std::string& id) {
    FmsPlan* plan = plan_of(plan_number);
    if (plan_number != xplm_Fpl_Pilot_Primary || !valid_index(plan, index)) return;
    const FmsEntry& old = plan->entries[static_cast<std::size_t>(index)];
    if (old.type != type || old.id != id) forget_destination_airport(old);
}

FmsEntry entry_of(XPLMNavRef ref, const Navaid& n, int altitude) {
    return FmsEntry{n.type, n.id, ref, altitude, n.latitude, n.longitude};
}

// A text's line as a plan entry, with the database reference it names when there is one.
FmsEntry entry_of(const Navigation& nav, const simhost::detail::FlightPlanLine& line) {
    const XPLMNavType type = simhost::detail::nav_type_of_code(line.code);
    FmsEntry entry{type,
                   line.id,
                   XPLM_NAV_NOT_FOUND,
                   static_cast<int>(std::lround(line.altitude_ft)),
                   static_cast<float>(line.latitude),
                   static_cast<float>(line.longitude)};
    if (type == xplm_Nav_LatLon) return entry;
    // A VOR line also names a TACAN: the format has no code of its own for one.
    const XPLMNavType candidates = type == xplm_Nav_VOR ? (xplm_Nav_VOR | xplm_Nav_TACAN) : type;
    entry.ref = simhost::detail::nearest_with_id(nav.navaids, line.id, candidates, line.latitude, line.longitude,
                                                 kReferenceToleranceNm);
    if (entry.ref != XPLM_NAV_NOT_FOUND) entry.type = nav.navaids[static_cast<std::size_t>(entry.ref)].type;
    return entry;
}

const simhost::detail::StoredProcedure* find_procedure(const Navigation& nav,
                                                       const simhost::detail::FlightPlanText& text) {
    if (text.approach.empty() || !text.destination_is_airport) return nullptr;
    for (const simhost::detail::StoredProcedure& p : nav.procedures) {
        const simhost::Procedure& q = p.procedure;
        if (q.airport == text.destination && q.name == text.approach && q.runway == text.destination_runway &&
            q.transition == text.approach_transition) {
            return &p;
        }
    }
    return nullptr;
}

// The legs arrive: plan 2 is replaced by them; in plan 0 they go before the last (destination)
// entry, as many as fit, and the plan's indexes stay with their entries.
void deliver(Navigation& nav, const std::vector<FmsEntry>& legs) {
    if (nav.procedure_plan == xplm_Fpl_Pilot_Approach) {
        FmsPlan& plan = nav.fms[xplm_Fpl_Pilot_Approach];
        plan = FmsPlan{};
        plan.entries.assign(legs.begin(), legs.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(
                                                             legs.size(), simhost::kFmsMaxEntries)));
        changed(plan);
        return;
    }
    FmsPlan& plan = nav.fms[xplm_Fpl_Pilot_Primary];
    const int at = std::max(0, static_cast<int>(plan.entries.size()) - 1);
    const int room = simhost::kFmsMaxEntries - static_cast<int>(plan.entries.size());
    const int n = std::min(static_cast<int>(legs.size()), room);
    if (n <= 0) return;
    plan.entries.insert(plan.entries.begin() + at, legs.begin(), legs.begin() + n);
    changed(plan);
    if (plan.entries.size() == static_cast<std::size_t>(n)) return;  // the plan was empty
    for (int* index : {&plan.displayed, &plan.destination, &plan.direct_to}) {
        if (*index >= at) *index += n;
    }
}

// Reads a well-formed text into plan 0 and starts its procedure on its way, if it names one.
void read_flight_plan(Navigation& nav, const simhost::detail::FlightPlanText& text) {
    FmsPlan& plan = nav.fms[xplm_Fpl_Pilot_Primary];
    plan = FmsPlan{};
    for (const simhost::detail::FlightPlanLine& line : text.entries) plan.entries.push_back(entry_of(nav, line));
    changed(plan);
    // The FMS flies from the departure to the next entry.
    plan.destination = plan.entries.size() > 1 ? 1 : 0;

    nav.loaded = simhost::detail::LoadedPlan{};
    nav.loaded.cycle = text.cycle;
    if (text.departure_is_airport) {
        nav.loaded.departure = text.departure;
        nav.loaded.departure_runway = text.departure_runway;
    }
    if (text.destination_is_airport) {
        nav.loaded.destination = text.destination;
        nav.loaded.destination_runway = text.destination_runway;
    }
    nav.pending.reset();
    // The old plan's approach goes with it.
    if (nav.procedure_plan == xplm_Fpl_Pilot_Approach) {
        nav.fms[xplm_Fpl_Pilot_Approach] = FmsPlan{};
        changed(nav.fms[xplm_Fpl_Pilot_Approach]);
    }

    const simhost::detail::StoredProcedure* procedure = find_procedure(nav, text);
    if (!procedure) return;
    nav.loaded.procedure = procedure->procedure;
    simhost::detail::PendingProcedure pending;
    for (XPLMNavRef ref : procedure->legs) {
        pending.legs.push_back(entry_of(ref, nav.navaids[static_cast<std::size_t>(ref)], 0));
    }
    if (nav.procedure_delay == 0) {
        deliver(nav, pending.legs);
        return;
    }
    pending.due_tick = state().ticks + nav.procedure_delay;
    nav.pending = std::move(pending);
}

}  // namespace

namespace simhost::detail {

void deliver_due_procedure(State& s) {
    guarded_void([&] {
        Navigation& nav = s.navigation;
        if (!nav.pending || s.ticks < nav.pending->due_tick) return;
        const std::vector<FmsEntry> legs = std::move(nav.pending->legs);
        nav.pending.reset();
        deliver(nav, legs);
    });
}

}  // namespace simhost::detail

extern "C" {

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
        copy_text(outID, e.id, kFmsIdBuffer);
        // The SDK: the reference is looked up asynchronously and may read as not found for up to
        // a second after the plan changes; everything else is there at once.
        if (outRef) *outRef = state().clock_ns < plan->references_from_ns ? XPLM_NAV_NOT_FOUND : e.ref;
        if (outAltitude) *outAltitude = e.altitude_ft;
        if (outLat) *outLat = e.latitude;
        if (outLon) *outLon = e.longitude;
    });
}

XPLM_API void XPLMSetFMSFlightPlanEntryInfo(XPLMNavFlightPlan inFlightPlan, int inIndex, XPLMNavRef inRef,
                                            int inAltitude) {
    guarded_void([&] {
        const Navaid* n = simhost::detail::navaid_of(inRef);
        // The SDK: airports, fixes, and of the radio beacons only VORs, NDBs and TACANs.
        if (!n || (n->type & simhost::detail::kFmsNavTypes) == 0) return;
        replacing_destination_airport(inFlightPlan, inIndex, n->type, n->id);
        put_entry(inFlightPlan, inIndex, entry_of(inRef, *n, inAltitude));
    });
}

XPLM_API void XPLMSetFMSFlightPlanEntryLatLon(XPLMNavFlightPlan inFlightPlan, int inIndex, float inLat, float inLon,
                                              int inAltitude) {
    guarded_void([&] {
        if (!simhost::detail::check_position("XPLMSetFMSFlightPlanEntryLatLon", inLat, inLon)) return;
        replacing_destination_airport(inFlightPlan, inIndex, xplm_Nav_LatLon, std::string());
        put_entry(inFlightPlan, inIndex,
                  FmsEntry{xplm_Nav_LatLon, std::string(), XPLM_NAV_NOT_FOUND, inAltitude, inLat, inLon});
    });
}

XPLM_API void XPLMSetFMSFlightPlanEntryLatLonWithId(XPLMNavFlightPlan inFlightPlan, int inIndex, float inLat,
                                                    float inLon, int inAltitude, const char* inId,
                                                    unsigned int inIdLength) {
    guarded_void([&] {
        if (!simhost::detail::check_position("XPLMSetFMSFlightPlanEntryLatLonWithId", inLat, inLon)) return;
        std::string id;
        if (inId) id.assign(inId, strnlen(inId, std::min<std::size_t>(inIdLength, kFmsIdBuffer - 1)));
        replacing_destination_airport(inFlightPlan, inIndex, xplm_Nav_LatLon, id);
        put_entry(inFlightPlan, inIndex, FmsEntry{xplm_Nav_LatLon, id, XPLM_NAV_NOT_FOUND, inAltitude, inLat, inLon});
    });
}

XPLM_API void XPLMClearFMSFlightPlanEntry(XPLMNavFlightPlan inFlightPlan, int inIndex) {
    guarded_void([&] {
        FmsPlan* plan = plan_of(inFlightPlan);
        if (!valid_index(plan, inIndex)) return;
        const bool primary = plan == plan_of(xplm_Fpl_Pilot_Primary);
        if (primary) forget_destination_airport(plan->entries[static_cast<std::size_t>(inIndex)]);
        plan->entries.erase(plan->entries.begin() + inIndex);
        changed(*plan);
        // An emptied plan has no destination left to fly an approach to.
        if (primary && plan->entries.empty()) {
            state().navigation.loaded.destination.clear();
            state().navigation.loaded.destination_runway.clear();
        }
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
        Navigation& nav = state().navigation;
        // The length is what counts: the text need not be terminated, and may hold any bytes.
        const std::string text = inBuffer ? std::string(inBuffer, inBufferLen) : std::string();
        nav.loaded_texts.push_back(text);
        nav.saved_override.reset();
        if (inDevice != 0) {
            nav.load_error = "only the pilot-side unit (device 0) is modelled";
            return;
        }
        std::string error;
        std::optional<simhost::detail::FlightPlanText> plan = simhost::detail::parse_flight_plan(text, error);
        if (!plan) {
            // Refused whole: plan 0, its procedure and one still on its way stay as they were.
            nav.load_error = error;
            return;
        }
        nav.load_error.clear();
        read_flight_plan(nav, *plan);
    });
}

XPLM_API unsigned int XPLMSaveFMSFlightPlan(int inDevice, char* inBuffer, unsigned int inBufferLen) {
    return guarded(0u, [&] {
        if (inDevice != 0) return 0u;
        const std::string text = simhost::fms_saved_text();
        // The SDK: the answer counts the terminator; a buffer too small gets its full length in
        // characters and no terminator.
        const std::size_t needed = text.size() + 1;
        if (inBuffer && inBufferLen > 0) {
            if (needed <= inBufferLen) {
                std::memcpy(inBuffer, text.c_str(), needed);
            } else {
                std::memcpy(inBuffer, text.data(), inBufferLen);
            }
        }
        return static_cast<unsigned int>(needed);
    });
}

}  // extern "C"

namespace simhost {

std::vector<FmsEntry> fms_entries(XPLMNavFlightPlan plan) {
    const FmsPlan* p = plan_of(plan);
    return p ? p->entries : std::vector<FmsEntry>();
}

void set_fms_entries(XPLMNavFlightPlan plan, const std::vector<FmsEntry>& entries) {
    FmsPlan* p = plan_of(plan);
    if (!p) return;
    p->entries.assign(entries.begin(), entries.begin() + std::min<std::size_t>(entries.size(), kFmsMaxEntries));
    // A plan the host sets is one X-Plane has long since looked up.
    p->references_from_ns = 0;
    p->displayed = 0;
    p->destination = 0;
    p->direct_to = -1;
}

int fms_direct_to_entry(XPLMNavFlightPlan plan) {
    const FmsPlan* p = plan_of(plan);
    return p ? p->direct_to : -1;
}

int fms_displayed_entry(XPLMNavFlightPlan plan) { return XPLMGetDisplayedFMSFlightPlanEntry(plan); }

int fms_destination_entry(XPLMNavFlightPlan plan) { return XPLMGetDestinationFMSFlightPlanEntry(plan); }

const std::vector<std::string>& fms_loaded_texts() { return state().navigation.loaded_texts; }

std::string fms_load_error() { return state().navigation.load_error; }

std::optional<Procedure> fms_accepted_procedure() {
    const Navigation& nav = state().navigation;
    const Procedure* p = detail::accepted_procedure(nav.fms[xplm_Fpl_Pilot_Primary], nav.loaded);
    return p ? std::optional<Procedure>(*p) : std::nullopt;
}

bool fms_procedure_pending() { return state().navigation.pending.has_value(); }

bool set_procedure_plan(XPLMNavFlightPlan plan) {
    if (plan != xplm_Fpl_Pilot_Primary && plan != xplm_Fpl_Pilot_Approach) return false;
    state().navigation.procedure_plan = plan;
    return true;
}

bool set_procedure_delay(int calls) {
    if (calls < 0) return false;
    state().navigation.procedure_delay = calls;
    return true;
}

std::string fms_saved_text() {
    return guarded(std::string(), [] {
        const Navigation& nav = state().navigation;
        if (nav.saved_override) return *nav.saved_override;
        return detail::render_flight_plan(nav.fms[xplm_Fpl_Pilot_Primary], nav.loaded);
    });
}

void set_fms_saved_text(const std::string& text) { state().navigation.saved_override = text; }

}  // namespace simhost
