// View Selected Result and Visit Selected site: a row's kept answer, or its site, in the result
// viewer.
#pragma once

#include "files/DataPaths.h"
#include "ini/SiteList.h"

#include <QUrl>

class QWidget;

namespace brevlon {

class ResultViewer;
class SubmissionRun;

// Shows row `row`'s kept answer in `viewer`, modally: as the site's page when the address it came
// from is known, else as the local file. A row never submitted, or one that `run` ended without
// sending (and so without an answer of its own), shows a box instead; a row with no status
// shows the answer an earlier run kept, or nothing.
void ViewResult(QWidget* window, ResultViewer& viewer, const DataPaths& paths,
                const SiteList& sites, const SubmissionRun& run, int row);

// Opens row `row`'s site in `viewer`, modally; the local loading page shows while it loads.
void VisitSite(ResultViewer& viewer, const DataPaths& paths, const SiteList& sites, int row);

// Whether the results folder holds an answer kept by an earlier run.
bool AnswersKept(const DataPaths& paths);

// The address the row's kept answer came from; invalid when none is known.
QUrl AnswerAddress(const DataPaths& paths, int row);

} // namespace brevlon
