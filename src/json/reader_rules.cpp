// The byte rules both field readers share. No byte outside the view is ever read: the text is a
// datagram buffer with no terminating NUL.
#include "json/reader_rules.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace corvisk::reader_rules {
namespace {

// The first occurrence of `"alias"`, without building the pattern: the first '"' + alias + '"'
// in text order is the first position p where text[p] is a quote, the alias follows, and a quote
// follows that.
std::size_t find_quoted(TextView text, std::string_view alias) {
    const std::size_t pattern_size = alias.size() + 2;
    if (pattern_size > text.size()) return TextView::npos;
    for (std::size_t p = text.find('"'); p != TextView::npos && p + pattern_size <= text.size();
         p = text.find('"', p + 1)) {
        if (text[p + pattern_size - 1] == '"' && text.substr(p + 1, alias.size()) == alias) return p;
    }
    return TextView::npos;
}

}  // namespace

// The prefix is found by strtod's own grammar (optional sign, digits with at most one point and at
// least one digit, then an exponent only when it has at least one digit); std::from_chars then
// converts it exactly, correctly rounded as glibc's strtod.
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

    // Most values have few digits: then the digits make an integer below 2^53 and the power of ten
    // is exact too, so one multiplication or division rounds once, exactly as strtod rounds.
    const std::size_t fraction_digits = fraction_end - fraction_begin;
    if ((integer_end - mantissa_begin) + fraction_digits <= 15) {
        const std::int64_t power = exponent - static_cast<std::int64_t>(fraction_digits);
        if (power >= -22 && power <= 22) {
            std::uint64_t digits = 0;
            for (std::size_t k = mantissa_begin; k < integer_end; ++k) digits = digits * 10 + (token[k] - '0');
            for (std::size_t k = fraction_begin; k < fraction_end; ++k) digits = digits * 10 + (token[k] - '0');
            double value = static_cast<double>(digits);
            value = power < 0 ? value / kExactPowersOfTen[-power] : value * kExactPowersOfTen[power];
            return negative ? -value : value;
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

std::optional<bool> read_bool_at(TextView text, std::size_t begin) {
    if (begin >= text.size()) return std::nullopt;
    // The longest word is five bytes, so a token is never looked at beyond its sixth byte. ']'
    // deliberately does not end it: "true]" is not a boolean.
    const std::size_t limit = text.size() - begin < 6 ? text.size() : begin + 6;
    std::size_t end = begin;
    while (end < limit) {
        const char c = text[end];
        if (c == ',' || c == '}' || c == '"' || is_space(c)) break;
        ++end;
    }
    const TextView token = text.substr(begin, end - begin);
    if (token == "true" || token == "True" || token == "TRUE" || token == "1") return true;
    if (token == "false" || token == "False" || token == "FALSE" || token == "0") return false;
    return std::nullopt;
}

std::string unescape_string(TextView value) {
    std::string out;
    out.reserve(value.size());
    std::size_t i = 0;
    while (i < value.size()) {
        // Copy the plain run up to the next backslash in one go.
        const void* found = std::memchr(value.data() + i, '\\', value.size() - i);
        const std::size_t slash =
            found == nullptr ? value.size() : static_cast<std::size_t>(static_cast<const char*>(found) - value.data());
        out.append(value.data() + i, slash - i);
        if (slash + 1 >= value.size()) break;  // callers never pass a trailing lone backslash
        // Only three escapes translate; \uXXXX stays as the letter u and its digits.
        const char c = value[slash + 1];
        out.push_back(c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c);
        i = slash + 2;
    }
    return out;
}

std::vector<TextView> scan_array(TextView text, std::size_t open, std::size_t max_elements) {
    std::vector<TextView> elements;
    if (max_elements == 0) return elements;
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
                        if (elements.size() >= max_elements) return elements;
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

}  // namespace corvisk::reader_rules
