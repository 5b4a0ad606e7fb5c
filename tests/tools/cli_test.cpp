#include "corvisk-cli/cli.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "corvisk-cli/watch.h"

namespace corvisk::cli {
namespace {

struct Ipv4Case {
    std::string_view text;
    std::optional<std::uint32_t> expected;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const Ipv4Case& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ParseIpv4 : public testing::TestWithParam<Ipv4Case> {};

TEST_P(ParseIpv4, AcceptsNumericDottedQuadsOnly) { EXPECT_EQ(parse_ipv4(GetParam().text), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Cases, ParseIpv4,
                         testing::Values(Ipv4Case{"127.0.0.1", 0x7F000001u}, Ipv4Case{"0.0.0.0", 0u},
                                         Ipv4Case{"255.255.255.255", 0xFFFFFFFFu},
                                         Ipv4Case{"192.168.1.23", 0xC0A80117u}, Ipv4Case{"localhost", std::nullopt},
                                         Ipv4Case{"256.0.0.1", std::nullopt}, Ipv4Case{"1.2.3", std::nullopt},
                                         Ipv4Case{"1.2.3.4.5", std::nullopt}, Ipv4Case{"1.2.3.4 ", std::nullopt},
                                         Ipv4Case{"01.2.3.4", std::nullopt}, Ipv4Case{"1..3.4", std::nullopt},
                                         Ipv4Case{"", std::nullopt}));

TEST(FormatIpv4, WritesDottedDecimal) {
    EXPECT_EQ(format_ipv4(0x7F000001u), "127.0.0.1");
    EXPECT_EQ(format_ipv4(0u), "0.0.0.0");
    EXPECT_EQ(format_ipv4(0xC0A80117u), "192.168.1.23");
}

std::optional<WatchOptions> parse(std::vector<std::string_view> args, std::string& error) {
    return parse_watch_options(args, error);
}

TEST(ParseWatchOptions, DefaultsListenWhereATabletDoes) {
    std::string error;
    const auto options = parse({}, error);
    ASSERT_TRUE(options.has_value()) << error;
    EXPECT_EQ(options->bind_address, 0u);
    EXPECT_EQ(options->port, 49042);
    EXPECT_EQ(options->seconds, std::nullopt);
    EXPECT_EQ(options->count, std::nullopt);
    EXPECT_FALSE(options->help);
}

TEST(ParseWatchOptions, ReadsEveryOptionInBothForms) {
    std::string error;
    const auto options = parse({"--port", "49050", "--bind=127.0.0.1", "--seconds", "2.5", "--count=3"}, error);
    ASSERT_TRUE(options.has_value()) << error;
    EXPECT_EQ(options->port, 49050);
    EXPECT_EQ(options->bind_address, 0x7F000001u);
    EXPECT_EQ(options->seconds, 2.5);
    EXPECT_EQ(options->count, 3u);

    const auto again = parse({"--port=1", "--port", "65535"}, error);
    ASSERT_TRUE(again.has_value()) << error;
    EXPECT_EQ(again->port, 65535) << "the last of a repeated option wins";
}

TEST(ParseWatchOptions, HelpFlag) {
    std::string error;
    const auto options = parse({"--help"}, error);
    ASSERT_TRUE(options.has_value());
    EXPECT_TRUE(options->help);
}

struct BadArgsCase {
    const char* name;
    std::vector<std::string_view> args;
    std::string_view error_mentions;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const BadArgsCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class ParseWatchOptionsRejects : public testing::TestWithParam<BadArgsCase> {};

TEST_P(ParseWatchOptionsRejects, WithAReason) {
    std::string error;
    EXPECT_EQ(parse_watch_options(GetParam().args, error), std::nullopt);
    EXPECT_NE(error.find(GetParam().error_mentions), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseWatchOptionsRejects,
                         testing::Values(BadArgsCase{"port_without_value", {"--port"}, "--port needs a value"},
                                         BadArgsCase{"port_zero", {"--port", "0"}, "1 to 65535"},
                                         BadArgsCase{"port_too_large", {"--port", "65536"}, "1 to 65535"},
                                         BadArgsCase{"port_not_a_number", {"--port", "49o42"}, "'49o42'"},
                                         BadArgsCase{"port_negative", {"--port=-1"}, "1 to 65535"},
                                         BadArgsCase{"bind_host_name", {"--bind", "localhost"}, "numeric IPv4"},
                                         BadArgsCase{"bind_bad_octet", {"--bind", "127.0.0.256"}, "numeric IPv4"},
                                         BadArgsCase{"seconds_zero", {"--seconds", "0"}, "greater than 0"},
                                         BadArgsCase{"seconds_negative", {"--seconds", "-1"}, "greater than 0"},
                                         BadArgsCase{"seconds_nan", {"--seconds", "nan"}, "greater than 0"},
                                         BadArgsCase{"count_zero", {"--count", "0"}, "at least 1"},
                                         BadArgsCase{"count_fraction", {"--count", "1.5"}, "at least 1"},
                                         BadArgsCase{
                                             "unknown_option", {"--frobnicate"}, "unknown option '--frobnicate'"},
                                         BadArgsCase{"stray_argument", {"49042"}, "unexpected argument '49042'"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CliRun {
    int status;
    std::string out;
    std::string err;
};

CliRun run(std::vector<std::string_view> args) {
    std::ostringstream out, err;
    const int status = run_cli(args, out, err);
    return {status, out.str(), err.str()};
}

TEST(RunCli, HelpListsEveryCommandOnStdout) {
    for (std::string_view flag : {"--help", "-h", "help"}) {
        const CliRun r = run({flag});
        EXPECT_EQ(r.status, 0) << flag;
        EXPECT_TRUE(r.out.starts_with("usage: corvisk-cli")) << r.out;
        for (const Subcommand& command : subcommands()) {
            EXPECT_NE(r.out.find("corvisk-cli " + std::string(command.usage)), std::string::npos) << command.name;
        }
        EXPECT_TRUE(r.err.empty());
    }
}

TEST(RunCli, WatchHelpDescribesItsOptionsWithoutListening) {
    for (const auto& args : {std::vector<std::string_view>{"watch", "--help"}, {"help", "watch"}}) {
        const CliRun r = run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.out.starts_with("usage: corvisk-cli watch [--port N]")) << r.out;
        for (std::string_view option : {"--port N", "--bind ADDR", "--seconds S", "--count N"}) {
            EXPECT_NE(r.out.find(option), std::string::npos) << option;
        }
        EXPECT_EQ(r.err.find("listening"), std::string::npos);
    }
}

TEST(RunCli, UsageErrorsExitWithTwoAndExplainOnStderr) {
    const CliRun none = run({});
    EXPECT_EQ(none.status, 2);
    EXPECT_TRUE(none.err.starts_with("usage: corvisk-cli")) << none.err;

    const CliRun unknown = run({"fly"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_TRUE(unknown.err.starts_with("corvisk-cli: unknown command 'fly'")) << unknown.err;
    EXPECT_TRUE(unknown.out.empty());

    const CliRun bad = run({"watch", "--port", "0"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("corvisk-cli watch: --port '0'"), std::string::npos) << bad.err;
    EXPECT_NE(bad.err.find("usage: corvisk-cli watch"), std::string::npos) << bad.err;
    EXPECT_TRUE(bad.out.empty());
}

}  // namespace
}  // namespace corvisk::cli
