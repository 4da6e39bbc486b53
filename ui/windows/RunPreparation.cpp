// The window's walk of the road before a run: its boxes, the PAD findings dialog and the
// question about recent acceptances.
#include "RunPreparation.h"

#include "Application.h"
#include "PadFindingsDialog.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>

#include <cstdio>
#include <optional>

namespace brevlon {

// paths_ is held by reference, so the DataPaths given must outlive this object.
RunPreparation::RunPreparation(QWidget* window, const DataPaths& paths, const Settings& settings,
                               const SiteList& sites, MainThreadQueue& mainThread)
    : window_(window)
    , paths_(paths)
    , road_(mainThread, settings, paths, sites) {}

void RunPreparation::TrustCaFile() {
    road_.Trust();
}

void RunPreparation::TestProxyAsked(const std::string& server, const std::string& port,
                                    const ChecksProgress& progress) {
    // Trust is set up before the test's connection; if it raises, Begin has not run and nothing is
    // left to End.
    TrustCaFile();
    progress.Begin("Testing the proxy...");
    {
        // The guard calls End even when TestProxy throws, so the checks' indication never stays
        // shown.
        const auto end = qScopeGuard([&progress] { progress.End(); });
        road_.Proxy().TestProxy(server, port, progress.Cancel);
    }
    // Cancel is dereferenced here and below, so callers must give a non-null flag.
    if (*progress.Cancel) {
        return; // the user cancelled: no box
    }
    if (road_.Proxy().ProxyWorking) {
        ShowMessageBox(window_, "Proxy sever seems to be working!", "Working",
                       QMessageBox::Information);
    } else {
        ShowMessageBox(window_, "Proxy server doesn't seem to working or is incorect!",
                       "Not Working", QMessageBox::Warning);
    }
}

bool RunPreparation::CheckBeforeRun(RunInputs& inputs, const std::string& proxyPort,
                                    const ChecksProgress& progress,
                                    const std::string& alsoParameters) {
    // The folders the run writes to; one that cannot be made stops it with the reason.
    road_.Folders() = paths_;
    // A folder that cannot be made raises from here to the caller; no box is shown here.
    road_.MakeFolders();
    road_.Trust();
    std::optional<CheckFailure> failure;
    {
        progress.Begin(inputs.UseProxy ? "Testing the proxy and the PAD address..."
                                       : "Checking the PAD address...");
        const auto end = qScopeGuard([&progress] { progress.End(); });
        failure = road_.CheckConnection(inputs, {proxyPort, true, alsoParameters, progress.Cancel});
    }
    // A cancellation comes back as a failure marked Cancelled and must be told apart from a real
    // one.
    if (failure && failure->Cancelled) {
        return false; // the user cancelled: nothing starts, no box
    }
    if (failure) {
        // The failure's reason goes beside the main text in the box.
        ShowMessageBox(window_, QString::fromStdString(failure->Text),
                       QString::fromStdString(failure->Caption), QMessageBox::Warning,
                       QString::fromStdString(failure->Reason));
        return false;
    }
    // The PAD fields are filled in only once the address checks passed.
    road_.FillIn(inputs, alsoParameters);
    try {
        // An unreadable cookies file stops the run with a box rather than running without the
        // user's cookies.
        BeforeRun::ReadCookies(inputs, paths_.Cookies);
    } catch (const std::exception& e) {
        ShowMessageBox(window_, QString::fromStdString(e.what()), "Cookies file",
                       QMessageBox::Warning);
        return false;
    }
    // The PAD check runs only when settings want it.
    return !road_.PadCheckWanted() || PadCheckAllowsRun(inputs.PadUrl);
}

bool RunPreparation::PadCheckAllowsRun(const std::string& padUrl) {
    // The check runs on this thread, so the busy cursor is all the user sees meanwhile.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    const PadCheck check = road_.CheckPad(padUrl);
    QApplication::restoreOverrideCursor();
    // Without findings the run goes on with no dialog.
    if (check.Findings.empty()) {
        return true;
    }
    // Accepting the dialog lets the run go on despite the findings; rejecting it stops the run.
    PadFindingsDialog dialog(check, window_);
    return dialog.exec() == QDialog::Accepted;
}

bool RunPreparation::AskAboutRecentAcceptances(RunInputs& inputs) {
    BeforeRun::Recent recent = road_.RecentAcceptances(inputs);
    // Run records passed over are only logged to stderr; the question ignores them.
    for (const std::string& reason : recent.PassedOver) {
        std::fprintf(stderr, "brevlon: a run record was passed over: %s\n", reason.c_str());
    }
    if (recent.Skip.empty()) {
        return true;
    }
    // For example: "3 of 40 sites accepted this PAD address in the last 7 days, version 2.1. Skip
    // them?"; the version part is left out when PadVersion is empty.
    QMessageBox question(
        QMessageBox::Question, "Sites accepted it lately",
        QString("%1 of %2 sites accepted this PAD address in the last %3 days%4. Skip them?")
            .arg(recent.Skip.size())
            .arg(recent.InRun)
            .arg(road_.Setup().SkipDays)
            .arg(inputs.PadVersion.empty()
                     ? QString()
                     : ", version " + QString::fromStdString(inputs.PadVersion)),
        QMessageBox::NoButton, window_);
    QPushButton* skipButton = question.addButton("Skip", QMessageBox::AcceptRole);
    QPushButton* allButton = question.addButton("Submit to all", QMessageBox::YesRole);
    question.addButton(QMessageBox::Cancel);
    // Skip is the default, so Enter skips.
    question.setDefaultButton(skipButton);
    question.exec();
    // Only Skip changes inputs.Skip; Submit to all leaves it as it was, and Cancel or closing the
    // box returns false.
    if (question.clickedButton() == skipButton) {
        inputs.Skip = std::move(recent.Skip);
        return true;
    }
    return question.clickedButton() == allButton;
}

} // namespace brevlon
