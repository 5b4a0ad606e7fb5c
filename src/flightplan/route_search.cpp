#include "flightplan/route_search.h"

namespace corvisk {

bool RouteSearch::advance(const std::vector<RouteWaypoint>& route, const WorkBudget& budget) {
    while (references_.size() < route.size()) {
        if (!current_) current_.emplace(route[references_.size()]);
        const bool found = current_->step();
        if (found) {
            references_.push_back(current_->result());
            current_.reset();
        }
        if (budget.spent()) break;
    }
    return references_.size() == route.size();
}

}  // namespace corvisk
