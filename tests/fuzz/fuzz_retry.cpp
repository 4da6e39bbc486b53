// A site's Retry-After, whatever it holds: reading it never raises, and the time it gives is
// never before the answer nor more than a day after it, at any point of the clock's years.
#include "http/RetryAfter.h"

#include <chrono>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Clock = std::chrono::system_clock;
    const std::string_view value(reinterpret_cast<const char*>(data), size);
    // 1970, 1994, 2026 and 2200: the dates a value may name lie on both sides of each.
    for (const std::int64_t seconds : {0LL, 784'111'777LL, 1'797'552'000LL, 7'258'118'400LL}) {
        const Clock::time_point now = Clock::time_point(std::chrono::seconds(seconds));
        const auto at = brevlon::RetryAfterTime(value, now);
        if (at && (*at < now || *at - now > std::chrono::hours(24))) {
            __builtin_trap();
        }
    }
    return 0;
}
