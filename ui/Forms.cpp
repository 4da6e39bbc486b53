// Making and destroying the program's windows.
#include "Forms.h"

#include "Unit2.h"
#include "Unit3.h"

namespace brevlon {

void CreateForms(const std::filesystem::path& folder, FormBrevlonOptions options) {
    const bool browsers = options.Browsers;
    FormBrevlon = new TFormBrevlon(folder, std::move(options));
    // The other two are children of the main window and go with it.
    if (browsers) {
        Formresults = new TFormresults(FormBrevlon);
    }
    FormWaitThreads = new TFormWaitThreads(FormBrevlon);
}

void DestroyForms() {
    delete FormBrevlon;
    FormBrevlon = nullptr;
    Formresults = nullptr;
    FormWaitThreads = nullptr;
}

} // namespace brevlon
