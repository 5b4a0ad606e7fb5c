#pragma once
// Text that came in a datagram and goes out again, in an acknowledgement or a log line: bounded,
// so a 64 KB "source" is not logged whole under a flood, and, in log lines, with its control bytes
// shown, so a line feed cannot forge log lines and a NUL cannot cut one.
#include <cstddef>
#include <string>
#include <string_view>

namespace corvisk {

inline constexpr std::size_t kMaxEchoBytes = 256;

// At most `max_bytes` bytes of `text`, cut before a UTF-8 character that would not fit, followed by
// "..." when anything was cut.
std::string bounded_echo(std::string_view text, std::size_t max_bytes = kMaxEchoBytes);

// `text` with every control byte shown as an escape: \n, \r, \t, \0, and \xNN for the others
// (and for DEL); a backslash is shown doubled, so the escapes cannot be forged either.
std::string log_safe(std::string_view text);

}  // namespace corvisk
