// Start-up of the shipped program against a plain Qt Widgets window, measured the same way for
// both and from outside: from just before exec to the first top-level window mapped on the X
// display (the benchmark watches the display's root window), and the memory of the whole process
// tree (PSS, the browser's helper processes included) 5 s after exec. Each round starts every
// program in a fresh process, the first of them changing every round, so that all pay the same
// cold costs, and only once the last one and its helper processes have ended; the per-round
// ratios are printed with their minimum, median and maximum:
//   startup_bench [rounds]            runs `rounds` rounds (default 5) and reports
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
#include "FontScale.h"
#include "Forms.h"
#include "Unit1.h"

#include <QAccessible>
#include <QTimer>

#include <X11/Xlib.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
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
    brevlon::FormBrevlonOptions options;
    options.FirstSiteList = brevlon::ReadSiteListAside(brevlon::DataPaths::Portable(folder).Sites);
    options.Browsers = browsers;
    options.DonatePage = QUrl("about:blank"); // nothing leaves the machine
    if (browsers) {
        brevlon::PrepareBrowsers();
    }
    const std::jthread fonts = brevlon::ReadFontConfigurationAside();
    brevlon::TApplication app(argc, argv);
    QAccessible::isActive();
    if (browsers) {
        brevlon::PrepareWindowsForBrowsers();
    }
    brevlon::CreateForms(folder, std::move(options));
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

// `root` and every process below it, from /proc.
std::vector<pid_t> TreeOf(pid_t root) {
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
    return tree;
}

// PSS in KiB of the processes `tree`, from /proc.
long TreePssKb(const std::vector<pid_t>& tree) {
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

// Waits, up to 10 s, until none of `tree` runs any more (gone, or ended and not yet reaped): a
// program's helper processes go on ending after it, and the next start must not share the
// machine with them.
void WaitEnded(const std::vector<pid_t>& tree) {
    const long long until = bench::MonotonicNs() + 10000000000LL;
    for (pid_t pid : tree) {
        const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
        for (;;) {
            std::ifstream in(stat);
            std::string text;
            std::getline(in, text);
            const std::size_t name = text.rfind(')');
            const bool ended = !in || name == std::string::npos || name + 2 >= text.size() ||
                               text[name + 2] == 'Z' || text[name + 2] == 'X';
            if (ended || bench::MonotonicNs() > until) {
                break;
            }
            usleep(10000);
        }
    }
}

struct Start {
    double MappedMs = -1;
    long PssKb = 0;
};

// Top-level windows mapped on the X display, seen from its root window.
class MapWatch {
public:
    MapWatch()
        : display_(XOpenDisplay(nullptr)) {
        if (display_ != nullptr) {
            XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
            XSync(display_, False);
        }
    }
    ~MapWatch() {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    MapWatch(const MapWatch&) = delete;
    MapWatch& operator=(const MapWatch&) = delete;

    bool Ready() const { return display_ != nullptr; }

    // Forgets what was mapped so far.
    void Drain() {
        XSync(display_, False);
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
        }
    }

    // The monotonic clock when the next top-level window is mapped; -1 after `limitMs`.
    long long WaitMapped(int limitMs) {
        const long long until = bench::MonotonicNs() + limitMs * 1000000LL;
        for (;;) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == MapNotify && event.xmap.override_redirect == 0) {
                    return bench::MonotonicNs();
                }
            }
            const long long left = until - bench::MonotonicNs();
            if (left <= 0) {
                return -1;
            }
            pollfd fd{ConnectionNumber(display_), POLLIN, 0};
            poll(&fd, 1, static_cast<int>(left / 1000000 + 1));
        }
    }

private:
    Display* display_;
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

// Starts `args`, waits for its window to be mapped, measures its tree's memory 5 s after exec
// and ends it.
Start StartOnce(MapWatch& watch, const std::vector<std::string>& args) {
    Start start;
    watch.Drain();
    const long long before = bench::MonotonicNs();
    Child child = SpawnReading(args);
    const long long mapped = child.Pid > 0 ? watch.WaitMapped(60000) : -1;
    std::vector<pid_t> tree{child.Pid};
    if (mapped > 0) {
        start.MappedMs = double(mapped - before) / 1e6;
        const long long settled = before + 5000000000LL;
        if (const long long wait = settled - bench::MonotonicNs(); wait > 0) {
            usleep(static_cast<useconds_t>(wait / 1000));
        }
        tree = TreeOf(child.Pid);
        start.PssKb = TreePssKb(tree);
    }
    Reap(child, SIGTERM);
    WaitEnded(tree);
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
    if (geteuid() == 0) {
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0); // the programs started inherit it
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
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
    const std::string shipped = (self.parent_path() / "brevlon").string();
    MapWatch watch;
    if (!watch.Ready()) {
        std::printf("no X display: start-up is measured on one (scripts/bench starts a virtual "
                    "one)\n");
        return 1;
    }
    struct Mode {
        const char* name;
        std::vector<std::string> args;
    };
    const std::vector<Mode> modes = {{"plain Qt", {plain}}, {"brevlon", {shipped}}};
    std::printf("exec to the window mapped; memory: the process tree's PSS 5 s after exec\n");
    std::printf("%-6s %-12s %12s %12s\n", "round", "program", "mapped ms", "PSS MiB");
    std::vector<double> ratios;
    std::vector<double> pss;
    for (int round = 1; round <= rounds; ++round) {
        std::vector<Start> starts(modes.size());
        for (std::size_t turn = 0; turn < modes.size(); ++turn) {
            const std::size_t m = (turn + static_cast<std::size_t>(round)) % modes.size();
            starts[m] = StartOnce(watch, modes[m].args);
            if (starts[m].MappedMs < 0) {
                std::printf("%-6d %-12s failed\n", round, modes[m].name);
                continue;
            }
            std::printf("%-6d %-12s %12.1f %12.1f\n", round, modes[m].name, starts[m].MappedMs,
                        starts[m].PssKb / 1024.0);
        }
        if (starts[0].MappedMs > 0 && starts[1].MappedMs > 0) {
            ratios.push_back(starts[1].MappedMs / starts[0].MappedMs);
            pss.push_back(starts[1].PssKb / 1024.0);
        }
    }
    if (!ratios.empty()) {
        std::sort(ratios.begin(), ratios.end());
        std::sort(pss.begin(), pss.end());
        std::printf("brevlon / plain Qt window, per round: min %.2f, median %.2f, max %.2f; "
                    "brevlon's PSS at 5 s: median %.1f MiB\n",
                    ratios.front(), ratios[ratios.size() / 2], ratios.back(), pss[pss.size() / 2]);
    }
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
