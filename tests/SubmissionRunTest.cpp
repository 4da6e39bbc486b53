// The run's controller against the local site simulator, watched through a recording view;
// and the settings file's rules.
#include "run/SubmissionRun.h"

#include "Pump.h"
#include "Sandbox.h"
#include "SimulatorSites.h"
#include "SiteFarm.h"
#include "files/WriteFile.h"
#include "ini/IniFile.h"
#include "ini/Settings.h"
#include "run/PostThread.h"
#include "run/RunHistory.h"

#include <boost/asio.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace brevlon {
namespace {

// Records what the run asked of the window, in order.
class RecordingView : public RunView {
public:
    explicit RecordingView(const SiteList& sites)
        : sites_(sites) {}

    void StatusChanged(int row) override {
        const std::string& status = sites_.Cell(row, ColSubmission);
        Log.push_back(std::to_string(row) + " " + status);
        if (OnStatus) {
            OnStatus(row, status);
        }
    }
    void SetCounters(const std::string& succeeded, const std::string& failed) override {
        Succeeded = succeeded;
        Failed = failed;
    }
    void ScrollToTop() override { Log.push_back("top"); }
    void PageDown() override { Log.push_back("page"); }
    void LineDown() override { Log.push_back("line"); }
    void SelectRow(int row) override { Selected = row; }
    void SetResultButtonsEnabled(bool enabled) override { ResultButtons = enabled; }
    void SetRunning(bool running) override {
        Running = running;
        Log.push_back(running ? "running" : "idle");
    }
    void PlayEndSound() override { ++Sounds; }

    std::vector<std::string> Log;
    std::string Succeeded, Failed;
    int Selected = 0;
    bool ResultButtons = true;
    bool Running = false;
    int Sounds = 0;
    std::function<void(int, const std::string&)> OnStatus;

private:
    const SiteList& sites_;
};

class SubmissionRunTest : public ::testing::Test {
protected:
    SubmissionRunTest()
        : farm_(SiteFarm::Options{}) {
        farm_.Start();
    }

    // A table of sites whose submission addresses are the simulator paths given.
    void LoadSites(const std::vector<std::string>& paths) {
        sites_ = SiteList::Load(box_.Write("sites.ini", test::SimulatorSites(farm_, paths)));
    }

    RunInputs Inputs(int threads, int startSite) const {
        RunInputs in;
        in.PadUrl = "http://author.example/pad.xml";
        in.Threads = threads;
        in.StartSite = startSite;
        in.TimeoutSeconds = 10;
        in.ResultsDir = box_.Dir() / "results";
        return in;
    }

    void RunToEnd(SubmissionRun& run) {
        test::PumpUntil(queue_, [&] { return !run.Running(); });
    }

    std::vector<std::string> Statuses() const {
        std::vector<std::string> out;
        for (int row = 1; row < sites_.RowCount(); ++row) {
            out.push_back(sites_.Cell(row, ColSubmission));
        }
        return out;
    }

    test::Sandbox box_;
    SiteFarm farm_;
    SiteList sites_;
    PlainMainThreadQueue queue_;
};

TEST_F(SubmissionRunTest, TwelveSitesThreeAtATime) {
    std::vector<std::string> paths;
    for (int i = 1; i <= 12; ++i) {
        paths.push_back(i % 4 == 0 ? "/reject?delay=30" : "/accept?delay=30");
    }
    LoadSites(paths);
    RecordingView view(sites_);
    SubmissionRun run(sites_, view, queue_);
    // Each report starts exactly one new worker while rows are left.
    int maxActive = 0;
    view.OnStatus = [&](int, const std::string& status) {
        if (status == StatusSubmitting) {
            maxActive = std::max(maxActive, run.ActiveThreads + 1);
        }
    };
    run.Start(Inputs(3, 1));
    EXPECT_EQ(run.ActiveThreads, 3);
    EXPECT_EQ(run.NextRow, 4);
    EXPECT_TRUE(view.Running);
    EXPECT_FALSE(view.ResultButtons);
    const auto atStart = Statuses();
    EXPECT_EQ(std::vector<std::string>(atStart.begin(), atStart.begin() + 4),
              (std::vector<std::string>{"Submitting", "Submitting", "Submitting", "Pending"}));
    RunToEnd(run);

    EXPECT_LE(maxActive, 3);
    EXPECT_LE(farm_.MaxConcurrent(), 3);
    EXPECT_EQ(view.Succeeded, "Submits Succesfull: 9/12");
    EXPECT_EQ(view.Failed, "Submits Failed: 3/12");
    for (int row = 1; row <= 12; ++row) {
        EXPECT_EQ(sites_.Cell(row, ColSubmission), row % 4 == 0 ? StatusFailed : StatusSucceeded)
            << row;
        EXPECT_TRUE(
            std::filesystem::exists(box_.Dir() / "results" / (std::to_string(row) + ".html")));
    }
    EXPECT_FALSE(view.Running);
    EXPECT_TRUE(view.ResultButtons);
    EXPECT_EQ(view.Sounds, 1);
    EXPECT_EQ(view.Log.back(), "idle");
}

TEST_F(SubmissionRunTest, StartSiteAndCountersOverAllSites) {
    LoadSites(std::vector<std::string>(12, "/accept"));
    RecordingView view(sites_);
    SubmissionRun run(sites_, view, queue_);
    run.Start(Inputs(2, 5));
    const auto atStart = Statuses();
    for (int row = 1; row <= 4; ++row) {
        EXPECT_EQ(atStart[row - 1], StatusNotSubmitted) << row;
    }
    EXPECT_EQ(atStart[4], StatusSubmitting);
    EXPECT_EQ(atStart[6], StatusPending);
    RunToEnd(run);
    EXPECT_EQ(view.Succeeded, "Submits Succesfull: 8/12");
    EXPECT_EQ(view.Failed, "Submits Failed: 0/12");
    EXPECT_EQ(Statuses()[0], StatusNotSubmitted);
    EXPECT_EQ(Statuses()[11], StatusSucceeded);
}

// Sites that ask to wait: a 429 with Retry-After: 2 and a 503 with an HTTP date are asked again
// once the time has passed and accepted, the row reading "Waiting (...)" meanwhile; a 503
// without Retry-After fails at once; a site that keeps asking gives up after two waits; with
// waits off, a 429 fails at once.
TEST_F(SubmissionRunTest, SitesThatAskToWaitAreWaitedFor) {
    LoadSites({"/form/wait/429?id=a", "/form/wait/503-date?id=b", "/form/wait/503?id=c",
               "/form/wait/429?id=d&times=5&after=1"});
    RecordingView view(sites_);
    SubmissionRun run(sites_, view, queue_);
    std::vector<std::string> waiting(5);
    view.OnStatus = [&](int row, const std::string& status) {
        if (status == StatusSubmitting && run.DetailOf(row).starts_with("Waiting (")) {
            waiting[static_cast<std::size_t>(row)] = run.DetailOf(row);
        }
    };
    run.Start(Inputs(4, 1));
    RunToEnd(run);
    EXPECT_EQ(Statuses(), (std::vector<std::string>{StatusSucceeded, StatusSucceeded, StatusFailed,
                                                    StatusFailed}));
    EXPECT_EQ(run.DetailOf(1).rfind("after 1 wait: HTTP 200, ", 0), 0u) << run.DetailOf(1);
    EXPECT_EQ(run.DetailOf(2).rfind("after 1 wait: HTTP 200, ", 0), 0u) << run.DetailOf(2);
    EXPECT_EQ(run.DetailOf(3).rfind("HTTP/1.1 503 Service Unavailable", 0), 0u) << run.DetailOf(3);
    EXPECT_EQ(run.DetailOf(4).rfind("after 2 waits: HTTP/1.1 429 Too Many Requests", 0), 0u)
        << run.DetailOf(4);
    for (int row : {1, 2, 4}) {
        EXPECT_EQ(waiting[static_cast<std::size_t>(row)].rfind(
                      "Waiting (the site asked to wait until ", 0),
                  0u)
            << row;
    }
    // The site was asked again only once the time it named had passed.
    std::map<std::string, std::vector<std::chrono::steady_clock::time_point>> times;
    for (const auto& request : farm_.Requests()) {
        const std::size_t id = request.Raw.find("?id=");
        if (request.Raw.starts_with("POST ") && id != std::string::npos) {
            times[request.Raw.substr(id + 4, 1)].push_back(request.Received);
        }
    }
    ASSERT_EQ(times["a"].size(), 2u);
    EXPECT_GE(times["a"][1] - times["a"][0], std::chrono::milliseconds(1900));
    EXPECT_EQ(times["c"].size(), 1u);
    EXPECT_EQ(times["d"].size(), 3u);

    // Waits off: the answer is a failure at once.
    LoadSites({"/form/wait/429?id=e"});
    RecordingView quiet(sites_);
    SubmissionRun noWaits(sites_, quiet, queue_);
    RunInputs inputs = Inputs(1, 1);
    inputs.WaitForSites = false;
    noWaits.Start(inputs);
    RunToEnd(noWaits);
    EXPECT_EQ(sites_.Cell(1, ColSubmission), StatusFailed);
}

// Retry-After values a site may send that are no wait the run makes: one that is not a date
// fails the row at once; one that names a date beyond the longest wait (year 9999) fails it
// after its one POST. Each row ends with this run's own page, never an earlier run's.
TEST_F(SubmissionRunTest, ARetryAfterBeyondAnyWaitFailsTheRowAfterOnePost) {
    LoadSites({"/form/wait/503?id=m&after=x,%201",
               "/form/wait/503?id=o&after=Fri,%2031%20Dec%209999%2023:59:59%20GMT",
               "/form/wait/429?id=p&after=Fri,%2031%20Dec%209999%2023:59:59%20GMT"});
    std::filesystem::create_directories(box_.Dir() / "results");
    for (int row = 1; row <= 3; ++row) {
        box_.Write("results/" + std::to_string(row) + ".html", "an earlier run's page");
    }
    RecordingView view(sites_);
    SubmissionRun run(sites_, view, queue_);
    run.Start(Inputs(3, 1));
    RunToEnd(run);
    EXPECT_EQ(Statuses(), (std::vector<std::string>{StatusFailed, StatusFailed, StatusFailed}));
    EXPECT_EQ(run.DetailOf(1).rfind("HTTP/1.1 503 Service Unavailable", 0), 0u) << run.DetailOf(1);
    EXPECT_EQ(run.DetailOf(2).rfind("HTTP/1.1 503 Service Unavailable", 0), 0u) << run.DetailOf(2);
    EXPECT_EQ(run.DetailOf(3).rfind("HTTP/1.1 429 Too Many Requests", 0), 0u) << run.DetailOf(3);
    std::map<char, int> posts;
    for (const auto& request : farm_.Requests()) {
        const std::size_t id = request.Raw.find("?id=");
        if (request.Raw.starts_with("POST ") && id != std::string::npos) {
            ++posts[request.Raw[id + 4]];
        }
    }
    EXPECT_EQ(posts, (std::map<char, int>{{'m', 1}, {'o', 1}, {'p', 1}}));
    for (int row = 1; row <= 3; ++row) {
        EXPECT_NE(box_.Read("results/" + std::to_string(row) + ".html"), "an earlier run's page")
            << row;
    }
}

// A site that refuses connections for a while: nothing reached it, so it is tried again after 2
// and 8 s; it listens from 3 s on, and the third try is accepted. One POST reaches it.
TEST_F(SubmissionRunTest, ARefusedConnectionIsTriedAgain) {
    unsigned short port = 0;
    {
        boost::asio::io_context context;
        boost::asio::ip::tcp::acceptor probe(context,
                                             {boost::asio::ip::make_address("127.0.0.1"), 0});
        port = probe.local_endpoint().port();
    }
    // Made (and so listening) only at 3 s.
    std::unique_ptr<SiteFarm> later;
    const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/accept";
    sites_ = SiteList::Load(box_.Write("sites.ini", "[brevlon]\nsites=1\nsite1url=" + address +
                                                        "\nsite1submit=" + address +
                                                        "\nsite1parameters=padurl=<%padurl%>\n"
                                                        "site1succes=" +
                                                        SiteFarm::Marker + "\n"));
    RecordingView view(sites_);
    SubmissionRun run(sites_, view, queue_);
    std::string retrying;
    view.OnStatus = [&](int row, const std::string& status) {
        if (status == StatusSubmitting && run.DetailOf(row).starts_with("Retrying in ")) {
            retrying = run.DetailOf(row);
        }
    };
    std::thread opens([&] {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        SiteFarm::Options late;
        late.Port = port;
        later = std::make_unique<SiteFarm>(late);
        later->Start();
    });
    run.Start(Inputs(1, 1));
    RunToEnd(run);
    opens.join();
    EXPECT_EQ(sites_.Cell(1, ColSubmission), StatusSucceeded);
    EXPECT_EQ(run.DetailOf(1).rfind("after 2 retries: HTTP 200, ", 0), 0u) << run.DetailOf(1);
    EXPECT_EQ(retrying, "Retrying in 8 s (Socket Error # 10061 Connection refused.)");
    EXPECT_EQ(later->Requests().size(), 1u);
}

// Stop Submit during a wait ends it: the row is left unsubmitted, and nothing more is sent.
TEST_F(SubmissionRunTest, StopEndsAWait) {
    LoadSites({"/form/wait/429?id=s&after=30"});
    RecordingView view(sites_);
    SubmissionRun run(sites_, view, queue_);
    view.OnStatus = [&](int row, const std::string& status) {
        if (status == StatusSubmitting && run.DetailOf(row).starts_with("Waiting (")) {
            run.Stop();
        }
    };
    const auto start = std::chrono::steady_clock::now();
    run.Start(Inputs(1, 1));
    RunToEnd(run);
    // Well before the 30 s the site named.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(sites_.Cell(1, ColSubmission), StatusNotSubmitted);
    EXPECT_EQ(run.DetailOf(1), "Stopped while the site asked to wait");
    EXPECT_EQ(farm_.Requests().size(), 1u);
}

// Rows of one host go one at a time, with the host's pause between them, while the rows of
// other hosts take the free threads in list order.
TEST_F(SubmissionRunTest, OneSubmissionAtATimePerHost) {
    std::string ini =
        test::SimulatorSites(farm_, std::vector<std::string>(20, "/accept?delay=100"));
    const std::string port = ":" + std::to_string(farm_.Port()) + "/";
    for (int n = 1; n <= 10; ++n) {
        const std::string own = "site" + std::to_string(n) + ".localhost" + port;
        ini.replace(ini.find(own), own.size(), "shared.localhost" + port);
    }
    sites_ = SiteList::Load(box_.Write("sites.ini", ini));
    RecordingView view(sites_);
    SubmissionRun run(sites_, view, queue_);
    using Clock = std::chrono::steady_clock;
    std::map<int, Clock::time_point> started, ended;
    std::vector<int> startOrder;
    int sharedAtOnce = 0, mostSharedAtOnce = 0;
    view.OnStatus = [&](int row, const std::string& status) {
        const bool shared = row <= 10;
        if (status == StatusSubmitting && !started.contains(row)) {
            started[row] = Clock::now();
            startOrder.push_back(row);
            sharedAtOnce += shared ? 1 : 0;
            mostSharedAtOnce = std::max(mostSharedAtOnce, sharedAtOnce);
        } else if (status != StatusSubmitting && status != StatusPending) {
            ended[row] = Clock::now();
            sharedAtOnce -= shared ? 1 : 0;
        }
    };
    RunInputs inputs = Inputs(10, 1);
    inputs.HostDelay = std::chrono::milliseconds(300);
    run.Start(inputs);
    RunToEnd(run);

    EXPECT_EQ(run.SuccessCount, 20);
    EXPECT_EQ(mostSharedAtOnce, 1);
    // The first row of the shared host, then the others' rows as the list has them.
    EXPECT_EQ(std::vector<int>(startOrder.begin(), startOrder.begin() + 10),
              (std::vector<int>{1, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
    for (int row = 2; row <= 10; ++row) {
        EXPECT_GE(started[row] - ended[row - 1], std::chrono::milliseconds(300)) << row;
    }
    for (int row = 11; row <= 20; ++row) {
        EXPECT_LT(ended[row], ended[10]) << row;
    }
    const auto posts = farm_.Requests();
    EXPECT_EQ(posts.size(), 20u);
}

// Stop while the only rows left wait for their host's pause ends the run at once.
TEST_F(SubmissionRunTest, StopDuringAHostsPauseEndsTheRun) {
    std::string ini = test::SimulatorSites(farm_, {"/accept", "/accept"});
    const std::string own = "site2.localhost";
    ini.replace(ini.find(own + ":"), own.size(), "site1.localhost");
    sites_ = SiteList::Load(box_.Write("sites.ini", ini));
    RecordingView view(sites_);
    SubmissionRun run(sites_, view, queue_);
    RunInputs inputs = Inputs(2, 1);
    inputs.HostDelay = std::chrono::seconds(60);
    run.Start(inputs);
    test::PumpUntil(queue_, [&] { return run.ActiveThreads == 0; });
    ASSERT_TRUE(run.Running());
    EXPECT_EQ(sites_.Cell(2, ColSubmission), StatusPending);
    run.Stop();
    EXPECT_FALSE(run.Running());
    EXPECT_FALSE(view.Running);
    EXPECT_EQ(view.Sounds, 1);
    EXPECT_EQ(Statuses(), (std::vector<std::string>{StatusSucceeded, StatusNotSubmitted}));
}

// A connection reset once the whole submission went out is not sent again: the site may have
// taken it.
TEST_F(SubmissionRunTest, AResetAfterTheRequestIsNotTriedAgain) {
    LoadSites({"/reset"});
    RecordingView view(sites_);
    SubmissionRun run(sites_, view, queue_);
    run.Start(Inputs(1, 1));
    RunToEnd(run);
    EXPECT_EQ(sites_.Cell(1, ColSubmission), StatusFailed);
    EXPECT_EQ(run.DetailOf(1), "Socket Error # 10054 Connection reset by peer.");
    EXPECT_EQ(test::Posted(farm_), (std::vector<std::string>{"POST /site/1/reset"}));
}

TEST_F(SubmissionRunTest, StopLetsRunningWorkersFinish) {
    LoadSites(std::vector<std::string>(12, "/accept?delay=100"));
    RecordingView view(sites_);
    SubmissionRun run(sites_, view, queue_);
    view.OnStatus = [&](int row, const std::string& status) {
        if (row == 4 && status == StatusSubmitting) {
            run.Stop();
        }
    };
    run.Start(Inputs(3, 1));
    RunToEnd(run);
    EXPECT_EQ(run.SuccessCount, 4);
    for (int row = 1; row <= 12; ++row) {
        EXPECT_EQ(sites_.Cell(row, ColSubmission), row <= 4 ? StatusSucceeded : StatusNotSubmitted)
            << row;
    }
    EXPECT_EQ(view.Sounds, 1);
}

TEST_F(SubmissionRunTest, ScrollsTheStartSiteIntoView) {
    struct Case {
        int sites;
        int start;
        int pages;
        int lines;
    };
    const Case cases[] = {{60, 40, 1, 14}, {60, 10, 0, 0}, {60, 11, 0, 1}, {60, 42, 2, 0}};
    for (const Case& c : cases) {
        LoadSites(std::vector<std::string>(c.sites, "/accept"));
        RecordingView view(sites_);
        SubmissionRun run(sites_, view, queue_);
        run.Start(Inputs(1, c.start));
        // The steps between the last scroll to the top and the first status of the start site.
        int pages = 0, lines = 0;
        bool afterTop = false;
        int tops = 0;
        for (const auto& entry : view.Log) {
            if (entry == "top" && ++tops == 2) {
                afterTop = true;
            } else if (afterTop && entry == "page") {
                ++pages;
            } else if (afterTop && entry == "line") {
                ++lines;
            } else if (entry.find(' ') != std::string::npos && tops == 2) {
                break;
            }
        }
        EXPECT_EQ(pages, c.pages) << "start " << c.start;
        EXPECT_EQ(lines, c.lines) << "start " << c.start;
        RunToEnd(run);
    }
}

TEST_F(SubmissionRunTest, StartSiteIsKeptWithinTheTable) {
    struct Case {
        int sites;
        int start;
        int succeeded;
    };
    // Outside 1..N a run would write into the heading row or never end.
    const Case cases[] = {{1, 5, 1}, {3, 0, 3}, {3, -2, 3}, {3, 7, 1}};
    for (const Case& c : cases) {
        LoadSites(std::vector<std::string>(c.sites, "/accept"));
        RecordingView view(sites_);
        SubmissionRun run(sites_, view, queue_);
        run.Start(Inputs(3, c.start));
        RunToEnd(run);
        EXPECT_EQ(run.SuccessCount, c.succeeded) << c.sites << " sites, start " << c.start;
        EXPECT_EQ(sites_.Cell(0, ColSubmission), "Submission");
        EXPECT_EQ(view.Sounds, 1);
    }
}

TEST_F(SubmissionRunTest, FailuresCountAndTheResultsFolderIsMade) {
    LoadSites({"/accept", "/error/500", "/close-early", "/reject"});
    RecordingView view(sites_);
    SubmissionRun run(sites_, view, queue_);
    RunInputs in = Inputs(10, 1);
    in.ResultsDir = box_.Dir() / "new" / "results";
    run.Start(in);
    RunToEnd(run);
    EXPECT_EQ(view.Succeeded, "Submits Succesfull: 1/4");
    EXPECT_EQ(view.Failed, "Submits Failed: 3/4");
    EXPECT_TRUE(std::filesystem::exists(in.ResultsDir / "2.html"));

    // A results folder that cannot be made stops the run before anything changes.
    box_.Write("file", "x");
    in.ResultsDir = box_.Dir() / "file" / "results";
    EXPECT_THROW(run.Start(in), ResultsFolderError);
    EXPECT_FALSE(run.Running());
    EXPECT_EQ(Statuses()[0], StatusSucceeded);
}

TEST(Settings, ReadRules) {
    test::Sandbox box;
    struct Case {
        const char* ini;
        int method, threads, timeout, hostDelay;
    };
    const Case cases[] = {
        {"", 0, 3, 30, 1},
        {"[Brevlon]\nconnectmethod=1\nthreads=10\ntimeout=45\nhostdelay=0\n", 1, 10, 45, 0},
        {"[Brevlon]\nconnectmethod=2\nthreads=0\ntimeout=47\nhostdelay=61\n", 0, 3, 30, 1},
        {"[Brevlon]\nconnectmethod=-1\nthreads=11\ntimeout=5\nhostdelay=-1\n", 0, 3, 30, 1},
        {"[Brevlon]\nthreads=1\ntimeout=3600\nhostdelay=60\n", 0, 1, 3600, 60},
        {"[Brevlon]\nthreads=x\ntimeout=3605\nhostdelay=x\n", 0, 3, 30, 1},
    };
    for (const Case& c : cases) {
        const Settings s = Settings::Read(box.Write("settings.ini", c.ini));
        EXPECT_EQ(s.ConnectMethod, c.method) << c.ini;
        EXPECT_EQ(s.Threads, c.threads) << c.ini;
        EXPECT_EQ(s.Timeout, c.timeout) << c.ini;
        EXPECT_EQ(s.HostDelay, c.hostDelay) << c.ini;
    }
    EXPECT_EQ(Settings::Read(box.Dir() / "missing.ini").Proxy, "");
}

TEST(Settings, WritesOnlyTheConnectionFields) {
    test::Sandbox box;
    const auto file =
        box.Write("settings.ini", "[Brevlon]\nthreads=7\ntimeout=45\nconnectmethod=2\n");
    Settings s = Settings::Read(file);
    s.ConnectMethod = 1;
    s.Proxy = "10.0.0.1";
    s.Port = "8080";
    s.Threads = 9;
    s.Timeout = 60;
    s.Write(file);
    const IniFile ini(file);
    EXPECT_EQ(ini.ReadString("Brevlon", "connectmethod", ""), "1");
    EXPECT_EQ(ini.ReadString("Brevlon", "proxy", ""), "10.0.0.1");
    EXPECT_EQ(ini.ReadString("Brevlon", "port", ""), "8080");
    EXPECT_EQ(ini.ReadString("Brevlon", "threads", ""), "7");
    EXPECT_EQ(ini.ReadString("Brevlon", "timeout", ""), "45");

    // A folder that cannot be written: the writer's error, the file as it was.
    const auto missingDir = box.Dir() / "no" / "settings.ini";
    try {
        s.Write(missingDir);
        ADD_FAILURE() << "no error";
    } catch (const IniWriteError& e) {
        EXPECT_EQ(e.what(), "Unable to write to " + missingDir.string());
    }
}

TEST_F(SubmissionRunTest, ARunRemovesThePartFilesAKilledRunLeft) {
    LoadSites({"/accept"});
    std::filesystem::create_directories(box_.Dir() / "results");
    box_.Write("results/7.html.part", "half an answer");
    box_.Write("results/notes.part", "not an answer");
    RecordingView view(sites_);
    SubmissionRun run(sites_, view, queue_);
    run.Start(Inputs(1, 1));
    RunToEnd(run);
    EXPECT_FALSE(std::filesystem::exists(box_.Dir() / "results/7.html.part"));
    EXPECT_TRUE(std::filesystem::exists(box_.Dir() / "results/notes.part"));
    EXPECT_TRUE(std::filesystem::exists(box_.Dir() / "results/1.html"));
}

TEST_F(SubmissionRunTest, AnAnswerThatCannotBeKeptLeavesTheOutcomeTrue) {
    LoadSites({"/accept", "/accept"});
    const auto results = box_.Dir() / "results";
    // Site 1's answer cannot take its name (a folder is there). Site 2 has an earlier run's page,
    // and a folder under the temporary name a killed program could have used: its answer
    // replaces the page all the same.
    std::filesystem::create_directories(results / "1.html" / "in the way");
    std::filesystem::create_directories(results / "2.html.part" / "in the way");
    box_.Write("results/2.html", "an earlier run's answer");
    RecordingView view(sites_);
    SubmissionRun run(sites_, view, queue_);
    run.Start(Inputs(1, 1));
    RunToEnd(run);
    // Site 1 was posted to and accepted: a success, which says its answer was not kept.
    EXPECT_EQ(sites_.Cell(1, ColSubmission), StatusSucceeded);
    EXPECT_EQ(run.DetailOf(1).rfind("The answer could not be kept: ", 0), 0u) << run.DetailOf(1);
    EXPECT_EQ(sites_.Cell(2, ColSubmission), StatusSucceeded);
    EXPECT_EQ(run.DetailOf(2).rfind("HTTP 200, ", 0), 0u) << run.DetailOf(2);
    EXPECT_NE(box_.Read("results/2.html").find(SiteFarm::Marker), std::string::npos);
    EXPECT_EQ(run.SuccessCount, 2);
    EXPECT_EQ(test::Posted(farm_),
              (std::vector<std::string>{"POST /site/1/accept", "POST /site/2/accept"}));
}

TEST_F(SubmissionRunTest, EachOutcomeKeepsItsDetail) {
    LoadSites({"/accept", "/reject", "/error/500", "/reset", "/redirect/302"});
    RecordingView view(sites_);
    SubmissionRun run(sites_, view, queue_);
    run.Start(Inputs(2, 1));
    RunToEnd(run);
    const std::string accepted =
        "HTTP 200, " + std::to_string(box_.Read("results/1.html").size()) + " bytes";
    const struct {
        int row;
        std::string status;
        std::string detail;
    } cases[] = {
        {1, StatusSucceeded, accepted},
        {2, StatusFailed, "Not accepted: Your submission was not accepted"},
        {3, StatusFailed, "HTTP/1.1 500 Internal Server Error: boom"},
        {4, StatusFailed, "Socket Error # 10054 Connection reset by peer."},
        {5, StatusSucceeded, accepted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(sites_.Cell(c.row, ColSubmission), c.status);
        EXPECT_EQ(run.DetailOf(c.row), c.detail);
    }
    EXPECT_FALSE(run.DetailOf(4).empty());
}

TEST_F(SubmissionRunTest, ARunOfGivenRowsPostsToThoseOnly) {
    LoadSites({"/accept", "/reject", "/accept", "/error/500", "/accept"});
    RecordingView view(sites_);
    SubmissionRun run(sites_, view, queue_);
    run.Start(Inputs(3, 1));
    RunToEnd(run);
    farm_.ClearRequests();
    // Again, only the failed ones: the others keep their status and detail.
    RunInputs again = Inputs(3, 1);
    again.Rows = {2, 4};
    const std::string firstDetail = run.DetailOf(1);
    run.Start(again);
    RunToEnd(run);
    const auto requests = farm_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    std::vector<std::string> lines;
    for (const auto& r : requests) {
        lines.push_back(r.Raw.substr(0, r.Raw.find("\r\n")));
    }
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"POST /site/2/reject HTTP/1.0",
                                               "POST /site/4/error/500 HTTP/1.0"}));
    EXPECT_EQ(Statuses(), (std::vector<std::string>{StatusSucceeded, StatusFailed, StatusSucceeded,
                                                    StatusFailed, StatusSucceeded}));
    EXPECT_EQ(run.DetailOf(1), firstDetail);
    // The counters count the rows of this run.
    EXPECT_EQ(view.Succeeded, "Submits Succesfull: 0/2");
    EXPECT_EQ(view.Failed, "Submits Failed: 2/2");
}

TEST_F(SubmissionRunTest, SkippedRowsReadNotSubmittedWithTheirReason) {
    LoadSites({"/accept", "/accept", "/accept"});
    RecordingView view(sites_);
    SubmissionRun run(sites_, view, queue_);
    RunInputs in = Inputs(2, 1);
    in.Skip = {{2, "Accepted on 2026-12-14"}};
    run.Start(in);
    RunToEnd(run);
    EXPECT_EQ(Statuses(),
              (std::vector<std::string>{StatusSucceeded, StatusNotSubmitted, StatusSucceeded}));
    EXPECT_EQ(run.DetailOf(2), "Accepted on 2026-12-14");
    EXPECT_EQ(farm_.Requests().size(), 2u);
}

TEST_F(SubmissionRunTest, EveryRunLeavesARecordWithItsPages) {
    LoadSites({"/accept", "/reject"});
    RecordingView view(sites_);
    SubmissionRun run(sites_, view, queue_);
    RunInputs in = Inputs(1, 1);
    in.RunsDir = box_.Dir() / "runs";
    run.Start(in);
    RunToEnd(run);
    ASSERT_NE(run.Record(), nullptr) << run.RecordError();
    const auto first = run.Record()->File();
    const auto firstPage = run.Record()->Pages() / "1.html";
    const std::string firstAnswer = box_.Read("results/1.html");
    // The record keeps the answer once: a second name for the same file, not a copy.
    EXPECT_TRUE(std::filesystem::equivalent(firstPage, box_.Dir() / "results/1.html"));
    // A second run (within the same second, even), with other answers, replaces results/, not
    // the first run's record or its pages.
    LoadSites({"/reject", "/reject"});
    run.Start(in);
    RunToEnd(run);
    ASSERT_NE(run.Record(), nullptr);
    EXPECT_NE(run.Record()->File(), first);
    std::ifstream copy(firstPage, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), firstAnswer);
    std::ifstream in1(first, std::ios::binary);
    const auto rows = ParseCsv(std::string(std::istreambuf_iterator<char>(in1), {}));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Nr", "Site", "Submission", "Result file",
                                                 "PAD address", "Time", "Details", "Version"}));
    EXPECT_EQ(rows[1][2], StatusSucceeded);
    EXPECT_EQ(rows[1][3], firstPage.string());
    EXPECT_EQ(rows[1][4], "http://author.example/pad.xml");
    EXPECT_EQ(rows[2][6], "Not accepted: Your submission was not accepted");
}

// Another run on the same data folder writes results/<row>.html (and .url) after this run's
// worker kept its answer there and before this run recorded the row: the record still holds this
// run's answer, as each run's record has copies of its own.
TEST_F(SubmissionRunTest, ARecordKeepsItsOwnAnswerWhenAnotherRunWritesTheSameFile) {
    LoadSites({"/accept"});
    RecordingView view(sites_);
    SubmissionRun run(sites_, view, queue_);
    RunInputs in = Inputs(1, 1);
    in.RunsDir = box_.Dir() / "runs";
    run.Start(in);
    // The worker has kept its answer and address; its end waits in the queue, not yet handled.
    const auto results = box_.Dir() / "results";
    while (!std::filesystem::exists(results / "1.url")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::string ours = box_.Read("results/1.html");
    const std::string ourAddress = box_.Read("results/1.url");
    for (const char* name : {"1.html", "1.url"}) {
        WholeFileWriter other(results / name, WholeFileWriter::Replace::Unlinking);
        other.Write("another run's");
        other.Commit();
    }
    RunToEnd(run);
    ASSERT_NE(run.Record(), nullptr) << run.RecordError();
    const auto copy = run.Record()->PageCopy(1);
    std::filesystem::path relative = std::filesystem::relative(copy, box_.Dir());
    EXPECT_EQ(box_.Read(relative.string()), ours);
    EXPECT_NE(ours.find(SiteFarm::Marker), std::string::npos);
    EXPECT_EQ(box_.Read(relative.replace_extension(".url").string()), ourAddress);
    const auto rows =
        ParseCsv(box_.Read(std::filesystem::relative(run.Record()->File(), box_.Dir()).string()));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][3], copy.string());
}

// Only the records started within the window (and a day before it, for long runs) are read: a
// history of every run ever made costs nothing extra.
TEST(RunHistory, RecordsStartedLongBeforeTheWindowAreNotRead) {
    test::Sandbox box;
    const auto runs = box.Dir() / "runs";
    const auto now = WallClock::now();
    const auto day = std::chrono::hours(24);
    {
        // Its file name says it started ten days ago, whatever its rows claim.
        RunRecord old(runs, "http://a.example/pad.xml", now - 10 * day);
        old.Add(1, "http://old.example/", StatusSucceeded, "", "", now - day);
        RunRecord spanning(runs, "http://a.example/pad.xml",
                           now - 7 * day - 2 * std::chrono::hours(1));
        spanning.Add(1, "http://late.example/", StatusSucceeded, "", "", now - 6 * day);
    }
    const auto accepted = AcceptedWithin(runs, "http://a.example/pad.xml", 7, now);
    EXPECT_EQ(accepted.count("http://old.example/"), 0u);
    EXPECT_EQ(accepted.count("http://late.example/"), 1u);
}

TEST(RunHistory, SitesThatAcceptedLatelyAreFound) {
    test::Sandbox box;
    const auto runs = box.Dir() / "runs";
    const auto now = WallClock::now();
    const auto day = std::chrono::hours(24);
    {
        RunRecord old(runs, "http://a.example/pad.xml", now - 10 * day);
        old.Add(1, "http://old.example/", StatusSucceeded, "", "", now - 10 * day);
        RunRecord recent(runs, "http://a.example/pad.xml", now - 2 * day);
        recent.Add(1, "http://one.example/", StatusSucceeded, "", "", now - 2 * day);
        recent.Add(2, "http://two.example/", StatusFailed, "", "", now - 2 * day);
        recent.Add(3, "http://three, with a comma/", StatusSucceeded, "", "", now - day);
        recent.Add(4, "http://four.example/?q=\"quoted\"", StatusSucceeded, "", "", now - day);
        RunRecord other(runs, "http://other.example/pad.xml", now - day);
        other.Add(1, "http://two.example/", StatusSucceeded, "", "", now - day);
    }
    box.Write("runs/notes.csv", "not,a,record\r\n");
    const auto found = AcceptedWithin(runs, "http://a.example/pad.xml", 7, now);
    EXPECT_EQ(found.size(), 3u);
    EXPECT_TRUE(found.contains("http://one.example/"));
    EXPECT_TRUE(found.contains("http://three, with a comma/"));
    EXPECT_TRUE(found.contains("http://four.example/?q=\"quoted\""));
    EXPECT_EQ(found.at("http://one.example/").size(), 10u); // YYYY-MM-DD
    EXPECT_EQ(AcceptedWithin(runs, "http://a.example/pad.xml", 30, now).size(), 4u);
    EXPECT_TRUE(AcceptedWithin(runs, "http://a.example/pad.xml", 0, now).empty());
}

// A record's last line without its line end was cut off as it was written: it is not read, so
// that a version cut short ("2.4" of "2.4.1") is not taken for one that was accepted.
TEST(RunHistory, ALineCutOffIsNotRead) {
    test::Sandbox box;
    const auto runs = box.Dir() / "runs";
    const auto now = WallClock::now();
    std::filesystem::path file;
    {
        RunRecord record(runs, "http://a.example/pad.xml", now - std::chrono::hours(1), "2.4.1");
        record.Add(1, "http://one.example/", StatusSucceeded, "", "", now);
        record.Add(2, "http://two.example/", StatusSucceeded, "", "", now);
        file = record.File();
    }
    const std::string text = box.Read("runs/" + file.filename().string());
    std::filesystem::resize_file(file, text.size() - 4); // "2.4.1\r\n" cut to "2.4"
    const auto found = AcceptancesWithin(runs, "http://a.example/pad.xml", 7, now);
    EXPECT_EQ(found.size(), 1u);
    EXPECT_TRUE(found.contains("http://one.example/"));
}

// A new release announced at the same address is not skipped: only the sites that took this
// version (or a record that names none, from before versions were kept) count.
TEST(RunHistory, AReleaseIsSkippedOnlyWhereThatReleaseWasAccepted) {
    test::Sandbox box;
    const auto runs = box.Dir() / "runs";
    const auto now = WallClock::now();
    const auto day = std::chrono::hours(24);
    const std::string pad = "http://a.example/pad.xml";
    {
        RunRecord first(runs, pad, now - 3 * day, "2.4.1");
        first.Add(1, "http://old-release.example/", StatusSucceeded, "", "Thanks, \"great\"",
                  now - 3 * day);
        first.Add(2, "http://both.example/", StatusSucceeded, "", "", now - 3 * day);
        RunRecord second(runs, pad, now - day, "2.4.2");
        second.Add(1, "http://both.example/", StatusSucceeded, "", "a, b", now - day);
        second.Add(2, "http://new-release.example/", StatusSucceeded, "", "", now - day);
    }
    // A record from before versions were kept.
    std::string name = LocalTimeText(now - day);
    std::replace(name.begin(), name.end(), ' ', '_');
    std::replace(name.begin(), name.end(), ':', '-');
    box.Write("runs/" + name + "_old.csv",
              "Nr,Site,Submission,Result file,PAD address,Time,Details\r\n1,http://unversioned."
              "example/,Submit Succesfull,," +
                  pad + "," + LocalTimeText(now - day) + ",ok\r\n");
    using Sites = std::vector<std::string>;
    const auto sites = [&](const std::string& version) {
        Sites found;
        for (const auto& [site, when] : AcceptedWithin(runs, pad, 7, now, nullptr, version)) {
            found.push_back(site);
        }
        return found;
    };
    EXPECT_EQ(sites("2.4.2"), (Sites{"http://both.example/", "http://new-release.example/",
                                     "http://unversioned.example/"}));
    EXPECT_EQ(sites("2.4.1"), (Sites{"http://both.example/", "http://old-release.example/",
                                     "http://unversioned.example/"}));
    EXPECT_EQ(sites("3.0"), (Sites{"http://unversioned.example/"}));
    EXPECT_EQ(sites("").size(), 4u);
}

// After a restart each row shows its last outcome: a run over some rows leaves the others as
// the run before left them, a row completed later ends as its last line, a record of another
// PAD address (an older one) and an unfinished row are not taken.
TEST(RunHistory, EachRowsLastOutcomeIsRead) {
    test::Sandbox box;
    const auto runs = box.Dir() / "runs";
    const auto now = WallClock::now();
    const auto day = std::chrono::hours(24);
    const std::string pad = "http://a.example/pad.xml";
    {
        RunRecord other(runs, "http://other.example/pad.xml", now - 3 * day);
        other.Add(4, "http://four.example/", StatusSucceeded, "", "other program", now - 3 * day);
        RunRecord whole(runs, pad, now - 2 * day, "2.4.1");
        whole.Add(1, "http://one.example/", StatusSucceeded, "", "HTTP 200, 10 bytes");
        whole.Add(2, "http://two.example/", StatusFailed, "", "Not accepted: \"duplicate\", sorry");
        whole.Add(3, "http://three.example/", StatusNeedsYou, "", "The form has a captcha");
        whole.Add(3, "http://three.example/", StatusFailed, "", "Not accepted (judged by hand)");
        whole.Add(5, "http://five.example/", "Unfinished", "", "");
        RunRecord again(runs, pad, now - day, "2.4.1");
        again.Add(2, "http://two.example/", StatusNotSubmitted, "", "");
    }
    const auto outcomes = LastOutcomes(runs);
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes.at(1).Status, StatusSucceeded);
    EXPECT_EQ(outcomes.at(1).Site, "http://one.example/");
    EXPECT_EQ(outcomes.at(2).Status, StatusNotSubmitted);
    EXPECT_EQ(outcomes.at(3).Status, StatusFailed);
    EXPECT_EQ(outcomes.at(3).Detail, "Not accepted (judged by hand)");
    EXPECT_EQ(LastPadVersion(runs, pad), "2.4.1");
    EXPECT_EQ(LastPadVersion(runs, "http://none.example/pad.xml"), "");
}

// A row marked accepted by hand is an acceptance of its version, for the guard and the
// listings, and the row's last outcome.
TEST(RunHistory, ARowMarkedAcceptedCountsAsAccepted) {
    test::Sandbox box;
    const auto runs = box.Dir() / "runs";
    const std::string pad = "http://a.example/pad.xml";
    {
        RunRecord run(runs, pad, WallClock::now() - std::chrono::hours(1), "2.4.1");
        run.Add(2, "http://two.example/", StatusFailed, "", "Success text not found in the answer");
    }
    EXPECT_TRUE(AcceptedWithin(runs, pad, 7).empty());
    const auto file = RecordMarkedAccepted(runs, pad, "2.4.1", {{2, "http://two.example/"}});
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(AcceptedWithin(runs, pad, 7, WallClock::now(), nullptr, "2.4.1").size(), 1u);
    EXPECT_TRUE(AcceptedWithin(runs, pad, 7, WallClock::now(), nullptr, "2.5").empty());
    EXPECT_EQ(LastOutcomes(runs).at(2).Status, StatusSucceeded);
    EXPECT_EQ(LastOutcomes(runs).at(2).Detail, DetailMarkedAccepted);
}

TEST(RunHistory, RecordsThatAreNoFilesOrTooLargeOrOutOfTimeArePassedOver) {
    test::Sandbox box;
    const auto runs = box.Dir() / "runs";
    const auto now = WallClock::now();
    {
        RunRecord good(runs, "http://a.example/pad.xml", now - std::chrono::hours(1));
        good.Add(1, "http://one.example/", StatusSucceeded, "", "", now - std::chrono::hours(1));
    }
    const std::string head = "Nr,Site,Submission,Result file,PAD address,Time,Details\r\n";
    // Dated far beyond or before the clock's range: no record's dates.
    box.Write("runs/2999.csv", head + "1,http://future.example/,Submit Succesfull,,"
                                      "http://a.example/pad.xml,2999-01-01 00:00:00,\r\n");
    box.Write("runs/1012.csv", head + "1,http://past.example/,Submit Succesfull,,"
                                      "http://a.example/pad.xml,1012-06-01 00:00:00,\r\n");
    // A link to an endless device, a FIFO that nobody writes, a record past the size limit.
    std::filesystem::create_symlink("/dev/zero", runs / "zero.csv");
    ASSERT_EQ(mkfifo((runs / "fifo.csv").c_str(), 0600), 0);
    { std::ofstream(runs / "huge.csv"); }
    std::filesystem::resize_file(runs / "huge.csv", MaxRecordBytes + 1); // sparse
    std::vector<std::string> skipped;
    const auto start = std::chrono::steady_clock::now();
    const auto found = AcceptedWithin(runs, "http://a.example/pad.xml", 36500, now, &skipped);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(found.size(), 1u);
    EXPECT_TRUE(found.contains("http://one.example/"));
    std::sort(skipped.begin(), skipped.end());
    EXPECT_EQ(skipped, (std::vector<std::string>{
                           (runs / "fifo.csv").string() + ": not a regular file",
                           (runs / "huge.csv").string() + ": larger than 64 MiB",
                           (runs / "zero.csv").string() + ": not a regular file",
                       }));
    WallClock::time_point when;
    for (const char* text : {"2999-01-01 00:00:00", "1012-06-01 00:00:00", "2026-13-01 00:00:00",
                             "2026-12-32 00:00:00", "2026-12-01 24:00:00"}) {
        EXPECT_FALSE(ParseLocalTime(text, when)) << text;
    }
    EXPECT_TRUE(ParseLocalTime("2026-12-15 13:46:00", when));
}

TEST(RunHistory, CsvRoundTrip) {
    const std::vector<std::string> fields = {"plain", "with, comma", "with \"quotes\"",
                                             "two\r\nlines", ""};
    std::string line;
    for (const auto& f : fields) {
        line += (line.empty() ? "" : ",") + CsvField(f);
    }
    const auto rows = ParseCsv(line + "\r\nnext,row\r\n");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], fields);
    EXPECT_EQ(rows[1], (std::vector<std::string>{"next", "row"}));
}

// A report's cells that a spreadsheet would take for a formula are written as text, and read
// back as they were.
TEST(RunHistory, ReportCellsAreNeverFormulas) {
    const struct {
        std::string text;
        std::string cell; // as the report's line holds it
    } cases[] = {
        {"=HYPERLINK(\"http://x.example\",\"ok\")",
         "\"'=HYPERLINK(\"\"http://x.example\"\",\"\"ok\"\")\""},
        {"+1", "'+1"},
        {"-1+2", "'-1+2"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"a=1", "a=1"},
        {"'quoted", "'quoted"},
        {"", ""},
    };
    test::Sandbox box;
    std::vector<ReportRow> rows;
    for (const auto& c : cases) {
        rows.push_back({static_cast<int>(rows.size()) + 1, c.text, StatusFailed, "", c.text});
    }
    WriteCsvReport(box.Dir() / "report.csv", rows);
    const std::string text = box.Read("report.csv");
    const auto parsed = ParseCsv(text);
    ASSERT_EQ(parsed.size(), rows.size() + 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(cases[i].text);
        EXPECT_EQ(ReportField(cases[i].text), cases[i].cell);
        const std::string line = std::to_string(i + 1) + "," + cases[i].cell + "," + StatusFailed +
                                 ",," + cases[i].cell + "\r\n";
        EXPECT_NE(text.find(line), std::string::npos) << text;
        EXPECT_EQ(ReportFieldText(parsed[i + 1][1]), cases[i].text);
    }
}

TEST(RunHistory, ExportedReportsHoldEveryRow) {
    test::Sandbox box;
    std::filesystem::create_directories(box.Dir() / "results");
    box.Write("results/1.html", "one");
    box.Write("results/my page #2.html", "two");
    const std::vector<ReportRow> rows = {
        {1, "http://one.example/", StatusSucceeded, (box.Dir() / "results/1.html").string(),
         "HTTP 200, 3 bytes"},
        {2, "http://two.example/?a=1&b=<2>", StatusFailed,
         (box.Dir() / "results/my page #2.html").string(), "Connection refused, \"twice\""},
        {3, "http://three.example/", StatusNotSubmitted, "", "Accepted on 2026-12-14"},
    };
    const auto csvFile = box.Dir() / "out" / "report.csv";
    std::filesystem::create_directories(csvFile.parent_path());
    WriteCsvReport(csvFile, rows);
    const auto parsed = ParseCsv(box.Read("out/report.csv"));
    ASSERT_EQ(parsed.size(), rows.size() + 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(parsed[i + 1],
                  (std::vector<std::string>{std::to_string(rows[i].Row), rows[i].Site,
                                            rows[i].Status, rows[i].ResultFile, rows[i].Detail}));
    }

    WriteHtmlReport(box.Dir() / "out" / "report.html", "http://a.example/pad.xml", rows);
    const std::string html = box.Read("out/report.html");
    EXPECT_NE(html.find("3 sites: 1 succeeded, 1 failed, 1 not submitted"), std::string::npos);
    EXPECT_NE(html.find("http://two.example/?a=1&amp;b=&lt;2&gt;"), std::string::npos);
    std::size_t tableRows = 0;
    for (std::size_t at = html.find("<tr><td>"); at != std::string::npos;
         at = html.find("<tr><td>", at + 1)) {
        ++tableRows;
    }
    EXPECT_EQ(tableRows, rows.size());
    // Every link leads, from the page's folder, to a file that is there.
    int links = 0;
    for (std::size_t at = html.find("href=\""); at != std::string::npos;
         at = html.find("href=\"", at + 1)) {
        const std::size_t from = at + 6;
        std::string link = html.substr(from, html.find('"', from) - from);
        std::string path;
        for (std::size_t i = 0; i < link.size(); ++i) {
            if (link[i] == '%' && i + 2 < link.size()) {
                path += static_cast<char>(std::stoi(link.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                path += link[i];
            }
        }
        EXPECT_TRUE(std::filesystem::is_regular_file(box.Dir() / "out" / path)) << link;
        ++links;
    }
    EXPECT_EQ(links, 2);
}

// A person completes "Needs You" rows in a browser: the answer they reach is kept and judged
// like a worker's, and the counters and the record follow.
TEST_F(SubmissionRunTest, RowsCompletedByHandAreJudgedAndRecorded) {
    std::string ini = "[brevlon]\nsites=3\n";
    for (int i = 1; i <= 3; ++i) {
        const std::string n = std::to_string(i);
        // Site 3 has no success text yet.
        ini += "site" + n + "url=http://site" + n + ".example/\nsite" + n +
               "form=" + farm_.Url("/site/" + n + "/form/captcha") + "\nsite" + n +
               "parameters=padurl=<%padurl%>\nsite" + n +
               "succes=" + (i == 3 ? "" : SiteFarm::Marker) + "\n";
    }
    sites_ = SiteList::Load(box_.Write("sites.ini", ini));
    RecordingView view(sites_);
    SubmissionRun run(sites_, view, queue_);
    RunInputs inputs = Inputs(3, 1);
    inputs.RunsDir = box_.Dir() / "runs";
    run.Start(inputs);
    RunToEnd(run);
    ASSERT_EQ(run.NeedsYouCount, 3);
    EXPECT_TRUE(run.CompletedByHand(1, "<p>Thank you for your submission</p>", "http://a/ok"));
    EXPECT_TRUE(run.CompletedByHand(2, "<h1>Error</h1><p>Wrong captcha</p>", "http://a/no"));
    EXPECT_FALSE(run.CompletedByHand(2, "again", "http://a/")); // no longer needs a person
    EXPECT_EQ(Statuses(),
              (std::vector<std::string>{StatusSucceeded, StatusFailed, StatusNeedsYou}));
    EXPECT_EQ(run.DetailOf(2), "Not accepted: Error: Wrong captcha");
    EXPECT_EQ(run.NeedsYouCount, 1);
    EXPECT_EQ(view.Succeeded, "Submits Succesfull: 1/3");
    EXPECT_EQ(view.Failed, "Submits Failed: 1/3");
    EXPECT_EQ(box_.Read("results/1.html"), "<p>Thank you for your submission</p>");
    EXPECT_EQ(box_.Read("results/1.url"), "http://a/ok\n");
    // The run's record gains a line for each.
    std::string record;
    for (const auto& entry : std::filesystem::directory_iterator(box_.Dir() / "runs")) {
        if (entry.path().extension() == ".csv") {
            record = box_.Read("runs/" + entry.path().filename().string());
        }
    }
    EXPECT_NE(record.find("\r\n1,http://site1.example/,Submit Succesfull,"), std::string::npos)
        << record;
    EXPECT_NE(record.find(",Not accepted: Error: Wrong captcha,\r\n"), std::string::npos) << record;

    // Completed without a success text: its answer is kept, and the row waits for the person
    // to say which of its text means accepted, as a run's answer would.
    EXPECT_TRUE(run.CompletedByHand(3, "<p>Thank you, queued</p>", "http://a/ok3"));
    EXPECT_EQ(Statuses()[2], StatusNeedsYou);
    EXPECT_EQ(run.DetailOf(3), NeedsSuccessText);
    EXPECT_EQ(box_.Read("results/3.html"), "<p>Thank you, queued</p>");
    EXPECT_TRUE(run.JudgedByHand(3, "Thank you, queued"));
    EXPECT_EQ(Statuses()[2], StatusSucceeded);
    EXPECT_EQ(view.Succeeded, "Submits Succesfull: 2/3");
}

} // namespace
} // namespace brevlon
