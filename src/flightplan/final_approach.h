#pragma once
// "corvisk.sim.setup_final": places the aircraft on a final approach.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/clock.h"
#include "core/geo.h"
#include "core/position_bindings.h"
#include "flightplan/final_approach_bindings.h"
#include "json/field_reader.h"
#include "net/command_route.h"
#include "net/network.h"

namespace corvisk {

inline constexpr std::string_view kSetupFinalTypeTexts[] = {"corvisk.sim.setup_final", "CorviskSetupFinal",
                                                            "setup_final"};

// ---- The pure part: the message read into what to place and write ----

struct FinalApproachPlan {
    GeoPoint position;
    double altitude_ft = 0.0;   // MSL, as shown
    double altitude_m = 0.0;    // MSL, as written
    double height_ft = 0.0;     // above the threshold, as shown
    double glide_path_deg = 0.0;  // as sent (shown)
    double heading_deg = 0.0;   // true, [0, 360)
    double speed_kt = 0.0;      // as sent (shown)
    double speed_mps = 0.0;     // at least 0
    double pitch_deg = 0.0;
    double bank_deg = 0.0;
    double velocity_x = 0.0;    // OpenGL axes: east
    double velocity_z = 0.0;    // OpenGL axes: south
    double flaps = 0.0;         // 0..1
    bool gear_down = true;
    bool parking_brake = false;
    bool paused = false;
};

struct FinalApproachRejection {
    std::string_view detail;
};

// `current_elevation_ft` stands in for a threshold elevation the app does not send.
std::variant<FinalApproachPlan, FinalApproachRejection> read_final_approach(TextView message,
                                                                            double current_elevation_ft);

// The log line and acknowledgement detail, given how many writes (the placement included) took.
std::string final_approach_summary(const FinalApproachPlan& plan, int writes);

// ---- The thin part: places the aircraft, writes its state, logs and answers ----

// X-Plane places the aircraft a few frames after the request (once the scenery there is loaded)
// and re-initialises it then, which would undo any state written before: the state asked for
// waits until the aircraft is at the placed position, at most 10 s.
inline constexpr std::int64_t kPlacementWaitNs = 10'000'000'000;
struct PendingFinalApproach {
    FinalApproachPlan plan;
    std::int64_t queued_ns = 0;
    // Already at the placed point when asked: the placement cannot be seen to take effect, so the
    // state is written after a second, by when X-Plane has long re-initialised the aircraft.
    bool started_there = false;
};
inline constexpr std::int64_t kAlreadyThereWaitNs = 1'000'000'000;

struct FinalApproachContext {
    const PositionBindings& position;
    const FinalApproachBindings& bindings;
    Network& network;
    std::optional<PendingFinalApproach>& pending;
    const MonotonicClock& clock;
};

// Places the aircraft and queues its state; the acknowledgement's count is the writes queued.
void handle_setup_final(const CommandRequest& request, FinalApproachContext& context);

// Each tick: writes the queued state once the placement has taken effect, or drops it (with a log
// line) when it has not within 10 s.
void final_approach_tick(FinalApproachContext& context);

}  // namespace corvisk
