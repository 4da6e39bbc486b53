// The installed folder runs from anywhere: `cmake --install` into a temporary folder, then the
// installed program, started from another working folder without a display, finds and reads
// the site list beside itself, and a request to end closes it the way the user would (the
// settings are written beside it).
#include "BuildSettings.h"
#include "Sandbox.h"
#include "SimulatorSites.h"
#include "SiteFarm.h"
#include "Spawn.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace brevlon {
namespace {

// Waits for an inotify event about `name` with one of `mask`'s bits.
bool WaitForEvent(int fd, const std::string& name, std::uint32_t mask, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    alignas(inotify_event) char buffer[4096];
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) {
            continue;
        }
        const ssize_t got = read(fd, buffer, sizeof buffer);
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if ((event->mask & mask) != 0 && event->len > 0 && name == event->name) {
                return true;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return false;
}

// Installs this build, portable, into `prefix`; true when cmake --install succeeded.
bool InstallPortable(const std::filesystem::path& prefix) {
    return test::WaitExit(test::Spawn({BREVLON_CMAKE, "--install", BREVLON_BUILD_DIR, "--component",
                                       "portable", "--prefix", prefix.string()})) == 0;
}

// How the installed programs are started: from "/", offscreen, with `box`'s "home" as HOME
// and their output in `box`'s "out" (and "err", when `errors` is set).
test::SpawnOptions InHome(const test::Sandbox& box, bool errors = false) {
    const auto home = box.Dir() / "home";
    std::filesystem::create_directories(home / "run");
    std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);
    test::SpawnOptions options;
    options.Stdout = (box.Dir() / "out").string();
    if (errors) {
        options.Stderr = (box.Dir() / "err").string();
    }
    options.Dir = "/";
    options.Env = {"QT_QPA_PLATFORM=offscreen", "QTWEBENGINE_DISABLE_SANDBOX=1",
                   "HOME=" + home.string(), "XDG_RUNTIME_DIR=" + (home / "run").string(),
                   "PATH=/usr/bin:/bin"};
    return options;
}

TEST(Install, TheInstalledFolderRunsFromAnywhere) {
    // The program opens the maker's page at start; in tests that address must stay on this
    // machine (the test command builds with a loopback one).
    if (!MakerWebSite.starts_with("http://127.0.0.1")) {
        GTEST_SKIP() << "built with a maker address off this machine: " << MakerWebSite;
    }
    test::Sandbox box;
    const auto prefix = box.Dir() / "Brevlon";
    ASSERT_TRUE(InstallPortable(prefix));
    for (const char* file :
         {"brevlon", "brevlon-submit", "sites.ini", "loading.html", "about.html", "end.wav"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(prefix / file)) << file;
    }
    EXPECT_TRUE(std::filesystem::is_directory(prefix / "results"));

    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    inotify_add_watch(watch, prefix.c_str(), IN_ACCESS | IN_CLOSE_WRITE | IN_MOVED_TO);

    const test::SpawnOptions options = InHome(box);
    // Starts the installed program, waits until it has read its site list, asks it to end and
    // returns its exit status (-1 when it did not end within `limit`).
    auto startAndEnd = [&](std::chrono::seconds limit) {
        const pid_t pid = test::Spawn({(prefix / "brevlon").string()}, options);
        EXPECT_GT(pid, 0);
        const bool readSites =
            WaitForEvent(watch, "sites.ini", IN_ACCESS, std::chrono::seconds(30));
        EXPECT_TRUE(readSites) << "the installed program did not read its site list";
        // Let it reach its event loop, then ask it to end.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        kill(pid, SIGTERM);
        int status = -1;
        const auto until = std::chrono::steady_clock::now() + limit;
        while (waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (kill(pid, 0) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "the program did not end on request:\n" << box.Read("out");
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    };
    EXPECT_EQ(startAndEnd(std::chrono::seconds(30)), 0) << box.Read("out");
    EXPECT_TRUE(std::filesystem::is_regular_file(prefix / "settings.ini")) << box.Read("out");

    // settings.ini that cannot be written: the program still ends on request, within seconds,
    // and says why on standard error instead of waiting on a box no one will answer.
    std::filesystem::remove(prefix / "settings.ini");
    std::filesystem::create_directory(prefix / "settings.ini");
    EXPECT_EQ(startAndEnd(std::chrono::seconds(5)), 0) << box.Read("out");
    EXPECT_NE(box.Read("out").find("Brevlon 1.0: Unable to write to"), std::string::npos)
        << box.Read("out");
    close(watch);
}

// Whether the web engine's helper process runs below `pid`.
bool WebEngineRunsBelow(pid_t pid) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) {
            continue;
        }
        // "<pid> (<name>) <state> <parent pid> ..."
        const std::size_t close = line.rfind(')');
        const std::size_t open = line.find('(');
        if (open == std::string::npos || close == std::string::npos) {
            continue;
        }
        std::istringstream rest(line.substr(close + 2));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == pid && line.substr(open + 1, close - open - 1).starts_with("QtWebEngine")) {
            return true;
        }
    }
    return false;
}

// Started as root, where the web engine will not start with its sandbox on, the window runs
// with the browsers (their sandbox off) and says so on the terminal, instead of ending without
// a word as the browsers load.
TEST(Install, StartedAsRootTheWindowRunsAndSaysSo) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "not root here";
    }
    if (!MakerWebSite.starts_with("http://127.0.0.1")) {
        GTEST_SKIP() << "built with a maker address off this machine: " << MakerWebSite;
    }
    test::Sandbox box;
    const auto prefix = box.Dir() / "Brevlon";
    ASSERT_TRUE(InstallPortable(prefix));
    test::SpawnOptions options = InHome(box, true);
    std::erase(options.Env, std::string("QTWEBENGINE_DISABLE_SANDBOX=1"));
    const pid_t pid = test::Spawn({(prefix / "brevlon").string()}, options);
    ASSERT_GT(pid, 0);
    int status = 0;
    bool ended = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!WebEngineRunsBelow(pid) && std::chrono::steady_clock::now() < until) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_FALSE(ended) << "it ended as the browsers loaded:\n" << box.Read("err");
    if (!ended) {
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << box.Read("err");
    }
    EXPECT_NE(box.Read("err").find("brevlon: started as root: the embedded browsers run without "
                                   "their sandbox (QTWEBENGINE_DISABLE_SANDBOX=1)"),
              std::string::npos)
        << box.Read("err");
}

// `args` run with `folder` read-only: as root (whom permissions do not stop) in a mount
// namespace of its own where the folder is bound read-only; otherwise with the folder's write
// permission taken away (see RestoreWrite). Empty when neither can be done here.
std::vector<std::string> ReadOnly(const std::filesystem::path& folder,
                                  std::vector<std::string> args) {
    if (geteuid() != 0) {
        std::filesystem::permissions(folder,
                                     std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_write |
                                         std::filesystem::perms::others_write,
                                     std::filesystem::perm_options::remove);
        return args;
    }
    if (test::WaitExit(test::Spawn({"/usr/bin/unshare", "-m", "/bin/true"})) != 0) {
        return {};
    }
    args.insert(args.begin(), {"/usr/bin/unshare", "-m", "/bin/sh", "-c",
                               "mount --bind -o ro \"$0\" \"$0\" && exec \"$@\"", folder.string()});
    return args;
}

void RestoreWrite(const std::filesystem::path& folder) {
    std::filesystem::permissions(folder, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
}

TEST(Install, AReadOnlyFolderKeepsTheUsersFilesInTheirHome) {
    if (!MakerWebSite.starts_with("http://127.0.0.1")) {
        GTEST_SKIP() << "built with a maker address off this machine: " << MakerWebSite;
    }
    test::Sandbox box;
    const auto prefix = box.Dir() / "Brevlon";
    ASSERT_TRUE(InstallPortable(prefix));
    SiteFarm farm(SiteFarm::Options{});
    farm.Start();
    const std::string list = test::SimulatorSites(farm, {"/accept", "/accept"});
    box.Write("Brevlon/sites.ini", list);
    std::filesystem::remove_all(prefix / "results");

    const auto home = box.Dir() / "home";
    const test::SpawnOptions options = InHome(box, true);

    // The console: the answers land under the user's home.
    auto console = ReadOnly(prefix, {(prefix / "brevlon-submit").string(), farm.Url("/pad.xml")});
    if (console.empty()) {
        GTEST_SKIP() << "no way to make a folder read-only here";
    }
    EXPECT_EQ(test::WaitExit(test::Spawn(console, options)), 0) << box.Read("err");
    const auto data = home / ".local" / "share" / "brevlon";
    EXPECT_TRUE(std::filesystem::is_regular_file(data / "results" / "1.html")) << box.Read("err");
    EXPECT_TRUE(std::filesystem::is_directory(data / "runs"));

    // The window: it reads the installed list and writes its settings under the home on close.
    const pid_t window = test::Spawn(ReadOnly(prefix, {(prefix / "brevlon").string()}), options);
    ASSERT_GT(window, 0);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    kill(window, SIGTERM);
    EXPECT_EQ(test::WaitExit(window), 0) << box.Read("err");
    EXPECT_TRUE(std::filesystem::is_regular_file(home / ".config" / "brevlon" / "settings.ini"))
        << box.Read("err");

    RestoreWrite(prefix);
    // Nothing was written beside the program.
    EXPECT_EQ(box.Read("Brevlon/sites.ini"), list);
    EXPECT_FALSE(std::filesystem::exists(prefix / "results"));
    EXPECT_FALSE(std::filesystem::exists(prefix / "runs"));
    EXPECT_FALSE(std::filesystem::exists(prefix / "settings.ini"));
}

} // namespace
} // namespace brevlon
