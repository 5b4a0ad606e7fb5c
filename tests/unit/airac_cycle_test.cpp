// The AIRAC cycle read from the simulator's navigation data: the search in a text, the same search
// over a file read in blocks, and the order of the candidate files.
#include "flightplan/airac_cycle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>

namespace corvisk {
namespace {

struct CycleCase {
    const char* name;
    std::string text;
    std::optional<std::string> cycle;
};

// `gap` bytes of filler between the word and four digits.
std::string word_then_digits_at(std::size_t gap) { return "cycle" + std::string(gap, ' ') + "2401 x"; }

const CycleCase kCycleCases[] = {
    {"InfoFileFirstLine", "AIRAC cycle    : 2402\nVersion      : 1\nValid (from/to): 25/JAN/2024 - 21/FEB/2024\n",
     "2402"},
    {"BuildNumberNeverTaken", "I\n1100 Version - data cycle 2401, build 20240104, metadata AwyXP1100.\n", "2401"},
    {"BuildNumberFirst", "cycle build 20240104 then 2403", "2403"},
    {"Capitals", "CYCLE 2405", "2405"},
    {"MixedCase", "AIRAC CyCle=2406;", "2406"},
    {"FiveDigitsSkippedForTheNextWord", "cycle 24011 ...\ncycle 2407\n", "2407"},
    {"FiveDigitsOnly", "cycle 24011", std::nullopt},
    // The four digits must lie wholly within the 48 bytes beginning with the word: starting 44
    // bytes after it, they end at byte 48 and are taken; starting at 45 they are not.
    {"StartFortyFourTaken", "cycle" + std::string(39, ' ') + "2401", "2401"},
    {"StartFortyFourWithMoreText", word_then_digits_at(39), "2401"},
    {"StartFortyFiveNotTaken", word_then_digits_at(40), std::nullopt},
    {"DigitsRightAfterTheWord", "cycle2408", "2408"},
    {"DigitBeforeTheRun", "cycle 12345 6789", "6789"},
    {"AtTheVeryEnd", "xxcycle 2409", "2409"},
    {"NoWord", "2401 2402", std::nullopt},
    {"Empty", "", std::nullopt},
    {"ShortText", "cycl", std::nullopt},
    {"WordInsideAWord", "bicycle 2410", "2410"},
    {"ThreeDigits", "cycle 241 and nothing", std::nullopt},
    {"SecondWordInsideFirstWindow", "cycle cycle 2411", "2411"},
};

TEST(AiracCycleText, FindsTheFirstFourDigitRunInTheWindow) {
    for (const CycleCase& c : kCycleCases) EXPECT_EQ(find_cycle_in_text(c.text), c.cycle) << c.name;
}

std::optional<std::string> scan_in_pieces(std::string_view text, std::size_t first_cut, std::size_t piece) {
    CycleScanner scanner;
    std::size_t at = std::min(first_cut, text.size());
    if (scanner.feed(text.substr(0, at))) return scanner.finish();
    while (at < text.size()) {
        const std::size_t n = std::min(piece, text.size() - at);
        if (scanner.feed(text.substr(at, n))) break;
        at += n;
    }
    return scanner.finish();
}

// Wherever the text is cut, the scanner agrees with the search over the whole text: the word, its
// window and the byte after it may all straddle a cut.
TEST(AiracCycleText, ScannerAgreesWhereverTheTextIsCut) {
    for (const CycleCase& c : kCycleCases) {
        for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
            for (std::size_t piece : {1, 2, 3, 5, 7, 48, 49, 1000}) {
                ASSERT_EQ(scan_in_pieces(c.text, cut, piece), c.cycle) << c.name << " cut " << cut << " piece " << piece;
            }
        }
    }
}

TEST(AiracCycleText, ScannerAgreesOnRandomTexts) {
    std::mt19937 random(20261216);
    const std::string alphabet = "cyleCYLE 0123456789x\n";
    for (int round = 0; round < 3000; ++round) {
        std::string text(random() % 120, ' ');
        for (char& ch : text) ch = alphabet[random() % alphabet.size()];
        // Plant the word now and then so that windows are exercised.
        if (!text.empty() && random() % 2) text.insert(random() % text.size(), random() % 2 ? "cycle" : "CYCLE");
        const auto expected = find_cycle_in_text(text);
        const std::size_t piece = 1 + random() % 60;
        ASSERT_EQ(scan_in_pieces(text, random() % (text.size() + 1), piece), expected) << text;
    }
}

class AiracCycleFiles : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() /
                ("corvisk-airac-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                 std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    void write(const std::string& relative, const std::string& text) {
        const auto path = root_ / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string root() const { return root_.string() + "/"; }

    std::filesystem::path root_;
};

constexpr const char* kInfo = "Custom Data/cycle_info.txt";
constexpr const char* kCustomAirways = "Custom Data/earth_awy.dat";
constexpr const char* kShippedAirways = "Resources/default data/earth_awy.dat";

TEST_F(AiracCycleFiles, CandidatesInOrder) {
    EXPECT_EQ(read_airac_cycle(root()), std::nullopt);  // no readable file at all

    write(kShippedAirways, "I\n1100 Version - data cycle 2309, build 20230906.\n");
    EXPECT_EQ(read_airac_cycle(root()), "2309");  // no Custom Data folder: the shipped cycle

    write(kCustomAirways, "I\n1100 Version - data cycle 2401, build 20240104.\n");
    EXPECT_EQ(read_airac_cycle(root()), "2401");

    write(kInfo, "AIRAC cycle    : 2402\n");
    EXPECT_EQ(read_airac_cycle(root()), "2402");

    // A candidate without a cycle, or one that is a folder, passes the turn to the next.
    write(kInfo, "no cycle here\n");
    EXPECT_EQ(read_airac_cycle(root()), "2401");
    std::filesystem::remove(root_ / kCustomAirways);
    std::filesystem::create_directories(root_ / kCustomAirways);
    EXPECT_EQ(read_airac_cycle(root()), "2309");
}

TEST_F(AiracCycleFiles, CycleStraddlingBlockBoundaries) {
    // A large airway file whose header puts the word and the cycle across a block boundary, and a
    // five-digit decoy first: the result is the whole-file search's for every block size.
    std::string text = "I\n1100 Version - cycle 24011 decoy.\n";
    text += std::string(70000, 'x') + "\nthen data cycle 2412, build 20241128\n" + std::string(70000, 'y');
    write(kCustomAirways, text);
    ASSERT_EQ(find_cycle_in_text(text), "2412");
    for (std::size_t block : {1, 3, 16, 49, 4096, 65536, 1 << 20}) {
        EXPECT_EQ(read_airac_cycle(root(), block), "2412") << block;
    }
    const std::size_t word = text.find("cycle 2412");
    for (std::size_t offset : {word + 1, word + 5, word + 8, word + 10, word + 11}) {
        // Blocks that end inside the word, before the digits, inside them, right after them.
        EXPECT_EQ(read_airac_cycle(root(), offset), "2412") << offset;
    }
}

}  // namespace
}  // namespace corvisk
