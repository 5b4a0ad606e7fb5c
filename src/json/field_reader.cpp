// The JSON field reader. Every call scans the raw text afresh; nothing here
// allocates except the returned string or vector, and no byte outside the view is ever read:
// the text is a datagram buffer with no terminating NUL.
#include "json/field_reader.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace corvisk {
namespace {

constexpr std::string_view kNumberStart = "-+0123456789.";
constexpr std::string_view kNumberToken = "-+0123456789.eE";

bool is_identifier_byte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '_';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char to_lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The first occurrence of `"alias"`, without building the pattern: the first '"' + alias + '"'
// in text order is the first position p where text[p] is a quote, the alias follows, and a quote
// follows that.
std::size_t find_quoted(TextView text, std::string_view alias) {
    const std::size_t pattern_size = alias.size() + 2;
    if (pattern_size > text.size()) return TextView::npos;
    for (std::size_t p = 0; p + pattern_size <= text.size(); ++p) {
        if (text[p] == '"' && text[p + pattern_size - 1] == '"' && text.substr(p + 1, alias.size()) == alias) {
            return p;
        }
    }
    return TextView::npos;
}

// Where the key ends (just past its closing quote or last letter) for the given pattern, or npos
// when the pattern does not count. Enforces the rule that a key must have at least one byte after it.
std::size_t locate_key(TextView text, std::string_view alias, bool quoted) {
    std::size_t end = TextView::npos;
    if (quoted) {
        const std::size_t at = find_quoted(text, alias);
        if (at == TextView::npos) return TextView::npos;
        end = at + alias.size() + 2;
    } else {
        // Only the first bare occurrence is examined: if it sits inside a longer name the bare
        // form fails outright, so "l" never matches a later standalone l after "lat".
        const std::size_t at = text.find(alias);
        if (at == TextView::npos) return TextView::npos;
        end = at + alias.size();
        if (at > 0 && is_identifier_byte(text[at - 1])) return TextView::npos;
        if (end < text.size() && is_identifier_byte(text[end])) return TextView::npos;
    }
    if (end >= text.size()) return TextView::npos;
    return end;
}

// The separator after a key: the first ':' or '=' anywhere at or after `from`.
std::size_t find_separator(TextView text, std::size_t from) { return text.find_first_of(":=", from); }

std::optional<bool> read_bool_value(TextView text, std::size_t separator) {
    std::size_t begin = separator + 1;
    while (begin < text.size()) {
        const char c = text[begin];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '"') break;
        ++begin;
    }
    if (begin >= text.size()) return std::nullopt;
    // ']' deliberately does not end the token: "true]" is not a boolean.
    std::size_t end = text.find_first_of(",}\" \t\r\n", begin);
    if (end == TextView::npos) end = text.size();
    const TextView token = text.substr(begin, end - begin);
    if (token == "true" || token == "True" || token == "TRUE" || token == "1") return true;
    if (token == "false" || token == "False" || token == "FALSE" || token == "0") return false;
    return std::nullopt;
}

// strtod's longest valid prefix of a token made only of "-+0123456789.eE", in the classic locale
// whatever the process locale is. The prefix is found by strtod's own grammar (optional sign,
// digits with at most one point and at least one digit, then an exponent only when it has at
// least one digit); std::from_chars then converts it exactly, correctly rounded as glibc's strtod.
std::optional<double> convert_number_token(TextView token) {
    std::size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
        negative = token[i] == '-';
        ++i;
    }
    const std::size_t mantissa_begin = i;
    while (i < token.size() && is_digit(token[i])) ++i;
    const std::size_t integer_end = i;
    std::size_t fraction_begin = i;
    if (i < token.size() && token[i] == '.') {
        ++i;
        fraction_begin = i;
        while (i < token.size() && is_digit(token[i])) ++i;
    }
    const std::size_t fraction_end = i;
    if (integer_end == mantissa_begin && fraction_end == fraction_begin) return std::nullopt;  // no digit

    // The exponent counts only when it carries a digit ("1e" and "1e+" convert as 1). Its value is
    // kept, saturated, to tell overflow from underflow below.
    std::int64_t exponent = 0;
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        std::size_t j = i + 1;
        bool exponent_negative = false;
        if (j < token.size() && (token[j] == '+' || token[j] == '-')) {
            exponent_negative = token[j] == '-';
            ++j;
        }
        if (j < token.size() && is_digit(token[j])) {
            while (j < token.size() && is_digit(token[j])) {
                if (exponent < 1'000'000'000) exponent = exponent * 10 + (token[j] - '0');
                ++j;
            }
            if (exponent_negative) exponent = -exponent;
            i = j;
        }
    }

    // from_chars takes a '-' but not a '+'.
    const std::size_t convert_begin = (token[0] == '+') ? 1 : 0;
    const char* first = token.data() + convert_begin;
    const char* last = token.data() + i;
    double value = 0.0;
    const std::from_chars_result result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec == std::errc{}) {
        if (!std::isfinite(value)) return std::nullopt;
        return value;
    }
    if (result.ec != std::errc::result_out_of_range) return std::nullopt;

    // Out of range is either overflow (strtod gives infinity: absent) or underflow (strtod gives a
    // signed zero, which is a finite number). The decimal magnitude of the first non-zero digit
    // tells which: at or above 10^0 it overflowed, below it underflowed.
    std::int64_t magnitude = 0;
    bool found = false;
    for (std::size_t k = mantissa_begin; k < integer_end && !found; ++k) {
        if (token[k] != '0') {
            magnitude = static_cast<std::int64_t>(integer_end - k) - 1;
            found = true;
        }
    }
    for (std::size_t k = fraction_begin; k < fraction_end && !found; ++k) {
        if (token[k] != '0') {
            magnitude = -static_cast<std::int64_t>(k - fraction_begin) - 1;
            found = true;
        }
    }
    if (!found) return negative ? -0.0 : 0.0;  // all zeros cannot be out of range; be safe anyway
    if (magnitude + exponent >= 0) return std::nullopt;
    return negative ? -0.0 : 0.0;
}

std::optional<double> read_number_value(TextView text, std::size_t separator) {
    if (separator + 1 >= text.size()) return std::nullopt;
    // Anything that is not a number start is skipped, so null, words and quotes let the scan run
    // on into later fields; we keep this forgiving behaviour on purpose.
    const std::size_t begin = text.find_first_of(kNumberStart, separator + 1);
    if (begin == TextView::npos) return std::nullopt;
    std::size_t end = text.find_first_not_of(kNumberToken, begin);
    if (end == TextView::npos) end = text.size();
    return convert_number_token(text.substr(begin, end - begin));
}

template <typename Result, typename ReadValue>
std::optional<Result> find_keyed_value(TextView text, KeyAliases aliases, ReadValue read_value) {
    for (const std::string_view alias : aliases) {
        for (const bool quoted : {true, false}) {
            const std::size_t key_end = locate_key(text, alias, quoted);
            if (key_end == TextView::npos) continue;
            const std::size_t separator = find_separator(text, key_end);
            if (separator == TextView::npos) continue;
            if (std::optional<Result> value = read_value(text, separator)) return value;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<bool> json_find_bool(TextView text, KeyAliases aliases) {
    return find_keyed_value<bool>(text, aliases, read_bool_value);
}

std::optional<double> json_find_number(TextView text, KeyAliases aliases) {
    return find_keyed_value<double>(text, aliases, read_number_value);
}

std::optional<std::string> json_find_string(TextView text, KeyAliases aliases) {
    for (const std::string_view alias : aliases) {
        const std::size_t key_end = locate_key(text, alias, /*quoted=*/true);
        if (key_end == TextView::npos) continue;
        const std::size_t separator = text.find(':', key_end);  // '=' is not a string separator
        if (separator == TextView::npos || separator + 1 >= text.size()) continue;
        const std::size_t open = text.find('"', separator + 1);
        if (open == TextView::npos || open + 1 >= text.size()) continue;

        // Find the closing quote first, so an unterminated value costs no allocation and the
        // copy is sized once.
        std::size_t close = TextView::npos;
        std::size_t escapes = 0;
        bool escaped = false;
        for (std::size_t i = open + 1; i < text.size(); ++i) {
            if (escaped) {
                escaped = false;
            } else if (text[i] == '\\') {
                escaped = true;
                ++escapes;
            } else if (text[i] == '"') {
                close = i;
                break;
            }
        }
        // Unterminated, or empty: absent, and the next alias gets its turn. Every escape yields
        // one byte, so a value with any byte between the quotes is not empty after unescaping.
        if (close == TextView::npos || close == open + 1) continue;

        std::string value;
        value.reserve(close - open - 1 - escapes);
        escaped = false;
        for (std::size_t i = open + 1; i < close; ++i) {
            const char c = text[i];
            if (escaped) {
                escaped = false;
                // Only three escapes translate; \uXXXX stays as the letter u and its digits.
                switch (c) {
                    case 'n':
                        value.push_back('\n');
                        break;
                    case 'r':
                        value.push_back('\r');
                        break;
                    case 't':
                        value.push_back('\t');
                        break;
                    default:
                        value.push_back(c);
                        break;
                }
            } else if (c == '\\') {
                escaped = true;
            } else {
                value.push_back(c);
            }
        }
        return value;
    }
    return std::nullopt;
}

std::vector<TextView> json_find_array(TextView text, std::string_view key) {
    std::vector<TextView> elements;
    const std::size_t key_end = locate_key(text, key, /*quoted=*/true);
    if (key_end == TextView::npos) return elements;
    const std::size_t open = text.find('[', key_end);
    if (open == TextView::npos) return elements;

    bool in_string = false;
    bool escaped = false;
    std::size_t bracket_depth = 0;
    std::size_t brace_depth = 0;
    std::size_t element_start = TextView::npos;
    for (std::size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                in_string = true;
                break;
            case '[':
                ++bracket_depth;
                break;
            case ']':
                if (bracket_depth == 1 && brace_depth == 0) return elements;
                if (bracket_depth > 0) --bracket_depth;
                break;
            case '{':
                if (bracket_depth > 0) {
                    if (brace_depth == 0) element_start = i;
                    ++brace_depth;
                }
                break;
            case '}':
                if (bracket_depth > 0 && brace_depth > 0) {
                    --brace_depth;
                    if (brace_depth == 0 && element_start != TextView::npos) {
                        elements.push_back(text.substr(element_start, i - element_start + 1));
                        element_start = TextView::npos;
                    }
                }
                break;
            default:
                break;
        }
    }
    // The text ended inside the array: keep the elements completed so far, drop a partial one.
    return elements;
}

bool lowercase_contains(const std::optional<std::string>& text, std::string_view needle) {
    if (!text) return false;
    // Same answer as lower-casing a copy (classic locale: only A-Z change) and searching it, without
    // the copy. The needle is compared as given.
    const std::string& haystack = *text;
    if (needle.size() > haystack.size()) return false;
    for (std::size_t p = 0; p + needle.size() <= haystack.size(); ++p) {
        std::size_t k = 0;
        while (k < needle.size() && to_lower_ascii(haystack[p + k]) == needle[k]) ++k;
        if (k == needle.size()) return true;
    }
    return false;
}

}  // namespace corvisk
