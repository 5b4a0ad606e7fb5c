#pragma once
#include <cstdint>

namespace corvisk {

// One budget for every log line that network input causes: generous enough that ordinary use never
// meets it (bursts of up to 50 lines, 10 a second sustained), so a flood of datagrams cannot flood
// the simulator's log. Lines beyond it are counted, and one line says how many were suppressed.
class LogBudget {
public:
    static constexpr int kBurstLines = 50;
    static constexpr int kLinesPerSecond = 10;

    // Whether one more line may be logged now (and takes its share of the budget if so).
    bool take(std::int64_t now_ns);
    // Counts a line that was not logged.
    void count_suppressed() { ++suppressed_; }
    // How many lines were suppressed since the last report, and forgets them.
    std::uint64_t take_suppressed_count();
    bool has_suppressed() const { return suppressed_ > 0; }

private:
    void refill(std::int64_t now_ns);

    double tokens_ = kBurstLines;
    std::int64_t refilled_at_ns_ = -1;
    std::uint64_t suppressed_ = 0;
};

}  // namespace corvisk
