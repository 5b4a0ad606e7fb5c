#pragma once
// The field reader for handlers that read many fields from one text: one forward pass records
// where the quotes, separators and names are, and each lookup then resolves its aliases against
// that record instead of rescanning the text. Every result is the one json_find_bool/number/
// string/array (field_reader.h) gives for the same text and aliases, for any bytes whatever.
//
//     const FieldReader reader(datagram);
//     const std::optional<double> speed = reader.find_number({"targetSpeedKias"});
//
// A reader is built per datagram, or per array element; it does not own the text, which must
// outlive it, and the views find_array returns point into that text. Lookups fill parts of the
// record on first use, so a reader belongs to one thread. A small text costs no heap allocation.
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/field_reader.h"

namespace corvisk {

class FieldReader {
public:
    explicit FieldReader(TextView text);
    ~FieldReader();
    FieldReader(const FieldReader&) = delete;
    FieldReader& operator=(const FieldReader&) = delete;

    std::optional<bool> find_bool(KeyAliases aliases) const;
    std::optional<double> find_number(KeyAliases aliases) const;       // finite when present
    std::optional<std::string> find_string(KeyAliases aliases) const;  // non-empty when present
    // At most `max_elements` elements, the first ones (see reader_rules::scan_array).
    std::vector<TextView> find_array(std::string_view key,
                                     std::size_t max_elements = std::numeric_limits<std::size_t>::max()) const;
    TextView text() const { return text_; }

private:
    class Index;  // field_index.cpp
    static constexpr std::size_t kIndexBytes = 8960;

    Index& index() const;

    TextView text_;
    // The index lives inside the reader so that one over a small text never touches the heap.
    alignas(16) mutable unsigned char index_storage_[kIndexBytes];
};

}  // namespace corvisk
