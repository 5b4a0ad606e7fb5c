#pragma once
#include <array>
#include <bitset>
#include <cstdint>

namespace corvisk {

// Remembers which IPv4 addresses were noted in about the last minute, for any number of addresses
// in a fixed amount of memory: one small Bloom filter per ten seconds, the last seven kept. A
// spoofing flood of countless addresses saturates the filters, which makes the notes quieter,
// never louder.
class RecentAddresses {
public:
    static constexpr std::int64_t kWindowNs = 10'000'000'000;
    static constexpr int kWindows = 7;  // an address stays noted for 60 to 70 seconds

    // Whether `address_be` was noted within the kept windows.
    bool contains(std::uint32_t address_be, std::int64_t now_ns);
    void note(std::uint32_t address_be, std::int64_t now_ns);

private:
    static constexpr std::size_t kBits = 65536;  // 8 KiB a window
    struct Window {
        std::int64_t index = -1;  // now / kWindowNs when it was started; -1 unused
        std::bitset<kBits> bits;
    };
    void advance(std::int64_t now_ns);
    std::array<Window, kWindows> windows_{};
};

}  // namespace corvisk
