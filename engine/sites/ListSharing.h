// Sharing site lists: another author's list merged into one's own, entry by entry.
#pragma once

#include "ini/SiteListFile.h"

#include <filesystem>
#include <string>
#include <vector>

namespace brevlon {

class HttpClient;
class SiteList;

// What merging another list into ours would do.
struct ImportPlan {
    // Entries of theirs for sites we do not list.
    std::vector<SiteEntry> New;
    // Entries of theirs for sites we list, whose keys differ from ours.
    struct Change {
        int Row = 0; // our site's number
        SiteEntry Ours;
        SiteEntry Theirs;
        // "parameters: OURS → THEIRS", a line for each key that differs.
        std::vector<std::string> Differences;
    };
    std::vector<Change> Changed;
    int Same = 0; // entries of theirs that are ours already, word for word
};

// Sorts `theirs`' entries against `ours`: an entry is the same site as one of ours when the
// addresses they post to (the form page, else the submit address) are the same once scheme and
// host are in lower case, without "www.", the default port and a trailing slash. An entry of
// theirs for a site they list twice counts once, as the first.
ImportPlan PlanImport(const SiteList& ours, const SiteList& theirs);

// The most a list read from elsewhere may take: a list of a million sites' entries.
inline constexpr std::size_t MaxImportedListBytes = 64 * 1024 * 1024;

// Reads another list from a file, or from an http(s) address with `client` (the certificate
// checked as for any site), into a file of its own beside `list` (".<list>.import.XXXXXX",
// removed again), and loads it as the site list reader does: only the site keys are taken.
// Raises std::runtime_error with the reason when it cannot be read or holds no sites.
SiteList ReadOtherList(const std::string& fileOrAddress, HttpClient& client,
                       const std::filesystem::path& list);

} // namespace brevlon
