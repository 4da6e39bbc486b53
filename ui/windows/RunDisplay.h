// What a run changes in the window, gathered and shown at most every 50 ms: the rows whose
// status changed, the counters, the list's scrolling and the selected row. A fast run then
// does not spend its time relaying out and repainting the window site by site, and what the
// user does in the list during a run wins over the run's own moves.
#pragma once

#include <QObject>

#include <functional>
#include <string>

class QLabel;
class QTableView;
class QTimer;

namespace brevlon {

class ProgressLine;
class SiteTableModel;

class RunDisplay : public QObject {
public:
    // Shows the run in `grid` (over `model`), the counters in `succeeded` and `failed`, and
    // the progress in `progress`. `running` tells whether a run goes on.
    RunDisplay(QTableView* grid, SiteTableModel* model, QLabel* succeeded, QLabel* failed,
               ProgressLine* progress, std::function<bool()> running);

    // A run starts: the user has chosen nothing in the list yet.
    void RunStarts();
    // The row's status changed.
    void RowChanged(int row);
    void Counters(const std::string& succeeded, const std::string& failed);
    // The rows a person must complete, in `label` (under the counters), hidden when none.
    void NeedsYou(QLabel* label, int count);
    // Scrolls the list by `rows` (0: back to the top), taking the keyboard to it.
    void ScrollBy(int rows);
    // Selects the whole row, visibly, without scrolling to it.
    void Select(int row);
    // Shows what is gathered now.
    void ShowNow();

private:
    void ShowSoon();

    QTableView* grid_;
    SiteTableModel* model_;
    QLabel* succeeded_;
    QLabel* failed_;
    ProgressLine* progress_;
    std::function<bool()> running_;
    QTimer* timer_;
    // During a run: the user selected a row, or scrolled the list, so the run leaves them be.
    bool userChoseRow_ = false;
    bool userScrolled_ = false;
    bool movingForRun_ = false; // the run itself is selecting or scrolling
    // What the run asked to show and the window has not shown yet.
    bool counters_ = false;
    std::string succeededText_;
    std::string failedText_;
    bool toTop_ = false;
    int rows_ = 0;
    int selectedRow_ = 0;
    int firstRow_ = 0; // the span of rows whose status changed; 0 when none
    int lastRow_ = 0;
};

} // namespace brevlon
