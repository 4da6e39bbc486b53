// Finding a site's success text in an answer as a person reads the page, and the wildcard a
// text may hold for the numbers a site gives each submission.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brevlon {

// Stands in a success text for any run of characters within a line of the page ("OK <%any%>
// indexed"), for the numbers a site gives each submission.
inline constexpr std::string_view AnyText = "<%any%>";

// Whether `answer` (sent with `contentType`, which may be empty) shows `successText`: in its
// bytes as the site sent them, or in its text as a person reads it (decoded by its charset,
// entities resolved, blanks collapsed). The text's blanks match any blanks, a line break too;
// AnyText matches any run of characters within a line. A text that is not UTF-8 is read as
// Latin-1, as a list saved by an editor of that kind holds it.
bool ShowsSuccessText(std::string_view answer, std::string_view contentType,
                      std::string_view successText);

// The success text's literal pieces between wildcards, as UTF-8 with blanks collapsed and
// trimmed.
std::vector<std::string> SuccessTextPieces(std::string_view successText);

// `text` as the list keeps it: its blanks (line breaks too) collapsed to one and trimmed.
std::string StoredSuccessText(std::string_view text);

// The first run of digits in `text` (outside AnyText) that looks like a number a site gives
// each submission (a ticket, an id, a count: three digits or more); empty when none.
std::string ChangingNumber(std::string_view text);

// `text` with each such number written as AnyText.
std::string WithWildcards(std::string_view text);

} // namespace brevlon
