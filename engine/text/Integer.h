// Text to integer the way INI values and the user's fields are read.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace brevlon {

// Raised for a text that is no integer; the message is what the user reads.
class ConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads an INI value as an integer: optional leading blanks, then either an optional sign and
// decimal digits within 32 bits, or "$", "x", "X", "0x" or "0X" and 1 to 8 hexadecimal digits
// (80000000 and up wrap to negative). Anything else is no integer.
std::optional<std::int32_t> ParseIniInteger(std::string_view text);

// The text as an integer; raises ConvertError "'<text>' is not a valid integer value".
std::int32_t StrToInt(std::string_view text);

// The text as an integer, or `fallback` when it is none.
std::int32_t StrToIntDef(std::string_view text, std::int32_t fallback);

} // namespace brevlon
