// The end-of-run notification, through the desktop module.
#include "EndNotification.h"

#include "Desktop.h"
#include "Modules.h"
#include "run/SubmissionRun.h"

namespace brevlon {

DesktopKit* LoadDesktopKit(std::string* error) {
    static DesktopKit* kit = nullptr;
    static std::string failure;
    if (kit == nullptr && failure.empty()) {
        using Entry = DesktopKit* (*)();
        if (void* entry = LoadModule("libbrevlon-desktop.so", "BrevlonDesktopKit", failure)) {
            kit = reinterpret_cast<Entry>(entry)();
        }
    }
    if (kit == nullptr && error != nullptr) {
        *error = failure;
    }
    return kit;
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
