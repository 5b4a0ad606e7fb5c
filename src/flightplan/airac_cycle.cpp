#include "flightplan/airac_cycle.h"

#include "platform/file.h"

namespace corvisk {
namespace {

constexpr std::string_view kWord = "cycle";
constexpr std::size_t kWindowBytes = 48;
constexpr std::size_t kCycleDigits = 4;
// Where the simulator keeps the cycle, in the order it is looked for.
constexpr std::array<const char*, 3> kCandidates = {"Custom Data/cycle_info.txt", "Custom Data/earth_awy.dat",
                                                    "Resources/default data/earth_awy.dat"};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The word at or after `from`, in any letter case; npos when none.
std::size_t find_word(std::string_view text, std::size_t from) {
    if (text.size() < kWord.size()) return std::string_view::npos;
    for (std::size_t p = from; p + kWord.size() <= text.size(); ++p) {
        std::size_t k = 0;
        while (k < kWord.size() && lower_ascii(text[p + k]) == kWord[k]) ++k;
        if (k == kWord.size()) return p;
    }
    return std::string_view::npos;
}

// The cycle in the window of the word at `p`, where `text` ends where the whole text ends or holds
// at least one byte past the window (enough to see that a run of digits goes on).
std::optional<std::string> cycle_after_word(std::string_view text, std::size_t p) {
    const std::size_t limit = std::min(p + kWindowBytes, text.size());
    for (std::size_t s = p + kWord.size(); s + kCycleDigits <= limit; ++s) {
        bool digits = true;
        for (std::size_t k = 0; k < kCycleDigits; ++k) digits = digits && is_digit(text[s + k]);
        if (!digits || is_digit(text[s - 1])) continue;
        if (s + kCycleDigits < text.size() && is_digit(text[s + kCycleDigits])) continue;
        return std::string(text.substr(s, kCycleDigits));
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> find_cycle_in_text(std::string_view text) {
    std::size_t start = 0;
    while (text.size() >= kWord.size() && start <= text.size() - kWord.size()) {
        const std::size_t p = find_word(text, start);
        if (p == std::string_view::npos) return std::nullopt;
        start = p + kWord.size();
        if (auto cycle = cycle_after_word(text, p)) return cycle;
    }
    return std::nullopt;
}

bool CycleScanner::feed(std::string_view piece) {
    if (found_) return true;
    pending_.append(piece);
    scan(false);
    return found_.has_value();
}

std::optional<std::string> CycleScanner::finish() {
    if (!found_) scan(true);
    pending_.clear();
    return found_;
}

void CycleScanner::scan(bool at_end) {
    std::size_t from = 0;
    for (;;) {
        const std::size_t p = find_word(pending_, from);
        if (p == std::string::npos) {
            // Keep what could still be the beginning of the word.
            const std::size_t keep_from =
                std::max(from, pending_.size() >= kWord.size() ? pending_.size() - (kWord.size() - 1) : 0);
            pending_.erase(0, std::min(keep_from, pending_.size()));
            return;
        }
        // The window and one byte past it decide this occurrence; wait for them unless the text ends.
        if (!at_end && pending_.size() < p + kWindowBytes + 1) {
            pending_.erase(0, p);
            return;
        }
        if (auto cycle = cycle_after_word(pending_, p)) {
            found_ = std::move(cycle);
            return;
        }
        from = p + kWord.size();
    }
}

std::optional<std::string> read_airac_cycle(const std::string& root, std::size_t block_bytes) {
    for (const char* candidate : kCandidates) {
        CycleScanner scanner;
        const platform::ReadFileStatus status = platform::read_file_in_blocks(
            root + candidate, block_bytes, [&scanner](std::string_view block) { return !scanner.feed(block); });
        if (status != platform::ReadFileStatus::ok) continue;
        if (auto cycle = scanner.finish()) return cycle;
    }
    return std::nullopt;
}

AiracCycleCache::Stamp AiracCycleCache::stamp_of(const std::string& root) {
    Stamp stamp{root, {}};
    for (std::size_t i = 0; i < kCandidates.size(); ++i)
        stamp.write_times[i] = platform::file_last_write_time(root + kCandidates[i]);
    return stamp;
}

std::optional<std::string> AiracCycleCache::cycle(const std::string& root, std::size_t block_bytes) {
    Stamp now = stamp_of(root);
    if (stamp_ && *stamp_ == now) return cycle_;
    cycle_ = read_airac_cycle(root, block_bytes);
    ++searches_;
    stamp_ = std::move(now);
    return cycle_;
}

}  // namespace corvisk
