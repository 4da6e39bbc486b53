// The run's changes to the window, coalesced.
#include "RunDisplay.h"

#include "ProgressLine.h"
#include "SiteTableModel.h"
#include "ini/SiteList.h"
#include "run/SubmissionRun.h"

#include <QLabel>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

#include <algorithm>

namespace brevlon {

// Parented to the grid, the display is destroyed with it.
RunDisplay::RunDisplay(QTableView* grid, SiteTableModel* model, QLabel* succeeded, QLabel* failed,
                       ProgressLine* progress, std::function<bool()> running)
    : QObject(grid)
    , grid_(grid)
    , model_(model)
    , succeeded_(succeeded)
    , failed_(failed)
    , progress_(progress)
    , running_(std::move(running))
    , timer_(new QTimer(this)) {
    // Single-shot: the first change starts the 50 ms wait, and changes arriving during it are
    // shown together when it ends.
    timer_->setSingleShot(true);
    timer_->setInterval(50);
    connect(timer_, &QTimer::timeout, this, [this] { ShowNow(); });
    // A selection change counts as the user's only while a run goes on and ShowNow is not itself
    // selecting; those signals arrive during ShowNow's own call, while movingForRun_ is set.
    connect(grid_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!movingForRun_ && running_()) {
            userChoseRow_ = true;
        }
    });
    connect(grid_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!movingForRun_ && running_()) {
            userScrolled_ = true;
        }
    });
}

// The previous run's choices must not keep this run from moving the list.
void RunDisplay::RunStarts() {
    userChoseRow_ = false;
    userScrolled_ = false;
}

void RunDisplay::RowChanged(int row) {
    // Shown with the rest of what changed, as one span of rows.
    firstRow_ = firstRow_ == 0 ? row : std::min(firstRow_, row);
    lastRow_ = std::max(lastRow_, row);
    ShowSoon();
}

void RunDisplay::NeedsYou(QLabel* label, int count) {
    label->setText(QString::fromStdString(SubmissionRun::NeedsYouText(count)));
    label->setVisible(count > 0);
}

void RunDisplay::Counters(const std::string& succeeded, const std::string& failed) {
    succeededText_ = succeeded;
    failedText_ = failed;
    counters_ = true;
    ShowSoon();
}

// Zero drops the scrolls gathered so far: ScrollBy(0) then ScrollBy(4) puts the bar at 4, while
// ScrollBy(2) then ScrollBy(3) moves it 5 from where it is.
void RunDisplay::ScrollBy(int rows) {
    if (rows == 0) {
        toTop_ = true;
        rows_ = 0;
    } else {
        rows_ += rows;
    }
    if (!grid_->hasFocus()) {
        grid_->setFocus();
    }
    ShowSoon();
}

void RunDisplay::Select(int row) {
    selectedRow_ = row;
    ShowSoon();
}

void RunDisplay::ShowSoon() {
    // Not restarted when already running, so a steady stream of changes still shows every 50 ms
    // rather than being put off.
    if (!timer_->isActive()) {
        timer_->start();
    }
}

void RunDisplay::ShowNow() {
    // Stopping the timer lets a direct call stand in for the pending one, so nothing shows twice.
    timer_->stop();
    if (firstRow_ > 0) {
        model_->SitesChanged(firstRow_, lastRow_, ColSubmission);
        firstRow_ = 0;
        lastRow_ = 0;
    }
    if (counters_) {
        succeeded_->setText(QString::fromStdString(succeededText_));
        failed_->setText(QString::fromStdString(failedText_));
        counters_ = false;
        // The progress line is redrawn with the counters, at the same pace.
        progress_->Show();
    }
    if (toTop_ || rows_ != 0) {
        // The user looks elsewhere in the list: the run no longer pulls it along.
        if (!userScrolled_) {
            QScrollBar* bar = grid_->verticalScrollBar();
            movingForRun_ = true;
            bar->setValue((toTop_ ? 0 : bar->value()) + rows_);
            movingForRun_ = false;
        }
        // A scroll the user's own scrolling kept back is discarded, not saved for later.
        toTop_ = false;
        rows_ = 0;
    }
    if (selectedRow_ > 0) {
        // A row the user chose during the run stays chosen.
        if (!userChoseRow_) {
            movingForRun_ = true;
            // Rows here are 1-based; the model's are 0-based.
            grid_->selectionModel()->select(model_->index(selectedRow_ - 1, 0),
                                            QItemSelectionModel::ClearAndSelect |
                                                QItemSelectionModel::Rows);
            movingForRun_ = false;
        }
        selectedRow_ = 0;
    }
}

} // namespace brevlon
