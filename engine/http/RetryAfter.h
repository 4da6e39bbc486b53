// A site's Retry-After: how long it asks to be left alone (after a 429, or a 503).
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace brevlon {

// When a site that answered at `now` with the Retry-After `value` may be asked again: `value`
// seconds after `now`, or the HTTP date it names in the preferred form ("Sun, 06 Nov 1994
// 08:49:37 GMT"; a date already past is `now`), a day after `now` at most either way; nothing
// for a value that is neither. Any text at all may be given: it never raises.
std::optional<std::chrono::system_clock::time_point>
RetryAfterTime(std::string_view value, std::chrono::system_clock::time_point now);

} // namespace brevlon
