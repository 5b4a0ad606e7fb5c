#include "net/log_budget.h"

#include <algorithm>

namespace corvisk {

void LogBudget::refill(std::int64_t now_ns) {
    if (refilled_at_ns_ < 0 || now_ns < refilled_at_ns_) {
        refilled_at_ns_ = now_ns;
        return;
    }
    const double seconds = static_cast<double>(now_ns - refilled_at_ns_) / 1e9;
    tokens_ = std::min<double>(kBurstLines, tokens_ + seconds * kLinesPerSecond);
    refilled_at_ns_ = now_ns;
}

bool LogBudget::take(std::int64_t now_ns) {
    refill(now_ns);
    if (tokens_ < 1.0) return false;
    tokens_ -= 1.0;
    return true;
}

std::uint64_t LogBudget::take_suppressed_count() {
    const std::uint64_t count = suppressed_;
    suppressed_ = 0;
    return count;
}

}  // namespace corvisk
