// One submission of an entry being added, and its answer in the result viewer.
#include "SiteTrial.h"

#include "Browsers.h"
#include "run/MainThreadQueue.h"
#include "run/PostThread.h"
#include "run/SubmissionRun.h"

#include <string>

namespace brevlon {

QString TrySite(MainThreadQueue& mainThread, const RunInputs& inputs, const SiteEntry& entry,
                const std::filesystem::path& resultsDir, const ChecksProgress& progress,
                ResultViewer* viewer) {
    const std::filesystem::path file = resultsDir / "try.html";
    bool reported = false;
    std::string address;
    // The entry is sent once, also one marked for completing by hand.
    TPostThread* worker = MakeSiteWorker(mainThread, inputs, 0, file.string(),
                                         {entry.Submit, entry.Parameters,
                                          entry.Success.empty() ? "\x01" : entry.Success,
                                          SiteForm{entry.Form, entry.Confirm, false}, entry.Url});
    worker->OnTerminate = [&](TThread& sender) {
        address = static_cast<TPostThread&>(sender).FinalAddress;
        reported = true;
    };
    progress.Begin("Trying the site...");
    worker->Resume();
    mainThread.WaitUntil([&] { return reported; });
    progress.End();
    if (viewer == nullptr) {
        return {};
    }
    viewer->ShowingSite(0, "Try of " + QString::fromStdString(entry.Url) +
                               ": select the words that say the site took it, then close");
    if (address.empty()) {
        viewer->Navigate(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    } else {
        viewer->ShowAnswer(0, file, QUrl(QString::fromStdString(address)));
    }
    viewer->ShowModal();
    return viewer->SelectedText();
}

} // namespace brevlon
