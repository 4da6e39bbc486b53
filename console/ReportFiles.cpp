// brevlon-submit's report, through the engine's CSV writer and reader.
#include "ReportFiles.h"

#include "files/ReadFile.h"
#include "run/RunHistory.h"
#include "sites/ListingCheck.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace brevlon::console {

std::filesystem::path ResultFile(const Options& options, int row) {
    return options.Results / (std::to_string(row) + ".html");
}

bool WriteReport(const std::string& file, const SiteList& sites, const Options& options,
                 const SubmissionRun& run, const std::map<int, ReportedRow>& carried) {
    std::vector<ReportRow> rows;
    // Row 0 is the table's header, so sites start at row 1. Each status is taken from the
    // Submission column as the run left it.
    for (int row = 1; row < sites.RowCount(); ++row) {
        ReportRow r{row, sites.Cell(row, ColSite), sites.Cell(row, ColSubmission), "",
                    run.DetailOf(row)};
        // A site cut off mid-run is reported as unfinished, and one the run never reached as not
        // submitted.
        if (r.Status == StatusSubmitting) {
            r.Status = StatusUnfinished;
        } else if (r.Status == StatusPending) {
            r.Status = StatusNotSubmitted; // the program quit before the run reached it
        } else if ((r.Status == StatusSucceeded || r.Status == StatusFailed ||
                    r.Status == StatusNeedsYou) &&
                   run.AnswerKept(row) && std::filesystem::exists(ResultFile(options, row))) {
            r.ResultFile = ResultFile(options, row).string();
        }
        // A row the earlier report marked succeeded keeps that report's result file and detail,
        // overriding whatever this run set for it.
        if (const auto earlier = carried.find(row); earlier != carried.end()) {
            r.ResultFile = earlier->second.Result;
            r.Detail = earlier->second.Detail;
        }
        rows.push_back(std::move(r));
    }
    AddListings(rows, sites, options.Results);
    // Any exception from the CSV writer becomes false, so the caller learns only that the file
    // could not be written.
    try {
        WriteCsvReport(file, rows);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

std::optional<std::string> ReportCannotBeWritten(const std::string& file) {
    // Opened to write without truncating it, and without waiting on a FIFO.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(file.c_str());
        return std::nullopt;
    }
    if (errno != EEXIST) {
        return std::strerror(errno);
    }
    // An existing report is only opened for writing, never truncated, to learn whether it may be
    // written.
    const int existing = ::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (existing < 0) {
        return std::strerror(errno);
    }
    ::close(existing);
    return std::nullopt;
}

bool ReadSucceeded(const std::string& file, std::map<std::string, ReportedRow>& succeeded) {
    std::string text;
    try {
        text = ReadRegularFile(file, MaxRecordBytes);
    } catch (const ReadFileError& e) {
        std::cerr << "brevlon-submit: cannot read the report " << e.what() << "\n";
        return false;
    }
    const auto rows = ParseCsv(text);
    // The header must name Site in column 1 and Submission in column 2, else the file is refused.
    if (rows.empty() || rows[0].size() < 3 || rows[0][1] != "Site" || rows[0][2] != "Submission") {
        std::cerr << "brevlon-submit: " << file << " is not a report of brevlon-submit\n";
        return false;
    }
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const auto& row = rows[i];
        // Entries are keyed by the site's text, not its row number; a later row for the same site
        // replaces an earlier one, and columns 3 and 4 may be missing.
        if (row.size() >= 3 && row[2] == StatusSucceeded) {
            succeeded[ReportFieldText(row[1])] = {row.size() > 3 ? ReportFieldText(row[3]) : "",
                                                  row.size() > 4 ? ReportFieldText(row[4]) : ""};
        }
    }
    return true;
}

} // namespace brevlon::console
