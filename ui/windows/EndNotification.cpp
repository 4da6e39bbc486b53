// The end-of-run notification, through the desktop module.
#include "EndNotification.h"

#include "Desktop.h"
#include "run/SubmissionRun.h"

#include <QApplication>

namespace brevlon {

void NotifyRunEnd(const SubmissionRun& run) {
    DesktopKit* kit = LoadDesktopKit();
    if (kit == nullptr) {
        return; // the end sound (or the bell) is all
    }
    // The numbers come from the run's own counts: successes, failures, then its total of sites.
    kit->Notify("Submission finished", QString("%1 succeeded, %2 failed of %3 sites")
                                           .arg(run.SuccessCount)
                                           .arg(run.FailedCount)
                                           .arg(run.Total()));
}

void PlayEndSound(QObject* owner, QObject*& sound, const std::filesystem::path& file) {
    // A missing file rings the bell without loading the desktop module.
    if (!std::filesystem::exists(file)) {
        QApplication::beep();
        return;
    }
    DesktopKit* kit = LoadDesktopKit();
    if (kit == nullptr) {
        QApplication::beep();
        return;
    }
    // The sound object is made on the first call and kept in the caller's `sound`, with `owner`
    // given as its owner; later calls only play it.
    if (sound == nullptr) {
        sound = kit->MakeSound(owner, QString::fromStdString(file.string()));
    }
    kit->Play(sound);
}

} // namespace brevlon
