// The history of runs: a record of each run in a "runs" folder, read back to find the sites
// that already accepted a PAD address.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace brevlon {

using WallClock = std::chrono::system_clock;

// The columns of a run's record.
inline constexpr const char* RecordHeader =
    "Nr,Site,Submission,Result file,PAD address,Time,Details,Version";

// One run's record: "<runs>/<start time>.csv", a line added (and written out) as each row ends,
// so that a run cut short leaves the rows it finished; and "<runs>/<start time>/", a copy of each
// row's result page (and its address file), so that an earlier answer can still be opened after
// a new run has overwritten the results folder. An existing record is never written again.
//
// A line that cannot be written whole (a full disk) tears the record: what went out of that line
// is cut off again, the record is renamed "<start time>.torn.csv" so that it is never taken for
// a whole run's, and nothing more is added to it.
class RunRecord {
public:
    // Creates the folder and the file; raises std::runtime_error saying why it cannot (and then
    // leaves neither). `version` is the program's version in the PAD file the run announced
    // (empty: not known), so that a new release at the same address is told from the last one.
    RunRecord(const std::filesystem::path& runsDir, std::string padUrl,
              WallClock::time_point start = WallClock::now(), std::string version = {});
    ~RunRecord();
    RunRecord(const RunRecord&) = delete;
    RunRecord& operator=(const RunRecord&) = delete;

    // Adds a row's outcome: copies its result page (when there is one) and appends its line.
    // With `copied`, the row's worker gave its page the name PageCopy(row) as it kept it: that
    // copy is taken as it is, and `resultFile` (which another run on the same folder may have
    // written meanwhile) is not linked again. Raises std::runtime_error when the line cannot be
    // written, saying whether the torn record could be marked so.
    void Add(int row, const std::string& site, const std::string& status,
             const std::filesystem::path& resultFile, const std::string& detail,
             WallClock::time_point when = WallClock::now(), bool copied = false);

    // The name of row `row`'s page in the record's folder: "<row>.html", the address beside it
    // "<row>.url". Only this run's record has this folder.
    std::filesystem::path PageCopy(int row) const;

    // The record's file: "<start time>.torn.csv" once torn.
    const std::filesystem::path& File() const { return file_; }
    const std::filesystem::path& Pages() const { return pages_; }

private:
    // Writes `bytes` at the end of the record; raises after tearing it when they do not all go.
    void Append(std::string_view bytes);

    std::filesystem::path file_;
    std::filesystem::path pages_;
    std::string padUrl_;
    std::string version_;
    int fd_ = -1;
    std::uint64_t whole_ = 0; // the bytes of the whole lines written
};

// "YYYY-MM-DD HH:MM:SS" in local time, and back (nullopt-like: false when `text` is no such
// time).
std::string LocalTimeText(WallClock::time_point when);
bool ParseLocalTime(const std::string& text, WallClock::time_point& when);

// The sites (as the site column names them) whose submission of `padUrl` succeeded within the
// last `days` days, by the records in `runsDir`: for each site, each program version it
// accepted (empty for a record that names none) with the day of its latest acceptance
// ("YYYY-MM-DD"). A site whose confirmation link was opened (its "Confirmed: " line in mail.tsv
// beside `runsDir`) counts as accepting on that day, for every version. Unreadable records are
// passed over; so are records that are no regular file
// or larger than MaxRecordBytes, each with its reason in `skipped`.
inline constexpr std::size_t MaxRecordBytes = 64 * 1024 * 1024;
using SiteAcceptances = std::map<std::string, std::map<std::string, std::string>>;
SiteAcceptances AcceptancesWithin(const std::filesystem::path& runsDir, const std::string& padUrl,
                                  int days, WallClock::time_point now = WallClock::now(),
                                  std::vector<std::string>* skipped = nullptr);

// Whether a record's row of `status` says that its site accepted the PAD address: what the
// duplicate guard and the listing totals count. Every reading of records that asks this asks
// it here.
bool RecordedAcceptance(std::string_view status);

// The detail of a row that a person marked accepted (the site's mail or listing said so).
inline constexpr const char* DetailMarkedAccepted = "Marked accepted by hand";

// A row's outcome as a record keeps it.
struct RecordedOutcome {
    std::string Site;
    std::string Status;
    std::string Detail;
};

// Each row's last outcome, as the records of `runsDir` keep it: the records of the latest
// run's PAD address, newest first, each giving the rows that a newer one did not (a run over
// some rows leaves the others as the run before left them). Only finished outcomes ("Submit
// Succesfull", "Submit Failed", "Needs You", "Not Submitted") are taken; at most the latest
// `records` records are read.
std::map<int, RecordedOutcome> LastOutcomes(const std::filesystem::path& runsDir,
                                            int records = 100);

// The PAD file's version that the latest record naming `padUrl` announced; empty when none
// names it (or it named no version).
std::string LastPadVersion(const std::filesystem::path& runsDir, const std::string& padUrl);

// A row marked accepted: its number and its site, as the list names it.
struct MarkedRow {
    int Row = 0;
    std::string Site;
};

// Records that the sites of `rows` accepted `padUrl` (version `version`), as a person says:
// a record of its own in `runsDir`, each row "Submit Succesfull" with DetailMarkedAccepted and
// no result file. Answers the record's file; raises std::runtime_error when it cannot be
// written whole.
std::filesystem::path RecordMarkedAccepted(const std::filesystem::path& runsDir,
                                           const std::string& padUrl, const std::string& version,
                                           const std::vector<MarkedRow>& rows);

// Each site's latest submission of `padUrl` within the last `days` days, by the records in
// `runsDir`: a line that succeeded, failed or was left to a person (something may have been
// sent), whatever the version.
std::map<std::string, WallClock::time_point>
LastSubmissions(const std::filesystem::path& runsDir, const std::string& padUrl, int days,
                WallClock::time_point now = WallClock::now());

// The PAD address of the latest run recorded in `runsDir`; empty when there is none.
std::string LastPadAddress(const std::filesystem::path& runsDir);

// Of those, the sites that accepted `version` (any version when it is empty; a record that
// names none counts for every version), each with the day of its latest such acceptance.
std::map<std::string, std::string> AcceptedVersion(const SiteAcceptances& acceptances,
                                                   const std::string& version);

// The two together.
std::map<std::string, std::string> AcceptedWithin(const std::filesystem::path& runsDir,
                                                  const std::string& padUrl, int days,
                                                  WallClock::time_point now = WallClock::now(),
                                                  std::vector<std::string>* skipped = nullptr,
                                                  const std::string& version = {});

// One row of an exported report.
struct ReportRow {
    int Row = 0;
    std::string Site;
    std::string Status;
    std::string ResultFile; // empty when there is none
    std::string Detail;
    // Whether the site lists the program ("yes (2026-12-16)") and the listing's address;
    // empty when not known.
    std::string Listed{};
    std::string Listing{};
};

// "Nr,Site,Submission,Result file,Details" (and "Listed,Listing" when a row has them) and a
// line per row. Raises std::runtime_error when
// the file cannot be written.
void WriteCsvReport(const std::filesystem::path& file, const std::vector<ReportRow>& rows);

// A self-contained web page: the PAD address, the time and the counts at the top, then a row
// per site with its status, detail and a link to its result page (relative to the page's
// folder). Raises std::runtime_error when the file cannot be written.
void WriteHtmlReport(const std::filesystem::path& file, const std::string& padUrl,
                     const std::vector<ReportRow>& rows,
                     WallClock::time_point when = WallClock::now());

// A field as CSV writes it: quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& text);
// A field of a report, which is read in spreadsheets: one that begins with "=", "+", "-" or "@"
// (a formula to a spreadsheet, "=HYPERLINK(...)") has a "'" put in front, then as CsvField.
std::string ReportField(const std::string& text);
// A report's field as ReportField wrote it, read back: the "'" put in front goes again.
std::string ReportFieldText(std::string field);
// The rows of a CSV text (RFC 4180: quoted fields may hold commas, quotes and line breaks).
std::vector<std::vector<std::string>> ParseCsv(const std::string& text);

} // namespace brevlon
