#pragma once
// The byte rules both field readers share: what may stand between a separator and its value, how
// a value token is read, how a string is unescaped and how an array is cut into elements. The plain
// reader (field_reader.cpp) finds keys by scanning; the indexed one (field_index.cpp) by looking
// them up; from a key's end onwards they must agree byte for byte, so that part lives here once.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/field_reader.h"

namespace corvisk::reader_rules {

// Identifier bytes (bare keys): ASCII letters, digits and '_'. A table, since lookups test every
// byte of an alias.
struct IdentifierTable {
    bool byte[256] = {};
    constexpr IdentifierTable() {
        for (int c = 0; c < 256; ++c) {
            byte[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        }
    }
};
inline constexpr IdentifierTable kIdentifier{};

inline bool is_identifier_byte(char c) { return kIdentifier.byte[static_cast<unsigned char>(c)]; }

// Bytes that may stand between a separator and its value: bit 1 whitespace (space, TAB, CR, LF),
// bit 2 the double quote.
struct GapTable {
    unsigned char byte[256] = {};
    constexpr GapTable() {
        byte[static_cast<unsigned char>(' ')] = byte[static_cast<unsigned char>('\t')] = 1;
        byte[static_cast<unsigned char>('\r')] = byte[static_cast<unsigned char>('\n')] = 1;
        byte[static_cast<unsigned char>('"')] = 2;
    }
};
inline constexpr GapTable kGap{};

inline bool is_space(char c) { return kGap.byte[static_cast<unsigned char>(c)] == 1; }

// Where a value may begin: past whitespace (strings, arrays), or past whitespace and double quotes
// (numbers and booleans, which may be written inside quotes). Returns text.size() when only such
// bytes remain.
inline std::size_t skip_spaces(TextView text, std::size_t from) {
    while (from < text.size() && kGap.byte[static_cast<unsigned char>(text[from])] == 1) ++from;
    return from;
}
inline std::size_t skip_spaces_and_quotes(TextView text, std::size_t from) {
    while (from < text.size() && kGap.byte[static_cast<unsigned char>(text[from])] != 0) ++from;
    return from;
}

// The plain scan for a key pattern: just past the first occurrence of `"alias"` (quoted) or of the
// bare alias with non-identifier bytes on both sides; npos when the pattern does not count,
// including when nothing follows the key.
std::size_t locate_key(TextView text, std::string_view alias, bool quoted);

// The value readers (read_number_at is below) start at the first byte after the skipped bytes
// (text.size() when none is left) and read only from there on.
std::optional<bool> read_bool_at(TextView text, std::size_t begin);

// strtod's longest valid prefix of `token` (which only bytes of "-+0123456789.eE" can be part of),
// in the classic locale whatever the process locale is; absent when nothing converts or the
// result is not finite.
std::optional<double> convert_number_token(TextView token);

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_number_start(char c) { return is_digit(c) || c == '-' || c == '+' || c == '.'; }

// Every power of ten a double holds exactly.
inline constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                               1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Here, not in reader_rules.cpp, so that a reader can inline the common case; and into `value` with
// a flag rather than as an optional, which compilers pass through memory in ways that stall.
inline bool read_number_into(TextView text, std::size_t begin, double& value) {
    if (begin >= text.size() || !is_number_start(text[begin])) return false;
    // The token is the run of "-+0123456789.eE" from here, and strtod converts its longest valid
    // prefix; that prefix is made of token bytes only, so it can be parsed straight off the text.
    const TextView token = text.substr(begin);

    // The common case in one go: a sign, at most 15 digits with at most one point, and no
    // exponent after them. The digits then make an integer below 2^53 and the power of ten is
    // exact, so one division rounds once, exactly as strtod rounds.
    std::size_t i = (token[0] == '-' || token[0] == '+') ? 1 : 0;
    const bool negative = token[0] == '-';
    const std::size_t first_digit = i;
    std::uint64_t digits = 0;
    for (; i < token.size() && is_digit(token[i]); ++i) digits = digits * 10 + static_cast<unsigned>(token[i] - '0');
    std::size_t count = i - first_digit;
    std::size_t fraction = 0;
    if (i < token.size() && token[i] == '.') {
        const std::size_t fraction_begin = ++i;
        for (; i < token.size() && is_digit(token[i]); ++i)
            digits = digits * 10 + static_cast<unsigned>(token[i] - '0');
        fraction = i - fraction_begin;
        count += fraction;
    }
    // Too many digits (the sum above may then have wrapped; it is not used), none, or an exponent
    // next: the general conversion.
    if (count == 0 || count > 15 || (i < token.size() && (token[i] == 'e' || token[i] == 'E'))) {
        const std::optional<double> converted = convert_number_token(token);
        if (converted) value = *converted;
        return converted.has_value();
    }
    value = static_cast<double>(digits);
    if (fraction > 0) value /= kExactPowersOfTen[fraction];  // a division is slow; integers need none
    if (negative) value = -value;
    return true;
}

inline std::optional<double> read_number_at(TextView text, std::size_t begin) {
    double value = 0;
    if (read_number_into(text, begin, value)) return value;
    return std::nullopt;
}

// The bytes strictly between an opening quote and its closing quote, unescaped: \n, \r and \t
// translate, any other escaped byte stands for itself.
std::string unescape_string(TextView value);

// The complete top-level object elements of the array whose '[' is at `open`; the scan stops after
// `max_elements` of them, so a datagram of thousands of tiny elements costs no more than the
// caller will ever look at.
std::vector<TextView> scan_array(TextView text, std::size_t open,
                                 std::size_t max_elements = std::numeric_limits<std::size_t>::max());

}  // namespace corvisk::reader_rules
