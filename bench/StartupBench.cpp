// Start-up of the program against a plain Qt Widgets window, measured the same way for both:
// from just before exec to the window's first paint having reached the screen, and then the
// memory of the whole process tree (PSS, the browser's helper processes included) once it has
// settled. Each round starts every program in a fresh process, alternating, so all pay the
// same cold costs:
//   startup_bench [rounds]            runs `rounds` rounds (default 3) and reports
//   startup_bench --one MODE DIR      the program as it starts for the user (MODE "browsers")
//                                     or without its browsers ("no-browsers"); prints the
//                                     monotonic clock at its first paint
//   startup_bench --one MODE DIR --watch SECONDS
//                                     the same, then prints how often the main window's native
//                                     window was made anew in that time, and ends
// The benchmark fails (exit 1) when the program's window is made anew within 10 s of its start:
// the first paint measured must be that of the window that stays.
#include "Application.h"
#include "Browsers.h"
#include "FirstPaint.h"
#include "Forms.h"
#include "Unit1.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Counts the native windows made for the widget it watches after the first.
class WindowRemakes : public QObject {
public:
    int Count = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WinIdChange) {
            ++seen_;
            Count = std::max(0, seen_ - 1);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int seen_ = 0;
};

// The program's own start: the same steps as its entry point. With `watchSeconds`, it ends
// after that long, printing how often its window was made anew.
int RunProgram(bool browsers, const char* folder, int argc, char** argv, int watchSeconds = 0) {
    if (browsers) {
        brevlon::PrepareBrowsers();
    }
    brevlon::TApplication app(argc, argv);
    if (browsers) {
        brevlon::PrepareWindowsForBrowsers();
    }
    brevlon::FormBrevlonOptions options;
    options.Browsers = browsers;
    options.DonatePage = QUrl("about:blank"); // nothing leaves the machine
    brevlon::CreateForms(folder, options);
    bench::FirstPaint watch;
    WindowRemakes remakes;
    brevlon::FormBrevlon->installEventFilter(&watch);
    brevlon::FormBrevlon->installEventFilter(&remakes);
    brevlon::FormBrevlon->show();
    std::signal(SIGTERM, [](int) { std::_Exit(0); });
    QTimer::singleShot(watchSeconds > 0 ? watchSeconds * 1000 : 60000, [&remakes, watchSeconds] {
        if (watchSeconds > 0) {
            std::printf("remade %d\n", remakes.Count);
            std::fflush(stdout);
        }
        QCoreApplication::quit();
    });
    const int status = app.exec();
    brevlon::DestroyForms();
    return status;
}

// PSS in KiB of `root` and every process below it, from /proc.
long TreePssKb(pid_t root) {
    std::vector<std::pair<pid_t, pid_t>> parents; // (pid, parent)
    DIR* proc = opendir("/proc");
    while (dirent* entry = proc != nullptr ? readdir(proc) : nullptr) {
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0) {
            continue;
        }
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("PPid:", 0) == 0) {
                parents.emplace_back(pid, std::atoi(line.c_str() + 5));
            }
        }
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
    for (pid_t pid : tree) {
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        std::string line;
        while (std::getline(rollup, line)) {
            if (line.rfind("Pss:", 0) == 0) {
                total += std::atol(line.c_str() + 4);
            }
        }
    }
    return total;
}

struct Start {
    double PaintedMs = -1;
    long PssKb = 0;
};

// A program started with its standard output on a pipe that `Out` reads (its errors dropped).
struct Child {
    pid_t Pid = -1;
    FILE* Out = nullptr;
};

Child SpawnReading(const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    Child child;
    const int spawned = posix_spawn(&child.Pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return {};
    }
    child.Out = fdopen(out[0], "r");
    return child;
}

// Waits for `child` (ended by `signal` first, unless 0) and closes its pipe.
void Reap(Child& child, int signal) {
    if (child.Pid > 0) {
        if (signal != 0) {
            kill(child.Pid, signal);
        }
        int status = 0;
        waitpid(child.Pid, &status, 0);
    }
    if (child.Out != nullptr) {
        std::fclose(child.Out);
    }
}

// Starts `args`, reads the clock it prints at its first paint, lets it settle, measures its
// tree's memory and ends it.
Start StartOnce(const std::vector<std::string>& args) {
    Start start;
    const long long before = bench::MonotonicNs();
    Child child = SpawnReading(args);
    long long painted = 0;
    if (child.Out != nullptr && std::fscanf(child.Out, "%lld", &painted) == 1) {
        start.PaintedMs = double(painted - before) / 1e6;
        usleep(2000 * 1000); // the browser's helper processes settle
        start.PssKb = TreePssKb(child.Pid);
    }
    Reap(child, SIGTERM);
    return start;
}

// Starts the program with its browsers for `seconds` and returns how often its main window was
// made anew; -1 when it could not tell.
int WindowRemadeWithin(const std::string& self, const std::string& dir, int seconds) {
    Child child =
        SpawnReading({self, "--one", "browsers", dir, "--watch", std::to_string(seconds)});
    long long painted = 0;
    int remade = -1;
    if (child.Out == nullptr || std::fscanf(child.Out, "%lld remade %d", &painted, &remade) != 2) {
        remade = -1;
    }
    Reap(child, 0);
    return remade;
}

} // namespace

int main(int argc, char** argv) {
    if ((argc == 4 || (argc == 6 && std::string(argv[4]) == "--watch")) &&
        std::string(argv[1]) == "--one") {
        if (geteuid() == 0) {
            setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0); // the browser refuses root otherwise
        }
        int qtArgc = 1;
        return RunProgram(std::string(argv[2]) == "browsers", argv[3], qtArgc, argv,
                          argc == 6 ? std::atoi(argv[5]) : 0);
    }
    if (getenv("DISPLAY") == nullptr && getenv("WAYLAND_DISPLAY") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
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
    const auto self = std::filesystem::canonical("/proc/self/exe");
    const std::string plain = (self.parent_path() / "plain_window").string();
    struct Mode {
        const char* name;
        std::vector<std::string> args;
        double sum = 0;
    };
    std::vector<Mode> modes = {
        {"plain Qt", {plain}},
        {"brevlon", {self.string(), "--one", "browsers", dir.string()}},
        {"no browsers", {self.string(), "--one", "no-browsers", dir.string()}},
    };
    std::printf("exec to first paint on screen; memory: the process tree's PSS after 2 s\n");
    std::printf("%-6s %-12s %12s %12s\n", "round", "program", "painted ms", "PSS MiB");
    for (int round = 1; round <= rounds; ++round) {
        for (Mode& mode : modes) {
            const Start start = StartOnce(mode.args);
            if (start.PaintedMs < 0) {
                std::printf("%-6d %-12s failed\n", round, mode.name);
                continue;
            }
            std::printf("%-6d %-12s %12.1f %12.1f\n", round, mode.name, start.PaintedMs,
                        start.PssKb / 1024.0);
            mode.sum += start.PaintedMs;
        }
    }
    std::printf("start-up / plain Qt window: brevlon %.2f, without browsers %.2f\n",
                modes[1].sum / modes[0].sum, modes[2].sum / modes[0].sum);
    // The window that painted first must be the one that stays.
    const int remade = WindowRemadeWithin(self.string(), dir.string(), 10);
    std::filesystem::remove_all(dir);
    if (remade < 0) {
        std::printf("FAILED: could not watch the main window for 10 s\n");
        return 1;
    }
    if (remade > 0) {
        std::printf("FAILED: the main window was made anew %d time(s) within 10 s of its start\n",
                    remade);
        return 1;
    }
    std::printf("the main window kept its native window for 10 s\n");
    return 0;
}
