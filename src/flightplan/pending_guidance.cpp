#include "flightplan/pending_guidance.h"

#include <algorithm>
#include <utility>

#include "core/log.h"
#include "flightplan/fms_matching.h"

namespace corvisk {
namespace {

constexpr XPLMNavFlightPlan kSearchOrder[] = {xplm_Fpl_Pilot_Approach, xplm_Fpl_Pilot_Primary};

// The first plan, in search order, with an entry for `target` at `lowest_index` or later.
std::optional<std::pair<XPLMNavFlightPlan, int>> find_in_plans(const FmsApi& fms, const RouteWaypoint& target,
                                                               int lowest_index) {
    for (const XPLMNavFlightPlan plan : kSearchOrder) {
        const int index = find_fms_entry(fms, plan, target);
        if (index >= lowest_index) return std::make_pair(plan, index);
    }
    return std::nullopt;
}

}  // namespace

PendingGuidance make_pending_guidance(std::optional<RouteWaypoint> direct_to, std::optional<RouteWaypoint> active_leg,
                                      std::vector<AltitudeConstraint> constraints, std::int64_t now_ns) {
    PendingGuidance pending;
    pending.direct_to_target = std::move(direct_to);
    pending.active_leg_target = std::move(active_leg);
    pending.constraint_applied.assign(constraints.size(), false);
    pending.constraints = std::move(constraints);
    pending.not_before_ns = now_ns + kPendingGuidanceDelayNs;
    pending.give_up_ns = now_ns + kPendingGuidanceGiveUpNs;
    return pending;
}

std::string pending_guidance_shortfall(const PendingGuidance& pending) {
    std::string reason;
    if (pending.direct_to_target) {
        reason = "direct-to " + pending.direct_to_target->identifier + " was not available in the simulator procedure plan";
    } else if (pending.active_leg_target) {
        reason = "active leg to " + pending.active_leg_target->identifier +
                 " was not available in the simulator procedure plan";
    } else {
        const auto missing = std::count(pending.constraint_applied.begin(), pending.constraint_applied.end(), false);
        if (missing == 0) return {};
        reason = std::to_string(missing) + " published altitude constraint" + (missing == 1 ? " was" : "s were") +
                 " not exposed by the simulator procedure plan";
    }
    return "Procedure import completed, but " + reason + ".";
}

void resolve_pending_guidance(std::optional<PendingGuidance>& pending, const FmsApi& fms, std::int64_t now_ns) {
    if (!pending || now_ns < pending->not_before_ns) return;
    PendingGuidance& p = *pending;

    if (p.direct_to_target) {
        if (const auto found = find_in_plans(fms, *p.direct_to_target, 0)) {
            fms.set_direct_to_entry(found->first, found->second);
            fms.set_displayed_entry(found->first, found->second);
            log_message("Activated simulator direct-to " + p.direct_to_target->identifier + " after procedure import.");
            p.direct_to_target.reset();
        }
    }
    if (p.active_leg_target) {
        // Index 0 begins the plan: no leg ends there.
        if (const auto found = find_in_plans(fms, *p.active_leg_target, 1)) {
            fms.set_destination_entry(found->first, found->second);
            fms.set_displayed_entry(found->first, found->second);
            log_message("Restored simulator active leg to " + p.active_leg_target->identifier +
                        " after procedure import.");
            p.active_leg_target.reset();
        }
    }
    const bool constraints_left =
        std::find(p.constraint_applied.begin(), p.constraint_applied.end(), false) != p.constraint_applied.end();
    if (constraints_left) {
        // Each plan is read once per attempt, not once per target: up to 100 targets would
        // otherwise walk both plans a hundred times on every frame of the retries.
        const std::vector<PlanEntry> approach_plan = read_plan_entries(fms, xplm_Fpl_Pilot_Approach);
        const std::vector<PlanEntry> primary_plan = read_plan_entries(fms, xplm_Fpl_Pilot_Primary);
        for (std::size_t k = 0; k < p.constraints.size(); ++k) {
            if (p.constraint_applied[k]) continue;
            // Both plans are written: the procedure's fixes may stand in either, or both.
            const int written =
                apply_altitude_constraint(fms, xplm_Fpl_Pilot_Approach, approach_plan, p.constraints[k]) +
                apply_altitude_constraint(fms, xplm_Fpl_Pilot_Primary, primary_plan, p.constraints[k]);
            if (written > 0) p.constraint_applied[k] = true;
        }
    }

    const bool all_applied = std::all_of(p.constraint_applied.begin(), p.constraint_applied.end(), [](bool b) { return b; });
    if (!p.direct_to_target && !p.active_leg_target && all_applied) {
        pending.reset();
        return;
    }
    if (now_ns < p.give_up_ns) return;
    log_message(pending_guidance_shortfall(p));
    pending.reset();
}

}  // namespace corvisk
