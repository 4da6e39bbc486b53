// The listing check and its record (one line per site and version, fields separated by tabs).
#include "sites/ListingCheck.h"

#include "checks/ConnectionChecks.h"
#include "files/ReadFile.h"
#include "files/WriteFile.h"
#include "forms/FormData.h"
#include "forms/HtmlTree.h"
#include "http/HttpClient.h"
#include "ini/SiteListFile.h"
#include "sites/CheckRecord.h"
#include "sites/FormFinder.h"
#include "text/Text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <random>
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

// `text` with every spelling of `word` (as written, percent-encoded with %20 or + for blanks)
// put as one mark, in lower case: the same link for two queries then reads the same.
std::string Marked(std::string text, const std::string& word) {
    text = LowerAscii(text);
    std::vector<std::string> forms{LowerAscii(word)};
    const std::string encoded = QueryValueEncoded(word);
    forms.push_back(LowerAscii(encoded));
    std::string plus = encoded;
    for (std::size_t at = plus.find("%20"); at != std::string::npos; at = plus.find("%20", at)) {
        plus.replace(at, 3, "+");
    }
    forms.push_back(LowerAscii(plus));
    for (const std::string& form : forms) {
        if (form.empty()) {
            continue;
        }
        for (std::size_t at = text.find(form); at != std::string::npos;
             at = text.find(form, at + 1)) {
            text.replace(at, form.size(), "\x01");
        }
    }
    return text;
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
    // in the name's place. Looked up by hash: a listing may hold a hundred thousand links.
    std::unordered_set<std::string> echoes;
    const auto key = [](std::string text, const std::string& address) {
        text += '\0';
        text += address;
        return text;
    };
    for (const EchoPage& other : others) {
        for (const PageLink& link : other.Links) {
            echoes.insert(key(Marked(link.Text, other.Word), Marked(link.Address, other.Word)));
        }
    }
    const std::string phrase = LowerAscii(html::Collapsed(name));
    const PageLink* found = nullptr;
    for (const PageLink& link : links) {
        if (FindPhrase(link.Text, phrase) == std::string::npos ||
            echoes.contains(key(Marked(link.Text, name), Marked(link.Address, name)))) {
            continue;
        }
        if (HasVersion(link.Text + " " + link.Context, version)) {
            result.State = ListingState::Current;
            result.Link = link.Address;
            return result;
        }
        if (found == nullptr) {
            found = &link;
        }
    }
    if (found == nullptr) {
        result.State = ListingState::NotListed;
        return result;
    }
    result.Link = found->Address;
    // The name's own digits ("Tidy Notes 2") are no version.
    std::string around = found->Text + " " + found->Context;
    for (std::size_t at = FindPhrase(around, phrase); at != std::string::npos;
         at = FindPhrase(around, phrase)) {
        around.replace(at, phrase.size(), " ");
    }
    result.Version = FirstVersion(around);
    result.State = result.Version.empty() ? ListingState::Listed : ListingState::Older;
    return result;
}

ListingResult CheckListing(HttpClient& client, const std::string& listing, const PadValues& values,
                           const std::string& otherWord) {
    try {
        const std::vector<PageLink> links = FetchLinks(client, ListingAddress(listing, values));
        std::vector<EchoPage> others;
        if (listing.find(std::string("<%pad:") + ProgramNameField + "%>") != std::string::npos) {
            PadValues other = values;
            other.Fields[ProgramNameField] = otherWord;
            others.push_back({FetchLinks(client, ListingAddress(listing, other)), otherWord});
        }
        return JudgeListing(links, others, values);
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
    if ((listed || older) && history.FirstListed.empty()) {
        history.FirstListed = today;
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
    std::vector<std::string> templates{std::string("<%pad:") + ProgramNameField +
                                       "%><%pad:" + ProgramVersionField + "%>"};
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
        if (fields.size() != 6) {
            return;
        }
        record[{fields[0], fields[1]}] = {fields[2], fields[3], fields[4], fields[5]};
    });
    return record;
}

void WriteListings(const std::filesystem::path& file, const ListingRecord& record) {
    std::filesystem::create_directories(file.parent_path());
    std::string text;
    for (const auto& [key, history] : record) {
        text += TsvField(key.first) + '\t' + TsvField(key.second) + '\t' +
                TsvField(history.FirstListed) + '\t' + TsvField(history.Checked) + '\t' +
                TsvField(history.Outcome) + '\t' + TsvField(history.Link) + '\n';
    }
    WriteWholeFile(file, text);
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
