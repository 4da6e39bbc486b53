// brevlon-screenshot: runs the demo in the real windows and saves pictures of them.
//   brevlon-screenshot MAIN.png [RESULT.png]
// The demo sites of the shipped sites.ini are played on 127.0.0.1:8420 by the simulator,
// in-process; the PAD address is the simulator's demo file; the support panel shows a local
// page. Nothing leaves the machine.
#include "Application.h"
#include "Browsers.h"
#include "Forms.h"
#include "SiteFarm.h"
#include "run/SubmissionRun.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

namespace {

using namespace brevlon;

// Runs the program's wait loop until `done` holds or `seconds` have passed.
bool WaitFor(const std::function<bool()>& done, int seconds) {
    return FormBrevlon->MainThread().WaitUntil(done, std::chrono::seconds(seconds));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: brevlon-screenshot MAIN.png [RESULT.png]\n");
        return 2;
    }
    const std::string mainPicture = argv[1];
    const std::string resultPicture = argc > 2 ? argv[2] : "";
    if (geteuid() == 0) {
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0); // the browser refuses root otherwise
    }
    SiteFarm::Options farmOptions;
    farmOptions.Port = 8420;
    farmOptions.Tls = true;
    farmOptions.TlsPort = 8421;
    SiteFarm farm(farmOptions);
    farm.Start();

    // A copy of the shipped files, so that the picture's run leaves the build folder alone.
    const auto self = std::filesystem::canonical("/proc/self/exe").parent_path();
    const auto folder = std::filesystem::temp_directory_path() / "brevlon-screenshot";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (const char* file : {"sites.ini", "loading.html", "about.html", "end.wav"}) {
        std::filesystem::copy_file(self / file, folder / file);
    }
    // The https demo sites are trusted through the simulator's CA, as scripts/run does it.
    std::ofstream(folder / "demo-ca.pem") << farm.CaCertificate();
    std::ofstream(folder / "settings.ini") << "[Brevlon]\ncafile=demo-ca.pem\n";

    int qtArgc = 1;
    PrepareBrowsers(); // as the program starts
    TApplication app(qtArgc, argv);
    PrepareWindowsForBrowsers();
    // The panel shows what the build gives it; the picture's build names no maker's site.
    FormBrevlonOptions options;
    CreateForms(folder, options);
    FormBrevlon->show();
    WaitFor([] { return false; }, 1);

    FormBrevlon->txtPadurl->setText(QString::fromStdString(farm.Url("/pad.xml")));
    FormBrevlon->ButSubmit->click();
    const bool ended = WaitFor([] { return !FormBrevlon->Run().Running(); }, 60);
    FormBrevlon->StringGrid->selectRow(3);
    WaitFor([] { return false; }, 1);
    const bool savedMain = FormBrevlon->grab().save(QString::fromStdString(mainPicture));
    std::printf("run %s: %s, %s; %s\n", ended ? "ended" : "did not end",
                FormBrevlon->lblsuccessubmissions->text().toUtf8().constData(),
                FormBrevlon->lblFailedsubmissions->text().toUtf8().constData(),
                savedMain ? ("saved " + mainPicture).c_str() : "main picture NOT saved");

    bool savedResult = true;
    if (!resultPicture.empty()) {
        // "View Selected Result" on the selected row, pictured once its page has loaded.
        QTimer::singleShot(0, [&] {
            WaitFor([] { return Formresults->Ready(); }, 20);
            WaitFor([] { return false; }, 1);
            savedResult = Formresults->grab().save(QString::fromStdString(resultPicture));
            Formresults->done(0);
        });
        FormBrevlon->butviewresult->click();
        std::printf("%s\n",
                    savedResult ? ("saved " + resultPicture).c_str() : "result picture NOT saved");
    }
    DestroyForms();
    std::filesystem::remove_all(folder);
    return ended && savedMain && savedResult ? 0 : 1;
}
