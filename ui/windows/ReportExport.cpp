// The report's rows, the file dialog, the writers, and the offer to open the file.
#include "ReportExport.h"

#include "Application.h"
#include "sites/ListingCheck.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace brevlon {

std::vector<ReportRow> ReportRowsOf(const SiteList& sites, const SubmissionRun& run,
                                    const DataPaths& paths) {
    std::vector<ReportRow> rows;
    // Rows run 1 to SiteCount, the site list's own numbering, which also names each row's answer
    // file.
    for (int row = 1; row <= sites.SiteCount(); ++row) {
        // ResultFile starts empty and stays so unless a kept answer is found below.
        ReportRow r{row, sites.Cell(row, ColSite), sites.Cell(row, ColSubmission), "",
                    run.DetailOf(row)};
        // A row the run did not send has no answer of its own to name.
        if ((r.Status == StatusSucceeded || r.Status == StatusFailed ||
             r.Status == StatusNeedsYou) &&
            run.AnswerKept(row)) {
            // Row 7's answer is "7.html", looked for first among the run record's pages, then in
            // the results folder.
            const std::string name = std::to_string(row) + ".html";
            // Given ec, exists reports an unreadable folder as false instead of throwing, so
            // ResultFile just stays empty.
            std::error_code ec;
            if (run.Record() != nullptr &&
                std::filesystem::exists(run.Record()->Pages() / name, ec)) {
                r.ResultFile = (run.Record()->Pages() / name).string();
            } else if (std::filesystem::exists(paths.Results / name, ec)) {
                r.ResultFile = (paths.Results / name).string();
            }
        }
        rows.push_back(std::move(r));
    }
    AddListings(rows, sites, paths.Results);
    return rows;
}

void ExportReport(QWidget* parent, const DataPaths& paths, const std::string& padUrl,
                  const std::vector<ReportRow>& rows) {
    QString filter;
    const QString file = QFileDialog::getSaveFileName(
        parent, "Export report",
        QString::fromStdString((paths.Results.parent_path() / "report.csv").string()),
        "CSV files (*.csv);;Web pages (*.html)", &filter);
    if (file.isEmpty()) {
        return;
    }
    const std::filesystem::path path = file.toStdString();
    // A typed extension decides, else the chosen filter: "report" with "Web pages" gives HTML,
    // while "report.txt" gives CSV whatever the filter.
    const bool html = path.extension() == ".html" || path.extension() == ".htm" ||
                      (path.extension().empty() && filter.startsWith("Web"));
    // A writer's failure is shown as a warning, and the offer to open the file is skipped.
    try {
        if (html) {
            WriteHtmlReport(path, padUrl, rows);
        } else {
            WriteCsvReport(path, rows);
        }
    } catch (const std::exception& error) {
        ShowMessageBox(parent, QString::fromStdString(error.what()), "Export report",
                       QMessageBox::Warning);
        return;
    }
    // The offer is made only after a successful write.
    if (QMessageBox::question(parent, "Export report",
                              QString("The report was written to %1. Open it?").arg(file)) ==
        QMessageBox::Yes) {
        // Without a launcher (xdg-open) nothing would happen: the user is told where the file is.
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file))) {
            ShowMessageBox(parent,
                           QString("The report was written to %1, but no program could be found "
                                   "to open it.")
                               .arg(file),
                           "Export report", QMessageBox::Warning);
        }
    }
}

} // namespace brevlon
