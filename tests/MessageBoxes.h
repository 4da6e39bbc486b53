// Message boxes in window tests: answered by the test as soon as they are up, never left to
// block it.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <vector>

namespace brevlon::test {

// Answers every message box as soon as it is up, keeping what it said.
class BoxAnswerer {
public:
    struct Box {
        QString Text;
        QString Caption;
        QMessageBox::Icon Icon;
        QString Informative; // what the box says beside its text
    };

    BoxAnswerer() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                Seen.push_back(
                    {box->text(), box->windowTitle(), box->icon(), box->informativeText()});
                box->done(QMessageBox::Ok);
            }
        });
        timer_.start(10);
    }

    std::vector<Box> Seen;

private:
    QTimer timer_;
};

} // namespace brevlon::test
