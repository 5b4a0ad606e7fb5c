// corvisk-cli sample-screen: its arguments, and its file read back by an independent PNG decoder.
#include "corvisk-cli/sample_screen.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "corvisk-cli/cli.h"

namespace corvisk::cli {

// Found by argument-dependent lookup, so failures show colours rather than bytes.
std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    return os << "(" << int{c.r} << "," << int{c.g} << "," << int{c.b} << "," << int{c.a} << ")";
}

namespace {

struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    Rgba at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    }
};

// libpng's reading of the file as 8-bit RGBA, the top row first; absent when it is no PNG.
std::optional<Decoded> decode_png(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
    image.format = PNG_FORMAT_RGBA;
    Decoded decoded{static_cast<int>(image.width), static_cast<int>(image.height),
                    std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
    if (!png_image_finish_read(&image, nullptr, decoded.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return decoded;
}

// A file name in a fresh folder of its own, removed with it.
class ScratchFolder {
public:
    ScratchFolder() {
        char name[] = "/tmp/corvisk-sample-screen-XXXXXX";
        if (mkdtemp(name)) path_ = name;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    bool ready() const { return !path_.empty(); }
    std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
    std::string path_;
};

struct CliRun {
    int status;
    std::string out;
    std::string err;
};

CliRun run(std::vector<std::string_view> args) {
    std::ostringstream out, err;
    const int status = run_cli(args, out, err);
    return {status, out.str(), err.str()};
}

TEST(SampleScreen, WritesAPngThatDecodesToThePictureWithItsDocumentedMarks) {
    ScratchFolder folder;
    ASSERT_TRUE(folder.ready());
    const std::string path = folder.file("screen.png");
    // An older file of that name is replaced whole.
    std::ofstream(path) << "not a picture";

    const CliRun r = run({"sample-screen", path});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "wrote " + path + ": 960x666 RGBA PNG\n");
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_FALSE(std::filesystem::exists(path + ".partial"));

    const auto picture = decode_png(path);
    ASSERT_TRUE(picture.has_value()) << "libpng could not read " << path;
    ASSERT_EQ(picture->width, 960);
    ASSERT_EQ(picture->height, 666);
    EXPECT_EQ(picture->rgba, sample_screen_rgba()) << "the file holds the picture the header describes";

    EXPECT_EQ(picture->at(0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(picture->at(959, 0), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(picture->at(0, 665), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(picture->at(959, 665), (Rgba{255, 255, 0, 255}));
    EXPECT_EQ(picture->at(0, 0), SampleScreen::kTopLeft);
    EXPECT_EQ(picture->at(959, 0), SampleScreen::kTopRight);
    EXPECT_EQ(picture->at(0, 665), SampleScreen::kBottomLeft);
    EXPECT_EQ(picture->at(959, 665), SampleScreen::kBottomRight);
    EXPECT_EQ(picture->at(480, 333), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(picture->at(SampleScreen::kTransparentX, SampleScreen::kTransparentY), SampleScreen::kTransparent);
}

TEST(SampleScreen, OnlyTheDocumentedPixelIsTransparentAndTheMarksStandOut) {
    const std::vector<std::uint8_t> rgba = sample_screen_rgba();
    ASSERT_EQ(rgba.size(), std::size_t{960} * 666 * 4);
    const Decoded picture{SampleScreen::kWidth, SampleScreen::kHeight, rgba};

    std::vector<std::pair<int, int>> not_opaque;
    std::set<std::tuple<int, int, int>> colours;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const Rgba c = picture.at(x, y);
            if (c.a != 255) not_opaque.emplace_back(x, y);
            colours.emplace(c.r, c.g, c.b);
        }
    }
    EXPECT_EQ(not_opaque, (std::vector<std::pair<int, int>>{{480, 333}}));
    // A drawn page, not a flat fill with four dots: header, map, route, tiles and their figures.
    EXPECT_GE(colours.size(), 15u);

    // Each corner's colour is its own, ends where its square ends, and differs from the others.
    constexpr int kMark = SampleScreen::kCornerMarkPx;
    struct Corner {
        int x, y, inward_x, inward_y;
        Rgba colour;
    };
    const Corner corners[] = {{0, 0, 1, 1, SampleScreen::kTopLeft},
                              {959, 0, -1, 1, SampleScreen::kTopRight},
                              {0, 665, 1, -1, SampleScreen::kBottomLeft},
                              {959, 665, -1, -1, SampleScreen::kBottomRight}};
    std::set<std::tuple<int, int, int>> corner_colours;
    for (const Corner& c : corners) {
        corner_colours.emplace(c.colour.r, c.colour.g, c.colour.b);
        EXPECT_EQ(picture.at(c.x, c.y), c.colour);
        EXPECT_EQ(picture.at(c.x + c.inward_x * (kMark - 1), c.y + c.inward_y * (kMark - 1)), c.colour);
        EXPECT_NE(picture.at(c.x + c.inward_x * kMark, c.y), c.colour) << c.colour;
        EXPECT_NE(picture.at(c.x, c.y + c.inward_y * kMark), c.colour) << c.colour;
    }
    EXPECT_EQ(corner_colours.size(), 4u);
}

TEST(SampleScreen, HelpDocumentsTheMarks) {
    const CliRun r = run({"sample-screen", "--help"});
    EXPECT_EQ(r.status, 0);
    for (std::string_view mark :
         {"960x666 RGBA PNG", "top left      (255,0,0,255) red", "top right     (0,255,0,255) green",
          "bottom left   (0,0,255,255) blue", "bottom right  (255,255,0,255) yellow",
          "pixel (480,333) (0,0,0,0), fully transparent", "8x8 pixels"}) {
        EXPECT_NE(r.out.find(mark), std::string::npos) << mark << " in " << r.out;
    }
}

TEST(SampleScreen, AFileThatCannotBeWrittenExitsOne) {
    const CliRun r = run({"sample-screen", "/nonexistent-folder/screen.png"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_TRUE(r.err.starts_with("corvisk-cli sample-screen: cannot write /nonexistent-folder/screen.png")) << r.err;
}

// What stands at the path before the write.
enum class Existing {
    nothing,
    regular_file,
    link_to_regular_file,
    dangling_link,
    folder,
    fifo,
    device,
    link_to_folder,
    link_to_fifo,
    link_to_device,
};

struct TargetCase {
    const char* name;
    Existing existing;
    bool written;  // otherwise refused and left as it was
};

void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

class SampleScreenTarget : public testing::TestWithParam<TargetCase> {};

// Sets up `existing` at `path`, with whatever it links to beside it; false when this user may not
// (only root makes device nodes).
bool make_existing(Existing existing, const ScratchFolder& folder, const std::string& path) {
    namespace fs = std::filesystem;
    const std::string beside = folder.file("beside");
    switch (existing) {
        case Existing::nothing:
            return true;
        case Existing::regular_file:
            return static_cast<bool>(std::ofstream(path) << "not a picture");
        case Existing::link_to_regular_file:
            if (!(std::ofstream(beside) << "not a picture")) return false;
            fs::create_symlink(beside, path);
            return true;
        case Existing::dangling_link:
            fs::create_symlink(folder.file("missing"), path);
            return true;
        case Existing::folder:
            return fs::create_directory(path);
        case Existing::fifo:
            return mkfifo(path.c_str(), 0600) == 0;
        // The null device's numbers, made inside the scratch folder: the system's own node is
        // never put at risk.
        case Existing::device:
            return mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
        case Existing::link_to_folder:
            fs::create_symlink(folder.file(""), path);
            return true;
        case Existing::link_to_fifo:
            if (mkfifo(beside.c_str(), 0600) != 0) return false;
            fs::create_symlink(beside, path);
            return true;
        case Existing::link_to_device:
            fs::create_symlink("/dev/null", path);
            return true;
    }
    return false;
}

// Only a regular file (also behind a link) is replaced and a new one created: renaming the
// picture over a device, a pipe or a folder would put a plain file where the system keeps
// something else, so the tool refuses and leaves the path alone.
TEST_P(SampleScreenTarget, ReplacesOnlyARegularFile) {
    namespace fs = std::filesystem;
    const TargetCase& c = GetParam();
    ScratchFolder folder;
    ASSERT_TRUE(folder.ready());
    const std::string path = folder.file("screen.png");
    if (!make_existing(c.existing, folder, path)) GTEST_SKIP() << "cannot make " << c.name << " as this user";
    const fs::file_status before = fs::symlink_status(path);
    const std::string linked = fs::is_symlink(before) ? fs::read_symlink(path).string() : "";

    const CliRun r = run({"sample-screen", path});
    EXPECT_FALSE(fs::exists(fs::symlink_status(path + ".partial")));
    if (c.written) {
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
        const auto picture = decode_png(path);
        ASSERT_TRUE(picture.has_value());
        EXPECT_EQ(picture->rgba, sample_screen_rgba());
        // A link is replaced; the file it named is left as it was.
        if (c.existing == Existing::link_to_regular_file) {
            std::ifstream beside(folder.file("beside"));
            const std::string beside_text(std::istreambuf_iterator<char>(beside), {});
            EXPECT_TRUE(beside_text == "not a picture")
                << "the linked file now holds " << beside_text.size() << " bytes";
        }
        return;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_EQ(r.err, "corvisk-cli sample-screen: cannot write " + path +
                         ": it is not a regular file (a folder, device, pipe or a link to one); only a regular "
                         "file is replaced, or a new one made\n");
    const fs::file_status after = fs::symlink_status(path);
    EXPECT_EQ(after.type(), before.type());
    if (fs::is_symlink(after)) {
        EXPECT_EQ(fs::read_symlink(path).string(), linked);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SampleScreenTarget,
                         testing::Values(TargetCase{"new_file", Existing::nothing, true},
                                         TargetCase{"regular_file", Existing::regular_file, true},
                                         TargetCase{"link_to_regular_file", Existing::link_to_regular_file, true},
                                         TargetCase{"dangling_link", Existing::dangling_link, true},
                                         TargetCase{"folder", Existing::folder, false},
                                         TargetCase{"fifo", Existing::fifo, false},
                                         TargetCase{"device", Existing::device, false},
                                         TargetCase{"link_to_folder", Existing::link_to_folder, false},
                                         TargetCase{"link_to_fifo", Existing::link_to_fifo, false},
                                         TargetCase{"link_to_device", Existing::link_to_device, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The temporary beside the file is the tool's own name: a link left there is removed, not written
// through, so the picture cannot land in the file it names.
TEST(SampleScreen, ALinkAtTheTemporaryNameIsNotWrittenThrough) {
    namespace fs = std::filesystem;
    ScratchFolder folder;
    ASSERT_TRUE(folder.ready());
    const std::string path = folder.file("screen.png");
    const std::string victim = folder.file("victim");
    ASSERT_TRUE(std::ofstream(victim) << "keep me");
    fs::create_symlink(victim, path + ".partial");

    const CliRun r = run({"sample-screen", path});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(path + ".partial")));
    const auto picture = decode_png(path);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->rgba, sample_screen_rgba());
    std::ifstream kept(victim);
    const std::string victim_text(std::istreambuf_iterator<char>(kept), {});
    EXPECT_TRUE(victim_text == "keep me") << "the linked file now holds " << victim_text.size() << " bytes";
}

struct SampleScreenArgsCase {
    const char* name;
    std::vector<std::string_view> args;
    std::optional<std::string> file;  // absent: a usage error
    std::string_view error_mentions;
};

void PrintTo(const SampleScreenArgsCase& c, std::ostream* os) { *os << c.name; }

class ParseSampleScreenArgs : public testing::TestWithParam<SampleScreenArgsCase> {};

TEST_P(ParseSampleScreenArgs, TakesExactlyOneFile) {
    const SampleScreenArgsCase& c = GetParam();
    std::string error;
    const auto parsed = parse_sample_screen_args(c.args, error);
    ASSERT_EQ(parsed.has_value(), c.file.has_value()) << error;
    if (parsed) {
        EXPECT_EQ(parsed->file, *c.file);
        EXPECT_FALSE(parsed->help);
    } else {
        EXPECT_NE(error.find(c.error_mentions), std::string::npos) << error;
        // Through the command line: the tool's usual usage error.
        std::vector<std::string_view> line{"sample-screen"};
        line.insert(line.end(), c.args.begin(), c.args.end());
        const CliRun r = run(line);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(
            r.err.starts_with("corvisk-cli sample-screen: " + error + "\nusage: corvisk-cli sample-screen FILE\n"))
            << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseSampleScreenArgs,
    testing::Values(SampleScreenArgsCase{"one_file", {"screen.png"}, "screen.png", ""},
                    SampleScreenArgsCase{"path_with_folders", {"out/ipad/screen.png"}, "out/ipad/screen.png", ""},
                    SampleScreenArgsCase{"no_file", {}, std::nullopt, "name the file to write"},
                    SampleScreenArgsCase{"two_files", {"a.png", "b.png"}, std::nullopt, "unexpected argument 'b.png'"},
                    SampleScreenArgsCase{"standard_output", {"-"}, std::nullopt, "not to standard output"},
                    SampleScreenArgsCase{
                        "unknown_option", {"--size", "960x666"}, std::nullopt, "unknown option '--size'"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvisk::cli
