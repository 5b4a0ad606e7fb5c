// The virtual iPad's brightness file: the number it starts with, limited to 0..1; the fallback file
// beside the screen picture; at most one read every 0.2 s; a decimal point whatever the locale, or
// a lone decimal comma.
#include "ipad/screen_brightness.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <locale>
#include <optional>
#include <stdexcept>
#include <string>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace corvisk {
namespace {

constexpr std::int64_t kStartNs = 5'000'000'000;
constexpr std::int64_t kIntervalNs = 200'000'000;
// A previous value that no case produces, so "kept" cannot pass by accident.
constexpr float kPrevious = 0.6f;

class ScreenBrightnessFiles : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() /
                ("corvisk-brightness-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                 "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "screens");
        brightness.value = kPrevious;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    std::string path(const std::string& relative) const { return (root_ / relative).string(); }
    void write(const std::string& relative, const std::string& text) {
        std::ofstream(root_ / relative, std::ios::binary) << text;
    }
    // The configured file is "brightness.txt"; the picture is in "screens", so the fallback is
    // "screens/screen_brightness.txt".
    void read_at(std::int64_t now_ns) {
        read_screen_brightness(brightness, path("brightness.txt"), path("screens/screen.png"), now_ns);
    }
    void read_next() {
        now_ns_ += kIntervalNs;
        read_at(now_ns_);
    }

    std::filesystem::path root_;
    ScreenBrightness brightness;
    std::int64_t now_ns_ = kStartNs;
};

struct ContentCase {
    const char* text;
    std::optional<float> value;  // nothing: the previous value is kept
};

// Standard stream extraction in the classic locale decides what counts as a number: leading
// blanks and a '+' are taken, the number ends at the first byte that cannot continue it, and
// words such as "nan" or "inf" are not numbers at all, so such a file keeps the previous value.
TEST_F(ScreenBrightnessFiles, NumberAtTheStartOfTheFile) {
    const ContentCase cases[] = {
        {"0.35", 0.35f},
        {"1.7", 1.0f},
        {"-2", 0.0f},
        {"  0.5\n", 0.5f},
        {"\t\r\n0.75 percent", 0.75f},
        {"+0.25", 0.25f},
        {".5", 0.5f},
        {"5e-1", 0.5f},
        {"1", 1.0f},
        {"0", 0.0f},
        {"0.3abc", 0.3f},
        {"0,75", 0.75f},  // a decimal comma: see below
        {"brightness 0.4", std::nullopt},
        {"", std::nullopt},
        {"  \n", std::nullopt},
        {"+ 0.5", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"1e999", std::nullopt},  // out of range: extraction fails
    };
    for (const ContentCase& c : cases) {
        brightness.value = kPrevious;
        write("brightness.txt", c.text);
        read_next();
        EXPECT_FLOAT_EQ(brightness.value, c.value.value_or(kPrevious)) << '"' << c.text << '"';
    }
}

// A writer under a decimal-comma locale writes "0,5"; read as 0 it would black the screen out. In a
// text without a point, exactly one comma is taken as the decimal separator; with more than one the
// text is not a number, and with a point present a comma is no separator, as before.
TEST_F(ScreenBrightnessFiles, OneDecimalCommaWithoutAPointIsTheSeparator) {
    const ContentCase cases[] = {
        {"0,5", 0.5f},
        {"1,0", 1.0f},
        {" 0,25 ", 0.25f},
        {"0,35\n", 0.35f},
        {",5", 0.5f},
        {"-0,5", 0.0f},
        {"1,7", 1.0f},
        {"0.5", 0.5f},
        {"0,5,1", std::nullopt},
        {"0,,5", std::nullopt},
        {"0.5,1", 0.5f},  // a point: the number ends at the comma
        {"brightness 0,4", std::nullopt},
        {",", std::nullopt},
    };
    for (const ContentCase& c : cases) {
        brightness.value = kPrevious;
        write("brightness.txt", c.text);
        read_next();
        EXPECT_FLOAT_EQ(brightness.value, c.value.value_or(kPrevious)) << '"' << c.text << '"';
    }
}

TEST(ScreenBrightnessLimit, ClampsAndTurnsNotANumberIntoFull) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(limit_screen_brightness(0.35), 0.35f);
    EXPECT_EQ(limit_screen_brightness(1.0000001), 1.0f);
    EXPECT_EQ(limit_screen_brightness(-0.0000001), 0.0f);
    EXPECT_EQ(limit_screen_brightness(kInf), 1.0f);
    EXPECT_EQ(limit_screen_brightness(-kInf), 0.0f);
    EXPECT_EQ(limit_screen_brightness(std::numeric_limits<double>::quiet_NaN()), 1.0f);
}

TEST_F(ScreenBrightnessFiles, AtMostOneReadEveryFifthOfASecond) {
    write("brightness.txt", "0.35");
    read_at(kStartNs);
    EXPECT_FLOAT_EQ(brightness.value, 0.35f);
    EXPECT_EQ(brightness.last_read_ns, kStartNs);

    write("brightness.txt", "0.8");
    read_at(kStartNs + 1);
    read_at(kStartNs + kIntervalNs - 1);
    EXPECT_FLOAT_EQ(brightness.value, 0.35f);
    EXPECT_EQ(brightness.last_read_ns, kStartNs);
    read_at(kStartNs + kIntervalNs);
    EXPECT_FLOAT_EQ(brightness.value, 0.8f);

    // An attempt that finds no file counts too: the next one is 0.2 s after it.
    const std::int64_t missing_at = kStartNs + 3 * kIntervalNs;
    std::filesystem::remove(root_ / "brightness.txt");
    read_at(missing_at);
    EXPECT_FLOAT_EQ(brightness.value, 0.8f);
    EXPECT_EQ(brightness.last_read_ns, missing_at);
    write("brightness.txt", "0.1");
    read_at(missing_at + kIntervalNs / 2);
    EXPECT_FLOAT_EQ(brightness.value, 0.8f);
    read_at(missing_at + kIntervalNs);
    EXPECT_FLOAT_EQ(brightness.value, 0.1f);
}

// The last attempt starts at zero, so a clock that itself starts at zero reads first at 0.2 s.
TEST_F(ScreenBrightnessFiles, FirstReadWithAClockFromZero) {
    write("brightness.txt", "0.35");
    read_at(kIntervalNs - 1);
    EXPECT_FLOAT_EQ(brightness.value, kPrevious);
    EXPECT_EQ(brightness.last_read_ns, 0);
    read_at(kIntervalNs);
    EXPECT_FLOAT_EQ(brightness.value, 0.35f);
}

TEST_F(ScreenBrightnessFiles, FallsBackToTheFileBesideTheScreenPicture) {
    write("screens/screen_brightness.txt", "0.4");
    read_next();
    EXPECT_FLOAT_EQ(brightness.value, 0.4f);

    // The configured file wins whenever it can be opened.
    write("brightness.txt", "0.2");
    read_next();
    EXPECT_FLOAT_EQ(brightness.value, 0.2f);
}

TEST_F(ScreenBrightnessFiles, ConfiguredFileThatOpensIsTheOnlyOneRead) {
    write("screens/screen_brightness.txt", "0.4");
    write("brightness.txt", "bright");
    read_next();
    EXPECT_FLOAT_EQ(brightness.value, kPrevious);
    write("brightness.txt", "");
    read_next();
    EXPECT_FLOAT_EQ(brightness.value, kPrevious);
}

TEST_F(ScreenBrightnessFiles, NeitherFileKeepsThePreviousValue) {
    read_next();
    EXPECT_FLOAT_EQ(brightness.value, kPrevious);
    EXPECT_EQ(brightness.last_read_ns, now_ns_);

    // The picture's folder itself is missing.
    read_screen_brightness(brightness, path("brightness.txt"), path("nowhere/screen.png"), now_ns_ + kIntervalNs);
    EXPECT_FLOAT_EQ(brightness.value, kPrevious);
}

// What cannot be opened as a small regular file sends the read to the fallback.
TEST_F(ScreenBrightnessFiles, UnusableConfiguredFileFallsBack) {
    write("screens/screen_brightness.txt", "0.4");

    std::filesystem::create_directory(root_ / "brightness.txt");
    read_next();
    EXPECT_FLOAT_EQ(brightness.value, 0.4f);
    std::filesystem::remove(root_ / "brightness.txt");

    brightness.value = kPrevious;
    write("brightness.txt", "0.3" + std::string(8192, ' '));
    read_next();
    EXPECT_FLOAT_EQ(brightness.value, 0.4f);
    std::filesystem::remove(root_ / "brightness.txt");

#if !defined(_WIN32)
    // A pipe without a writer would block a plain open or read; it is refused at once instead.
    brightness.value = kPrevious;
    ASSERT_EQ(::mkfifo(path("brightness.txt").c_str(), 0600), 0);
    read_next();
    EXPECT_FLOAT_EQ(brightness.value, 0.4f);
#endif
}

struct FallbackCase {
    const char* screen_path;
    const char* expected;
};

TEST(ScreenBrightnessFallback, FileBesideTheScreenPicture) {
    const FallbackCase cases[] = {
        {"/sim/Resources/plugins/Corvisk/screen.png", "/sim/Resources/plugins/Corvisk/screen_brightness.txt"},
        {"shots/screen.png", "shots/screen_brightness.txt"},
        {"C:\\X-Plane 12\\screen.png", "C:\\X-Plane 12\\screen_brightness.txt"},
        {"/screen.png", "/screen_brightness.txt"},
        {"screen.png", "screen_brightness.txt"},  // no folder: the working directory's file
        {"", "screen_brightness.txt"},
    };
    for (const FallbackCase& c : cases) {
        EXPECT_EQ(brightness_fallback_path(c.screen_path), c.expected) << c.screen_path;
    }
}

// The simulator's process may run under a decimal-comma locale, C and C++ alike; the file is read
// the same way whatever it is.
TEST_F(ScreenBrightnessFiles, IgnoresADecimalCommaProcessLocale) {
    std::optional<std::locale> comma;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE"}) {
        try {
            comma.emplace(name);
            break;
        } catch (const std::runtime_error&) {
            // not installed; try the next name
        }
    }
    if (!comma || std::use_facet<std::numpunct<char>>(*comma).decimal_point() != ',')
        GTEST_SKIP() << "no locale with a decimal comma installed";

    const std::string previous_c = std::setlocale(LC_ALL, nullptr);
    const std::locale previous = std::locale::global(*comma);
    write("brightness.txt", "0.35");
    read_next();
    const float point = brightness.value;
    write("brightness.txt", "0,75");
    read_next();
    const float with_comma = brightness.value;
    std::locale::global(previous);
    std::setlocale(LC_ALL, previous_c.c_str());

    EXPECT_FLOAT_EQ(point, 0.35f) << comma->name();
    EXPECT_FLOAT_EQ(with_comma, 0.75f) << comma->name();
}

}  // namespace
}  // namespace corvisk
