// Choosing a site's success text from an answer it gave: the checks that keep a chosen text
// from making every answer a success.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace brevlon {

// The shortest success text taken: a shorter one turns up in too many pages by chance.
inline constexpr std::size_t ShortestSuccessText = 8;

// Why `text` cannot be the success text of a site whose kept answer is `answer` (as the site
// sent it: the run looks for the text in those bytes) and whose form page is `formPage` (none:
// a site without one); empty when it can.
std::string SuccessTextRefusal(std::string_view text, std::string_view answer,
                               std::optional<std::string_view> formPage);

} // namespace brevlon
