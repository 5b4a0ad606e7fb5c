#include "telemetry/calendar.h"

#include <cmath>

namespace corvisk {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

constexpr std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = floor_div(y, 400);
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

constexpr CivilDate civil_from_days(std::int64_t z) {
    z += 719468;
    const std::int64_t era = floor_div(z, 146097);
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

static_assert(days_from_civil(1970, 1, 1) == 0);
static_assert(days_from_civil(2000, 3, 1) == 11017);
static_assert(civil_from_days(11016).month == 2 && civil_from_days(11016).day == 29);

// The instants the text form can show with a four-digit year: 0001-01-01 to 9999-12-31.
constexpr std::int64_t kFirstPrintableSecond = days_from_civil(1, 1, 1) * kSecondsPerDay;
constexpr std::int64_t kLastPrintableSecond = days_from_civil(10000, 1, 1) * kSecondsPerDay - 1;

void put_digits(char* out, std::int64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

// `ms` is within 0..999. Years outside 0..9999 (only a wildly wrong system clock gets there)
// are written in full with their sign rather than cut to four digits.
TimeText utc_text(std::int64_t seconds, int ms) {
    const std::int64_t days = floor_div(seconds, kSecondsPerDay);
    const std::int64_t second_of_day = seconds - days * kSecondsPerDay;
    const CivilDate date = civil_from_days(days);
    TimeText text;
    char* p = text.chars.data();
    if (date.year >= 0 && date.year <= 9999) {
        put_digits(p, date.year, 4);
        p += 4;
    } else {
        if (date.year < 0) *p++ = '-';
        const std::int64_t magnitude = date.year < 0 ? -date.year : date.year;
        int width = 4;
        for (std::int64_t rest = magnitude / 10000; rest > 0; rest /= 10) ++width;
        put_digits(p, magnitude, width);
        p += width;
    }
    p[0] = '-';
    put_digits(p + 1, date.month, 2);
    p[3] = '-';
    put_digits(p + 4, date.day, 2);
    p[6] = 'T';
    put_digits(p + 7, second_of_day / 3600, 2);
    p[9] = ':';
    put_digits(p + 10, second_of_day / 60 % 60, 2);
    p[12] = ':';
    put_digits(p + 13, second_of_day % 60, 2);
    p[15] = '.';
    put_digits(p + 16, ms, 3);
    p[19] = 'Z';
    text.size = static_cast<std::size_t>(p + 20 - text.chars.data());
    return text;
}

}  // namespace

TimeText utc_text_100ns(std::int64_t utc_100ns) {
    // Floor division keeps the milliseconds in 0..999 for a clock set before 1970 too; for
    // later times it is the plain truncating division.
    const std::int64_t whole = floor_div(utc_100ns, 10'000'000);
    const std::int64_t ms = floor_div(utc_100ns, 10'000) - whole * 1000;
    return utc_text(whole, static_cast<int>(ms));
}

std::optional<TimeText> simulator_time_text(double zulu_sec, double local_sec, int day, std::int64_t year_start) {
    if (!std::isfinite(zulu_sec) || !std::isfinite(local_sec) || day < 0 || day > 365) return std::nullopt;
    if (year_start < kFirstPrintableSecond || year_start > kLastPrintableSecond) return std::nullopt;
    double zulu = std::fmod(zulu_sec, 86400.0);
    if (zulu < 0.0) zulu += 86400.0;
    double local = std::fmod(local_sec, 86400.0);
    if (local < 0.0) local += 86400.0;
    // The zone offset is under half a day either way; wrap what midnight put on the wrong side.
    double offset = local - zulu;
    if (offset > 43200.0) {
        offset -= 86400.0;
    } else if (offset < -43200.0) {
        offset += 86400.0;
    }
    const double t = day * 86400.0 + local - offset;
    auto whole = static_cast<std::int64_t>(std::floor(t));
    auto ms = static_cast<int>(std::round((t - static_cast<double>(whole)) * 1000.0));
    if (ms >= 1000) {
        ms -= 1000;
        ++whole;
    }
    const std::int64_t seconds = year_start + whole;
    if (seconds < kFirstPrintableSecond || seconds > kLastPrintableSecond) return std::nullopt;
    return utc_text(seconds, ms);
}


std::string format_utc_100ns(std::int64_t utc_100ns) { return std::string(utc_text_100ns(utc_100ns).view()); }

std::optional<std::string> simulator_time_utc(double zulu_sec, double local_sec, int day, std::int64_t year_start) {
    const std::optional<TimeText> text = simulator_time_text(zulu_sec, local_sec, day, year_start);
    if (!text) return std::nullopt;
    return std::string(text->view());
}

std::optional<std::int64_t> utc_year_start_seconds(std::int64_t utc_100ns) {
    const std::int64_t days = floor_div(floor_div(utc_100ns, 10'000'000), kSecondsPerDay);
    const std::int64_t year = civil_from_days(days).year;
    if (year < 1 || year > 9999) return std::nullopt;
    return days_from_civil(year, 1, 1) * kSecondsPerDay;
}

}  // namespace corvisk
