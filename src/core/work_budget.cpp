#include "core/work_budget.h"

#include <limits>

#include "platform/clock.h"

namespace corvisk {

WorkBudget WorkBudget::starting_now(std::int64_t allowance_ns) {
    return WorkBudget(platform::steady_now_ns() + allowance_ns);
}

WorkBudget WorkBudget::unlimited() { return WorkBudget(std::numeric_limits<std::int64_t>::max()); }

bool WorkBudget::spent() const {
    return deadline_ns_ != std::numeric_limits<std::int64_t>::max() && platform::steady_now_ns() >= deadline_ns_;
}

}  // namespace corvisk
