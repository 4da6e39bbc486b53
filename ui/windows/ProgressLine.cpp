// The progress line in the status bar, from the run's counters.
#include "ProgressLine.h"

#include "run/SubmissionRun.h"

#include <QStatusBar>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace brevlon {

ProgressLine::ProgressLine(const SubmissionRun& run, QStatusBar* bar, QWidget* window)
    : QObject(window)
    , run_(run)
    , bar_(bar)
    , timer_(new QTimer(this)) {
    timer_->setInterval(1000); // the elapsed time moves on between sites too
    connect(timer_, &QTimer::timeout, this, [this] { Show(); });
}

void ProgressLine::Start() {
    clock_.start();
    ranMs_ = -1;
    timer_->start();
}

void ProgressLine::Stop() {
    // The run's time stays as it ended: rows completed by hand later do not add to it.
    ranMs_ = clock_.isValid() ? clock_.elapsed() : 0;
    timer_->stop();
}

void ProgressLine::Show() {
    const int done = run_.SuccessCount + run_.FailedCount + run_.NeedsYouCount;
    const int total = std::max(run_.Total(), 1);
    const qint64 ms = ranMs_ >= 0 ? ranMs_ : clock_.isValid() ? clock_.elapsed() : 0;
    const auto clock = [](qint64 seconds) {
        return QString("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QChar('0'));
    };
    QString text = QString("%1 / %2 done, %3 succeeded, %4 failed, %5 elapsed")
                       .arg(done)
                       .arg(run_.Total())
                       .arg(run_.SuccessCount)
                       .arg(run_.FailedCount)
                       .arg(clock(ms / 1000));
    if (run_.NeedsYouCount > 0) {
        // Counted apart: nothing was sent to them, and a person can still complete them.
        text += QString(", %1 need you").arg(run_.NeedsYouCount);
    }
    if (run_.Running()) {
        if (done > 0) {
            const qint64 left = ms * (total - done) / done / 1000;
            text += ", about " + clock(left) + " left";
        }
    }
    // A run whose record could not be made, or not written whole, says so for as long as its
    // progress shows (the error names the record and what became of it).
    if (!run_.RecordError().empty()) {
        text += QString::fromStdString("; " + run_.RecordError());
    }
    bar_->showMessage(text);
}

} // namespace brevlon
