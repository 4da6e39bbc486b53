// The checks before a run, in their order, and the question about recent acceptances.
#include "RunPreparation.h"

#include "Application.h"
#include "PadFindingsDialog.h"
#include "http/CookiesFile.h"
#include "http/TlsContext.h"
#include "run/RunHistory.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>

namespace brevlon {

RunPreparation::RunPreparation(QWidget* window, const DataPaths& paths, const Settings& settings,
                               const SiteList& sites, MainThreadQueue& mainThread)
    : window_(window)
    , paths_(paths)
    , sites_(sites)
    , proxy_(std::make_unique<ProxyTest>(mainThread, settings.ProxyTestPage))
    , caFile_(settings.CaFile)
    , padCheck_(settings.PadCheck)
    , skipDays_(settings.SkipDays) {}

void RunPreparation::TrustCaFile() {
    if (!caFileTrusted_ && !caFile_.empty()) {
        TrustExtraCertificates(paths_.Settings.parent_path() / caFile_);
    }
    caFileTrusted_ = true;
}

void RunPreparation::TestProxyAsked(const std::string& server, const std::string& port,
                                    const ChecksProgress& progress) {
    TrustCaFile();
    progress.Begin("Testing the proxy...");
    {
        const auto end = qScopeGuard([&progress] { progress.End(); });
        proxy_->TestProxy(server, port, progress.Cancel);
    }
    if (*progress.Cancel) {
        return; // the user cancelled: no box
    }
    if (proxy_->ProxyWorking) {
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
    SubmissionRun::PrepareResultsFolder(paths_.Results);
    paths_.MakeFolders();
    TrustCaFile();
    // The address check fetches the PAD file in the same request when it is to be checked.
    FetchedPad fetched;
    PadCheckOptions check;
    check.Cancel = progress.Cancel;
    // Entries that fill in PAD fields need the file itself, checked or not.
    const bool padFields =
        UsesPadFields(sites_) || alsoParameters.find("<%pad:") != std::string::npos;
    // The address check fetches the file anyway: its program version tells a new release from
    // the last one.
    fetched.FetchWith(check);
    const int method = inputs.UseProxy ? 1 : 0;
    std::optional<CheckFailure> failure;
    {
        progress.Begin(inputs.UseProxy ? "Testing the proxy and the PAD address..."
                                       : "Checking the PAD address...");
        const auto end = qScopeGuard([&progress] { progress.End(); });
        failure = brevlon::CheckBeforeRun(*proxy_, inputs.PadUrl, inputs.ProxyServer, proxyPort,
                                          method, check);
    }
    if (failure && failure->Cancelled) {
        return false; // the user cancelled: nothing starts, no box
    }
    if (failure) {
        ShowMessageBox(window_, QString::fromStdString(failure->Text),
                       QString::fromStdString(failure->Caption), QMessageBox::Warning);
        return false;
    }
    FetchedPad::Program program = fetched.NamedProgram();
    inputs.PadVersion = std::move(program.Version);
    inputs.PadProgram = std::move(program.Name);
    if (padFields) {
        std::vector<std::string> templates{alsoParameters};
        for (int row = 1; row < sites_.RowCount(); ++row) {
            templates.push_back(sites_.Cell(row, ColParameters));
        }
        inputs.Pad = PadValuesFor(templates, inputs.PadUrl, fetched);
    }
    try {
        inputs.Cookies = std::make_shared<const std::vector<StoredCookie>>(
            ReadCookiesFile(paths_.Cookies, std::time(nullptr)));
    } catch (const std::exception& e) {
        ShowMessageBox(window_, QString::fromStdString(e.what()), "Cookies file",
                       QMessageBox::Warning);
        return false;
    }
    return !padCheck_ || PadCheckAllowsRun(inputs.PadUrl, fetched);
}

bool RunPreparation::PadCheckAllowsRun(const std::string& padUrl, const FetchedPad& fetched) {
    QApplication::setOverrideCursor(Qt::BusyCursor);
    const PadCheck check = fetched.Check(padUrl);
    QApplication::restoreOverrideCursor();
    if (check.Findings.empty()) {
        return true;
    }
    PadFindingsDialog dialog(check, window_);
    return dialog.exec() == QDialog::Accepted;
}

bool RunPreparation::AskAboutRecentAcceptances(RunInputs& inputs) {
    std::vector<std::string> skipped;
    const auto accepted = AcceptedWithin(paths_.Runs, inputs.PadUrl, skipDays_, WallClock::now(),
                                         &skipped, inputs.PadVersion);
    for (const std::string& reason : skipped) {
        std::fprintf(stderr, "brevlon: a run record was passed over: %s\n", reason.c_str());
    }
    if (accepted.empty()) {
        return true;
    }
    std::vector<int> inRun = inputs.Rows;
    if (inRun.empty()) {
        for (int row = std::clamp(inputs.StartSite, 1, std::max(sites_.SiteCount(), 1));
             row <= sites_.SiteCount(); ++row) {
            inRun.push_back(row);
        }
    }
    std::map<int, std::string> skip;
    for (int row : inRun) {
        if (const auto found = accepted.find(sites_.Cell(row, ColSite)); found != accepted.end()) {
            skip[row] = "Accepted on " + found->second;
        }
    }
    if (skip.empty()) {
        return true;
    }
    QMessageBox question(
        QMessageBox::Question, "Sites accepted it lately",
        QString("%1 of %2 sites accepted this PAD address in the last %3 days%4. Skip them?")
            .arg(skip.size())
            .arg(inRun.size())
            .arg(skipDays_)
            .arg(inputs.PadVersion.empty()
                     ? QString()
                     : ", version " + QString::fromStdString(inputs.PadVersion)),
        QMessageBox::NoButton, window_);
    QPushButton* skipButton = question.addButton("Skip", QMessageBox::AcceptRole);
    QPushButton* allButton = question.addButton("Submit to all", QMessageBox::YesRole);
    question.addButton(QMessageBox::Cancel);
    question.setDefaultButton(skipButton);
    question.exec();
    if (question.clickedButton() == skipButton) {
        inputs.Skip = std::move(skip);
        return true;
    }
    return question.clickedButton() == allButton;
}

} // namespace brevlon
