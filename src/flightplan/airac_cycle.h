#pragma once
// The AIRAC cycle of the navigation data the simulator really uses, read from its own files; a
// cycle is never made up.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvisk {

// The first run of exactly four digits lying wholly within the 48 bytes that begin with the word
// "cycle" (any letter case), trying each occurrence of the word in turn.
std::optional<std::string> find_cycle_in_text(std::string_view text);

// The same search over a text that arrives in pieces: feed the pieces in order, then finish. The
// result is find_cycle_in_text's for the pieces joined, wherever they were cut, while only a few
// dozen bytes are kept between pieces.
class CycleScanner {
public:
    // True once a cycle is found; later pieces are then ignored.
    bool feed(std::string_view piece);
    // The cycle, after the last piece.
    std::optional<std::string> finish();

private:
    void scan(bool at_end);

    std::string pending_;  // the bytes not yet decided on
    std::optional<std::string> found_;
};

// The cycle from the first of the candidate files under `root` that names one: "Custom Data/
// cycle_info.txt", "Custom Data/earth_awy.dat", "Resources/default data/earth_awy.dat". Files are
// read in blocks of `block_bytes` and only until the cycle is found.
inline constexpr std::size_t kCycleFileBlockBytes = 64 * 1024;
std::optional<std::string> read_airac_cycle(const std::string& root, std::size_t block_bytes = kCycleFileBlockBytes);

// read_airac_cycle's answer, found or not, kept until one of the candidate files appears, goes or
// is written again: a large airway file that names no cycle is read whole, and a sender may ask
// for an approach on every tick. Checking costs one file-time query per candidate.
class AiracCycleCache {
public:
    std::optional<std::string> cycle(const std::string& root, std::size_t block_bytes = kCycleFileBlockBytes);
    // How often the files were searched (for tests and benchmarks).
    int searches() const { return searches_; }

private:
    struct Stamp {
        std::string root;
        std::array<std::optional<std::int64_t>, 3> write_times;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp stamp_of(const std::string& root);

    std::optional<Stamp> stamp_;
    std::optional<std::string> cycle_;
    int searches_ = 0;
};

}  // namespace corvisk
