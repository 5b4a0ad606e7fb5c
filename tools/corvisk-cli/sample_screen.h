#pragma once
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvisk::cli {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// The sample picture of the virtual iPad's screen: an app-like dark page with a header bar, a
// moving map and instrument tiles. Its marks let a viewer (or a test) tell orientation and
// transparency at a glance. Positions are picture pixels: x from the left, y from the top row.
struct SampleScreen {
    static constexpr int kWidth = 960;
    static constexpr int kHeight = 666;
    // Each corner is a square of this many pixels in its own colour, opaque.
    static constexpr int kCornerMarkPx = 8;
    static constexpr Rgba kTopLeft{255, 0, 0, 255};        // red
    static constexpr Rgba kTopRight{0, 255, 0, 255};       // green
    static constexpr Rgba kBottomLeft{0, 0, 255, 255};     // blue
    static constexpr Rgba kBottomRight{255, 255, 0, 255};  // yellow
    // The one pixel that is not opaque: the middle of the screen, all four bytes 0. In the
    // plug-in's device coordinates (y upwards) it is (480, 332).
    static constexpr int kTransparentX = 480;
    static constexpr int kTransparentY = 333;
    static constexpr Rgba kTransparent{0, 0, 0, 0};
};

// The picture's RGBA bytes, the top row first: kWidth * kHeight * 4 of them. The same every time.
std::vector<std::uint8_t> sample_screen_rgba();

inline constexpr std::string_view kSampleScreenUsage = "sample-screen FILE";

struct SampleScreenArgs {
    std::string file;
    bool help = false;
};
// The arguments after "sample-screen". On a usage error returns absent and says why in `error`.
std::optional<SampleScreenArgs> parse_sample_screen_args(std::span<const std::string_view> args, std::string& error);

// Writes the picture as a PNG to `file` (replacing it whole; only a regular file is replaced). 0,
// or 1 with the reason on `err`.
int write_sample_screen(const std::string& file, std::ostream& out, std::ostream& err);

std::string sample_screen_help();

}  // namespace corvisk::cli
