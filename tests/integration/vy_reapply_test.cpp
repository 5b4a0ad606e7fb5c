#include "guidance/vy_reapply.h"

#include <gmock/gmock.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "guidance/flight_guidance.h"
#include "plugin_fixture.h"

namespace corvisk::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char* kSpeedDial = "sim/cockpit2/autopilot/airspeed_dial_kts";
constexpr const char* kMagpsi = "sim/flightmodel/position/mag_psi";
constexpr std::int64_t kDelayNs = 300'000'000;

std::string flc_at(int kias) {
    return R"({"type":"corvisk.sim.set_flight_guidance","altitudePreselectFt":9500,"targetSpeedKias":)" +
           std::to_string(kias) + R"(,"verticalMode":"flc"})";
}

class VyReapplyTest : public PluginTest {
protected:
    void start_plugin() {
        write_loopback_config();
        start();
    }

    // Accepts a flight guidance command and stands in for the autopilot, which moves the speed
    // bug during the FLC transition; returns the time of acceptance.
    std::int64_t command(int kias) {
        const std::int64_t at = simhost::clock_ns();
        EXPECT_TRUE(route_to("set_flight_guidance", flc_at(kias), ipv4("127.0.0.1", 50123)));
        EXPECT_TRUE(vy_reapply().armed);
        simhost::set_value(kSpeedDial, {120});
        simhost::clear_log();
        writes_before_ = simhost::write_count(kSpeedDial);
        return at;
    }

    int reapply_writes() const { return simhost::write_count(kSpeedDial) - writes_before_; }

    static std::vector<std::string> vy_lines() {
        std::vector<std::string> lines;
        for (const std::string& line : simhost::log_lines())
            if (line.find("Vy speed") != std::string::npos) lines.push_back(line);
        return lines;
    }

    int writes_before_ = 0;
};

TEST_F(VyReapplyTest, WritesOnceAtTheFirstTickAtOrAfterThreeTenthsOfASecond) {
    start_plugin();
    const std::int64_t accepted_at = command(91);

    simhost::advance(0.29);
    simhost::tick();
    simhost::set_clock_ns(accepted_at + kDelayNs - 1);
    simhost::tick();
    EXPECT_EQ(reapply_writes(), 0);
    EXPECT_THAT(vy_lines(), IsEmpty());

    simhost::set_clock_ns(accepted_at + kDelayNs);
    simhost::tick();
    EXPECT_EQ(reapply_writes(), 1);
    EXPECT_EQ(simhost::get_value(kSpeedDial)->at(0), 91);
    EXPECT_THAT(vy_lines(), ElementsAre("[Corvisk] Flight guidance Vy speed reapplied after FLC transition: 91 KIAS."));

    simhost::run(2.0);
    EXPECT_EQ(reapply_writes(), 1) << "one attempt per command";
    EXPECT_EQ(vy_lines().size(), 1u);
}

TEST_F(VyReapplyTest, ALateTickStillReappliesOnce) {
    start_plugin();
    command(91);
    simhost::advance(5.0);
    simhost::tick();
    simhost::tick();
    EXPECT_EQ(reapply_writes(), 1);
    EXPECT_THAT(vy_lines(), ElementsAre("[Corvisk] Flight guidance Vy speed reapplied after FLC transition: 91 KIAS."));
}

TEST_F(VyReapplyTest, SpeedDialTurnedReadOnlyIsSkippedAndDisarms) {
    start_plugin();
    command(91);
    simhost::make_readonly(kSpeedDial);
    simhost::run(1.0);
    EXPECT_EQ(reapply_writes(), 0);
    EXPECT_EQ(simhost::get_value(kSpeedDial)->at(0), 120);
    EXPECT_THAT(vy_lines(), ElementsAre("[Corvisk] Flight guidance Vy speed reapply skipped because the current "
                                        "aircraft no longer permits the speed preselect write."));
    EXPECT_FALSE(vy_reapply().armed);
}

TEST_F(VyReapplyTest, SecondCommandWithinTheDelayReplacesSpeedAndDeadline) {
    start_plugin();
    const std::int64_t first_at = command(91);
    simhost::set_clock_ns(first_at + 200'000'000);
    const std::int64_t second_at = command(100);

    simhost::set_clock_ns(first_at + kDelayNs);
    simhost::tick();
    EXPECT_EQ(reapply_writes(), 0) << "the first deadline is gone";

    simhost::set_clock_ns(second_at + kDelayNs);
    simhost::tick();
    simhost::run(1.0);
    EXPECT_EQ(reapply_writes(), 1);
    EXPECT_EQ(simhost::get_value(kSpeedDial)->at(0), 100);
    EXPECT_THAT(vy_lines(),
                ElementsAre("[Corvisk] Flight guidance Vy speed reapplied after FLC transition: 100 KIAS."));
}

TEST_F(VyReapplyTest, NothingHappensWithoutAnAcceptedCommand) {
    start_plugin();
    simhost::clear_log();
    simhost::run(3.0);
    EXPECT_GT(simhost::tick_count(), 0);
    EXPECT_EQ(simhost::write_count(kSpeedDial), 0);
    EXPECT_THAT(vy_lines(), IsEmpty());
}

TEST_F(VyReapplyTest, RejectedCommandsArmNothing) {
    simhost::set_value(kMagpsi, {std::numeric_limits<double>::quiet_NaN()});
    start_plugin();
    const platform::Ipv4Address sender = ipv4("127.0.0.1", 50123);
    EXPECT_TRUE(route_to("set_flight_guidance", 
        R"({"type":"corvisk.sim.set_flight_guidance","altitudePreselectFt":9500,"targetSpeedKias":29.6,"verticalMode":"flc"})",
        sender));
    EXPECT_TRUE(route_to("set_flight_guidance", 
        R"({"type":"corvisk.sim.set_flight_guidance","altitudePreselectFt":9500,"targetSpeedKias":91,)"
        R"("verticalMode":"flc","headingMode":"heading","headingDegrees":90})",
        sender));
    simhost::clear_log();
    simhost::run(1.0);
    EXPECT_EQ(simhost::write_count(kSpeedDial), 0);
    EXPECT_THAT(vy_lines(), IsEmpty());
}

}  // namespace
}  // namespace corvisk::testing
