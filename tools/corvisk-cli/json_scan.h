#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvisk::cli {

// The raw text of the value of the first member named `key` of the top-level JSON object in `json`
// ("12.50000000", "null", "\"text\"", "{...}"). Members of nested objects and arrays never match:
// the telemetry message repeats its keys inside "values" and names them again as strings in
// "fields", and only the top-level member is the one we mean. Absent when `json` is not an object,
// has no such member, or is malformed before the member is reached.
std::optional<std::string_view> find_top_level_member(std::string_view json, std::string_view key);

// The member's value as a finite number; absent when the member is missing, null, or not a number.
std::optional<double> read_number_member(std::string_view json, std::string_view key);

// The member's value as an unsigned decimal integer (digits only, as counters are written).
std::optional<std::uint64_t> read_unsigned_member(std::string_view json, std::string_view key);

// What keeps `text` from being exactly one JSON object (blanks around it allowed), by RFC 8259,
// in words that follow the name of the input: "is not valid JSON (at byte 12)", "is not a JSON
// object", "holds more after its JSON object (at byte 40)". Absent when it is one. Nesting deeper
// than kMaxJsonDepth counts as invalid.
inline constexpr int kMaxJsonDepth = 256;
std::optional<std::string> json_object_problem(std::string_view text);

}  // namespace corvisk::cli
