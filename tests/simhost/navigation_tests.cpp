// The navigation database in process: navigation data files, procedures, and the searches a
// plug-in makes (XPLMFindNavAid, XPLMGetNavAidInfo).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "simhost.h"

namespace {

const std::string kPnw = std::string(SIMHOST_FIXTURES) + "/navdata-pnw.txt";

// What the plug-in searches: the entries an FMS can hold.
constexpr XPLMNavType kPluginMask = xplm_Nav_Airport | xplm_Nav_NDB | xplm_Nav_VOR | xplm_Nav_Fix | xplm_Nav_TACAN;

class NavigationTest : public ::testing::Test {
protected:
    void SetUp() override { simhost::reset(); }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // A navigation data file with these contents, in a folder of the test's own.
    std::string write_file(const std::string& contents) {
        std::filesystem::create_directories(dir_);
        const std::string path = (dir_ / "navdata.txt").string();
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }

    XPLMNavRef ref_of(const std::string& id, XPLMNavType type) {
        const std::vector<simhost::Navaid> all = simhost::navaids();
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i].id == id && all[i].type == type) return static_cast<XPLMNavRef>(i);
        }
        return XPLM_NAV_NOT_FOUND;
    }

private:
    static std::string own_folder_name() {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        return "simhost-navdata-" + std::to_string(::getpid()) + "-" + name;
    }
    std::filesystem::path dir_ = std::filesystem::temp_directory_path() / own_folder_name();
};

// ---- The fixture file ----

TEST_F(NavigationTest, PacificNorthwestFixtureLoadsEveryKindOfEntryAndItsProcedures) {
    std::string error;
    ASSERT_TRUE(simhost::load_navdata(kPnw, error)) << error;
    EXPECT_TRUE(error.empty());

    const std::vector<simhost::Navaid> all = simhost::navaids();
    auto count = [&](XPLMNavType type) {
        return std::count_if(all.begin(), all.end(), [&](const simhost::Navaid& n) { return n.type == type; });
    };
    EXPECT_EQ(count(xplm_Nav_Airport), 5);
    EXPECT_EQ(count(xplm_Nav_VOR), 4);
    EXPECT_EQ(count(xplm_Nav_NDB), 2);
    EXPECT_EQ(count(xplm_Nav_TACAN), 2);
    EXPECT_EQ(count(xplm_Nav_Fix), 5);
    EXPECT_EQ(count(xplm_Nav_Localizer), 1);
    EXPECT_EQ(count(xplm_Nav_GlideSlope), 1);
    EXPECT_EQ(count(xplm_Nav_DME), 1);
    EXPECT_EQ(count(xplm_Nav_LatLon), 0);

    // File order gives the references; name and frequency come from the rest of the line, the
    // trailing comment cut off.
    ASSERT_EQ(all.size(), 21u);
    EXPECT_EQ(all[0].id, "KSEA");
    EXPECT_EQ(all[0].name, "SEATTLE-TACOMA INTL");
    EXPECT_EQ(all[0].latitude, 47.449f);
    EXPECT_EQ(all[0].longitude, -122.309f);
    EXPECT_EQ(all[5].id, "SEA");
    EXPECT_EQ(all[5].frequency, 11680);
    EXPECT_EQ(all[5].name, "SEATTLE VORTAC");
    EXPECT_EQ(all[9].frequency, 378);  // an NDB in kHz

    const std::vector<simhost::Procedure> procedures = simhost::procedures();
    ASSERT_EQ(procedures.size(), 2u);
    EXPECT_EQ(procedures[0].airport, "KPDX");
    EXPECT_EQ(procedures[0].name, "I10R");
    EXPECT_EQ(procedures[0].runway, "RW10R");
    EXPECT_EQ(procedures[0].transition, "");
    EXPECT_EQ(procedures[0].fixes, (std::vector<std::string>{"RIVRS", "DUKKS"}));
    EXPECT_EQ(procedures[1].transition, "HELNS");
    EXPECT_EQ(procedures[1].fixes, (std::vector<std::string>{"HELNS", "BTG", "RIVRS", "DUKKS"}));
}

TEST_F(NavigationTest, CommentsBlankLinesAndWindowsLineEndsAreAllowed) {
    const std::string path = write_file(
        "# a whole-line comment\r\n"
        "\r\n"
        "   \t  \n"
        "fix ABCDE 47.5 -122.5 # a trailing comment\r\n"
        "\tvor\tXYZ\t47.6\t-122.6\tfreq=11000\tTWO  WORDS\t# spaces and tabs alike\n"
        "fix LAST 1 2");  // no final line feed
    std::string error;
    ASSERT_TRUE(simhost::load_navdata(path, error)) << error;
    const std::vector<simhost::Navaid> all = simhost::navaids();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].id, "ABCDE");
    EXPECT_EQ(all[0].name, "");
    EXPECT_EQ(all[1].name, "TWO WORDS");
    EXPECT_EQ(all[1].frequency, 11000);
    EXPECT_EQ(all[2].id, "LAST");
}

TEST_F(NavigationTest, AProcedureMayNameFixesGivenFurtherDown) {
    const std::string path = write_file(
        "procedure KXYZ R09 RW09 - LATER\n"
        "airport KXYZ 10 10\n"
        "fix LATER 10.1 10\n");
    std::string error;
    ASSERT_TRUE(simhost::load_navdata(path, error)) << error;
    ASSERT_EQ(simhost::procedures().size(), 1u);
}

struct BadLineCase {
    const char* name;
    const char* line;
    const char* error;  // after "PATH:2: "
};

class NavdataBadLineTest : public NavigationTest, public ::testing::WithParamInterface<BadLineCase> {};

// The bad line comes second, between a good entry and a good procedure, and nothing of the file
// is added: the database and its procedures stay exactly as they were.
TEST_P(NavdataBadLineTest, IsReportedWithFileAndLineAndAddsNothing) {
    simhost::add_navaid({xplm_Nav_Airport, 45.0f, -122.0f, 0.0f, 0, 0.0f, "KOLD", "ALREADY THERE"});
    simhost::add_navaid({xplm_Nav_Localizer, 45.0f, -122.1f, 0.0f, 11110, 0.0f, "ILOC", "KOLD ILS"});
    const std::string path =
        write_file(std::string("fix GOOD 45.1 -122.1\n") + GetParam().line + "\nprocedure KOLD R1 RW1 - GOOD\n");
    std::string error;
    EXPECT_FALSE(simhost::load_navdata(path, error));
    EXPECT_EQ(error, path + ":2: " + GetParam().error);
    ASSERT_EQ(simhost::navaids().size(), 2u);
    EXPECT_EQ(simhost::navaids()[0].id, "KOLD");
    EXPECT_EQ(simhost::navaids()[1].id, "ILOC");
    EXPECT_TRUE(simhost::procedures().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, NavdataBadLineTest,
    ::testing::Values(
        BadLineCase{"UnknownType", "vortac SEA 47.4 -122.3", "unknown type vortac"},
        BadLineCase{"TypeInUpperCase", "VOR SEA 47.4 -122.3", "unknown type VOR"},
        BadLineCase{"LatLonIsNoDatabaseType", "latlon P1 47.4 -122.3",
                    "latlon points exist only in FMS plans, not in the database"},
        BadLineCase{"TooFewWords", "vor SEA 47.4", "expected TYPE ID LAT LON [freq=F] [NAME...]"},
        BadLineCase{"LatitudeNotANumber", "vor SEA north -122.3", "bad number north"},
        BadLineCase{"DecimalComma", "vor SEA 47,4 -122.3", "bad number 47,4"},
        BadLineCase{"LongitudeWithTrailingText", "vor SEA 47.4 -122.3W", "bad number -122.3W"},
        BadLineCase{"NotFinite", "vor SEA nan -122.3", "bad number nan"},
        BadLineCase{"LatitudeOutOfRange", "vor SEA 90.5 -122.3", "latitude out of range 90.5"},
        BadLineCase{"LongitudeOutOfRange", "vor SEA 47.4 -180.01", "longitude out of range -180.01"},
        BadLineCase{"BadFrequency", "vor SEA 47.4 -122.3 freq=116.8", "bad frequency freq=116.8"},
        BadLineCase{"NegativeFrequency", "vor SEA 47.4 -122.3 freq=-1", "bad frequency freq=-1"},
        BadLineCase{"IdTooLongForTheSdkBuffer", "fix ABCDEFGHIJKLMNOPQRSTUVWXYZ012345 1 1",
                    "ID ABCDEFGHIJKLMNOPQRSTUVWXYZ012345 longer than 31 characters"},
        BadLineCase{"ProcedureWithoutLegs", "procedure KOLD R1 RW1 -",
                    "expected AIRPORT PROCEDURE RUNWAY TRANSITION|- FIX [FIX...]"},
        BadLineCase{"ProcedureWithAnUnknownLeg", "procedure KOLD R1 RW1 - GOOD NOWHERE", "unknown fix NOWHERE"},
        BadLineCase{"ProcedureAtAnUnknownAirport", "procedure KNEW R1 RW1 - GOOD", "unknown airport KNEW"},
        // A leg must be something an FMS can fly to: the localizer is not.
        BadLineCase{"ProcedureLegOnlyALocalizer", "procedure KOLD R1 RW1 - ILOC", "unknown fix ILOC"}),
    [](const ::testing::TestParamInfo<BadLineCase>& info) { return std::string(info.param.name); });

TEST_F(NavigationTest, AMissingFileIsReportedByName) {
    std::string error;
    EXPECT_FALSE(simhost::load_navdata("/nonexistent/navdata.txt", error));
    EXPECT_EQ(error, "/nonexistent/navdata.txt: cannot read");
}

TEST_F(NavigationTest, ResetEmptiesTheDatabaseAndItsProcedures) {
    std::string error;
    ASSERT_TRUE(simhost::load_navdata(kPnw, error)) << error;
    simhost::reset();
    EXPECT_TRUE(simhost::navaids().empty());
    EXPECT_TRUE(simhost::procedures().empty());
    EXPECT_EQ(XPLMFindNavAid(nullptr, nullptr, nullptr, nullptr, nullptr, kPluginMask), XPLM_NAV_NOT_FOUND);
}

// ---- Procedures ----

TEST_F(NavigationTest, ProcedureLegsResolveToTheEntryNearestTheAirport) {
    simhost::add_navaid({xplm_Nav_Fix, 10.0f, 10.0f, 0.0f, 0, 0.0f, "TWIN", ""});
    const XPLMNavRef near = simhost::add_navaid({xplm_Nav_Fix, 45.1f, -122.0f, 0.0f, 0, 0.0f, "TWIN", ""});
    simhost::add_navaid({xplm_Nav_Fix, -45.0f, 60.0f, 0.0f, 0, 0.0f, "TWIN", ""});
    simhost::add_navaid({xplm_Nav_Airport, 45.0f, -122.0f, 0.0f, 0, 0.0f, "KAPT", ""});
    ASSERT_TRUE(simhost::add_procedure({"KAPT", "R1", "RW1", "", {"TWIN"}}));

    // Delivered legs carry the reference chosen when the procedure was added.
    simhost::set_procedure_delay(0);
    const std::string text =
        "I\n1100 Version\nCYCLE 2401\nADEP KAPT\nADES KAPT\nDESRWY RW1\nAPP R1\nNUMENR 2\n"
        "1 KAPT ADEP 0 45 -122\n1 KAPT ADES 0 45 -122\n";
    XPLMLoadFMSFlightPlan(0, text.data(), static_cast<unsigned>(text.size()));
    ASSERT_EQ(simhost::fms_entries(xplm_Fpl_Pilot_Approach).size(), 1u);
    EXPECT_EQ(simhost::fms_entries(xplm_Fpl_Pilot_Approach)[0].ref, near);
}

TEST_F(NavigationTest, AddingAProcedureTwiceReplacesItAndUnknownLegsAddNothing) {
    simhost::add_navaid({xplm_Nav_Airport, 45.0f, -122.0f, 0.0f, 0, 0.0f, "KAPT", ""});
    simhost::add_navaid({xplm_Nav_VOR, 45.2f, -122.0f, 0.0f, 11000, 0.0f, "ONE", ""});
    simhost::add_navaid({xplm_Nav_NDB, 45.3f, -122.0f, 0.0f, 300, 0.0f, "TWO", ""});
    ASSERT_TRUE(simhost::add_procedure({"KAPT", "R1", "RW1", "", {"ONE"}}));
    ASSERT_TRUE(simhost::add_procedure({"KAPT", "R1", "RW1", "", {"TWO", "ONE"}}));
    ASSERT_TRUE(simhost::add_procedure({"KAPT", "R1", "RW1", "ONE", {"ONE"}}));  // another transition
    std::string error;
    EXPECT_FALSE(simhost::add_procedure({"KAPT", "R2", "RW1", "", {"ONE", "THREE"}}, &error));
    EXPECT_EQ(error, "unknown fix THREE");
    EXPECT_FALSE(simhost::add_procedure({"KAPT", "R2", "RW1", "", {}}, &error));

    const std::vector<simhost::Procedure> all = simhost::procedures();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].fixes, (std::vector<std::string>{"TWO", "ONE"}));
    EXPECT_EQ(all[1].transition, "ONE");
}

// ---- Searching ----

struct SearchCase {
    const char* name;
    const char* name_fragment;  // nullptr: any
    const char* id_fragment;    // nullptr: any
    bool near_point;
    float latitude, longitude;
    bool with_frequency;
    int frequency;
    XPLMNavType types;
    const char* found_id;  // nullptr: not found
    XPLMNavType found_type;
};

class NavaidSearchTest : public NavigationTest, public ::testing::WithParamInterface<SearchCase> {
protected:
    void SetUp() override {
        NavigationTest::SetUp();
        std::string error;
        ASSERT_TRUE(simhost::load_navdata(kPnw, error)) << error;
    }
};

TEST_P(NavaidSearchTest, FindsWhatTheSdkDescribes) {
    const SearchCase& c = GetParam();
    float lat = c.latitude, lon = c.longitude;
    int frequency = c.frequency;
    const XPLMNavRef found =
        XPLMFindNavAid(c.name_fragment, c.id_fragment, c.near_point ? &lat : nullptr, c.near_point ? &lon : nullptr,
                       c.with_frequency ? &frequency : nullptr, c.types);
    if (!c.found_id) {
        EXPECT_EQ(found, XPLM_NAV_NOT_FOUND);
        return;
    }
    EXPECT_EQ(found, ref_of(c.found_id, c.found_type));
}

INSTANTIATE_TEST_SUITE_P(
    PacificNorthwest, NavaidSearchTest,
    ::testing::Values(
        // The localizer IPDX lies nearer and contains "PDX", but the plug-in's types exclude it.
        SearchCase{"LocalizerNeverMatchesThePluginsTypes", nullptr, "PDX", true, 45.579f, -122.577f, false, 0,
                   kPluginMask, "KPDX", xplm_Nav_Airport},
        SearchCase{"LocalizerFoundWhenAskedFor", nullptr, "PDX", true, 45.579f, -122.577f, false, 0, xplm_Nav_Localizer,
                   "IPDX", xplm_Nav_Localizer},
        SearchCase{"IdFragmentMatchesInside", nullptr, "ELN", false, 0, 0, false, 0, kPluginMask, "HELNS",
                   xplm_Nav_Fix},
        SearchCase{"IdFragmentIsCaseSensitive", nullptr, "helns", false, 0, 0, false, 0, kPluginMask, nullptr, 0},
        SearchCase{"NameFragment", "PAINE", nullptr, false, 0, 0, false, 0, xplm_Nav_VOR, "PAE", xplm_Nav_VOR},
        SearchCase{"NameAndIdTogether", "BATTLE", "SEA", false, 0, 0, false, 0, kPluginMask, nullptr, 0},
        // "SEA" is in KSEA (first) and the SEA VOR (after it): without a point the last one wins,
        // with one the nearest.
        SearchCase{"WithoutAPointTheLastMatch", nullptr, "SEA", false, 0, 0, false, 0, xplm_Nav_Airport | xplm_Nav_VOR,
                   "SEA", xplm_Nav_VOR},
        SearchCase{"WithAPointTheNearest", nullptr, "SEA", true, 47.449f, -122.309f, false, 0,
                   xplm_Nav_Airport | xplm_Nav_VOR, "KSEA", xplm_Nav_Airport},
        SearchCase{"NoFragmentsNearestOfTheType", nullptr, nullptr, true, 45.3f, -122.7f, false, 0, xplm_Nav_NDB, "UAO",
                   xplm_Nav_NDB},
        SearchCase{"NoFragmentsNoPointLastOfTheTypes", nullptr, nullptr, false, 0, 0, false, 0,
                   xplm_Nav_VOR | xplm_Nav_NDB, "UAO", xplm_Nav_NDB},
        SearchCase{"TacanByMask", nullptr, nullptr, true, 48.0f, -122.6f, false, 0, xplm_Nav_TACAN, "NUW",
                   xplm_Nav_TACAN},
        SearchCase{"FrequencyPicksTheBeacon", nullptr, nullptr, true, 47.4f, -122.3f, true, 11660, xplm_Nav_VOR, "BTG",
                   xplm_Nav_VOR},
        SearchCase{"FrequencyScreensOtherBeacons", nullptr, "SEA", false, 0, 0, true, 11660, xplm_Nav_VOR, nullptr, 0},
        // The SDK: a frequency does not screen out fixes and airports, which have none.
        SearchCase{"FrequencyLeavesAirportsIn", nullptr, "KPDX", false, 0, 0, true, 11660, xplm_Nav_Airport, "KPDX",
                   xplm_Nav_Airport},
        SearchCase{"FrequencyLeavesFixesIn", nullptr, "DUKKS", false, 0, 0, true, 1, xplm_Nav_Fix, "DUKKS",
                   xplm_Nav_Fix},
        SearchCase{"NoTypeNothing", nullptr, "KSEA", false, 0, 0, false, 0, xplm_Nav_Unknown, nullptr, 0}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

TEST_F(NavigationTest, NearestIsByDistanceNotByLatitudeOrLongitudeAlone) {
    // At 60 degrees north a degree of longitude is half a degree of latitude.
    const XPLMNavRef east = simhost::add_navaid({xplm_Nav_Fix, 60.0f, 10.8f, 0.0f, 0, 0.0f, "EAST", ""});
    simhost::add_navaid({xplm_Nav_Fix, 60.5f, 10.0f, 0.0f, 0, 0.0f, "NORTH", ""});
    float lat = 60.0f, lon = 10.0f;
    EXPECT_EQ(XPLMFindNavAid(nullptr, nullptr, &lat, &lon, nullptr, xplm_Nav_Fix), east);
}

TEST_F(NavigationTest, NavaidInfoFillsOnlyWhatItIsGivenWithinTheSdkBuffers) {
    const std::string long_id(40, 'I');
    const std::string long_name(300, 'N');
    const XPLMNavRef ref =
        simhost::add_navaid({xplm_Nav_VOR, 47.5f, -122.5f, 120.0f, 11680, 15.0f, long_id, long_name, false});

    // The plug-in's buffers: 32 bytes for the ID, 256 for the name, one byte for the region. The
    // byte after each must stay as it was.
    char id[33];
    char name[257];
    char region[2];
    std::memset(id, '#', sizeof id);
    std::memset(name, '#', sizeof name);
    std::memset(region, '#', sizeof region);
    XPLMNavType type = xplm_Nav_Unknown;
    float latitude = 0.0f;
    int frequency = 0;
    XPLMGetNavAidInfo(ref, &type, &latitude, nullptr, nullptr, &frequency, nullptr, id, name, region);
    EXPECT_EQ(type, xplm_Nav_VOR);
    EXPECT_EQ(latitude, 47.5f);
    EXPECT_EQ(frequency, 11680);
    EXPECT_EQ(std::string(id), long_id.substr(0, 31));
    EXPECT_EQ(id[32], '#');
    EXPECT_EQ(std::string(name), long_name.substr(0, 255));
    EXPECT_EQ(name[256], '#');
    EXPECT_EQ(region[0], 0);  // a byte value, not a string
    EXPECT_EQ(region[1], '#');

    // Only outputs given are written: with everything null nothing happens, and an unknown
    // reference only says so through the type.
    XPLMGetNavAidInfo(ref, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    float untouched = 1.5f;
    type = xplm_Nav_VOR;
    XPLMGetNavAidInfo(ref + 1, &type, &untouched, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(type, xplm_Nav_Unknown);
    EXPECT_EQ(untouched, 1.5f);
}

// ---- The database walk ----

TEST_F(NavigationTest, TheWalkGoesEntryByEntryAndFindsEachTypesFirstAndLast) {
    std::string error;
    ASSERT_TRUE(simhost::load_navdata(kPnw, error)) << error;
    const auto count = static_cast<XPLMNavRef>(simhost::navaids().size());
    // Airports are 0 to 4, VORs 5 to 8, fixes 13 to 17 in the fixture.
    EXPECT_EQ(XPLMFindFirstNavAidOfType(xplm_Nav_Airport), 0);
    EXPECT_EQ(XPLMFindLastNavAidOfType(xplm_Nav_Airport), 4);
    EXPECT_EQ(XPLMFindFirstNavAidOfType(xplm_Nav_VOR), 5);
    EXPECT_EQ(XPLMFindLastNavAidOfType(xplm_Nav_VOR), 8);
    EXPECT_EQ(XPLMFindFirstNavAidOfType(xplm_Nav_Fix), 13);
    EXPECT_EQ(XPLMFindLastNavAidOfType(xplm_Nav_Fix), 17);
    // The SDK asks for exactly one type; none in the database is not found either.
    EXPECT_EQ(XPLMFindFirstNavAidOfType(xplm_Nav_Airport | xplm_Nav_VOR), XPLM_NAV_NOT_FOUND);
    EXPECT_EQ(XPLMFindLastNavAidOfType(xplm_Nav_Unknown), XPLM_NAV_NOT_FOUND);
    EXPECT_EQ(XPLMFindFirstNavAidOfType(xplm_Nav_OuterMarker), XPLM_NAV_NOT_FOUND);
    EXPECT_EQ(XPLMFindFirstNavAidOfType(xplm_Nav_LatLon), XPLM_NAV_NOT_FOUND);

    EXPECT_EQ(XPLMGetNextNavAid(0), 1);
    EXPECT_EQ(XPLMGetNextNavAid(count - 2), count - 1);
    EXPECT_EQ(XPLMGetNextNavAid(count - 1), XPLM_NAV_NOT_FOUND);  // the last
    EXPECT_EQ(XPLMGetNextNavAid(count), XPLM_NAV_NOT_FOUND);      // invalid
    EXPECT_EQ(XPLMGetNextNavAid(XPLM_NAV_NOT_FOUND), XPLM_NAV_NOT_FOUND);
    simhost::reset();
    EXPECT_EQ(XPLMGetNextNavAid(0), XPLM_NAV_NOT_FOUND);
    EXPECT_EQ(XPLMFindFirstNavAidOfType(xplm_Nav_Airport), XPLM_NAV_NOT_FOUND);
}

// ---- A database of a real one's size ----

TEST_F(NavigationTest, GeneratedEntriesAreManyKindsOverTheGlobeWithIdsOfTheirOwn) {
    std::string error;
    ASSERT_TRUE(simhost::load_navdata(kPnw, error)) << error;
    const std::size_t real = simhost::navaids().size();
    EXPECT_EQ(simhost::add_generated_navaids(0), XPLM_NAV_NOT_FOUND);
    EXPECT_EQ(simhost::add_generated_navaids(-5), XPLM_NAV_NOT_FOUND);
    constexpr int kCount = 20000;
    ASSERT_EQ(simhost::add_generated_navaids(kCount), static_cast<XPLMNavRef>(real));
    const std::vector<simhost::Navaid> all = simhost::navaids();
    ASSERT_EQ(all.size(), real + kCount);

    std::vector<std::string> ids;
    int quadrants[4] = {};
    int polar = 0;
    std::vector<XPLMNavType> types;
    for (std::size_t i = real; i < all.size(); ++i) {
        const simhost::Navaid& n = all[i];
        ids.push_back(n.id);
        EXPECT_EQ(n.id.rfind("ZZ", 0), 0u) << n.id;
        EXPECT_LE(n.id.size(), 31u);
        ASSERT_TRUE(std::abs(n.latitude) <= 90.0f && std::abs(n.longitude) <= 180.0f) << n.id;
        ++quadrants[(n.latitude >= 0 ? 0 : 2) + (n.longitude >= 0 ? 0 : 1)];
        if (std::abs(n.latitude) > 60.0f) ++polar;
        if (std::find(types.begin(), types.end(), n.type) == types.end()) types.push_back(n.type);
        EXPECT_NE(
            n.type & (xplm_Nav_Airport | xplm_Nav_NDB | xplm_Nav_VOR | xplm_Nav_Fix | xplm_Nav_TACAN | xplm_Nav_DME), 0)
            << n.id;
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "IDs repeat";
    EXPECT_EQ(types.size(), 6u);
    // Even over the sphere: each quadrant a quarter, the caps beyond 60 degrees about 13 %.
    for (int q : quadrants) EXPECT_NEAR(q, kCount / 4, kCount / 40);
    EXPECT_NEAR(polar, kCount * 0.134, kCount * 0.02);

    // The real entries are found as before, and the same database comes after every reset.
    float lat = 47.44f, lon = -122.31f;
    EXPECT_EQ(XPLMFindNavAid(nullptr, "SEA", &lat, &lon, nullptr, xplm_Nav_VOR), ref_of("SEA", xplm_Nav_VOR));
    simhost::reset();
    simhost::add_generated_navaids(kCount);
    const std::vector<simhost::Navaid> again = simhost::navaids();
    ASSERT_EQ(again.size(), static_cast<std::size_t>(kCount));
    EXPECT_EQ(again.back().id, all.back().id);
    EXPECT_EQ(again.back().latitude, all.back().latitude);
    EXPECT_EQ(again.back().longitude, all.back().longitude);
}

TEST(NavTypeNames, RoundTripEveryType) {
    const std::vector<std::pair<std::string, XPLMNavType>> names = {{"airport", xplm_Nav_Airport},
                                                                    {"ndb", xplm_Nav_NDB},
                                                                    {"vor", xplm_Nav_VOR},
                                                                    {"ils", xplm_Nav_ILS},
                                                                    {"localizer", xplm_Nav_Localizer},
                                                                    {"glideslope", xplm_Nav_GlideSlope},
                                                                    {"outermarker", xplm_Nav_OuterMarker},
                                                                    {"middlemarker", xplm_Nav_MiddleMarker},
                                                                    {"innermarker", xplm_Nav_InnerMarker},
                                                                    {"fix", xplm_Nav_Fix},
                                                                    {"dme", xplm_Nav_DME},
                                                                    {"latlon", xplm_Nav_LatLon},
                                                                    {"tacan", xplm_Nav_TACAN}};
    for (const auto& [name, type] : names) {
        EXPECT_EQ(simhost::parse_nav_type(name), type) << name;
        EXPECT_EQ(simhost::nav_type_name(type), name);
    }
    EXPECT_EQ(simhost::parse_nav_type("Airport"), std::nullopt);
    EXPECT_EQ(simhost::nav_type_name(xplm_Nav_Unknown), "unknown");
    EXPECT_EQ(simhost::nav_type_name(xplm_Nav_VOR | xplm_Nav_NDB), "unknown");
}

}  // namespace
