// The JSON field readers: how command handlers read booleans, numbers, strings and array elements
// out of a datagram by key, including every forgiving rule the tablet app (and older versions of
// it) rely on, and every way a read turns out absent. Every case holds for both readers: the plain
// scans (json_find_*) and the indexed FieldReader.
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
#include <tuple>
#include <vector>

#include "json/field_index.h"

namespace corvisk {
namespace {

// Every case's text sits in a buffer followed by `beyond`: bytes that are in memory right after
// the view but not part of it. A reader that looked past the end of the view would see them and
// give a different answer, so each case with a non-empty `beyond` is also a bounds check.
struct Buffer {
    // Holds the case's text followed directly by its `beyond` bytes. Views taken from it, and
    // array elements found in them, point into this string, so the Buffer must stay alive and
    // unmoved while they are in use; each test keeps it as a local until its last check.
    std::string storage;
    // Length of the text part alone, and so the index in storage where the bytes of `beyond`
    // begin.
    std::size_t size;
    // Cuts the view by length without copying, which leaves the extra bytes right behind its end.
    // For SeparatorIsLastByte the storage is {"a":5 with 6 bytes and the view covers the first 5,
    // so a reader that answers 5 has read too far.
    TextView view() const { return TextView(storage).substr(0, size); }
};

// Copies both parts into one string, because two separate literals would not be neighbours in
// memory. The size is taken from the text before anything is appended to it.
Buffer make_buffer(std::string_view text, std::string_view beyond) {
    return Buffer{std::string(text) + std::string(beyond), text.size()};
}

// KeyAliases is an initializer_list, which a case table cannot hold; spell the call out by count
// (the tables use at most four aliases).
template <typename Read>
auto with_aliases(const std::vector<std::string_view>& a, Read read) {
    // Each braced list creates a temporary array that lives until the call to read has finished,
    // so read must use the aliases during the call and not keep them. The callback's parameter
    // must be declared as KeyAliases, since a braced list has no type that an auto parameter could
    // deduce. The default branch passes exactly four names, so a table with five needs another
    // case here.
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

// GoogleTest requires parameter names to be unique within a suite and made of letters, digits and
// underscores, so the `name` of a table row must follow that rule too.
template <typename Case>
std::string case_name(const testing::TestParamInfo<Case>& info) {
    return std::string(info.param.name);
}

// Second half of the test parameter; read_with branches on it to choose which implementation
// answers the case.
enum class Reader { plain, indexed };
// Combined with a case table, this runs each row twice, once per reader, so a new row covers both
// without further work.
const auto kBothReaders = testing::Values(Reader::plain, Reader::indexed);

// Names the tests that run on both readers. The suffix is needed because the two runs of a row
// share its name and GoogleTest rejects duplicates: the row LonePoint becomes LonePoint_Plain and
// LonePoint_Indexed.
template <typename Case>
std::string case_and_reader_name(const testing::TestParamInfo<std::tuple<Case, Reader>>& info) {
    return std::string(std::get<0>(info.param).name) +
           (std::get<1>(info.param) == Reader::plain ? "_Plain" : "_Indexed");
}

// Compares the bytes of the doubles, so 0.0 and -0.0 count as different although == calls them
// equal. Presence is compared first, and `!a` then ends the test when both are absent, which keeps
// the dereferences valid.
bool same(const std::optional<double>& a, const std::optional<double>& b) {
    return a.has_value() == b.has_value() && (!a || std::memcmp(&*a, &*b, sizeof(double)) == 0);
}
// The optional's own comparison is enough here: two absent values are equal, and an absent value
// differs from a present false.
bool same(const std::optional<bool>& a, const std::optional<bool>& b) { return a == b; }
bool same(const std::optional<std::string>& a, const std::optional<std::string>& b) { return a == b; }
// Compares where the elements lie, not what they say. Two views with equal text at different
// addresses are different here, so a repeated lookup must point at the same bytes of the message.
bool same(const std::vector<TextView>& a, const std::vector<TextView>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].data() != b[i].data() || a[i].size() != b[i].size()) return false;
    }
    return true;
}

// The indexed reader keeps what it works out between lookups, so it is asked twice: the second
// answer must not differ from the first.
template <typename Lookup>
auto read_with(Reader reader, TextView text, Lookup lookup) {
    // The plain scan keeps no state between calls, so one call is enough. Both overloads of a
    // lookup must return the same type, because the return type of this function is deduced from
    // both branches.
    if (reader == Reader::plain) return lookup(text);
    // One object serves both lookups; building a fresh reader for the second would not exercise
    // what the first one left behind.
    const FieldReader indexed(text);
    auto first = lookup(indexed);
    // EXPECT rather than ASSERT, because GoogleTest's fatal assertions can only be used in
    // functions that return void. The first answer is still returned and then checked against the
    // table by the caller.
    EXPECT_TRUE(same(first, lookup(indexed))) << "a repeated lookup on one FieldReader answered differently";
    return first;
}

// Gives both readers the same call syntax: read_with passes either the text or a FieldReader, and
// overload resolution picks the matching function. The aliases member refers to the array created
// in with_aliases without owning it, so the object must not outlive that call.
struct FindNumber {
    KeyAliases aliases;
    std::optional<double> operator()(TextView text) const { return json_find_number(text, aliases); }
    std::optional<double> operator()(const FieldReader& reader) const { return reader.find_number(aliases); }
};
struct FindBool {
    KeyAliases aliases;
    std::optional<bool> operator()(TextView text) const { return json_find_bool(text, aliases); }
    std::optional<bool> operator()(const FieldReader& reader) const { return reader.find_bool(aliases); }
};
struct FindString {
    KeyAliases aliases;
    std::optional<std::string> operator()(TextView text) const { return json_find_string(text, aliases); }
    std::optional<std::string> operator()(const FieldReader& reader) const { return reader.find_string(aliases); }
};
// Arrays are looked up by a single key, without aliases, and here with the default element limit;
// FindArrayLimit passes the limit explicitly.
struct FindArray {
    std::string_view key;
    std::vector<TextView> operator()(TextView text) const { return json_find_array(text, key); }
    std::vector<TextView> operator()(const FieldReader& reader) const { return reader.find_array(key); }
};

// The order is the priority: when several spellings are in the text, the one listed first here
// wins, wherever each of them stands in the message.
const std::vector<std::string_view> kRadarFrameAliases = {"radarFrameIdentifier", "radar_frame_identifier",
                                                          "radarFrameID", "radar_frame_id"};

// ---- json_find_number ----

struct NumberCase {
    // Becomes the first part of the test's name, so it must be unique within its table and contain
    // no spaces or punctuation other than underscores.
    const char* name;
    std::vector<std::string_view> aliases;
    std::string_view text;
    // std::nullopt means that the read must turn out absent, which is a different answer from
    // zero.
    std::optional<double> expected;
    // Empty by default, so a row gives it only when it wants to catch a read past the end. The
    // bytes are chosen to complete the text into something that would change the answer.
    std::string_view beyond = {};
};

// GoogleTest finds this overload by argument lookup and uses it to print the parameter. Without it
// a failing test would show the struct as raw bytes.
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

// The order of the tuple's members must match the order of the generators given to Combine: the
// case first, then the reader.
class JsonFindNumberTest : public testing::TestWithParam<std::tuple<NumberCase, Reader>> {};

TEST_P(JsonFindNumberTest, ReadsTheValueOrNothing) {
    const auto& [c, reader] = GetParam();
    const Buffer buffer = make_buffer(c.text, c.beyond);
    // The lookup runs completely inside the callback, while the alias list is still alive. What
    // comes out is a plain optional that no longer depends on it.
    const std::optional<double> got = with_aliases(
        c.aliases, [&](KeyAliases aliases) { return read_with(reader, buffer.view(), FindNumber{aliases}); });
    // Fatal on purpose: if only one side had a value, the dereference of c.expected below would
    // not be valid.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << (got ? std::to_string(*got) : "absent");
    if (got) {
        EXPECT_EQ(*got, *c.expected);
        // The comparison above holds for 0.0 against -0.0, so the sign needs its own check. It is
        // what tells NegativeZero and NegativeUnderflowIsNegativeZero from a positive zero.
        EXPECT_EQ(std::signbit(*got), std::signbit(*c.expected));
    }
}

constexpr double kMax = std::numeric_limits<double>::max();
// The smallest positive double, about 4.94e-324. The text 4.9e-324 in SmallestDenormal is nearer
// to it than to zero or to the next double, so it rounds to this value.
constexpr double kDenormMin = std::numeric_limits<double>::denorm_min();

// For one alias the quoted key is tried first, then the bare key, and after that the next alias.
// In BareAfterQuotedFails the text is n=5,"n":"x": the quoted key leads to x, which is no number,
// so the bare n gives 5. In KeyFirstSeenAsStringValue the first "speed" is a value, but the next
// separator after it is the colon before 5, so the answer is still 5. In DigitsBeyondViewNotRead
// memory holds {"n":12345} and the view ends after the 1, so 1 is expected.
const NumberCase kNumberCases[] = {
    // The documented examples.
    NumberCase{
        "DocumentedNumberInsideQuotes", {"flightGuidanceSchemaVersion"}, R"({"flightGuidanceSchemaVersion":"2"})", 2},
    NumberCase{"DocumentedNegativeWithExponent", {"x"}, R"({"x":-7.5e1})", -75},
    // A value must begin right after its separator: null never reads a later member's number.
    NumberCase{"NullIsAbsentNotTheNextNumber",
               {"altitudePreselectFt"},
               R"({"altitudePreselectFt":null,"targetSpeedKias":120})",
               std::nullopt},
    NumberCase{"DocumentedOverflowTriesNextAlias", {"a", "b"}, R"({"a":1e999,"b":3})", 3},
    NumberCase{"DocumentedOneLetterKeyInsideLongerKeys", {"l"}, R"({"lat":1,"lon":2})", std::nullopt},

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

    // The number must start right after the separator; only whitespace and quotes may come
    // between. Anything else makes this pattern fail, and the next pattern or alias is tried.
    NumberCase{"FalseIsNoNumber", {"a"}, R"({"a":false,"b":1})", std::nullopt},
    NumberCase{"EmptyStringIsNoNumber", {"a"}, R"({"a":"","b":-3})", std::nullopt},
    NumberCase{"NaNWordIsNoNumber", {"a"}, R"({"a":NaN,"b":4})", std::nullopt},
    NumberCase{"NoNumberAnywhere", {"a"}, R"({"a":"none"})", std::nullopt},
    NumberCase{"InfinityWordIsNoNumber", {"a"}, R"({"a":Infinity})", std::nullopt},
    NumberCase{"LetterBeforeDigitsInQuotes", {"a"}, R"({"a":"x5"})", std::nullopt},
    NumberCase{"CommaRightAfterSeparator", {"a"}, R"({"a":,"b":1})", std::nullopt},
    NumberCase{"ObjectIsNoNumber", {"a"}, R"({"a":{"b":1}})", std::nullopt},
    NumberCase{"ArrayIsNoNumber", {"a"}, R"({"a":[1]})", std::nullopt},
    NumberCase{"BareWordIsNoNumber", {"speed"}, "speed=fast,limit=3", std::nullopt},
    NumberCase{"NullTriesTheNextAlias", {"a", "b"}, R"({"a":null,"c":7,"b":2})", 2},
    NumberCase{"NullTriesTheBareForm", {"n"}, R"(n=3,"n":null)", 3},
    NumberCase{"PaddedInsideQuotes", {"a"}, R"({"a":" 42 "})", 42},
    NumberCase{"EveryWhitespaceBeforeValue", {"a"}, "{\"a\": \t\r\n\"\"7}", 7},
    NumberCase{"QuoteAfterSeparatorThenWord", {"a"}, R"({"a":"b","c":5})", std::nullopt},

    // The token and strtod's longest valid prefix.
    NumberCase{"LeadingPlus", {"a"}, R"({"a":+5})", 5},
    NumberCase{"SecondPointEndsNumber", {"a"}, R"({"a":1.2.3})", 1.2},
    NumberCase{"MinusInsideEndsNumber", {"a"}, R"({"a":12-5})", 12},
    NumberCase{"Exponent", {"a"}, R"({"a":1e3})", 1000}, NumberCase{"UpperCaseExponent", {"a"}, R"({"a":1E2})", 100},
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
    NumberCase{"NumberOnlyBeyondView", {"n"}, R"({"n":null,)", std::nullopt, R"("m":7})"},
    NumberCase{"OnlyWhitespaceBeforeViewEnd", {"n"}, R"({"n": ")", std::nullopt, R"(7"})"}};

INSTANTIATE_TEST_SUITE_P(Cases, JsonFindNumberTest, testing::Combine(testing::ValuesIn(kNumberCases), kBothReaders),
                         case_and_reader_name<NumberCase>);

// Our conversion must be strtod's, byte for byte, for every token the scan can produce: sweep
// short tokens over the bytes that matter and compare with the C library in the classic locale.
TEST(JsonFindNumber, AgreesWithStrtodOnEveryShortToken) {
    // strtod follows the process locale, and with a decimal comma it would stop at the point and
    // give wrong expected values. Passing nullptr asks for the current locale without changing it.
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    // Both signs, the point, both exponent letters, and three digits, including the lowest and the
    // highest. Eight bytes keep the number of tokens manageable: length 6 alone gives 8^6 =
    // 262144.
    constexpr std::string_view alphabet = "+-.eE019";
    // Captured by reference in check, so the loops below set it and then call check without
    // arguments.
    std::string token;
    int compared = 0;
    // An ASSERT that fails in here returns from the lambda but not from the test, which is why the
    // sweep asks HasFatalFailure after each call.
    auto check = [&] {
        const std::string text = "n=" + token;
        const std::optional<double> got = json_find_number(text, {"n"});
        // The value must start right after "n=": a token that opens with 'e' or 'E' is no number.
        std::optional<double> expected;
        // find_first_of gives 0 only when the very first byte is in the set, so a sign, digit or
        // point further along does not count.
        if (token.find_first_of("-+0123456789.") == 0) {
            const char* begin = token.c_str();
            char* end = nullptr;
            const double value = std::strtod(begin, &end);
            // When strtod finds no number, as for "+-", it leaves end at begin. An overflow such
            // as 9e999 gives infinity, which the reader reports as absent. An underflow stays
            // finite and is expected as a value.
            if (end != begin && std::isfinite(value)) expected = value;
        }
        ASSERT_EQ(got.has_value(), expected.has_value()) << token;
        if (got) {
            // Comparing bytes catches a wrong sign on zero and an error in the last bit of the
            // mantissa, which a comparison with a tolerance would let through.
            ASSERT_EQ(std::memcmp(&*got, &*expected, sizeof(double)), 0) << token;
        }
        ++compared;
    };
    for (std::size_t length = 1; length <= 6; ++length) {
        token.assign(length, alphabet[0]);
        // One alphabet index per position, counted up like an odometer in base 8, so that each
        // token of this length comes up once.
        std::vector<std::size_t> digit(length, 0);
        while (true) {
            for (std::size_t i = 0; i < length; ++i) token[i] = alphabet[digit[i]];
            check();
            // Ends the test at the first mismatch; going on could print the same fault for
            // thousands of tokens.
            if (testing::Test::HasFatalFailure()) return;
            // Adds one with carry, position 0 turning fastest. For length 2 the tokens run "++",
            // "-+", ".+" up to "9+"; then index 0 reaches 8, wraps to 0 and carries, and "+-"
            // follows.
            std::size_t i = 0;
            while (i < length && ++digit[i] == alphabet.size()) digit[i++] = 0;
            // The carry ran out of the last position, so all combinations of this length have been
            // used.
            if (i == length) break;
        }
    }
    // Tokens too long for the sweep, picked at rounding limits. 2.4703282292062328e-324 lies just
    // above half of the smallest double and rounds up to it, while the neighbour ending in 27 lies
    // just below and rounds to zero. 9007199254740993 is 2^53 + 1, exactly between two doubles,
    // and goes to the even one, 9007199254740992. Others combine long runs of zeros with exponents
    // that push the other way.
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
        // No check for a fatal failure here: a mismatch ends this one call, and the remaining edge
        // tokens are still compared.
        check();
    }
    // Guards against a sweep that silently stops early. The full one compares 8 + 64 + 512 + 4096
    // + 32768 + 262144 = 299592 tokens, plus the edges.
    EXPECT_GT(compared, 100000);
}

// The process locale is the simulator's, and some set a decimal comma; the reader must still read
// a decimal point.
TEST(JsonFindNumber, IgnoresTheProcessLocale) {
    // Copied into a string because a later setlocale call may overwrite the text that the returned
    // pointer refers to.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    const char* comma_locale = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "ru_RU.UTF-8", "de_DE"}) {
        // The successful call already switches the process to that locale. A failed call returns
        // null and changes nothing, so trying further names does no harm.
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            comma_locale = name;
            break;
        }
    }
    // Leaves the test here. No locale was accepted on this path, so there is nothing to restore.
    if (comma_locale == nullptr) GTEST_SKIP() << "no locale with a decimal comma installed";
    const std::optional<double> got = json_find_number(R"({"a":1.5})", {"a"});
    // The opposite check: a conversion that followed the locale would take the comma as the
    // decimal sign and read 1.5, where the comma has to end the number and leave 1.
    const std::optional<double> comma = json_find_number(R"({"a":1,5})", {"a"});
    // Restored before the checks, because the locale belongs to the whole process and other tests,
    // such as the comparison with strtod, rely on it. Both answers are already stored by then.
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_EQ(got, 1.5) << comma_locale;
    EXPECT_EQ(comma, 1.0) << comma_locale;
}

// ---- json_find_bool ----

struct BoolCase {
    const char* name;
    std::vector<std::string_view> aliases;
    std::string_view text;
    // Three outcomes: true, false, or std::nullopt for a value that is no boolean. A handler can
    // therefore tell an explicit false from a missing field.
    std::optional<bool> expected;
    std::string_view beyond = {};
};

void PrintTo(const BoolCase& c, std::ostream* os) { *os << c.name; }

class JsonFindBoolTest : public testing::TestWithParam<std::tuple<BoolCase, Reader>> {};

TEST_P(JsonFindBoolTest, ReadsTheValueOrNothing) {
    const auto& [c, reader] = GetParam();
    const Buffer buffer = make_buffer(c.text, c.beyond);
    // The optionals are compared as a whole, so no fatal check is needed first; nothing is
    // dereferenced.
    EXPECT_EQ(with_aliases(c.aliases,
                           [&](KeyAliases aliases) { return read_with(reader, buffer.view(), FindBool{aliases}); }),
              c.expected);
}

// The token is cut at its terminator and must then match an accepted spelling completely. A ']' is
// no terminator, so TrueThenClosingBracket yields the token true] and is absent; 1.0 fails in the
// same way although it starts with 1. In TokenRunsToEndOfText memory holds a=truely, but the view
// ends after true, so the answer is true.
const BoolCase kBoolCases[] = {
    // The documented examples.
    BoolCase{"DocumentedUpperCaseInQuotes", {"manualTrigger"}, R"({"manualTrigger":"TRUE"})", true},
    BoolCase{"DocumentedYesIsNoBoolean", {"manualTrigger"}, R"({"manualTrigger":"yes"})", std::nullopt},
    BoolCase{"DocumentedOnePointZeroIsNoBoolean", {"manualTrigger"}, R"({"manualTrigger":1.0})", std::nullopt},
    BoolCase{"DocumentedBareZero", {"manualTrigger"}, "manualTrigger=0", false},
    BoolCase{"DocumentedBareAfterIdentifierByte", {"manualTrigger"}, "xmanualTrigger=1", std::nullopt},
    BoolCase{"DocumentedOnlyFirstBareOccurrence", {"manualTrigger"}, "xmanualTrigger=1 manualTrigger=1", std::nullopt},

    // The accepted tokens, and near misses.
    BoolCase{"LowerTrue", {"a"}, R"({"a":true})", true}, BoolCase{"CapitalTrue", {"a"}, R"({"a":True})", true},
    BoolCase{"UpperTrue", {"a"}, R"({"a":TRUE})", true}, BoolCase{"One", {"a"}, R"({"a":1})", true},
    BoolCase{"LowerFalse", {"a"}, R"({"a":false})", false}, BoolCase{"CapitalFalse", {"a"}, R"({"a":False})", false},
    BoolCase{"UpperFalse", {"a"}, R"({"a":FALSE})", false}, BoolCase{"Zero", {"a"}, R"({"a":0})", false},
    BoolCase{"OneInQuotes", {"a"}, R"({"a":"1"})", true},
    BoolCase{"MixedCaseTrue", {"a"}, R"({"a":tRUE})", std::nullopt},
    BoolCase{"TrueThenClosingBracket", {"a"}, R"({"a":true]})", std::nullopt},
    BoolCase{"TrueInsideArray", {"a"}, R"({"a":[true]})", std::nullopt},
    BoolCase{"Two", {"a"}, R"({"a":2})", std::nullopt},
    BoolCase{"TruePrefixOnly", {"a"}, R"({"a":truey})", std::nullopt},
    BoolCase{"Null", {"a"}, R"({"a":null,"b":true})", std::nullopt},
    BoolCase{"NullTriesTheNextAlias", {"a", "b"}, R"({"a":null,"c":true,"b":false})", false},
    BoolCase{"WordBeforeTokenInQuotes", {"a"}, R"({"a":"x true"})", std::nullopt},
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
    BoolCase{"SeparatorAtEndOfText", {"a"}, R"({"a":)", std::nullopt, "true"}};

INSTANTIATE_TEST_SUITE_P(Cases, JsonFindBoolTest, testing::Combine(testing::ValuesIn(kBoolCases), kBothReaders),
                         case_and_reader_name<BoolCase>);

// ---- json_find_string ----

struct StringCase {
    const char* name;
    std::vector<std::string_view> aliases;
    std::string_view text;
    // The unescaped value, not the text as it stands in the message. An empty string is not a
    // possible answer, because the reader treats an empty value as absent.
    std::optional<std::string_view> expected;
    std::string_view beyond = {};
};

void PrintTo(const StringCase& c, std::ostream* os) { *os << c.name; }

class JsonFindStringTest : public testing::TestWithParam<std::tuple<StringCase, Reader>> {};

TEST_P(JsonFindStringTest, ReadsTheValueOrNothing) {
    const auto& [c, reader] = GetParam();
    const Buffer buffer = make_buffer(c.text, c.beyond);
    const std::optional<std::string> got = with_aliases(
        c.aliases, [&](KeyAliases aliases) { return read_with(reader, buffer.view(), FindString{aliases}); });
    // Must stop the test on a mismatch, since both optionals are dereferenced below.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << (got ? *got : "absent");
    if (got) {
        EXPECT_EQ(*got, *c.expected);
    }
}

const StringCase kStringCases[] = {
    // The documented examples.
    StringCase{"DocumentedAliasPriorityNotPosition", kRadarFrameAliases,
               R"({"radar_frame_id":"B","radarFrameIdentifier":"A"})", "A"},
    StringCase{"DocumentedEmptyIsAbsent", {"source"}, R"({"source":""})", std::nullopt},
    StringCase{"DocumentedEscapedQuote", {"source"}, R"({"source":"a\"b"})", "a\"b"},
    StringCase{"DocumentedEscapedLineFeed", {"source"}, R"({"source":"x\ny"})", "x\ny"},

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

    // The value must open right after the separator; only whitespace may come between.
    StringCase{"NumberIsNoString", {"s"}, R"({"s":5,"t":"w"})", std::nullopt},
    StringCase{"NullIsAbsentNotTheNextString", {"s"}, R"({"s":null,"t":"w"})", std::nullopt},
    StringCase{"NullTriesTheNextAlias", {"s", "t"}, R"({"s":null,"u":"x","t":"w"})", "w"},
    StringCase{"ObjectIsNoString", {"s"}, R"({"s":{"t":"x"}})", std::nullopt},
    StringCase{"WordBeforeQuote", {"s"}, R"({"s":x"v"})", std::nullopt},
    StringCase{"NullValueNoQuoteAfter", {"s"}, R"({"s":null})", std::nullopt},
    StringCase{"SpacesBeforeValue", {"s"}, R"({"s" :  "v"})", "v"},
    StringCase{"EveryWhitespaceBeforeValue", {"s"}, "{\"s\": \t\r\n\"v\"}", "v"},
    StringCase{"OnlyWhitespaceBeforeViewEnd", {"s"}, R"({"s":  )", std::nullopt, R"("v"})"},

    // Key and separator rules.
    StringCase{"EqualsIsNoSeparator", {"s"}, R"({"s"="v"})", std::nullopt},
    StringCase{"EqualsThenLaterColon", {"s"}, R"({"s"="v","t":"w"})", "w"},
    StringCase{"BareKeyNotAccepted", {"s"}, R"(s:"v")", std::nullopt},
    StringCase{"SeparatorIsLastByte", {"s"}, R"({"s":)", std::nullopt, R"("v")"},
    StringCase{"KeyAtEndOfText", {"s"}, R"({"a":"b","s")", std::nullopt, R"(:"v")"},
    StringCase{"KeyFirstSeenAsStringValue", {"source"}, R"({"type":"source","source":"gps"})", "gps"},
    StringCase{"OnlyFirstQuotedOccurrence", {"s"}, R"({"s":"","s":"late"})", std::nullopt},
    StringCase{"KeyInNestedObjectCounts", {"id"}, R"({"cells":[{"id":"C1"}],"id":"top"})", "C1"}};

INSTANTIATE_TEST_SUITE_P(Cases, JsonFindStringTest, testing::Combine(testing::ValuesIn(kStringCases), kBothReaders),
                         case_and_reader_name<StringCase>);

// ---- json_find_array ----

struct ArrayCase {
    const char* name;
    std::string_view key;
    std::string_view text;
    // The objects in text order, each from its '{' to its '}'. An empty list stands for a missing
    // key, a value that is no array and an empty array alike, since the readers do not tell these
    // apart.
    std::vector<std::string_view> expected;
    std::string_view beyond = {};
};

void PrintTo(const ArrayCase& c, std::ostream* os) { *os << c.name; }

class JsonFindArrayTest : public testing::TestWithParam<std::tuple<ArrayCase, Reader>> {};

TEST_P(JsonFindArrayTest, ListsTheObjectElements) {
    const auto& [c, reader] = GetParam();
    const Buffer buffer = make_buffer(c.text, c.beyond);
    const TextView text = buffer.view();
    const std::vector<TextView> got = read_with(reader, text, FindArray{c.key});
    // Compares the contents of the elements; where they lie is checked separately below.
    EXPECT_EQ(got, c.expected);
    // The elements are views into the message text itself, not copies.
    for (const TextView element : got) {
        EXPECT_GE(element.data(), text.data());
        // The end may touch the end of the view but not pass it, which would mean that an element
        // reached into the `beyond` bytes.
        EXPECT_LE(element.data() + element.size(), text.data() + text.size());
    }
}

// Elements that are not objects are skipped, and an object that is still open when the view ends
// is dropped. In TruncatedInsideString the quote before }]} is never closed, so those brackets
// belong to a string and the second element does not complete. In StrayClosingBracketInElement the
// ']' after the completed first element closes the array, so {"y":2} is not listed.
const ArrayCase kArrayCases[] = {
    // The documented examples.
    ArrayCase{"DocumentedMixedElements",
              "cells",
              R"({"cells":[1,{"a":1},"x",{"b":[2,3]},{"c":"}"}]})",
              {R"({"a":1})", R"({"b":[2,3]})", R"({"c":"}"})"}},
    ArrayCase{"DocumentedTruncatedKeepsCompleted", "cells", R"({"cells":[{"a":1},{"b":)", {R"({"a":1})"}, "1}]}"},
    ArrayCase{"DocumentedKeyFirstSeenAsStringValue", "cells", R"({"type":"cells","cells":[{"a":1}]})", {R"({"a":1})"}},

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
    ArrayCase{"ObjectInNestedArrayCounts", "cells", R"({"cells":[[{"a":1}],{"b":2}]})", {R"({"a":1})", R"({"b":2})"}},

    // Where the array is, and where it ends.
    ArrayCase{"ArrayCloses", "cells", R"({"cells":[{"a":1}],"x":[{"b":2}]})", {R"({"a":1})"}},
    // The array must open right after its separator (':' or '='); only whitespace may come between.
    ArrayCase{"NullIsNoArray", "waypoints", R"({"waypoints":null,"x":[{"a":1}]})", {}},
    ArrayCase{"NumberIsNoArray", "cells", R"({"cells":5,"other":[{"a":1}]})", {}},
    ArrayCase{"NoSeparatorBeforeBracket", "cells", R"({"cells" [{"a":1}]})", {}},
    ArrayCase{"EqualsSeparator", "cells", R"({"cells"=[{"a":1}]})", {R"({"a":1})"}},
    ArrayCase{"EveryWhitespaceBeforeBracket", "cells", "{\"cells\": \t\r\n[{\"a\":1}]}", {R"({"a":1})"}},
    ArrayCase{"SeparatorSearchRunsAcrossFields", "cells", R"({"cells","x":[{"a":1}]})", {R"({"a":1})"}},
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
    ArrayCase{"ElementCutByView", "cells", R"({"cells":[{"a":1},{"b":2)", {R"({"a":1})"}, "}]}"}};

INSTANTIATE_TEST_SUITE_P(Cases, JsonFindArrayTest, testing::Combine(testing::ValuesIn(kArrayCases), kBothReaders),
                         case_and_reader_name<ArrayCase>);

// Both readers stop at the element limit: the first ones, in order, and nothing past them.
TEST(FindArrayLimit, StopsAfterTheFirstElements) {
    // The found elements are views into this string, so they stay valid after the temporary
    // FieldReader objects below are gone.
    const std::string text = R"({"cells":[{"a":1},2,{"b":2},{"c":3},{"d":4}]})";
    // The plain 2 between the first two objects does not use up the limit; only listed elements
    // count, so a limit of 2 still reaches {"b":2}.
    const std::vector<TextView> first_two = {R"({"a":1})", R"({"b":2})"};
    EXPECT_EQ(json_find_array(text, "cells", 2), first_two);
    EXPECT_EQ(FieldReader(text).find_array("cells", 2), first_two);
    // A limit of zero means no elements at all, not an unlimited search.
    EXPECT_EQ(json_find_array(text, "cells", 0), std::vector<TextView>{});
    EXPECT_EQ(FieldReader(text).find_array("cells", 0), std::vector<TextView>{});
    // A limit above the number of objects is harmless: the four objects are returned and the bare
    // number is left out.
    EXPECT_EQ(FieldReader(text).find_array("cells", 10).size(), 4u);
}

// ---- lowercase_contains ----

struct ContainsCase {
    const char* name;
    // Absent and empty are different inputs: an empty needle is found in "" but not in
    // std::nullopt.
    std::optional<std::string> text;
    // Compared as it is, because only the text is lowercased. Callers must pass it in lower case:
    // LIGHTNING is not found even in the text LIGHTNING.
    std::string_view needle;
    bool expected;
};

void PrintTo(const ContainsCase& c, std::ostream* os) { *os << c.name; }

class LowercaseContainsTest : public testing::TestWithParam<ContainsCase> {};

TEST_P(LowercaseContainsTest, Answers) {
    EXPECT_EQ(lowercase_contains(GetParam().text, GetParam().needle), GetParam().expected);
}

// Lowercasing touches ASCII letters alone. In NonAsciiNotFolded the T becomes t, but the bytes C3
// 89 stay as they are and do not match C3 A9. EmbeddedNul gives the lengths explicitly, because
// building from a literal alone would stop at the NUL and test just one letter. There is a single
// implementation here, so case_name without a reader suffix is enough.
INSTANTIATE_TEST_SUITE_P(
    Cases, LowercaseContainsTest,
    testing::Values(ContainsCase{"DocumentedMixedCaseText", "METAR_Lightning", "lightning", true},
                    ContainsCase{"DocumentedAbsentText", std::nullopt, "lightning", false},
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
