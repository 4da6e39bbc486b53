// The application object and the message boxes.
#include "Application.h"

#include "Text.h"

#include <cstdio>
#include <exception>

namespace brevlon {

namespace {

// The embedded browsers want to share graphics contexts; that must be said before the
// application object exists.
int& BeforeApplication(int& argc) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return argc;
}

} // namespace

TApplication::TApplication(int& argc, char** argv)
    : QApplication(BeforeApplication(argc), argv) {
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
                    QMessageBox::Icon icon) {
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

} // namespace brevlon
