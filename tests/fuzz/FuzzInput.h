// The shape the page fuzz targets read their input in: the first line is the Content-Type the
// page came with, the rest is the page.
#pragma once

#include <string_view>

namespace brevlon::fuzz {

struct TypedPage {
    std::string_view Type;
    std::string_view Page;
};

inline TypedPage SplitTypedPage(std::string_view input) {
    const std::size_t newline = input.find('\n');
    if (newline == std::string_view::npos) {
        return {{}, input};
    }
    return {input.substr(0, newline), input.substr(newline + 1)};
}

} // namespace brevlon::fuzz
