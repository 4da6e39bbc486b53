// The list's own actions, as the main window wires them: sites added, removed, checked,
// learned again, exported and imported. Each leaves the rows' statuses as they were.
#include "AddSitesDialog.h"
#include "Application.h"
#include "EditSiteDialog.h"
#include "HandCompletion.h"
#include "Latin1.h"
#include "LearnAgain.h"
#include "RunPreparation.h"
#include "SiteChecks.h"
#include "SiteEditing.h"
#include "SiteGrid.h"
#include "SiteListLoading.h"
#include "SiteListings.h"
#include "SiteSharing.h"
#include "SiteTableModel.h"
#include "Unit1.h"
#include "run/SubmissionRun.h"
#include "text/Integer.h"

#include <QStatusBar>

namespace brevlon {

void TFormBrevlon::ListRewritten(const std::filesystem::path& list) {
    // The list written may be another file than the one loaded, so the window follows it before
    // reloading.
    paths_.Sites = list;
    // Sites were added after the rows or changed in place: the rows keep their statuses, and
    // the counters go on showing the last run's outcomes, which the rows still show.
    ReloadKeepingStatuses(sites_, [this] { LoadSites(); });
    // The model is reloaded after the sites, so the grid shows the new or changed rows.
    model_->Reload();
    // The counters are shown again only when a run left some outcome; when all three are 0 they
    // are left alone.
    if (run_->SuccessCount + run_->FailedCount + run_->NeedsYouCount > 0) {
        run_->ShowCounters();
    }
}

std::vector<int> TFormBrevlon::ChosenOrAllRows() const {
    std::vector<int> rows = SelectedSiteRows(StringGrid);
    // A single selected row counts as just the cursor, so the action covers every site. For
    // example, with only row 3 selected among 10 sites, rows 1 to 10 are returned.
    if (rows.size() < 2) {
        rows.clear();
        for (int row = 1; row <= sites_.SiteCount(); ++row) {
            rows.push_back(row);
        }
    }
    return rows;
}

void TFormBrevlon::AddSiteClick() {
    if (Busy()) {
        return;
    }
    // The dialog can try an entry through this window, and it can open a login browser on the
    // completion window's profile.
    const auto added = AddSiteAsked(
        this, paths_, paths_.Sites, [this](const SiteEntry& entry) { return TryEntry(entry); },
        [this](QWidget* dialog, const QUrl& page, std::function<void()> closed) {
            return completion_->LogIn(dialog, page, std::move(closed));
        });
    if (!added) {
        return;
    }
    ListRewritten(added->List);
    // The grid's row index is one less than the site's number.
    StringGrid->selectRow(added->Number - 1);
    StatusBar->showMessage(WhatWasAdded(*added));
}

void TFormBrevlon::RemoveSiteClick() {
    if (Busy() || sites_.SiteCount() == 0) {
        return;
    }
    if (const auto list =
            RemoveSitesAsked(this, paths_, paths_.Sites, SelectedSiteRows(StringGrid))) {
        paths_.Sites = *list;
        // Removal renumbers the sites after those removed, so the stored outcomes are forgotten
        // and the list is loaded afresh rather than through ListRewritten.
        run_->ForgetOutcomes();
        StatusBar->clearMessage();
        LoadSites();
    }
}

void TFormBrevlon::AddSitesClick() {
    if (Busy()) {
        return;
    }
    // interpretText takes in a number still being typed in the spin box before value() reads it.
    SpinEditThreads->interpretText();
    const auto added = AddSitesAsked(this, paths_, paths_.Sites, SpinEditThreads->value());
    if (!added) {
        return;
    }
    ListRewritten(added->List);
    StringGrid->selectRow(added->First - 1);
    // Example: First 21 with Count 5 gives "Sites 21 to 25 added to ...".
    QString said = QString("Sites %1 to %2 added to %3")
                       .arg(added->First)
                       .arg(added->First + added->Count - 1)
                       .arg(QString::fromStdString(added->List.string()));
    if (added->AlreadyListed > 0) {
        said += QString(" (%1 in the list already, left out)").arg(added->AlreadyListed);
    }
    StatusBar->showMessage(said);
}

HttpOptions TFormBrevlon::ReadingOptions() {
    SpinEditTimeout->interpretText();
    SpinEditThreads->interpretText();
    HttpOptions options;
    options.ReadTimeout = std::chrono::seconds(SpinEditTimeout->value());
    // A whole read may take four read timeouts: 30 seconds per read allows 120 seconds in all.
    options.TotalTimeout = 4 * options.ReadTimeout;
    // Proxy settings are used only for connect method 1, and a port that is not a number becomes
    // 0.
    if (ConnectMethodIndex() == 1) {
        options.ProxyServer = Latin1(txtProxyServer->text());
        options.ProxyPort = StrToIntDef(Latin1(TxtPort->text()), 0);
    }
    return options;
}

void TFormBrevlon::CheckSitesClick() {
    if (Busy() || sites_.SiteCount() == 0) {
        return;
    }
    std::vector<int> rows = ChosenOrAllRows();
    checks_->Start(std::move(rows), SpinEditThreads->value(), ReadingOptions(), ChecksShown());
}

void TFormBrevlon::CheckListingsClick() {
    if (Busy() || sites_.SiteCount() == 0) {
        return;
    }
    const std::string padUrl = txtPadurl->text().trimmed().toStdString();
    // An empty address or the sample one is refused before any check starts, and the cursor is put
    // in the PAD field.
    if (padUrl.empty() || padUrl == SamplePadUrl) {
        StatusBar->showMessage("Type the PAD file's address first: its program is looked for");
        txtPadurl->setFocus();
        return;
    }
    // The listing age limit is read from the settings file at each start.
    listings_->Start(ChosenOrAllRows(), SpinEditThreads->value(), ReadingOptions(), padUrl,
                     Settings::Read(paths_.Settings).ListingDays, ChecksShown());
}

void TFormBrevlon::MarkAcceptedClick() {
    std::vector<int> rows = SelectedSiteRows(StringGrid);
    // Unlike the checks, this works only on selected rows; with none selected it does nothing.
    if (Busy() || rows.empty()) {
        return;
    }
    const std::string padUrl = txtPadurl->text().trimmed().toStdString();
    if (padUrl.empty() || padUrl == SamplePadUrl) {
        StatusBar->showMessage("Type the PAD file's address first: the sites accepted that file");
        txtPadurl->setFocus();
        return;
    }
    std::vector<MarkedRow> marked;
    for (int row : rows) {
        marked.push_back({row, sites_.Cell(row, ColSite)});
    }
    // The release the last run of this address announced, so that the next one is still sent.
    const std::string version =
        run_->Inputs().PadUrl == padUrl && !run_->Inputs().PadVersion.empty()
            ? run_->Inputs().PadVersion
            : LastPadVersion(paths_.Runs, padUrl);
    try {
        // The rows are marked in the run only after the runs file was written, so a failure here
        // changes neither.
        RecordMarkedAccepted(paths_.Runs, padUrl, version, marked);
    } catch (const std::exception& e) {
        ShowMessageBox(this, QString::fromStdString(e.what()), "Not marked", QMessageBox::Critical);
        return;
    }
    run_->MarkedAccepted(rows);
    // One row reads "Site 4 marked as having accepted ...", and more read "3 sites marked as
    // having accepted ...".
    StatusBar->showMessage(QString("%1 marked as having accepted %2")
                               .arg(rows.size() == 1 ? QString("Site %1").arg(rows.front())
                                                     : QString("%1 sites").arg(rows.size()))
                               .arg(QString::fromStdString(padUrl)));
}

void TFormBrevlon::LearnAgainClick() {
    if (Busy() || sites_.SiteCount() == 0) {
        return;
    }
    const int row = SelectedRow();
    if (const auto list =
            LearnAgainAsked(this, paths_, paths_.Sites, sites_, row, checks_->Whole(row))) {
        ListRewritten(*list);
        StatusBar->showMessage(QString("Site %1 learned again").arg(row));
    }
}

void TFormBrevlon::EditSiteClick() {
    if (Busy() || sites_.SiteCount() == 0) {
        return;
    }
    const int row = SelectedRow();
    const auto edited = EditSiteDialog::Ask(this, EntryOf(sites_, row));
    if (!edited) {
        return;
    }
    std::filesystem::path list;
    try {
        // WritableSiteList may give another file than the one in use; ListRewritten below then
        // makes it the list in use.
        list = WritableSiteList(paths_, paths_.Sites);
        ReplaceSite(list, row, *edited);
    } catch (const std::exception& e) {
        ShowMessageBox(this, QString("The site was not changed: %1").arg(e.what()), "Edit site",
                       QMessageBox::Warning);
        return;
    }
    ListRewritten(list);
    StringGrid->selectRow(row - 1);
    StatusBar->showMessage(QString("Site %1 changed").arg(row));
}

void TFormBrevlon::ExportSitesClick() {
    if (sites_.SiteCount() == 0) {
        return;
    }
    std::vector<int> rows = ChosenOrAllRows();
    // The chosen rows, or every site when fewer than two are selected, go to the export.
    if (const auto said = ExportSitesAsked(this, paths_, sites_, rows)) {
        StatusBar->showMessage(*said);
    }
}

void TFormBrevlon::ImportSitesClick() {
    if (Busy()) {
        return;
    }
    if (const auto list = ImportSitesAsked(this, paths_, paths_.Sites)) {
        // The status text names the list written and a .bak beside it.
        ListRewritten(*list);
        StatusBar->showMessage(QString("Imported into %1 (the list as it was: %1.bak)")
                                   .arg(QString::fromStdString(list->string())));
    }
}

} // namespace brevlon
