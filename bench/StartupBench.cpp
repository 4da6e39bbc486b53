// Start-up of the whole program to the main window shown, and its memory, with the embedded
// browsers (support panel and result viewer) and without them. Each mode runs in a fresh
// process, alternating, so both pay the same cold costs:
//   startup_bench [rounds]          runs both modes `rounds` times (default 3) and reports
//   startup_bench --one MODE DIR    one start (MODE "browsers" or "plain"); prints its figures
#include "Application.h"
#include "Forms.h"

#include <QDir>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Resident memory in KiB of this process and every process below it (the browser's helper
// processes), from /proc.
long TreeRssKb(pid_t root) {
    std::vector<std::pair<pid_t, pid_t>> parents; // (pid, parent)
    std::vector<std::pair<pid_t, long>> rss;
    DIR* proc = opendir("/proc");
    while (dirent* entry = proc != nullptr ? readdir(proc) : nullptr) {
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0) {
            continue;
        }
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        pid_t parent = 0;
        long kb = 0;
        while (std::getline(status, line)) {
            if (line.rfind("PPid:", 0) == 0) {
                parent = std::atoi(line.c_str() + 5);
            } else if (line.rfind("VmRSS:", 0) == 0) {
                kb = std::atol(line.c_str() + 6);
            }
        }
        parents.emplace_back(pid, parent);
        rss.emplace_back(pid, kb);
    }
    if (proc != nullptr) {
        closedir(proc);
    }
    std::vector<pid_t> tree{root};
    for (std::size_t i = 0; i < tree.size(); ++i) {
        for (const auto& [pid, parent] : parents) {
            if (parent == tree[i]) {
                tree.push_back(pid);
            }
        }
    }
    long total = 0;
    for (const auto& [pid, kb] : rss) {
        for (pid_t member : tree) {
            total += pid == member ? kb : 0;
        }
    }
    return total;
}

int RunOnce(bool browsers, const char* folder, int argc, char** argv) {
    const auto start = Clock::now();
    brevlon::TApplication app(argc, argv);
    brevlon::FormBrevlonOptions options;
    options.Browsers = browsers;
    options.DonatePage = QUrl("about:blank"); // nothing leaves the machine
    brevlon::CreateForms(folder, options);
    brevlon::FormBrevlon->show();
    while (brevlon::FormBrevlon->windowHandle() == nullptr ||
           !brevlon::FormBrevlon->windowHandle()->isExposed()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double shown = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // Let the browser's helper processes settle before counting memory.
    QTimer::singleShot(2000, [] { QCoreApplication::quit(); });
    app.exec();
    const long tree = TreeRssKb(getpid());
    brevlon::DestroyForms();
    std::printf("%s %.1f %ld\n", browsers ? "browsers" : "plain", shown, tree);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--one") {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        if (geteuid() == 0) {
            setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0); // the browser refuses root otherwise
        }
        int qtArgc = 1;
        return RunOnce(std::string(argv[2]) == "browsers", argv[3], qtArgc, argv);
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const auto dir = std::filesystem::temp_directory_path() / "brevlon-startup-bench";
    std::filesystem::create_directories(dir);
    {
        std::ofstream sites(dir / "sites.ini");
        sites << "[brevlon]\nsites=1000\n";
        for (int i = 1; i <= 1000; ++i) {
            sites << "site" << i << "url=http://site" << i << ".example/\n";
        }
    }
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    std::printf("%-6s %-9s %14s %16s\n", "round", "mode", "shown ms", "memory MiB");
    double sums[2] = {0, 0};
    for (int round = 1; round <= rounds; ++round) {
        int m = 0;
        for (const char* mode : {"plain", "browsers"}) {
            const std::string command =
                "'" + self + "' --one " + mode + " '" + dir.string() + "' 2>/dev/null";
            FILE* out = popen(command.c_str(), "r");
            char name[32] = {};
            double shown = 0;
            long kb = 0;
            if (out == nullptr || std::fscanf(out, "%31s %lf %ld", name, &shown, &kb) != 3) {
                std::printf("%-6d %-9s failed\n", round, mode);
            } else {
                std::printf("%-6d %-9s %14.1f %16.1f\n", round, mode, shown, kb / 1024.0);
                sums[m] += shown;
            }
            if (out != nullptr) {
                pclose(out);
            }
            ++m;
        }
    }
    std::printf("start-up with browsers / without: %.2f\n", sums[1] / sums[0]);
    std::filesystem::remove_all(dir);
    return 0;
}
