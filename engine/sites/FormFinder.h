// Finding a site's submission form from any page of it: the page itself when a form on it fits,
// else the pages of the same site that its links suggest, best first, one at a time. Pages are
// only read: nothing is posted and the PAD address is never sent.
#pragma once

#include "forms/HtmlPage.h"
#include "forms/SiteLearning.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevlon {

class HttpClient;

struct PageLink {
    std::string Address; // resolved against the page's base, without its fragment
    std::string Text;    // what the link shows: its text, else its image's alt text
    std::string Title;   // its title (or aria-label) attribute
    // With ReadLinks' `withContext`: what the item it stands in (its list item, table row,
    // paragraph, division) says beside it: the text after it up to the next link or the item's
    // end, and the text before it when it is the item's first link; blanks collapsed, 300
    // characters at most.
    std::string Context;
};

// The page's links to http and https addresses, in page order, each address once.
std::vector<PageLink> ReadLinks(std::string_view bytes, std::string_view contentType,
                                std::string_view address, bool withContext = false);

// How strongly a link suggests the page where authors submit a program, from its text, title
// and address: 0 when nothing in it does ("submit", "add", "upload", "publish", "suggest",
// "register", "developers", "authors" make it a candidate; "software", "program", "app",
// "file", "PAD", "listing" beside them raise it).
int SubmissionScore(const PageLink& link);

struct FoundForm {
    std::optional<LearnedSite> Site; // the form that fits; none when no page had one
    HtmlPage Page;                   // the page it is on (when none: the first page)
    std::string Bytes;               // that page as it came
    std::string ContentType;
    // The pages from the first to the chosen one: the first page's name, then the texts of
    // the links followed ("Home", "Developers", "Submit PAD").
    std::vector<std::string> Path;
    // The first page's title: the site's name, as it calls itself.
    std::string SiteName;
    // No form fits: why, with the pages looked at and what each lacked.
    std::string Why;
    // The first page asked for a login (a login form, or words that say one is needed).
    bool AsksForLogin = false;
    int Fetched = 0; // pages fetched
};

// The most pages read while looking for one site's submission form.
inline constexpr int MaxPagesPerSite = 20;

// A site's pages are begun for at most this many of the client's read time-outs after its
// first page was asked for; the page then being read keeps its own limit for a whole answer, so
// that learning a site ends within a few time-outs however slowly its pages come.
inline constexpr int LearningTimeouts = 2;

// Reads `address` with `client` and, when no form on it fits, follows its links on the same
// site (the same registrable domain) that suggest a submission page, best first, reading at
// most `maxPages` pages in all, within LearningTimeouts; stops at the first page whose form
// fits. Raises the client's error when the first page cannot be read.
FoundForm FindSubmissionForm(HttpClient& client, const std::string& address,
                             int maxPages = MaxPagesPerSite);

// "Home → Developers → Submit PAD".
std::string PathText(const std::vector<std::string>& path);

} // namespace brevlon
