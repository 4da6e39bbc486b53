// Choosing a site's success text from an answer it gave: the checks that keep a chosen text
// from making every answer a success.
#pragma once

#include "forms/SuccessMatch.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace brevlon {

// The shortest success text taken: a shorter one turns up in too many pages by chance.
inline constexpr std::size_t ShortestSuccessText = 8;

// Why `text` cannot be the success text of a site whose kept answer is `answer` and whose form
// page is `formPage` (none: a site without one); empty when it can. Both are pages as the site
// sent them; the text is looked for as a person reads them (see ShowsSuccessText).
std::string SuccessTextRefusal(std::string_view text, std::string_view answer,
                               std::optional<std::string_view> formPage);

} // namespace brevlon
