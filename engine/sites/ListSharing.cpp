/*
 * Plans and reads the import of another site list. PlanImport indexes our entries by SiteKey, then
 * walks theirs in order and sorts each into New, Same or Changed, with one difference line per key
 * for the Changed ones. ReadOtherList takes the other list from a local file or an http(s)
 * address, keeping it within MaxImportedListBytes. Downloaded text is written to a scratch file by
 * LoadScratch so that SiteList::Load reads it the same way it reads a local file.
 */
#include "sites/ListSharing.h"

#include "files/WriteFile.h"
#include "http/HttpClient.h"
#include "http/HttpError.h"
#include "ini/SiteList.h"
#include "sites/CheckRecord.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>
#include <unistd.h>

namespace brevlon {

namespace {

// Builds one "key: ours → theirs" line for each key that differs. Address keys are compared after
// NormalizedAddress, the other keys byte for byte, and Assist is compared as "1" or empty.
std::vector<std::string> Differences(const SiteEntry& ours, const SiteEntry& theirs) {
    std::vector<std::string> out;
    const auto compare = [&](const char* key, const std::string& a, const std::string& b) {
        if (a != b) {
            out.push_back(std::string(key) + ": " + a + " \xE2\x86\x92 " + b);
        }
    };
    // Addresses that name the same place, written otherwise, are no change.
    const auto address = [&](const char* key, const std::string& a, const std::string& b) {
        if (NormalizedAddress(a) != NormalizedAddress(b)) {
            compare(key, a, b);
        }
    };
    address("url", ours.Url, theirs.Url);
    address("form", ours.Form, theirs.Form);
    address("submit", ours.Submit, theirs.Submit);
    compare("parameters", ours.Parameters, theirs.Parameters);
    compare("confirm", ours.Confirm, theirs.Confirm);
    compare("assist", ours.Assist ? "1" : "", theirs.Assist ? "1" : "");
    compare("succes", ours.Success, theirs.Success);
    address("listing", ours.Listing, theirs.Listing);
    return out;
}

// `text` read as a list, through a file of a name of its own beside `list`: two imports at
// once never share one.
SiteList LoadScratch(const std::filesystem::path& list, const std::string& text) {
    const std::filesystem::path dir = list.parent_path().empty() ? "." : list.parent_path();
    std::string name = (dir / ("." + list.filename().string() + ".import.XXXXXX")).string();
    // mkstemp replaces the XXXXXX with a unique suffix and creates the file, which keeps the name
    // reserved. The descriptor is closed because WriteWholeFile writes the file by its name.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        throw std::runtime_error("Cannot make a file in " + dir.string() + ": " +
                                 std::strerror(errno));
    }
    ::close(fd);
    // Unlinks the scratch file when LoadScratch returns or throws. On return this happens after
    // SiteList::Load has built the result, so the file is never left behind.
    struct Removed {
        std::string Name;
        ~Removed() { ::unlink(Name.c_str()); }
    } removed{name};
    WriteWholeFile(name, text);
    return SiteList::Load(name);
}

} // namespace

ImportPlan PlanImport(const SiteList& ours, const SiteList& theirs) {
    std::map<std::string, int> ourRows;
    // Rows are numbered from 1. If our list has a key twice, emplace keeps the first row.
    for (int row = 1; row <= ours.SiteCount(); ++row) {
        ourRows.emplace(SiteKey(EntryOf(ours, row)), row);
    }
    ImportPlan plan;
    std::map<std::string, bool> seen;
    for (int row = 1; row <= theirs.SiteCount(); ++row) {
        const SiteEntry entry = EntryOf(theirs, row);
        const std::string key = SiteKey(entry);
        if (!seen.emplace(key, true).second) {
            continue; // listed twice there: the first counts
        }
        const auto mine = ourRows.find(key);
        if (mine == ourRows.end()) {
            plan.New.push_back(entry);
            continue;
        }
        const SiteEntry current = EntryOf(ours, mine->second);
        std::vector<std::string> differences = Differences(current, entry);
        if (differences.empty()) {
            ++plan.Same;
        } else {
            // Row is our row number, so a caller can tell which of our entries the change would
            // replace.
            plan.Changed.push_back({mine->second, current, entry, std::move(differences)});
        }
    }
    return plan;
}

SiteList ReadOtherList(const std::string& fileOrAddress, HttpClient& client,
                       const std::filesystem::path& list) {
    const bool remote =
        fileOrAddress.starts_with("http://") || fileOrAddress.starts_with("https://") ||
        fileOrAddress.starts_with("HTTP://") || fileOrAddress.starts_with("HTTPS://");
    SiteList theirs;
    if (remote) {
        std::string text;
        client.Get(fileOrAddress, [&](std::string_view piece) {
            // The size is checked before appending, so the text never grows past the bound. For
            // example, 63 MiB already held plus a 2 MiB piece throws.
            if (text.size() + piece.size() > MaxImportedListBytes) {
                throw HttpError("The list is larger than 64 MiB");
            }
            text.append(piece);
        });
        theirs = LoadScratch(list, text);
    } else {
        // A folder, a device or a file beyond the bound is refused before the list reader
        // reads it.
        std::error_code ec;
        const auto status = std::filesystem::status(fileOrAddress, ec);
        if (ec || !std::filesystem::is_regular_file(status)) {
            throw std::runtime_error(fileOrAddress + ": not a file that can be read");
        }
        // A size that cannot be read is refused too.
        if (std::filesystem::file_size(fileOrAddress, ec) > MaxImportedListBytes || ec) {
            throw std::runtime_error(fileOrAddress + ": larger than 64 MiB");
        }
        theirs = SiteList::Load(fileOrAddress);
    }
    // An empty result is reported with the reader's own problem when it gave one, else as a list
    // with no sites.
    if (theirs.SiteCount() == 0) {
        throw std::runtime_error(theirs.LoadProblem().empty() ? fileOrAddress + " lists no sites"
                                                              : theirs.LoadProblem());
    }
    return theirs;
}

} // namespace brevlon
