#include "ipad/screen_brightness.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "platform/file.h"

namespace corvisk {
namespace {

constexpr std::int64_t kReadIntervalNs = 200'000'000;
constexpr const char* kFallbackName = "screen_brightness.txt";
// The file holds one number; anything bigger is not a brightness file.
constexpr std::size_t kMaxBrightnessFileBytes = 4096;

// The file's content, or nothing when it cannot be opened as a small regular file. Pipes and
// devices are refused without reading, so a stray FIFO at the path never stalls the frame.
std::optional<std::string> read_small_file(const std::string& path) {
    platform::ReadFileResult file = platform::read_config_file(path, kMaxBrightnessFileBytes);
    if (file.status != platform::ReadFileStatus::ok) return std::nullopt;
    return std::move(file.content);
}

// A writer under a decimal-comma locale writes "0,5", which read up to its comma would be 0, a
// black screen. So in a text without a point one comma is the decimal separator; a text with
// more than one is no number.
std::optional<std::string> with_decimal_point(std::string text) {
    if (text.find('.') != std::string::npos) return text;
    const auto comma = text.find(',');
    if (comma == std::string::npos) return text;
    if (text.find(',', comma + 1) != std::string::npos) return std::nullopt;
    text[comma] = '.';
    return text;
}

// Stream extraction of one number, but in the classic locale: under a decimal-comma locale the
// point in "0.35" would be taken for a thousands separator and the read would fail.
std::optional<double> extract_number(const std::string& file_text) {
    const std::optional<std::string> text = with_decimal_point(file_text);
    if (!text) return std::nullopt;
    std::istringstream stream(*text);
    stream.imbue(std::locale::classic());
    double number = 0.0;
    if (!(stream >> number)) return std::nullopt;
    return number;
}

}  // namespace

float limit_screen_brightness(double number) {
    // std::min and std::max pass a NaN straight through.
    if (std::isnan(number)) return 1.0f;
    return static_cast<float>(std::max(std::min(number, 1.0), 0.0));
}

std::string brightness_fallback_path(const std::string& screen_path) {
    const auto separator = screen_path.find_last_of("/\\");
    if (separator == std::string::npos) return kFallbackName;
    return screen_path.substr(0, separator + 1) + kFallbackName;
}

void read_screen_brightness(ScreenBrightness& brightness, const std::string& brightness_path,
                            const std::string& screen_path, std::int64_t now_ns) {
    if (now_ns - brightness.last_read_ns < kReadIntervalNs) return;
    brightness.last_read_ns = now_ns;

    std::optional<std::string> text = read_small_file(brightness_path);
    if (!text) text = read_small_file(brightness_fallback_path(screen_path));
    if (!text) return;
    if (const std::optional<double> number = extract_number(*text)) brightness.value = limit_screen_brightness(*number);
}

}  // namespace corvisk
