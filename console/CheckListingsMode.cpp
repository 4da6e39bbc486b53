// Up to --threads listing pages are read at the same time, each site on a client of its own;
// the lines come out in the list's order once all are done, and the record of what each site
// listed when is updated in one write.
#include "CheckListingsMode.h"

#include "CheckSitesMode.h"
#include "ConsoleRun.h"
#include "http/HttpClient.h"
#include "ini/Settings.h"
#include "ini/SiteList.h"
#include "ini/SiteListFile.h"
#include "run/RunHistory.h"
#include "sites/CheckRecord.h"
#include "sites/ListingCheck.h"
#include "text/Text.h"

#include <ctime>
#include <iostream>
#include <map>
#include <set>

namespace brevlon::console {

std::string PadUrlOrLastRun(const Options& options, const std::filesystem::path& runsDir) {
    // The address given on the command line wins, and the run records are read only when it is
    // empty.
    const std::string padUrl = options.PadUrl.empty() ? LastPadAddress(runsDir) : options.PadUrl;
    if (padUrl.empty()) {
        std::cerr << "brevlon-submit: give the PAD file's address (PADURL): no run is recorded "
                     "in "
                  << runsDir.string() << "\n";
    }
    return padUrl;
}

// It reads settings, list and trust through ListToCheck, then keeps the rows that have a listing
// page and reads the program from the PAD file. It checks every page in parallel, then prints,
// records and reports in the list's order.
int CheckListings(const Options& options) {
    const Settings settings = Settings::Read(Paths().Settings);
    const std::optional<SiteList> loaded = ListToCheck(options, settings);
    if (!loaded) {
        return 2;
    }
    const SiteList& list = *loaded;
    // A row whose entry has no listing page is dropped, so `rows` keeps the order of RowsOf while
    // holding only the sites that can be checked.
    std::vector<int> rows;
    for (int row : RowsOf(options, list)) {
        if (!list.FormOf(row).Listing.empty()) {
            rows.push_back(row);
        }
    }
    if (rows.empty()) {
        std::cerr << "brevlon-submit: no site of the list has a listing page (site<N>listing)\n";
        return 2;
    }
    // This is the same runs folder a submission run writes beside its results folder, so the last
    // run's PAD address and acceptances are found there.
    const std::filesystem::path runsDir = options.Results.parent_path() / "runs";
    const std::string padUrl = PadUrlOrLastRun(options, runsDir);
    if (padUrl.empty()) {
        return 2;
    }

    // The program's name and version, and whatever else the listing pages name, from the file.
    std::vector<std::string> listings;
    for (int row : rows) {
        listings.push_back(list.FormOf(row).Listing);
    }
    const ListedProgram program =
        ReadListedProgram(padUrl, options.ProxyServer, options.ProxyPort, listings);
    if (!program.Error.empty()) {
        std::cerr << "brevlon-submit: " << program.Error << "\n";
        return 2;
    }
    // Values is dereferenced only after Error proved empty.
    const PadValues& values = *program.Values;
    const std::string& name = program.Name;
    const std::string& version = program.Version;
    std::cout << "Listings of " << VisibleControls(name) << " " << VisibleControls(version) << " ("
              << VisibleControls(padUrl) << ")\n";

    // It is made once, before the threads start, so every CheckListing gets the same word.
    const std::string otherWord = UnlikelyWord();
    // Sized up front so that each thread writes only its own slot i; no lock is needed, and the
    // results stay in row order whatever order the threads finish in.
    std::vector<ListingResult> results(rows.size());
    OnThreads(rows.size(), options.Threads, [&](std::size_t i) {
        // Each call makes its own client, so no connection or cookie state is shared between
        // threads.
        HttpClient client(ConnectionOptions(options));
        results[i] = CheckListing(client, list.FormOf(rows[i]).Listing, values, otherWord);
    });

    // The sites that accepted this version, by the run records, with the day they did.
    const std::map<std::string, std::string> accepted = SitesThatAccepted(runsDir, padUrl, version);
    const std::filesystem::path recordFile = ListingsFileFor(options.Results);
    ListingRecord record = ReadListings(recordFile);
    // This holds the key of every site looked at this time, and MergeListings is given it along
    // with the updated record.
    std::set<std::string> checked;
    const std::string today = LocalDate(std::time(nullptr));
    std::map<std::string, int> totals;
    int acceptedCount = 0;
    int listedOfAccepted = 0;
    std::vector<std::string> lines(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ListingResult& result = results[i];
        const std::string& site = list.Cell(rows[i], ColSite);
        const auto acceptedDay = accepted.find(site);
        const std::string key = SiteKey(EntryOf(list, rows[i]));
        checked.insert(key);
        const ListingVerdict verdict =
            RecordListing(record, key, version, result,
                          acceptedDay == accepted.end() ? std::string() : acceptedDay->second,
                          today, settings.ListingDays);
        lines[i] = verdict.Line;
        ++totals[verdict.Total];
        acceptedCount += verdict.Accepted ? 1 : 0;
        listedOfAccepted += verdict.Accepted && verdict.Listed ? 1 : 0;
        std::cout << rows[i] << "\t" << VisibleControls(verdict.Line) << "\t"
                  << VisibleControls(site) << "\n";
    }
    // PrintTotals ends without a line end, so the text that follows starts with "\n".
    PrintTotals(rows.size(), totals);
    std::cout << "\nListed on " << listedOfAccepted << " of " << acceptedCount
              << " sites that accepted " << VisibleControls(version) << "\n";
    // Standard output is flushed before any error about the record, so the table comes first.
    std::cout.flush();
    // A record that cannot be merged is only said; it changes neither the report nor the exit
    // status.
    try {
        MergeListings(recordFile, record, checked);
    } catch (const std::exception& e) {
        std::cerr << "brevlon-submit: the listings were not recorded: " << e.what() << "\n";
    }
    if (!WriteCheckReport(
            options, list, rows, "Listed,Link",
            [&](std::size_t i) {
                return ReportField(lines[i]) + "," + ReportField(results[i].Link);
            },
            today)) {
        return 2;
    }
    // With no accepted site at all, 0 equals 0 and the status is 0; with 3 accepted and 2 listed
    // it is 1.
    return listedOfAccepted == acceptedCount ? 0 : 1;
}

} // namespace brevlon::console
