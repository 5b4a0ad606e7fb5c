// The JSON writer: every text the plug-in sends must be strict JSON, whatever bytes a datagram put
// into it (an acknowledgement echoes the app's "source"), and valid text is written as it is.
#include "core/json_writer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace corvisk {
namespace {

std::string as_json_string(std::string_view text) {
    std::string out;
    write_json_string(out, text);
    return out;
}

// What a strict parser reads back, or a note that it refused the text.
std::string parsed_back(const std::string& json) {
    try {
        return nlohmann::json::parse(json).get<std::string>();
    } catch (const std::exception& error) {
        return std::string("<refused: ") + error.what() + ">";
    }
}

TEST(WriteJsonString, EveryControlByteIsEscapedAndReadsBackAsItself) {
    for (int b = 0; b < 0x20; ++b) {
        const std::string text = std::string("a") + static_cast<char>(b) + "z";
        EXPECT_EQ(parsed_back(as_json_string(text)), text) << "byte " << b;
    }
    EXPECT_EQ(as_json_string(std::string("\x01\x1f\0", 3)), "\"\\u0001\\u001f\\u0000\"");
    // The five escapes of before stay as they were.
    EXPECT_EQ(as_json_string("\t\n\r\"\\"), R"("\t\n\r\"\\")");
}

struct Utf8Case {
    const char* name;
    std::string bytes;
    std::string expected;  // what the JSON string holds after parsing
    friend void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }
};

const std::string kReplacement = "\xEF\xBF\xBD";

class WriteJsonStringUtf8 : public testing::TestWithParam<Utf8Case> {};

TEST_P(WriteJsonStringUtf8, InvalidSequencesBecomeReplacementCharacters) {
    const Utf8Case& c = GetParam();
    EXPECT_EQ(parsed_back(as_json_string(c.bytes)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteJsonStringUtf8,
    testing::Values(
        Utf8Case{"ValidTwoThreeFourBytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x9B\xA9", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x9B\xA9"},
        Utf8Case{"LoneContinuation", "a\x80z", "a" + kReplacement + "z"},
        Utf8Case{"TruncatedAtTheEnd", "a\xC3", "a" + kReplacement},
        Utf8Case{"TruncatedThreeByteCountsOnce", "a\xE2\x82z", "a" + kReplacement + "z"},
        Utf8Case{"OverlongSlash", "\xC0\xAF", kReplacement + kReplacement},
        Utf8Case{"Surrogate", "\xED\xA0\x80", kReplacement + kReplacement + kReplacement},
        Utf8Case{"BeyondUnicode", "\xF4\x90\x80\x80", kReplacement + kReplacement + kReplacement + kReplacement},
        Utf8Case{"ByteFF", "\xFF", kReplacement},
        Utf8Case{"LeadThenAscii", "\xF0\x9Fx", kReplacement + "x"},
        Utf8Case{"LargestCodePoint", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"}),
    [](const testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.name); });

TEST(JsonWriter, MembersAndElementsGetTheirCommas) {
    std::string out;
    JsonWriter(out)
        .begin_object()
        .key("a")
        .unsigned_integer(1)
        .key("b")
        .begin_array()
        .string("x")
        .null()
        .begin_object()
        .end_object()
        .end_array()
        .key("c")
        .fixed(0.5, 2)
        .key("d")
        .fixed(1.0 / 0.0, 2)
        .key("e")
        .boolean(false)
        .end_object();
    EXPECT_EQ(out, R"({"a":1,"b":["x",null,{}],"c":0.50,"d":null,"e":false})");
}

}  // namespace
}  // namespace corvisk
