// The end-of-run notification, through the desktop module.
#include "EndNotification.h"

#include "Desktop.h"
#include "Modules.h"
#include "run/SubmissionRun.h"

namespace brevlon {

DesktopKit* LoadDesktopKit(std::string* error) {
    return LoadKit<DesktopKit>("libbrevlon-desktop.so", "BrevlonDesktopKit", error);
}

void NotifyRunEnd(const SubmissionRun& run) {
    DesktopKit* kit = LoadDesktopKit();
    if (kit == nullptr) {
        return; // the end sound (or the bell) is all
    }
    kit->Notify("Submission finished", QString("%1 succeeded, %2 failed of %3 sites")
                                           .arg(run.SuccessCount)
                                           .arg(run.FailedCount)
                                           .arg(run.Total()));
}

} // namespace brevlon
