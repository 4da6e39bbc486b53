// The search goes best first over the links seen so far, so that a strongly named link two pages
// deep is read before a weak one on the first page; each page is read once.
#include "sites/FormFinder.h"

#include "forms/FormData.h"
#include "forms/HtmlTree.h"
#include "forms/PageText.h"
#include "http/HttpClient.h"
#include "http/PublicSuffix.h"
#include "http/Url.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>

namespace brevlon {

namespace {

// Words that make a link a candidate, and how much each counts: English, and the words sites
// in German, French, Spanish, Italian, Portuguese, Russian and Polish use for the same (lower
// case, as Words makes them).
const std::map<std::string, int, std::less<>> kActionWords = {
    {"submit", 3},
    {"submission", 3},
    {"submissions", 3},
    {"add", 2},
    {"upload", 2},
    {"publish", 2},
    {"suggest", 2},
    {"register", 1},
    {"developer", 2},
    {"developers", 2},
    {"author", 2},
    {"authors", 2},
    {"vendor", 1},
    {"vendors", 1},
    // German
    {"eintragen", 3},
    {"einreichen", 3},
    {"anmelden", 2},
    {"hinzufügen", 2},
    {"hochladen", 2},
    {"veröffentlichen", 2},
    {"entwickler", 2},
    {"autoren", 2},
    // French
    {"soumettre", 3},
    {"proposer", 3},
    {"ajouter", 2},
    {"publier", 2},
    {"déposer", 2},
    {"développeurs", 2},
    {"auteurs", 2},
    // Spanish, Portuguese
    {"enviar", 3},
    {"añadir", 2},
    {"agregar", 2},
    {"subir", 2},
    {"publicar", 2},
    {"submeter", 3},
    {"adicionar", 2},
    {"desarrolladores", 2},
    {"desenvolvedores", 2},
    {"autores", 2},
    // Italian
    {"inviare", 3},
    {"invia", 3},
    {"segnala", 2},
    {"aggiungi", 2},
    {"aggiungere", 2},
    {"pubblica", 2},
    {"sviluppatori", 2},
    {"autori", 2},
    // Russian
    {"добавить", 3},
    {"отправить", 3},
    {"разместить", 2},
    {"разработчикам", 2},
    {"разработчиков", 2},
    {"авторам", 2},
    // Polish
    {"dodaj", 3},
    {"zgłoś", 3},
    {"prześlij", 3},
    {"dodać", 2},
    {"autorzy", 2},
};
// Words that raise a candidate.
const std::map<std::string, int, std::less<>> kSubjectWords = {
    {"software", 1},       {"program", 1},     {"programs", 1},     {"app", 1},
    {"apps", 1},           {"application", 1}, {"applications", 1}, {"file", 1},
    {"files", 1},          {"pad", 3},         {"xml", 1},          {"listing", 1},
    {"product", 1},        {"products", 1},    {"programm", 1},     {"programme", 1},
    {"anwendung", 1},      {"logiciel", 1},    {"logiciels", 1},    {"programa", 1},
    {"programas", 1},      {"programma", 1},   {"programmi", 1},    {"программу", 1},
    {"программа", 1},      {"программы", 1},   {"программ", 1},     {"софт", 1},
    {"oprogramowanie", 1}, {"aplikację", 1},
};

// The lower case of the letter `code` (a code point) for the scripts of those words: Latin-1's
// capitals and Cyrillic's; any other is itself.
char32_t LowerLetter(char32_t code) {
    if ((code >= 0xC0 && code <= 0xDE && code != 0xD7) || (code >= 0x410 && code <= 0x42F)) {
        return code + 0x20;
    }
    if (code >= 0x400 && code <= 0x40F) {
        return code + 0x50;
    }
    return code;
}

// Appends the two-byte UTF-8 letter `lead`, `trail` to `word` in lower case.
void AppendLower(std::string& word, unsigned char lead, unsigned char trail) {
    const char32_t code = LowerLetter((char32_t(lead & 0x1F) << 6) | (trail & 0x3F));
    word += static_cast<char>(0xC0 | (code >> 6));
    word += static_cast<char>(0x80 | (code & 0x3F));
}

std::set<std::string> Words(std::string_view text) {
    std::set<std::string> words;
    std::string word;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (std::isalnum(c) != 0) {
            word += static_cast<char>(std::tolower(c));
        } else if ((c & 0xE0) == 0xC0 && i + 1 < text.size()) {
            // A letter of two bytes (accented Latin, Cyrillic, Polish): part of the word.
            AppendLower(word, c, static_cast<unsigned char>(text[i + 1]));
            ++i;
        } else if (c >= 0x80) {
            word += static_cast<char>(c); // longer characters are kept as they are
        } else if (!word.empty()) {
            words.insert(std::move(word));
            word.clear();
        }
    }
    if (!word.empty()) {
        words.insert(std::move(word));
    }
    return words;
}

// The address's path and query, which is how a page of the site is named to the user.
std::string Target(const std::string& address) {
    try {
        return ParseUrl(address, true).Target;
    } catch (const std::exception&) {
        return address;
    }
}

std::string Host(const std::string& address) {
    try {
        return ParseUrl(address, true).Host;
    } catch (const std::exception&) {
        return {};
    }
}

std::string Shortened(std::string text, std::size_t most) {
    if (text.size() > most) {
        std::size_t cut = most;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
            --cut; // not inside a UTF-8 character
        }
        text = text.substr(0, cut) + "...";
    }
    return text;
}

// A page as the user knows it: the link's text, else its title, else its address's path.
std::string LinkName(const PageLink& link) {
    return !link.Text.empty()    ? Shortened(link.Text, 40)
           : !link.Title.empty() ? Shortened(link.Title, 40)
                                 : Target(link.Address);
}

// What a page that holds no fitting form lacks, in a word or two.
std::string Lack(const HtmlPage& page, std::string_view bytes, std::string_view contentType,
                 const std::string& error) {
    if (page.HasPassword || SaysLoginNeeded(bytes, contentType)) {
        return "login";
    }
    if (error.find("holds no form") != std::string::npos) {
        return "no form";
    }
    if (error.find("sent by a script") != std::string::npos) {
        return "form sent by a script";
    }
    if (error.starts_with("The page's form")) {
        return "t" + error.substr(1); // "the page's forms are a comment form and a search form"
    }
    return "no address field";
}

// A page whose links are candidates, shared by all of them.
struct LinkedFrom {
    std::vector<std::string> Path; // to the page
    std::string Address;           // the page's address, sent as the referrer
};

struct Candidate {
    PageLink Link;
    int Score = 0;
    std::shared_ptr<const LinkedFrom> From;
    int Order = 0; // the order links were seen in
};

// Best first: the higher score, then the shallower page, then the earlier link.
bool Later(const Candidate& a, const Candidate& b) {
    if (a.Score != b.Score) {
        return a.Score < b.Score;
    }
    if (a.From->Path.size() != b.From->Path.size()) {
        return a.From->Path.size() > b.From->Path.size();
    }
    return a.Order > b.Order;
}

// The best candidates seen so far, at most MaxCandidates of them: a site whose pages hold tens
// of thousands of links that all name a submission cannot fill the memory with them, and no
// more than a few dozen of them are ever read.
class Candidates {
public:
    static constexpr std::size_t MaxCandidates = 200;

    bool Empty() const { return heap_.empty(); }

    void Add(Candidate candidate) {
        heap_.push_back(std::move(candidate));
        std::push_heap(heap_.begin(), heap_.end(), Later);
        if (heap_.size() >= 2 * MaxCandidates) {
            // Keeps the best half; the order among them is kept by Later, as before.
            std::nth_element(heap_.begin(), heap_.begin() + MaxCandidates, heap_.end(),
                             [](const Candidate& a, const Candidate& b) { return Later(b, a); });
            heap_.erase(heap_.begin() + MaxCandidates, heap_.end());
            std::make_heap(heap_.begin(), heap_.end(), Later);
        }
    }

    Candidate TakeBest() {
        std::pop_heap(heap_.begin(), heap_.end(), Later);
        Candidate best = std::move(heap_.back());
        heap_.pop_back();
        return best;
    }

private:
    std::vector<Candidate> heap_;
};

} // namespace

namespace {

// The elements that hold one item of a list: a link's text goes with the link only as far as
// the item it stands in. A heading or a table cell is part of its item, not one of its own.
constexpr GumboTag kItems[] = {GUMBO_TAG_LI,      GUMBO_TAG_TR,      GUMBO_TAG_P,   GUMBO_TAG_DIV,
                               GUMBO_TAG_ARTICLE, GUMBO_TAG_SECTION, GUMBO_TAG_BODY};

bool IsItem(const GumboNode* node) {
    return node->type == GUMBO_NODE_ELEMENT &&
           std::find(std::begin(kItems), std::end(kItems), node->v.element.tag) != std::end(kItems);
}

bool IsLink(const GumboNode* node) {
    return html::IsElement(node, GUMBO_TAG_A) || html::IsElement(node, GUMBO_TAG_AREA);
}

// The most of an item's text that goes with one of its links, on either side of it.
constexpr std::size_t MostBeside = 150;

// Appends `text` to `to` with its blanks collapsed, up to MostBeside bytes that are not blanks.
void AppendBeside(std::string& to, std::size_t& visible, std::string_view text) {
    for (const char c : text) {
        if (visible > MostBeside) {
            return;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            if (!to.empty() && to.back() != ' ') {
                to += ' ';
            }
            continue;
        }
        to += c;
        ++visible;
    }
}

// What the page says beside each of its links, read in one walk over the page: the text after
// a link up to the next link or the end of the item it stands in (list item, table row,
// paragraph, division), and the text before it when it is the first link of its item. So
// "<a>Tidy Notes</a> 2.4 <a>Other</a> 3.1" gives Tidy Notes "2.4", and "<tr><td><a>Tidy
// Notes</a></td><td>2.4</td></tr>" gives it "2.4" too; a listing of a hundred thousand links
// in one item is walked once, not once for each of them.
std::unordered_map<const GumboNode*, std::string> TextsBeside(const GumboNode* root) {
    std::unordered_map<const GumboNode*, std::string> beside;
    struct Open {
        const GumboNode* Item;
        bool HadLink = false;
    };
    std::vector<Open> items;
    const GumboNode* last = nullptr; // the link whose item the walk is still in
    std::size_t lastItems = 0;       // how many items were open at that link
    std::string recent;              // the text since the last link or item's edge
    std::size_t recentVisible = 0;
    std::size_t lastVisible = 0;
    const auto fresh = [&] {
        recent.clear();
        recentVisible = 0;
    };
    html::EachNode(
        root,
        [&](const GumboNode* node) {
            if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
                node->type == GUMBO_NODE_CDATA) {
                if (last != nullptr) {
                    AppendBeside(beside[last], lastVisible, node->v.text.text);
                }
                AppendBeside(recent, recentVisible, node->v.text.text);
                return false;
            }
            if (IsLink(node)) {
                if (!items.empty() && !items.back().HadLink) {
                    beside[node] = recent;
                }
                if (!items.empty()) {
                    items.back().HadLink = true;
                }
                last = node;
                lastItems = items.size();
                lastVisible = recentVisible = 0;
                fresh();
                return false;
            }
            if (IsItem(node)) {
                items.push_back({node});
                fresh();
            }
            return !html::IsElement(node, GUMBO_TAG_SCRIPT) &&
                   !html::IsElement(node, GUMBO_TAG_STYLE);
        },
        [&](const GumboNode* node) {
            if (!items.empty() && items.back().Item == node) {
                items.pop_back();
                if (items.size() < lastItems) {
                    last = nullptr; // its item ends
                }
                fresh();
            }
        });
    for (auto& [link, text] : beside) {
        text = Shortened(html::Collapsed(text), 2 * MostBeside);
    }
    return beside;
}

} // namespace

std::vector<PageLink> ReadLinks(std::string_view bytes, std::string_view contentType,
                                std::string_view address, bool withContext) {
    const html::DecodedPage decoded = html::Decode(bytes, contentType);
    const GumboNode* root = decoded.Tree->Root();
    Url base;
    try {
        base = ParseUrl(html::BaseOf(root, std::string(address)), true);
    } catch (const std::exception&) {
        return {};
    }
    std::vector<PageLink> links;
    std::unordered_map<std::string, std::size_t> seen;
    const auto beside =
        withContext ? TextsBeside(root) : std::unordered_map<const GumboNode*, std::string>();
    html::EachElement(root, [&](const GumboNode* node) {
        if (!html::IsElement(node, GUMBO_TAG_A) && !html::IsElement(node, GUMBO_TAG_AREA)) {
            return html::Next::Descend;
        }
        const std::string href = html::AddressAttribute(node, "href");
        if (href.empty() || href.front() == '#') {
            return html::Next::Skip;
        }
        PageLink link;
        try {
            link.Address = html::WithoutFragment(RedirectTarget(base, href));
        } catch (const std::exception&) {
            return html::Next::Skip; // mailto:, javascript: and the like
        }
        link.Text = html::Collapsed(html::TextOf(node));
        if (link.Text.empty()) {
            link.Text = html::Collapsed(html::Attribute(node, "alt")); // an area
            html::EachElement(node, [&](const GumboNode* inner) {
                if (!link.Text.empty()) {
                    return html::Next::Stop;
                }
                if (html::IsElement(inner, GUMBO_TAG_IMG)) {
                    link.Text = html::Collapsed(html::Attribute(inner, "alt"));
                }
                return html::Next::Descend;
            });
        }
        link.Text = Shortened(std::move(link.Text), 200);
        if (withContext) {
            if (const auto found = beside.find(node); found != beside.end()) {
                link.Context = found->second;
            }
        }
        link.Title = Shortened(html::Collapsed(std::string(html::Attribute(node, "title")) + " " +
                                               std::string(html::Attribute(node, "aria-label"))),
                               200);
        if (const auto earlier = seen.find(link.Address); earlier != seen.end()) {
            PageLink& first = links[earlier->second];
            if (first.Text.empty()) {
                first.Text = link.Text; // an image link without words first, its text later
            }
            return html::Next::Skip;
        }
        seen.emplace(link.Address, links.size());
        links.push_back(std::move(link));
        return html::Next::Skip;
    });
    return links;
}

int SubmissionScore(const PageLink& link) {
    const std::set<std::string> text = Words(link.Text + " " + link.Title);
    const std::set<std::string> address = Words(Target(link.Address));
    const auto count = [&](const std::map<std::string, int, std::less<>>& words) {
        int score = 0;
        for (const auto& [word, weight] : words) {
            if (text.contains(word)) {
                score += 2 * weight;
            } else if (address.contains(word)) {
                score += weight;
            }
        }
        return score;
    };
    const int action = count(kActionWords);
    return action == 0 ? 0 : action + count(kSubjectWords);
}

std::string PathText(const std::vector<std::string>& path) {
    std::string text;
    for (const std::string& step : path) {
        text += (text.empty() ? "" : " \xE2\x86\x92 ") + step;
    }
    return text;
}

namespace {

// Why no page had a fitting form: the first page's `lack`, else the pages `checked`, and why the
// search `stopped` before it ran out of links (empty: it did not).
std::string WhyNoForm(const std::string& lack, int linksOnFirst,
                      const std::vector<std::string>& checked, const std::string& stopped) {
    if (checked.size() == 1 && stopped.empty()) {
        return "no form for a PAD address on the page (" + lack +
               "), and no link to a submission page among its " + std::to_string(linksOnFirst) +
               " links";
    }
    std::string why = "no form for a PAD address on " + std::to_string(checked.size()) +
                      (checked.size() == 1 ? " page" : " pages") + " of the site; checked:";
    for (std::size_t i = 0; i < checked.size(); ++i) {
        why += (i == 0 ? " " : ", ") + checked[i];
    }
    return why + stopped;
}

} // namespace

FoundForm FindSubmissionForm(HttpClient& client, const std::string& address, int maxPages) {
    const auto started = std::chrono::steady_clock::now();
    FoundForm found;
    std::set<std::string> read{html::WithoutFragment(address)};
    // Reads one page; a form that fits ends the search.
    const auto tryPage = [&](const std::string& page, const std::string& referer, HtmlPage& into,
                             std::string& bytes, std::string& type, std::string& lack) {
        ++found.Fetched;
        bytes = SendForPage(client, {"GET", page, "", ""}, referer);
        type = client.ContentType();
        into = ReadHtmlPage(bytes, type, client.FinalAddress());
        read.insert(into.Address);
        try {
            return std::optional<LearnedSite>(LearnSite(into));
        } catch (const std::exception& e) {
            lack = Lack(into, bytes, type, e.what());
            return std::optional<LearnedSite>();
        }
    };

    std::string lack;
    found.Site = tryPage(address, "", found.Page, found.Bytes, found.ContentType, lack);
    // The site's search, from the form page, else from the page the search started on.
    const std::string firstSearch = SearchListing(found.Page);
    const auto withSearch = [&](FoundForm& result) -> FoundForm& {
        if (result.Site && result.Site->Listing.empty()) {
            result.Site->Listing = firstSearch;
        }
        return result;
    };
    const std::string first = Target(found.Page.Address);
    found.SiteName = found.Page.Title;
    found.Path.push_back(
        first == "/" ? "Home" : Shortened(found.Page.Title.empty() ? first : found.Page.Title, 40));
    if (found.Site) {
        return withSearch(found);
    }
    found.AsksForLogin = lack == "login";
    const std::string site = Host(found.Page.Address);

    Candidates queue;
    int order = 0;
    int linksSeen = 0;
    const auto addLinks = [&](std::string_view bytes, std::string_view type,
                              const std::string& from, const std::vector<std::string>& path) {
        std::vector<PageLink> links;
        try {
            links = ReadLinks(bytes, type, from);
        } catch (const std::exception&) {
            return; // a page too large to read for its links
        }
        const auto page = std::make_shared<const LinkedFrom>(LinkedFrom{path, from});
        for (PageLink& link : links) {
            ++linksSeen;
            const int score = SubmissionScore(link);
            if (score == 0 || read.contains(link.Address) || !SameSite(Host(link.Address), site)) {
                continue;
            }
            queue.Add({std::move(link), score, page, order++});
        }
    };
    addLinks(found.Bytes, found.ContentType, found.Page.Address, found.Path);
    const int linksOnFirst = linksSeen;

    std::vector<std::string> checked{Target(found.Page.Address) + " (" + lack + ")"};
    const auto reading = LearningTimeouts * client.Options().ReadTimeout;
    std::string stopped;
    while (!queue.Empty() && found.Fetched < maxPages) {
        if (std::chrono::steady_clock::now() - started >= reading) {
            stopped =
                " (stopped after " +
                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(reading).count()) +
                " s: the site's pages came too slowly)";
            break;
        }
        Candidate next = queue.TakeBest();
        if (read.contains(next.Link.Address)) {
            continue; // reached by another link meanwhile
        }
        read.insert(next.Link.Address);
        std::vector<std::string> path = next.From->Path;
        path.push_back(LinkName(next.Link));
        HtmlPage page;
        std::string bytes;
        std::string type;
        std::string pageLack;
        std::optional<LearnedSite> learned;
        try {
            learned = tryPage(next.Link.Address, next.From->Address, page, bytes, type, pageLack);
        } catch (const std::exception& e) {
            checked.push_back(Target(next.Link.Address) + " (" + Shortened(e.what(), 60) + ")");
            continue;
        }
        if (!SameSite(Host(page.Address), site)) {
            checked.push_back(Target(next.Link.Address) + " (leads to another site)");
            continue;
        }
        if (learned) {
            learned->Listing = SearchListing(page);
            found.Site = std::move(learned);
            found.Page = std::move(page);
            found.Bytes = std::move(bytes);
            found.ContentType = std::move(type);
            found.Path = std::move(path);
            found.AsksForLogin = false;
            return withSearch(found);
        }
        checked.push_back(Target(page.Address) + " (" + pageLack + ")");
        addLinks(bytes, type, page.Address, path);
    }

    if (stopped.empty() && !queue.Empty() && checked.size() > 1) {
        stopped = " (stopped after " + std::to_string(maxPages) + " pages)";
    }
    found.Why = WhyNoForm(lack, linksOnFirst, checked, stopped);
    return found;
}

} // namespace brevlon
