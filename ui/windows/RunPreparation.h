// What happens between a click on Submit and the run's start: the window's walk of the road
// before a run (BeforeRun: the folders, the trusted certificates, the proxy and PAD address
// checks, the PAD file's check), and the question about sites that accepted the same PAD
// address lately.
#pragma once

#include "checks/BeforeRun.h"
#include "files/DataPaths.h"
#include "ini/Settings.h"
#include "ini/SiteList.h"
#include "run/SubmissionRun.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace brevlon {

// How the window shows that checks are going on, and how the user cancels them.
struct ChecksProgress {
    std::function<void(const QString& note)> Begin;
    std::function<void()> End;
    // Set (by Escape) to cancel the checks under way.
    std::atomic<bool>* Cancel = nullptr;
    // Says how far the checks under way have come, in place of Begin's note.
    std::function<void(const QString& note)> Note;
};

class RunPreparation {
public:
    // `window` owns the boxes and dialogs shown; `settings` gives cafile, padcheck and skipdays.
    RunPreparation(QWidget* window, const DataPaths& paths, const Settings& settings,
                   const SiteList& sites, MainThreadQueue& mainThread);

    ProxyTest& Proxy() { return road_.Proxy(); }

    // Makes https trust the certificates named in settings.ini before the first connection;
    // raises TlsSetupError (shown as an error box) when that file cannot be used.
    void TrustCaFile();

    // "Test": checks that the proxy `server`:`port` lets a web page through, and says in a box
    // whether it does; nothing is said when the user cancelled.
    void TestProxyAsked(const std::string& server, const std::string& port,
                        const ChecksProgress& progress);

    // The folders, the trust, the proxy and address checks and the PAD check, for a run of
    // `inputs` (its address and connection): false, with what went wrong shown, when the run
    // must not start. A folder that cannot be made raises, with the reason. Fills in the PAD
    // fields and the user's cookies that the run sends; `alsoParameters` is a template beyond
    // the list's whose PAD fields are wanted too (a site being tried).
    bool CheckBeforeRun(RunInputs& inputs, const std::string& proxyPort,
                        const ChecksProgress& progress, const std::string& alsoParameters = "");

    // Asks once about the sites of the run that accepted this PAD address within skipdays; the
    // ones the user skips go to `inputs.Skip`. False when the user cancels the run.
    bool AskAboutRecentAcceptances(RunInputs& inputs);

private:
    // The PAD check of the file the address check fetched; false when the user, shown what it
    // found, cancels.
    bool PadCheckAllowsRun(const std::string& padUrl);

    QWidget* window_;
    const DataPaths& paths_;
    BeforeRun road_;
};

} // namespace brevlon
