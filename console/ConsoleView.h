// How brevlon-submit shows a run: one line that updates in place on a terminal, or one line per
// finished site when the output is not a terminal.
#pragma once

#include "ini/SiteList.h"
#include "run/SubmissionRun.h"

#include <chrono>

namespace brevlon::console {

class ConsoleView : public RunView {
public:
    ConsoleView(const SiteList& sites, bool terminal, int total);

    // The run whose counters the progress line shows.
    void Watch(const SubmissionRun& run) { run_ = &run; }

    void StatusChanged(int row) override;
    // The progress line, on a terminal.
    void Progress();
    // Ends the progress line, so that what follows starts on a line of its own.
    void EndProgress();

private:
    using Clock = std::chrono::steady_clock;

    const SiteList& sites_;
    bool terminal_;
    int total_;
    Clock::time_point started_;
    const SubmissionRun* run_ = nullptr;
};

} // namespace brevlon::console
