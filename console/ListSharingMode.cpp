/*
 * Writes a chosen part of the site list to a file for others, and merges another list into the
 * list in use. ExportSites gathers the entries of the chosen rows and writes them in one go under
 * a dated header. ImportSites reads the cookies and the other list first. Unless --dry-run is
 * given, it then locks our list before loading it, so that load, plan and merge happen under one
 * lock. Choose reviews and prints each new or changed entry and decides which to take, and
 * MergeSites writes that choice in one save.
 */
#include "ListSharingMode.h"

#include "CheckSitesMode.h"
#include "ConsoleRun.h"
#include "files/FileLock.h"
#include "files/WriteFile.h"
#include "http/CookiesFile.h"
#include "http/HostKind.h"
#include "http/HttpClient.h"
#include "ini/Settings.h"
#include "ini/SiteList.h"
#include "ini/SiteListFile.h"
#include "sites/CheckRecord.h"
#include "sites/EntryReview.h"
#include "sites/ListSharing.h"
#include "text/Integer.h"
#include "text/Text.h"

#include <ctime>
#include <iostream>
#include <optional>

namespace brevlon::console {

int ExportSites(const Options& options) {
    // An empty optional ends the export with status 2 before anything is written.
    const std::optional<SiteList> loaded = ListWithSites(options);
    if (!loaded) {
        return 2;
    }
    const SiteList& list = *loaded;
    // The entries keep the order of RowsOf's rows, and that is the order they are written in.
    const std::vector<int> rows = RowsOf(options, list);
    std::vector<SiteEntry> entries;
    for (int row : rows) {
        entries.push_back(EntryOf(list, row));
    }
    try {
        // Any exception from building or writing the file is reported and gives status 2. The
        // header names the local date and the count, so twelve rows end it with ": 12 sites".
        WriteWholeFile(options.Export,
                       SiteListText(entries, {"Brevlon site list exported on " +
                                              LocalDate(std::time(nullptr)) + ": " +
                                              std::to_string(entries.size()) + " sites"}));
    } catch (const std::exception& e) {
        std::cerr << "brevlon-submit: the list was not exported: " << e.what() << "\n";
        return 2;
    }
    std::cout << "Exported " << entries.size() << " sites to " << options.Export.string() << "\n";
    return 0;
}

namespace {

// What an import does with each entry of theirs, said as it is decided: the new sites to
// append, the changed ones to put in place of ours.
struct ImportChoice {
    // Their entries for new sites, in the plan's order, to be added after our last site.
    std::vector<SiteEntry> Appended;
    // Each pair is our row number and their entry that takes its place.
    std::vector<std::pair<int, SiteEntry>> Replaced;
};

// Each entry's hosts, a line each after the entry's own line.
void SayHosts(const EntryReview& review) {
    for (const std::string& line : review.Lines()) {
        std::cout << "\t" << line << "\n";
    }
}

// Every entry is reviewed against the cookies before anything is printed, so the flagged total can
// come before the per-entry lines. `ours` is our current site count, used only to number the
// appended sites.
ImportChoice Choose(const ImportPlan& plan, const std::vector<StoredCookie>& cookies, int ours,
                    const Options& options) {
    const auto reviewed = [&](const SiteEntry& entry) { return ReviewEntry(entry, cookies); };
    int flagged = 0;
    // Reviews are stored in plan order, new entries first, so the two loops below read them back
    // with one running index `next`.
    std::vector<EntryReview> reviews;
    for (const SiteEntry& entry : plan.New) {
        reviews.push_back(reviewed(entry));
        flagged += reviews.back().Flagged();
    }
    for (const ImportPlan::Change& change : plan.Changed) {
        reviews.push_back(reviewed(change.Theirs));
        flagged += reviews.back().Flagged();
    }
    std::cout << "New: " << plan.New.size() << ", changed: " << plan.Changed.size()
              << ", same: " << plan.Same << "\n";
    if (flagged > 0) {
        std::cout << "Flagged: " << flagged
                  << (options.AcceptFlagged ? " (taken: --accept-flagged)"
                                            : " (left out: --accept-flagged takes them)")
                  << "\n";
    }
    ImportChoice choice;
    // With --dry-run the outcome words read "would be ...", since nothing will be written.
    const char* would = options.DryRun ? "would be " : "";
    std::size_t next = 0;
    for (const SiteEntry& entry : plan.New) {
        const EntryReview& review = reviews[next++];
        std::cout << "new\t" << ShownAddress(entry.Url) << "\t";
        // A flagged new entry is taken only with --accept-flagged. Left-out entries are still
        // printed, with their hosts.
        if (review.Flagged() && !options.AcceptFlagged) {
            std::cout << "flagged: " << (options.DryRun ? "would be " : "") << "left out\n";
        } else {
            choice.Appended.push_back(entry);
            // Appended sites are numbered after ours: with 40 sites, the first taken new entry is
            // site 41 and the second is 42. Entries left out take no number.
            std::cout << (review.Flagged() ? "flagged, " : "") << would << "site "
                      << ours + static_cast<int>(choice.Appended.size()) << "\n";
        }
        SayHosts(review);
    }
    for (const ImportPlan::Change& change : plan.Changed) {
        const EntryReview& review = reviews[next++];
        // A changed entry replaces ours only with --update, and a flagged one needs
        // --accept-flagged as well.
        const bool take = options.Update && (!review.Flagged() || options.AcceptFlagged);
        std::cout << "changed\tsite " << change.Row << "\t" << ShownAddress(change.Ours.Url)
                  << (review.Flagged() ? "\tflagged" : "")
                  << (take             ? (options.DryRun ? "\twould be replaced" : "\treplaced")
                      : options.Update ? "\tleft as it is (--accept-flagged replaces it)"
                                       : "\tleft as it is (--update replaces it)")
                  << "\n";
        for (const std::string& difference : change.Differences) {
            std::cout << "\t" << ShownAddress(difference) << "\n";
        }
        SayHosts(review);
        if (take) {
            choice.Replaced.emplace_back(change.Row, change.Theirs);
        }
    }
    return choice;
}

} // namespace

// Settings are read and certificates trusted first, because the other list may be fetched over
// https through this client.
int ImportSites(const Options& options) {
    const Settings settings = Settings::Read(Paths().Settings);
    if (!TrustCertificates(options, settings)) {
        return 2;
    }
    HttpClient client(ConnectionOptions(options));
    try {
        // A dry run reads the --sites list as named. Otherwise WritableSiteList gives the file
        // that will be written.
        const std::filesystem::path list =
            options.DryRun ? options.Sites : WritableSiteList(Paths(), options.Sites);
        const std::vector<StoredCookie> cookies =
            ReadCookiesFile(options.Cookies, std::time(nullptr));
        const SiteList theirs = ReadOtherList(options.Import, client, list);
        // Read, planned and written in one turn: another import waits for this one.
        std::optional<FileLock> lock;
        if (!options.DryRun) {
            // The lock lives until the function returns, so it covers load, plan and merge. A dry
            // run takes no lock, as it writes nothing.
            lock.emplace(list);
        }
        const SiteList current = SiteList::Load(list);
        const ImportPlan plan = PlanImport(current, theirs);
        // Choose prints in a dry run too; the early return just below is what keeps a dry run from
        // writing.
        const ImportChoice choice = Choose(plan, cookies, current.SiteCount(), options);
        if (options.DryRun) {
            std::cout << "Nothing was written (--dry-run)\n";
            return 0;
        }
        if (choice.Appended.empty() && choice.Replaced.empty()) {
            std::cout << "Nothing to add to " << list.string() << "\n";
            return 0;
        }
        // Replacements and appends go into the list in one save, and the message names the .bak
        // copy of the list as it was.
        MergeSites(list, choice.Replaced, choice.Appended);
        std::cout << "Merged into " << list.string() << " (the list as it was: " << list.string()
                  << ".bak)\n";
    } catch (const std::exception& e) {
        std::cerr << "brevlon-submit: nothing was imported: " << e.what() << "\n";
        return 2;
    }
    return 0;
}

} // namespace brevlon::console
