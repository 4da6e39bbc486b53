// The listing check and its record (one line per site and version, fields separated by tabs).
#include "sites/ListingCheck.h"

#include "checks/ConnectionChecks.h"
#include "files/FileLock.h"
#include "files/ReadFile.h"
#include "files/WriteFile.h"
#include "forms/FormData.h"
#include "forms/HtmlTree.h"
#include "http/HttpClient.h"
#include "http/Url.h"
#include "ini/SiteListFile.h"
#include "sites/CheckRecord.h"
#include "sites/FormFinder.h"
#include "text/Text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <map>
#include <random>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace brevlon {

namespace {

bool WordByte(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// Where `phrase` (lower case) stands in `text` as a whole phrase, in any letter case; npos
// when nowhere.
std::size_t FindPhrase(std::string_view text, std::string_view phrase) {
    if (phrase.empty()) {
        return std::string_view::npos;
    }
    const std::string lower = LowerAscii(text);
    for (std::size_t at = lower.find(phrase); at != std::string::npos;
         at = lower.find(phrase, at + 1)) {
        const bool before = at == 0 || !WordByte(lower[at - 1]);
        const std::size_t end = at + phrase.size();
        const bool after = end >= lower.size() || !WordByte(lower[end]);
        if (before && after) {
            return at;
        }
    }
    return std::string_view::npos;
}

// `version` in `text` as a version of its own: not a piece of a longer one ("2.4.2" is not in
// "2.4.21" or "12.4.2").
bool HasVersion(std::string_view text, std::string_view version) {
    if (version.empty()) {
        return false;
    }
    for (std::size_t at = text.find(version); at != std::string_view::npos;
         at = text.find(version, at + 1)) {
        const std::size_t end = at + version.size();
        const bool before = at == 0 || (!std::isdigit(static_cast<unsigned char>(text[at - 1])) &&
                                        text[at - 1] != '.');
        const bool after =
            end >= text.size() || (!std::isdigit(static_cast<unsigned char>(text[end])) &&
                                   !(text[end] == '.' && end + 1 < text.size() &&
                                     std::isdigit(static_cast<unsigned char>(text[end + 1]))));
        if (before && after) {
            return true;
        }
    }
    return false;
}

// The first version number in `text` ("2.4.0": digits and dots, two parts at least).
std::string FirstVersion(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])) ||
            (i > 0 && (WordByte(text[i - 1]) || text[i - 1] == '.'))) {
            continue;
        }
        std::size_t end = i;
        int dots = 0;
        while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) ||
                                     (text[end] == '.' && end + 1 < text.size() &&
                                      std::isdigit(static_cast<unsigned char>(text[end + 1]))))) {
            dots += text[end] == '.' ? 1 : 0;
            ++end;
        }
        if (dots > 0) {
            return std::string(text.substr(i, end - i));
        }
        i = end;
    }
    return {};
}

// `text` as links are compared: in lower case, with "-", "_", "+" and "%20" (the ways an address
// writes a blank) and blanks as one blank each.
std::string Folded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        if (c == '%' && text.substr(i, 3) == "%20") {
            c = ' ';
            i += 2;
        } else if (c == '-' || c == '_' || c == '+' || c == '\t' || c == '\n' || c == '\r') {
            c = ' ';
        }
        if (c != ' ' || out.empty() || out.back() != ' ') {
            out += c;
        }
    }
    return out;
}

// `text` folded, with every spelling of `word` in it (as written, or percent-encoded) put as one
// mark: the same link for two queries then reads the same.
std::string Marked(std::string_view text, const std::string& word) {
    std::string out = Folded(text);
    for (const std::string& form : {Folded(word), Folded(QueryValueEncoded(word))}) {
        if (form.empty() || form == " ") {
            continue;
        }
        for (std::size_t at = out.find(form); at != std::string::npos;
             at = out.find(form, at + 1)) {
            out.replace(at, form.size(), "\x01");
        }
    }
    return out;
}

// A link as echoes are compared: its text and address marked for `word`, the values of the
// query's `changing` names left out.
struct MarkedLink {
    std::string Text;
    std::string Place;                                      // the address without its query
    std::vector<std::pair<std::string, std::string>> Query; // its names and values
};

MarkedLink MarkLink(const PageLink& link, const std::string& word) {
    MarkedLink marked{Marked(link.Text, word), Marked(link.Address, word), {}};
    const std::size_t question = marked.Place.find('?');
    if (question == std::string::npos) {
        return marked;
    }
    const std::string query = marked.Place.substr(question + 1);
    marked.Place.erase(question);
    for (std::size_t from = 0; from <= query.size();) {
        const std::size_t end = std::min(query.find('&', from), query.size());
        const std::string pair = query.substr(from, end - from);
        const std::size_t equals = pair.find('=');
        marked.Query.emplace_back(pair.substr(0, equals),
                                  equals == std::string::npos ? "" : pair.substr(equals + 1));
        from = end + 1;
    }
    return marked;
}

// The link's text, address and the names of its query: what two pages' links share when they
// are the same link with other values.
std::string Shape(const MarkedLink& link) {
    std::vector<std::string> names;
    for (const auto& [name, value] : link.Query) {
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    std::string shape = link.Text + '\0' + link.Place;
    for (const std::string& name : names) {
        shape += '\0' + name;
    }
    return shape;
}

std::string EchoKey(const MarkedLink& link, const std::set<std::string>& changing) {
    std::string key = link.Text + '\0' + link.Place;
    for (const auto& [name, value] : link.Query) {
        key += '\0' + name + '=' + (changing.contains(name) ? "" : value);
    }
    return key;
}

// The query names whose values change from one unlikely word's page to another's in the same
// link (a session number, the time): their values tell nothing about the query.
std::set<std::string> ChangingNames(const std::vector<std::vector<MarkedLink>>& pages) {
    using Values = std::map<std::string, std::set<std::string>>;
    std::vector<std::unordered_map<std::string, Values>> shapes(pages.size());
    for (std::size_t p = 0; p < pages.size(); ++p) {
        for (const MarkedLink& link : pages[p]) {
            Values& values = shapes[p][Shape(link)];
            for (const auto& [name, value] : link.Query) {
                values[name].insert(value);
            }
        }
    }
    std::set<std::string> changing;
    for (std::size_t p = 1; p < shapes.size(); ++p) {
        for (const auto& [shape, values] : shapes[p]) {
            const auto first = shapes[0].find(shape);
            if (first == shapes[0].end()) {
                continue;
            }
            for (const auto& [name, seen] : values) {
                const auto other = first->second.find(name);
                if (other != first->second.end() && other->second != seen) {
                    changing.insert(name);
                }
            }
        }
    }
    return changing;
}

// An address as the program's own pages are compared: host without "www.", port unless it is
// the scheme's own, and path without a final slash, in either scheme.
std::string PageKey(std::string_view address) {
    try {
        const Url url = ParseUrl(address, true);
        std::string host = LowerAscii(url.Host);
        if (host.starts_with("www.")) {
            host.erase(0, 4);
        }
        std::string target = html::WithoutFragment(url.Target);
        if (target.size() > 1 && target.back() == '/') {
            target.pop_back();
        }
        const bool usual = url.Port == (url.Secure() ? 443 : 80);
        return host + (usual ? "" : ":" + std::to_string(url.Port)) + target;
    } catch (const std::exception&) {
        return {};
    }
}

// One of `links` goes to a page that the PAD file names: the program's page, its download or
// the PAD file itself.
bool LinksToPadPage(const std::vector<PageLink>& links, const PadValues& values) {
    std::set<std::string> pages;
    for (const char* field : PadPageFields) {
        if (const auto found = values.Fields.find(field); found != values.Fields.end()) {
            pages.insert(PageKey(found->second));
        }
    }
    pages.insert(PageKey(values.PadUrl));
    pages.erase(std::string());
    return std::any_of(links.begin(), links.end(),
                       [&](const PageLink& link) { return pages.contains(PageKey(link.Address)); });
}

// The links of the page at `address`, each with the block it stands in.
std::vector<PageLink> FetchLinks(HttpClient& client, const std::string& address) {
    const std::string bytes =
        SendForPage(client, {"GET", address, "", ""}, {}, "The listing page is larger than 8 MiB");
    return ReadLinks(bytes, client.ContentType(), client.FinalAddress(), true);
}

std::string Field(const PadValues& values, const char* path) {
    const auto found = values.Fields.find(path);
    return found == values.Fields.end() ? std::string() : found->second;
}

} // namespace

std::string ListingAddress(const std::string& listing, const PadValues& values) {
    std::vector<std::pair<std::size_t, std::size_t>> data;
    const std::string filled = FillPlaceholders(listing, values, true, &data);
    std::string out;
    std::size_t done = 0;
    for (const auto& [at, length] : data) {
        out.append(filled, done, at - done);
        out += QueryValueEncoded(std::string_view(filled).substr(at, length));
        done = at + length;
    }
    out.append(filled, done);
    return out;
}

ListingResult JudgeListing(const std::vector<PageLink>& links, const std::vector<EchoPage>& others,
                           const PadValues& values) {
    ListingResult result;
    const std::string name = Field(values, ProgramNameField);
    const std::string version = Field(values, ProgramVersionField);
    // The links that only repeat the query: those an unlikely word's page has too, that word
    // in the name's place and the values that change from page to page left out. Looked up by
    // hash: a listing may hold a hundred thousand links.
    std::vector<std::vector<MarkedLink>> marked;
    for (const EchoPage& other : others) {
        marked.emplace_back();
        for (const PageLink& link : other.Links) {
            marked.back().push_back(MarkLink(link, other.Word));
        }
    }
    const std::set<std::string> changing = ChangingNames(marked);
    std::unordered_set<std::string> echoes;
    for (const std::vector<MarkedLink>& page : marked) {
        for (const MarkedLink& link : page) {
            echoes.insert(EchoKey(link, changing));
        }
    }
    const std::string phrase = LowerAscii(html::Collapsed(name));
    const PageLink* older = nullptr;
    const PageLink* listed = nullptr;
    for (const PageLink& link : links) {
        if (FindPhrase(link.Text, phrase) == std::string::npos ||
            echoes.contains(EchoKey(MarkLink(link, name), changing))) {
            continue;
        }
        // The link's text and what its block says beside it, not what it says of the links
        // beside it: another program's version is no version of this one.
        std::string beside = link.Text + " " + link.Context;
        if (HasVersion(beside, version)) {
            // The current version listed: an older one seen on an earlier link is no version
            // of this listing's.
            result.State = ListingState::Current;
            result.Link = link.Address;
            result.Version.clear();
            return result;
        }
        // The name's own digits ("Tidy Notes 2") are no version.
        for (std::size_t at = FindPhrase(beside, phrase); at != std::string::npos;
             at = FindPhrase(beside, phrase)) {
            beside.replace(at, phrase.size(), " ");
        }
        if (std::string own = FirstVersion(beside); older == nullptr && !own.empty()) {
            older = &link;
            result.Version = std::move(own);
        }
        listed = listed == nullptr ? &link : listed;
    }
    // A link named as the program without a version beside it is a listing only when the page
    // also leads to a page the PAD file names: a site that makes a page of any query has no
    // such link.
    if (older != nullptr) {
        result.State = ListingState::Older;
        result.Link = older->Address;
    } else if (listed != nullptr && LinksToPadPage(links, values)) {
        result.State = ListingState::Listed;
        result.Link = listed->Address;
    } else {
        result.State = ListingState::NotListed;
    }
    return result;
}

ListingResult CheckListing(HttpClient& client, const std::string& listing, const PadValues& values,
                           const std::string& otherWord) {
    try {
        const std::vector<PageLink> links = FetchLinks(client, ListingAddress(listing, values));
        if (listing.find(std::string("<%pad:") + ProgramNameField + "%>") == std::string::npos) {
            return JudgeListing(links, {}, values);
        }
        // Two unlikely words: what changes from one's page to the other's, beside the word,
        // changes from any page to the next. The second is asked for only when the first
        // leaves a listing standing.
        std::string second(otherWord.rbegin(), otherWord.rend());
        second = second == otherWord ? otherWord + "z" : "z" + second;
        std::vector<EchoPage> others;
        ListingResult result;
        for (const std::string& word : {otherWord, second}) {
            PadValues other = values;
            other.Fields[ProgramNameField] = word;
            others.push_back({FetchLinks(client, ListingAddress(listing, other)), word});
            result = JudgeListing(links, others, values);
            if (result.State == ListingState::NotListed) {
                break;
            }
        }
        return result;
    } catch (const std::exception& e) {
        ListingResult result;
        result.State = ListingState::Error;
        result.Error = e.what();
        return result;
    }
}

std::string UnlikelyWord() {
    static constexpr char letters[] = "bcdfghjklmnpqrstvwxz";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    std::string word = "q";
    for (int i = 0; i < 11; ++i) {
        word += letters[pick(random)];
    }
    return word;
}

ListingVerdict RecordListing(ListingRecord& record, const std::string& key,
                             const std::string& version, const ListingResult& result,
                             const std::string& acceptedDay, const std::string& today,
                             int listingDays) {
    const bool older = result.State == ListingState::Older;
    const bool listed =
        result.State == ListingState::Current || result.State == ListingState::Listed;
    ListingHistory& history = record[{key, older ? result.Version : version}];
    if (listed || older) {
        history.Unconfirmed = history.FirstListed.empty();
        if (history.FirstListed.empty()) {
            history.FirstListed = today;
        }
    } else if (result.State == ListingState::NotListed && history.Unconfirmed) {
        // Seen listed once and not since: no day it was listed from.
        history.FirstListed.clear();
        history.Unconfirmed = false;
    }
    ListingVerdict v;
    v.Accepted = !acceptedDay.empty();
    v.Listed = listed;
    switch (result.State) {
    case ListingState::Current:
        v.Line = "Listed (current) since " + history.FirstListed + ": " + result.Link;
        v.Total = "listed";
        break;
    case ListingState::Listed:
        v.Line = "Listed since " + history.FirstListed + ": " + result.Link;
        v.Total = "listed";
        break;
    case ListingState::Older:
        v.Line = "Listed, older version " + result.Version + ": " + result.Link;
        v.Total = "older version";
        break;
    case ListingState::Error:
        v.Line = OneLine(result.Error);
        v.Total = "errors";
        break;
    case ListingState::NotListed:
        if (acceptedDay.empty()) {
            v.Line = "Not submitted here";
            v.Total = "not submitted here";
            break;
        }
        const int days = DaysBetween(acceptedDay, today);
        const std::string ago = std::to_string(days) + (days == 1 ? " day ago" : " days ago");
        if (days > listingDays) {
            v.Line = "Not listed (submitted " + ago + ": probably refused)";
            v.Total = "probably refused";
        } else {
            v.Line = "Not listed yet (submitted " + acceptedDay + ", " + ago + ")";
            v.Total = "not listed yet";
        }
        break;
    }
    history.Checked = today;
    history.Outcome = v.Line;
    history.Link = result.Link;
    return v;
}

const ListingHistory* LatestListing(const ListingRecord& record, const std::string& key) {
    const ListingHistory* latest = nullptr;
    for (auto it = record.lower_bound({key, std::string()});
         it != record.end() && it->first.first == key; ++it) {
        if (latest == nullptr || it->second.Checked >= latest->Checked) {
            latest = &it->second;
        }
    }
    return latest;
}

std::string ListingShort(const std::string& line) {
    if (line.starts_with("Listed, older")) {
        return "yes, older";
    }
    if (line.starts_with("Listed")) {
        return "yes";
    }
    if (line.starts_with("Not listed yet")) {
        return "not yet";
    }
    if (line.starts_with("Not listed (")) {
        return "refused?";
    }
    return {};
}

std::string ListingShown(const ListingHistory& history) {
    const std::string shortly = ListingShort(history.Outcome);
    if (shortly.empty()) {
        return {};
    }
    // A listing shows since when; the rest, when last looked at.
    const std::string& day = shortly.starts_with("yes") && !history.FirstListed.empty()
                                 ? history.FirstListed
                                 : history.Checked;
    return shortly + " (" + day + ")";
}

void AddListings(std::vector<ReportRow>& rows, const SiteList& sites,
                 const std::filesystem::path& results) {
    const ListingRecord record = ReadListings(ListingsFileFor(results));
    if (record.empty()) {
        return;
    }
    for (ReportRow& r : rows) {
        if (r.Row < 1 || r.Row > sites.SiteCount()) {
            continue;
        }
        if (const ListingHistory* history = LatestListing(record, SiteKey(EntryOf(sites, r.Row)))) {
            r.Listed = ListingShown(*history);
            if (r.Listed.starts_with("yes")) {
                r.Listing = history->Link;
            }
        }
    }
}

std::map<std::string, std::string> SitesThatAccepted(const std::filesystem::path& runsDir,
                                                     const std::string& padUrl,
                                                     const std::string& version) {
    // Every record counts, however old: a listing may come long after the acceptance.
    return AcceptedVersion(AcceptancesWithin(runsDir, padUrl, 36500, WallClock::now()), version);
}

ListedProgram ReadListedProgram(const std::string& padUrl, const std::string& proxyServer,
                                const std::string& proxyPort,
                                const std::vector<std::string>& listings) {
    FetchedPad fetched;
    PadCheckOptions check;
    fetched.FetchWith(check);
    PadUrlExists(padUrl, proxyServer, proxyPort, proxyServer.empty() ? 0 : 1, check);
    std::string fields =
        std::string("<%pad:") + ProgramNameField + "%><%pad:" + ProgramVersionField + "%>";
    for (const char* field : PadPageFields) {
        fields += std::string("<%pad:") + field + "%>";
    }
    std::vector<std::string> templates{fields};
    templates.insert(templates.end(), listings.begin(), listings.end());
    ListedProgram program;
    program.Values = PadValuesFor(templates, padUrl, fetched);
    program.Name = Field(*program.Values, ProgramNameField);
    program.Version = Field(*program.Values, ProgramVersionField);
    if (!program.Values->Unavailable.empty()) {
        program.Error =
            "the program's name cannot be read from " + padUrl + ": " + program.Values->Unavailable;
    } else if (program.Name.empty()) {
        program.Error = "the PAD file at " + padUrl + " names no program";
    }
    return program;
}

ListingRecord ReadListings(const std::filesystem::path& file) {
    ListingRecord record;
    ForEachLine(ReadKeptFile(file), [&record](std::string_view line) {
        std::vector<std::string> fields;
        std::size_t from = 0;
        for (std::size_t tab = line.find('\t'); tab != std::string_view::npos;
             tab = line.find('\t', from)) {
            fields.emplace_back(line.substr(from, tab - from));
            from = tab + 1;
        }
        fields.emplace_back(line.substr(from));
        if (fields.size() != 6 && !(fields.size() == 7 && fields[6] == "unconfirmed")) {
            return;
        }
        record[{fields[0], fields[1]}] = {fields[2], fields[3], fields[4], fields[5],
                                          fields.size() == 7};
    });
    return record;
}

void WriteListings(const std::filesystem::path& file, const ListingRecord& record) {
    std::filesystem::create_directories(file.parent_path());
    std::string text;
    for (const auto& [key, history] : record) {
        text += TsvField(key.first) + '\t' + TsvField(key.second) + '\t' +
                TsvField(history.FirstListed) + '\t' + TsvField(history.Checked) + '\t' +
                TsvField(history.Outcome) + '\t' + TsvField(history.Link) +
                (history.Unconfirmed ? "\tunconfirmed\n" : "\n");
    }
    WriteWholeFile(file, text);
}

void MergeListings(const std::filesystem::path& file, const ListingRecord& record,
                   const std::set<std::string>& checked) {
    std::filesystem::create_directories(file.parent_path());
    const FileLock lock(file);
    ListingRecord merged = ReadListings(file);
    for (const auto& [key, history] : record) {
        if (!checked.contains(key.first)) {
            continue;
        }
        ListingHistory& kept = merged[key];
        const std::string earlier = kept.FirstListed;
        kept = history;
        if (!earlier.empty() && (kept.FirstListed.empty() || earlier < kept.FirstListed)) {
            kept.FirstListed = earlier;
        }
    }
    WriteListings(file, merged);
}

std::filesystem::path ListingsFileFor(const std::filesystem::path& results) {
    return results.parent_path() / "listings.tsv";
}

int DaysBetween(const std::string& from, const std::string& to) {
    const auto parse = [](const std::string& day, std::time_t& when) {
        std::tm tm{};
        char end = 0;
        if (std::sscanf(day.c_str(), "%4d-%2d-%2d%c", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &end) !=
            3) {
            return false;
        }
        tm.tm_year -= 1900;
        tm.tm_mon -= 1;
        tm.tm_hour = 12; // noon: a day is a day across a change of clocks
        when = timegm(&tm);
        return when != static_cast<std::time_t>(-1);
    };
    std::time_t a = 0;
    std::time_t b = 0;
    if (!parse(from, a) || !parse(to, b)) {
        return 0;
    }
    return static_cast<int>((b - a) / 86400);
}

} // namespace brevlon
