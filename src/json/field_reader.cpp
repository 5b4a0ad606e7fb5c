// The JSON field reader. Every call scans the raw text afresh; nothing here
// allocates except the returned string or vector, and no byte outside the view is ever read:
// the text is a datagram buffer with no terminating NUL.
#include "json/field_reader.h"

#include "json/reader_rules.h"

namespace corvisk {
namespace {

using reader_rules::locate_key;

char to_lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The separator after a key: the first ':' or '=' anywhere at or after `from`.
std::size_t find_separator(TextView text, std::size_t from) { return text.find_first_of(":=", from); }

// A value must begin right after its separator: only whitespace, and for numbers and booleans
// double quotes, may stand between. Anything else (null, a word, an object) makes the pattern
// fail, so a missing value never borrows a later member's.
std::optional<bool> read_bool_value(TextView text, std::size_t separator) {
    return reader_rules::read_bool_at(text, reader_rules::skip_spaces_and_quotes(text, separator + 1));
}

std::optional<double> read_number_value(TextView text, std::size_t separator) {
    return reader_rules::read_number_at(text, reader_rules::skip_spaces_and_quotes(text, separator + 1));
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
        if (separator == TextView::npos) continue;
        const std::size_t open = reader_rules::skip_spaces(text, separator + 1);
        if (open >= text.size() || text[open] != '"') continue;

        // Find the closing quote first, so an unterminated value costs no allocation.
        std::size_t close = TextView::npos;
        bool escaped = false;
        for (std::size_t i = open + 1; i < text.size(); ++i) {
            if (escaped) {
                escaped = false;
            } else if (text[i] == '\\') {
                escaped = true;
            } else if (text[i] == '"') {
                close = i;
                break;
            }
        }
        // Unterminated, or empty: absent, and the next alias gets its turn. Every escape yields
        // one byte, so a value with any byte between the quotes is not empty after unescaping.
        if (close == TextView::npos || close == open + 1) continue;
        return reader_rules::unescape_string(text.substr(open + 1, close - open - 1));
    }
    return std::nullopt;
}

std::vector<TextView> json_find_array(TextView text, std::string_view key, std::size_t max_elements) {
    const std::size_t key_end = locate_key(text, key, /*quoted=*/true);
    if (key_end == TextView::npos) return {};
    const std::size_t separator = find_separator(text, key_end);
    if (separator == TextView::npos) return {};
    const std::size_t open = reader_rules::skip_spaces(text, separator + 1);
    if (open >= text.size() || text[open] != '[') return {};
    return reader_rules::scan_array(text, open, max_elements);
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
