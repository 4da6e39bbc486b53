// Text to integer the way the user's fields are read: the same rules as INI integers.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace brevlon {

// Raised for a text that is no integer; the message is what the user reads.
class ConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text as an integer; raises ConvertError "'<text>' is not a valid integer value".
std::int32_t StrToInt(std::string_view text);

// The text as an integer, or `fallback` when it is none.
std::int32_t StrToIntDef(std::string_view text, std::int32_t fallback);

} // namespace brevlon
