// The indexed FieldReader must answer exactly as the plain scans (json_find_*) for every text and
// every alias list: here on texts made from the bytes the rules give meaning to, on the handlers'
// own alias lists and on odd aliases, and on 64 KB texts built to be worst cases for an index.
// Each text gets one reader that answers all lookups, in an order of its own, so whatever it keeps
// between lookups is exercised too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "json/field_index.h"
#include "json/field_reader.h"

namespace corvisk {
namespace {

using Aliases = std::vector<std::string_view>;

// The handlers' lists (flight guidance, setup_final, radar frame and cells, cloud fields, weather
// sync, flight plan and waypoints) and lists of aliases no handler uses but the rules must cope
// with: empty, with a quote, with bytes that are not identifier bytes, long.
const std::vector<Aliases> kAliasLists = {
    {"flightGuidanceSchemaVersion"},
    {"altitudePreselectFt"},
    {"targetSpeedKias"},
    {"verticalMode"},
    {"headingMode"},
    {"headingDegrees"},
    {"source"},
    {"runwayHeadingDeg", "runway_heading_deg", "headingDeg", "heading_deg", "runwayHeading"},
    {"latitude", "lat"},
    {"longitude", "lon", "lng"},
    {"thresholdElevationFt", "threshold_elevation_ft", "runwayElevationFt", "runway_elevation_ft"},
    {"glidepathDeg", "glidepath_deg", "glideSlopeDeg", "glideslope_deg"},
    {"gearDown", "gear_down"},
    {"paused", "pause"},
    {"forceWeatherUpdate", "force_weather_update", "manualTrigger", "manual_trigger"},
    {"radarFrameIdentifier", "radar_frame_identifier", "radarFrameID", "radar_frame_id"},
    {"requestID", "requestId", "manualRequestID", "manual_request_id"},
    {"lat", "latitude"},
    {"level", "reflectivityLevel", "l"},
    {"radiusNm", "radius_nm", "r"},
    {"cloudBaseFtMSL", "cloud_base_ft_msl", "cloudBaseFt", "b"},
    {"cloudTopFtMSL", "cloud_top_ft_msl", "cloudTopFt", "t"},
    {"satelliteCloudTopHintFtMSL", "satellite_cloud_top_hint_ft_msl", "satelliteCloudTopFtMSL", "st"},
    {"cloudCoverageRatio", "cloud_coverage_ratio", "cloudCoverage", "satelliteCloudConfidence", "c"},
    {"truthSource", "truth_source", "source"},
    {"convectiveCore", "convective_core", "extremeCore", "extreme_core", "cc"},
    {"convectiveVisual", "convective_visual", "stormVisual", "storm_visual", "convectiveCore", "convective_core"},
    {"lightningObserved", "lightning_observed", "hasLightning", "has_lightning", "lo"},
    {"altimeter_in_hg", "altimeterInHg", "weatherQnhInHg", "qnh_in_hg"},
    {"airportIdentifier", "airport_id", "airportId", "stationIdentifier", "station_id", "stationId"},
    {"id", "identifier", "fix"},
    {"type", "kind"},
    {"a", "b"},
    {"x"},
    {""},
    {"", "a"},
    {"a\"b", "a"},
    {"\""},
    {"a b"},
    {"-"},
    {"1e5"},
    {"\xC3\xA9t\xC3\xA9"},
    {"a_very_long_alias_name_well_past_the_thirty_one_byte_bucket"},
    {std::string_view("a\0b", 3)},
};

const std::vector<std::string_view> kArrayKeys = {"cells", "cloudFields", "waypoints", "a", "", "a\"b", "x y"};

template <typename Read>
auto with_aliases(const Aliases& a, Read read) {
    switch (a.size()) {
        case 1:
            return read({a[0]});
        case 2:
            return read({a[0], a[1]});
        case 3:
            return read({a[0], a[1], a[2]});
        case 4:
            return read({a[0], a[1], a[2], a[3]});
        case 5:
            return read({a[0], a[1], a[2], a[3], a[4]});
        default:
            return read({a[0], a[1], a[2], a[3], a[4], a[5]});
    }
}

std::string printable(std::string_view text) {
    std::string out;
    for (const char c : text.substr(0, 400)) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F && c != '\\') {
            out += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
            out += escaped;
        }
    }
    if (text.size() > 400) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

std::string joined(const Aliases& aliases) {
    std::string out;
    for (const std::string_view a : aliases) out += "[" + printable(a) + "]";
    return out;
}

bool same_number(const std::optional<double>& a, const std::optional<double>& b) {
    return a.has_value() == b.has_value() && (!a || std::memcmp(&*a, &*b, sizeof(double)) == 0);
}

bool same_views(const std::vector<TextView>& a, const std::vector<TextView>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].data() != b[i].data() || a[i].size() != b[i].size()) return false;
    }
    return true;
}

// Every lookup of every kind, on one reader, in an order drawn from `order_seed`; each compared
// with the plain scan. Returns how many lookups found something (so a test can tell it was not
// comparing absences only).
std::size_t expect_agreement(TextView text, unsigned order_seed) {
    const FieldReader reader(text);
    EXPECT_EQ(reader.text().data(), text.data());
    EXPECT_EQ(reader.text().size(), text.size());

    struct Lookup {
        int kind;  // 0 number, 1 bool, 2 string, 3 array
        std::size_t index;
    };
    std::vector<Lookup> lookups;
    for (int kind = 0; kind < 3; ++kind) {
        for (std::size_t i = 0; i < kAliasLists.size(); ++i) lookups.push_back({kind, i});
    }
    for (std::size_t i = 0; i < kArrayKeys.size(); ++i) lookups.push_back({3, i});
    std::mt19937 order(order_seed);
    std::shuffle(lookups.begin(), lookups.end(), order);

    std::size_t found = 0;
    for (const Lookup& l : lookups) {
        if (l.kind == 3) {
            const std::string_view key = kArrayKeys[l.index];
            const std::vector<TextView> plain = json_find_array(text, key);
            EXPECT_TRUE(same_views(reader.find_array(key), plain))
                << "array [" << printable(key) << "] in: " << printable(text);
            found += !plain.empty();
            continue;
        }
        const Aliases& aliases = kAliasLists[l.index];
        if (l.kind == 0) {
            const auto plain = with_aliases(aliases, [&](KeyAliases a) { return json_find_number(text, a); });
            const auto fast = with_aliases(aliases, [&](KeyAliases a) { return reader.find_number(a); });
            EXPECT_TRUE(same_number(fast, plain))
                << "number " << joined(aliases) << ": indexed " << (fast ? std::to_string(*fast) : "absent")
                << ", plain " << (plain ? std::to_string(*plain) : "absent") << " in: " << printable(text);
            found += plain.has_value();
        } else if (l.kind == 1) {
            const auto plain = with_aliases(aliases, [&](KeyAliases a) { return json_find_bool(text, a); });
            EXPECT_EQ(with_aliases(aliases, [&](KeyAliases a) { return reader.find_bool(a); }), plain)
                << "bool " << joined(aliases) << " in: " << printable(text);
            found += plain.has_value();
        } else {
            const auto plain = with_aliases(aliases, [&](KeyAliases a) { return json_find_string(text, a); });
            EXPECT_EQ(with_aliases(aliases, [&](KeyAliases a) { return reader.find_string(a); }), plain)
                << "string " << joined(aliases) << " in: " << printable(text);
            found += plain.has_value();
        }
        if (testing::Test::HasFailure()) break;  // one text's first disagreement is enough to read
    }
    return found;
}

// ---- Texts made from the bytes that matter ----

// Pieces a text is drawn from: structure, values of every kind, names and near misses of names,
// escapes, and bytes that are none of these.
const std::vector<std::string_view> kPieces = {
    "\"",
    "\"",
    "\"",
    ":",
    ":",
    "=",
    "{",
    "}",
    "[",
    "]",
    ",",
    " ",
    "\t",
    "\r\n",
    "\\",
    "\\\"",
    "\\\\",
    "\\n",
    "null",
    "true",
    "false",
    "TRUE",
    "True",
    "0",
    "1",
    "42",
    "-7.5e1",
    "1e999",
    "-1e-999",
    ".5",
    "+",
    "-",
    "e",
    "E",
    ".",
    "0x1F",
    "\"2\"",
    "\"\"",
    "lat",
    "latitude",
    "latitud",
    "l",
    "lon",
    "lng",
    "a",
    "b",
    "x",
    "t",
    "source",
    "cells",
    "type",
    "id",
    "_",
    "9",
    "\"lat\"",
    "\"a\"",
    "\"b\"",
    "\"cells\"",
    "\"source\"",
    "\"type\"",
    "\"l\"",
    "\"\":",
    "radarFrameID",
    "manualTrigger",
    "headingDeg",
    "heading_deg",
    "gearDown",
    "altitudePreselectFt",
    "targetSpeedKias",
    "\xC3\xA9",
    "\x01",
    std::string_view("\0", 1),
    "a b",
    "a\"b",
};

std::string random_text(std::mt19937& random, std::size_t pieces) {
    std::uniform_int_distribution<std::size_t> pick(0, kPieces.size() - 1);
    std::string text;
    for (std::size_t i = 0; i < pieces; ++i) text += kPieces[pick(random)];
    return text;
}

TEST(FieldReaderAgreement, OnShortTextsOfMeaningfulBytes) {
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::size_t> length(0, 60);
    std::size_t found = 0;
    for (int i = 0; i < 4000 && !HasFailure(); ++i) {
        const std::string text = random_text(random, length(random));
        // Exactly sized, so a read past the end is a heap overflow under a sanitizer.
        const std::unique_ptr<char[]> copy(new char[text.size() + 1]);
        std::memcpy(copy.get(), text.data(), text.size());
        found += expect_agreement(TextView(copy.get(), text.size()), static_cast<unsigned>(i));
    }
    EXPECT_GT(found, 4000u) << "the texts hardly ever held a readable value";
}

// An empty view (of no buffer at all) has nothing to find, and is no error.
TEST(FieldReaderAgreement, OnAnEmptyView) {
    EXPECT_EQ(expect_agreement(TextView(), 0), 0u);
    EXPECT_EQ(FieldReader(TextView()).find_number({"a"}), std::nullopt);
}

// Longer texts hold more quote pairs and names than a lookup compares one by one, so they take
// the length buckets, and their lengths cross every 16-byte block edge.
TEST(FieldReaderAgreement, OnLongTextsOfMeaningfulBytes) {
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> length(100, 4000);
    std::size_t found = 0;
    for (int i = 0; i < 60 && !HasFailure(); ++i) found += expect_agreement(random_text(random, length(random)), i);
    EXPECT_GT(found, 60u);
}

// Well-formed messages as the app sends them, where nearly every lookup finds its value.
TEST(FieldReaderAgreement, OnMessagesAsTheAppSendsThem) {
    const std::string cells = [] {
        std::string text =
            R"({"type":"corvisk.sim.radar_weather_sync","radarFrameID":"F-7","manualTrigger":"TRUE","cells":[)";
        for (int i = 0; i < 300; ++i) {
            text += (i > 0 ? "," : "") + std::string(R"({"lat":)") + std::to_string(40 + i % 7) + R"(.25,"lon":-)" +
                    std::to_string(120 + i % 11) + R"(.5,"l":)" + std::to_string(i % 6) +
                    R"(,"truthSource":"radar\"x\\","cc":)" + (i % 2 ? "true" : "0") + "}";
        }
        return text + R"(],"cloudFields":[{"lat":10,"lon":20,"stormVisual":true}]})";
    }();
    const std::string texts[] = {
        R"({"type":"corvisk.sim.set_flight_guidance","flightGuidanceSchemaVersion":1,"altitudePreselectFt":6500,)"
        R"("targetSpeedKias":91,"verticalMode":"flc","headingMode":"heading","headingDegrees":270,)"
        R"("source":"Corvisk iPad"})",
        R"({"type":"corvisk.sim.setup_final","runway_heading_deg":"274.5","lat":47.4,"lng":-122.3,"gear_down":false,)"
        R"("pause":"1","thresholdElevationFt":null,"runwayElevationFt":433})",
        "runwayHeadingDeg=90 latitude=1 longitude=2 paused=True id=\"K1\"",
        cells,
    };
    for (const std::string& text : texts) {
        EXPECT_GT(expect_agreement(text, 1), 3u) << printable(text);
    }
    // The views of a radar frame's cells are texts of their own for the cell parser.
    for (const TextView cell : json_find_array(cells, "cells")) {
        expect_agreement(cell, 2);
        if (HasFailure()) break;
    }
}

// Names longer than the last length bucket (32 bytes) share it, and names longer than 254 bytes
// are beyond the byte-sized lengths; a longer name that starts with the alias must not pass for
// it. With and without enough other pairs to make the index sort them into buckets.
TEST(FieldReaderAgreement, OnAliasesLongerThanTheLengthBuckets) {
    const std::string medium(40, 'k');
    const std::string huge(300, 'q');
    const Aliases lists[] = {{medium}, {huge}, {medium, huge}, {huge, medium}};
    for (const int filler : {0, 300}) {
        std::string pairs;
        for (int i = 0; i < filler; ++i) pairs += "\"f" + std::to_string(i) + "\":" + std::to_string(i) + ",";
        const std::string texts[] = {
            pairs + '"' + medium + "xyz\":1,\"" + medium + "\":3,\"" + huge + "x\":4,\"" + huge + "\":6",
            pairs + medium + "xyz=1 " + medium + "=2 " + huge + "x=3 " + huge + "=4",
            pairs + medium + "=2 " + huge + "=4 \"" + medium + "\":null,\"" + huge + "\":\"x\"",
            pairs + '"' + huge + "\":5,\"" + medium + "\":\"7\"",
        };
        for (const std::string& text : texts) {
            const FieldReader reader(text);
            for (const Aliases& aliases : lists) {
                const auto plain = with_aliases(aliases, [&](KeyAliases a) { return json_find_number(text, a); });
                EXPECT_TRUE(
                    same_number(with_aliases(aliases, [&](KeyAliases a) { return reader.find_number(a); }), plain))
                    << joined(aliases) << " in: " << printable(text);
            }
        }
        // The plain answers these texts are built around, so the comparison above compares values.
        EXPECT_EQ(json_find_number(texts[0], {medium}), 3.0);
        EXPECT_EQ(json_find_number(texts[0], {huge}), 6.0);
        EXPECT_EQ(json_find_number(texts[1], {medium}), std::nullopt);
        EXPECT_EQ(json_find_number(texts[2], {medium}), 2.0);
        EXPECT_EQ(json_find_number(texts[2], {huge}), 4.0);
        EXPECT_EQ(json_find_number(texts[3], {medium, huge}), 7.0);
    }
}

// ---- 64 KB worst cases ----

constexpr std::size_t kDatagramBytes = 65535;

std::string datagram_of(std::string head, std::string_view unit, std::string_view tail = {}) {
    while (head.size() + tail.size() < kDatagramBytes) head += unit;
    head.resize(kDatagramBytes - tail.size());
    return head + std::string(tail);
}

std::vector<std::string> worst_cases() {
    std::string every_key_quoted;
    std::string every_key_bare_null;
    std::string near_misses;
    std::string same_ends;
    std::string same_lengths;
    for (const Aliases& list : kAliasLists) {
        for (const std::string_view a : list) {
            if (a.empty()) continue;
            every_key_quoted += '"' + std::string(a) + '"';
            every_key_bare_null += ' ' + std::string(a) + "=null";
            std::string changed(a);
            changed[a.size() / 2] = changed[a.size() / 2] == 'Q' ? 'R' : 'Q';
            near_misses += std::string(a.substr(0, a.size() - 1)) + ' ' + changed + ' ';
            if (a.size() >= 3) same_ends += a.front() + std::string(a.size() - 2, 'x') + a.back();
            same_lengths += '"' + changed + "\":0,";
        }
    }
    const std::string head = R"({"type":"corvisk.sim.setup_final",)";
    return {
        datagram_of(head, "\""),
        datagram_of(head, ":"),
        datagram_of(head, "\":"),
        datagram_of(head, "\\\""),
        datagram_of(head + every_key_quoted + ":", " "),
        datagram_of(head + every_key_quoted + ":", "1"),
        datagram_of(head + every_key_quoted + ":\"", "\\\"", "\" "),
        datagram_of(head, near_misses, every_key_bare_null),
        datagram_of(head, same_ends, every_key_bare_null),
        datagram_of(head, same_lengths, every_key_bare_null + "}"),
        datagram_of(head, "a", every_key_bare_null),
        datagram_of(R"({"cells":)", "["),
        datagram_of(R"({"cells":[)", R"({"a":[{"b":"]}"}]},)", "]}"),
    };
}

TEST(FieldReaderAgreement, OnWorstCaseDatagrams) {
    unsigned seed = 0;
    for (const std::string& text : worst_cases()) {
        ASSERT_EQ(text.size(), kDatagramBytes);
        expect_agreement(text, ++seed);
        if (HasFailure()) break;
    }
}

}  // namespace
}  // namespace corvisk
