#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/config.h"

namespace corvisk {
namespace {

struct TelemetryCase {
    const char* name;
    bool listen_for_beacons;
    bool broadcast;
    const char* destination;
    int port;
    double rate_hz;
    const char* sentence;
};

void PrintTo(const TelemetryCase& c, std::ostream* out) { *out << c.name; }

class DescribeTelemetryTest : public ::testing::TestWithParam<TelemetryCase> {};

TEST_P(DescribeTelemetryTest, SaysWhereTelemetryGoes) {
    const TelemetryCase& c = GetParam();
    PluginConfig config;
    config.listen_for_beacons = c.listen_for_beacons;
    config.broadcast = c.broadcast;
    config.destination = c.destination;
    config.port = c.port;
    config.rate_hz = c.rate_hz;
    EXPECT_EQ(describe_telemetry(config), c.sentence);
}

INSTANTIATE_TEST_SUITE_P(
    EachCombination, DescribeTelemetryTest,
    ::testing::Values(
        TelemetryCase{"Defaults", true, true, "255.255.255.255", 49042, 20,
                      "Telemetry: to tablets that announce themselves, else broadcast to 255.255.255.255:49042 at 20 "
                      "Hz."},
        TelemetryCase{"ListeningUnicast", true, true, "192.168.1.40", 49050, 12.5,
                      "Telemetry: to tablets that announce themselves, else to 192.168.1.40:49050 at 12.5 Hz."},
        TelemetryCase{"ListeningBroadcastOffAnyDestination", true, false, "255.255.255.255", 49042, 120,
                      "Telemetry: only to tablets that announce themselves, at 120 Hz; until one does, nothing is "
                      "sent (broadcast is off)."},
        TelemetryCase{"ListeningBroadcastOffUnicast", true, false, "10.0.0.5", 49042, 1,
                      "Telemetry: only to tablets that announce themselves, at 1 Hz; until one does, nothing is sent "
                      "(broadcast is off)."},
        TelemetryCase{"DeafBroadcastAddress", false, true, "255.255.255.255", 49042, 20,
                      "Telemetry: broadcast to 255.255.255.255:49042 at 20 Hz; tablets cannot announce themselves or "
                      "send commands while listen_for_beacons is off."},
        TelemetryCase{"DeafUnicast", false, true, "127.0.0.1", 47911, 30,
                      "Telemetry: to 127.0.0.1:47911 at 30 Hz; tablets cannot announce themselves or send commands "
                      "while listen_for_beacons is off."},
        // A subnet's own broadcast address is sent to as written; only the all-ones address is named so.
        TelemetryCase{"DeafDirectedBroadcast", false, true, "192.168.1.255", 49042, 20,
                      "Telemetry: to 192.168.1.255:49042 at 20 Hz; tablets cannot announce themselves or send "
                      "commands while listen_for_beacons is off."},
        TelemetryCase{"NothingAtAll", false, false, "255.255.255.255", 49042, 20,
                      "Telemetry: none is sent, because broadcast and listen_for_beacons are both off."},
        TelemetryCase{"NothingAtAllUnicast", false, false, "10.0.0.5", 40000, 60,
                      "Telemetry: none is sent, because broadcast and listen_for_beacons are both off."}),
    [](const ::testing::TestParamInfo<TelemetryCase>& info) { return std::string(info.param.name); });

struct NearestKeyCase {
    const char* unknown;
    const char* nearest;  // nullptr: none close enough
};

void PrintTo(const NearestKeyCase& c, std::ostream* out) { *out << '"' << c.unknown << '"'; }

class NearestConfigKeyTest : public ::testing::TestWithParam<NearestKeyCase> {};

TEST_P(NearestConfigKeyTest, NamesTheKeyAPilotMostLikelyMeant) {
    const NearestKeyCase& c = GetParam();
    std::optional<std::string_view> nearest = nearest_config_key(c.unknown);
    if (c.nearest == nullptr)
        EXPECT_FALSE(nearest.has_value()) << "suggested " << *nearest;
    else
        EXPECT_EQ(nearest.value_or("(none)"), c.nearest);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NearestConfigKeyTest,
    ::testing::Values(NearestKeyCase{"prot", "port"},           // two letters swapped
                      NearestKeyCase{"Port", "port"},           // another case
                      NearestKeyCase{"RATE_HZ", "rate_hz"},     // another case, far by edits
                      NearestKeyCase{"broadcst", "broadcast"},  // a letter missing
                      NearestKeyCase{"listen_for_beacon", "listen_for_beacons"},
                      NearestKeyCase{"client_timeout_secs", nullptr},  // five edits away
                      NearestKeyCase{"ipad_display_enable", "ipad_display_enabled"},
                      NearestKeyCase{"ipad_display_yaw_dg", "ipad_display_yaw_deg"},  // keys without effect count
                      NearestKeyCase{"destinaton", "destination"},
                      NearestKeyCase{"host", nullptr},  // short: one edit at most
                      NearestKeyCase{"ports", "port"}, NearestKeyCase{"colour", nullptr}, NearestKeyCase{"", nullptr}));

}  // namespace
}  // namespace corvisk
