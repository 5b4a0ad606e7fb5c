#include "corvisk-cli/json_scan.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "telemetry_messages.h"

namespace corvisk::cli {
namespace {

struct MemberCase {
    const char* name;
    std::string_view json;
    std::string_view key;
    std::optional<std::string_view> expected;  // raw value text
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const MemberCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class FindTopLevelMember : public testing::TestWithParam<MemberCase> {};

TEST_P(FindTopLevelMember, ReadsOnlyTheFirstTopLevelMember) {
    const MemberCase& c = GetParam();
    EXPECT_EQ(find_top_level_member(c.json, c.key), c.expected);
}

const MemberCase kMemberCases[] = {
    {"key_at_start", R"({"sequence":7,"latitude":1.5})", "sequence", "7"},
    {"key_at_end", R"({"a":1,"bankDeg":-5.00000000})", "bankDeg", "-5.00000000"},
    {"null_value", R"({"heading":null,"track":1})", "heading", "null"},
    {"missing_key", R"({"heading":1})", "track", std::nullopt},
    {"empty_object", "{}", "latitude", std::nullopt},
    {"only_inside_values", R"({"sequence":1,"values":{"latitude":47.0}})", "latitude", std::nullopt},
    {"after_values", R"({"values":{"latitude":1.0},"latitude":2.0})", "latitude", "2.0"},
    {"only_as_field_descriptor", R"({"fields":[{"key":"latitude","label":"Latitude"}]})", "latitude", std::nullopt},
    {"after_field_descriptors", R"({"fields":[{"key":"latitude"},{"key":"x"}],"latitude":3.0})", "latitude", "3.0"},
    {"key_as_string_value", R"({"note":"latitude","latitude":4})", "latitude", "4"},
    {"key_text_inside_escaped_string", R"({"status":"say \"latitude\":9 {[","latitude":5})", "latitude", "5"},
    {"escaped_backslash_before_quote", R"({"path":"C:\\","latitude":6})", "latitude", "6"},
    {"first_of_duplicates", R"({"latitude":1,"latitude":2})", "latitude", "1"},
    {"longer_name_is_not_the_key", R"({"latitudeDeg":1,"latitude":2})", "latitude", "2"},
    {"shorter_name_is_not_the_key", R"({"lat":1})", "latitude", std::nullopt},
    {"object_value_whole", R"({"weather":{"a":[1,{"b":2}]},"x":1})", "weather", R"({"a":[1,{"b":2}]})"},
    {"blanks_tolerated", " { \"latitude\" : 5 , \"longitude\":6}", "longitude", "6"},
    {"not_an_object", R"([{"latitude":1}])", "latitude", std::nullopt},
    {"plain_text_beacon", "CORVISK_BEACON", "latitude", std::nullopt},
    {"empty_text", "", "latitude", std::nullopt},
    {"truncated_before_value", R"({"latitude":)", "latitude", std::nullopt},
    {"truncated_inside_nested", R"({"values":{"latitude":1)", "latitude", std::nullopt},
    {"unterminated_string", R"({"status":"abc,"latitude":1})", "latitude", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cases, FindTopLevelMember, testing::ValuesIn(kMemberCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct NumberCase {
    const char* name;
    std::string_view json;
    std::optional<double> expected;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const NumberCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class ReadNumberMember : public testing::TestWithParam<NumberCase> {};

TEST_P(ReadNumberMember, GivesFiniteNumbersOnly) {
    const NumberCase& c = GetParam();
    EXPECT_EQ(read_number_member(c.json, "v"), c.expected);
}

const NumberCase kNumberCases[] = {
    {"fixed_eight_decimals", R"({"v":47.50000000})", 47.5},
    {"negative", R"({"v":-3.25000000})", -3.25},
    {"integer", R"({"v":12})", 12.0},
    {"exponent", R"({"v":1e3})", 1000.0},
    {"null", R"({"v":null})", std::nullopt},
    {"missing", R"({"w":1})", std::nullopt},
    {"string", R"({"v":"12"})", std::nullopt},
    {"boolean", R"({"v":true})", std::nullopt},
    {"trailing_garbage", R"({"v":1.5x})", std::nullopt},
    {"bare_nan", R"({"v":nan})", std::nullopt},
    {"bare_inf", R"({"v":-inf})", std::nullopt},
    {"overflow", R"({"v":1e999})", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReadNumberMember, testing::ValuesIn(kNumberCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadUnsignedMember, ReadsTheFullSixtyFourBitCounter) {
    EXPECT_EQ(read_unsigned_member(R"({"sequence":18446744073709551615})", "sequence"), 18446744073709551615u);
    EXPECT_EQ(read_unsigned_member(R"({"sequence":0})", "sequence"), 0u);
    EXPECT_EQ(read_unsigned_member(R"({"sequence":-1})", "sequence"), std::nullopt);
    EXPECT_EQ(read_unsigned_member(R"({"sequence":1.5})", "sequence"), std::nullopt);
    EXPECT_EQ(read_unsigned_member(R"({"sequence":"1"})", "sequence"), std::nullopt);
    EXPECT_EQ(read_unsigned_member(R"({"sequence":18446744073709551616})", "sequence"), std::nullopt);
}

TEST(FindTopLevelMember, ReadsTheTopLevelCopyOfAPluginMessage) {
    const std::string message = test::plugin_telemetry_message(42);
    EXPECT_EQ(read_unsigned_member(message, "sequence"), 42u);
    EXPECT_EQ(read_number_member(message, "latitude"), 47.45012);
    EXPECT_EQ(read_number_member(message, "bankDeg"), -5.0);
    EXPECT_EQ(find_top_level_member(message, "weatherQnhPa"), "null");
    // Only inside "weather" and "values", never at top level.
    EXPECT_EQ(find_top_level_member(message, "wind_speed_kt"), std::nullopt);
    EXPECT_EQ(find_top_level_member(message, "cover"), std::nullopt);
}

struct ObjectCase {
    const char* name;
    std::string text;
    std::optional<std::string> problem;
};

void PrintTo(const ObjectCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class JsonObjectProblem : public testing::TestWithParam<ObjectCase> {};

TEST_P(JsonObjectProblem, TakesExactlyOneStrictJsonObject) {
    EXPECT_EQ(json_object_problem(GetParam().text), GetParam().problem);
}

// Nests `depth` objects: {"a":{"a":...1...}}.
std::string nested(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += R"({"a":)";
    text += '1';
    return text + std::string(static_cast<std::size_t>(depth), '}');
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonObjectProblem,
    testing::Values(ObjectCase{"empty_object", "{}", std::nullopt},
                    ObjectCase{"every_kind_of_value",
                               " \r\n\t{\"a\" : [1, -0, 2.5e+3, -1E-2, true, false, null, {}, []], "
                               "\"b\":\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\xC3\xA9\"} \n",
                               std::nullopt},
                    ObjectCase{"deepest_nesting", nested(kMaxJsonDepth), std::nullopt},
                    ObjectCase{"too_deep", nested(kMaxJsonDepth + 1), "is not valid JSON (at byte 1281)"},
                    ObjectCase{"nothing", "", "is not valid JSON (at byte 1)"},
                    ObjectCase{"blanks_only", "  ", "is not valid JSON (at byte 3)"},
                    ObjectCase{"unclosed", R"({"a":1)", "is not valid JSON (at byte 7)"},
                    ObjectCase{"missing_value", R"({"a":})", "is not valid JSON (at byte 6)"},
                    ObjectCase{"trailing_comma", R"({"a":1,})", "is not valid JSON (at byte 8)"},
                    ObjectCase{"single_quotes", R"({'a':1})", "is not valid JSON (at byte 2)"},
                    ObjectCase{"missing_colon", R"({"a" 1})", "is not valid JSON (at byte 6)"},
                    ObjectCase{"leading_zero", R"({"a":01})", "is not valid JSON (at byte 7)"},
                    ObjectCase{"bare_point", R"({"a":1.})", "is not valid JSON (at byte 8)"},
                    ObjectCase{"plus_sign", R"({"a":+1})", "is not valid JSON (at byte 6)"},
                    ObjectCase{"bad_escape", R"({"a":"\x"})", "is not valid JSON (at byte 8)"},
                    ObjectCase{"short_unicode_escape", R"({"a":"\u12"})", "is not valid JSON (at byte 11)"},
                    ObjectCase{"raw_line_feed_in_string", "{\"a\":\"x\ny\"}", "is not valid JSON (at byte 8)"},
                    ObjectCase{"bare_word", R"({"a":nan})", "is not valid JSON (at byte 6)"},
                    ObjectCase{"misspelt_literal", R"({"a":tru})", "is not valid JSON (at byte 6)"},
                    ObjectCase{"byte_order_mark", "\xEF\xBB\xBF{}", "is not valid JSON (at byte 1)"},
                    ObjectCase{"array", "[1]", "is not a JSON object"},
                    ObjectCase{"string", R"("{}")", "is not a JSON object"},
                    ObjectCase{"two_objects", "{} {}", "holds more after its JSON object (at byte 4)"},
                    ObjectCase{"text_after", "{}\nend", "holds more after its JSON object (at byte 4)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvisk::cli
