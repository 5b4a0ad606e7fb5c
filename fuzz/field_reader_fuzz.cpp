// Fuzz target for the JSON field reader. The input is a datagram as the plug-in
// receives it: arbitrary bytes, no terminating NUL (libFuzzer hands us an exactly-sized heap copy,
// so AddressSanitizer catches any read past the view). Besides "no crash, no UB" it checks what the
// command handlers rely on: numbers finite, strings non-empty, array elements being whole objects
// inside the message, the first alias that yields a value winning, and the number conversion
// agreeing with strtod in the classic locale.
#include <locale.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/field_reader.h"

namespace {

using corvisk::KeyAliases;
using corvisk::TextView;

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "field_reader_fuzz: invariant broken: %s\n", what);
        std::abort();
    }
}

bool same_number(const std::optional<double>& a, const std::optional<double>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || std::memcmp(&*a, &*b, sizeof(double)) == 0;  // -0 and +0 differ
}

std::optional<double> checked_number(TextView text, KeyAliases aliases) {
    const std::optional<double> n = corvisk::json_find_number(text, aliases);
    require(!n || std::isfinite(*n), "json_find_number gave a non-finite number");
    return n;
}

std::optional<std::string> checked_string(TextView text, KeyAliases aliases) {
    std::optional<std::string> s = corvisk::json_find_string(text, aliases);
    require(!s || !s->empty(), "json_find_string gave an empty string");
    // Unescaping only ever drops bytes.
    require(!s || s->size() < text.size(), "json_find_string gave more bytes than the text has");
    return s;
}

std::vector<TextView> checked_array(TextView text, std::string_view key) {
    std::vector<TextView> elements = corvisk::json_find_array(text, key);
    const char* previous_end = text.data();
    for (const TextView element : elements) {
        require(element.size() >= 2, "array element shorter than {}");
        require(element.data() >= text.data() && element.data() + element.size() <= text.data() + text.size(),
                "array element outside the text");
        require(element.front() == '{' && element.back() == '}', "array element not braced");
        require(element.data() >= previous_end, "array elements overlap or out of order");
        previous_end = element.data() + element.size();
    }
    return elements;
}

// Every keyed reader with a two-alias list must give the first alias's value when it has one, and
// the second's otherwise.
void check_priority(TextView text, std::string_view first, std::string_view second) {
    const std::optional<double> n1 = checked_number(text, {first});
    const std::optional<double> n2 = checked_number(text, {second});
    require(same_number(checked_number(text, {first, second}), n1 ? n1 : n2), "number alias priority");

    const std::optional<bool> b1 = corvisk::json_find_bool(text, {first});
    const std::optional<bool> b2 = corvisk::json_find_bool(text, {second});
    require(corvisk::json_find_bool(text, {first, second}) == (b1 ? b1 : b2), "bool alias priority");

    const std::optional<std::string> s1 = checked_string(text, {first});
    const std::optional<std::string> s2 = checked_string(text, {second});
    require(checked_string(text, {first, second}) == (s1 ? s1 : s2), "string alias priority");
}

// What handlers do with a message or one array element: read a few fields by their spellings.
void read_fields(TextView text) {
    checked_number(text, {"radarFrameIdentifier", "radar_frame_identifier", "radarFrameID", "radar_frame_id"});
    checked_string(text, {"radarFrameIdentifier", "radar_frame_identifier", "radarFrameID", "radar_frame_id"});
    checked_number(text, {"lat", "latitude", "l"});
    checked_number(text, {"targetSpeedKias"});
    corvisk::json_find_bool(text, {"manualTrigger", "manual_trigger", "t"});
    corvisk::json_find_bool(text, {"stormVisual", "storm_visual"});
    const std::optional<std::string> type = checked_string(text, {"type"});
    corvisk::lowercase_contains(type, "lightning");
    corvisk::lowercase_contains(type, "");
    checked_string(text, {"source", "src", "s"});
    check_priority(text, "a", "b");
    check_priority(text, "", "type");  // an empty alias: its quoted form is ""
}

// The number conversion against the C library: the input becomes a token of the bytes the scan
// collects, read back through a text "n=<token>" in an exactly-sized buffer.
void check_number_against_strtod(const std::uint8_t* data, std::size_t size) {
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    constexpr std::string_view kTokenBytes = "-+0123456789.eE";
    const std::size_t token_size = size < 64 ? size : 64;
    if (token_size == 0) return;

    const std::size_t text_size = token_size + 2;
    const std::unique_ptr<char[]> text(new char[text_size]);
    text[0] = 'n';
    text[1] = '=';
    for (std::size_t i = 0; i < token_size; ++i) text[i + 2] = kTokenBytes[data[i] % kTokenBytes.size()];
    const std::optional<double> got = checked_number(TextView(text.get(), text_size), {"n"});

    // The number must start right after "n=": a token that opens with 'e' or 'E' is no number.
    std::optional<double> expected;
    const std::string token(text.get() + 2, token_size);
    if (token.find_first_of("-+0123456789.") == 0) {
        const char* begin = token.c_str();
        char* end = nullptr;
        const double value = strtod_l(begin, &end, c_locale);
        if (end != begin && std::isfinite(value)) expected = value;
    }
    if (!same_number(got, expected)) {
        std::fprintf(stderr, "field_reader_fuzz: token %s: reader %s%.17g, strtod %s%.17g\n", token.c_str(),
                     got ? "" : "absent ", got ? *got : 0.0, expected ? "" : "absent ", expected ? *expected : 0.0);
        require(false, "json_find_number disagrees with strtod");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const TextView text(reinterpret_cast<const char*>(data), size);

    read_fields(text);
    for (const std::string_view key : {"cells", "cloudFields", "waypoints", "a", ""}) {
        for (const TextView element : checked_array(text, key)) read_fields(element);
    }

    // A key taken from the input itself (its first byte says how long, up to 7 bytes), so the
    // fuzzer can steer key and text together.
    if (size > 0) {
        const TextView key = text.substr(1, data[0] % 8);
        checked_number(text, {key});
        checked_string(text, {key});
        corvisk::json_find_bool(text, {key});
        checked_array(text, key);
        check_priority(text, key, "a");
    }

    check_number_against_strtod(data, size);
    return 0;
}
