// The run on the terminal: finished sites, failures with their reasons, the progress line.
#include "ConsoleView.h"

#include <cstdio>
#include <string>

namespace brevlon::console {

ConsoleView::ConsoleView(const SiteList& sites, bool terminal, int total)
    : sites_(sites)
    , terminal_(terminal)
    , total_(total)
    , started_(Clock::now()) {}

void ConsoleView::StatusChanged(int row) {
    const std::string& status = sites_.Cell(row, ColSubmission);
    if (status == StatusSubmitting && run_ != nullptr && run_->IsWaiting(row)) {
        Progress(); // one more row waits for its site
        return;
    }
    if (status != StatusSucceeded && status != StatusFailed && status != StatusNeedsYou) {
        return;
    }
    // A failure says why, on a line of its own also on a terminal, in the words of the
    // window's Details column; so does a row that had to wait or be tried again.
    const std::string& detail = run_ != nullptr ? run_->DetailOf(row) : std::string();
    const std::string error =
        status != StatusSucceeded || detail.starts_with("after ") ? detail : std::string();
    if (terminal_ && error.empty()) {
        Progress();
        return;
    }
    if (terminal_) {
        std::printf("\r\033[K");
    }
    std::printf("%d\t%s\t%s%s%s\n", row, status.c_str(), sites_.Cell(row, ColSite).c_str(),
                error.empty() ? "" : "\t", error.c_str());
    std::fflush(stdout);
    Progress();
}

void ConsoleView::Progress() {
    if (!terminal_ || run_ == nullptr) {
        return;
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - started_).count();
    const int waiting = run_->WaitingCount();
    const std::string waits = waiting > 0 ? ", " + std::to_string(waiting) + " waiting" : "";
    std::printf("\r%d of %d sites done, %d succeeded, %d failed, %d need you%s, %.1f s ",
                run_->SuccessCount + run_->FailedCount + run_->NeedsYouCount, total_,
                run_->SuccessCount, run_->FailedCount, run_->NeedsYouCount, waits.c_str(), elapsed);
    std::fflush(stdout);
}

void ConsoleView::EndProgress() {
    if (terminal_) {
        std::printf("\n");
    }
}

} // namespace brevlon::console
