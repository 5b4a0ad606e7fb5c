// Text from a datagram echoed in acknowledgements and log lines: bounded, and harmless in the log.
#include "core/echo_text.h"

#include <gtest/gtest.h>

#include <string>

namespace corvisk {
namespace {

TEST(BoundedEcho, ShortTextStaysLongTextIsCutWithAnEllipsis) {
    EXPECT_EQ(bounded_echo("Corvisk iPad"), "Corvisk iPad");
    EXPECT_EQ(bounded_echo(std::string(256, 'a')), std::string(256, 'a'));
    EXPECT_EQ(bounded_echo(std::string(65536, 'a')), std::string(256, 'a') + "...");
    EXPECT_EQ(bounded_echo("abcdef", 3), "abc...");
}

TEST(BoundedEcho, NeverSplitsACharacter) {
    // "é" is two bytes; a bound that falls between them keeps neither half.
    EXPECT_EQ(bounded_echo("ab\xC3\xA9z", 3), "ab...");
    EXPECT_EQ(bounded_echo("ab\xC3\xA9z", 4), "ab\xC3\xA9...");
    EXPECT_EQ(bounded_echo("\xF0\x9F\x9B\xA9\xF0\x9F\x9B\xA9", 6), "\xF0\x9F\x9B\xA9...");
}

TEST(LogSafe, ControlBytesAreShownNotObeyed) {
    EXPECT_EQ(log_safe("plain text, é"), "plain text, é");
    EXPECT_EQ(log_safe("x\n[Corvisk] Plugin stopped."), "x\\n[Corvisk] Plugin stopped.");
    EXPECT_EQ(log_safe(std::string("a\0b\r\t\x01\x1f\x7f", 8)), "a\\0b\\r\\t\\x01\\x1f\\x7f");
    EXPECT_EQ(log_safe("a\\nb"), "a\\\\nb") << "a written backslash-n is not mistaken for a line feed";
}

}  // namespace
}  // namespace corvisk
