// Reading X-Plane flight plan files: the fixtures under fixtures/, and malformed texts inline.
#include "corvisk-cli/fms_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace corvisk::cli {

// Names a waypoint readably in failure messages.
void PrintTo(const RouteWaypoint& w, std::ostream* os) {
    *os << w.point.id << ':' << w.point.latitude << ',' << w.point.longitude << ':' << w.type.value_or("(none)");
}

namespace {

std::string fixture(std::string_view name) { return std::string(CORVISK_TOOLS_FIXTURES) + "/" + std::string(name); }

const std::vector<RouteWaypoint> kGoodRoute{
    {{"KSEA", 47.449889, -122.311778}, "airport"},
    {{"SEA", 47.435372, -122.309617}, "vor"},
    {{"CK", 46.96, -122.89}, "ndb"},
    {{"OSWEG", 46.21, -122.73}, "fix"},
    {{"+45.800_-122.650", 45.8, -122.65}, "coordinate"},
    {{"KPDX", 45.588722, -122.5975}, "airport"},
};

TEST(FmsFile, ReadsTheRouteOfAVersion1100File) {
    std::string error;
    const auto plan = read_fms_file(fixture("good_1100.fms"), error);
    ASSERT_TRUE(plan.has_value()) << error;
    EXPECT_EQ(plan->waypoints, kGoodRoute);
    EXPECT_EQ(plan->approach, std::nullopt) << "no APP line, no approach";
}

TEST(FmsFile, TakesWindowsLineEnds) {
    std::ifstream in(fixture("crlf_1100.fms"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_NE(bytes.find("NUMENR 6\r\n"), std::string::npos) << "the fixture has lost its CRLF line ends";

    std::string error;
    const auto plan = read_fms_file(fixture("crlf_1100.fms"), error);
    ASSERT_TRUE(plan.has_value()) << error;
    EXPECT_EQ(plan->waypoints, kGoodRoute);
}

TEST(FmsFile, DestinationRunwayAndApproachMakeTheApproach) {
    std::string error;
    const auto plan = read_fms_file(fixture("approach_1100.fms"), error);
    ASSERT_TRUE(plan.has_value()) << error;
    EXPECT_EQ(plan->approach, (RouteApproach{"KPDX", "I10R", "RW10R", "HELNS"}));
    EXPECT_EQ(plan->waypoints, (std::vector<RouteWaypoint>{{{"KSEA", 47.449889, -122.311778}, "airport"},
                                                           {{"BTG", 45.747958, -122.59175}, "vor"},
                                                           {{"KPDX", 45.588722, -122.5975}, "airport"}}));

    // Without APPTRANS the approach has no transition.
    const auto bare = parse_fms("I\n1100 Version\nADES KPDX\nDESRWY RW28L\nAPP R28L\nNUMENR 0\n", "plan.fms", error);
    ASSERT_TRUE(bare.has_value()) << error;
    EXPECT_EQ(bare->approach, (RouteApproach{"KPDX", "R28L", "RW28L", std::nullopt}));
    EXPECT_TRUE(bare->waypoints.empty());
}

TEST(FmsFile, ReadsTheLegacyVersion3) {
    std::string error;
    const auto plan = read_fms_file(fixture("version_3.fms"), error);
    ASSERT_TRUE(plan.has_value()) << error;
    EXPECT_EQ(plan->waypoints, (std::vector<RouteWaypoint>{{{"KSEA", 47.449889, -122.311778}, "airport"},
                                                           {{"SEA", 47.435372, -122.309617}, "vor"},
                                                           {{"KPDX", 45.588722, -122.5975}, "airport"}}));
    EXPECT_EQ(plan->approach, std::nullopt);
}

TEST(FmsFile, SkipsAByteOrderMarkBlankLinesAndTabs) {
    std::string error;
    const auto plan = parse_fms(
        "\xEF\xBB\xBFI\n\n1100 Version\n  CYCLE\t2401  \nNUMENR 2\n\n1\tKSEA\tADEP\t433\t47.449889\t-122.311778\n"
        "\t \n1 KPDX ADES 30 45.588722 -122.5975\n\n",
        "plan.fms", error);
    ASSERT_TRUE(plan.has_value()) << error;
    EXPECT_EQ(plan->waypoints, (std::vector<RouteWaypoint>{{{"KSEA", 47.449889, -122.311778}, "airport"},
                                                           {{"KPDX", 45.588722, -122.5975}, "airport"}}));
}

struct BadFixtureCase {
    const char* file;
    std::string reason;  // after "PATH:"
};

void PrintTo(const BadFixtureCase& c, std::ostream* os) { *os << c.file; }

class FmsFileRejects : public testing::TestWithParam<BadFixtureCase> {};

TEST_P(FmsFileRejects, NamingFileAndLine) {
    const std::string path = fixture(GetParam().file);
    std::string error;
    EXPECT_EQ(read_fms_file(path, error), std::nullopt);
    EXPECT_EQ(error, path + ":" + GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, FmsFileRejects,
    testing::Values(BadFixtureCase{"numenr_short.fms", "6: NUMENR announces 4 entries; the file holds 3"},
                    BadFixtureCase{"bad_number.fms", "8: latitude '47.43O372' is not a number"},
                    BadFixtureCase{"unknown_version.fms", "2: unknown version 1200; versions 1100 and 3 are read"}),
    [](const auto& info) {
        const std::string_view file = info.param.file;
        return std::string(file.substr(0, file.find('.')));
    });

TEST(FmsFile, AFileThatCannotBeReadIsNamed) {
    const std::string path = fixture("missing.fms");
    std::string error;
    EXPECT_EQ(read_fms_file(path, error), std::nullopt);
    EXPECT_EQ(error, "cannot read " + path + ": No such file or directory");
}

struct BadTextCase {
    const char* name;
    std::string text;
    std::string error;  // the whole message, for a file named plan.fms
};

void PrintTo(const BadTextCase& c, std::ostream* os) { *os << c.name; }

class FmsTextRejects : public testing::TestWithParam<BadTextCase> {};

TEST_P(FmsTextRejects, NamingTheLine) {
    std::string error;
    EXPECT_EQ(parse_fms(GetParam().text, "plan.fms", error), std::nullopt);
    EXPECT_EQ(error, GetParam().error);
}

constexpr const char* k1100 = "I\n1100 Version\nCYCLE 2401\n";  // lines 1 to 3
constexpr const char* kEntry = "1 KSEA ADEP 433 47.449889 -122.311778\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, FmsTextRejects,
    testing::Values(
        BadTextCase{"blank", "\n \r\n", "plan.fms:2: the file is blank"},
        BadTextCase{"not_I_or_A", "X\n1100 Version\n", "plan.fms:1: an FMS file begins with a line I or A, not 'X'"},
        BadTextCase{"no_version", "I\n", "plan.fms:1: the file ends before its version line"},
        BadTextCase{"version_without_word", "I\n1100\n",
                    "plan.fms:2: the second line is the version, such as 1100 Version, not '1100'"},
        BadTextCase{"no_numenr", std::string(k1100) + "ADES KPDX\n", "plan.fms:4: the file ends before NUMENR"},
        BadTextCase{"unknown_header_line", std::string(k1100) + "DEST KPDX\nNUMENR 0\n",
                    "plan.fms:4: 'DEST KPDX' is no header line (CYCLE, ADEP, DEP, DEPRWY, SID, SIDTRANS, ADES, DES, "
                    "DESRWY, STAR, STARTRANS, APP, APPTRANS) nor NUMENR N"},
        BadTextCase{"header_without_value", std::string(k1100) + "ADES\nNUMENR 0\n",
                    "plan.fms:4: ADES takes one value"},
        BadTextCase{"header_twice", std::string(k1100) + "ADES KPDX\nADES KSEA\nNUMENR 0\n",
                    "plan.fms:5: ADES appears twice (also line 4)"},
        BadTextCase{"numenr_word", std::string(k1100) + "NUMENR many\n",
                    "plan.fms:4: NUMENR takes the number of entries, not 'NUMENR many'"},
        BadTextCase{"numenr_negative", std::string(k1100) + "NUMENR -1\n",
                    "plan.fms:4: NUMENR takes the number of entries, not 'NUMENR -1'"},
        BadTextCase{"numenr_too_small", std::string(k1100) + "NUMENR 1\n" + kEntry + "\n" + kEntry,
                    "plan.fms:7: one entry more than NUMENR 1 (line 4) announces"},
        BadTextCase{"entry_without_via", std::string(k1100) + "NUMENR 1\n1 KSEA 433 47.4 -122.3\n",
                    "plan.fms:5: an entry is CODE ID VIA ALTITUDE LAT LON, not '1 KSEA 433 47.4 -122.3'"},
        BadTextCase{"unknown_code", std::string(k1100) + "NUMENR 1\n4 IKSEA DRCT 0 47.4 -122.3\n",
                    "plan.fms:5: unknown entry code '4' (1 airport, 2 NDB, 3 VOR, 11 fix, 28 latitude/longitude)"},
        BadTextCase{"altitude_word", std::string(k1100) + "NUMENR 1\n11 OSWEG DRCT high 47.4 -122.3\n",
                    "plan.fms:5: altitude 'high' is not a number"},
        BadTextCase{"latitude_out_of_range", std::string(k1100) + "NUMENR 1\n11 OSWEG DRCT 0 91 -122.3\n",
                    "plan.fms:5: latitude 91 is outside -90..90"},
        BadTextCase{"identifier_without_letters", std::string(k1100) + "NUMENR 1\n28 _._ DRCT 0 45 -122\n",
                    "plan.fms:5: the identifier '_._' has no letter or digit"},
        BadTextCase{"approach_without_runway", std::string(k1100) + "ADES KPDX\nAPP I10R\nNUMENR 0\n",
                    "plan.fms:5: APP needs ADES and DESRWY"},
        BadTextCase{"transition_without_approach",
                    std::string(k1100) + "ADES KPDX\nDESRWY RW10R\nAPPTRANS HELNS\nNUMENR 0\n",
                    "plan.fms:6: APPTRANS without APP"},
        BadTextCase{"version_3_without_counts", "I\n3 version\n1\n",
                    "plan.fms:3: the file ends before the two lines after its version"},
        BadTextCase{"version_3_count_word", "I\n3 version\n1\nfour\n",
                    "plan.fms:4: version 3 has two lines of one whole number after the version, not 'four'"},
        BadTextCase{"version_3_entry_with_via", "I\n3 version\n1\n1\n1 KSEA ADEP 433 47.4 -122.3\n",
                    "plan.fms:5: an entry is CODE ID ALTITUDE LAT LON, not '1 KSEA ADEP 433 47.4 -122.3'"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvisk::cli
