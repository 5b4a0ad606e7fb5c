#pragma once
// Reads typed values out of a command's raw JSON text by key, without a parse tree. Forgiving by
// design: quoted or bare keys, ":" or "=", numbers and booleans inside quotes, several spellings
// of one key. Strict in one thing: a value must begin right after its separator (whitespace, and
// for numbers and booleans quotes, may come between), so a null never borrows a later member's
// value. Whatever cannot be read is absent; callers decide what absence means. These functions
// scan the text afresh on every call; a handler that reads many fields uses FieldReader
// (field_index.h), which gives the same answers.
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvisk {

// A non-owning view of message bytes; never relies on a terminating NUL.
using TextView = std::string_view;

// Spellings of one field, in priority order (the first that yields a valid value wins,
// wherever the others occur in the text).
using KeyAliases = std::initializer_list<std::string_view>;

std::optional<bool> json_find_bool(TextView text, KeyAliases aliases);
std::optional<double> json_find_number(TextView text, KeyAliases aliases);       // finite when present
std::optional<std::string> json_find_string(TextView text, KeyAliases aliases);  // non-empty when present
// The complete top-level object elements of the array under `key`, as views into `text`.
std::vector<TextView> json_find_array(TextView text, std::string_view key,
                                      std::size_t max_elements = std::numeric_limits<std::size_t>::max());

bool lowercase_contains(const std::optional<std::string>& text, std::string_view needle);

}  // namespace corvisk
