// INI integers, and text to integer for the user's fields.
#include "text/Integer.h"

#include "text/Text.h"

#include <string>

namespace brevlon {

std::optional<std::int32_t> ParseIniInteger(std::string_view text) {
    std::size_t i = 0;
    // Only blanks are skipped here; a leading tab makes the text no integer.
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    std::string_view rest = text.substr(i);

    std::size_t hexPrefix = 0;
    // "$", "x" and "X" are one-character hex prefixes, and "0x" or "0X" take two.
    if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
        hexPrefix = 1;
    } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        hexPrefix = 2;
    }
    if (hexPrefix != 0) {
        std::string_view digits = rest.substr(hexPrefix);
        // At most 8 digits always fit in 32 unsigned bits, so the loop cannot overflow.
        if (digits.empty() || digits.size() > 8) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (char c : digits) {
            int d = HexDigit(c);
            if (d < 0) {
                return std::nullopt;
            }
            value = value * 16 + static_cast<std::uint32_t>(d);
        }
        // Values from 0x80000000 up wrap to negative: "$FFFFFFFF" gives -1.
        return static_cast<std::int32_t>(value);
    }

    bool negative = false;
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        negative = rest[0] == '-';
        rest.remove_prefix(1);
    }
    if (rest.empty()) {
        return std::nullopt;
    }
    // The limit 2^31 lets "-2147483648" through. The in-loop check stops long digit runs before
    // the 64-bit value can overflow.
    constexpr std::int64_t limit = std::int64_t{1} << 31; // magnitude of the lowest value
    std::int64_t magnitude = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > limit) {
            return std::nullopt;
        }
    }
    std::int64_t value = negative ? -magnitude : magnitude;
    // A positive 2147483648 passes the loop and is refused here.
    if (value >= limit) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

std::int32_t StrToInt(std::string_view text) {
    if (const auto value = ParseIniInteger(text)) {
        return *value;
    }
    throw ConvertError("'" + std::string(text) + "' is not a valid integer value");
}

std::int32_t StrToIntDef(std::string_view text, std::int32_t fallback) {
    // Any text that ParseIniInteger refuses yields the fallback instead of an exception.
    return ParseIniInteger(text).value_or(fallback);
}

} // namespace brevlon
