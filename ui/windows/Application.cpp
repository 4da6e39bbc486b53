// The application object and the message boxes.
#include "Application.h"

#include "text/Text.h"

#include <QLabel>

#include <cstdio>
#include <exception>

namespace brevlon {

// No graphics context is shared with the embedded browsers: making one costs a GL start-up
// before the first paint, and the browsers draw the program's simple pages well in software.
TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv) {
    setApplicationName(ApplicationTitle);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowException(error);
    }
    return false;
}

void TApplication::ShowException(const std::exception& error) {
    if (endRequested_) {
        std::fprintf(stderr, "%s: %s\n", ApplicationTitle, WithFinalPeriod(error.what()).c_str());
        return;
    }
    ShowMessageBox(activeWindow(), QString::fromUtf8(WithFinalPeriod(error.what())),
                   ApplicationTitle, QMessageBox::Critical);
}

void ShowMessageBox(QWidget* parent, const QString& text, const QString& caption,
                    QMessageBox::Icon icon, const QString& reason) {
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    // What a box says may hold a site's or a file's words: never read as markup.
    box.setTextFormat(Qt::PlainText);
    if (!reason.isEmpty()) {
        box.setInformativeText(reason);
        // The same goes for the words beside the text: plain, whatever they look like.
        if (auto* label = box.findChild<QLabel*>("qt_msgbox_informativelabel")) {
            label->setTextFormat(Qt::PlainText);
        }
    }
    box.exec();
}

} // namespace brevlon
