// Up to --threads sites are checked at the same time, each on a client of its own; the lines
// come out in the list's order once all are done.
#include "CheckSitesMode.h"

#include "ConsoleRun.h"
#include "http/CookiesFile.h"
#include "http/HttpClient.h"
#include "ini/Settings.h"
#include "ini/SiteList.h"
#include "ini/SiteListFile.h"
#include "run/RunHistory.h"
#include "sites/CheckRecord.h"
#include "sites/FormFinder.h"
#include "sites/SiteCheck.h"
#include "text/Integer.h"
#include "text/Text.h"

#include <charconv>
#include <ctime>
#include <fstream>
#include <iostream>
#include <set>

namespace brevlon::console {

namespace {

// The whole text must be one integer: "" and "3x" fail, and so does a number too large for int,
// since from_chars then reports an error.
int Number(const std::string& text, const std::string& option) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        throw UsageError{option + " wants numbers and ranges such as 1,3-7, not '" + text + "'"};
    }
    return value;
}

} // namespace

std::vector<int> ParseRows(const std::string& text, int count, const std::string& option) {
    std::set<int> rows;
    std::size_t at = 0;
    // `<=` lets the part after the last comma run too; a trailing comma leaves an empty part,
    // which Number refuses.
    while (at <= text.size()) {
        // Without a further comma, find gives npos, clamped to the end; `at` then becomes size + 1
        // and the loop stops.
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string part(TrimBlanks(std::string_view(text).substr(at, comma - at)));
        // Only the first dash splits: "3-5-7" gives "5-7" to Number, which refuses it, and "-3"
        // gives an empty first part.
        const std::size_t dash = part.find('-');
        const int first = Number(part.substr(0, dash), option);
        const int last = dash == std::string::npos ? first : Number(part.substr(dash + 1), option);
        // For a list of 10, "0", "7-3" and "8-11" each fail here, before any row of that part is
        // added.
        if (first < 1 || last < first || last > count) {
            throw UsageError{option + ": '" + part + "' is not within the list's sites 1 to " +
                             std::to_string(count)};
        }
        // The set drops repeats and sorts, so "5,1-3,2" gives 1, 2, 3, 5.
        for (int row = first; row <= last; ++row) {
            rows.insert(row);
        }
        at = comma + 1;
    }
    return {rows.begin(), rows.end()};
}

std::optional<SiteList> ListToCheck(const Options& options, const Settings& settings) {
    // Certificates are taken in before the list is loaded, so a bad certificate file stops the
    // check before the list is read.
    if (!TrustCertificates(options, settings)) {
        return std::nullopt;
    }
    return ListWithSites(options);
}

std::optional<SiteList> ListWithSites(const Options& options) {
    SiteList list = SiteList::Load(options.Sites);
    if (list.SiteCount() == 0) {
        std::cerr << "brevlon-submit: the site list " << options.Sites.string()
                  << " has no sites\n";
        return std::nullopt;
    }
    return list;
}

std::vector<int> RowsOf(const Options& options, const SiteList& list) {
    if (!options.Rows.empty()) {
        // ParseRows is given the default option name "--rows" for its messages.
        return ParseRows(options.Rows, list.SiteCount());
    }
    std::vector<int> rows;
    for (int row = 1; row <= list.SiteCount(); ++row) {
        rows.push_back(row);
    }
    return rows;
}

void PrintTotals(std::size_t checked, const std::map<std::string, int>& totals) {
    std::cout << checked << " sites checked:";
    bool first = true;
    // The map orders the outcomes by their text, not by how many there are.
    for (const auto& [outcome, n] : totals) {
        std::cout << (first ? " " : ", ") << outcome << " " << n;
        first = false;
    }
}

bool WriteCheckReport(const Options& options, const SiteList& list, const std::vector<int>& rows,
                      std::string_view heading,
                      const std::function<std::string(std::size_t)>& fields,
                      const std::string& today) {
    // Without --report there is nothing to write, and that counts as success.
    if (options.Report.empty()) {
        return true;
    }
    // Binary mode keeps the "\r\n" line ends as written.
    std::ofstream out(options.Report, std::ios::binary | std::ios::trunc);
    out << "Nr,Site," << heading << ",Date\r\n";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        out << rows[i] << "," << ReportField(list.Cell(rows[i], ColSite)) << "," << fields(i) << ","
            << today << "\r\n";
    }
    // The stream is tested once, after all the lines, so a file that failed to open is caught here
    // too.
    if (!out) {
        std::cerr << "brevlon-submit: cannot write the report " << options.Report << "\n";
        return false;
    }
    return true;
}

int CheckSites(const Options& options) {
    const Settings settings = Settings::Read(Paths().Settings);
    const std::optional<SiteList> loaded = ListToCheck(options, settings);
    if (!loaded) {
        return 2;
    }
    const SiteList& list = *loaded;
    const std::vector<int> rows = RowsOf(options, list);
    std::vector<StoredCookie> cookies;
    try {
        // A cookies file that cannot be read ends the check with 2 before any site is contacted.
        cookies = ReadCookiesFile(options.Cookies, std::time(nullptr));
    } catch (const std::exception& e) {
        std::cerr << "brevlon-submit: " << e.what() << "\n";
        return 2;
    }

    // Both vectors are indexed by position in `rows`, so each thread writes only its own slots.
    std::vector<SiteCheckResult> results(rows.size());
    std::vector<std::string> relearned(rows.size());
    OnThreads(rows.size(), options.Threads, [&](std::size_t i) {
        const SiteEntry entry = EntryOf(list, rows[i]);
        HttpClient client(ConnectionOptions(options));
        // Every client gets every stored cookie, as a run would send them.
        for (const StoredCookie& cookie : cookies) {
            client.Cookies().Put(cookie);
        }
        results[i] = CheckSite(client, entry);
        const CheckOutcome outcome = results[i].Outcome;
        // The form is found again only with --relearn, for an entry that names a form, and only
        // when the check saw the form changed or moved. The new address is used when the check
        // found one.
        if (options.Relearn && !entry.Form.empty() &&
            (outcome == CheckOutcome::FormChanged || outcome == CheckOutcome::Moved)) {
            try {
                const FoundForm found = FindSubmissionForm(
                    client, results[i].NewAddress.empty() ? entry.Form : results[i].NewAddress);
                // Each slot holds either the entry text for the site as found again or a "; "
                // comment line saying why it could not be.
                relearned[i] =
                    found.Site ? EntryText(*found.Site, rows[i], entry.Success)
                               : "; site" + std::to_string(rows[i]) +
                                     " cannot be learned again: " + CommentSafe(found.Why) + "\n";
            } catch (const std::exception& e) {
                // An error while finding the form becomes a comment line for that row instead of
                // ending OnThreads and the other checks.
                relearned[i] = "; site" + std::to_string(rows[i]) +
                               " cannot be learned again: " + CommentSafe(e.what()) + "\n";
            }
        }
    });

    // One line per site, the totals, and the record of the last checks.
    const std::filesystem::path recordFile = ChecksFileFor(options.Results);
    // It holds only this check's results; MergeChecks combines them with the file's.
    std::map<std::string, LastCheck> record;
    const std::string today = LocalDate(std::time(nullptr));
    std::map<std::string, int> totals;
    int notOk = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SiteCheckResult& result = results[i];
        const std::string line = result.Line();
        std::cout << rows[i] << "\t" << VisibleControls(line) << "\t"
                  << VisibleControls(list.Cell(rows[i], ColSite)) << "\n";
        ++totals[CheckOutcomeText(result.Outcome)];
        // Each outcome other than Ok adds 1, whatever its kind.
        notOk += result.Outcome != CheckOutcome::Ok;
        record[SiteKey(EntryOf(list, rows[i]))] = {today, line};
    }
    PrintTotals(rows.size(), totals);
    std::cout << "\n";
    // The found entries come after the totals, in row order; rows not found again hold empty
    // strings and print nothing.
    for (const std::string& entry : relearned) {
        std::cout << entry;
    }
    std::cout.flush();
    try {
        MergeChecks(recordFile, record);
    } catch (const std::exception& e) {
        std::cerr << "brevlon-submit: the checks were not recorded: " << e.what() << "\n";
    }
    if (!WriteCheckReport(
            options, list, rows, "Check",
            [&](std::size_t i) { return ReportField(results[i].Line()); }, today)) {
        return 2;
    }
    // A report that cannot be written has already returned 2, so only the outcomes decide between
    // 0 and 1 here.
    return notOk == 0 ? 0 : 1;
}

} // namespace brevlon::console
