// Learning a site from its form page: the form meant for a PAD address, and a site entry that
// fills it in.
#pragma once

#include "forms/HtmlPage.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevlon {

struct LearnedSite {
    std::string Url;        // the site's root
    std::string Form;       // the form page
    std::string Submit;     // where the form is sent
    std::string Parameters; // the PAD field as <%padurl%>, recognised fields as placeholders
    std::vector<std::string> Unfilled; // text fields it could not fill, by name
    // Fields the page requires (or text boxes) that the entry leaves empty, by name: the site
    // refuses a submission without them.
    std::vector<std::string> MustFill;
    std::string NeedsPerson; // why a person must complete it, or empty
    // The site's search for the program's name, from its search form, to check later whether
    // it lists the program; empty when none was found.
    std::string Listing;
};

// The address of a search for the program's name made with `page`'s search form: a GET form
// with one field to type into, named or labelled like search (s, q, query, keyword, term), its
// hidden fields as they are. Empty when the page has no such form.
std::string SearchListing(const HtmlPage& page);

// The form of `page` meant for a PAD address: the one with a field whose name, id, label or
// placeholder mentions pad, xml or url, preferring the most such hints; a form only a script
// sends is passed over. Raises std::runtime_error when no form has such a field.
LearnedSite LearnSite(const HtmlPage& page);

// The index of the form LearnSite chose, for sending it.
std::size_t LearnedFormIndex(const HtmlPage& page);

// A page's text as a comment line shows it: control bytes (a line break would end the comment
// and start a line of the list) written as escapes.
std::string CommentSafe(std::string_view text);

// The entry as sites.ini lines for site number `n`, with comments for what is left to the user.
// `success` empty leaves site<n>succes empty, with a comment saying it must be set.
std::string EntryText(const LearnedSite& site, int n, const std::string& success);

} // namespace brevlon
