// The run's progress in the status bar ("done / total done, ... elapsed, about ... left"). The
// window's caption stays the program's own.
#pragma once

#include <QElapsedTimer>
#include <QObject>

class QStatusBar;
class QTimer;
class QWidget;

namespace brevlon {

class SubmissionRun;

class ProgressLine : public QObject {
public:
    // Shows `run` in `bar` of `window`.
    ProgressLine(const SubmissionRun& run, QStatusBar* bar, QWidget* window);

    // A run starts: the clock starts and the line moves on every second.
    void Start();
    // The run ended: the line keeps its totals.
    void Stop();
    // Shows the run's counters now.
    void Show();

private:
    const SubmissionRun& run_;
    QStatusBar* bar_;
    QElapsedTimer clock_;
    qint64 ranMs_ = -1; // the run's length once it ended; -1 while it goes on
    QTimer* timer_;
};

} // namespace brevlon
