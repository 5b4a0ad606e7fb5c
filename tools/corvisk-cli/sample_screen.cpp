#include "corvisk-cli/sample_screen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>

#include "corvisk-cli/args.h"
#include "png_writer.h"

namespace corvisk::cli {
namespace {

constexpr Rgba kPage{16, 20, 26, 255};
constexpr Rgba kHeader{32, 38, 48, 255};
constexpr Rgba kRule{60, 70, 86, 255};
constexpr Rgba kTextLight{200, 208, 220, 255};
constexpr Rgba kTextDim{120, 130, 145, 255};
constexpr Rgba kWhite{235, 238, 242, 255};
constexpr Rgba kMapWater{20, 46, 58, 255};
constexpr Rgba kMapLand{34, 70, 58, 255};
constexpr Rgba kMapLake{18, 38, 72, 255};
constexpr Rgba kMapGrid{30, 62, 76, 255};
constexpr Rgba kRangeRing{120, 140, 160, 255};
constexpr Rgba kRoute{230, 60, 220, 255};
constexpr Rgba kTile{28, 34, 44, 255};
constexpr Rgba kGaugeTrack{45, 52, 64, 255};
constexpr Rgba kCyan{40, 200, 230, 255};
constexpr Rgba kGreen{70, 210, 110, 255};
constexpr Rgba kAmber{240, 170, 40, 255};
constexpr Rgba kStatusOff{110, 118, 130, 255};

struct Point {
    int x = 0, y = 0;
};

// Picture pixels, y from the top row, as the PNG stores them. Drawing outside the clip rectangle
// (at first the whole picture) leaves the pixels alone.
class Canvas {
public:
    Canvas(int width, int height)
        : width_(width), height_(height), bytes_(static_cast<std::size_t>(width) * height * 4) {
        clip_to(0, 0, width, height);
    }

    void clip_to(int x, int y, int w, int h) {
        clip_left_ = std::max(x, 0);
        clip_top_ = std::max(y, 0);
        clip_right_ = std::min(x + w, width_);
        clip_bottom_ = std::min(y + h, height_);
    }

    void set(int x, int y, Rgba c) {
        if (x < clip_left_ || y < clip_top_ || x >= clip_right_ || y >= clip_bottom_) return;
        const std::size_t at = (static_cast<std::size_t>(y) * width_ + x) * 4;
        bytes_[at] = c.r;
        bytes_[at + 1] = c.g;
        bytes_[at + 2] = c.b;
        bytes_[at + 3] = c.a;
    }

    void fill_rect(int x, int y, int w, int h, Rgba c) {
        for (int row = std::max(y, clip_top_); row < std::min(y + h, clip_bottom_); ++row)
            for (int col = std::max(x, clip_left_); col < std::min(x + w, clip_right_); ++col) set(col, row, c);
    }

    void outline_rect(int x, int y, int w, int h, int thickness, Rgba c) {
        fill_rect(x, y, w, thickness, c);
        fill_rect(x, y + h - thickness, w, thickness, c);
        fill_rect(x, y, thickness, h, c);
        fill_rect(x + w - thickness, y, thickness, h, c);
    }

    // The pixels whose centres lie within `outer` of the centre and beyond `inner` (a disc when
    // inner is 0, a ring otherwise).
    void fill_ring(Point centre, double outer, double inner, Rgba c) {
        const int reach = static_cast<int>(std::ceil(outer));
        for (int dy = -reach; dy <= reach; ++dy) {
            for (int dx = -reach; dx <= reach; ++dx) {
                const double d = std::hypot(dx, dy);
                if (d <= outer && (inner <= 0 || d > inner)) set(centre.x + dx, centre.y + dy, c);
            }
        }
    }

    // A straight stroke `thickness` pixels wide, square-ended.
    void line(Point from, Point to, int thickness, Rgba c) {
        const int steps = std::max(std::abs(to.x - from.x), std::abs(to.y - from.y));
        for (int i = 0; i <= steps; ++i) {
            const double t = steps == 0 ? 0.0 : static_cast<double>(i) / steps;
            const int x = static_cast<int>(std::lround(from.x + t * (to.x - from.x)));
            const int y = static_cast<int>(std::lround(from.y + t * (to.y - from.y)));
            fill_rect(x - thickness / 2, y - thickness / 2, thickness, thickness, c);
        }
    }

    // Pixels whose centres are inside the triangle (either winding).
    void fill_triangle(Point a, Point b, Point c, Rgba colour) {
        const auto edge = [](Point p, Point q, double x, double y) {
            return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
        };
        const int left = std::min({a.x, b.x, c.x}), right = std::max({a.x, b.x, c.x});
        const int top = std::min({a.y, b.y, c.y}), bottom = std::max({a.y, b.y, c.y});
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x) {
                const double e0 = edge(a, b, x + 0.5, y + 0.5);
                const double e1 = edge(b, c, x + 0.5, y + 0.5);
                const double e2 = edge(c, a, x + 0.5, y + 0.5);
                if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0)) set(x, y, colour);
            }
        }
    }

    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    int width_;
    int height_;
    int clip_left_ = 0, clip_top_ = 0, clip_right_ = 0, clip_bottom_ = 0;
    std::vector<std::uint8_t> bytes_;
};

// Seven-segment figures stand in for text: they read as numbers without a font.
struct Figures {
    int width = 0, height = 0, stroke = 0, gap = 0;
};

void draw_digit(Canvas& canvas, int x, int y, const Figures& f, int digit, Rgba c) {
    // Segments a..g as bits 0..6: top, top right, bottom right, bottom, bottom left, top left, middle.
    static constexpr std::array<std::uint8_t, 10> kSegments{0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    const std::uint8_t on = kSegments[static_cast<std::size_t>(digit)];
    const int half = f.height / 2;
    if (on & 0x01) canvas.fill_rect(x, y, f.width, f.stroke, c);
    if (on & 0x02) canvas.fill_rect(x + f.width - f.stroke, y, f.stroke, half, c);
    if (on & 0x04) canvas.fill_rect(x + f.width - f.stroke, y + half, f.stroke, f.height - half, c);
    if (on & 0x08) canvas.fill_rect(x, y + f.height - f.stroke, f.width, f.stroke, c);
    if (on & 0x10) canvas.fill_rect(x, y + half, f.stroke, f.height - half, c);
    if (on & 0x20) canvas.fill_rect(x, y, f.stroke, half, c);
    if (on & 0x40) canvas.fill_rect(x, y + (f.height - f.stroke) / 2, f.width, f.stroke, c);
}

// Digits, ':' and '.'; anything else leaves a space.
void draw_figures(Canvas& canvas, int x, int y, std::string_view text, const Figures& f, Rgba c) {
    for (const char ch : text) {
        if (ch >= '0' && ch <= '9') {
            draw_digit(canvas, x, y, f, ch - '0', c);
            x += f.width + f.gap;
        } else if (ch == ':') {
            canvas.fill_rect(x, y + f.height / 4, f.stroke, f.stroke, c);
            canvas.fill_rect(x, y + f.height * 3 / 4 - f.stroke, f.stroke, f.stroke, c);
            x += f.stroke + f.gap;
        } else if (ch == '.') {
            canvas.fill_rect(x, y + f.height - f.stroke, f.stroke, f.stroke, c);
            x += f.stroke + f.gap;
        } else {
            x += f.width + f.gap;
        }
    }
}

void draw_header(Canvas& canvas) {
    canvas.fill_rect(0, 0, SampleScreen::kWidth, 44, kHeader);
    canvas.fill_rect(0, 44, SampleScreen::kWidth, 1, kRule);
    // The app's title and page name.
    canvas.fill_rect(24, 14, 120, 16, kTextLight);
    canvas.fill_rect(156, 16, 64, 12, kTextDim);
    draw_figures(canvas, 440, 10, "14:05", {14, 24, 3, 5}, kWhite);
    // Status lights: link up, weather pending, traffic off.
    canvas.fill_ring({880, 22}, 6, 0, kGreen);
    canvas.fill_ring({905, 22}, 6, 0, kAmber);
    canvas.fill_ring({930, 22}, 6, 0, kStatusOff);
}

void draw_moving_map(Canvas& canvas) {
    constexpr int kLeft = 12, kTop = 56, kWidth = 616, kHeight = 598;
    // The map's features end at its frame, as a real map's do.
    canvas.clip_to(kLeft, kTop, kWidth, kHeight);
    canvas.fill_rect(kLeft, kTop, kWidth, kHeight, kMapWater);
    canvas.fill_ring({170, 250}, 150, 0, kMapLand);
    canvas.fill_ring({420, 470}, 190, 0, kMapLand);
    canvas.fill_ring({560, 180}, 90, 0, kMapLand);
    canvas.fill_ring({380, 520}, 46, 0, kMapLake);
    for (int x = kLeft + 64; x < kLeft + kWidth; x += 64) canvas.fill_rect(x, kTop, 1, kHeight, kMapGrid);
    for (int y = kTop + 64; y < kTop + kHeight; y += 64) canvas.fill_rect(kLeft, y, kWidth, 1, kMapGrid);

    const Point aircraft{270, 425};
    canvas.fill_ring(aircraft, 161, 159, kRangeRing);
    const std::array<Point, 5> route{Point{60, 610}, Point{210, 470}, Point{330, 380}, Point{470, 250}, Point{600, 90}};
    for (std::size_t i = 1; i < route.size(); ++i) canvas.line(route[i - 1], route[i], 4, kRoute);
    for (std::size_t i = 1; i + 1 < route.size(); ++i) canvas.fill_ring(route[i], 8, 5, kWhite);

    // The aircraft on its leg, nose along it (a 4:3 slope up and to the right).
    constexpr double kDx = 0.8, kDy = -0.6;
    const auto at = [&](double along, double across) {
        return Point{static_cast<int>(std::lround(aircraft.x + along * kDx - across * kDy)),
                     static_cast<int>(std::lround(aircraft.y + along * kDy + across * kDx))};
    };
    canvas.fill_triangle(at(18, 0), at(-10, 10), at(-10, -10), kWhite);

    canvas.fill_triangle({40, 70}, {32, 92}, {48, 92}, kWhite);  // north
    canvas.fill_rect(520, 632, 80, 3, kWhite);                   // scale bar
    canvas.fill_rect(520, 626, 2, 9, kWhite);
    canvas.fill_rect(598, 626, 2, 9, kWhite);
    canvas.outline_rect(kLeft, kTop, kWidth, kHeight, 2, kRule);
    canvas.clip_to(0, 0, SampleScreen::kWidth, SampleScreen::kHeight);
}

void draw_instrument_tiles(Canvas& canvas) {
    struct Tile {
        std::string_view value;
        Rgba accent;
        double gauge;  // share of the bar lit
    };
    constexpr std::array<Tile, 4> kTiles{Tile{"091", kCyan, 0.45}, Tile{"6500", kGreen, 0.65},
                                         Tile{"310", kAmber, 0.86}, Tile{"29.92", kWhite, 0.5}};
    constexpr int kLeft = 640, kWidth = 308, kHeight = 140, kPitch = 152;
    int top = 56;
    for (const Tile& tile : kTiles) {
        canvas.fill_rect(kLeft, top, kWidth, kHeight, kTile);
        canvas.outline_rect(kLeft, top, kWidth, kHeight, 1, kRule);
        canvas.fill_rect(kLeft, top, 6, kHeight, tile.accent);
        canvas.fill_rect(kLeft + 20, top + 16, 80, 10, kTextDim);
        draw_figures(canvas, kLeft + 20, top + 40, tile.value, {26, 48, 6, 8}, tile.accent);
        canvas.fill_rect(kLeft + 20, top + 112, 268, 10, kGaugeTrack);
        canvas.fill_rect(kLeft + 20, top + 112, static_cast<int>(268 * tile.gauge), 10, tile.accent);
        top += kPitch;
    }
}

void draw_marks(Canvas& canvas) {
    constexpr int kMark = SampleScreen::kCornerMarkPx;
    constexpr int kRight = SampleScreen::kWidth - kMark;
    constexpr int kBottom = SampleScreen::kHeight - kMark;
    canvas.fill_rect(0, 0, kMark, kMark, SampleScreen::kTopLeft);
    canvas.fill_rect(kRight, 0, kMark, kMark, SampleScreen::kTopRight);
    canvas.fill_rect(0, kBottom, kMark, kMark, SampleScreen::kBottomLeft);
    canvas.fill_rect(kRight, kBottom, kMark, kMark, SampleScreen::kBottomRight);
    canvas.set(SampleScreen::kTransparentX, SampleScreen::kTransparentY, SampleScreen::kTransparent);
}

std::string colour_text(Rgba c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
           std::to_string(c.a) + ")";
}

}  // namespace

std::vector<std::uint8_t> sample_screen_rgba() {
    Canvas canvas(SampleScreen::kWidth, SampleScreen::kHeight);
    canvas.fill_rect(0, 0, SampleScreen::kWidth, SampleScreen::kHeight, kPage);
    draw_header(canvas);
    draw_moving_map(canvas);
    draw_instrument_tiles(canvas);
    draw_marks(canvas);  // last, so nothing covers them
    return canvas.take();
}

std::optional<SampleScreenArgs> parse_sample_screen_args(std::span<const std::string_view> args, std::string& error) {
    const auto scanned = scan_args(args, {}, 1, error);
    if (!scanned) return std::nullopt;
    SampleScreenArgs parsed;
    parsed.help = scanned->help;
    if (parsed.help) return parsed;
    if (scanned->positionals.empty()) {
        error = "name the file to write, such as screen.png";
        return std::nullopt;
    }
    if (scanned->positionals.front() == "-") {
        error = "'-': the picture goes to a file, not to standard output; name the file";
        return std::nullopt;
    }
    parsed.file = std::string(scanned->positionals.front());
    return parsed;
}

int write_sample_screen(const std::string& file, std::ostream& out, std::ostream& err) {
    const std::vector<std::uint8_t> rgba = sample_screen_rgba();
    switch (png::write_rgba_file(file, SampleScreen::kWidth, SampleScreen::kHeight, rgba)) {
        case png::WriteResult::written:
            break;
        case png::WriteResult::not_a_regular_file:
            err << "corvisk-cli sample-screen: cannot write " << file
                << ": it is not a regular file (a folder, device, pipe or a link to one); only a regular file is "
                   "replaced, or a new one made\n";
            return 1;
        case png::WriteResult::failed:
            err << "corvisk-cli sample-screen: cannot write " << file
                << " (is its folder there, and may this user write in it?)\n";
            return 1;
    }
    out << "wrote " << file << ": " << SampleScreen::kWidth << "x" << SampleScreen::kHeight << " RGBA PNG\n";
    return 0;
}

std::string sample_screen_help() {
    const std::string size = std::to_string(SampleScreen::kWidth) + "x" + std::to_string(SampleScreen::kHeight);
    const std::string mark = std::to_string(SampleScreen::kCornerMarkPx);
    const auto corner = [](std::string_view where, Rgba colour, std::string_view name) {
        return "  " + std::string(where) + colour_text(colour) + " " + std::string(name) + "\n";
    };
    std::string text = "usage: corvisk-cli " + std::string(kSampleScreenUsage) + "\n\n";
    text += "Writes a sample picture of the virtual iPad's screen, a " + size + " RGBA PNG, to FILE\n";
    text +=
        "(replacing it whole): a dark app page with a header bar, a moving map and four\n"
        "instrument tiles. Point ipad_screen_path at it (default screen.png beside\n"
        "corvisk.cfg) to see the virtual iPad without the companion.\n"
        "\n"
        "Marks, in picture pixels (x from the left, y from the top row); each corner is a\n";
    text += "square of " + mark + "x" + mark + " pixels in one opaque colour, as R,G,B,A:\n";
    text += corner("top left      ", SampleScreen::kTopLeft, "red");
    text += corner("top right     ", SampleScreen::kTopRight, "green");
    text += corner("bottom left   ", SampleScreen::kBottomLeft, "blue");
    text += corner("bottom right  ", SampleScreen::kBottomRight, "yellow");
    text += "  pixel (" + std::to_string(SampleScreen::kTransparentX) + "," +
            std::to_string(SampleScreen::kTransparentY) + ") " + colour_text(SampleScreen::kTransparent) +
            ", fully transparent; every other pixel is opaque.\n";
    text +=
        "\nOnly a regular file is replaced (a link to one by the picture itself), or a new one made;\n"
        "a folder, device or pipe at FILE, or a link to one, is refused and left as it is.\n";
    text +=
        "\nExit status: 0 when written; 1 when the file cannot be written or FILE is not a regular\n"
        "file; 2 for a usage error.\n";
    return text;
}

}  // namespace corvisk::cli
