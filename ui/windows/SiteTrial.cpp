// One submission of an entry being added, and its answer in the result viewer.
#include "SiteTrial.h"

#include "Application.h"
#include "Browsers.h"
#include "checks/ConnectionChecks.h"
#include "run/MainThreadQueue.h"
#include "run/PostThread.h"
#include "run/RunHistory.h"
#include "run/SubmissionRun.h"

#include <QMessageBox>
#include <QPushButton>

#include <string>

namespace brevlon {

bool PadUrlToTry(QWidget* window, const QString& padUrl) {
    // A blank address, or one still equal to the sample, counts as none: the user is told, and
    // false is returned.
    if (!padUrl.trimmed().isEmpty() && padUrl != SamplePadUrl) {
        return true;
    }
    ShowMessageBox(window,
                   "Type your PAD file's address into Pad Url first: Try it sends it to the site, "
                   "as a run would.",
                   "Try it", QMessageBox::Information);
    return false;
}

bool AskToTry(QWidget* window, const RunInputs& inputs, const SiteEntry& entry) {
    // The program is named with its version after a space when there is one, for example "Editor"
    // and "2.0" give "Editor 2.0"; a file that names no program gets a placeholder.
    const std::string program =
        inputs.PadProgram.empty()
            ? "a program the file does not name"
            : inputs.PadProgram +
                  (inputs.PadVersion.empty() ? std::string() : " " + inputs.PadVersion);
    QMessageBox question(
        QMessageBox::Question, "Try it",
        QString::fromStdString("Try it submits your PAD address to the site, as a run would, and "
                               "records it in the run history:\n\n" +
                               inputs.PadUrl + "\n(" + program + ")\n\nto " +
                               (entry.Form.empty() ? entry.Submit : entry.Form) + "\n\nSend it?"),
        QMessageBox::Cancel, window);
    // Plain text, so that the address and program name show exactly as written.
    question.setTextFormat(Qt::PlainText);
    // Send is the only accepting button and the default; Cancel, Escape or closing the box leaves
    // another clicked button, and so false.
    QPushButton* send = question.addButton("&Send", QMessageBox::AcceptRole);
    question.setDefaultButton(send);
    question.exec();
    return question.clickedButton() == send;
}

QString TrySite(MainThreadQueue& mainThread, const RunInputs& inputs, const SiteEntry& entry,
                const std::filesystem::path& resultsDir, const ChecksProgress& progress,
                ResultViewer* viewer) {
    // Every try writes the same file, replacing the one before.
    const std::filesystem::path file = resultsDir / "try.html";
    bool reported = false;
    std::string address;
    bool success = false;
    std::string needsYou;
    std::string error;
    // The entry is sent once, also one marked for completing by hand.
    TPostThread* worker = MakeSiteWorker(
        mainThread, inputs, 0, file.string(),
        {entry.Submit, entry.Parameters, entry.Success.empty() ? "\x01" : entry.Success,
         SiteForm{entry.Form, entry.Confirm, false, entry.Listing, entry.MailTo, entry.MailSubject,
                  entry.MailBody, ""},
         entry.Url});
    // The callback writes this function's locals by reference, so the function must not go on
    // before the wait below has seen it run.
    worker->OnTerminate = [&](TThread& sender) {
        const auto& done = static_cast<TPostThread&>(sender);
        address = done.FinalAddress;
        success = done.Success;
        needsYou = done.NeedsYou;
        error = done.Error;
        reported = true;
    };
    progress.Begin("Trying the site...");
    worker->Resume();
    // Returns only once the termination callback has set reported.
    mainThread.WaitUntil([&] { return reported; });
    progress.End();
    QString selected;
    if (viewer != nullptr) {
        viewer->ShowingSite(0, "Try of " + QString::fromStdString(entry.Url) +
                                   ": select the words that say the site took it, then close");
        // With no final address the saved file is opened from disk; otherwise ShowAnswer gets both
        // the file and the address it came from.
        if (address.empty()) {
            viewer->Navigate(QUrl::fromLocalFile(QString::fromStdString(file.string())));
        } else {
            viewer->ShowAnswer(0, file, QUrl(QString::fromStdString(address)));
        }
        viewer->ShowModal();
        // The text selected when the modal viewer closes is the function's answer.
        selected = viewer->SelectedText();
    }
    // The try is a run of one row in the history, so that the next run's question knows the
    // site took this release: words chosen from its answer say it did.
    try {
        RunRecord record(inputs.RunsDir, inputs.PadUrl, WallClock::now(), inputs.PadVersion);
        // A try counts as taken when the worker reported success or the user selected any
        // non-blank text; for example, a failed post with "Thank you" selected is recorded as
        // succeeded.
        const bool took = success || !selected.trimmed().isEmpty();
        // Row 1, since the try is a run of one row. Taken gives succeeded with a fixed note;
        // otherwise non-empty needsYou gives that status and its text, and failing that, failed
        // with the worker's error.
        record.Add(1, entry.Url,
                   took                ? StatusSucceeded
                   : !needsYou.empty() ? StatusNeedsYou
                                       : StatusFailed,
                   file,
                   took                ? "Tried from Add site"
                   : !needsYou.empty() ? needsYou
                                       : error);
    } catch (const std::exception&) {
        // the history is a help: a try that cannot be recorded still happened
    }
    // The selection is returned even when the record could not be written.
    return selected;
}

} // namespace brevlon
