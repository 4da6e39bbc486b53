// brevlon-submit's report: written after a run, and read back for --only-failed.
#pragma once

#include "Options.h"
#include "ini/SiteList.h"
#include "run/SubmissionRun.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace brevlon::console {

// A site still being submitted when the program had to quit at once.
inline constexpr const char* StatusUnfinished = "Unfinished";

// A row of an earlier report: its result file and detail.
struct ReportedRow {
    std::string Result;
    std::string Detail;
};

// The answer page of `row` in the run's results folder.
std::filesystem::path ResultFile(const Options& options, int row);

// Writes the report of every site; `carried` holds what an earlier report said of the rows it
// marked as succeeded. The report names a result file only when the file is there. False when
// the file cannot be written.
bool WriteReport(const std::string& file, const SiteList& sites, const Options& options,
                 const SubmissionRun& run, const std::map<int, ReportedRow>& carried);

// Whether the report `file` can be written, found out before anything is sent: nothing when it
// can, else the system's reason. An existing report is left as it is; one made to find out is
// removed again.
std::optional<std::string> ReportCannotBeWritten(const std::string& file);

// The sites an earlier report marks as succeeded, with what it says of them; false (said on
// standard error) when the file is no report.
bool ReadSucceeded(const std::string& file, std::map<std::string, ReportedRow>& succeeded);

} // namespace brevlon::console
