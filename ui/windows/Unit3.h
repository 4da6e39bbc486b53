// The wait window: holds the user while the workers of a stopped run finish.
#pragma once

#include <QDialog>

#include <memory>

class QLabel;
class QTimer;

namespace Ui {
class FormWaitThreads;
}

namespace brevlon {

class TFormWaitThreads : public QDialog {
    Q_OBJECT

public:
    explicit TFormWaitThreads(QWidget* parent = nullptr);
    ~TFormWaitThreads() override;

    QLabel* Label1;
    QLabel* lblthreadsrunning;
    QTimer* Timer;

    // Shows the window modally, centred on the main window, counting the running workers
    // down while they report; returns once none is left and the timer has closed it.
    void ShowModal();

    // Every 500 ms: closes the window when no worker is left.
    void TimerTimer();

private:
    void FormShow();

    std::unique_ptr<Ui::FormWaitThreads> ui_;
    bool modalLoop_ = false;
};

// The program's wait window, once it has been needed.
extern TFormWaitThreads* FormWaitThreads;

// The program's wait window, made on its first use as a child of the main window (FormBrevlon)
// and going with it; null without a main window. It is not made with the main window: a run
// that is never stopped does not need it, and the main window shows sooner without it.
TFormWaitThreads* WaitWindow();

} // namespace brevlon
