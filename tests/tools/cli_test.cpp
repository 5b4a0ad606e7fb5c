#include "corvisk-cli/cli.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "corvisk-cli/send.h"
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

struct EndpointCase {
    std::string_view text;
    std::optional<Endpoint> expected;
};

void PrintTo(const EndpointCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ParseEndpoint : public testing::TestWithParam<EndpointCase> {};

TEST_P(ParseEndpoint, TakesANumericAddressAndAPort) { EXPECT_EQ(parse_endpoint(GetParam().text), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Cases, ParseEndpoint,
                         testing::Values(EndpointCase{"127.0.0.1:49042", Endpoint{0x7F000001u, 49042}},
                                         EndpointCase{"192.168.1.23:1", Endpoint{0xC0A80117u, 1}},
                                         EndpointCase{"127.0.0.1:65535", Endpoint{0x7F000001u, 65535}},
                                         EndpointCase{"127.0.0.1:0", std::nullopt},
                                         EndpointCase{"127.0.0.1:65536", std::nullopt},
                                         EndpointCase{"127.0.0.1", std::nullopt},
                                         EndpointCase{"127.0.0.1:", std::nullopt}, EndpointCase{":49042", std::nullopt},
                                         EndpointCase{"localhost:49042", std::nullopt},
                                         EndpointCase{"127.0.0.1:+49", std::nullopt}));

std::optional<WatchOptions> parse(std::vector<std::string_view> args, std::string& error) {
    return parse_watch_options(args, error);
}

TEST(ParseWatchOptions, DefaultsBeaconToTheLocalPluginFromAnyFreePort) {
    std::string error;
    const auto options = parse({}, error);
    ASSERT_TRUE(options.has_value()) << error;
    EXPECT_TRUE(options->beacon);
    EXPECT_EQ(options->plugin, (Endpoint{0x7F000001u, 49042}));
    EXPECT_EQ(options->bind_address, 0u);
    EXPECT_EQ(options->port, 0);
    EXPECT_EQ(options->seconds, std::nullopt);
    EXPECT_EQ(options->count, std::nullopt);
    EXPECT_FALSE(options->help);
}

TEST(ParseWatchOptions, WithoutBeaconsListensOnThePluginsPort) {
    std::string error;
    const auto options = parse({"--no-beacon"}, error);
    ASSERT_TRUE(options.has_value()) << error;
    EXPECT_FALSE(options->beacon);
    EXPECT_EQ(options->port, 49042);
}

TEST(ParseWatchOptions, ReadsEveryOptionInBothForms) {
    std::string error;
    const auto options = parse(
        {"--port", "49050", "--bind=127.0.0.1", "--seconds", "2.5", "--count=3", "--plugin", "127.0.0.1:49060"}, error);
    ASSERT_TRUE(options.has_value()) << error;
    EXPECT_EQ(options->port, 49050);
    EXPECT_EQ(options->bind_address, 0x7F000001u);
    EXPECT_EQ(options->seconds, 2.5);
    EXPECT_EQ(options->count, 3u);
    EXPECT_EQ(options->plugin, (Endpoint{0x7F000001u, 49060}));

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

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseWatchOptionsRejects,
    testing::Values(BadArgsCase{"port_without_value", {"--port"}, "--port needs a value"},
                    BadArgsCase{"port_zero_without_beacon", {"--no-beacon", "--port", "0"}, "1 to 65535"},
                    BadArgsCase{"port_too_large", {"--port", "65536"}, "0 (any free port) to 65535"},
                    BadArgsCase{"port_not_a_number", {"--port", "49o42"}, "'49o42'"},
                    BadArgsCase{"port_negative", {"--port=-1"}, "0 (any free port) to 65535"},
                    BadArgsCase{"plugin_without_port", {"--plugin", "127.0.0.1"}, "such as 127.0.0.1:49042"},
                    BadArgsCase{"plugin_host_name", {"--plugin", "localhost:49042"}, "such as 127.0.0.1:49042"},
                    BadArgsCase{"no_beacon_with_value", {"--no-beacon=1"}, "--no-beacon takes no value"},
                    BadArgsCase{"bind_host_name", {"--bind", "localhost"}, "numeric IPv4"},
                    BadArgsCase{"bind_bad_octet", {"--bind", "127.0.0.256"}, "numeric IPv4"},
                    BadArgsCase{"seconds_zero", {"--seconds", "0"}, "greater than 0"},
                    BadArgsCase{"seconds_negative", {"--seconds", "-1"}, "greater than 0"},
                    BadArgsCase{"seconds_nan", {"--seconds", "nan"}, "greater than 0"},
                    BadArgsCase{"count_zero", {"--count", "0"}, "at least 1"},
                    BadArgsCase{"count_fraction", {"--count", "1.5"}, "at least 1"},
                    BadArgsCase{"unknown_option", {"--frobnicate"}, "unknown option '--frobnicate'"},
                    BadArgsCase{"stray_argument", {"49042"}, "unexpected argument '49042'"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The sending commands' arguments ----

TEST(ParseSendArgs, TakesOneFileOrStandardInputAndTheExchangeOptions) {
    std::string error;
    const std::vector<std::string_view> args{"cmd.json", "--plugin=127.0.0.1:49070", "--timeout", "0.5"};
    const auto parsed = parse_send_args(args, error);
    ASSERT_TRUE(parsed.has_value()) << error;
    EXPECT_EQ(parsed->file, "cmd.json");
    EXPECT_EQ(parsed->exchange.plugin, (Endpoint{0x7F000001u, 49070}));
    EXPECT_EQ(parsed->exchange.timeout_seconds, 0.5);

    const std::vector<std::string_view> from_stdin{"-"};
    const auto piped = parse_send_args(from_stdin, error);
    ASSERT_TRUE(piped.has_value()) << error;
    EXPECT_EQ(piped->file, "-");
    EXPECT_EQ(piped->exchange.plugin, (Endpoint{0x7F000001u, 49042}));
    EXPECT_EQ(piped->exchange.timeout_seconds, 2.0);
}

TEST(ParseGuidanceArgs, ReadsTheRequest) {
    std::string error;
    const std::vector<std::string_view> args{"--altitude", "6500", "--speed=91", "--heading", "--source", "demo"};
    const auto parsed = parse_guidance_args(args, error);
    ASSERT_TRUE(parsed.has_value()) << error;
    EXPECT_EQ(parsed->request.altitude_ft, 6500);
    EXPECT_EQ(parsed->request.speed_kias, 91);
    EXPECT_TRUE(parsed->request.heading);
    EXPECT_EQ(parsed->request.source, "demo");

    // Out-of-range values still go out: refusing them is the plug-in's answer to show.
    const std::vector<std::string_view> odd{"--altitude", "-5", "--speed", "29.6"};
    const auto unusual = parse_guidance_args(odd, error);
    ASSERT_TRUE(unusual.has_value()) << error;
    EXPECT_EQ(unusual->request.altitude_ft, -5);
    EXPECT_FALSE(unusual->request.heading);
    EXPECT_EQ(unusual->request.source, std::nullopt);
}

TEST(ParseFinalArgs, ReadsTheRequest) {
    std::string error;
    const std::vector<std::string_view> args{
        "--threshold", "-33.9461,151.1772", "--heading", "340",         "--distance", "4.5", "--elevation",
        "21",          "--speed",           "85",        "--glidepath", "3.2"};
    const auto parsed = parse_final_args(args, error);
    ASSERT_TRUE(parsed.has_value()) << error;
    EXPECT_EQ(parsed->request.threshold_latitude, -33.9461);
    EXPECT_EQ(parsed->request.threshold_longitude, 151.1772);
    EXPECT_EQ(parsed->request.runway_heading_deg, 340);
    EXPECT_EQ(parsed->request.distance_nm, 4.5);
    EXPECT_EQ(parsed->request.threshold_elevation_ft, 21);
    EXPECT_EQ(parsed->request.ground_speed_kt, 85);
    EXPECT_EQ(parsed->request.glidepath_deg, 3.2);

    const std::vector<std::string_view> minimal{"--heading=310", "--threshold=37.4611,-122.115"};
    const auto defaults = parse_final_args(minimal, error);
    ASSERT_TRUE(defaults.has_value()) << error;
    EXPECT_EQ(defaults->request.distance_nm, std::nullopt);
    EXPECT_EQ(defaults->request.threshold_elevation_ft, std::nullopt);
    EXPECT_EQ(defaults->request.ground_speed_kt, std::nullopt);
    EXPECT_EQ(defaults->request.glidepath_deg, std::nullopt);
}

struct SendingBadArgsCase {
    const char* name;
    std::string_view command;  // "send", "guidance" or "final"
    std::vector<std::string_view> args;
    std::string_view error_mentions;
};

void PrintTo(const SendingBadArgsCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class SendingArgsReject : public testing::TestWithParam<SendingBadArgsCase> {};

TEST_P(SendingArgsReject, WithAReason) {
    const SendingBadArgsCase& c = GetParam();
    std::string error;
    const bool parsed = c.command == "send"       ? parse_send_args(c.args, error).has_value()
                        : c.command == "guidance" ? parse_guidance_args(c.args, error).has_value()
                                                  : parse_final_args(c.args, error).has_value();
    EXPECT_FALSE(parsed);
    EXPECT_NE(error.find(c.error_mentions), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SendingArgsReject,
    testing::Values(
        SendingBadArgsCase{"send_no_file", "send", {}, "name the file"},
        SendingBadArgsCase{"send_two_files", "send", {"a.json", "b.json"}, "unexpected argument 'b.json'"},
        SendingBadArgsCase{"send_timeout_zero", "send", {"a.json", "--timeout", "0"}, "greater than 0"},
        SendingBadArgsCase{"send_plugin_host_name", "send", {"-", "--plugin", "x:1"}, "such as 127.0.0.1:49042"},
        SendingBadArgsCase{"guidance_no_altitude", "guidance", {"--speed", "91"}, "--altitude is required"},
        SendingBadArgsCase{"guidance_no_speed", "guidance", {"--altitude", "6500"}, "--speed is required"},
        SendingBadArgsCase{"guidance_word", "guidance", {"--altitude", "high", "--speed", "91"}, "'high'"},
        SendingBadArgsCase{"guidance_infinite", "guidance", {"--altitude", "inf", "--speed", "91"}, "give a number"},
        SendingBadArgsCase{
            "guidance_heading_value", "guidance", {"--altitude=1", "--speed=91", "--heading=90"}, "takes no value"},
        SendingBadArgsCase{"final_no_threshold", "final", {"--heading", "310"}, "--threshold is required"},
        SendingBadArgsCase{"final_no_heading", "final", {"--threshold", "1,2"}, "--heading is required"},
        SendingBadArgsCase{"final_one_coordinate", "final", {"--threshold", "37.5", "--heading", "1"}, "latitude"},
        SendingBadArgsCase{"final_heading_flag", "final", {"--threshold", "1,2", "--heading"}, "needs a value"},
        SendingBadArgsCase{"final_unknown", "final", {"--runway", "31"}, "unknown option '--runway'"}),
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
        EXPECT_TRUE(r.out.starts_with("usage: corvisk-cli watch [--plugin HOST:PORT]")) << r.out;
        for (std::string_view option :
             {"--plugin HOST:PORT", "--port N", "--bind ADDR", "--no-beacon", "--seconds S", "--count N"}) {
            EXPECT_NE(r.out.find(option), std::string::npos) << option;
        }
        // What a shared port means and what a quiet run returns are told up front.
        for (std::string_view told : {"already holds the port", "goes on sharing", "4 when none did"}) {
            EXPECT_NE(r.out.find(told), std::string::npos) << told;
        }
        EXPECT_EQ(r.err.find("listening"), std::string::npos);
    }
}

TEST(RunCli, SendingHelpSaysWhatGetsNoAnswer) {
    for (const Subcommand& command : subcommands()) {
        // The listeners and the picture writer send no commands.
        if (command.name == "watch" || command.name == "relay" || command.name == "sample-screen") continue;
        const CliRun r = run({command.name, "--help"});
        EXPECT_NE(r.out.find("\"no acknowledgement within S s; ...\" (exit 4)"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("accept_commands_from"), std::string::npos) << r.out;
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

    const CliRun bad = run({"watch", "--port", "65536"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("corvisk-cli watch: --port '65536'"), std::string::npos) << bad.err;
    EXPECT_NE(bad.err.find("usage: corvisk-cli watch"), std::string::npos) << bad.err;
    EXPECT_TRUE(bad.out.empty());
}

TEST(RunCli, EveryCommandDescribesItselfWithoutActing) {
    for (const Subcommand& command : subcommands()) {
        const CliRun r = run({command.name, "--help"});
        EXPECT_EQ(r.status, 0) << command.name;
        EXPECT_TRUE(r.out.starts_with("usage: corvisk-cli " + std::string(command.usage) + "\n")) << r.out;
        EXPECT_TRUE(r.err.empty()) << r.err;
    }
}

TEST(RunCli, SendRefusesInputThatCannotBeOneDatagram) {
    char name[] = "/tmp/corvisk-cli-payload-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    struct Case {
        std::string bytes;
        std::string_view error_mentions;
    };
    for (const Case& c : {Case{"", "is empty"}, Case{std::string(65508, 'x'), "65508 bytes"}}) {
        std::ofstream(name, std::ios::binary) << c.bytes;
        // Were the input let through, it would go to a discard port on this host and time out quickly.
        const CliRun r = run({"send", name, "--plugin", "127.0.0.1:9", "--timeout", "0.1"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.error_mentions), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    std::remove(name);

    const CliRun missing = run({"send", "/nonexistent/command.json"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot read /nonexistent/command.json"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace corvisk::cli
