// The fixed-size memories that keep network input from flooding the log.
#include <gtest/gtest.h>

#include <cstdint>

#include "net/log_budget.h"
#include "net/recent_addresses.h"

namespace corvisk {
namespace {

constexpr std::int64_t kSecond = 1'000'000'000;

TEST(LogBudget, BurstOfFiftyThenTenASecond) {
    LogBudget budget;
    const std::int64_t t0 = 5 * kSecond;
    int taken = 0;
    for (int i = 0; i < 200; ++i) taken += budget.take(t0);
    EXPECT_EQ(taken, 50);
    taken = 0;
    for (int i = 0; i < 200; ++i) taken += budget.take(t0 + kSecond);
    EXPECT_EQ(taken, 10) << "one second refills ten";
    taken = 0;
    for (int i = 0; i < 200; ++i) taken += budget.take(t0 + 100 * kSecond);
    EXPECT_EQ(taken, 50) << "a long quiet refills no more than the burst";
}

TEST(LogBudget, CountsWhatItHeldBack) {
    LogBudget budget;
    EXPECT_FALSE(budget.has_suppressed());
    budget.count_suppressed();
    budget.count_suppressed();
    EXPECT_EQ(budget.take_suppressed_count(), 2u);
    EXPECT_FALSE(budget.has_suppressed());
}

TEST(RecentAddresses, RemembersForAMinuteToSeventySeconds) {
    RecentAddresses recent;
    const std::int64_t t0 = 1 * kSecond;
    EXPECT_FALSE(recent.contains(0x0A000001, t0));
    recent.note(0x0A000001, t0);
    EXPECT_TRUE(recent.contains(0x0A000001, t0 + 59 * kSecond));
    EXPECT_FALSE(recent.contains(0x0A000001, t0 + 70 * kSecond));
    EXPECT_FALSE(recent.contains(0x0A000002, t0)) << "another address is not noted";
}

TEST(RecentAddresses, ManyAddressesInFixedMemoryWithFewFalseAlarms) {
    RecentAddresses recent;
    const std::int64_t t0 = 1 * kSecond;
    for (std::uint32_t a = 0; a < 5000; ++a) recent.note(0xC0000000u + a, t0);
    int remembered = 0;
    for (std::uint32_t a = 0; a < 5000; ++a) remembered += recent.contains(0xC0000000u + a, t0 + kSecond);
    EXPECT_EQ(remembered, 5000) << "no noted address is ever forgotten within the minute";
    int false_alarms = 0;
    for (std::uint32_t a = 0; a < 5000; ++a) false_alarms += recent.contains(0x0B000000u + a, t0 + kSecond);
    EXPECT_LT(false_alarms, 50);
}

}  // namespace
}  // namespace corvisk
