// The indexed field reader. The rules are those of field_reader.cpp; only the way a key and its
// separator are found differs, so that the cost of a lookup depends on how many candidates the
// text holds for that alias, not on how long the text is.
//
// What is recorded, and why it answers each step of the rules:
// - Every double quote (the one pass). An alias without a quote in it occurs as "alias" exactly
//   where two consecutive quotes enclose it, so the first occurrence of the quoted form is the
//   first such pair.
// - Every ':' and '=' (the same pass), with where a value after it may begin. A value's skip stops
//   at the next separator at the latest, so working all of them out costs one more pass at most;
//   a number read at a separator is kept, since many aliases may lead to the same one.
// - Every maximal run of identifier bytes (a second pass, made on the first bare-form lookup). A
//   bare alias made of identifier bytes passes its boundary check exactly when its first
//   occurrence is a whole run; so the bare form needs a run equal to the alias and no occurrence
//   of it inside an earlier, longer run (one search of the text before that run).
// - Whether a quote is escaped, which depends only on the backslashes right before it, so the
//   closing quote of a string is the next unescaped quote (worked out on the first string read).
// Up to 256 pairs (or runs) are searched by comparing their lengths, sixteen at a time; more are
// bucketed by length (in text order, with their first eight bytes as a number). A bucket for
// length L holds at most size / (L + 1) entries, which bounds every lookup whatever the text.
// Aliases that are empty or hold other bytes (never the case in our handlers) take the plain scan
// for the key, and the record for everything after it.
#include "json/field_index.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "json/reader_rules.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// A lookup is a chain of small steps; compiled as one piece it costs a good part less, which
// matters for a command of a few fields read in a few hundred nanoseconds.
#if defined(__GNUC__)
#define CORVISK_ONE_PIECE __attribute__((flatten))
#else
#define CORVISK_ONE_PIECE
#endif

namespace corvisk {
namespace {

using reader_rules::is_identifier_byte;

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t kUnindexed = kNone - 1;  // a lookup the index cannot answer: scan instead
constexpr std::size_t kNpos = TextView::npos;
// Positions are 32-bit; a longer text (never a datagram) is read with the plain scans.
constexpr std::size_t kMaxIndexedSize = std::numeric_limits<std::uint32_t>::max() - 64;

// Lengths 1..31 get a bucket each, longer ones share the last.
constexpr std::size_t kLengthClasses = 33;
inline std::size_t length_class(std::size_t length) {
    return length < kLengthClasses - 1 ? length : kLengthClasses - 1;
}

// Up to this many segments of a kind, a lookup compares their lengths (as bytes, sixteen at a
// time); more are sorted into buckets by length class, so that a lookup only sees its own class.
constexpr std::uint32_t kScanLimit = 256;
// Lengths at or above this are stored as this in the byte lengths; such aliases compare the
// positions themselves.
constexpr std::uint32_t kLongLength = 255;

struct Segment {
    std::uint64_t head;    // the first (up to) eight bytes, as head_of() packs them
    std::uint32_t number;  // in text order
    std::uint32_t length;
};

// Segments of one kind (quote pairs or identifier runs), by length class, in text order.
// Filled on first use only, so a reader that never needs one does not even clear it.
struct SegmentTable {
    bool ready = false;
    bool bucketed = false;
    std::uint8_t* lengths;  // few segments: each length, at most kLongLength, padded with zeros to 16
    Segment* segments;      // many: the segments class by class
    std::uint32_t offsets[kLengthClasses + 1];
};

// The first (up to) eight bytes of `length` bytes at `p`, packed as memcpy packs them into a
// zeroed integer. Never reads outside [p, p + length).
inline std::uint64_t head_of(const char* p, std::size_t length) {
    std::uint64_t head = 0;
    if constexpr (std::endian::native == std::endian::little) {
        if (length >= 8) {
            std::memcpy(&head, p, 8);
        } else if (length >= 4) {
            std::uint32_t low = 0;
            std::uint32_t high = 0;
            std::memcpy(&low, p, 4);
            std::memcpy(&high, p + length - 4, 4);
            head = low | (std::uint64_t{high} << (8 * (length - 4)));
        } else if (length > 0) {
            head = static_cast<unsigned char>(p[0]) |
                   (std::uint64_t{static_cast<unsigned char>(p[length / 2])} << (8 * (length / 2))) |
                   (std::uint64_t{static_cast<unsigned char>(p[length - 1])} << (8 * (length - 1)));
        }
    } else {
        std::memcpy(&head, p, std::min<std::size_t>(length, 8));
    }
    return head;
}

// Eight bytes at a time: in a word of bytes below 0x80, x + (0x80 - lo) sets a byte's high bit
// exactly when x >= lo, and no byte carries into the next.
constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHighs = 0x8080808080808080u;

constexpr std::uint64_t at_least(std::uint64_t word, unsigned lo) { return (word + (0x80 - lo) * kOnes) & kHighs; }
constexpr std::uint64_t in_range(std::uint64_t word, unsigned lo, unsigned hi) {
    return at_least(word, lo) & ~at_least(word, hi + 1);
}
constexpr bool all_identifier(std::uint64_t word) {
    if ((word & kHighs) != 0) return false;
    const std::uint64_t folded = word | (0x20 * kOnes);
    return (in_range(folded, 'a', 'z') | in_range(word, '0', '9') | in_range(word, '_', '_')) == kHighs;
}
constexpr bool any_quote(std::uint64_t word) {
    const std::uint64_t x = word ^ ('"' * kOnes);
    return ((x - kOnes) & ~x & kHighs) != 0;
}
static_assert(all_identifier(0x5f7a615a41393061u) && !all_identifier(0x5f7a615a41393060u) &&
              !all_identifier(0x7b7a615a41393061u) && !all_identifier(0x5f7a615a40393061u) &&
              !all_identifier(0x5f7a615a5b393061u) && !all_identifier(0x5f7a615a413a3061u) &&
              !all_identifier(0xdf7a615a41393061u) && !all_identifier(0x5f7a615a412f3061u));
static_assert(any_quote(0x6161616161226161u) && !any_quote(0x6161616161236161u));

// Calls test(word) on the alias in 8-byte words (the last one overlapping the one before, or, for
// an alias shorter than 8 bytes, padded with 'a', which is an identifier byte and not a quote);
// true when any call is true.
template <typename Test>
bool any_word(std::string_view alias, Test test) {
    const std::size_t length = alias.size();
    if constexpr (std::endian::native == std::endian::little) {
        if (length < 8) {
            return test(head_of(alias.data(), length) | ((~std::uint64_t{0} << (8 * length)) & ('a' * kOnes)));
        }
        for (std::size_t i = 0; i < length; i += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, alias.data() + std::min(i, length - 8), 8);
            if (test(word)) return true;
        }
        return false;
    } else {
        for (const char c : alias) {
            std::uint64_t word = 'a' * kOnes;
            std::memcpy(&word, &c, 1);
            if (test(word)) return true;
        }
        return false;
    }
}

bool has_quote(std::string_view alias) { return any_word(alias, any_quote); }
bool is_identifier_alias(std::string_view alias) {
    return !any_word(alias, [](std::uint64_t word) { return !all_identifier(word); });
}

// Whether `needle` occurs anywhere in text[0, limit). Candidates are the positions where its
// first and last bytes both match, sixteen at a time.
bool occurs_before(TextView text, std::string_view needle, std::size_t limit) {
    const TextView hay = text.substr(0, limit);
    const std::size_t length = needle.size();
    if (length > hay.size()) return false;
    std::size_t i = 0;
#if defined(__SSE2__)
    if (length >= 2) {
        const __m128i first = _mm_set1_epi8(needle.front());
        const __m128i last = _mm_set1_epi8(needle.back());
        for (; i + length - 1 + 16 <= hay.size(); i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay.data() + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay.data() + i + length - 1));
            auto mask = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
            while (mask != 0) {
                const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(mask));
                if (std::memcmp(hay.data() + at + 1, needle.data() + 1, length - 2) == 0) return true;
                mask &= mask - 1;
            }
        }
    }
#endif
    return hay.substr(i).find(needle) != TextView::npos;
}

// out[k] = min(next[k] - base[k] - minus, kLongLength) for k < count (base may be null), then zeros
// up to a multiple of 16. Reads up to 8 entries past `count` of next and base, and writes up to 8
// bytes past it: callers leave that room, with zeros in it.
inline void store_byte_lengths(std::uint8_t* out, const std::uint32_t* next, const std::uint32_t* base,
                               std::uint32_t count, std::uint32_t minus) {
    std::uint32_t k = 0;
#if defined(__SSE2__)
    // Packing with saturation clamps to 255 (a negative difference, never a real one, gives 0).
    const __m128i less = _mm_set1_epi32(static_cast<int>(minus));
    for (; k < count; k += 8) {
        __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(next + k));
        __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(next + k + 4));
        if (base != nullptr) {
            low = _mm_sub_epi32(low, _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + k)));
            high = _mm_sub_epi32(high, _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + k + 4)));
        }
        const __m128i words = _mm_packs_epi32(_mm_sub_epi32(low, less), _mm_sub_epi32(high, less));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(words, words));
    }
#else
    for (; k < count; ++k) {
        out[k] = static_cast<std::uint8_t>(std::min(next[k] - (base != nullptr ? base[k] : 0) - minus, kLongLength));
    }
#endif
    // Zeros up to the next multiple of 16 (and a little past it: callers leave 16 bytes of room).
#if defined(__SSE2__)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + count), _mm_setzero_si128());
#else
    for (std::uint32_t j = count; j % 16 != 0; ++j) out[j] = 0;
#endif
}

// How much room fill_table needs for `count` segments.
inline std::size_t table_bytes(std::uint32_t count) {
    return count <= kScanLimit ? (std::size_t{count} + 15) / 16 * 16 + 16 : std::size_t{count} * sizeof(Segment);
}

// Fills `table` with `count` segments; start_of(k) and length_of(k) give segment k in text
// order, a length of 0 meaning no segment, and store_lengths(out) their byte lengths (as
// store_byte_lengths). `storage` has table_bytes(count) bytes.
template <typename StartOf, typename LengthOf, typename StoreLengths>
void fill_table(SegmentTable& table, TextView text, std::uint32_t count, void* storage, StartOf start_of,
                LengthOf length_of, StoreLengths store_lengths) {
    table.ready = true;
    if (count <= kScanLimit) {
        table.lengths = static_cast<std::uint8_t*>(storage);
        store_lengths(table.lengths);
        return;
    }
    // A counting sort keeps text order within each class.
    table.bucketed = true;
    table.segments = static_cast<Segment*>(storage);
    std::fill(table.offsets, table.offsets + kLengthClasses + 1, 0u);
    for (std::uint32_t k = 0; k < count; ++k) {
        if (const std::uint32_t length = length_of(k); length > 0) ++table.offsets[length_class(length) + 1];
    }
    for (std::size_t c = 0; c < kLengthClasses; ++c) table.offsets[c + 1] += table.offsets[c];
    std::uint32_t fill[kLengthClasses];
    std::copy(table.offsets, table.offsets + kLengthClasses, fill);
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t length = length_of(k);
        if (length == 0) continue;
        const std::uint32_t start = start_of(k);
        table.segments[fill[length_class(length)]++] = Segment{head_of(text.data() + start, length), k, length};
    }
}

// The number of the first of `count` segments whose bytes are the alias's, or kNone.
template <typename StartOf, typename LengthOf>
std::uint32_t find_in_table(const SegmentTable& table, TextView text, std::uint32_t count, std::string_view alias,
                            StartOf start_of, LengthOf length_of) {
    const std::size_t length = alias.size();
    const std::uint64_t head = head_of(alias.data(), length);
    // Past the head: eight bytes at a time, the last word overlapping the one before.
    auto same_bytes = [&](std::uint32_t start) {
        if (head_of(text.data() + start, length) != head) return false;
        for (std::size_t i = 8; i < length; i += 8) {
            const std::size_t at = std::min(i, length - 8);
            std::uint64_t a = 0;
            std::uint64_t b = 0;
            std::memcpy(&a, text.data() + start + at, 8);
            std::memcpy(&b, alias.data() + at, 8);
            if (a != b) return false;
        }
        return true;
    };
    if (table.bucketed) {
        const std::size_t c = length_class(length);
        for (std::uint32_t k = table.offsets[c]; k < table.offsets[c + 1]; ++k) {
            const Segment& s = table.segments[k];
            if (s.head == head && s.length == length && same_bytes(start_of(s.number))) return s.number;
        }
        return kNone;
    }
    if (length >= kLongLength) {
        for (std::uint32_t k = 0; k < count; ++k) {
            if (length_of(k) == length && same_bytes(start_of(k))) return k;
        }
        return kNone;
    }
    const auto want = static_cast<std::uint8_t>(length);
    for (std::uint32_t k = 0; k < count; k += 16) {
        unsigned mask = 0;
#if defined(__SSE2__)
        const __m128i lengths = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.lengths + k));
        mask =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(lengths, _mm_set1_epi8(static_cast<char>(want)))));
#else
        for (unsigned j = 0; j < 16; ++j) mask |= static_cast<unsigned>(table.lengths[k + j] == want) << j;
#endif
        for (; mask != 0; mask &= mask - 1) {
            const std::uint32_t at = k + static_cast<std::uint32_t>(std::countr_zero(mask));
            if (same_bytes(start_of(at))) return at;
        }
    }
    return kNone;
}

// Where a key pattern ends (npos: the pattern does not count) and the first separator at or after
// that (kNone: none).
struct Key {
    std::size_t end;
    std::uint32_t separator;
};
constexpr Key kNoKey{kNpos, kNone};

}  // namespace

class FieldReader::Index {
public:
    explicit Index(TextView text);
    ~Index();
    Index(const Index&) = delete;
    Index& operator=(const Index&) = delete;

    // True when the text is not indexed (too long, or no memory): read it with the plain scans.
    bool plain() const { return plain_; }

    // Where the key ends for the pattern, as reader_rules::locate_key, with its separator.
    Key quoted_key(std::string_view alias);
    Key bare_key(std::string_view alias);

    std::optional<bool> bool_after(Key key) const;
    // Sets `value` and returns true when the key has a number value.
    bool number_after(Key key, double& value);
    // Fills `value` and returns true when the key has a string value.
    bool string_after(Key key, std::optional<std::string>& value);
    std::vector<TextView> array_after(Key key, std::size_t max_elements) const;

private:
    // A bump allocator whose first block is inside the index; heap blocks only for long texts.
    template <typename T>
    T* take(std::size_t count);

    void build();
    bool find_runs();
    void find_closing_quotes();
    std::uint32_t first_pair(std::string_view alias);
    std::uint32_t first_run(std::string_view alias);
    std::uint32_t separator_at_or_after(std::size_t position) const;
    std::uint32_t closing_quote(std::uint32_t quote_index);

    TextView text_;
    bool plain_ = false;

    std::uint32_t* quotes_ = nullptr;
    std::uint32_t quote_count_ = 0;
    SegmentTable pairs_;

    bool closing_ready_ = false;
    bool has_escaped_quotes_ = false;
    bool has_backslash_ = false;        // without one, no string needs unescaping
    std::uint32_t* closing_ = nullptr;  // for each quote, the index of the next unescaped quote

    std::uint32_t* separators_ = nullptr;  // ':' and '='
    std::uint32_t separator_count_ = 0;
    std::uint32_t* after_spaces_ = nullptr;
    std::uint32_t* after_spaces_and_quotes_ = nullptr;
    std::uint32_t* next_colon_ = nullptr;   // for each separator, the first ':' at or after it
    std::uint8_t* number_state_ = nullptr;  // per separator: 0 not read yet, 1 absent, 2 read
    double* number_value_ = nullptr;

    std::uint32_t* run_starts_ = nullptr;
    std::uint32_t* run_lengths_ = nullptr;
    std::uint32_t run_count_ = 0;
    SegmentTable runs_;

    static constexpr std::size_t kInlineBytes = 8192;
    alignas(16) unsigned char inline_[kInlineBytes];
    unsigned char* next_ = inline_;
    std::size_t room_ = kInlineBytes;
    void* blocks_ = nullptr;  // heap blocks, each starting with the pointer to the previous one
    std::size_t last_block_bytes_ = kInlineBytes;
};

template <typename T>
T* FieldReader::Index::take(std::size_t count) {
    static_assert(alignof(T) <= 16 && sizeof(void*) <= 16);
    if (count > (std::numeric_limits<std::size_t>::max() - 64) / sizeof(T)) return nullptr;
    const std::size_t bytes = (count * sizeof(T) + 15) & ~std::size_t{15};
    if (bytes > room_) {
        const std::size_t block_bytes = std::max(bytes, 2 * last_block_bytes_) + 16;
        auto* block = new (std::nothrow) unsigned char[block_bytes];
        if (block == nullptr) return nullptr;
        std::memcpy(block, &blocks_, sizeof(void*));
        blocks_ = block;
        last_block_bytes_ = block_bytes;
        next_ = block + 16;
        room_ = block_bytes - 16;
    }
    T* result = reinterpret_cast<T*>(next_);
    next_ += bytes;
    room_ -= bytes;
    return result;
}

FieldReader::Index::Index(TextView text) : text_(text) {
    if (text_.size() > kMaxIndexedSize) {
        plain_ = true;
        return;
    }
    build();
}

FieldReader::Index::~Index() {
    while (blocks_ != nullptr) {
        auto* block = static_cast<unsigned char*>(blocks_);
        std::memcpy(&blocks_, block, sizeof(void*));
        delete[] block;
    }
}

void FieldReader::Index::build() {
    const std::size_t size = text_.size();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
    // Room for 16 more quotes than there can be, so that pair lengths can be worked out in whole
    // vectors (see fill_table).
    quotes_ = take<std::uint32_t>(2 * size + 16);
    if (quotes_ == nullptr) {
        plain_ = true;
        return;
    }
    separators_ = quotes_ + size + 16;
    // Counted in locals: stores through the arrays could otherwise alias the members.
    std::uint32_t quote_count = 0;
    std::uint32_t separator_count = 0;

    // The pass, 64 bytes at a time. It also notes whether any quote follows a backslash: only
    // then can a quote be escaped.
    std::uint64_t backslash_carry = 0;
    std::uint64_t quote_after_backslash = 0;
    std::uint64_t any_backslash = 0;
    for (std::size_t base = 0; base < size; base += 64) {
        std::uint64_t quote = 0;
        std::uint64_t separator = 0;
        std::uint64_t backslash = 0;
        for (std::size_t part = base; part < base + 64 && part < size; part += 16) {
            unsigned q = 0;
            unsigned s = 0;
            unsigned b = 0;
#if defined(__SSE2__)
            // A last block shorter than 16 bytes is read as the 16 bytes that end the text, its
            // masks shifted down; only a text shorter than 16 bytes is copied.
            const std::size_t left = size - part;
            unsigned shift = 0;
            const unsigned char* block = bytes + part;
            alignas(16) unsigned char tiny[16] = {};
            if (left < 16) {
                if (size >= 16) {
                    block = bytes + size - 16;
                    shift = static_cast<unsigned>(16 - left);
                } else {
                    for (std::size_t j = 0; j < left; ++j) tiny[j] = block[j];
                    block = tiny;
                }
            }
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
            q = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')))) >> shift;
            s = static_cast<unsigned>(_mm_movemask_epi8(
                    _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(':')), _mm_cmpeq_epi8(v, _mm_set1_epi8('='))))) >>
                shift;
            b = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\')))) >> shift;
#else
            for (std::size_t j = 0; j < 16 && part + j < size; ++j) {
                const unsigned char c = bytes[part + j];
                q |= static_cast<unsigned>(c == '"') << j;
                s |= static_cast<unsigned>(c == ':' || c == '=') << j;
                b |= static_cast<unsigned>(c == '\\') << j;
            }
#endif
            const unsigned offset = static_cast<unsigned>(part - base);
            quote |= std::uint64_t{q} << offset;
            separator |= std::uint64_t{s} << offset;
            backslash |= std::uint64_t{b} << offset;
        }
        quote_after_backslash |= quote & ((backslash << 1) | backslash_carry);
        any_backslash |= backslash;
        backslash_carry = backslash >> 63;
        const auto at = static_cast<std::uint32_t>(base);
        for (; quote != 0; quote &= quote - 1) {
            quotes_[quote_count++] = at + static_cast<std::uint32_t>(std::countr_zero(quote));
        }
        for (; separator != 0; separator &= separator - 1) {
            separators_[separator_count++] = at + static_cast<std::uint32_t>(std::countr_zero(separator));
        }
    }
    quote_count_ = quote_count;
    separator_count_ = separator_count;
#if defined(__SSE2__)
    for (std::uint32_t k = quote_count; k < quote_count + 16; k += 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(quotes_ + k), _mm_setzero_si128());
    }
#else
    for (std::uint32_t k = quote_count; k < quote_count + 16; ++k) quotes_[k] = 0;
#endif
    has_escaped_quotes_ = quote_after_backslash != 0;
    has_backslash_ = any_backslash != 0;

    // Where a value may begin after each separator, and the next ':' for strings; room for the
    // numbers read there, with their states after them.
    const std::uint32_t n = separator_count;
    after_spaces_ = take<std::uint32_t>(3 * std::size_t{n});
    number_value_ = take<double>(n + (n + 7) / 8);
    if (after_spaces_ == nullptr || number_value_ == nullptr) {
        plain_ = true;
        return;
    }
    after_spaces_and_quotes_ = after_spaces_ + n;
    next_colon_ = after_spaces_ + 2 * std::size_t{n};
    number_state_ = reinterpret_cast<std::uint8_t*>(number_value_ + n);
    std::uint32_t colon = kNone;
    for (std::uint32_t k = n; k-- > 0;) {
        const std::uint32_t at = separators_[k];
        const auto spaces = static_cast<std::uint32_t>(reader_rules::skip_spaces(text_, at + std::size_t{1}));
        after_spaces_[k] = spaces;
        after_spaces_and_quotes_[k] = static_cast<std::uint32_t>(reader_rules::skip_spaces_and_quotes(text_, spaces));
        if (text_[at] == ':') colon = k;
        next_colon_[k] = colon;
        number_state_[k] = 0;
    }
}

bool FieldReader::Index::find_runs() {
    const std::size_t size = text_.size();
    const std::size_t most = size / 2 + 1;
    run_starts_ = take<std::uint32_t>(most);
    run_lengths_ = take<std::uint32_t>(most + 8);  // zeros after the last, for store_byte_lengths
    if (run_starts_ == nullptr || run_lengths_ == nullptr) return false;
    run_count_ = 0;

    // Run edges are where the identifier bit changes; a run still open at the end stops there.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
    alignas(16) unsigned char last[16] = {};
    unsigned in_run = 0;
    std::uint32_t open = 0;
    for (std::size_t base = 0; base < size; base += 16) {
        const unsigned char* block = bytes + base;
        if (size - base < 16) {
            std::memcpy(last, block, size - base);
            block = last;
        }
        unsigned identifier = 0;
#if defined(__SSE2__)
        // Unsigned range checks with signed compares: shift the range down to start at -128.
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
        const __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));
        const __m128i letter =
            _mm_cmplt_epi8(_mm_add_epi8(folded, _mm_set1_epi8(static_cast<char>(128 - 'a'))), _mm_set1_epi8(-128 + 26));
        const __m128i digit =
            _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(128 - '0'))), _mm_set1_epi8(-128 + 10));
        const __m128i underscore = _mm_cmpeq_epi8(v, _mm_set1_epi8('_'));
        identifier = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), underscore)));
#else
        for (unsigned j = 0; j < 16; ++j) {
            identifier |= static_cast<unsigned>(is_identifier_byte(static_cast<char>(block[j]))) << j;
        }
#endif
        // The zero padding of the last block is no identifier byte, so a run reaching the end of
        // the text closes there.
        unsigned edges = (identifier ^ ((identifier << 1) | in_run)) & 0xFFFFu;
        in_run = (identifier >> 15) & 1u;
        for (; edges != 0; edges &= edges - 1) {
            const auto at = static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(std::countr_zero(edges));
            if (((identifier >> (at - base)) & 1u) != 0) {
                open = at;
            } else {
                run_starts_[run_count_] = open;
                run_lengths_[run_count_++] = at - open;
            }
        }
    }
    if (in_run != 0) {
        run_starts_[run_count_] = open;
        run_lengths_[run_count_++] = static_cast<std::uint32_t>(size) - open;
    }
    std::fill(run_lengths_ + run_count_, run_lengths_ + run_count_ + 8, 0u);
    return true;
}

std::uint32_t FieldReader::Index::first_pair(std::string_view alias) {
    if (alias.size() + 2 > text_.size()) return kNone;
    const std::uint32_t pairs = quote_count_ > 0 ? quote_count_ - 1 : 0;
    // Pair k lies between quotes k and k + 1. Empty pairs are left out: only the empty alias, which
    // takes the plain scan, matches them.
    auto start_of = [this](std::uint32_t k) { return quotes_[k] + 1; };
    auto length_of = [this](std::uint32_t k) { return quotes_[k + 1] - quotes_[k] - 1; };
    if (!pairs_.ready) {
        void* storage = take<std::uint8_t>(table_bytes(pairs));
        if (storage == nullptr) return kUnindexed;
        fill_table(pairs_, text_, pairs, storage, start_of, length_of,
                   [&](std::uint8_t* out) { store_byte_lengths(out, quotes_ + 1, quotes_, pairs, 1); });
    }
    return find_in_table(pairs_, text_, pairs, alias, start_of, length_of);
}

std::uint32_t FieldReader::Index::first_run(std::string_view alias) {
    auto start_of = [this](std::uint32_t k) { return run_starts_[k]; };
    auto length_of = [this](std::uint32_t k) { return run_lengths_[k]; };
    if (!runs_.ready) {
        if (!find_runs()) return kUnindexed;
        void* storage = take<std::uint8_t>(table_bytes(run_count_));
        if (storage == nullptr) return kUnindexed;
        fill_table(runs_, text_, run_count_, storage, start_of, length_of,
                   [&](std::uint8_t* out) { store_byte_lengths(out, run_lengths_, nullptr, run_count_, 0); });
    }
    return find_in_table(runs_, text_, run_count_, alias, start_of, length_of);
}

Key FieldReader::Index::quoted_key(std::string_view alias) {
    const std::uint32_t pair = alias.empty() ? kUnindexed : first_pair(alias);
    if (pair == kNone || pair == kUnindexed) {
        // No pair holds a quote, so an alias with one (or the empty alias) needs the plain scan.
        if (pair == kUnindexed || has_quote(alias)) {
            const std::size_t end = reader_rules::locate_key(text_, alias, /*quoted=*/true);
            return end == kNpos ? kNoKey : Key{end, separator_at_or_after(end)};
        }
        return kNoKey;
    }
    const std::size_t end = quotes_[pair + 1] + std::size_t{1};  // just past the closing quote
    return end < text_.size() ? Key{end, separator_at_or_after(end)} : kNoKey;
}

Key FieldReader::Index::bare_key(std::string_view alias) {
    const std::uint32_t run = alias.empty() ? kUnindexed : first_run(alias);
    if (run == kNone || run == kUnindexed) {
        // No run equals the alias. One made of identifier bytes then fails its boundary check
        // wherever it occurs; any other needs the plain scan.
        if (run == kUnindexed || !is_identifier_alias(alias)) {
            const std::size_t end = reader_rules::locate_key(text_, alias, /*quoted=*/false);
            return end == kNpos ? kNoKey : Key{end, separator_at_or_after(end)};
        }
        return kNoKey;
    }
    const std::uint32_t start = run_starts_[run];
    // The first occurrence may still lie inside an earlier, longer run, where it fails the
    // boundary check; then the bare form fails.
    if (start > 0 && occurs_before(text_, alias, start)) return kNoKey;
    const std::size_t end = start + alias.size();
    return end < text_.size() ? Key{end, separator_at_or_after(end)} : kNoKey;
}

std::uint32_t FieldReader::Index::separator_at_or_after(std::size_t position) const {
    // A command has a handful of separators: a walk is quicker than halving then.
    if (separator_count_ <= 16) {
        for (std::uint32_t k = 0; k < separator_count_; ++k) {
            if (separators_[k] >= position) return k;
        }
        return kNone;
    }
    const std::uint32_t* found = std::lower_bound(separators_, separators_ + separator_count_, position);
    return found == separators_ + separator_count_ ? kNone : static_cast<std::uint32_t>(found - separators_);
}

std::optional<bool> FieldReader::Index::bool_after(Key key) const {
    const std::uint32_t k = key.separator;
    if (k == kNone) return std::nullopt;
    return reader_rules::read_bool_at(text_, after_spaces_and_quotes_[k]);
}

bool FieldReader::Index::number_after(Key key, double& value) {
    const std::uint32_t k = key.separator;
    if (k == kNone) return false;
    if (number_state_[k] == 0) {
        number_state_[k] = reader_rules::read_number_into(text_, after_spaces_and_quotes_[k], number_value_[k]) ? 2 : 1;
    }
    if (number_state_[k] != 2) return false;
    value = number_value_[k];
    return true;
}

namespace {
bool is_escaped_quote(TextView text, std::uint32_t quote) {
    std::size_t slashes = 0;
    while (slashes < quote && text[quote - 1 - slashes] == '\\') ++slashes;
    return slashes % 2 != 0;
}
}  // namespace

void FieldReader::Index::find_closing_quotes() {
    closing_ready_ = true;
    if (!has_escaped_quotes_) return;
    closing_ = take<std::uint32_t>(quote_count_);
    if (closing_ == nullptr) return;  // closing_quote() then walks the quotes instead
    std::uint32_t next = kNone;
    for (std::uint32_t k = quote_count_; k-- > 0;) {
        closing_[k] = next;
        if (!is_escaped_quote(text_, quotes_[k])) next = k;
    }
}

std::uint32_t FieldReader::Index::closing_quote(std::uint32_t quote_index) {
    if (!has_escaped_quotes_) return quote_index + 1 < quote_count_ ? quote_index + 1 : kNone;
    if (!closing_ready_) find_closing_quotes();
    if (closing_ != nullptr) return closing_[quote_index];
    for (std::uint32_t k = quote_index + 1; k < quote_count_; ++k) {
        if (!is_escaped_quote(text_, quotes_[k])) return k;
    }
    return kNone;
}

bool FieldReader::Index::string_after(Key key, std::optional<std::string>& value) {
    const std::uint32_t k = key.separator;
    if (k == kNone || next_colon_[k] == kNone) return false;
    const std::uint32_t open = after_spaces_[next_colon_[k]];
    if (open >= text_.size() || text_[open] != '"') return false;
    const auto open_index =
        static_cast<std::uint32_t>(std::lower_bound(quotes_, quotes_ + quote_count_, open) - quotes_);
    const std::uint32_t close_index = closing_quote(open_index);
    if (close_index == kNone) return false;  // unterminated
    const std::uint32_t close = quotes_[close_index];
    if (close == open + 1) return false;  // empty
    const TextView bytes = text_.substr(open + 1, close - open - 1);
    if (has_backslash_) {
        value = reader_rules::unescape_string(bytes);
    } else {
        value.emplace(bytes);
    }
    return true;
}

std::vector<TextView> FieldReader::Index::array_after(Key key, std::size_t max_elements) const {
    const std::uint32_t k = key.separator;
    if (k == kNone) return {};
    const std::uint32_t open = after_spaces_[k];
    if (open >= text_.size() || text_[open] != '[') return {};
    return reader_rules::scan_array(text_, open, max_elements);
}

FieldReader::FieldReader(TextView text) : text_(text) {
    static_assert(sizeof(Index) <= kIndexBytes, "FieldReader::kIndexBytes is too small for its index");
    static_assert(alignof(Index) <= 16);
    new (index_storage_) Index(text);
}

FieldReader::~FieldReader() { index().~Index(); }

FieldReader::Index& FieldReader::index() const { return *std::launder(reinterpret_cast<Index*>(index_storage_)); }

CORVISK_ONE_PIECE std::optional<bool> FieldReader::find_bool(KeyAliases aliases) const {
    Index& ix = index();
    if (ix.plain()) return json_find_bool(text_, aliases);
    for (const std::string_view alias : aliases) {
        for (const bool quoted : {true, false}) {
            const Key key = quoted ? ix.quoted_key(alias) : ix.bare_key(alias);
            if (key.end == kNpos) continue;
            if (std::optional<bool> value = ix.bool_after(key)) return value;
        }
    }
    return std::nullopt;
}

CORVISK_ONE_PIECE std::optional<double> FieldReader::find_number(KeyAliases aliases) const {
    Index& ix = index();
    if (ix.plain()) return json_find_number(text_, aliases);
    double value = 0;
    for (const std::string_view alias : aliases) {
        for (const bool quoted : {true, false}) {
            const Key key = quoted ? ix.quoted_key(alias) : ix.bare_key(alias);
            if (key.end != kNpos && ix.number_after(key, value)) return value;
        }
    }
    return std::nullopt;
}

CORVISK_ONE_PIECE std::optional<std::string> FieldReader::find_string(KeyAliases aliases) const {
    Index& ix = index();
    if (ix.plain()) return json_find_string(text_, aliases);
    // One result object, returned from every path, so that it is built in place.
    std::optional<std::string> value;
    for (const std::string_view alias : aliases) {
        const Key key = ix.quoted_key(alias);
        if (key.end != kNpos && ix.string_after(key, value)) break;
    }
    return value;
}

std::vector<TextView> FieldReader::find_array(std::string_view key, std::size_t max_elements) const {
    Index& ix = index();
    if (ix.plain()) return json_find_array(text_, key, max_elements);
    const Key found = ix.quoted_key(key);
    if (found.end == kNpos) return {};
    return ix.array_after(found, max_elements);
}

}  // namespace corvisk
