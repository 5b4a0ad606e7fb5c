#include "core/config.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <thread>
#include <vector>

#include "plugin_fixture.h"

namespace corvisk::testing {
namespace {

using ::testing::ElementsAre;

namespace fs = std::filesystem;

class ConfigTest : public PluginTest {
protected:
    std::string current_path() const { return root_.string() + "/Resources/plugins/Corvisk/corvisk.cfg"; }
    std::string legacy_path() const { return root_.string() + "/Resources/plugins/Pellmoor/pellmoor.cfg"; }
    std::string using_line() const { return "[Corvisk] Using config file " + current_path() + "."; }
};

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
    EXPECT_THAT(simhost::log_lines(), ElementsAre("[Corvisk] No config file found; using defaults.",
                                                  "[Corvisk] Looked for the config file at " + current_path() +
                                                      " and " + legacy_path() + "."));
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

TEST_F(ConfigTest, LegacyFileIsNamedInTheLog) {
    write_config("port = 40001\n", "Pellmoor", "pellmoor.cfg");
    load_config();
    EXPECT_THAT(simhost::log_lines(), ElementsAre("[Corvisk] Using config file " + legacy_path() + "."));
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
    ::testing::Values(ValueCase{"Port = 1234", "port", 49042},  // keys are case-sensitive
                      ValueCase{"port = 0", "port", 49042}, ValueCase{"port = 70000", "port", 49042},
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
    EXPECT_THAT(simhost::log_lines(), ElementsAre(using_line())) << "the sample draws no warning";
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

// ---- files that exist but cannot be used ----

// Takes away root's power to read past file permissions, for the calling thread only, so that a
// file without read permission is unreadable even when the tests run as root.
bool drop_read_override_in_this_thread() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) data[cap / 32].effective &= ~(1u << (cap % 32));
    return syscall(SYS_capset, &header, data) == 0;
}

struct LoadOutcome {
    PluginConfig config;
    std::string chosen_path;
};

// Loads on a worker thread so that a load stuck on a FIFO fails the test instead of hanging it:
// opening the FIFO's writing end lets a blocked open or read go on.
std::optional<LoadOutcome> load_with_watchdog(const fs::path& cfg, bool unreadable_even_for_root,
                                              bool* still_readable) {
    std::promise<LoadOutcome> result;
    std::future<LoadOutcome> outcome = result.get_future();
    std::thread worker([&] {
        simhost::make_calling_thread_main();  // the test's thread only waits meanwhile
        try {
            if (unreadable_even_for_root) {
                drop_read_override_in_this_thread();
                int fd = ::open(cfg.c_str(), O_RDONLY | O_NONBLOCK);
                *still_readable = fd >= 0;
                if (fd >= 0) ::close(fd);
            }
            LoadOutcome loaded{load_config(), {}};
            loaded.chosen_path = config_file_path();
            result.set_value(std::move(loaded));
        } catch (...) {
            result.set_exception(std::current_exception());
        }
    });
    bool blocked = false;
    while (outcome.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
        blocked = true;
        int fd = ::open(cfg.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }
    worker.join();
    simhost::make_calling_thread_main();
    if (blocked) ADD_FAILURE() << "loading the configuration blocked";
    try {
        LoadOutcome loaded = outcome.get();
        if (!blocked) return loaded;
    } catch (const std::exception& error) {
        ADD_FAILURE() << "loading the configuration threw: " << error.what();
    }
    return std::nullopt;
}

constexpr std::size_t kOneMegabyte = 1048576;

// "port = 40001" and "broadcast = false", padded with comment lines to exactly `size` bytes.
std::string padded_file(std::size_t size) {
    std::string text = "port = 40001\nbroadcast = false\n";
    const std::string comment = "# " + std::string(97, '.') + "\n";
    while (text.size() + comment.size() <= size) text += comment;
    text += "#" + std::string(size - text.size() - 1, '.');
    return text;
}

void write_bytes(const fs::path& cfg, const std::string& bytes) { std::ofstream(cfg, std::ios::binary) << bytes; }

struct BadFileCase {
    const char* name;
    void (*make)(const fs::path& cfg);
    // The one start line; "{path}" stands for the file's path.
    const char* line;
    int port;
    bool broadcast;
    const char* destination;
    bool needs_unreadable = false;
};

const BadFileCase kBadFiles[] = {
    {"Fifo", [](const fs::path& cfg) { ASSERT_EQ(::mkfifo(cfg.c_str(), 0600), 0); },
     "Config file {path} is a pipe or device, not a regular file; using defaults.", 49042, true, "255.255.255.255"},
    {"Directory", [](const fs::path& cfg) { fs::create_directory(cfg); },
     "Config file {path} is a folder, not a file; using defaults.", 49042, true, "255.255.255.255"},
    {"DevNull", [](const fs::path& cfg) { fs::create_symlink("/dev/null", cfg); },
     "Config file {path} is a pipe or device, not a regular file; using defaults.", 49042, true, "255.255.255.255"},
    {"DevZero", [](const fs::path& cfg) { fs::create_symlink("/dev/zero", cfg); },
     "Config file {path} is a pipe or device, not a regular file; using defaults.", 49042, true, "255.255.255.255"},
    {"NoReadPermission",
     [](const fs::path& cfg) {
         write_bytes(cfg, "port = 40001\n");
         fs::permissions(cfg, fs::perms::none);
     },
     "Config file {path} cannot be read (Permission denied); using defaults.", 49042, true, "255.255.255.255", true},
    // A regular file whose reading fails: the process's memory at address 0.
    {"ReadError", [](const fs::path& cfg) { fs::create_symlink("/proc/self/mem", cfg); },
     "Config file {path} cannot be read (Input/output error); using defaults.", 49042, true, "255.255.255.255"},
    {"TwoMegabytes", [](const fs::path& cfg) { write_bytes(cfg, padded_file(2 * kOneMegabyte)); },
     "Config file {path} is larger than 1 MB and is not used; using defaults.", 49042, true, "255.255.255.255"},
    {"OneByteOverOneMegabyte", [](const fs::path& cfg) { write_bytes(cfg, padded_file(kOneMegabyte + 1)); },
     "Config file {path} is larger than 1 MB and is not used; using defaults.", 49042, true, "255.255.255.255"},
    {"ExactlyOneMegabyte", [](const fs::path& cfg) { write_bytes(cfg, padded_file(kOneMegabyte)); },
     "Using config file {path}.", 40001, false, "255.255.255.255"},
    {"ByteOrderMark",
     [](const fs::path& cfg) {
         write_bytes(cfg,
                     "\xEF\xBB\xBF"
                     "broadcast = false\nport = 40001\n");
     },
     "Using config file {path}.", 40001, false, "255.255.255.255"},
    {"NulEndsTheLine",
     [](const fs::path& cfg) {
         static const char kText[] =
             "broadcast = false\0 and more\nport = 490\0"
             "50\ndestination = 127.0.0.2\0junk\n";
         write_bytes(cfg, std::string(kText, sizeof kText - 1));
     },
     "Using config file {path}.", 490, false, "127.0.0.2"},
};

void PrintTo(const BadFileCase& c, std::ostream* out) { *out << c.name; }

class ConfigBadFileTest : public ConfigTest, public ::testing::WithParamInterface<BadFileCase> {};

// An unusable file in the Corvisk folder is reported and the defaults hold: the legacy file beside
// it is not read in its place.
TEST_P(ConfigBadFileTest, IsReportedAndLeavesTheDefaults) {
    const BadFileCase& c = GetParam();
    write_config("port = 40009\nbroadcast = false\ndestination = 127.0.0.9\n", "Pellmoor", "pellmoor.cfg");
    const fs::path cfg = root_ / "Resources/plugins/Corvisk/corvisk.cfg";
    fs::create_directories(cfg.parent_path());
    c.make(cfg);
    bool still_readable = false;
    std::optional<LoadOutcome> loaded = load_with_watchdog(cfg, c.needs_unreadable, &still_readable);
    if (c.needs_unreadable) fs::permissions(cfg, fs::perms::owner_all);  // so that cleaning up can read it
    if (still_readable) GTEST_SKIP() << "cannot make a file unreadable here (root without dropping capabilities)";
    ASSERT_TRUE(loaded);
    std::string line = std::string("[Corvisk] ") + c.line;
    line.replace(line.find("{path}"), 6, current_path());
    EXPECT_THAT(simhost::log_lines(), ElementsAre(line));
    EXPECT_EQ(loaded->config.port, c.port);
    EXPECT_EQ(loaded->config.broadcast, c.broadcast);
    EXPECT_EQ(loaded->config.destination, c.destination);
    EXPECT_EQ(loaded->chosen_path, current_path()) << "relative names resolve against the Corvisk folder";
}

INSTANTIATE_TEST_SUITE_P(Each, ConfigBadFileTest, ::testing::ValuesIn(kBadFiles),
                         [](const ::testing::TestParamInfo<BadFileCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ConfigTest, AnUnusableLegacyFileIsReportedToo) {
    fs::create_directories(root_ / "Resources/plugins/Pellmoor/pellmoor.cfg");
    EXPECT_EQ(load_config().port, 49042);
    EXPECT_THAT(simhost::log_lines(),
                ElementsAre("[Corvisk] Config file " + legacy_path() + " is a folder, not a file; using defaults."));
}

// ---- lines that tell the pilot what the file meant ----

struct StartLogCase {
    const char* name;
    const char* text;
    std::vector<std::string> lines;  // after "Using config file ..."
};

const StartLogCase kStartLogs[] = {
    {"NothingToSay",
     "broadcast = False\nlisten_for_beacons = yes\nipad_display_enabled = 0\nipad_display_yaw_deg = 9\n",
     {}},
    {"UnknownKeyNearAKnownOne",
     "prot = 40001\n",
     {"Config line 1: unknown key \"prot\" is ignored; did you mean \"port\"?"}},
    {"KeyInAnotherCase",
     "# ports\n\nPort = 1234\n",
     {"Config line 3: unknown key \"Port\" is ignored; did you mean \"port\"?"}},
    {"UnknownKeyOnceOnly",
     "colour = red\nrate_hz = 30\ncolour = blue\n",
     {"Config line 1: unknown key \"colour\" is ignored."}},
    {"UnknownKeyWithControlBytes",
     "por\x01t = 5\n",
     {"Config line 1: unknown key \"por?t\" is ignored; did you mean \"port\"?"}},
    {"FalseWordFlagWithAnOddWord",
     "broadcast = no\n",
     {"Config line 1: broadcast = no counts as on; only 0, false or False turn it off."}},
    {"TrueWordFlagWithAnOddWord",
     "ipad_display_enabled = on\n",
     {"Config line 1: ipad_display_enabled = on counts as off; only 1, true, True, TRUE, yes or Yes turn it on."}},
    {"KeyGivenTwice",
     "port = 40001\nport = 40002\n",
     {"Config key port is given on lines 1 and 2; the last one holds: port = 40002."}},
    {"KeyGivenThriceWithAnEmptyValueBetween",
     "rate_hz = 15\nport = 40001\nrate_hz = 25\nrate_hz =\nrate_hz = 30 # x\n",
     {"Config key rate_hz is given on lines 1, 3 and 5; the last one holds: rate_hz = 30."}},
    {"KeyWithoutEffectGivenTwice", "ipad_display_yaw_deg = 1\nipad_display_yaw_deg = 2\n", {}},
    {"InLineOrderThenRepeats",
     "broadcast = nope\nprot = 1\nbroadcast = 0\n",
     {"Config line 1: broadcast = nope counts as on; only 0, false or False turn it off.",
      "Config line 2: unknown key \"prot\" is ignored; did you mean \"port\"?",
      "Config key broadcast is given on lines 1 and 3; the last one holds: broadcast = 0."}},
};

void PrintTo(const StartLogCase& c, std::ostream* out) { *out << c.name; }

class ConfigStartLogTest : public ConfigTest, public ::testing::WithParamInterface<StartLogCase> {};

TEST_P(ConfigStartLogTest, NamesTheFileAndWhatItMeant) {
    const StartLogCase& c = GetParam();
    write_config(c.text);
    load_config();
    std::vector<std::string> expected{using_line()};
    for (const std::string& line : c.lines) expected.push_back("[Corvisk] " + line);
    EXPECT_THAT(simhost::log_lines(), ::testing::ElementsAreArray(expected));
}

INSTANTIATE_TEST_SUITE_P(Each, ConfigStartLogTest, ::testing::ValuesIn(kStartLogs),
                         [](const ::testing::TestParamInfo<StartLogCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ConfigTest, AFileFullOfMistakesSaysSoInAFewLines) {
    std::string text;
    for (int i = 0; i < 30; ++i) text += "k" + std::to_string(i) + " = 1\n";
    write_config(text);
    load_config();
    const std::vector<std::string> lines = simhost::log_lines();
    ASSERT_EQ(lines.size(), 22u);
    EXPECT_EQ(lines[1], "[Corvisk] Config line 1: unknown key \"k0\" is ignored.");
    EXPECT_EQ(lines[20], "[Corvisk] Config line 20: unknown key \"k19\" is ignored.");
    EXPECT_EQ(lines[21], "[Corvisk] 10 more config warnings are not shown.");
}

TEST_F(ConfigTest, ALongUnknownKeyIsShortenedInTheLog) {
    write_config(std::string(500, 'x') + " = 1\n");
    load_config();
    EXPECT_THAT(simhost::log_lines(), ElementsAre(using_line(), "[Corvisk] Config line 1: unknown key \"" +
                                                                    std::string(60, 'x') + "...\" is ignored."));
}

}  // namespace
}  // namespace corvisk::testing
