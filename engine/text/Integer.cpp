// Text to integer for the user's fields.
#include "text/Integer.h"

#include "ini/IniFile.h"

#include <string>

namespace brevlon {

std::int32_t StrToInt(std::string_view text) {
    if (const auto value = ParseIniInteger(text)) {
        return *value;
    }
    throw ConvertError("'" + std::string(text) + "' is not a valid integer value");
}

std::int32_t StrToIntDef(std::string_view text, std::int32_t fallback) {
    return ParseIniInteger(text).value_or(fallback);
}

} // namespace brevlon
