// The application object: its title, and where errors that escape an event handler end up.
#pragma once

#include <QApplication>
#include <QMessageBox>

#include <exception>

namespace brevlon {

// The title that error boxes carry (the windows' own captions say 1.1).
inline constexpr const char* ApplicationTitle = "Brevlon 1.0";

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);

    // Delivers every event; an error raised by a handler is shown to the user and the program
    // goes on, as if the handler had ended there.
    bool notify(QObject* receiver, QEvent* event) override;

    // The error box: the message with a final ".", the application title, an error icon. After
    // a request to end the program, no one is there to answer a box: the message goes to
    // standard error instead, so that the program still ends.
    static void ShowException(const std::exception& error);

    // A request to end came (a signal, the session ending).
    static void RequestEnd() { endRequested_ = true; }

private:
    static inline bool endRequested_ = false;
};

// A message box with OK only; returns when the user has dismissed it. `reason`, when given,
// is what the program found out, shown beside the box's own words (its informative text).
void ShowMessageBox(QWidget* parent, const QString& text, const QString& caption,
                    QMessageBox::Icon icon, const QString& reason = {});

} // namespace brevlon
