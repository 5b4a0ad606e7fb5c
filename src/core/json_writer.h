#pragma once
// The one writer of the JSON texts the plug-in sends (telemetry, acknowledgements): compact, members
// in the order they are written, strings escaped by one rule.
#include <cstdint>
#include <string>
#include <string_view>

namespace corvisk {

// A JSON string literal that a strict parser accepts whatever the bytes: tab, line feed, carriage
// return, double quote and backslash escaped as before, every other byte below 0x20 as \u00XX, and
// each ill-formed UTF-8 sequence (its maximal subpart, as Unicode recommends) replaced by U+FFFD.
// Well-formed text is written exactly as it is.
void write_json_string(std::string& out, std::string_view text);

// Appends to a caller's buffer; tracks where a comma is due, so callers only name members.
class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : out_(out) {}

    JsonWriter& begin_object();
    JsonWriter& end_object();
    JsonWriter& begin_array();
    JsonWriter& end_array();
    // "key": (with the comma before it when it is not the first member).
    JsonWriter& key(std::string_view name);
    JsonWriter& string(std::string_view text);
    JsonWriter& boolean(bool value);
    JsonWriter& null();
    JsonWriter& unsigned_integer(std::uint64_t value);
    // Fixed notation with `decimals` digits; null when not finite.
    JsonWriter& fixed(double value, int decimals);
    // Bytes that are already JSON (a value written elsewhere, or a prepared piece of text).
    JsonWriter& raw_value(std::string_view json);

private:
    void before_value();

    std::string& out_;
    // Bit n set: the container at depth n already holds an element. Sixty-four levels are far
    // more than any message of ours nests.
    std::uint64_t has_element_ = 0;
    int depth_ = 0;
    bool after_key_ = false;
};

}  // namespace corvisk
