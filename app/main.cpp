// Program entry: the application object, the main window, the result viewer, the wait window,
// then the event loop until the main window closes.
#include "Application.h"
#include "ExecutableDirectory.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"

int main(int argc, char** argv) {
    brevlon::TApplication app(argc, argv);
    brevlon::FormBrevlon = new brevlon::TFormBrevlon(brevlon::ExecutableDirectory());
    brevlon::Formresults = new brevlon::TFormresults(brevlon::FormBrevlon);
    brevlon::FormWaitThreads = new brevlon::TFormWaitThreads(brevlon::FormBrevlon);
    brevlon::FormBrevlon->show();
    const int status = app.exec();
    // Destroying the main window writes the settings.
    delete brevlon::FormBrevlon;
    brevlon::FormBrevlon = nullptr;
    brevlon::Formresults = nullptr; // children of the main window, gone with it
    brevlon::FormWaitThreads = nullptr;
    return status;
}
