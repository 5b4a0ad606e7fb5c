#pragma once
// How much of the main thread one piece of resumable work may take in this tick. Measured on the
// real steady clock, never the simulator's: it is the frame time the pilot sees that is spent.
#include <cstdint>

namespace corvisk {

class WorkBudget {
public:
    // Spent once `allowance_ns` of real time has passed from now.
    static WorkBudget starting_now(std::int64_t allowance_ns);
    // Never spent: the work runs to its end in one go.
    static WorkBudget unlimited();

    bool spent() const;

private:
    explicit WorkBudget(std::int64_t deadline_ns) : deadline_ns_(deadline_ns) {}
    std::int64_t deadline_ns_;
};

}  // namespace corvisk
