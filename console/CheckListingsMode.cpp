// Up to --threads listing pages are read at the same time, each site on a client of its own;
// the lines come out in the list's order once all are done, and the record of what each site
// listed when is updated in one write.
#include "CheckListingsMode.h"

#include "CheckSitesMode.h"
#include "ConsoleRun.h"
#include "checks/ConnectionChecks.h"
#include "http/HttpClient.h"
#include "ini/Settings.h"
#include "ini/SiteList.h"
#include "ini/SiteListFile.h"
#include "run/RunHistory.h"
#include "sites/CheckRecord.h"
#include "sites/ListingCheck.h"
#include "text/Text.h"

#include <ctime>
#include <fstream>
#include <iostream>
#include <map>

namespace brevlon::console {

namespace {

// What a site's line says, and how it counts.
struct Verdict {
    std::string Line;
    std::string Total;     // the totals' name for it
    bool Accepted = false; // the site accepted this version
    bool Listed = false;   // it lists this version (or a listing with no version)
};

Verdict Judge(const ListingResult& result, const std::string& accepted, const std::string& since,
              const std::string& today, int listingDays) {
    Verdict v;
    v.Accepted = !accepted.empty();
    switch (result.State) {
    case ListingState::Current:
        v.Line = "Listed (current) since " + since + ": " + result.Link;
        v.Total = "listed";
        v.Listed = true;
        return v;
    case ListingState::Listed:
        v.Line = "Listed since " + since + ": " + result.Link;
        v.Total = "listed";
        v.Listed = true;
        return v;
    case ListingState::Older:
        v.Line = "Listed, older version " + result.Version + ": " + result.Link;
        v.Total = "older version";
        return v;
    case ListingState::Error:
        v.Line = OneLine(result.Error);
        v.Total = "errors";
        return v;
    case ListingState::NotListed:
        break;
    }
    if (accepted.empty()) {
        v.Line = "Not submitted here";
        v.Total = "not submitted here";
        return v;
    }
    const int days = DaysBetween(accepted, today);
    const std::string ago = std::to_string(days) + (days == 1 ? " day ago" : " days ago");
    if (days > listingDays) {
        v.Line = "Not listed (submitted " + ago + ": probably refused)";
        v.Total = "probably refused";
    } else {
        v.Line = "Not listed yet (submitted " + accepted + ", " + ago + ")";
        v.Total = "not listed yet";
    }
    return v;
}

} // namespace

int CheckListings(const Options& options) {
    const Settings settings = Settings::Read(Paths().Settings);
    if (!TrustCertificates(options, settings)) {
        return 2;
    }
    const std::optional<SiteList> loaded = ListWithSites(options);
    if (!loaded) {
        return 2;
    }
    const SiteList& list = *loaded;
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
    const std::filesystem::path runsDir = options.Results.parent_path() / "runs";
    const std::string padUrl = options.PadUrl.empty() ? LastPadAddress(runsDir) : options.PadUrl;
    if (padUrl.empty()) {
        std::cerr << "brevlon-submit: give the PAD file's address (PADURL): no run is recorded "
                     "in "
                  << runsDir.string() << "\n";
        return 2;
    }

    // The program's name and version, and whatever else the listing pages name, from the file.
    FetchedPad fetched;
    PadCheckOptions check;
    fetched.FetchWith(check);
    const bool useProxy = !options.ProxyServer.empty();
    PadUrlExists(padUrl, options.ProxyServer, options.ProxyPort, useProxy ? 1 : 0, check);
    std::vector<std::string> templates{std::string("<%pad:") + ProgramNameField +
                                       "%><%pad:" + ProgramVersionField + "%>"};
    for (int row : rows) {
        templates.push_back(list.FormOf(row).Listing);
    }
    const std::shared_ptr<const PadValues> values = PadValuesFor(templates, padUrl, fetched);
    const auto field = [&](const char* path) {
        const auto found = values->Fields.find(path);
        return found == values->Fields.end() ? std::string() : found->second;
    };
    const std::string name = field(ProgramNameField);
    const std::string version = field(ProgramVersionField);
    if (!values->Unavailable.empty() || name.empty()) {
        std::cerr << "brevlon-submit: the program's name cannot be read from " << padUrl << ": "
                  << (values->Unavailable.empty() ? "the file names none" : values->Unavailable)
                  << "\n";
        return 2;
    }
    std::cout << "Listings of " << VisibleControls(name) << " " << VisibleControls(version) << " ("
              << VisibleControls(padUrl) << ")\n";

    const std::string otherWord = UnlikelyWord();
    std::vector<ListingResult> results(rows.size());
    OnThreads(rows.size(), options.Threads, [&](std::size_t i) {
        HttpClient client(ConnectionOptions(options));
        results[i] = CheckListing(client, list.FormOf(rows[i]).Listing, *values, otherWord);
    });

    // The sites that accepted this version, by the run records, with the day they did.
    const std::map<std::string, std::string> accepted =
        AcceptedVersion(AcceptancesWithin(runsDir, padUrl, 36500, WallClock::now()), version);
    const std::filesystem::path recordFile = ListingsFileFor(options.Results);
    ListingRecord record = ReadListings(recordFile);
    const std::string today = LocalDate(std::time(nullptr));
    std::map<std::string, int> totals;
    int acceptedCount = 0;
    int listedOfAccepted = 0;
    std::vector<std::string> lines(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ListingResult& result = results[i];
        const std::string key = SiteKey(EntryOf(list, rows[i]));
        const std::string& site = list.Cell(rows[i], ColSite);
        const bool current =
            result.State == ListingState::Current || result.State == ListingState::Listed;
        // The first day each version was seen listed is kept.
        ListingHistory& history =
            record[{key, result.State == ListingState::Older ? result.Version : version}];
        if ((current || result.State == ListingState::Older) && history.FirstListed.empty()) {
            history.FirstListed = today;
        }
        const auto acceptedDay = accepted.find(site);
        const Verdict verdict =
            Judge(result, acceptedDay == accepted.end() ? std::string() : acceptedDay->second,
                  history.FirstListed, today, settings.ListingDays);
        history.Checked = today;
        history.Outcome = verdict.Line;
        history.Link = result.Link;
        lines[i] = verdict.Line;
        ++totals[verdict.Total];
        acceptedCount += verdict.Accepted ? 1 : 0;
        listedOfAccepted += verdict.Accepted && verdict.Listed ? 1 : 0;
        std::cout << rows[i] << "\t" << VisibleControls(verdict.Line) << "\t"
                  << VisibleControls(site) << "\n";
    }
    std::cout << rows.size() << " sites checked:";
    bool first = true;
    for (const auto& [what, n] : totals) {
        std::cout << (first ? " " : ", ") << what << " " << n;
        first = false;
    }
    std::cout << "\nListed on " << listedOfAccepted << " of " << acceptedCount
              << " sites that accepted " << VisibleControls(version) << "\n";
    std::cout.flush();
    try {
        WriteListings(recordFile, record);
    } catch (const std::exception& e) {
        std::cerr << "brevlon-submit: the listings were not recorded: " << e.what() << "\n";
    }
    if (!options.Report.empty()) {
        std::ofstream out(options.Report, std::ios::binary | std::ios::trunc);
        out << "Nr,Site,Listed,Link,Date\r\n";
        for (std::size_t i = 0; i < rows.size(); ++i) {
            out << rows[i] << "," << CsvField(list.Cell(rows[i], ColSite)) << ","
                << CsvField(lines[i]) << "," << CsvField(results[i].Link) << "," << today << "\r\n";
        }
        if (!out) {
            std::cerr << "brevlon-submit: cannot write the report " << options.Report << "\n";
            return 2;
        }
    }
    return listedOfAccepted == acceptedCount ? 0 : 1;
}

} // namespace brevlon::console
