#include "net/recent_addresses.h"

namespace corvisk {
namespace {

constexpr int kHashes = 4;

// Four independent bit positions from one 64-bit mix of the address.
std::uint64_t mix(std::uint32_t value) {
    std::uint64_t x = value + 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

}  // namespace

void RecentAddresses::advance(std::int64_t now_ns) {
    const std::int64_t index = now_ns / kWindowNs;
    Window& slot = windows_[static_cast<std::size_t>(index % kWindows)];
    if (slot.index != index) {
        slot.index = index;
        slot.bits.reset();
    }
}

bool RecentAddresses::contains(std::uint32_t address_be, std::int64_t now_ns) {
    advance(now_ns);
    const std::int64_t current = now_ns / kWindowNs;
    const std::uint64_t h = mix(address_be);
    for (const Window& window : windows_) {
        if (window.index < 0 || current - window.index >= kWindows) continue;
        bool all = true;
        for (int k = 0; k < kHashes && all; ++k) all = window.bits.test((h >> (k * 16)) % kBits);
        if (all) return true;
    }
    return false;
}

void RecentAddresses::note(std::uint32_t address_be, std::int64_t now_ns) {
    advance(now_ns);
    Window& window = windows_[static_cast<std::size_t>((now_ns / kWindowNs) % kWindows)];
    const std::uint64_t h = mix(address_be);
    for (int k = 0; k < kHashes; ++k) window.bits.set((h >> (k * 16)) % kBits);
}

}  // namespace corvisk
