#include <gmock/gmock.h>

#include <fstream>
#include <iterator>

#include "core/config.h"
#include "plugin_fixture.h"

namespace corvisk::testing {
namespace {

using ::testing::ElementsAre;

class ConfigTest : public PluginTest {};

TEST_F(ConfigTest, NoFileKeepsDefaultsAndSaysSoOnce) {
    const PluginConfig c = load_config();
    EXPECT_EQ(c.destination, "255.255.255.255");
    EXPECT_EQ(c.port, 49042);
    EXPECT_EQ(c.rate_hz, 20.0);
    EXPECT_TRUE(c.broadcast);
    EXPECT_TRUE(c.listen_for_beacons);
    EXPECT_EQ(c.client_timeout_seconds, 10.0);
    EXPECT_FALSE(c.ipad_display_enabled);
    EXPECT_EQ(c.ipad_screen_path, "screen.png");
    EXPECT_EQ(c.ipad_interaction_port, 49043);
    EXPECT_THAT(simhost::log_lines(), ElementsAre("[Corvisk] No config file found; using defaults."));
}

TEST_F(ConfigTest, CurrentFolderWinsOverLegacyAndLegacyIsReadAlone) {
    write_config("port = 40001\n", "Pellmoor", "pellmoor.cfg");
    EXPECT_EQ(load_config().port, 40001) << "a file only in the legacy folder is read";
    EXPECT_THAT(config_file_path(), ::testing::EndsWith("Resources/plugins/Pellmoor/pellmoor.cfg"));

    write_config("port = 40002\n");
    EXPECT_EQ(load_config().port, 40002) << "with both present only the current one is read";
    EXPECT_EQ(config_file_path(), root_.string() + "/Resources/plugins/Corvisk/corvisk.cfg");
    EXPECT_EQ(config_directory(), root_.string() + "/Resources/plugins/Corvisk/");
}

TEST_F(ConfigTest, WithNeitherFileThePathNamesTheLegacyFile) {
    EXPECT_EQ(config_file_path(), root_.string() + "/Resources/plugins/Pellmoor/pellmoor.cfg");
}

TEST_F(ConfigTest, FileIsReadOnceWithoutMessagesForFoundFileOrUnknownKeys) {
    write_config("Port = 1234\nunknown_key = 5\nipad_display_yaw_deg = 90\n");
    EXPECT_EQ(load_config().port, 49042) << "keys are case-sensitive";
    EXPECT_TRUE(simhost::log_lines().empty());
}

struct ValueCase {
    const char* line;
    const char* field;
    double expected;
};

double field_value(const PluginConfig& c, const std::string& field) {
    if (field == "port") return c.port;
    if (field == "rate_hz") return c.rate_hz;
    if (field == "client_timeout_seconds") return c.client_timeout_seconds;
    if (field == "ipad_display_fps") return c.ipad_display_fps;
    if (field == "ipad_interaction_port") return c.ipad_interaction_port;
    if (field == "ipad_screen_inset_left_px") return c.ipad_screen_inset_left_px;
    if (field == "broadcast") return c.broadcast;
    if (field == "listen_for_beacons") return c.listen_for_beacons;
    if (field == "ipad_display_enabled") return c.ipad_display_enabled;
    if (field == "ipad_interaction_enabled") return c.ipad_interaction_enabled;
    ADD_FAILURE() << "unknown field " << field;
    return 0;
}

class ConfigValueTest : public ConfigTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ConfigValueTest, ParsesAndValidates) {
    const ValueCase& c = GetParam();
    write_config(std::string(c.line) + "\n");
    EXPECT_EQ(field_value(load_config(), c.field), c.expected) << c.line;
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, ConfigValueTest,
    ::testing::Values(ValueCase{"rate_hz = 30 # thirty", "rate_hz", 30}, ValueCase{"rate_hz = 0", "rate_hz", 1},
                      ValueCase{"rate_hz = 240", "rate_hz", 120}, ValueCase{"rate_hz = fast", "rate_hz", 1},
                      ValueCase{"rate_hz = 0.5", "rate_hz", 1}, ValueCase{"rate_hz = 500", "rate_hz", 120},
                      ValueCase{"rate_hz = 12.5hz", "rate_hz", 12.5},
                      // Non-finite numbers would pass every clamp and reach the flight-loop interval:
                      // they count as no number.
                      ValueCase{"rate_hz = nan", "rate_hz", 1}, ValueCase{"rate_hz = inf", "rate_hz", 1},
                      ValueCase{"rate_hz = -infinity", "rate_hz", 1}, ValueCase{"rate_hz = 1e999", "rate_hz", 1},
                      ValueCase{"client_timeout_seconds = 0.2", "client_timeout_seconds", 1},
                      ValueCase{"client_timeout_seconds = 45", "client_timeout_seconds", 45},
                      ValueCase{"client_timeout_seconds = inf", "client_timeout_seconds", 1},
                      ValueCase{"ipad_display_fps = 0", "ipad_display_fps", 1},
                      ValueCase{"ipad_display_fps = 30", "ipad_display_fps", 10},
                      ValueCase{"ipad_display_fps = NaN", "ipad_display_fps", 1}));

INSTANTIATE_TEST_SUITE_P(
    Integers, ConfigValueTest,
    ::testing::Values(ValueCase{"port = 0", "port", 49042}, ValueCase{"port = 70000", "port", 49042},
                      ValueCase{"port = -5", "port", 49042}, ValueCase{"port = 49043x", "port", 49043},
                      ValueCase{"port =   +40000", "port", 40000},
                      // Beyond 32 bits atoi would overflow; such a number counts as no number.
                      ValueCase{"port = 4294967297", "port", 49042},
                      ValueCase{"port = 99999999999999999999", "port", 49042},
                      ValueCase{"ipad_interaction_port = 65536", "ipad_interaction_port", 49043},
                      ValueCase{"ipad_interaction_port = 65535", "ipad_interaction_port", 65535},
                      ValueCase{"ipad_screen_inset_left_px = -12", "ipad_screen_inset_left_px", -12},
                      ValueCase{"ipad_screen_inset_left_px = 5000000000", "ipad_screen_inset_left_px", 0}));

INSTANTIATE_TEST_SUITE_P(
    Flags, ConfigValueTest,
    ::testing::Values(ValueCase{"broadcast = no", "broadcast", 1}, ValueCase{"broadcast = off", "broadcast", 1},
                      ValueCase{"broadcast = FALSE", "broadcast", 1}, ValueCase{"broadcast = 0", "broadcast", 0},
                      ValueCase{"broadcast = False", "broadcast", 0}, ValueCase{"broadcast = false", "broadcast", 0},
                      ValueCase{"broadcast =", "broadcast", 1},
                      ValueCase{"listen_for_beacons = 0", "listen_for_beacons", 0},
                      ValueCase{"ipad_display_enabled = YES", "ipad_display_enabled", 0},
                      ValueCase{"ipad_display_enabled = Yes", "ipad_display_enabled", 1},
                      ValueCase{"ipad_display_enabled = on", "ipad_display_enabled", 0},
                      ValueCase{"ipad_display_enabled = 2", "ipad_display_enabled", 0},
                      ValueCase{"ipad_interaction_enabled = TRUE", "ipad_interaction_enabled", 1},
                      ValueCase{"ipad_interaction_enabled = 1", "ipad_interaction_enabled", 1}));

TEST_F(ConfigTest, LinesCommentsBlanksAndRepeats) {
    write_config(
        "# a comment line\n"
        "\n"
        "   destination   =   10.1.2.3   \r\n"
        "ipad_screen_path = shots/a=b.png\n"
        "rate_hz = 15\n"
        "rate_hz = 25\n"
        "no equals sign here\n"
        "ipad_interaction_host = 127.0.0.2 # with a comment\n"
        "broadcast = 0\n"
        "broadcast =   \n"
        "ipad_screen_brightness_path = bright#ness.txt\n"
        "port = 40123");  // the last line needs no line feed
    const PluginConfig c = load_config();
    EXPECT_EQ(c.destination, "10.1.2.3");
    EXPECT_EQ(c.ipad_screen_path, "shots/a=b.png");
    EXPECT_EQ(c.rate_hz, 25);
    EXPECT_EQ(c.ipad_interaction_host, "127.0.0.2");
    EXPECT_FALSE(c.broadcast) << "an empty value leaves the previous value";
    EXPECT_EQ(c.ipad_screen_brightness_path, "bright") << "a # inside a value starts a comment";
    EXPECT_EQ(c.port, 40123);
}

TEST_F(ConfigTest, QuotedDestinationKeepsItsQuotes) {
    write_config("destination = \"127.0.0.1\"\n");
    EXPECT_EQ(load_config().destination, "\"127.0.0.1\"");
}

TEST_F(ConfigTest, AStartBeginsFromDefaultsNotFromThePreviousFile) {
    write_config("port = 40001\nrate_hz = 50\n");
    EXPECT_EQ(load_config().port, 40001);
    write_config("rate_hz = 40\n");
    const PluginConfig second = load_config();
    EXPECT_EQ(second.port, 49042);
    EXPECT_EQ(second.rate_hz, 40);
}

TEST_F(ConfigTest, ShippedSampleStatesTheDefaults) {
    std::ifstream sample(CORVISK_SAMPLE_CONFIG, std::ios::binary);
    ASSERT_TRUE(sample);
    write_config(std::string(std::istreambuf_iterator<char>(sample), {}));
    const PluginConfig c = load_config();
    const PluginConfig defaults;
    EXPECT_EQ(c.destination, defaults.destination);
    EXPECT_EQ(c.port, defaults.port);
    EXPECT_EQ(c.rate_hz, defaults.rate_hz);
    EXPECT_EQ(c.broadcast, defaults.broadcast);
    EXPECT_EQ(c.listen_for_beacons, defaults.listen_for_beacons);
    EXPECT_EQ(c.client_timeout_seconds, defaults.client_timeout_seconds);
    EXPECT_EQ(c.ipad_display_enabled, defaults.ipad_display_enabled);
    EXPECT_EQ(c.ipad_screen_path, defaults.ipad_screen_path);
    EXPECT_EQ(c.ipad_screen_brightness_path, defaults.ipad_screen_brightness_path);
    EXPECT_EQ(c.ipad_display_fps, defaults.ipad_display_fps);
    EXPECT_EQ(c.ipad_screen_inset_left_px, defaults.ipad_screen_inset_left_px);
    EXPECT_EQ(c.ipad_screen_inset_bottom_px, defaults.ipad_screen_inset_bottom_px);
    EXPECT_EQ(c.ipad_interaction_enabled, defaults.ipad_interaction_enabled);
    EXPECT_EQ(c.ipad_interaction_host, defaults.ipad_interaction_host);
    EXPECT_EQ(c.ipad_interaction_port, defaults.ipad_interaction_port);
    EXPECT_EQ(c.accept_commands_from, defaults.accept_commands_from);
    EXPECT_TRUE(simhost::log_lines().empty());
}

TEST_F(ConfigTest, HelpersTrimAndTrueWords) {
    EXPECT_EQ(trim_whitespace(" \t\r\nabc d\t\r\n "), "abc d");
    EXPECT_EQ(trim_whitespace(" \t\r\n"), "");
    for (const char* word : {"1", "true", "True", "TRUE", "yes", "Yes"}) EXPECT_TRUE(is_true_word(word)) << word;
    for (const char* word : {"YES", "on", "2", "", "tRUE", " true"}) EXPECT_FALSE(is_true_word(word)) << word;
}

TEST_F(ConfigTest, ResolvesConfiguredFileNamesAgainstTheConfigFolder) {
    // With no file at all the legacy folder is the configuration folder.
    EXPECT_EQ(resolve_config_path("screens/ipad.png"), root_.string() + "/Resources/plugins/Pellmoor/screens/ipad.png");
    write_config("");
    const std::string folder = root_.string() + "/Resources/plugins/Corvisk/";
    EXPECT_EQ(resolve_config_path("screens/ipad.png"), folder + "screens/ipad.png");
    EXPECT_EQ(resolve_config_path("screen.png"), folder + "screen.png");
    EXPECT_EQ(resolve_config_path(""), "");
    EXPECT_EQ(resolve_config_path("C:\\shots\\s.png"), "C:\\shots\\s.png");
    EXPECT_EQ(resolve_config_path("D:/s.png"), "D:/s.png");
    EXPECT_EQ(resolve_config_path("/var/s.png"), "/var/s.png");
    EXPECT_EQ(resolve_config_path("\\\\server\\s.png"), "\\\\server\\s.png");
    EXPECT_EQ(resolve_config_path("C:"), folder + "C:") << "a drive letter needs something after the colon";
}

}  // namespace
}  // namespace corvisk::testing
