// Whether a download site lists the program: its listing page (usually its search for the
// program's name) read once for the name and once for a word that cannot exist, so that links
// that only repeat the query ("RSS feed for 'Tidy Notes'") are told from a real listing.
#pragma once

#include "ini/SiteList.h"
#include "pad/PadValues.h"
#include "run/RunHistory.h"
#include "sites/FormFinder.h"

#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace brevlon {

class HttpClient;

// The PAD file's field that names the program.
inline constexpr const char* ProgramNameField = "Program_Info/Program_Name";
inline constexpr const char* ProgramVersionField = "Program_Info/Program_Version";
// The fields that name the program's own pages: a listing that leads to one of them (or to the
// PAD file) lists the program even when it shows no version.
inline constexpr const char* PadPageFields[] = {
    "Web_Info/Application_URLs/Application_Info_URL",
    "Web_Info/Download_URLs/Primary_Download_URL",
    "Web_Info/Application_URLs/Application_XML_File_URL",
};

enum class ListingState {
    Current,   // a link to the program with the version announced
    Listed,    // a link to the program, no version beside it
    Older,     // a link to the program with another version
    NotListed, // no link to the program
    Error,     // the page could not be read
};

struct ListingResult {
    ListingState State = ListingState::Error;
    std::string Link;    // the listing's own address (Current, Listed, Older)
    std::string Version; // Older: the version the site shows
    std::string Error;   // Error: why
};

// `listing` with its placeholders filled from `values`, each value percent-encoded as a query
// value. Raises PlaceholderError for a field the values lack.
std::string ListingAddress(const std::string& listing, const PadValues& values);

// Reads the site's listing page for the program `values` name and, when the page depends on
// the name, again for `otherWord` and for another unlikely word made from it in its place. The
// program is listed when the page holds a link whose text holds its name as a whole phrase (in
// any letter case) that the other pages do not hold with their word in its place (an echo of
// the query): links are compared in lower case, with "-", "_", "+" and "%20" as blanks and
// without the values of query names that change from one unlikely page to the other (a
// session number). Its version is looked for in the link's text and what its block says
// beside it; a link without a version counts only when the page also links to a page the PAD
// file names (PadPageFields, the PAD address).
ListingResult CheckListing(HttpClient& client, const std::string& listing, const PadValues& values,
                           const std::string& otherWord);

// The links of a listing page asked for an unlikely word in the program's name's place.
struct EchoPage {
    std::vector<PageLink> Links;
    std::string Word;
};

// CheckListing's judgement of the links of the listing page asked for the program that
// `values` name (each link with the block it stands in), against the pages asked for unlikely
// words instead.
ListingResult JudgeListing(const std::vector<PageLink>& links, const std::vector<EchoPage>& others,
                           const PadValues& values);

// A word no program is called: letters drawn at random.
std::string UnlikelyWord();

// What the listings record keeps for one site and version.
struct ListingHistory {
    std::string FirstListed; // the first day it was seen listed (YYYY-MM-DD); empty: never
    std::string Checked;     // the day of the last check
    std::string Outcome;     // the last check's line
    std::string Link;        // the listing's address when last seen
    // FirstListed was seen by one check only: a later check that finds no listing takes it
    // back, one that finds the listing again keeps it for good. Kept as a seventh field, only
    // while it holds.
    bool Unconfirmed = false;
};
// By (site key, version).
using ListingRecord = std::map<std::pair<std::string, std::string>, ListingHistory>;

ListingRecord ReadListings(const std::filesystem::path& file);
// Writes the record whole; raises std::runtime_error naming the file when it cannot.
void WriteListings(const std::filesystem::path& file, const ListingRecord& record);
// Puts the histories of `record` for the sites `checked` (their keys: the sites looked at just
// now) over the record at `file`, which is read again for it under its FileLock: what another
// program kept meanwhile for other sites stays, and a day first listed stays the earliest
// either saw. Raises as WriteListings does.
void MergeListings(const std::filesystem::path& file, const ListingRecord& record,
                   const std::set<std::string>& checked);
// The record's place for a data folder whose answers are in `results`.
std::filesystem::path ListingsFileFor(const std::filesystem::path& results);

// One site's check as the user reads it.
struct ListingVerdict {
    std::string Line;      // "Listed (current) since 2026-12-01: <link>", "Not submitted here"
    std::string Total;     // the name it is counted under ("listed", "not listed yet", ...)
    bool Accepted = false; // the site accepted this version
    bool Listed = false;   // it lists this version (or the program, no version shown)
};

// Judges `result` for the site `key`, which accepted the program's `version` on `acceptedDay`
// (empty: never), and keeps it in `record`: the first day a version is seen listed is kept once
// a later check sees it listed too, and dropped when the next check does not.
// A site that accepted it more than `listingDays` days ago and does not list it has probably
// refused it.
ListingVerdict RecordListing(ListingRecord& record, const std::string& key,
                             const std::string& version, const ListingResult& result,
                             const std::string& acceptedDay, const std::string& today,
                             int listingDays);

// The latest check of site `key` in `record`; null when it has none.
const ListingHistory* LatestListing(const ListingRecord& record, const std::string& key);

// A check's line in a word or two, as a column shows it: "yes", "yes, older", "not yet",
// "refused?", or empty (not submitted there, or an error).
std::string ListingShort(const std::string& line);

// A site's latest outcome as a column shows it: "yes (2026-12-16)" (since that day), "not yet
// (2026-12-17)" (the day of the check), ...; empty when it shows nothing.
std::string ListingShown(const ListingHistory& history);

// Adds each row's listing (as ListingShown has it, and the listing's address when the site
// lists the program) to `rows`, from the record kept beside the answers in `results`.
void AddListings(std::vector<ReportRow>& rows, const SiteList& sites,
                 const std::filesystem::path& results);

// The sites (as the site column names them) that accepted `version` of the program at `padUrl`
// by the run records in `runsDir`, each with the day it last did.
std::map<std::string, std::string> SitesThatAccepted(const std::filesystem::path& runsDir,
                                                     const std::string& padUrl,
                                                     const std::string& version);

// The program whose listings are looked for: its name and version, and the values the listing
// pages' placeholders stand for, from the PAD file at `padUrl` (fetched through the proxy
// when `proxyServer` is set). Error says why they cannot be had.
struct ListedProgram {
    std::shared_ptr<const PadValues> Values;
    std::string Name;
    std::string Version;
    std::string Error;
};
ListedProgram ReadListedProgram(const std::string& padUrl, const std::string& proxyServer,
                                const std::string& proxyPort,
                                const std::vector<std::string>& listings);

// Whole days from `from` to `to`, both "YYYY-MM-DD"; 0 when either is no such date.
int DaysBetween(const std::string& from, const std::string& to);

} // namespace brevlon
