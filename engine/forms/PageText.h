// What a person reads on a page: its text, and why a site refused, in the site's own words.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevlon {

// What a person sees of the page: its text without scripts, styles or tags, blocks on lines of
// their own, blanks collapsed; and its title.
struct PageText {
    std::string Title;
    std::vector<std::string> Lines;
};
PageText VisibleText(std::string_view bytes, std::string_view contentType);

// Why a site refused, in its own words: its message box (an alert, or an element whose class or
// id says error, warning, notice, message) nearest the form; else, given the form page the
// answer came from, what the answer says that the form page did not, nearest the form; else the
// first short passage of the page's text with a refusal word (error, invalid, already, must,
// please, ... and their kin in other languages); else the title and first line. Cut to about
// 120 characters; empty when the page has no text.
std::string RefusalReason(std::string_view bytes, std::string_view contentType,
                          std::optional<std::string_view> formPage = std::nullopt);

// Whether the page's text says that it is for logged-in users ("log in", "sign in", "members
// only", ...): a page with no form that fits and such words asks for a login.
bool SaysLoginNeeded(std::string_view bytes, std::string_view contentType);

} // namespace brevlon
