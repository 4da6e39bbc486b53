// Export report...: the rows of the site list as a CSV file or a self-contained web page.
#pragma once

#include "files/DataPaths.h"
#include "ini/SiteList.h"
#include "run/RunHistory.h"
#include "run/SubmissionRun.h"

#include <vector>

class QWidget;

namespace brevlon {

// The rows as a report, each with its kept result page (the run record's copy when there is
// one).
std::vector<ReportRow> ReportRowsOf(const SiteList& sites, const SubmissionRun& run,
                                    const DataPaths& paths);

// Asks for a file in a file dialog, writes the report there as CSV or as a web page (by the
// file's extension, else the filter chosen), and offers to open it. A failure is shown in a box.
void ExportReport(QWidget* parent, const DataPaths& paths, const std::string& padUrl,
                  const std::vector<ReportRow>& rows);

} // namespace brevlon
