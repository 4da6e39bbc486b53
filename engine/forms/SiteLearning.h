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
    // The boxes by which the site asks its author to agree to its terms: the field as a pair
    // for the entry's parameters, and the site's own words ("I have read and accept the Terms
    // of Service"). Never ticked unasked: the author adds the pair to agree.
    struct Agreement {
        std::string Pair;  // name=value
        std::string Words; // the box's label, else its name
    };
    std::vector<Agreement> Agreements;
    // The choices the PAD file fills each run ("category" for the field "cat_id"), by name.
    std::vector<std::pair<std::string, std::string>> Fitted;
    std::string NeedsPerson; // why a person must complete it, or empty
    // The site's search for the program's name, from its search form, to check later whether
    // it lists the program; empty when none was found.
    std::string Listing;
};

// The address of a search for the program's name made with `page`'s search form: a GET form
// with one field to type into, named or labelled like search (s, q, query, keyword, term), its
// hidden fields as they are. Empty when the page has no such form.
std::string SearchListing(const HtmlPage& page);

// The boxes of `form` that ask its author to agree to the site's terms ("I accept the Terms of
// Service", "Ich akzeptiere die Nutzungsbedingungen"), which only the author may tick.
std::vector<LearnedSite::Agreement> Agreements(const HtmlForm& form);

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
