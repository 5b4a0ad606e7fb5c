// The relay's arguments, its one-line form of a datagram and its sorting by message kind.
#include "corvisk-cli/relay.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace corvisk::cli {
namespace {

TEST(ParseRelayOptions, DefaultsToTheInteractionPortUntilInterrupted) {
    std::string error;
    const auto options = parse_relay_options({}, error);
    ASSERT_TRUE(options.has_value()) << error;
    EXPECT_EQ(options->port, 49043);
    EXPECT_EQ(options->seconds, std::nullopt);
    EXPECT_FALSE(options->help);
}

TEST(ParseRelayOptions, ReadsEveryOptionInBothForms) {
    std::string error;
    const std::vector<std::string_view> args{"--port", "50001", "--seconds=1.5"};
    const auto options = parse_relay_options(args, error);
    ASSERT_TRUE(options.has_value()) << error;
    EXPECT_EQ(options->port, 50001);
    EXPECT_EQ(options->seconds, 1.5);

    const std::vector<std::string_view> repeated{"--port=1", "--port", "65535", "--help"};
    const auto again = parse_relay_options(repeated, error);
    ASSERT_TRUE(again.has_value()) << error;
    EXPECT_EQ(again->port, 65535) << "the last of a repeated option wins";
    EXPECT_TRUE(again->help);
}

struct BadRelayArgs {
    const char* name;
    std::vector<std::string_view> args;
    std::string_view error_mentions;
};

void PrintTo(const BadRelayArgs& c, std::ostream* os) { *os << c.name; }

class ParseRelayOptionsRejects : public testing::TestWithParam<BadRelayArgs> {};

TEST_P(ParseRelayOptionsRejects, WithAReason) {
    std::string error;
    EXPECT_EQ(parse_relay_options(GetParam().args, error), std::nullopt);
    EXPECT_NE(error.find(GetParam().error_mentions), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseRelayOptionsRejects,
    testing::Values(BadRelayArgs{"port_zero", {"--port", "0"}, "--port '0': the port must be a number from 1 to 65535"},
                    BadRelayArgs{"port_too_large", {"--port=65536"}, "from 1 to 65535"},
                    BadRelayArgs{"port_negative", {"--port=-1"}, "from 1 to 65535"},
                    BadRelayArgs{"port_word", {"--port", "relay"}, "--port 'relay'"},
                    BadRelayArgs{"port_without_value", {"--port"}, "--port needs a value"},
                    BadRelayArgs{"seconds_zero", {"--seconds", "0"}, "greater than 0"},
                    BadRelayArgs{"seconds_nan", {"--seconds", "nan"}, "greater than 0"},
                    BadRelayArgs{"seconds_word", {"--seconds", "ten"}, "--seconds 'ten'"},
                    BadRelayArgs{"bind_is_not_offered", {"--bind", "0.0.0.0"}, "unknown option '--bind'"},
                    BadRelayArgs{"stray_argument", {"49043"}, "unexpected argument '49043'"}),
    [](const auto& info) { return std::string(info.param.name); });

struct PrintableCase {
    const char* name;
    std::string datagram;
    std::string line;
};

void PrintTo(const PrintableCase& c, std::ostream* os) { *os << c.name; }

class PrintableDatagram : public testing::TestWithParam<PrintableCase> {};

TEST_P(PrintableDatagram, IsOneLineThatKeepsEverythingButControlBytes) {
    const std::string line = printable_datagram(GetParam().datagram);
    EXPECT_EQ(line, GetParam().line);
    EXPECT_EQ(line.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrintableDatagram,
    testing::Values(PrintableCase{"message_as_sent",
                                  R"({"type":"corvisk.input.gesture","version":1,"x":0.500521,"clicks":-2})",
                                  R"({"type":"corvisk.input.gesture","version":1,"x":0.500521,"clicks":-2})"},
                    // JSON's own escapes are the sender's text: doubling the backslash would change it.
                    PrintableCase{"json_escapes_kept", R"({"text":"say \"hi\"\n\\"})", R"({"text":"say \"hi\"\n\\"})"},
                    PrintableCase{"named_controls", std::string("a\nb\rc\td\0e", 9), R"(a\nb\rc\td\0e)"},
                    PrintableCase{"other_controls_in_hex", "\x01\x1b[\x1f\x7f", R"(\x01\x1b[\x1f\x7f)"},
                    PrintableCase{"utf8_and_high_bytes_kept", "caf\xC3\xA9 \xFF", "caf\xC3\xA9 \xFF"},
                    PrintableCase{"empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct KindCase {
    const char* name;
    std::string_view datagram;
    RelayMessageKind kind;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class RelayMessageKindOf : public testing::TestWithParam<KindCase> {};

TEST_P(RelayMessageKindOf, IsTheTopLevelType) { EXPECT_EQ(relay_message_kind(GetParam().datagram), GetParam().kind); }

INSTANTIATE_TEST_SUITE_P(
    Cases, RelayMessageKindOf,
    testing::Values(
        KindCase{"pointer", R"({"type":"corvisk.input.pointer","version":2})", RelayMessageKind::pointer},
        KindCase{"gesture_with_blanks", "{ \"type\" :\n \"corvisk.input.gesture\" }", RelayMessageKind::gesture},
        KindCase{"nested_type_only", R"({"inner":{"type":"corvisk.input.pointer"}})", RelayMessageKind::other},
        KindCase{"longer_name", R"({"type":"corvisk.input.pointers"})", RelayMessageKind::other},
        KindCase{"telemetry", R"({"latitude":47.4,"values":{}})", RelayMessageKind::other},
        KindCase{"not_json", "corvisk.input.pointer", RelayMessageKind::other}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvisk::cli
