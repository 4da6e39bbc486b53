#include "http/RetryAfter.h"

#include <algorithm>
#include <charconv>
#include <ctime>

namespace brevlon {

namespace {

// The furthest a site's Retry-After is taken to reach: a day.
constexpr long long MaxRetryAfterSeconds = 86'400;

} // namespace

std::optional<std::chrono::system_clock::time_point>
RetryAfterTime(std::string_view value, std::chrono::system_clock::time_point now) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
        value.remove_prefix(1);
    }
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
        value.remove_suffix(1);
    }
    if (value.empty()) {
        return std::nullopt;
    }
    long long seconds = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    if (error == std::errc() && end == value.data() + value.size()) {
        if (seconds < 0) {
            return std::nullopt;
        }
        // A day at most is taken as given; the caller bounds the wait anyway.
        return now + std::chrono::seconds(std::min(seconds, MaxRetryAfterSeconds));
    }
    // An HTTP date in its preferred form, "Sun, 06 Nov 1994 08:49:37 GMT", read with English
    // names whatever the program's locale.
    static constexpr std::string_view Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::size_t comma = value.find(", ");
    if (comma == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view date = value.substr(comma + 2); // "06 Nov 1994 08:49:37 GMT"
    if (date.size() != 24) {
        return std::nullopt;
    }
    const auto number = [&](std::size_t at, std::size_t digits, int& out) {
        if (at + digits > date.size()) {
            return false;
        }
        const auto [stop, failed] =
            std::from_chars(date.data() + at, date.data() + at + digits, out);
        return failed == std::errc() && stop == date.data() + at + digits;
    };
    std::tm when{};
    int month = -1;
    for (int m = 0; m < 12; ++m) {
        if (date.substr(3, 3) == Months[m]) {
            month = m;
        }
    }
    int year = 0;
    if (month < 0 || !number(0, 2, when.tm_mday) || !number(7, 4, year) ||
        !number(12, 2, when.tm_hour) || !number(15, 2, when.tm_min) ||
        !number(18, 2, when.tm_sec) || date.substr(20) != " GMT" || date[2] != ' ' ||
        date[6] != ' ' || date[11] != ' ' || date[14] != ':' || date[17] != ':') {
        return std::nullopt;
    }
    when.tm_mon = month;
    when.tm_year = year - 1900;
    // Counted in seconds from now, as a number of seconds is: a date centuries on (9999) is
    // beyond what the clock's type holds, and a day on is beyond any wait of a run anyway.
    const std::time_t at = timegm(&when);
    const std::time_t current = std::chrono::system_clock::to_time_t(now);
    if (at <= current) {
        return now;
    }
    return now + std::chrono::seconds(std::min<long long>(at - current, MaxRetryAfterSeconds));
}

} // namespace brevlon
