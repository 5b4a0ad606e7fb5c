// The JSON field reader: how command handlers read booleans, numbers, strings and array elements
// out of a datagram by key, including every forgiving rule the tablet app (and older versions of
// it) rely on, and every way a read turns out absent.
#include "json/field_reader.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace corvisk {
namespace {

// Every case's text sits in a buffer followed by `beyond`: bytes that are in memory right after
// the view but not part of it. A reader that looked past the end of the view would see them and
// give a different answer, so each case with a non-empty `beyond` is also a bounds check.
struct Buffer {
    std::string storage;
    std::size_t size;
    TextView view() const { return TextView(storage).substr(0, size); }
};

Buffer make_buffer(std::string_view text, std::string_view beyond) {
    return Buffer{std::string(text) + std::string(beyond), text.size()};
}

// KeyAliases is an initializer_list, which a case table cannot hold; spell the call out by count
// (the tables use at most four aliases).
template <typename Read>
auto with_aliases(const std::vector<std::string_view>& a, Read read) {
    switch (a.size()) {
        case 0:
            return read({});
        case 1:
            return read({a[0]});
        case 2:
            return read({a[0], a[1]});
        case 3:
            return read({a[0], a[1], a[2]});
        default:
            return read({a[0], a[1], a[2], a[3]});
    }
}

template <typename Case>
std::string case_name(const testing::TestParamInfo<Case>& info) {
    return std::string(info.param.name);
}

const std::vector<std::string_view> kRadarFrameAliases = {"radarFrameIdentifier", "radar_frame_identifier",
                                                          "radarFrameID", "radar_frame_id"};

// ---- json_find_number ----

struct NumberCase {
    const char* name;
    std::vector<std::string_view> aliases;
    std::string_view text;
    std::optional<double> expected;
    std::string_view beyond = {};
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

class JsonFindNumberTest : public testing::TestWithParam<NumberCase> {};

TEST_P(JsonFindNumberTest, ReadsTheValueOrNothing) {
    const NumberCase& c = GetParam();
    const Buffer buffer = make_buffer(c.text, c.beyond);
    const std::optional<double> got =
        with_aliases(c.aliases, [&](KeyAliases aliases) { return json_find_number(buffer.view(), aliases); });
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << (got ? std::to_string(*got) : "absent");
    if (got) {
        EXPECT_EQ(*got, *c.expected);
        EXPECT_EQ(std::signbit(*got), std::signbit(*c.expected));
    }
}

constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kDenormMin = std::numeric_limits<double>::denorm_min();

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonFindNumberTest,
    testing::Values(
        // The documented examples.
        NumberCase{
            "SpecNumberInsideQuotes", {"flightGuidanceSchemaVersion"}, R"({"flightGuidanceSchemaVersion":"2"})", 2},
        NumberCase{"SpecNegativeWithExponent", {"x"}, R"({"x":-7.5e1})", -75},
        NumberCase{"SpecNullRunsIntoNextField",
                   {"altitudePreselectFt"},
                   R"({"altitudePreselectFt":null,"targetSpeedKias":120})",
                   120},
        NumberCase{"SpecOverflowTriesNextAlias", {"a", "b"}, R"({"a":1e999,"b":3})", 3},
        NumberCase{"SpecOneLetterKeyInsideLongerKeys", {"l"}, R"({"lat":1,"lon":2})", std::nullopt},

        // Aliases: priority order, not text order.
        NumberCase{"FirstAliasWinsThoughLater", {"a", "b"}, R"({"b":2,"a":1})", 1},
        NumberCase{"SecondAliasWhenFirstAbsent", {"a", "b"}, R"({"b":2})", 2},
        NumberCase{"NoAliasPresent", {"a", "b"}, R"({"c":2})", std::nullopt},
        NumberCase{"NoAliases", {}, R"({"a":2})", std::nullopt},

        // Quoted form, then bare form with its boundary check.
        NumberCase{"BareWithEquals", {"speed"}, "speed=120", 120},
        NumberCase{"BareWithColon", {"speed"}, "{speed: 120}", 120},
        NumberCase{"QuotedWithEquals", {"speed"}, R"({"speed"=120})", 120},
        NumberCase{"QuotedPreferredOverEarlierBare", {"n"}, R"(n=1,"n":2)", 2},
        NumberCase{"BareAfterQuotedFails", {"n"}, R"(n=5,"n":"x")", 5},
        NumberCase{"BareFollowedByIdentifierByte", {"key"}, "keyx=1", std::nullopt},
        NumberCase{"BareAfterUnderscore", {"key"}, "_key=1", std::nullopt},
        NumberCase{"BareAfterDigit", {"key"}, "9key=1", std::nullopt},
        NumberCase{"BareAfterNonIdentifier", {"key"}, "-key=1", 1},
        NumberCase{"BareAfterNonAsciiByte", {"key"}, "\xC3key=1", 1},
        NumberCase{"OnlyFirstBareOccurrenceExamined", {"key"}, "xkey=1 key=2", std::nullopt},

        // The separator: first ':' or '=' anywhere after the key, bytes in between unexamined.
        NumberCase{"JunkBeforeSeparator", {"a"}, R"({"a" is = 7})", 7},
        NumberCase{"SeparatorSearchRunsAcrossFields", {"a"}, R"({"a","b":3})", 3},
        NumberCase{"NoSeparator", {"a"}, R"({"a" 5})", std::nullopt},
        NumberCase{"SeparatorIsLastByte", {"a"}, R"({"a":)", std::nullopt, "5"},

        // Where the key sits.
        NumberCase{"KeyAtEndOfText", {"a"}, R"({"x":1,"a")", std::nullopt, ":5"},
        NumberCase{"QuotedKeyIsWholeText", {"a"}, R"("a")", std::nullopt},
        NumberCase{"BareKeyAtEndOfText", {"a"}, "x=1 a", std::nullopt, "=5"},
        NumberCase{"PatternLongerThanText", {"abc"}, R"("a)", std::nullopt},
        NumberCase{"KeyInNestedObjectCounts", {"a"}, R"({"o":{"a":4},"a":5})", 4},
        NumberCase{"KeyFirstSeenAsStringValue", {"speed"}, R"({"name":"speed","speed":5})", 5},

        // The scan for a number runs past anything that is not one.
        NumberCase{"ScanSkipsFalseIntoNextField", {"a"}, R"({"a":false,"b":1})", 1},
        NumberCase{"ScanSkipsEmptyString", {"a"}, R"({"a":"","b":-3})", -3},
        NumberCase{"ScanSkipsNaNWord", {"a"}, R"({"a":NaN,"b":4})", 4},
        NumberCase{"NoNumberAnywhere", {"a"}, R"({"a":"none"})", std::nullopt},
        NumberCase{"InfinityWordIsNoNumber", {"a"}, R"({"a":Infinity})", std::nullopt},
        NumberCase{"PaddedInsideQuotes", {"a"}, R"({"a":" 42 "})", 42},

        // The token and strtod's longest valid prefix.
        NumberCase{"LeadingPlus", {"a"}, R"({"a":+5})", 5},
        NumberCase{"SecondPointEndsNumber", {"a"}, R"({"a":1.2.3})", 1.2},
        NumberCase{"MinusInsideEndsNumber", {"a"}, R"({"a":12-5})", 12},
        NumberCase{"Exponent", {"a"}, R"({"a":1e3})", 1000},
        NumberCase{"UpperCaseExponent", {"a"}, R"({"a":1E2})", 100},
        NumberCase{"ExponentWithoutDigits", {"a"}, R"({"a":1e})", 1},
        NumberCase{"ExponentSignWithoutDigits", {"a"}, R"({"a":1e+})", 1},
        NumberCase{"ExponentLongRun", {"a"}, R"({"a":1e0000000000000000000003})", 1000},
        NumberCase{"LeadingPoint", {"a"}, R"({"a":.5})", 0.5}, NumberCase{"TrailingPoint", {"a"}, R"({"a":5.})", 5},
        NumberCase{"NegativeLeadingPoint", {"a"}, R"({"a":-.5e1})", -5},
        NumberCase{"NegativeZero", {"a"}, R"({"a":-0})", -0.0}, NumberCase{"LeadingZeros", {"a"}, R"({"a":007})", 7},
        NumberCase{"HexStopsAtX", {"a"}, R"({"a":0x1F})", 0},
        NumberCase{"UnderscoreStopsToken", {"a"}, R"({"a":1_000})", 1},
        NumberCase{"TokenRunsToEndOfText", {"a"}, "a=25", 25, "99"},
        NumberCase{"LongMantissaRoundsCorrectly", {"a"}, R"({"a":0.1000000000000000055511151231257827})", 0.1},
        NumberCase{"LoneMinus", {"a"}, R"({"a":-})", std::nullopt},
        NumberCase{"LonePoint", {"a"}, R"({"a":.})", std::nullopt},
        NumberCase{"PlusMinus", {"a"}, R"({"a":+-1})", std::nullopt},
        NumberCase{"MinusExponent", {"a"}, R"({"a":-e5})", std::nullopt},
        // A failed token does not send the scan on to the next number: the alias fails.
        NumberCase{"FailedTokenDoesNotScanOn", {"a"}, R"({"a":"-","b":2})", std::nullopt},

        // Non-finite and range limits.
        NumberCase{"Overflow", {"a"}, R"({"a":1e999})", std::nullopt},
        NumberCase{"NegativeOverflow", {"a"}, R"({"a":-1e999})", std::nullopt},
        NumberCase{"OverflowJustAboveMax", {"a"}, R"({"a":1.7976931348623159e308})", std::nullopt},
        NumberCase{"LargestDouble", {"a"}, R"({"a":1.7976931348623157e308})", kMax},
        NumberCase{"SmallFractionHugeExponentOverflows", {"a"}, R"({"a":0.0001e99999999999999})", std::nullopt},
        // strtod gives a finite zero for an underflow: a number, not a failure.
        NumberCase{"UnderflowIsZero", {"a"}, R"({"a":1e-999})", 0.0},
        NumberCase{"NegativeUnderflowIsNegativeZero", {"a"}, R"({"a":-1e-999})", -0.0},
        NumberCase{"LargeMantissaHugeNegativeExponentUnderflows", {"a"}, R"({"a":10000e-99999999999})", 0.0},
        NumberCase{"SmallestDenormal", {"a"}, R"({"a":4.9e-324})", kDenormMin},

        // Never past the view.
        NumberCase{"DigitsBeyondViewNotRead", {"n"}, R"({"n":1)", 1, "2345}"},
        NumberCase{"NumberOnlyBeyondView", {"n"}, R"({"n":null,)", std::nullopt, R"("m":7})"}),
    case_name<NumberCase>);

// Our conversion must be strtod's, byte for byte, for every token the scan can produce: sweep
// short tokens over the bytes that matter and compare with the C library in the classic locale.
TEST(JsonFindNumber, AgreesWithStrtodOnEveryShortToken) {
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    constexpr std::string_view alphabet = "+-.eE019";
    std::string token;
    int compared = 0;
    auto check = [&] {
        const std::string text = "n=" + token;
        const std::optional<double> got = json_find_number(text, {"n"});
        std::optional<double> expected;
        const std::size_t start = token.find_first_of("-+0123456789.");
        if (start != std::string::npos) {
            const char* begin = token.c_str() + start;
            char* end = nullptr;
            const double value = std::strtod(begin, &end);
            if (end != begin && std::isfinite(value)) expected = value;
        }
        ASSERT_EQ(got.has_value(), expected.has_value()) << token;
        if (got) {
            ASSERT_EQ(std::memcmp(&*got, &*expected, sizeof(double)), 0) << token;
        }
        ++compared;
    };
    for (std::size_t length = 1; length <= 6; ++length) {
        token.assign(length, alphabet[0]);
        std::vector<std::size_t> digit(length, 0);
        while (true) {
            for (std::size_t i = 0; i < length; ++i) token[i] = alphabet[digit[i]];
            check();
            if (testing::Test::HasFatalFailure()) return;
            std::size_t i = 0;
            while (i < length && ++digit[i] == alphabet.size()) digit[i++] = 0;
            if (i == length) break;
        }
    }
    for (const char* edge : {"1e308",
                             "1.7976931348623158e308",
                             "1.7976931348623158079e308",
                             "2e308",
                             "2.2250738585072014e-308",
                             "2.2250738585072011e-308",
                             "4.9406564584124654e-324",
                             "2.4703282292062328e-324",
                             "2.4703282292062327e-324",
                             "-2.4703282292062328e-324",
                             "1e-400",
                             "123456789012345678901234567890",
                             "9007199254740993",
                             "0.000000000000000000000000000001e-300",
                             "100000e-329",
                             ".e1",
                             "-.e1",
                             "+.5E-3",
                             "00000.00000e99999",
                             "1e-00000000000000000000000000000000000000000001"}) {
        token = edge;
        check();
    }
    EXPECT_GT(compared, 100000);
}

// The process locale is the simulator's, and some set a decimal comma; the reader must still read
// a decimal point.
TEST(JsonFindNumber, IgnoresTheProcessLocale) {
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    const char* comma_locale = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "ru_RU.UTF-8", "de_DE"}) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            comma_locale = name;
            break;
        }
    }
    if (comma_locale == nullptr) GTEST_SKIP() << "no locale with a decimal comma installed";
    const std::optional<double> got = json_find_number(R"({"a":1.5})", {"a"});
    const std::optional<double> comma = json_find_number(R"({"a":1,5})", {"a"});
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_EQ(got, 1.5) << comma_locale;
    EXPECT_EQ(comma, 1.0) << comma_locale;
}

// ---- json_find_bool ----

struct BoolCase {
    const char* name;
    std::vector<std::string_view> aliases;
    std::string_view text;
    std::optional<bool> expected;
    std::string_view beyond = {};
};

void PrintTo(const BoolCase& c, std::ostream* os) { *os << c.name; }

class JsonFindBoolTest : public testing::TestWithParam<BoolCase> {};

TEST_P(JsonFindBoolTest, ReadsTheValueOrNothing) {
    const BoolCase& c = GetParam();
    const Buffer buffer = make_buffer(c.text, c.beyond);
    EXPECT_EQ(with_aliases(c.aliases, [&](KeyAliases aliases) { return json_find_bool(buffer.view(), aliases); }),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonFindBoolTest,
    testing::Values(
        // The documented examples.
        BoolCase{"SpecUpperCaseInQuotes", {"manualTrigger"}, R"({"manualTrigger":"TRUE"})", true},
        BoolCase{"SpecYesIsNoBoolean", {"manualTrigger"}, R"({"manualTrigger":"yes"})", std::nullopt},
        BoolCase{"SpecOnePointZeroIsNoBoolean", {"manualTrigger"}, R"({"manualTrigger":1.0})", std::nullopt},
        BoolCase{"SpecBareZero", {"manualTrigger"}, "manualTrigger=0", false},
        BoolCase{"SpecBareAfterIdentifierByte", {"manualTrigger"}, "xmanualTrigger=1", std::nullopt},
        BoolCase{"SpecOnlyFirstBareOccurrence", {"manualTrigger"}, "xmanualTrigger=1 manualTrigger=1", std::nullopt},

        // The accepted tokens, and near misses.
        BoolCase{"LowerTrue", {"a"}, R"({"a":true})", true}, BoolCase{"CapitalTrue", {"a"}, R"({"a":True})", true},
        BoolCase{"UpperTrue", {"a"}, R"({"a":TRUE})", true}, BoolCase{"One", {"a"}, R"({"a":1})", true},
        BoolCase{"LowerFalse", {"a"}, R"({"a":false})", false},
        BoolCase{"CapitalFalse", {"a"}, R"({"a":False})", false},
        BoolCase{"UpperFalse", {"a"}, R"({"a":FALSE})", false}, BoolCase{"Zero", {"a"}, R"({"a":0})", false},
        BoolCase{"OneInQuotes", {"a"}, R"({"a":"1"})", true},
        BoolCase{"MixedCaseTrue", {"a"}, R"({"a":tRUE})", std::nullopt},
        BoolCase{"TrueThenClosingBracket", {"a"}, R"({"a":true]})", std::nullopt},
        BoolCase{"TrueInsideArray", {"a"}, R"({"a":[true]})", std::nullopt},
        BoolCase{"Two", {"a"}, R"({"a":2})", std::nullopt},
        BoolCase{"TruePrefixOnly", {"a"}, R"({"a":truey})", std::nullopt},
        BoolCase{"Null", {"a"}, R"({"a":null,"b":true})", std::nullopt},
        BoolCase{"EmptyToken", {"a"}, R"({"a":})", std::nullopt},
        BoolCase{"EmptyString", {"a"}, R"({"a":""})", std::nullopt},

        // Token edges: whitespace and quotes skipped before, any of , } " space TAB CR LF after.
        BoolCase{"WhitespaceAndQuotesSkipped", {"a"}, "{\"a\": \t\"\r\n true\"}", true},
        BoolCase{"EndedByComma", {"a"}, R"({"a":false,"b":1})", false},
        BoolCase{"EndedBySpace", {"a"}, "a=TRUE more", true}, BoolCase{"EndedByLineFeed", {"a"}, "a=0\n", false},
        BoolCase{"TokenRunsToEndOfText", {"a"}, "a=true", true, "ly"},
        BoolCase{"OnlySkippableBytesLeft", {"a"}, "{\"a\": \"", std::nullopt, "true"},
        BoolCase{"TokenCutByView", {"a"}, R"({"a":tr)", std::nullopt, "ue}"},

        // Aliases, forms, separators, key position.
        BoolCase{"FirstAliasWinsThoughLater", {"a", "b"}, R"({"b":true,"a":false})", false},
        BoolCase{"NextAliasWhenFirstIsNoBoolean", {"a", "b"}, R"({"a":"maybe","b":true})", true},
        BoolCase{"QuotedPreferredOverEarlierBare", {"flag"}, R"(flag=false,"flag":true)", true},
        BoolCase{"BareWhenQuotedFails", {"flag"}, R"(flag=true,"flag":"no")", true},
        BoolCase{"EqualsSeparator", {"a"}, R"({"a"=True})", true},
        BoolCase{"SeparatorSearchRunsAcrossFields", {"a"}, R"({"a","b":false})", false},
        BoolCase{"NoSeparator", {"a"}, R"({"a" true})", std::nullopt},
        BoolCase{"KeyAtEndOfText", {"a"}, R"({"x":true,"a")", std::nullopt, ":true"},
        BoolCase{"SeparatorAtEndOfText", {"a"}, R"({"a":)", std::nullopt, "true"}),
    case_name<BoolCase>);

// ---- json_find_string ----

struct StringCase {
    const char* name;
    std::vector<std::string_view> aliases;
    std::string_view text;
    std::optional<std::string_view> expected;
    std::string_view beyond = {};
};

void PrintTo(const StringCase& c, std::ostream* os) { *os << c.name; }

class JsonFindStringTest : public testing::TestWithParam<StringCase> {};

TEST_P(JsonFindStringTest, ReadsTheValueOrNothing) {
    const StringCase& c = GetParam();
    const Buffer buffer = make_buffer(c.text, c.beyond);
    const std::optional<std::string> got =
        with_aliases(c.aliases, [&](KeyAliases aliases) { return json_find_string(buffer.view(), aliases); });
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << (got ? *got : "absent");
    if (got) {
        EXPECT_EQ(*got, *c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonFindStringTest,
    testing::Values(
        // The documented examples.
        StringCase{"SpecAliasPriorityNotPosition", kRadarFrameAliases,
                   R"({"radar_frame_id":"B","radarFrameIdentifier":"A"})", "A"},
        StringCase{"SpecEmptyIsAbsent", {"source"}, R"({"source":""})", std::nullopt},
        StringCase{"SpecEscapedQuote", {"source"}, R"({"source":"a\"b"})", "a\"b"},
        StringCase{"SpecEscapedLineFeed", {"source"}, R"({"source":"x\ny"})", "x\ny"},

        // Empty counts as absent, and the next alias gets its turn.
        StringCase{"EmptyTriesNextAlias", {"source", "src"}, R"({"source":"","src":"b"})", "b"},
        StringCase{"LastAliasUsedWhenOthersMissing", kRadarFrameAliases, R"({"radar_frame_id":"B"})", "B"},

        // Unescaping: three translations, everything else is the byte itself.
        StringCase{"EscapedCarriageReturn", {"s"}, R"({"s":"a\rb"})", "a\rb"},
        StringCase{"EscapedTab", {"s"}, R"({"s":"a\tb"})", "a\tb"},
        StringCase{"EscapedBackslash", {"s"}, R"({"s":"a\\b"})", "a\\b"},
        StringCase{"EscapedSlash", {"s"}, R"({"s":"a\/b"})", "a/b"},
        StringCase{"UnicodeEscapeKeptAsText", {"s"}, R"({"s":"\u0041"})", "u0041"},
        StringCase{"BackspaceEscapeIsLetter", {"s"}, R"({"s":"\b"})", "b"},
        StringCase{"FormFeedEscapeIsLetter", {"s"}, R"({"s":"\f"})", "f"},
        StringCase{"EscapedBackslashBeforeClosingQuote", {"s"}, R"({"s":"a\\"})", "a\\"},
        StringCase{"RawLineFeedKept", {"s"}, "{\"s\":\"a\nb\"}", "a\nb"},
        StringCase{"NonAsciiBytesKept", {"s"}, "{\"s\":\"caf\xC3\xA9\"}", "caf\xC3\xA9"},
        StringCase{"BracesAndBracketsInValue", {"s"}, R"({"s":"{[x]}"})", "{[x]}"},
        StringCase{"NumberInQuotes", {"s"}, R"({"s":"42"})", "42"},

        // Unterminated values.
        StringCase{"Unterminated", {"s"}, R"({"s":"abc)", std::nullopt, R"("})"},
        StringCase{"ClosingQuoteEscaped", {"s"}, R"({"s":"abc\"})", std::nullopt},
        StringCase{"EndsInBackslash", {"s"}, R"({"s":"ab\)", std::nullopt, R"("")"},
        StringCase{"OpeningQuoteIsLastByte", {"s"}, R"({"s":")", std::nullopt, R"(x")"},
        StringCase{"UnterminatedTriesNextAlias", {"s", "t"}, R"({"t":"ok","s":"abc)", "ok"},

        // The value opens at the first quote after the separator, wherever that is.
        StringCase{"NonStringValueReadsNextQuotedText", {"s"}, R"({"s":5,"t":"w"})", "t"},
        StringCase{"NullValueNoQuoteAfter", {"s"}, R"({"s":null})", std::nullopt},
        StringCase{"SpacesBeforeValue", {"s"}, R"({"s" :  "v"})", "v"},

        // Key and separator rules.
        StringCase{"EqualsIsNoSeparator", {"s"}, R"({"s"="v"})", std::nullopt},
        StringCase{"EqualsThenLaterColon", {"s"}, R"({"s"="v","t":"w"})", "w"},
        StringCase{"BareKeyNotAccepted", {"s"}, R"(s:"v")", std::nullopt},
        StringCase{"SeparatorIsLastByte", {"s"}, R"({"s":)", std::nullopt, R"("v")"},
        StringCase{"KeyAtEndOfText", {"s"}, R"({"a":"b","s")", std::nullopt, R"(:"v")"},
        StringCase{"KeyFirstSeenAsStringValue", {"source"}, R"({"type":"source","source":"gps"})", "gps"},
        StringCase{"OnlyFirstQuotedOccurrence", {"s"}, R"({"s":"","s":"late"})", std::nullopt},
        StringCase{"KeyInNestedObjectCounts", {"id"}, R"({"cells":[{"id":"C1"}],"id":"top"})", "C1"}),
    case_name<StringCase>);

// ---- json_find_array ----

struct ArrayCase {
    const char* name;
    std::string_view key;
    std::string_view text;
    std::vector<std::string_view> expected;
    std::string_view beyond = {};
};

void PrintTo(const ArrayCase& c, std::ostream* os) { *os << c.name; }

class JsonFindArrayTest : public testing::TestWithParam<ArrayCase> {};

TEST_P(JsonFindArrayTest, ListsTheObjectElements) {
    const ArrayCase& c = GetParam();
    const Buffer buffer = make_buffer(c.text, c.beyond);
    const TextView text = buffer.view();
    const std::vector<TextView> got = json_find_array(text, c.key);
    EXPECT_EQ(got, c.expected);
    // The elements are views into the message text itself, not copies.
    for (const TextView element : got) {
        EXPECT_GE(element.data(), text.data());
        EXPECT_LE(element.data() + element.size(), text.data() + text.size());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonFindArrayTest,
    testing::Values(
        // The documented examples.
        ArrayCase{"SpecMixedElements",
                  "cells",
                  R"({"cells":[1,{"a":1},"x",{"b":[2,3]},{"c":"}"}]})",
                  {R"({"a":1})", R"({"b":[2,3]})", R"({"c":"}"})"}},
        ArrayCase{"SpecTruncatedKeepsCompleted", "cells", R"({"cells":[{"a":1},{"b":)", {R"({"a":1})"}, "1}]}"},
        ArrayCase{"SpecKeyFirstSeenAsStringValue", "cells", R"({"type":"cells","cells":[{"a":1}]})", {R"({"a":1})"}},

        // Element text.
        ArrayCase{"NestedObjectsStayInElement", "cells", R"({"cells":[{"o":{"p":{}}}]})", {R"({"o":{"p":{}}})"}},
        ArrayCase{
            "WhitespaceBetweenElements", "cells", R"({"cells": [ {"a":1} , {"b":2} ] })", {R"({"a":1})", R"({"b":2})"}},
        ArrayCase{"BracketsAndBracesInStrings",
                  "cells",
                  R"({"cells":[{"s":"]"},{"t":"[{"}]})",
                  {R"({"s":"]"})", R"({"t":"[{"})"}},
        ArrayCase{
            "EscapedQuoteInString", "cells", R"({"cells":[{"s":"a\"}"},{"b":2}]})", {R"({"s":"a\"}"})", R"({"b":2})"}},
        ArrayCase{"StringElementWithBraces", "cells", R"({"cells":["{x}",{"b":2}]})", {R"({"b":2})"}},
        ArrayCase{"NestedArrayOfNumbersSkipped", "cells", R"({"cells":[[1,2],{"b":2}]})", {R"({"b":2})"}},
        // The depth rules count an object inside a nested array as an element of its own.
        ArrayCase{
            "ObjectInNestedArrayCounts", "cells", R"({"cells":[[{"a":1}],{"b":2}]})", {R"({"a":1})", R"({"b":2})"}},

        // Where the array is, and where it ends.
        ArrayCase{"ArrayCloses", "cells", R"({"cells":[{"a":1}],"x":[{"b":2}]})", {R"({"a":1})"}},
        ArrayCase{"FirstBracketAfterKeyNoSeparatorCheck", "cells", R"({"cells":5,"other":[{"a":1}]})", {R"({"a":1})"}},
        ArrayCase{"EarlierArraysIgnored", "cells", R"({"x":[{"z":0}],"cells":[{"a":1}]})", {R"({"a":1})"}},
        ArrayCase{"KeyInNestedObjectCounts", "cells", R"({"data":{"cells":[{"a":1}]}})", {R"({"a":1})"}},
        ArrayCase{"EmptyArray", "cells", R"({"cells":[]})", {}},
        ArrayCase{"KeyMissing", "cells", R"({"cell":[{"a":1}]})", {}},
        ArrayCase{"BareKeyNotAccepted", "cells", R"(cells=[{"a":1}])", {}},
        ArrayCase{"NoBracket", "cells", R"({"cells":{"a":1}})", {}},
        ArrayCase{"KeyAtEndOfText", "cells", R"({"x":1,"cells")", {}, R"(:[{"a":1}])"},
        ArrayCase{"TruncatedInsideString", "cells", R"({"cells":[{"a":1},{"s":"}]})", {R"({"a":1})"}},
        ArrayCase{"TruncatedAfterOpeningBracket", "cells", R"({"cells":[)", {}, R"({"a":1}])"},
        // Malformed nesting follows the depth rules: a stray ']' inside an element drops the
        // bracket depth to 0 without closing the array, and the element completes at the first
        // '}' seen once a '[' has raised the depth again.
        ArrayCase{"StrayClosingBracketInElement", "cells", R"({"cells":[{"x":1][}],{"y":2}]})", {R"({"x":1][})"}},
        ArrayCase{"ElementCutByView", "cells", R"({"cells":[{"a":1},{"b":2)", {R"({"a":1})"}, "}]}"}),
    case_name<ArrayCase>);

// ---- lowercase_contains ----

struct ContainsCase {
    const char* name;
    std::optional<std::string> text;
    std::string_view needle;
    bool expected;
};

void PrintTo(const ContainsCase& c, std::ostream* os) { *os << c.name; }

class LowercaseContainsTest : public testing::TestWithParam<ContainsCase> {};

TEST_P(LowercaseContainsTest, Answers) {
    EXPECT_EQ(lowercase_contains(GetParam().text, GetParam().needle), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LowercaseContainsTest,
    testing::Values(ContainsCase{"SpecMixedCaseText", "METAR_Lightning", "lightning", true},
                    ContainsCase{"SpecAbsentText", std::nullopt, "lightning", false},
                    ContainsCase{"NotContained", "METAR_Rain", "lightning", false},
                    ContainsCase{"EmptyNeedleInEmptyText", "", "", true},
                    ContainsCase{"EmptyNeedleInAbsentText", std::nullopt, "", false},
                    ContainsCase{"NeedleUsedUnchanged", "LIGHTNING", "LIGHTNING", false},
                    ContainsCase{"NeedleLongerThanText", "ts", "tsra", false},
                    ContainsCase{"MatchAtEnd", "+TSRA", "tsra", true},
                    ContainsCase{"NonAsciiNotFolded", "\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", false},
                    ContainsCase{"EmbeddedNul", std::string("A\0B", 3), std::string_view("a\0b", 3), true}),
    case_name<ContainsCase>);

}  // namespace
}  // namespace corvisk
