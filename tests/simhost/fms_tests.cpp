// The FMS in process: flight plan texts in and out (XPLMLoadFMSFlightPlan, XPLMSaveFMSFlightPlan),
// the references their entries take, and procedures arriving a few flight-loop calls after a load.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "simhost.h"

namespace {

const std::string kPnw = std::string(SIMHOST_FIXTURES) + "/navdata-pnw.txt";

// References in navdata-pnw.txt (file order).
constexpr XPLMNavRef kKsea = 0, kKpdx = 4, kSea = 5, kBtg = 6, kNuw = 12, kHelns = 13, kRivrs = 14, kDukks = 15,
                     kLocalizer = 18;

// Seattle to Portland with the ILS 10R, as the plug-in loads it.
const std::string kRoute =
    "I\n"
    "1100 Version\n"
    "CYCLE 2401\n"
    "ADEP KSEA\n"
    "ADES KPDX\n"
    "DESRWY RW10R\n"
    "APP I10R\n"
    "NUMENR 3\n"
    "1 KSEA ADEP 0.000000 47.449000 -122.309000\n"
    "3 SEA DRCT 0.000000 47.435000 -122.310000\n"
    "1 KPDX ADES 0.000000 45.588000 -122.597000\n";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The same route with the HELNS transition.
const std::string kRouteHelns = replaced(kRoute, "APP I10R\n", "APP I10R\nAPPTRANS HELNS\n");
// The same route without an approach.
const std::string kRoutePlain = replaced(kRoute, "APP I10R\n", "");

// Hands the text over as a plug-in does: its bytes and their count, no terminator behind them.
void load(const std::string& text, int device = 0) {
    std::unique_ptr<char[]> bytes(new char[text.size() + 1]);
    std::memcpy(bytes.get(), text.data(), text.size());
    XPLMLoadFMSFlightPlan(device, bytes.get(), static_cast<unsigned>(text.size()));
}

std::string saved() {
    std::vector<char> buffer(32768, '#');
    const unsigned int length = XPLMSaveFMSFlightPlan(0, buffer.data(), static_cast<unsigned>(buffer.size()));
    EXPECT_GT(length, 0u);
    return std::string(buffer.data());
}

std::vector<std::string> ids(XPLMNavFlightPlan plan) {
    std::vector<std::string> result;
    for (const simhost::FmsEntry& e : simhost::fms_entries(plan)) result.push_back(e.id);
    return result;
}

void expect_entry(const simhost::FmsEntry& e, XPLMNavType type, const std::string& id, XPLMNavRef ref, int altitude,
                  float latitude, float longitude) {
    EXPECT_EQ(e.type, type) << id;
    EXPECT_EQ(e.id, id);
    EXPECT_EQ(e.ref, ref) << id;
    EXPECT_EQ(e.altitude_ft, altitude) << id;
    EXPECT_EQ(e.latitude, latitude) << id;
    EXPECT_EQ(e.longitude, longitude) << id;
}

// What the plug-in would see of plan 2 in each flight-loop call.
std::vector<int> g_plan2_counts;

float watching_loop(float, float, int, void*) {
    g_plan2_counts.push_back(XPLMCountFMSFlightPlanEntries(xplm_Fpl_Pilot_Approach));
    return -1.0f;
}

class FmsTest : public ::testing::Test {
protected:
    void SetUp() override {
        simhost::reset();
        std::string error;
        ASSERT_TRUE(simhost::load_navdata(kPnw, error)) << error;
        g_plan2_counts.clear();
        XPLMRegisterFlightLoopCallback(watching_loop, -1.0f, nullptr);
    }
    void tick(int calls) {
        for (int i = 0; i < calls; ++i) simhost::tick();
    }
};

// ---- Reading and writing texts ----

TEST_F(FmsTest, ALoadedTextIsSavedBackAsItWas) {
    load(kRoute);
    EXPECT_EQ(simhost::fms_load_error(), "");
    const std::vector<simhost::FmsEntry> plan = simhost::fms_entries(xplm_Fpl_Pilot_Primary);
    ASSERT_EQ(plan.size(), 3u);
    expect_entry(plan[0], xplm_Nav_Airport, "KSEA", kKsea, 0, 47.449f, -122.309f);
    expect_entry(plan[1], xplm_Nav_VOR, "SEA", kSea, 0, 47.435f, -122.310f);
    expect_entry(plan[2], xplm_Nav_Airport, "KPDX", kKpdx, 0, 45.588f, -122.597f);
    // The FMS flies from the departure to the next entry.
    EXPECT_EQ(simhost::fms_displayed_entry(xplm_Fpl_Pilot_Primary), 0);
    EXPECT_EQ(simhost::fms_destination_entry(xplm_Fpl_Pilot_Primary), 1);
    EXPECT_EQ(simhost::fms_direct_to_entry(xplm_Fpl_Pilot_Primary), -1);

    EXPECT_EQ(saved(), kRoute);
    EXPECT_EQ(simhost::fms_saved_text(), kRoute);
    EXPECT_EQ(simhost::fms_loaded_texts(), std::vector<std::string>{kRoute});

    // And the saved text reads back into the same plan.
    load(saved());
    EXPECT_EQ(simhost::fms_load_error(), "");
    EXPECT_EQ(ids(xplm_Fpl_Pilot_Primary), (std::vector<std::string>{"KSEA", "SEA", "KPDX"}));
    EXPECT_EQ(saved(), kRoute);
}

TEST_F(FmsTest, WindowsLineEndsAndBlankLinesAreRead) {
    std::string text;
    for (char c : kRoute) text += c == '\n' ? std::string("\r\n\r\n") : std::string(1, c);
    load(text);
    EXPECT_EQ(simhost::fms_load_error(), "");
    EXPECT_EQ(ids(xplm_Fpl_Pilot_Primary), (std::vector<std::string>{"KSEA", "SEA", "KPDX"}));
    EXPECT_EQ(saved(), kRoute);
}

TEST_F(FmsTest, ThePlanIsWrittenFromItsEntriesWhateverTheTextSaid) {
    // A plan that starts at a VOR and ends at a fix: DEP and DES, every entry DRCT, lat/lon
    // points as code 28 with an empty ID written as "-", altitudes with six decimals.
    simhost::set_fms_entries(xplm_Fpl_Pilot_Primary, {{xplm_Nav_VOR, "BTG", kBtg, 4000, 45.748f, -122.592f},
                                                      {xplm_Nav_LatLon, "", XPLM_NAV_NOT_FOUND, -20, 45.5f, -122.25f},
                                                      {xplm_Nav_TACAN, "NUW", kNuw, 0, 48.352f, -122.656f},
                                                      {xplm_Nav_Fix, "DUKKS", kDukks, 2500, 45.629f, -122.738f}});
    EXPECT_EQ(saved(),
              "I\n1100 Version\nCYCLE 2401\nDEP BTG\nDES DUKKS\nNUMENR 4\n"
              "3 BTG DRCT 4000.000000 45.748000 -122.592000\n"
              "28 - DRCT -20.000000 45.500000 -122.250000\n"
              "3 NUW DRCT 0.000000 48.352000 -122.656000\n"
              "11 DUKKS DRCT 2500.000000 45.629000 -122.738000\n");
}

TEST_F(FmsTest, AnEmptyPlanIsSavedWithTheDefaultCycle) {
    EXPECT_EQ(saved(), "I\n1100 Version\nCYCLE 2401\nNUMENR 0\n");
    load(replaced(kRoutePlain, "CYCLE 2401", "CYCLE 2313"));
    EXPECT_EQ(saved().substr(0, 28), "I\n1100 Version\nCYCLE 2313\nAD");
}

struct EntryCase {
    const char* name;
    const char* line;
    XPLMNavType type;
    const char* id;
    XPLMNavRef ref;
    int altitude;
    const char* saved_line;
};

class FmsEntryTest : public FmsTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(FmsEntryTest, TakesTheReferenceOfItsIdAndTypeNearby) {
    const EntryCase& c = GetParam();
    load("I\n1100 Version\nCYCLE 2401\nNUMENR 1\n" + std::string(c.line) + "\n");
    ASSERT_EQ(simhost::fms_load_error(), "");
    const std::vector<simhost::FmsEntry> plan = simhost::fms_entries(xplm_Fpl_Pilot_Primary);
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0].type, c.type);
    EXPECT_EQ(plan[0].id, c.id);
    EXPECT_EQ(plan[0].ref, c.ref);
    EXPECT_EQ(plan[0].altitude_ft, c.altitude);
    const std::string text = saved();
    EXPECT_EQ(text.substr(text.find("NUMENR 1\n") + 9), std::string(c.saved_line) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FmsEntryTest,
    ::testing::Values(EntryCase{"Airport", "1 KPDX DRCT 0 45.588 -122.597", xplm_Nav_Airport, "KPDX", kKpdx, 0,
                                "1 KPDX ADEP 0.000000 45.588000 -122.597000"},
                      EntryCase{"FixWithAltitude", "11 HELNS DRCT 5500 46.191 -122.583", xplm_Nav_Fix, "HELNS", kHelns,
                                5500, "11 HELNS DRCT 5500.000000 46.191000 -122.583000"},
                      // The format has no code for a TACAN: it is written as a VOR and found as what it is.
                      EntryCase{"TacanAsAVor", "3 NUW DRCT 0 48.352 -122.656", xplm_Nav_TACAN, "NUW", kNuw, 0,
                                "3 NUW DRCT 0.000000 48.352000 -122.656000"},
                      // Within a nautical mile the reference is taken (0.9 nm east); beyond it not (1.1 nm).
                      EntryCase{"NearEnough", "3 SEA DRCT 0 47.435 -122.3324", xplm_Nav_VOR, "SEA", kSea, 0,
                                "3 SEA DRCT 0.000000 47.435000 -122.332400"},
                      EntryCase{"TooFar", "3 SEA DRCT 0 47.435 -122.337", xplm_Nav_VOR, "SEA", XPLM_NAV_NOT_FOUND, 0,
                                "3 SEA DRCT 0.000000 47.435000 -122.337000"},
                      // The type must fit too: SEA is a VOR, KSEA an airport.
                      EntryCase{"WrongTypeNoReference", "2 SEA DRCT 0 47.435 -122.31", xplm_Nav_NDB, "SEA",
                                XPLM_NAV_NOT_FOUND, 0, "2 SEA DRCT 0.000000 47.435000 -122.310000"},
                      EntryCase{"AirportIdAsAFix", "11 KSEA DRCT 0 47.449 -122.309", xplm_Nav_Fix, "KSEA",
                                XPLM_NAV_NOT_FOUND, 0, "11 KSEA DRCT 0.000000 47.449000 -122.309000"},
                      // The localizer shares the identifier with nothing an entry can name.
                      EntryCase{"LocalizerIsNoFix", "11 IPDX DRCT 0 45.579 -122.577", xplm_Nav_Fix, "IPDX",
                                XPLM_NAV_NOT_FOUND, 0, "11 IPDX DRCT 0.000000 45.579000 -122.577000"},
                      EntryCase{"LatLonNeverHasOne", "28 DUKKS DRCT 3000 45.629 -122.738", xplm_Nav_LatLon, "DUKKS",
                                XPLM_NAV_NOT_FOUND, 3000, "28 DUKKS DRCT 3000.000000 45.629000 -122.738000"},
                      EntryCase{"UnknownCodeIsAFix", "99 DUKKS DRCT 0 45.629 -122.738", xplm_Nav_Fix, "DUKKS", kDukks,
                                0, "11 DUKKS DRCT 0.000000 45.629000 -122.738000"},
                      EntryCase{"AltitudeRounded", "28 WP1 V23 2500.6 -33.5 151.25", xplm_Nav_LatLon, "WP1",
                                XPLM_NAV_NOT_FOUND, 2501, "28 WP1 DRCT 2501.000000 -33.500000 151.250000"}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

TEST_F(FmsTest, SaveAnswersWithTheLengthIncludingTheTerminatorAsTheSdkSays) {
    load(kRoute);
    const auto length = static_cast<unsigned>(kRoute.size());
    EXPECT_EQ(XPLMSaveFMSFlightPlan(0, nullptr, 0), length + 1);

    std::vector<char> exact(length + 2, '#');
    EXPECT_EQ(XPLMSaveFMSFlightPlan(0, exact.data(), length + 1), length + 1);
    EXPECT_EQ(std::string(exact.data()), kRoute);
    EXPECT_EQ(exact[length + 1], '#');

    // One short: every byte used, no terminator.
    std::vector<char> short_by_one(length + 1, '#');
    EXPECT_EQ(XPLMSaveFMSFlightPlan(0, short_by_one.data(), length), length + 1);
    EXPECT_EQ(std::string(short_by_one.data(), length), kRoute);
    EXPECT_EQ(short_by_one[length], '#');

    char small[9];
    std::memset(small, '#', sizeof small);
    EXPECT_EQ(XPLMSaveFMSFlightPlan(0, small, 8), length + 1);
    EXPECT_EQ(std::string(small, 8), kRoute.substr(0, 8));
    EXPECT_EQ(small[8], '#');

    // Only the pilot-side unit is modelled.
    std::memset(small, '#', sizeof small);
    EXPECT_EQ(XPLMSaveFMSFlightPlan(1, small, sizeof small), 0u);
    EXPECT_EQ(small[0], '#');
}

TEST_F(FmsTest, AGivenSavedTextStandsUntilTheNextLoad) {
    load(kRoute);
    simhost::set_fms_saved_text("no approach in here");
    EXPECT_EQ(simhost::fms_saved_text(), "no approach in here");
    char buffer[64];
    EXPECT_EQ(XPLMSaveFMSFlightPlan(0, buffer, sizeof buffer), 20u);
    EXPECT_STREQ(buffer, "no approach in here");
    load(kRoute);
    EXPECT_EQ(simhost::fms_saved_text(), kRoute);
}

TEST_F(FmsTest, TheCopilotSideLoadIsRecordedButChangesNothing) {
    load(kRoute);
    load(kRoutePlain, 1);
    EXPECT_EQ(simhost::fms_load_error(), "only the pilot-side unit (device 0) is modelled");
    EXPECT_EQ(simhost::fms_loaded_texts(), (std::vector<std::string>{kRoute, kRoutePlain}));
    EXPECT_EQ(saved(), kRoute);
    EXPECT_TRUE(simhost::fms_entries(xplm_Fpl_CoPilot_Primary).empty());
}

TEST_F(FmsTest, EntryIdsComeBackWhole) {
    // The SDK asks for FMS ID buffers of 256 characters.
    const std::string id(200, 'W');
    load("I\n1100 Version\nCYCLE 2401\nNUMENR 1\n28 " + id + " DRCT 0 1 2\n");
    char out[257];
    std::memset(out, '#', sizeof out);
    XPLMGetFMSFlightPlanEntryInfo(xplm_Fpl_Pilot_Primary, 0, nullptr, out, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(std::string(out), id);
    EXPECT_EQ(out[256], '#');
}

TEST_F(FmsTest, OnlyWhatTheFmsCanFlyToIsTakenByReference) {
    XPLMSetFMSFlightPlanEntryInfo(xplm_Fpl_Pilot_Primary, 0, kLocalizer, 3000);  // ignored
    XPLMSetFMSFlightPlanEntryInfo(xplm_Fpl_Pilot_Primary, 0, kNuw, 3000);
    XPLMSetFMSFlightPlanEntryInfo(xplm_Fpl_Pilot_Primary, 1, kLocalizer + 1, 3000);  // glide slope: ignored
    XPLMSetFMSFlightPlanEntryInfo(xplm_Fpl_Pilot_Primary, 1, kDukks, 2000);
    const std::vector<simhost::FmsEntry> plan = simhost::fms_entries(xplm_Fpl_Pilot_Primary);
    ASSERT_EQ(plan.size(), 2u);
    expect_entry(plan[0], xplm_Nav_TACAN, "NUW", kNuw, 3000, 48.352f, -122.656f);
    expect_entry(plan[1], xplm_Nav_Fix, "DUKKS", kDukks, 2000, 45.629f, -122.738f);
}

// ---- Malformed texts ----

struct MalformedCase {
    const char* name;
    std::string text;
    const char* error;
};

class FmsMalformedTest : public FmsTest, public ::testing::WithParamInterface<MalformedCase> {};

// A refused text changes nothing: the plan, what its saved form says, and a procedure on its way.
TEST_P(FmsMalformedTest, IsRefusedWholeAndChangesNothing) {
    load(kRoute);
    tick(1);
    load(GetParam().text);
    EXPECT_EQ(simhost::fms_load_error(), GetParam().error);
    EXPECT_EQ(simhost::fms_loaded_texts().back(), GetParam().text);
    EXPECT_EQ(ids(xplm_Fpl_Pilot_Primary), (std::vector<std::string>{"KSEA", "SEA", "KPDX"}));
    EXPECT_EQ(saved(), kRoute);
    EXPECT_TRUE(simhost::fms_procedure_pending());
    tick(2);
    EXPECT_EQ(ids(xplm_Fpl_Pilot_Approach), (std::vector<std::string>{"RIVRS", "DUKKS"}));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FmsMalformedTest,
    ::testing::Values(
        MalformedCase{"Empty", "", "line 1: empty flight plan"},
        MalformedCase{"OnlyBlankLines", "\n \r\n\t\n", "line 4: empty flight plan"},
        MalformedCase{"NoOriginLine", replaced(kRoute, "I\n", ""), "line 1: expected I or A"},
        MalformedCase{"VersionMisspelt", replaced(kRoute, "1100 Version", "1100 version"),
                      "line 2: expected 1100 Version"},
        MalformedCase{"LegacyVersion", replaced(kRoute, "1100 Version", "3 Version"),
                      "line 2: version 3 is not read (only 1100)"},
        MalformedCase{"NoCycle", replaced(kRoute, "CYCLE 2401\n", ""),
                      "line 3: expected CYCLE and a four-digit AIRAC cycle"},
        MalformedCase{"ShortCycle", replaced(kRoute, "CYCLE 2401", "CYCLE 241"),
                      "line 3: expected CYCLE and a four-digit AIRAC cycle"},
        MalformedCase{"UnknownLine", replaced(kRoute, "ADES KPDX\n", "ADES KPDX\nALTN KBFI\n"),
                      "line 6: unknown line ALTN"},
        MalformedCase{"KeyTwice", replaced(kRoute, "APP I10R\n", "APP I10R\nAPP I28L\n"), "line 8: APP given twice"},
        MalformedCase{"DepartureInBothForms", replaced(kRoute, "ADEP KSEA\n", "ADEP KSEA\nDEP SEA\n"),
                      "line 5: DEP given twice"},
        MalformedCase{"KeyWithoutValue", replaced(kRoute, "ADES KPDX", "ADES"), "line 5: ADES needs one value"},
        MalformedCase{"NoEntryCount", replaced(kRoute, "NUMENR 3\n", ""), "line 8: unknown line 1"},
        MalformedCase{"HeaderOnly", "I\n1100 Version\nCYCLE 2401\nADEP KSEA\n", "line 5: no NUMENR line"},
        MalformedCase{"TooManyForTheFms", replaced(kRoute, "NUMENR 3", "NUMENR 101"),
                      "line 8: NUMENR needs an entry count from 0 to 100"},
        MalformedCase{"FewerEntriesThanCounted", replaced(kRoute, "NUMENR 3", "NUMENR 4"),
                      "line 12: NUMENR 4 but 3 entries"},
        MalformedCase{"MoreEntriesThanCounted", replaced(kRoute, "NUMENR 3", "NUMENR 2"),
                      "line 11: more entries than NUMENR 2"},
        MalformedCase{"EntryMissingAField", replaced(kRoute, "3 SEA DRCT 0.000000 ", "3 SEA DRCT "),
                      "line 10: an entry needs TYPE ID VIA ALTITUDE LAT LON"},
        MalformedCase{"EntryTypeNotANumber", replaced(kRoute, "3 SEA", "VOR SEA"), "line 10: bad entry type VOR"},
        MalformedCase{"LatitudeOutOfRange", replaced(kRoute, "47.435000", "91.0"), "line 10: bad latitude 91.0"},
        MalformedCase{"LongitudeDecimalComma", replaced(kRoute, "-122.310000", "-122,31"),
                      "line 10: bad longitude -122,31"},
        MalformedCase{"AltitudeAbsurd", replaced(kRoute, "3 SEA DRCT 0.000000", "3 SEA DRCT 1e9"),
                      "line 10: bad altitude 1e9"},
        MalformedCase{"AltitudeNotFinite", replaced(kRoute, "3 SEA DRCT 0.000000", "3 SEA DRCT nan"),
                      "line 10: bad altitude nan"},
        MalformedCase{"NulInTheVersion", replaced(kRoute, "1100 Version", std::string("1100 Ver\0sion", 13)),
                      "line 2: expected 1100 Version"}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.name); });

TEST_F(FmsTest, AnyBytesAreSafeAndEitherReadWholeOrRefusedWhole) {
    load(kRoutePlain);
    const std::vector<std::string> good = ids(xplm_Fpl_Pilot_Primary);
    // Every cut of a good text, then bytes of every value from a fixed generator.
    for (std::size_t length = 0; length < kRoute.size(); ++length) {
        load(kRoutePlain);
        load(kRoute.substr(0, length));
        if (!simhost::fms_load_error().empty()) {
            EXPECT_EQ(ids(xplm_Fpl_Pilot_Primary), good) << length;
        }
    }
    std::uint32_t seed = 12345;
    for (int round = 0; round < 300; ++round) {
        load(kRoutePlain);
        std::string bytes = round % 2 ? kRoute.substr(0, 40) : std::string();
        const std::size_t extra = 1 + round % 200;
        for (std::size_t i = 0; i < extra; ++i) {
            seed = seed * 1664525u + 1013904223u;
            bytes += static_cast<char>(seed >> 24);
        }
        load(bytes);
        EXPECT_FALSE(simhost::fms_load_error().empty()) << round;
        EXPECT_EQ(ids(xplm_Fpl_Pilot_Primary), good) << round;
    }
}

// ---- Procedures ----

class ProcedureDelayTest : public FmsTest, public ::testing::WithParamInterface<int> {};

TEST_P(ProcedureDelayTest, LegsArriveInPlanTwoAtTheNthFlightLoopCallAfterTheLoad) {
    const int delay = GetParam();
    ASSERT_TRUE(simhost::set_procedure_delay(delay));
    tick(2);  // calls before the load do not count
    load(kRoute);
    EXPECT_EQ(simhost::fms_accepted_procedure()->name, "I10R");
    // The read-back names the approach at once, before its legs are there.
    EXPECT_NE(saved().find("\nAPP I10R\n"), std::string::npos);
    for (int call = 1; call < delay; ++call) {
        tick(1);
        EXPECT_TRUE(simhost::fms_entries(xplm_Fpl_Pilot_Approach).empty()) << "after call " << call;
        EXPECT_TRUE(simhost::fms_procedure_pending());
    }
    tick(1);
    EXPECT_FALSE(simhost::fms_procedure_pending());
    const std::vector<simhost::FmsEntry> legs = simhost::fms_entries(xplm_Fpl_Pilot_Approach);
    ASSERT_EQ(legs.size(), 2u);
    expect_entry(legs[0], xplm_Nav_Fix, "RIVRS", kRivrs, 0, 45.660f, -122.836f);
    expect_entry(legs[1], xplm_Nav_Fix, "DUKKS", kDukks, 0, 45.629f, -122.738f);
    // The plug-in sees them from the delay-th call on, not before.
    std::vector<int> seen(static_cast<std::size_t>(2 + delay - 1), 0);
    seen.push_back(2);
    EXPECT_EQ(g_plan2_counts, seen);
    // Plan 0 keeps the route as loaded.
    EXPECT_EQ(ids(xplm_Fpl_Pilot_Primary), (std::vector<std::string>{"KSEA", "SEA", "KPDX"}));
}

INSTANTIATE_TEST_SUITE_P(Delays, ProcedureDelayTest, ::testing::Values(1, 2, 3, 5));

TEST_F(FmsTest, ThreeFlightLoopCallsByDefaultAndReadyAtOnceWithNone) {
    load(kRoute);
    tick(2);
    EXPECT_TRUE(simhost::fms_entries(xplm_Fpl_Pilot_Approach).empty());
    tick(1);
    EXPECT_EQ(ids(xplm_Fpl_Pilot_Approach), (std::vector<std::string>{"RIVRS", "DUKKS"}));

    ASSERT_TRUE(simhost::set_procedure_delay(0));
    load(kRouteHelns);
    EXPECT_FALSE(simhost::fms_procedure_pending());
    EXPECT_EQ(ids(xplm_Fpl_Pilot_Approach), (std::vector<std::string>{"HELNS", "BTG", "RIVRS", "DUKKS"}));
}

TEST_F(FmsTest, WithoutAFlightLoopTheLegsWait) {
    XPLMUnregisterFlightLoopCallback(watching_loop, nullptr);
    load(kRoute);
    simhost::run(10.0);
    EXPECT_TRUE(simhost::fms_procedure_pending());
    EXPECT_TRUE(simhost::fms_entries(xplm_Fpl_Pilot_Approach).empty());
}

TEST_F(FmsTest, InPlanZeroTheLegsGoBeforeTheDestinationAndIndexesFollowTheirEntries) {
    ASSERT_TRUE(simhost::set_procedure_plan(xplm_Fpl_Pilot_Primary));
    load(kRouteHelns);
    XPLMSetDirectToFMSFlightPlanEntry(xplm_Fpl_Pilot_Primary, 2);  // KPDX
    tick(3);
    EXPECT_EQ(ids(xplm_Fpl_Pilot_Primary),
              (std::vector<std::string>{"KSEA", "SEA", "HELNS", "BTG", "RIVRS", "DUKKS", "KPDX"}));
    const std::vector<simhost::FmsEntry> plan = simhost::fms_entries(xplm_Fpl_Pilot_Primary);
    expect_entry(plan[3], xplm_Nav_VOR, "BTG", kBtg, 0, 45.748f, -122.592f);
    EXPECT_EQ(simhost::fms_direct_to_entry(xplm_Fpl_Pilot_Primary), 6);
    EXPECT_EQ(simhost::fms_destination_entry(xplm_Fpl_Pilot_Primary), 6);
    EXPECT_EQ(simhost::fms_displayed_entry(xplm_Fpl_Pilot_Primary), 0);
    EXPECT_TRUE(simhost::fms_entries(xplm_Fpl_Pilot_Approach).empty());

    const std::string text = saved();
    EXPECT_NE(text.find("APP I10R\nAPPTRANS HELNS\nNUMENR 7\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n11 HELNS DRCT 0.000000 46.191000 -122.583000\n"), std::string::npos) << text;
}

TEST_F(FmsTest, InPlanZeroOnlyAsManyLegsAsFit) {
    ASSERT_TRUE(simhost::set_procedure_plan(xplm_Fpl_Pilot_Primary));
    std::string text =
        "I\n1100 Version\nCYCLE 2401\nADEP KSEA\nADES KPDX\nDESRWY RW10R\nAPP I10R\n"
        "APPTRANS HELNS\nNUMENR 98\n1 KSEA ADEP 0 47.449 -122.309\n";
    for (int i = 0; i < 96; ++i) text += "28 P" + std::to_string(i) + " DRCT 0 46 -122\n";
    text += "1 KPDX ADES 0 45.588 -122.597\n";
    load(text);
    ASSERT_EQ(simhost::fms_load_error(), "");
    tick(3);
    const std::vector<std::string> plan = ids(xplm_Fpl_Pilot_Primary);
    ASSERT_EQ(plan.size(), 100u);
    EXPECT_EQ(plan[97], "HELNS");
    EXPECT_EQ(plan[98], "BTG");
    EXPECT_EQ(plan[99], "KPDX");
}

struct RefusedProcedureCase {
    const char* name;
    std::string text;
};

class FmsUnknownProcedureTest : public FmsTest, public ::testing::WithParamInterface<RefusedProcedureCase> {};

TEST_P(FmsUnknownProcedureTest, LoadsTheRouteWithoutAnApproach) {
    load(GetParam().text);
    EXPECT_EQ(simhost::fms_load_error(), "");
    EXPECT_EQ(ids(xplm_Fpl_Pilot_Primary), (std::vector<std::string>{"KSEA", "SEA", "KPDX"}));
    EXPECT_EQ(saved().find("APP"), std::string::npos) << saved();
    EXPECT_FALSE(simhost::fms_accepted_procedure());
    EXPECT_FALSE(simhost::fms_procedure_pending());
    tick(5);
    EXPECT_TRUE(simhost::fms_entries(xplm_Fpl_Pilot_Approach).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FmsUnknownProcedureTest,
    ::testing::Values(RefusedProcedureCase{"UnknownName", replaced(kRoute, "APP I10R", "APP I28L")},
                      RefusedProcedureCase{"UnknownTransition",
                                           replaced(kRouteHelns, "APPTRANS HELNS", "APPTRANS BTG")},
                      RefusedProcedureCase{"OtherRunway", replaced(kRoute, "DESRWY RW10R", "DESRWY RW10L")},
                      RefusedProcedureCase{"NoRunway", replaced(kRoute, "DESRWY RW10R\n", "")},
                      // The procedure is looked up at the airport the ADES line names.
                      RefusedProcedureCase{"OtherAirport", replaced(kRoute, "ADES KPDX", "ADES KSEA")},
                      RefusedProcedureCase{"DestinationNotAnAirport", replaced(kRoute, "ADES KPDX", "DES KPDX")}),
    [](const ::testing::TestParamInfo<RefusedProcedureCase>& info) { return std::string(info.param.name); });

TEST_F(FmsTest, ANewLoadCancelsAProcedureStillOnItsWay) {
    load(kRoute);
    tick(2);
    load(kRoutePlain);
    EXPECT_FALSE(simhost::fms_procedure_pending());
    tick(5);
    EXPECT_TRUE(simhost::fms_entries(xplm_Fpl_Pilot_Approach).empty());

    // A second accepted load starts the count again, with its own legs.
    load(kRoute);
    tick(2);
    load(kRouteHelns);
    tick(2);
    EXPECT_TRUE(simhost::fms_entries(xplm_Fpl_Pilot_Approach).empty());
    tick(1);
    EXPECT_EQ(ids(xplm_Fpl_Pilot_Approach), (std::vector<std::string>{"HELNS", "BTG", "RIVRS", "DUKKS"}));
}

TEST_F(FmsTest, ANewLoadTakesTheOldApproachAway) {
    load(kRoute);
    tick(3);
    ASSERT_EQ(simhost::fms_entries(xplm_Fpl_Pilot_Approach).size(), 2u);
    load(kRoutePlain);
    EXPECT_TRUE(simhost::fms_entries(xplm_Fpl_Pilot_Approach).empty());
}

TEST_F(FmsTest, TheApproachIsNoLongerNamedOnceItsAirportLeavesThePlan) {
    load(kRoute);
    XPLMClearFMSFlightPlanEntry(xplm_Fpl_Pilot_Primary, 2);
    EXPECT_FALSE(simhost::fms_accepted_procedure());
    EXPECT_EQ(saved(),
              "I\n1100 Version\nCYCLE 2401\nADEP KSEA\nDES SEA\nNUMENR 2\n"
              "1 KSEA ADEP 0.000000 47.449000 -122.309000\n"
              "3 SEA DRCT 0.000000 47.435000 -122.310000\n");
}

TEST_F(FmsTest, ProcedureSettingsRefuseWhatTheyCannotDoAndResetRestoresTheDefaults) {
    EXPECT_FALSE(simhost::set_procedure_plan(xplm_Fpl_CoPilot_Primary));
    EXPECT_FALSE(simhost::set_procedure_plan(6));
    EXPECT_FALSE(simhost::set_procedure_delay(-1));
    ASSERT_TRUE(simhost::set_procedure_plan(xplm_Fpl_Pilot_Primary));
    ASSERT_TRUE(simhost::set_procedure_delay(7));

    SetUp();  // reset, fixture and flight loop again
    load(kRoute);
    tick(3);
    EXPECT_EQ(ids(xplm_Fpl_Pilot_Approach), (std::vector<std::string>{"RIVRS", "DUKKS"}));
    EXPECT_EQ(ids(xplm_Fpl_Pilot_Primary), (std::vector<std::string>{"KSEA", "SEA", "KPDX"}));
}

// ---- References after a change ----

// What XPLMGetFMSFlightPlanEntryInfo tells of one entry.
struct EntryRead {
    XPLMNavRef ref = 12345;
    std::string id;
    float latitude = 0.0f;
};
EntryRead read_entry(XPLMNavFlightPlan plan, int index) {
    EntryRead r;
    char id[256] = {};
    XPLMGetFMSFlightPlanEntryInfo(plan, index, nullptr, id, &r.ref, nullptr, &r.latitude, nullptr);
    r.id = id;
    return r;
}

struct ChangeCase {
    const char* name;
    // Makes the change; the plan and entry then read, and what its reference is once settled.
    void (*change)(XPLMNavFlightPlan& plan, int& index, XPLMNavRef& settled, std::string& id);
};

class FmsReferenceDelayTest : public FmsTest, public ::testing::WithParamInterface<ChangeCase> {};

// The SDK: after a change of the plan the reference may read as not found for up to a second; the
// rest of the entry is there at once. Each change of any kind starts the second again.
TEST_P(FmsReferenceDelayTest, ReadsAsNotFoundForASecondOfSimulatorTime) {
    // A settled plan 0 to begin with, and an untouched plan 4 beside it.
    simhost::set_fms_entries(xplm_Fpl_Pilot_Primary, {{xplm_Nav_VOR, "SEA", kSea, 0, 47.435f, -122.31f},
                                                      {xplm_Nav_VOR, "BTG", kBtg, 0, 45.748f, -122.592f}});
    simhost::set_fms_entries(xplm_Fpl_Pilot_Temporary, {{xplm_Nav_Fix, "HELNS", kHelns, 0, 46.0f, -122.5f}});
    ASSERT_EQ(read_entry(xplm_Fpl_Pilot_Primary, 1).ref, kBtg);

    XPLMNavFlightPlan plan = xplm_Fpl_Pilot_Primary;
    int index = 0;
    XPLMNavRef settled = XPLM_NAV_NOT_FOUND;
    std::string id;
    GetParam().change(plan, index, settled, id);
    EntryRead r = read_entry(plan, index);
    EXPECT_EQ(r.ref, XPLM_NAV_NOT_FOUND);
    EXPECT_EQ(r.id, id);  // everything else at once
    EXPECT_NE(r.latitude, 0.0f);
    EXPECT_EQ(read_entry(xplm_Fpl_Pilot_Temporary, 0).ref, kHelns);                       // another plan is not changed
    EXPECT_EQ(simhost::fms_entries(plan)[static_cast<std::size_t>(index)].ref, settled);  // the host sees it

    simhost::advance(0.999);
    EXPECT_EQ(read_entry(plan, index).ref, XPLM_NAV_NOT_FOUND);
    simhost::advance(0.001);
    EXPECT_EQ(read_entry(plan, index).ref, settled);

    // A second change starts the wait again, whatever it changed.
    XPLMSetFMSFlightPlanEntryInfo(plan, index, settled, 3000);
    EXPECT_EQ(read_entry(plan, index).ref, XPLM_NAV_NOT_FOUND);
    simhost::advance(1.0);
    EXPECT_EQ(read_entry(plan, index).ref, settled);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FmsReferenceDelayTest,
    ::testing::Values(ChangeCase{"Load",
                                 [](XPLMNavFlightPlan& plan, int& index, XPLMNavRef& settled, std::string& id) {
                                     load(kRoute);
                                     plan = xplm_Fpl_Pilot_Primary, index = 2, settled = kKpdx, id = "KPDX";
                                 }},
                      ChangeCase{"SetEntry",
                                 [](XPLMNavFlightPlan& plan, int& index, XPLMNavRef& settled, std::string& id) {
                                     XPLMSetFMSFlightPlanEntryInfo(xplm_Fpl_Pilot_Primary, 0, kNuw, 0);
                                     plan = xplm_Fpl_Pilot_Primary, index = 1, settled = kBtg,
                                     id = "BTG";  // another entry too
                                 }},
                      ChangeCase{"LatLonEntry",
                                 [](XPLMNavFlightPlan& plan, int& index, XPLMNavRef& settled, std::string& id) {
                                     XPLMSetFMSFlightPlanEntryLatLon(xplm_Fpl_Pilot_Primary, 2, 45.0f, -122.0f, 0);
                                     plan = xplm_Fpl_Pilot_Primary, index = 0, settled = kSea, id = "SEA";
                                 }},
                      ChangeCase{"Clear",
                                 [](XPLMNavFlightPlan& plan, int& index, XPLMNavRef& settled, std::string& id) {
                                     XPLMClearFMSFlightPlanEntry(xplm_Fpl_Pilot_Primary, 0);
                                     plan = xplm_Fpl_Pilot_Primary, index = 0, settled = kBtg, id = "BTG";
                                 }},
                      ChangeCase{"ProcedureLegsArrive",
                                 [](XPLMNavFlightPlan& plan, int& index, XPLMNavRef& settled, std::string& id) {
                                     ASSERT_TRUE(simhost::set_procedure_delay(0));
                                     simhost::advance(5.0);  // the load's own second is long over when the legs come
                                     ASSERT_TRUE(simhost::set_procedure_delay(1));
                                     load(kRoute);
                                     simhost::advance(5.0);
                                     simhost::tick();
                                     plan = xplm_Fpl_Pilot_Approach, index = 0, settled = kRivrs, id = "RIVRS";
                                 }}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

TEST_F(FmsTest, ARefusedLoadOrAnIndexOutsideThePlanChangesNothing) {
    simhost::set_fms_entries(xplm_Fpl_Pilot_Primary, {{xplm_Nav_VOR, "SEA", kSea, 0, 47.435f, -122.31f}});
    load("I\n1100 Version\n");                                          // refused whole
    XPLMSetFMSFlightPlanEntryInfo(xplm_Fpl_Pilot_Primary, 5, kBtg, 0);  // past the end: ignored
    XPLMClearFMSFlightPlanEntry(xplm_Fpl_Pilot_Primary, 3);
    EXPECT_EQ(read_entry(xplm_Fpl_Pilot_Primary, 0).ref, kSea);
}

// ---- The destination airport and the approach ----

// The text's ADES airport stays the plan's destination though the route ends elsewhere, and the
// accepted approach is named with it until that airport leaves the plan.
TEST_F(FmsTest, TheApproachIsNamedWhileTheDestinationIsItsAirportWhereverTheRouteEnds) {
    const std::string ends_at_btg = replaced(kRoute,
                                             "NUMENR 3\n1 KSEA ADEP 0.000000 47.449000 -122.309000\n"
                                             "3 SEA DRCT 0.000000 47.435000 -122.310000\n"
                                             "1 KPDX ADES 0.000000 45.588000 -122.597000\n",
                                             "NUMENR 3\n1 KSEA ADEP 0.000000 47.449000 -122.309000\n"
                                             "3 SEA DRCT 0.000000 47.435000 -122.310000\n"
                                             "3 BTG DRCT 0.000000 45.748000 -122.592000\n");
    ASSERT_NE(ends_at_btg, kRoute);
    load(ends_at_btg);
    ASSERT_EQ(simhost::fms_load_error(), "");
    ASSERT_TRUE(simhost::fms_accepted_procedure());
    EXPECT_EQ(saved(), ends_at_btg);  // ADES KPDX, DESRWY and APP, the last entry a VOR
    tick(3);
    EXPECT_EQ(ids(xplm_Fpl_Pilot_Approach), (std::vector<std::string>{"RIVRS", "DUKKS"}));

    // Changing other entries keeps it; an emptied plan has no destination left.
    XPLMClearFMSFlightPlanEntry(xplm_Fpl_Pilot_Primary, 2);
    XPLMSetFMSFlightPlanEntryInfo(xplm_Fpl_Pilot_Primary, 1, kHelns, 0);
    EXPECT_NE(saved().find("ADES KPDX\nDESRWY RW10R\nAPP I10R\nNUMENR 2\n"), std::string::npos) << saved();
    XPLMClearFMSFlightPlanEntry(xplm_Fpl_Pilot_Primary, 1);
    XPLMClearFMSFlightPlanEntry(xplm_Fpl_Pilot_Primary, 0);
    EXPECT_FALSE(simhost::fms_accepted_procedure());
    EXPECT_EQ(saved(), "I\n1100 Version\nCYCLE 2401\nNUMENR 0\n");

    // Overwriting the destination airport's entry takes it away too.
    load(kRoute);
    XPLMSetFMSFlightPlanEntryInfo(xplm_Fpl_Pilot_Primary, 2, kBtg, 0);
    EXPECT_FALSE(simhost::fms_accepted_procedure());
    EXPECT_EQ(saved().find("APP"), std::string::npos) << saved();
    EXPECT_NE(saved().find("DES BTG\n"), std::string::npos) << saved();
}

TEST(FmsDecimalText, SixDecimalsOfTheShortestForm) {
    EXPECT_EQ(simhost::fms_decimal_text(47.449f), "47.449000");
    EXPECT_EQ(simhost::fms_decimal_text(-122.309f), "-122.309000");
    EXPECT_EQ(simhost::fms_decimal_text(0.0f), "0.000000");
    EXPECT_EQ(simhost::fms_decimal_text(-0.0f), "0.000000");
    EXPECT_EQ(simhost::fms_decimal_text(45.0f), "45.000000");
    EXPECT_EQ(simhost::fms_decimal_text(1e-7f), "0.000000");
    EXPECT_EQ(simhost::fms_decimal_text(0.0000015f), "0.000002");
}

}  // namespace
