#pragma once
// The virtual iPad's screen brightness, read from a small text file that the program drawing the
// screen keeps up to date. The device's brightness callback returns `value`.
#include <cstdint>
#include <string>

namespace corvisk {

struct ScreenBrightness {
    float value = 1.0f;             // always within 0..1; full brightness until a file is read
    std::int64_t last_read_ns = 0;  // monotonic time of the last read attempt
};

// Where the brightness is read from when the configured brightness file cannot be opened:
// "screen_brightness.txt" beside the screen picture, or the bare name when the picture's path
// names no folder.
std::string brightness_fallback_path(const std::string& screen_path);

// The number limited to at most 1 and then to at least 0; a value that is not a number gives 1.
float limit_screen_brightness(double number);

// Reads the brightness at most once every 0.2 s however often the simulator asks. Both paths are
// already resolved. The file must start with a decimal number (leading blanks allowed), read with
// a decimal point whatever the process locale, or with a comma when the file holds one comma and
// no point ("0,5"); it is limited to 0..1. A file that cannot be read as a number (more than one
// comma and no point, too), or no file at all, keeps the previous value.
void read_screen_brightness(ScreenBrightness& brightness, const std::string& brightness_path,
                            const std::string& screen_path, std::int64_t now_ns);

}  // namespace corvisk
