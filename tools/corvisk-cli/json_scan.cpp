#include "corvisk-cli/json_scan.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

namespace corvisk::cli {
namespace {

constexpr std::size_t kNotFound = std::string_view::npos;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_blanks(std::string_view text, std::size_t i) {
    while (i < text.size() && is_blank(text[i])) ++i;
    return i;
}

// `i` is at an opening quote; returns the index just past the closing quote.
std::size_t skip_string(std::string_view text, std::size_t i) {
    for (++i; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;  // the escaped byte can be a quote; it never closes the string
        } else if (text[i] == '"') {
            return i + 1;
        }
    }
    return kNotFound;
}

// `i` is at an opening brace or bracket; returns the index just past its partner. Brackets are
// only counted, not matched by kind: we skip containers, we do not validate them.
std::size_t skip_container(std::string_view text, std::size_t i) {
    int depth = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            i = skip_string(text, i);
            if (i == kNotFound) return kNotFound;
            continue;
        }
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth == 0) return i + 1;
        }
        ++i;
    }
    return kNotFound;
}

// `i` is at the first byte of a value; returns the index just past it.
std::size_t skip_value(std::string_view text, std::size_t i) {
    if (i >= text.size()) return kNotFound;
    if (text[i] == '"') return skip_string(text, i);
    if (text[i] == '{' || text[i] == '[') return skip_container(text, i);
    const std::size_t start = i;
    while (i < text.size() && text[i] != ',' && text[i] != '}' && text[i] != ']' && !is_blank(text[i])) ++i;
    return i == start ? kNotFound : i;
}

// A strict reader that only says whether the text is JSON, and where it stops being so.
class JsonValidator {
public:
    explicit JsonValidator(std::string_view text) : text_(text) {}

    // One value at `at_`, blanks before it skipped; `at_` ends just past it, or at the fault.
    bool value(int depth) {
        at_ = skip_blanks(text_, at_);
        if (at_ >= text_.size()) return false;
        switch (text_[at_]) {
            case '{':
                return container(depth, '}');
            case '[':
                return container(depth, ']');
            case '"':
                return string();
            case 't':
                return word("true");
            case 'f':
                return word("false");
            case 'n':
                return word("null");
            default:
                return number();
        }
    }

    std::size_t at() const { return at_; }
    void skip_trailing_blanks() { at_ = skip_blanks(text_, at_); }

private:
    bool container(int depth, char close) {
        if (depth >= kMaxJsonDepth) return false;
        ++at_;
        at_ = skip_blanks(text_, at_);
        if (at_ < text_.size() && text_[at_] == close) {
            ++at_;
            return true;
        }
        while (true) {
            if (close == '}') {
                at_ = skip_blanks(text_, at_);
                if (at_ >= text_.size() || text_[at_] != '"' || !string()) return false;
                at_ = skip_blanks(text_, at_);
                if (at_ >= text_.size() || text_[at_] != ':') return false;
                ++at_;
            }
            if (!value(depth + 1)) return false;
            at_ = skip_blanks(text_, at_);
            if (at_ >= text_.size()) return false;
            if (text_[at_] == close) {
                ++at_;
                return true;
            }
            if (text_[at_] != ',') return false;
            ++at_;
        }
    }

    bool string() {
        for (++at_; at_ < text_.size(); ++at_) {
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c < 0x20) return false;
            if (c != '\\') continue;
            if (++at_ >= text_.size()) return false;
            const char escaped = text_[at_];
            if (escaped == 'u') {
                for (int k = 0; k < 4; ++k) {
                    if (++at_ >= text_.size() || !std::isxdigit(static_cast<unsigned char>(text_[at_]))) return false;
                }
            } else if (std::string_view("\"\\/bfnrt").find(escaped) == std::string_view::npos) {
                return false;
            }
        }
        return false;
    }

    bool word(std::string_view expected) {
        if (text_.substr(at_, expected.size()) != expected) return false;
        at_ += expected.size();
        return true;
    }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    bool number() {
        const auto digits = [this] {
            const std::size_t start = at_;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
            return at_ > start;
        };
        if (at_ < text_.size() && text_[at_] == '-') ++at_;
        if (at_ < text_.size() && text_[at_] == '0') {
            ++at_;
        } else if (!digits()) {
            return false;
        }
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            if (!digits()) return false;
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
            if (!digits()) return false;
        }
        return true;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

std::optional<std::string> json_object_problem(std::string_view text) {
    const std::size_t start = skip_blanks(text, 0);
    JsonValidator validator(text);
    if (!validator.value(0)) return "is not valid JSON (at byte " + std::to_string(validator.at() + 1) + ")";
    if (text[start] != '{') return std::string("is not a JSON object");
    validator.skip_trailing_blanks();
    if (validator.at() != text.size()) {
        return "holds more after its JSON object (at byte " + std::to_string(validator.at() + 1) + ")";
    }
    return std::nullopt;
}

std::optional<std::string_view> find_top_level_member(std::string_view json, std::string_view key) {
    std::size_t i = skip_blanks(json, 0);
    if (i >= json.size() || json[i] != '{') return std::nullopt;
    i = skip_blanks(json, i + 1);
    while (i < json.size() && json[i] == '"') {
        const std::size_t name_end = skip_string(json, i);
        if (name_end == kNotFound) return std::nullopt;
        // Names are compared as written; our keys never need escapes.
        const std::string_view name = json.substr(i + 1, name_end - i - 2);
        i = skip_blanks(json, name_end);
        if (i >= json.size() || json[i] != ':') return std::nullopt;
        const std::size_t value_start = skip_blanks(json, i + 1);
        const std::size_t value_end = skip_value(json, value_start);
        if (value_end == kNotFound) return std::nullopt;
        if (name == key) return json.substr(value_start, value_end - value_start);
        i = skip_blanks(json, value_end);
        if (i >= json.size() || json[i] != ',') return std::nullopt;
        i = skip_blanks(json, i + 1);
    }
    return std::nullopt;
}

std::optional<double> read_number_member(std::string_view json, std::string_view key) {
    const auto raw = find_top_level_member(json, key);
    if (!raw || raw->empty()) return std::nullopt;
    // from_chars also takes "inf" and "nan", which are not JSON numbers; insisting on a digit or
    // a minus sign first keeps them out.
    const char first = raw->front();
    if (first != '-' && (first < '0' || first > '9')) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(raw->data(), raw->data() + raw->size(), value);
    if (ec != std::errc{} || end != raw->data() + raw->size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<std::uint64_t> read_unsigned_member(std::string_view json, std::string_view key) {
    const auto raw = find_top_level_member(json, key);
    if (!raw || raw->empty() || raw->front() < '0' || raw->front() > '9') return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(raw->data(), raw->data() + raw->size(), value);
    if (ec != std::errc{} || end != raw->data() + raw->size()) return std::nullopt;
    return value;
}

}  // namespace corvisk::cli
