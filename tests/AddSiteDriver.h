// Drives the Add site dialog as a user does while something opens it: the first time it is up,
// types the form page's address into it and presses Enter; then hands the dialog to the test's
// own steps on each tick.
#pragma once

#include "AddSiteDialog.h"
#include "ui_AddSiteDialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QString>
#include <QTest>
#include <QTimer>

#include <functional>

namespace brevlon::test {

class AddSiteDriver {
public:
    // `next(dialog, ui, step)` runs on each tick after the address was typed, `step` 1 at first;
    // the test moves it on as its steps are done.
    AddSiteDriver(QString page,
                  std::function<void(AddSiteDialog& dialog, Ui::AddSiteDialog& ui, int& step)> next)
        : page_(std::move(page))
        , next_(std::move(next)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        timer_.start(20);
    }

    int Step() const { return step_; }

private:
    void Tick() {
        auto* dialog = qobject_cast<AddSiteDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        Ui::AddSiteDialog& ui = *dialog->Controls();
        if (step_ == 0) {
            step_ = 1;
            QTest::keyClicks(ui.txtFormPage, page_);
            QTest::keyClick(ui.txtFormPage, Qt::Key_Return);
            return;
        }
        next_(*dialog, ui, step_);
    }

    QString page_;
    std::function<void(AddSiteDialog&, Ui::AddSiteDialog&, int&)> next_;
    QTimer timer_;
    int step_ = 0;
};

} // namespace brevlon::test
