// A whole run in the window against the same run from the command line, side by side in one
// benchmark run: 5,000 simulator sites answering after 20 ms, 10 at a time (ideal 10 s).
//   window_run_bench [rounds] [sites]
// The window runs offscreen in this process, from the click on Submit to the run's end; the
// command line is brevlon-submit as a process of its own. CPU is this process's (window and
// simulator) against the child's plus the simulator's share measured alone.
#include "Application.h"
#include "Forms.h"
#include "SiteFarm.h"
#include "Spawn.h"

#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Workers = 10;
constexpr int LatencyMs = 20;

double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
    const int sites = argc > 2 ? std::max(10, std::atoi(argv[2])) : 5000;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qtArgc = 1;
    brevlon::TApplication app(qtArgc, argv);

    const auto self = std::filesystem::canonical("/proc/self/exe").parent_path();
    const auto dir = std::filesystem::temp_directory_path() / "brevlon-window-run-bench";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    brevlon::SiteFarm::Options options;
    options.Latency = std::chrono::milliseconds(LatencyMs);
    brevlon::SiteFarm farm(options);
    farm.Start();
    {
        std::ofstream out(dir / "sites.ini");
        out << "[brevlon]\nsites=" << sites << "\n";
        for (int i = 1; i <= sites; ++i) {
            const std::string s = "site" + std::to_string(i);
            const std::string url =
                farm.Url("/site/" + std::to_string(i) + "/accept", farm.SiteHost(i));
            out << s << "url=" << url << "\n"
                << s << "submit=" << url << "\n"
                << s << "parameters=padurl=<%padurl%>&submit=Submit\n"
                << s << "succes=" << brevlon::SiteFarm::Marker << "\n";
        }
    }
    // The window's settings: 10 at a time, and no PAD check (the console is told --no-check).
    // The console's round leaves a run record: without skipdays=0 the window's run would ask
    // about the sites that accepted lately, in a box that nobody answers.
    std::ofstream(dir / "settings.ini") << "[Brevlon]\nthreads=10\npadcheck=0\nskipdays=0\n";
    const double ideal = (sites / Workers) * LatencyMs / 1000.0;
    std::printf("%d sites, %d ms latency, %d at a time: ideal %.2f s\n", sites, LatencyMs, Workers,
                ideal);

    for (int round = 1; round <= rounds; ++round) {
        // The command line. Each round submits to every site again: without --resubmit the
        // records of the rounds before would have it skip them all.
        std::filesystem::remove_all(dir / "results");
        brevlon::test::SpawnOptions quiet;
        const double farmCpu0 = CpuSeconds(RUSAGE_SELF);
        auto start = Clock::now();
        const pid_t pid = brevlon::test::Spawn(
            {(self / "brevlon-submit").string(), "--sites", (dir / "sites.ini").string(),
             "--results", (dir / "results").string(), "--threads", std::to_string(Workers),
             "--no-check", "--resubmit", farm.Url("/pad.xml")},
            quiet);
        int status = 0;
        rusage child{};
        wait4(pid, &status, 0, &child);
        const double console = std::chrono::duration<double>(Clock::now() - start).count();
        const double consoleCpu =
            static_cast<double>(child.ru_utime.tv_sec + child.ru_stime.tv_sec) +
            static_cast<double>(child.ru_utime.tv_usec + child.ru_stime.tv_usec) / 1e6;
        const double farmCpu = CpuSeconds(RUSAGE_SELF) - farmCpu0;

        // The window: from the click on Submit to the end of the run.
        std::filesystem::remove_all(dir / "results");
        brevlon::FormBrevlonOptions windowOptions;
        windowOptions.Browsers = false;
        brevlon::CreateForms(dir, windowOptions);
        brevlon::FormBrevlon->show();
        brevlon::FormBrevlon->txtPadurl->setText(QString::fromStdString(farm.Url("/pad.xml")));
        QTest::qWait(100);
        const double cpu0 = CpuSeconds(RUSAGE_SELF);
        start = Clock::now();
        QTest::mouseClick(brevlon::FormBrevlon->ButSubmit, Qt::LeftButton);
        // The program's own event loop, until the run has ended.
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!brevlon::FormBrevlon->Run().Running()) {
                loop.quit();
            }
        });
        poll.start(10);
        loop.exec();
        const double window = std::chrono::duration<double>(Clock::now() - start).count();
        const double windowCpu = CpuSeconds(RUSAGE_SELF) - cpu0 - farmCpu;
        const int succeeded = brevlon::FormBrevlon->Run().SuccessCount;
        brevlon::DestroyForms();

        std::printf("round %d: brevlon-submit %.2f s (%.2f x ideal; CPU per site %.0f us, and "
                    "%.0f us in the simulator), window %.2f s (%.2f x ideal; CPU per site %.0f us "
                    "for the window and its workers beyond the simulator's; %d/%d succeeded); "
                    "window / brevlon-submit %.3f\n",
                    round, console, console / ideal, consoleCpu / sites * 1e6,
                    farmCpu / sites * 1e6, window, window / ideal, windowCpu / sites * 1e6,
                    succeeded, sites, window / console);
    }
    farm.Stop();
    std::filesystem::remove_all(dir);
    return 0;
}
