#pragma once
// The search for a route waypoint's navigation database entry, in pieces: the simulator's
// searches are linear over a database of X-Plane's size, so one waypoint may take several
// milliseconds and a whole route far more than a frame. Each step does one bounded piece (one
// database search, or one stretch of a walk through one kind's entries), so the caller can stop
// between steps and go on in a later tick.
#include <cstddef>
#include <utility>
#include <vector>

#include "flightplan/route_waypoint.h"
#include "xplm.h"

namespace corvisk {

// Entries of one kind read per step of a walk: about as long as one database search.
inline constexpr int kNavaidWalkStepEntries = 2048;

class NavaidSearch {
public:
    explicit NavaidSearch(RouteWaypoint waypoint);

    // One piece of the search; true once the answer is known (and from then on).
    bool step();
    bool done() const { return stage_ == Stage::done; }
    // The answer: the database entry of the route kinds nearest the waypoint whose identifier, once
    // normalised, is exactly the waypoint's; XPLM_NAV_NOT_FOUND when there is none (or not done).
    XPLMNavRef result() const { return done() ? best_.reference : XPLM_NAV_NOT_FOUND; }

    struct Candidate {
        XPLMNavRef reference = XPLM_NAV_NOT_FOUND;
        bool exact = false;     // its identifier, normalised, is the waypoint's
        double distance = 0.0;  // from the waypoint, in an order of great-circle distance
    };

private:
    enum class Stage { nearest_any, nearest_each_kind, walk, done };

    void consider(const Candidate& candidate);
    void finish() { stage_ = Stage::done; }
    void step_nearest_any();
    void step_nearest_each_kind();
    void step_walk();

    RouteWaypoint waypoint_;
    Stage stage_ = Stage::nearest_any;
    Candidate best_;                                         // the nearest exact entry so far
    std::size_t next_kind_ = 0;                              // nearest_each_kind: the next kind to ask
    std::vector<std::pair<XPLMNavType, double>> to_walk_;    // kinds whose nearest only contains the ID
    std::size_t walking_ = 0;                                // walk: index into to_walk_
    XPLMNavRef walk_next_ = XPLM_NAV_NOT_FOUND;              // walk: the next entry to read
    XPLMNavRef walk_last_ = XPLM_NAV_NOT_FOUND;              // walk: the kind's last entry
};

}  // namespace corvisk
