// brevlon-submit as a user runs it: a real process against the local site simulator.
#include "Sandbox.h"
#include "SimulatorSites.h"
#include "SiteFarm.h"
#include "Spawn.h"
#include "ini/SiteList.h"
#include "run/RunHistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace brevlon {
namespace {

// One run of brevlon-submit with its output kept in files of the sandbox.
class Submit {
public:
    // Sites that accepted the PAD address in an earlier run of the same test are submitted to
    // again unless `guard` is set.
    Submit(const test::Sandbox& box, std::vector<std::string> args, bool guard = false)
        : box_(box) {
        if (!guard) {
            args.insert(args.begin(), "--resubmit");
        }
        args.insert(args.begin(), BREVLON_SUBMIT_PATH);
        test::SpawnOptions options;
        options.Stdout = (box.Dir() / "stdout").string();
        options.Stderr = (box.Dir() / "stderr").string();
        pid_ = test::Spawn(args, options);
    }
    ~Submit() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
    }

    void Signal(int signal) const { ::kill(pid_, signal); }

    // The exit status; 128 + the signal's number when a signal ended it.
    int Wait() {
        const int status = test::WaitExit(pid_);
        pid_ = -1;
        return status;
    }
    // The same, with the most memory the program held at once (KiB) in `peakKb`.
    int Wait(long& peakKb) {
        int status = 0;
        rusage usage{};
        if (pid_ <= 0 || wait4(pid_, &status, 0, &usage) != pid_) {
            return -1;
        }
        pid_ = -1;
        peakKb = usage.ru_maxrss;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string Out() const { return box_.Read("stdout"); }
    std::string Err() const { return box_.Read("stderr"); }

private:
    const test::Sandbox& box_;
    pid_t pid_ = -1;
};

class ConsoleTest : public ::testing::Test {
protected:
    ConsoleTest()
        : farm_(WithTls()) {
        farm_.Start();
    }

    static SiteFarm::Options WithTls() {
        SiteFarm::Options options;
        options.Tls = true;
        return options;
    }

    // A site list whose sites post to these simulator paths; returns its path.
    std::string Sites(const std::vector<std::string>& paths) {
        return box_.Write("sites.ini", test::SimulatorSites(farm_, paths)).string();
    }

    std::string Results() const { return (box_.Dir() / "results").string(); }
    std::string Pad() const { return farm_.Url("/pad.xml"); }

    test::Sandbox box_;
    SiteFarm farm_;
};

TEST_F(ConsoleTest, MixedRunLinesReportAndStatus) {
    const std::string sites =
        Sites({"/accept?delay=30", "/reject?delay=30", "/error/500", "/accept?delay=30",
               "/accept?delay=30", "/accept?delay=30", "/accept?delay=30"});
    const std::string report = (box_.Dir() / "report.csv").string();
    Submit run(box_, {"--sites", sites, "--results", Results(), "--threads", "2", "--start-site",
                      "2", "--report", report, Pad()});
    EXPECT_EQ(run.Wait(), 1);
    const std::string out = run.Out();
    // The site's own words say why it refused.
    EXPECT_NE(out.find("2\tSubmit Failed\thttp://site2.example/\tNot accepted: Your submission "
                       "was not accepted\n"),
              std::string::npos)
        << out;
    // A status that is no success, with the words on its page.
    EXPECT_NE(out.find("3\tSubmit Failed\thttp://site3.example/\tHTTP/1.1 500 Internal Server "
                       "Error: boom\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("7\tSubmit Succesfull\thttp://site7.example/\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("\n1\t"), std::string::npos) << out;
    EXPECT_NE(out.find("Submits Succesfull: 4/7\nSubmits Failed: 2/7\n"), std::string::npos) << out;
    EXPECT_LE(farm_.MaxConcurrent(), 2);

    const std::string csv = box_.Read("report.csv");
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")), "Nr,Site,Submission,Result file,Details");
    EXPECT_NE(csv.find("\r\n1,http://site1.example/,Not Submitted,,\r\n"), std::string::npos)
        << csv;
    EXPECT_NE(csv.find("\r\n2,http://site2.example/,Submit Failed," + Results() +
                       "/2.html,Not accepted: Your submission was not accepted\r\n"),
              std::string::npos)
        << csv;
    EXPECT_TRUE(std::filesystem::exists(box_.Dir() / "results" / "7.html"));
    EXPECT_FALSE(std::filesystem::exists(box_.Dir() / "results" / "1.html"));
}

// The duplicate guard knows releases: the same address announcing another version of the
// program is submitted again; the same version is skipped.
TEST_F(ConsoleTest, ANewReleaseAtTheSameAddressIsSubmittedAgain) {
    const std::string sites = Sites({"/accept"});
    const auto runs = box_.Dir() / "runs";
    // The POSTs since the last look.
    const auto posts = [this] { return test::Posted(farm_).size(); };
    {
        Submit first(box_, {"--sites", sites, "--results", Results(), Pad()}, true);
        ASSERT_EQ(first.Wait(), 0) << first.Err();
    }
    ASSERT_EQ(posts(), 1u);
    // The record names the release it announced; make it the release before this one.
    for (const auto& entry : std::filesystem::directory_iterator(runs)) {
        if (entry.path().extension() == ".csv") {
            const std::string name = "runs/" + entry.path().filename().string();
            std::string text = box_.Read(name);
            ASSERT_NE(text.find(",1.0\r\n"), std::string::npos) << text;
            text.replace(text.find(",1.0\r\n"), 6, ",0.9\r\n");
            box_.Write(name, text);
        }
    }
    {
        Submit release(box_, {"--sites", sites, "--results", Results(), Pad()}, true);
        ASSERT_EQ(release.Wait(), 0) << release.Err();
        EXPECT_EQ(release.Out().find("Skipping"), std::string::npos) << release.Out();
    }
    EXPECT_EQ(posts(), 1u);
    {
        Submit same(box_, {"--sites", sites, "--results", Results(), Pad()}, true);
        same.Wait();
        EXPECT_NE(same.Out().find("Skipping 1 sites that accepted this PAD address in the last 7 "
                                  "days, version 1.0"),
                  std::string::npos)
            << same.Out();
    }
    EXPECT_EQ(posts(), 0u);
}

TEST_F(ConsoleTest, RepeatedRunsSkipWhatWasAcceptedAndOnlyFailedSubmitsTheRest) {
    const std::string sites = Sites({"/accept", "/reject", "/accept"});
    const std::string report = (box_.Dir() / "first.csv").string();
    auto posted = [this] { return test::Posted(farm_); };
    {
        Submit first(box_, {"--sites", sites, "--results", Results(), "--report", report, Pad()},
                     true);
        ASSERT_EQ(first.Wait(), 1) << first.Err();
    }
    EXPECT_EQ(posted().size(), 3u);
    {
        // The two sites that accepted it are left alone; the one that refused is asked again.
        Submit again(box_, {"--sites", sites, "--results", Results(), Pad()}, true);
        EXPECT_EQ(again.Wait(), 1);
        EXPECT_NE(again.Out().find("Skipping 2 sites that accepted this PAD address in the last 7 "
                                   "days"),
                  std::string::npos)
            << again.Out();
        EXPECT_NE(again.Out().find("Submits Failed: 1/3\n"), std::string::npos) << again.Out();
    }
    EXPECT_EQ(posted(), (std::vector<std::string>{"POST /site/2/reject"}));
    {
        // An earlier report picks the sites: all but those it marks as succeeded.
        Submit failed(box_, {"--sites", sites, "--results", Results(), "--only-failed", report,
                             "--report", (box_.Dir() / "second.csv").string(), Pad()});
        EXPECT_EQ(failed.Wait(), 1);
        EXPECT_NE(failed.Out().find("Submits Failed: 1/1\n"), std::string::npos) << failed.Out();
    }
    EXPECT_EQ(posted(), (std::vector<std::string>{"POST /site/2/reject"}));
    const std::string second = box_.Read("second.csv");
    // The new report still shows every site: those the earlier one marks as succeeded as it did.
    EXPECT_NE(second.find("\r\n1,http://site1.example/,Submit Succesfull," + Results() +
                          "/1.html,\"HTTP 200, "),
              std::string::npos)
        << second;
    EXPECT_NE(second.find("\r\n2,http://site2.example/,Submit Failed,"), std::string::npos)
        << second;
    {
        Submit all(box_, {"--sites", sites, "--results", Results(), Pad()});
        EXPECT_EQ(all.Wait(), 1);
    }
    EXPECT_EQ(posted().size(), 3u);
    // Each run left its own record beside the results.
    int records = 0;
    for (const auto& entry : std::filesystem::directory_iterator(box_.Dir() / "runs")) {
        records += entry.path().extension() == ".csv" ? 1 : 0;
    }
    EXPECT_EQ(records, 4);
    Submit bad(box_, {"--sites", sites, "--results", Results(), "--only-failed",
                      box_.Write("junk.csv", "a,b\r\n").string(), Pad()});
    EXPECT_EQ(bad.Wait(), 2);
    EXPECT_NE(bad.Err().find("is not a report of brevlon-submit"), std::string::npos);
}

// A site that refused in the run but whose mail says it took the program is marked accepted:
// the next run leaves it alone, as it does the sites that accepted; --rows runs some sites.
TEST_F(ConsoleTest, ARowMarkedAcceptedIsSkippedAndRowsPickTheSites) {
    const std::string sites = Sites({"/accept", "/reject", "/reject"});
    auto posted = [this] { return test::Posted(farm_); };
    {
        Submit some(box_, {"--sites", sites, "--results", Results(), "--rows", "2-3", Pad()}, true);
        EXPECT_EQ(some.Wait(), 1) << some.Err();
        EXPECT_NE(some.Out().find("Submits Failed: 2/2\n"), std::string::npos) << some.Out();
    }
    EXPECT_EQ(posted(), (std::vector<std::string>{"POST /site/2/reject", "POST /site/3/reject"}));
    {
        // Without PADURL: the last run's.
        Submit mark(box_, {"--sites", sites, "--results", Results(), "--mark-accepted", "3"});
        EXPECT_EQ(mark.Wait(), 0) << mark.Err();
        EXPECT_NE(mark.Out().find("3 http://site3.example/: Marked accepted by hand\n"),
                  std::string::npos)
            << mark.Out();
        EXPECT_NE(mark.Out().find("1 sites marked as having accepted " + Pad()), std::string::npos)
            << mark.Out();
    }
    {
        Submit again(box_, {"--sites", sites, "--results", Results(), Pad()}, true);
        EXPECT_EQ(again.Wait(), 1);
        EXPECT_NE(again.Out().find("Skipping 1 sites that accepted this PAD address"),
                  std::string::npos)
            << again.Out();
    }
    EXPECT_EQ(posted(), (std::vector<std::string>{"POST /site/1/accept", "POST /site/2/reject"}));
    Submit outside(box_,
                   {"--sites", sites, "--results", Results(), "--mark-accepted", "2,4", Pad()});
    EXPECT_EQ(outside.Wait(), 2);
    EXPECT_EQ(outside.Err().rfind("brevlon-submit: --mark-accepted: '4' is not within the list's "
                                  "sites 1 to 3\n",
                                  0),
              0u)
        << outside.Err();
}

TEST_F(ConsoleTest, AKilledRunsRecordHoldsTheRowsItFinished) {
    const std::string sites = Sites({"/accept", "/stall-body", "/accept"});
    Submit run(box_, {"--sites", sites, "--results", Results(), "--threads", "1", Pad()});
    const auto runs = box_.Dir() / "runs";
    std::string record;
    for (int i = 0; i < 500 && record.find("\r\n1,") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(runs, ec)) {
            if (entry.path().extension() == ".csv") {
                std::ifstream in(entry.path(), std::ios::binary);
                record.assign(std::istreambuf_iterator<char>(in), {});
            }
        }
    }
    run.Signal(SIGKILL);
    run.Wait();
    EXPECT_NE(record.find("\r\n1,http://site1.example/,Submit Succesfull,"), std::string::npos)
        << record;
    EXPECT_EQ(record.find("\r\n2,"), std::string::npos) << record;
}

TEST_F(ConsoleTest, AllSucceededExitsZeroAndTheLimitHolds) {
    const std::string sites = Sites(std::vector<std::string>(20, "/accept?delay=40"));
    Submit run(box_, {"--sites", sites, "--results", Results(), "--threads=4", Pad()});
    EXPECT_EQ(run.Wait(), 0) << run.Err();
    EXPECT_NE(run.Out().find("Submits Succesfull: 20/20\n"), std::string::npos);
    EXPECT_LE(farm_.MaxConcurrent(), 4);
    EXPECT_GE(farm_.MaxConcurrent(), 2); // they did run side by side
}

TEST_F(ConsoleTest, CtrlCTermAndHupStopLikeStopSubmit) {
    for (const auto& [signal, status] : {std::pair{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}}) {
        SCOPED_TRACE(signal);
        farm_.ClearRequests();
        const std::string sites = Sites(std::vector<std::string>(8, "/accept?delay=700"));
        const std::string report = (box_.Dir() / "report.csv").string();
        Submit run(box_, {"--sites", sites, "--results", Results(), "--threads", "3", "--report",
                          report, Pad()});
        // Once the three first sites are being answered.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (farm_.Requests().size() < 4 && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(farm_.Requests().size(), 4u); // the PAD check and three submissions
        run.Signal(signal);
        EXPECT_EQ(run.Wait(), status);
        EXPECT_NE(run.Out().find("Submits Succesfull: 3/8\nSubmits Failed: 0/8\n"),
                  std::string::npos)
            << run.Out();
        const std::string csv = box_.Read("report.csv");
        EXPECT_NE(csv.find("\r\n3,http://site3.example/,Submit Succesfull,"), std::string::npos);
        EXPECT_NE(csv.find("\r\n4,http://site4.example/,Not Submitted,,\r\n"), std::string::npos);
        EXPECT_NE(csv.find("\r\n8,http://site8.example/,Not Submitted,,\r\n"), std::string::npos);
    }
}

TEST_F(ConsoleTest, ASecondCtrlCEndsAtOnce) {
    const std::string sites = Sites(std::vector<std::string>(3, "/accept?delay=20000"));
    Submit run(box_, {"--sites", sites, "--results", Results(), Pad()});
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (farm_.Requests().size() < 4 && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    run.Signal(SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    run.Signal(SIGINT);
    EXPECT_EQ(run.Wait(), 130);
    EXPECT_EQ(run.Out().find("Submits"), std::string::npos); // no summary: it did not wait
}

TEST_F(ConsoleTest, ASecondTermStillWritesTheReportAndLeavesNoPartFiles) {
    const std::string sites =
        Sites({"/accept", "/accept?delay=20000", "/trickle?ms=100", "/accept?delay=20000"});
    const std::string report = (box_.Dir() / "report.csv").string();
    Submit run(box_, {"--sites", sites, "--results", Results(), "--threads", "2", "--report",
                      report, Pad()});
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (farm_.Requests().size() < 4 && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // some of the trickle is in
    run.Signal(SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait(), 143);
    const std::string csv = box_.Read("report.csv");
    EXPECT_NE(csv.find("\r\n1,http://site1.example/,Submit Succesfull," + Results() +
                       "/1.html,\"HTTP 200, "),
              std::string::npos)
        << csv;
    EXPECT_NE(csv.find("\r\n2,http://site2.example/,Unfinished,,\r\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\r\n3,http://site3.example/,Unfinished,,\r\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\r\n4,http://site4.example/,Not Submitted,,\r\n"), std::string::npos)
        << csv;
    for (const auto& entry : std::filesystem::directory_iterator(Results())) {
        EXPECT_NE(entry.path().extension(), ".part") << entry.path();
    }
    // The run's record says the same of the rows it left unfinished.
    std::string record;
    for (const auto& entry : std::filesystem::directory_iterator(box_.Dir() / "runs")) {
        if (entry.path().extension() == ".csv") {
            record = box_.Read("runs/" + entry.path().filename().string());
        }
    }
    for (const char* site : {"http://site2.example/", "http://site3.example/"}) {
        EXPECT_NE(record.find(std::string(",") + site + ",Unfinished,,"), std::string::npos)
            << record;
    }
}

TEST_F(ConsoleTest, ASocketErrorIsToldWholeOnOneLine) {
    // Site 2 refuses the connection: nothing listens on port 1 of this machine.
    std::string ini = test::SimulatorSites(farm_, {"/accept"});
    ini.replace(ini.find("sites=1"), 7, "sites=2");
    ini += "site2url=http://site2.example/\nsite2submit=http://127.0.0.1:1/post\n"
           "site2parameters=padurl=<%padurl%>\nsite2succes=" +
           std::string(SiteFarm::Marker) + "\n";
    const std::string sites = box_.Write("sites.ini", ini).string();
    const std::string report = (box_.Dir() / "report.csv").string();
    // (Without retries: a refused connection is otherwise tried twice more, 10 s on.)
    Submit run(box_,
               {"--sites", sites, "--results", Results(), "--report", report, "--no-retry", Pad()});
    EXPECT_EQ(run.Wait(), 1);
    const std::string whole = "Socket Error # 10061 Connection refused.";
    EXPECT_NE(run.Out().find("2\tSubmit Failed\thttp://site2.example/\t" + whole + "\n"),
              std::string::npos)
        << run.Out();
    const auto rows = ParseCsv(box_.Read("report.csv"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].back(), whole);
}

TEST_F(ConsoleTest, ASitesControlCharactersReachNeitherTheTerminalNorTheReport) {
    const std::string sites = Sites({"/hostile-status"});
    const std::string report = (box_.Dir() / "report.csv").string();
    Submit run(box_, {"--sites", sites, "--results", Results(), "--report", report, Pad()});
    EXPECT_EQ(run.Wait(), 1);
    for (const std::string& text : {run.Out(), box_.Read("report.csv")}) {
        EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
        EXPECT_EQ(text.find('\x07'), std::string::npos) << text;
        EXPECT_NE(text.find("HTTP/1.1 500 \\x1b[1A\\x1b[2K1\\x09Submit Succesfull"),
                  std::string::npos)
            << text;
    }
}

TEST_F(ConsoleTest, AReportThatCannotBeWrittenStopsTheRunBeforeAnythingIsSent) {
    const std::string sites = Sites({"/accept"});
    // (The tests may run as root, for whom no permission is missing.)
    const struct {
        std::string report;
        std::string reason;
    } cases[] = {
        {(box_.Dir() / "no-folder" / "report.csv").string(), "No such file or directory"},
        {sites + "/report.csv", "Not a directory"},
        {box_.Dir().string(), "Is a directory"},
    };
    for (const auto& c : cases) {
        Submit run(box_, {"--sites", sites, "--results", Results(), "--report", c.report, Pad()});
        EXPECT_EQ(run.Wait(), 2) << c.report;
        EXPECT_EQ(run.Err(),
                  "brevlon-submit: cannot write the report " + c.report + ": " + c.reason + "\n");
    }
    EXPECT_TRUE(farm_.Requests().empty());
    // A report that is there already is written over, not found wanting.
    const std::string earlier = box_.Write("earlier.csv", "old").string();
    Submit again(box_, {"--sites", sites, "--results", Results(), "--report", earlier, Pad()});
    EXPECT_EQ(again.Wait(), 0) << again.Err();
    EXPECT_EQ(box_.Read("earlier.csv").rfind("Nr,Site,Submission", 0), 0u);
}

TEST_F(ConsoleTest, BadUsageAndFailedChecks) {
    const std::string sites = Sites({"/accept"});
    const std::string empty = box_.Write("empty.ini", "[brevlon]\nsites=0\n").string();
    // An earlier report that is a FIFO nobody writes: refused, not waited on.
    const std::string fifo = (box_.Dir() / "report-fifo.csv").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string error; // a piece of standard error
    };
    const std::vector<Case> cases = {
        {{}, 2, "PADURL) is missing"},
        {{"--sites", sites}, 2, "PADURL) is missing"},
        {{"--sites", sites, "--only-failed", fifo, Pad()},
         2,
         "brevlon-submit: cannot read the report " + fifo + ": not a regular file\n"},
        {{"--threads", "0", Pad()}, 2, "--threads wants a whole number from 1 to 10, not '0'"},
        {{"--threads", "11", Pad()}, 2, "--threads wants"},
        {{"--threads", "x3", Pad()}, 2, "--threads wants"},
        {{"--timeout", "5", Pad()}, 2, "--timeout wants a whole number from 10 to 3600"},
        {{"--timeout", Pad()}, 2, "--timeout wants"},
        {{"--start-site", "0", Pad()}, 2, "--start-site wants"},
        {{"--proxy", "nohost", Pad()}, 2, "--proxy wants HOST:PORT, not 'nohost'"},
        {{"--proxy", "h:99999", Pad()}, 2, "--proxy's port wants"},
        {{"--colour", Pad()}, 2, "unknown option --colour"},
        {{Pad(), "extra"}, 2, "one PADURL only"},
        {{"--report"}, 2, "--report needs a value"},
        {{"--sites", (box_.Dir() / "missing.ini").string(), Pad()}, 2, "no sites loaded from"},
        {{"--sites", empty, Pad()}, 2, "no sites loaded from"},
        {{"--sites", sites, "--start-site", "2", Pad()}, 2, "beyond the 1 sites"},
        {{"--sites", sites, farm_.Url("/error/404")},
         2,
         "The Padurl doesn't seem to exist or you are not connected to the internet!\n"},
        {{"--sites", sites, "--proxy", "127.0.0.1:1", Pad()},
         2,
         "Proxy server doesn't seem to working, is incorect or you are not connected to the "
         "internet!\n"},
        {{"--sites", sites, "http://www.example.com/myprogram/pad_file.xml"},
         2,
         "is only a sample"},
        {{"--sites", sites, "--cafile", (box_.Dir() / "missing.pem").string(), Pad()},
         2,
         "brevlon-submit: The certificates file \"" + (box_.Dir() / "missing.pem").string() +
             "\" cannot be read: No such file or directory\n"},
        {{"--sites", sites, "--cafile", sites, Pad()}, 2, "\" holds no certificate"},
        {{"--sites", sites, "--cafile=", Pad()}, 2, "--cafile needs a file"},
        {{"--sites", sites, "--results", sites + "/results", Pad()},
         2,
         "brevlon-submit: The results folder \"" + sites +
             "/results\" cannot be written: Not a directory\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), {"--results", Results()});
        Submit run(box_, args);
        std::string line;
        for (const auto& a : c.args) {
            line += a + " ";
        }
        EXPECT_EQ(run.Wait(), c.status) << line;
        EXPECT_NE(run.Err().find(c.error), std::string::npos) << line << "\n" << run.Err();
    }
    // Nothing was submitted by any of them.
    for (const auto& request : farm_.Requests()) {
        EXPECT_EQ(request.Raw.find("POST"), std::string::npos) << request.Raw;
    }
    // --no-check skips the address check only.
    Submit noCheck(
        box_, {"--sites", sites, "--results", Results(), "--no-check", farm_.Url("/error/404")});
    EXPECT_EQ(noCheck.Wait(), 0);
    Submit help(box_, {"--help"});
    EXPECT_EQ(help.Wait(), 0);
    EXPECT_EQ(help.Out().rfind("usage: brevlon-submit", 0), 0u);
}

TEST_F(ConsoleTest, OptionsThatGoAloneOrWithOthersAreRefusedInTheProgramsWords) {
    struct Case {
        std::vector<std::string> args;
        std::string error; // the whole first line of standard error
    };
    const std::vector<Case> cases = {
        {{"--colour=red", Pad()}, "unknown option --colour"},
        {{"-x", Pad()}, "unknown option -x"},
        {{"--learn", "http://a/", "--replace"}, "--replace goes with --add"},
        {{"--relearn"}, "--relearn goes with --check-sites"},
        {{"--update"}, "--dry-run and --update go with --import"},
        {{"--probe", Pad()}, "--probe, --add and --success go with --learn"},
        {{"--rows", "1", "--learn", "http://a/"},
         "--rows goes with a run, --check-sites, --check-listings, --check-mail or --export"},
        {{"--rows", "1", "--start-site", "2", Pad()}, "--rows and --start-site do not go together"},
        {{"--mark-accepted", "1", "--check-sites"}, "--check-sites goes alone"},
        {{"--mark-accepted", "1", "--learn", "http://a/"}, "--mark-accepted goes alone"},
        {{"--mark-accepted", "1", Pad(), "extra"}, "one PADURL only; 'extra' is one too many"},
        {{"--confirm"}, "--confirm goes with --check-mail"},
        {{"--check-mail", "--check-sites"}, "--check-sites goes alone"},
        {{"--check-mail", Pad()}, "--check-mail submits nothing; '" + Pad() + "' is too many"},
        {{"--check-sites", "--rows="}, "--rows needs a list such as 1,3-7"},
        {{"--learn", "http://a/", "--export", "out.ini"}, "--export and --import go alone"},
        {{"--check-sites", "--check-listings"}, "--check-listings goes alone"},
        {{"--learn-from", "pages.txt", "--check-sites"}, "--check-sites goes alone"},
        {{"--success-from", "1=Thank you", "--learn", "http://a/"},
         "--success-from goes alone, after a run"},
        {{"--success-from", "1"}, "--success-from wants ROW=TEXT, not '1'"},
        {{"--import", "in.ini", Pad()},
         "--export and --import submit nothing; '" + Pad() + "' is too many"},
        {{"--check-pad", "pad.xml", Pad()},
         "--check-pad submits nothing; '" + Pad() + "' is too many"},
        {{"--check-listings", Pad(), "extra"}, "one PADURL only; 'extra' is one too many"},
    };
    for (const Case& c : cases) {
        Submit run(box_, c.args);
        std::string line;
        for (const auto& a : c.args) {
            line += a + " ";
        }
        EXPECT_EQ(run.Wait(), 2) << line;
        EXPECT_EQ(run.Err().substr(0, run.Err().find('\n')), "brevlon-submit: " + c.error) << line;
    }
    EXPECT_TRUE(farm_.Requests().empty());
}

TEST_F(ConsoleTest, AFullDiskStopsTheRunBeforeAnythingIsSent) {
    const std::string sites = Sites({"/accept", "/accept"});
    // A file-size limit stands in for a full disk: no file of the results can grow.
    test::SpawnOptions options;
    options.Stdout = (box_.Dir() / "stdout").string();
    options.Stderr = (box_.Dir() / "stderr").string();
    const pid_t pid =
        test::Spawn({"sh", "-c", "ulimit -f 1 && exec \"$0\" \"$@\"", BREVLON_SUBMIT_PATH,
                     "--sites", sites, "--results", Results(), "--no-check", Pad()},
                    options);
    EXPECT_EQ(test::WaitExit(pid), 2);
    EXPECT_NE(box_.Read("stderr").find("The results folder \"" + Results() +
                                       "\" cannot be written: File too large"),
              std::string::npos)
        << box_.Read("stderr");
    EXPECT_TRUE(farm_.Requests().empty());
}

TEST_F(ConsoleTest, ThePadCheckStopsARunOnErrors) {
    const std::string sites = Sites({"/accept", "/accept"});
    Submit stopped(box_, {"--sites", sites, "--results", Results(), farm_.Url("/bad-pad.xml")});
    EXPECT_EQ(stopped.Wait(), 2);
    EXPECT_EQ(stopped.Out(), "PAD: {{NAME}} 1.0 by (no company)\n");
    const std::string err = stopped.Err();
    EXPECT_NE(err.find("error: Program_Info/Program_Name still holds a placeholder "
                       "(\"{{NAME}}\")\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("error: Company_Info/Company_Name missing\n"), std::string::npos) << err;
    EXPECT_NE(err.find("nothing was submitted"), std::string::npos) << err;
    // One request: the address check, which fetched the file; nothing posted.
    ASSERT_EQ(farm_.Requests().size(), 1u);
    EXPECT_EQ(farm_.Requests()[0].Raw.rfind("GET /bad-pad.xml", 0), 0u);

    Submit anyway(box_, {"--sites", sites, "--results", Results(), "--submit-anyway",
                         farm_.Url("/bad-pad.xml")});
    EXPECT_EQ(anyway.Wait(), 0) << anyway.Err();
    EXPECT_NE(anyway.Out().find("Submits Succesfull: 2/2\n"), std::string::npos);

    // A clean file: its line, no findings, the run goes ahead.
    Submit clean(box_, {"--sites", sites, "--results", Results(), Pad()});
    EXPECT_EQ(clean.Wait(), 0) << clean.Err();
    EXPECT_EQ(clean.Out().rfind("PAD: Demo Program 1.0 by Demo Software Maker\n", 0), 0u);
    EXPECT_EQ(clean.Err(), "");
}

TEST_F(ConsoleTest, CheckPadAloneExitCodesAndLines) {
    std::ifstream in(std::string(BREVLON_TESTS_DIR) + "/pad/clean-3.11.xml", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string clean = box_.Write("clean.xml", text.str()).string();
    std::string broken = text.str();
    broken.replace(broken.find("<Program_Type>Shareware"), 23, "<Program_Type>Open Source");
    broken.replace(broken.find("<Program_Version>2.4.1</Program_Version>"), 40, "");
    const std::string brokenFile = box_.Write("broken.xml", broken).string();
    struct Case {
        std::string where;
        int status;
        std::string out;
    };
    const Case cases[] = {
        // A clean file is said to have passed, in one line.
        {clean, 0, "The PAD file passed the check: Sample Tool 2.4.1\n"},
        {brokenFile, 1,
         "error: Program_Info/Program_Version missing\n"
         "warning: Program_Info/Program_Type not one of Shareware, Freeware, Adware, Demo, "
         "Commercial, Data Only\n"},
        {(box_.Dir() / "missing.xml").string(), 2, ""},
        {Pad(), 0, "The PAD file passed the check: Demo Program 1.0\n"},
        {farm_.TlsUrl("/pad.xml"), 2, ""}, // the simulator's CA is not trusted here
        {farm_.Url("/bad-pad.xml"), 1, ""},
        {farm_.Url("/error/404"), 2, ""},
    };
    for (const Case& c : cases) {
        Submit run(box_, {"--check-pad", c.where});
        EXPECT_EQ(run.Wait(), c.status) << c.where << "\n" << run.Err();
        if (c.status != 1 || !c.out.empty()) {
            EXPECT_EQ(run.Out(), c.out) << c.where;
        }
    }
    // Nothing but the fetches went out.
    for (const auto& request : farm_.Requests()) {
        EXPECT_EQ(request.Raw.rfind("GET ", 0), 0u) << request.Raw;
    }
}

TEST_F(ConsoleTest, CaFileTrustsHttpsSites) {
    std::string ini = test::SimulatorSites(farm_, {"/accept", "/redirect/302", "/cookie/set"});
    // Each site's own name, on the https port.
    const std::string plain = ".localhost:" + std::to_string(farm_.Port()) + "/";
    const std::string secure = ".localhost:" + std::to_string(farm_.TlsPort()) + "/";
    for (std::size_t at = ini.find(plain); at != std::string::npos; at = ini.find(plain, at)) {
        ini.replace(at, plain.size(), secure);
        ini.replace(ini.rfind("http://", at), 4, "https");
    }
    const std::string sites = box_.Write("https-sites.ini", ini).string();
    const std::string ca = box_.Write("ca.pem", farm_.CaCertificate()).string();
    const std::string pad = farm_.TlsUrl("/pad.xml");

    // Trusted, the https PAD address passes its check and every site accepts.
    Submit trusted(box_, {"--sites", sites, "--results", Results(), "--cafile", ca, pad});
    EXPECT_EQ(trusted.Wait(), 0) << trusted.Err();
    EXPECT_NE(trusted.Out().find("Submits Succesfull: 3/3\n"), std::string::npos) << trusted.Out();

    // Without the certificate every site fails, and each line says why.
    farm_.ClearRequests();
    Submit untrusted(box_, {"--sites", sites, "--results", Results(), "--no-check", pad});
    EXPECT_EQ(untrusted.Wait(), 1);
    EXPECT_NE(untrusted.Out().find("1\tSubmit Failed\thttp://site1.example/\tTLS: certificate "
                                   "verify failed (unable to get local issuer certificate)\n"),
              std::string::npos)
        << untrusted.Out();
    EXPECT_NE(untrusted.Out().find("Submits Failed: 3/3\n"), std::string::npos);
    EXPECT_TRUE(farm_.Requests().empty());
    EXPECT_NE(box_.Read("results/2.html").find("Error message:TLS: certificate verify failed"),
              std::string::npos);
}

TEST_F(ConsoleTest, TheShippedDemoListGivesItsMix) {
    // The demo list names the simulator's fixed port; here it is the test's own.
    std::string ini;
    {
        std::ifstream in(std::string(BREVLON_DIST_DIR) + "/sites.ini", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        ini = text.str();
    }
    const std::string port = std::to_string(farm_.Port());
    const std::string tlsPort = std::to_string(farm_.TlsPort());
    for (const auto& [demo, ours] :
         {std::pair{std::string(":8420/"), ":" + port + "/"}, {":8421/", ":" + tlsPort + "/"}}) {
        for (std::size_t at = ini.find(demo); at != std::string::npos;
             at = ini.find(demo, at + ours.size())) {
            ini.replace(at, demo.size(), ours);
        }
    }
    ASSERT_NE(ini.find("https://site2.localhost:" + tlsPort), std::string::npos);
    const std::string sites = box_.Write("demo.ini", ini).string();
    const std::string ca = box_.Write("demo-ca.pem", farm_.CaCertificate()).string();
    Submit run(box_, {"--sites", sites, "--results", Results(), "--threads", "10", "--cafile", ca,
                      farm_.Url("/pad.xml")});
    EXPECT_EQ(run.Wait(), 1);
    EXPECT_NE(run.Out().find("Submits Succesfull: 20/28\nSubmits Failed: 6/28\nNeeds you: 2\n"),
              std::string::npos)
        << run.Out();
    for (const char* failed : {"\n3\t", "\n6\t", "\n10\t", "\n13\t", "\n16\t", "\n19\t"}) {
        const std::size_t line = ("\n" + run.Out()).find(failed);
        ASSERT_NE(line, std::string::npos) << failed;
        EXPECT_EQ(("\n" + run.Out()).substr(line + std::strlen(failed), 13), "Submit Failed");
    }
    EXPECT_NE(run.Out().find("\n28\tNeeds You\t"), std::string::npos) << run.Out();
    // Site 11 has no success text yet: its answer waits for the author to choose one.
    EXPECT_NE(run.Out().find("\n11\tNeeds You\t"), std::string::npos) << run.Out();

    // Four demo sites have a search page: which of them list the demo program.
    Submit listed(box_, {"--sites", sites, "--results", Results(), "--check-listings"}, true);
    EXPECT_EQ(listed.Wait(), 1) << listed.Err();
    for (const char* line : {"\n1\tListed (current) since ", "\n5\tListed, older version 0.9: ",
                             "\n8\tNot listed yet (submitted ", "\n12\tListed (current) since ",
                             "\nListed on 2 of 4 sites that accepted 1.0\n"}) {
        EXPECT_NE(listed.Out().find(line), std::string::npos) << line << listed.Out();
    }
}

// Form sites: the rows a person must complete are counted apart, fail the exit status, and
// a logged-in user's cookies file completes the login-gated one.
TEST_F(ConsoleTest, NeedsYouRowsAndTheCookiesFile) {
    std::string ini = "[brevlon]\nsites=3\n";
    const char* forms[] = {"/form/token", "/form/captcha", "/form/login"};
    for (int i = 1; i <= 3; ++i) {
        const std::string n = std::to_string(i);
        ini += "site" + n + "url=http://site" + n + ".example/\nsite" + n +
               "form=" + farm_.Url("/site/" + n + forms[i - 1]) + "\nsite" + n +
               "parameters=padurl=<%padurl%>\nsite" + n + "succes=" + SiteFarm::Marker + "\n";
    }
    const std::string sites = box_.Write("forms.ini", ini).string();
    const std::string report = (box_.Dir() / "report.csv").string();
    const std::string none = (box_.Dir() / "no-cookies.txt").string();
    {
        Submit run(box_, {"--sites", sites, "--results", Results(), "--cookies", none, "--report",
                          report, Pad()});
        EXPECT_EQ(run.Wait(), 1);
        const std::string out = run.Out();
        EXPECT_NE(out.find("2\tNeeds You\thttp://site2.example/\tThe form has a captcha\n"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("3\tNeeds You\thttp://site3.example/\tThe form asks for a login\n"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("Submits Succesfull: 1/3\nSubmits Failed: 0/3\nNeeds you: 2\n"),
                  std::string::npos)
            << out;
        EXPECT_NE(box_.Read("report.csv")
                      .find(",Needs You," + Results() +
                            "/2.html,The form has "
                            "a captcha\r\n"),
                  std::string::npos);
    }
    const std::string cookies =
        box_.Write("cookies.txt", "127.0.0.1\tFALSE\t/\tFALSE\t0\tlogin\tok\n").string();
    Submit run(box_, {"--sites", sites, "--results", Results(), "--cookies", cookies, Pad()});
    EXPECT_EQ(run.Wait(), 1);
    EXPECT_NE(run.Out().find("Submits Succesfull: 2/3\nSubmits Failed: 0/3\nNeeds you: 1\n"),
              std::string::npos)
        << run.Out();
}

TEST_F(ConsoleTest, LearnPrintsAnEntryAndAddsIt) {
    const struct {
        std::string page;
        std::vector<std::string> lines; // in the entry printed
    } cases[] = {
        {"/form/fields",
         {"site1form=" + farm_.Url("/form/fields"), "site1submit=" + farm_.Url("/form/fields/send"),
          "site1parameters=padurl=<%padurl%>&program_name=<%pad:Program_Info/Program_Name%>&"
          "version=<%pad:Program_Info/Program_Version%>&email=<%pad:Company_Info/Contact_Info/"
          "Contact_Email%>",
          "; site1succes must be set"}},
        {"/form/token", {"site1url=" + farm_.Url("/"), "site1parameters=padurl=<%padurl%>\n"}},
        {"/form/multipart", {"site1submit=" + farm_.Url("/form/multipart/send")}},
        {"/form/captcha", {"; this site needs a person: The form has a captcha."}},
    };
    const std::string none = (box_.Dir() / "none.ini").string();
    for (const auto& c : cases) {
        Submit run(box_, {"--sites", none, "--learn", farm_.Url(c.page)});
        EXPECT_EQ(run.Wait(), 0) << run.Err();
        for (const std::string& line : c.lines) {
            EXPECT_NE(run.Out().find(line), std::string::npos) << c.page << "\n" << run.Out();
        }
    }
    // Nothing but the page was asked for: learning never submits.
    for (const auto& request : farm_.Requests()) {
        EXPECT_TRUE(request.Raw.starts_with("GET ")) << request.Raw;
    }
    {
        // A success text the page holds anyway is refused.
        Submit run(box_, {"--sites", none, "--learn", farm_.Url("/form/fields"), "--success",
                          "Add your program", "--add"});
        EXPECT_EQ(run.Wait(), 1);
        EXPECT_NE(run.Err().find("the form page itself holds the success text"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(none));
    }
    // The round trip: learn, add to a list with one site, run, accepted.
    const std::string sites = Sites({"/accept"});
    Submit learn(box_, {"--sites", sites, "--learn", farm_.Url("/form/fields"), "--success",
                        SiteFarm::Marker, "--add"});
    EXPECT_EQ(learn.Wait(), 0) << learn.Err();
    EXPECT_NE(learn.Out().find("Added as site 2 to " + sites), std::string::npos) << learn.Out();
    Submit run(box_, {"--sites", sites, "--results", Results(), Pad()});
    EXPECT_EQ(run.Wait(), 0) << run.Out() << run.Err();
    EXPECT_NE(run.Out().find("Submits Succesfull: 2/2\n"), std::string::npos) << run.Out();
    std::string posted;
    for (const auto& request : farm_.Requests()) {
        if (request.Raw.starts_with("POST /form/fields/send ")) {
            posted = request.Raw;
        }
    }
    EXPECT_NE(posted.find("&program_name=Demo+Program&version=1.0&email=author%40maker.example.com&"
                          "category=Utilities&author=yes"),
              std::string::npos)
        << posted;
    // The same site again is refused, naming the entry already there; --replace puts the new
    // entry in its place.
    Submit again(box_, {"--sites", sites, "--learn", farm_.Url("/form/fields"), "--success",
                        "Thank you", "--add"});
    EXPECT_EQ(again.Wait(), 2);
    EXPECT_NE(again.Err().find("already in the list as site 2"), std::string::npos) << again.Err();
    Submit replace(box_, {"--sites", sites, "--learn", farm_.Url("/form/fields"), "--success",
                          "Thank you", "--add", "--replace"});
    EXPECT_EQ(replace.Wait(), 0) << replace.Err();
    EXPECT_NE(replace.Out().find("Replaced site 2 of " + sites), std::string::npos)
        << replace.Out();
    const SiteList list = SiteList::Load(sites);
    EXPECT_EQ(list.SiteCount(), 2);
    EXPECT_EQ(list.Cell(2, ColSuccess), "Thank you");
}

// Twenty addresses learned at once, ten at a time: the form pages, a home page two links from
// its form, a captcha form and a page with no form; the summary counts them and --add adds the
// entries a run can take in one save. Nothing is posted while learning.
TEST_F(ConsoleTest, ManyAddressesAreLearnedAtOnce) {
    std::string addresses = "# the sites to learn\n\n";
    for (int n = 1; n <= 17; ++n) {
        addresses += farm_.Url("/site/" + std::to_string(n) + "/form/token") + "\n";
    }
    addresses += farm_.Url("/site/18/form/plain/") + "\n" + farm_.Url("/site/19/form/captcha") +
                 "\n" + farm_.Url("/site/20/form/home/") + "\n";
    const std::string file = box_.Write("addresses.txt", addresses).string();
    const std::string sites = Sites({"/accept"});
    Submit learn(box_, {"--sites", sites, "--learn-from", file, "--add", "--threads", "10"});
    EXPECT_EQ(learn.Wait(), 1) << learn.Err();
    const std::string out = learn.Out();
    for (const char* line :
         {"; ready: 0\n", "; needs a success text: 18\n", "; needs a person: 1\n",
          "; no form found: 1\n", "Added as sites 2 to 19 to ",
          " by following Tidy Downloads \xE2\x86\x92 Developers \xE2\x86\x92 Submit PAD\n"}) {
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    }
    EXPECT_NE(learn.Err().find("/site/18/form/plain/: no form for a PAD address on the page (no "
                               "form), and no link to a submission page among its 3 links"),
              std::string::npos)
        << learn.Err();
    const SiteList list = SiteList::Load(sites);
    ASSERT_EQ(list.SiteCount(), 19);
    EXPECT_EQ(list.FormOf(2).Form, farm_.Url("/site/1/form/token"));
    EXPECT_EQ(list.FormOf(19).Form, farm_.Url("/site/20/form/home/submit-pad"));
    EXPECT_EQ(list.Cell(19, ColSuccess), "");
    for (const auto& request : farm_.Requests()) {
        EXPECT_TRUE(request.Raw.starts_with("GET ")) << request.Raw.substr(0, 80);
    }
}

// A plain entry without a success text is not sent: its row fails at once with why, nothing
// reaches its site, and an earlier answer of that row is left as it was, named neither by the
// report nor by the run's record as this run's. A row that had to wait says so on its one line.
TEST_F(ConsoleTest, APlainEntryWithoutASuccessTextIsNotSent) {
    std::string ini = test::SimulatorSites(farm_, {"/accept", "/form/wait/429?after=1"});
    const std::string marker = std::string("site1succes=") + SiteFarm::Marker + "\n";
    ini.replace(ini.find(marker), marker.size(), "site1succes=\n");
    const std::string sites = box_.Write("sites.ini", ini).string();
    std::filesystem::create_directories(box_.Dir() / "results");
    box_.Write("results/1.html", "an earlier answer");
    const std::string report = (box_.Dir() / "report.csv").string();
    Submit run(box_, {"--sites", sites, "--results", Results(), "--report", report, Pad()}, true);
    EXPECT_EQ(run.Wait(), 1) << run.Err();
    const std::string out = run.Out();
    EXPECT_NE(out.find("\n1\tSubmit Failed\thttp://site1.example/\tNo success text: not "
                       "submitted\n"),
              std::string::npos)
        << out;
    // Not on a terminal, each finished row is one line, a row that waited too.
    for (const char* row : {"\n1\t", "\n2\t"}) {
        const std::size_t first = ("\n" + out).find(row);
        ASSERT_NE(first, std::string::npos) << row << out;
        EXPECT_EQ(("\n" + out).find(row, first + 1), std::string::npos) << row << out;
    }
    EXPECT_NE(out.find("\n2\tSubmit Succesfull\thttp://site2.example/\tafter 1 wait: HTTP 200"),
              std::string::npos)
        << out;
    const std::vector<std::string> posted = test::Posted(farm_);
    ASSERT_EQ(posted.size(), 2u); // site 2, asked to wait, and again
    EXPECT_EQ(posted[0].find("/site/1/"), std::string::npos);
    EXPECT_EQ(box_.Read("results/1.html"), "an earlier answer");
    EXPECT_NE(box_.Read("report.csv")
                  .find("\r\n1,http://site1.example/,Submit Failed,,No success text: not "
                        "submitted\r\n"),
              std::string::npos)
        << box_.Read("report.csv");
    for (const auto& entry : std::filesystem::directory_iterator(box_.Dir() / "runs")) {
        if (entry.path().extension() == ".csv") {
            const std::string record = box_.Read("runs/" + entry.path().filename().string());
            EXPECT_NE(record.find("\r\n1,http://site1.example/,Submit Failed,,"), std::string::npos)
                << record;
        }
    }
}

// A disk that runs full during a run (here: a limit on the size of the files the program writes,
// which makes a write past it fail as a full disk does): the record is cut back to its last
// whole row and renamed as torn, and the run says so last and ends with 2.
TEST_F(ConsoleTest, ARecordThatCannotBeWrittenWholeIsMarkedTorn) {
    const std::string sites = Sites(std::vector<std::string>(30, "/accept"));
    std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead of ending the program
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    small.rlim_cur = 4096; // a page, as the results folder's check writes; about 20 rows
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Submit run(box_, {"--sites", sites, "--results", Results(), "--threads", "1", Pad()});
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0); // the program keeps its own
    EXPECT_EQ(run.Wait(), 2) << run.Err();
    EXPECT_NE(run.Out().find("Submits Succesfull: 30/30"), std::string::npos) << run.Out();
    const std::string err = run.Err();
    EXPECT_NE(
        err.find("brevlon-submit: the run's record is missing or not whole: The run's record"),
        std::string::npos)
        << err;
    EXPECT_NE(err.find("could not be written (File too large): the rows before are kept in"),
              std::string::npos)
        << err;
    std::vector<std::string> records;
    for (const auto& entry : std::filesystem::directory_iterator(box_.Dir() / "runs")) {
        if (entry.path().extension() == ".csv") {
            records.push_back(entry.path().filename().string());
        }
    }
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].ends_with(".torn.csv")) << records[0];
    const std::string torn = box_.Read("runs/" + records[0]);
    EXPECT_TRUE(torn.ends_with("\r\n")) << torn;
    const auto lines = ParseCsv(torn);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_LT(lines.size(), 31u);
    for (const auto& line : lines) {
        EXPECT_EQ(line.size(), 8u);
    }
}

// Each address learned keeps its entry, not its pages: forty form pages of 4 MiB, two at a
// time, never take more than a few pages' room at once (all of them at once before, 225 MB).
TEST_F(ConsoleTest, LearningManyAddressesHoldsNoPageToTheEnd) {
    std::string addresses;
    for (int n = 1; n <= 40; ++n) {
        addresses += farm_.Url("/site/" + std::to_string(n) + "/form/big?mb=4") + "\n";
    }
    const std::string file = box_.Write("addresses.txt", addresses).string();
    Submit learn(box_, {"--sites", (box_.Dir() / "none.ini").string(), "--learn-from", file,
                        "--threads", "2"});
    long peakKb = 0;
    EXPECT_EQ(learn.Wait(peakKb), 0) << learn.Err();
    EXPECT_NE(learn.Out().find("; needs a success text: 40\n"), std::string::npos) << learn.Out();
#if !defined(__SANITIZE_ADDRESS__)
    // (An instrumented build is larger by its own measure.)
    EXPECT_LT(peakKb, 120 * 1024);
#endif
}

// A site whose every page holds 10,000 links that all name a submission page: twenty of its
// pages are read, and only the best of their 200,000 candidates are kept, each without a copy
// of the page it is on (100 MB before).
TEST_F(ConsoleTest, LearningASiteOfEndlessCandidatesKeepsTheBestFew) {
    Submit learn(box_, {"--sites", (box_.Dir() / "none.ini").string(), "--learn",
                        farm_.Url("/form/many/0?n=10000")});
    long peakKb = 0;
    EXPECT_EQ(learn.Wait(peakKb), 2);
    EXPECT_NE(learn.Err().find("no form for a PAD address on 20 pages of the site; checked: "
                               "/form/many/0?n=10000 (no form), /form/many/0-0?n=10000 (no form), "
                               "/form/many/0-1?n=10000 (no form)"),
              std::string::npos)
        << learn.Err();
    EXPECT_NE(learn.Err().find("(stopped after 20 pages)"), std::string::npos) << learn.Err();
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(peakKb, 60 * 1024);
#endif
}

// An entry without a success text: its run keeps the answer and asks a person; --success-from
// takes a text the answer holds and the form page does not, and the next run succeeds.
TEST_F(ConsoleTest, AnEntryWithoutASuccessTextIsSettledFromItsAnswer) {
    const std::string sites = Sites({"/accept"});
    Submit learn(box_, {"--sites", sites, "--learn", farm_.Url("/form/fields"), "--add"});
    EXPECT_EQ(learn.Wait(), 0) << learn.Err();
    EXPECT_NE(learn.Out().find("Site 2 has no success text yet"), std::string::npos);
    Submit run(box_, {"--sites", sites, "--results", Results(), Pad()});
    EXPECT_EQ(run.Wait(), 1);
    EXPECT_NE(run.Out().find("2\tNeeds You\t"), std::string::npos) << run.Out();
    EXPECT_NE(run.Out().find("Sites 2 have no success text"), std::string::npos) << run.Out();

    const std::string before = box_.Read("sites.ini");
    const struct {
        std::string Pair;
        int Status;
        const char* Says;
    } cases[] = {
        {"2=Not in the answer", 1, "does not hold \"Not in the answer\""},
        {"2=Thank you 1350 for", 1,
         "holds 1350, a number that may change with each submission: write it as <%any%> "
         "(\"Thank you <%any%> for\")"},
        {"2=</title></head><body>", 1, "the form page holds"},
        {"2=Thank", 1, "shorter than 8 characters"},
        {"9=Thank you", 1, "the list has no site 9"},
        {"two=Thank you", 2, "--success-from's row wants a whole number"},
    };
    for (const auto& c : cases) {
        Submit settle(box_, {"--sites", sites, "--results", Results(), "--success-from", c.Pair});
        EXPECT_EQ(settle.Wait(), c.Status) << c.Pair;
        EXPECT_NE(settle.Err().find(c.Says), std::string::npos) << c.Pair << "\n" << settle.Err();
        EXPECT_EQ(box_.Read("sites.ini"), before) << c.Pair;
    }
    // Texts that each answer holds, the second of which the list cannot hold: neither is
    // written.
    const std::string answer = box_.Read("results/2.html");
    const std::string tooLong = "Thank you " + std::string(2100, 'x');
    box_.Write("results/2.html", tooLong);
    Submit both(box_, {"--sites", sites, "--results", Results(), "--success-from",
                       "1=<title>Submission</title>", "--success-from", "2=" + tooLong});
    EXPECT_EQ(both.Wait(), 2) << both.Err();
    EXPECT_NE(both.Err().find("site2succes is 2110 bytes long"), std::string::npos) << both.Err();
    EXPECT_EQ(box_.Read("sites.ini"), before);
    box_.Write("results/2.html", answer);
    // A text as a person selects it, across a line break: kept with its blanks collapsed.
    Submit settle(box_, {"--sites", sites, "--results", Results(), "--success-from",
                         "2=Thank you for\n your submission"});
    EXPECT_EQ(settle.Wait(), 0) << settle.Err();
    EXPECT_EQ(SiteList::Load(sites).Cell(2, ColSuccess), SiteFarm::Marker);
    Submit again(box_, {"--sites", sites, "--results", Results(), Pad()});
    EXPECT_EQ(again.Wait(), 0) << again.Out();
    EXPECT_NE(again.Out().find("Submits Succesfull: 2/2\n"), std::string::npos) << again.Out();
}

// Every outcome of --check-sites from one list, and nothing posted: only GETs of form pages and
// site addresses, and a bare connection to a plain site's submit address.
TEST_F(ConsoleTest, CheckSitesTellsWhatChangedWithoutPosting) {
    const std::string fields = "padurl=<%padurl%>&program_name=<%pad:Program_Info/Program_Name%>";
    const struct {
        std::string Form, Submit, Parameters, Success, Line;
    } cases[] = {
        {"/form/fields", "/form/fields/send", fields, SiteFarm::Marker, "OK"},
        {"/form/fields", "/form/fields/send", fields + "&company=x", SiteFarm::Marker,
         "Form changed: no field company"},
        {"/form/fields", "/form/fields/old", fields, SiteFarm::Marker,
         "Form changed: sent to " + farm_.Url("/form/fields/send") + " now"},
        {"/redirect/302", "", fields, SiteFarm::Marker, "Moved: now at " + farm_.Url("/accept")},
        {"/error/404", "", fields, SiteFarm::Marker, "Gone: HTTP/1.1 404 Not Found"},
        {"/form/captcha", "", "padurl=<%padurl%>", SiteFarm::Marker,
         "Needs a person now: The form has a captcha"},
        {"/accept", "", fields, SiteFarm::Marker, "No form: "},
        {"/form/fields", "/form/fields/send", fields, "Add your program",
         "Success text on the form page: \"Add your program\""},
        {"", "/accept", "padurl=<%padurl%>", SiteFarm::Marker, "OK"},
        {"", "http://127.0.0.1:1/submit", "padurl=<%padurl%>", SiteFarm::Marker, "Error: "},
    };
    std::string ini = "[brevlon]\nsites=" + std::to_string(std::size(cases)) + "\n";
    int n = 0;
    for (const auto& c : cases) {
        const std::string key = "site" + std::to_string(++n);
        const auto url = [&](const std::string& path) {
            return path.starts_with("http") ? path : farm_.Url(path);
        };
        ini += key + "url=" + farm_.Url("/accept") + "\n";
        if (!c.Form.empty()) {
            ini += key + "form=" + url(c.Form) + "\n";
        }
        ini += key + "submit=" + (c.Submit.empty() ? std::string() : url(c.Submit)) + "\n";
        ini += key + "parameters=" + c.Parameters + "\n" + key + "succes=" + c.Success + "\n";
    }
    const std::string sites = box_.Write("sites.ini", ini).string();
    const std::string report = (box_.Dir() / "check.csv").string();
    Submit check(box_, {"--sites", sites, "--results", Results(), "--check-sites", "--threads", "4",
                        "--report", report});
    EXPECT_EQ(check.Wait(), 1) << check.Err();
    n = 0;
    for (const auto& c : cases) {
        const std::string line = "\n" + std::to_string(++n) + "\t" + c.Line;
        EXPECT_NE(("\n" + check.Out()).find(line), std::string::npos) << line << "\n"
                                                                      << check.Out();
    }
    EXPECT_NE(check.Out().find("10 sites checked: Error 1, Form changed 2, Gone 1, Moved 1, "
                               "Needs a person now 1, No form 1, OK 2, Success text on the form "
                               "page 1\n"),
              std::string::npos)
        << check.Out();
    for (const auto& request : farm_.Requests()) {
        EXPECT_TRUE(request.Raw.starts_with("GET ")) << request.Raw.substr(0, 80);
    }
    EXPECT_NE(box_.Read("check.csv")
                  .find("\r\n2," + farm_.Url("/accept") + ",Form changed: no field company,"),
              std::string::npos);
    // The last checks are kept in the data folder, by site.
    const std::string record = box_.Read("checks.tsv");
    EXPECT_NE(record.find("http://127.0.0.1:" + std::to_string(farm_.Port()) + "/form/captcha\t"),
              std::string::npos)
        << record;

    // Only some rows, and a new entry for a changed one.
    Submit some(box_, {"--sites", sites, "--results", Results(), "--check-sites", "--rows", "1,2",
                       "--relearn"});
    EXPECT_EQ(some.Wait(), 1);
    EXPECT_NE(some.Out().find("2 sites checked: Form changed 1, OK 1\n"), std::string::npos)
        << some.Out();
    EXPECT_NE(some.Out().find("site2parameters=padurl=<%padurl%>&program_name="), std::string::npos)
        << some.Out();
    Submit bad(box_, {"--sites", sites, "--check-sites", "--rows", "3-99"});
    EXPECT_EQ(bad.Wait(), 2);
    EXPECT_NE(bad.Err().find("--rows: '3-99' is not within the list's sites 1 to 10"),
              std::string::npos)
        << bad.Err();
}

// A list exported and merged into another: new sites added after ours in one save with the old
// list kept as .bak, a changed entry listed and left (replaced with --update), the same ones
// counted; --dry-run writes nothing.
TEST_F(ConsoleTest, AnExportedListIsImportedIntoAnother) {
    const std::string theirs =
        box_.Write("theirs.ini", "[brevlon]\nsites=4\n"
                                 "site1url=http://a.example/\nsite1submit=http://a.example/s\n"
                                 "site1parameters=p=<%padurl%>\nsite1succes=Thanks a lot\n"
                                 "site2url=http://b.example/\nsite2submit=http://b.example/s\n"
                                 "site2parameters=q=<%padurl%>\nsite2succes=Thanks a lot\n"
                                 "site3url=http://c.example/\nsite3submit=http://c.example/s\n"
                                 "site3parameters=p=<%padurl%>\nsite3succes=Thanks a lot\n"
                                 "site4url=http://d.example/\nsite4submit=http://d.example/s\n"
                                 "site4parameters=p=<%padurl%>\nsite4succes=Thanks a lot\n")
            .string();
    const std::string exported = (box_.Dir() / "shared.ini").string();
    Submit out(box_, {"--sites", theirs, "--export", exported, "--rows", "1-3"});
    EXPECT_EQ(out.Wait(), 0) << out.Err();
    EXPECT_EQ(SiteList::Load(exported).SiteCount(), 3);
    EXPECT_EQ(box_.Read("shared.ini").rfind("; Brevlon site list exported on ", 0), 0u);

    // Ours: a's entry the same (written otherwise: upper case, www., default port, final /),
    // b's with other parameters, and one of our own.
    const std::string ours =
        box_.Write("ours.ini",
                   "; my list\n[brevlon]\nsites=3\n"
                   "site1url=http://a.example/\nsite1submit=HTTP://WWW.A.example:80/s/\n"
                   "site1parameters=p=<%padurl%>\nsite1succes=Thanks a lot\n"
                   "site2url=http://b.example/\nsite2submit=http://b.example/s\n"
                   "site2parameters=old=<%padurl%>\nsite2succes=Thanks a lot\n"
                   "site3url=http://e.example/\nsite3submit=http://e.example/s\n"
                   "site3parameters=p=<%padurl%>\nsite3succes=Thanks a lot\n")
            .string();
    const std::string before = box_.Read("ours.ini");
    Submit dry(box_, {"--sites", ours, "--import", exported, "--dry-run"});
    EXPECT_EQ(dry.Wait(), 0) << dry.Err();
    EXPECT_NE(dry.Out().find("New: 1, changed: 1, same: 1\n"), std::string::npos) << dry.Out();
    EXPECT_NE(dry.Out().find("\tparameters: old=<%padurl%> \xE2\x86\x92 q=<%padurl%>\n"),
              std::string::npos)
        << dry.Out();
    EXPECT_EQ(box_.Read("ours.ini"), before);
    EXPECT_FALSE(std::filesystem::exists(ours + ".bak"));

    Submit merge(box_, {"--sites", ours, "--import", exported});
    EXPECT_EQ(merge.Wait(), 0) << merge.Err();
    EXPECT_EQ(box_.Read("ours.ini.bak"), before);
    SiteList list = SiteList::Load(ours);
    ASSERT_EQ(list.SiteCount(), 4);
    EXPECT_EQ(list.Cell(4, ColSite), "http://c.example/");
    EXPECT_EQ(list.Cell(2, ColParameters), "old=<%padurl%>"); // left without --update
    EXPECT_EQ(box_.Read("ours.ini").rfind("; my list\n", 0), 0u);

    Submit update(box_, {"--sites", ours, "--import", exported, "--update"});
    EXPECT_EQ(update.Wait(), 0) << update.Err();
    list = SiteList::Load(ours);
    EXPECT_EQ(list.SiteCount(), 4);
    EXPECT_EQ(list.Cell(2, ColParameters), "q=<%padurl%>");

    // A list shared from a web site over https, its certificate checked.
    const std::string ca = box_.Write("ca.pem", farm_.CaCertificate()).string();
    const std::string shared =
        "https://127.0.0.1:" + std::to_string(farm_.TlsPort()) + "/lists/shared.ini";
    Submit untrusted(box_, {"--sites", ours, "--import", shared, "--dry-run"});
    EXPECT_EQ(untrusted.Wait(), 2);
    Submit remote(box_, {"--sites", ours, "--import", shared, "--dry-run", "--cafile", ca});
    EXPECT_EQ(remote.Wait(), 0) << remote.Err();
    EXPECT_NE(remote.Out().find("New: 2, changed: 0, same: 0\n"), std::string::npos)
        << remote.Out();

    // A list that is not one, and one whose value the list cannot hold, leave ours alone.
    const std::string after = box_.Read("ours.ini");
    for (const std::string& other :
         {box_.Write("empty.ini", "[other]\nx=1\n").string(), (box_.Dir() / "none.ini").string()}) {
        Submit bad(box_, {"--sites", ours, "--import", other});
        EXPECT_EQ(bad.Wait(), 2) << other;
        EXPECT_NE(bad.Err().find("nothing was imported"), std::string::npos) << bad.Err();
        EXPECT_EQ(box_.Read("ours.ini"), after);
    }
}

// An imported list's entries show every host they contact; those that would take the user's
// session to this machine, a private network, another site or a site the cookies file logs in
// to are flagged and left out unless --accept-flagged; a direction override is shown escaped.
TEST_F(ConsoleTest, ImportedEntriesShowTheirHostsAndFlaggedOnesWaitForConsent) {
    const std::string ours =
        box_.Write("ours.ini", "[brevlon]\nsites=1\nsite1url=http://a.example/\n"
                               "site1submit=http://a.example/s\nsite1parameters=p=<%padurl%>\n"
                               "site1succes=Thanks a lot\n")
            .string();
    const std::string theirs =
        box_.Write("theirs.ini",
                   "[brevlon]\nsites=4\n"
                   "site1url=http://b.example/\nsite1submit=http://b.example/s\n"
                   "site1parameters=p=<%padurl%>\nsite1succes=Thanks a lot\n"
                   "site2url=http://harmless.example/\n"
                   "site2submit=http://harmless.example@127.0.0.2/admin/apply.cgi\n"
                   "site2parameters=p=<%padurl%>\nsite2succes=Thanks a lot\n"
                   "site3url=http://tidy.example/\nsite3form=http://bank.localhost/profile\n"
                   "site3parameters=p=<%padurl%>\nsite3succes=Thanks a lot\n"
                   "site4url=http://evil\xE2\x80\xAEmoc.example/\n"
                   "site4submit=http://evil\xE2\x80\xAEmoc.example/s\n"
                   "site4parameters=p=<%padurl%>\nsite4succes=Thanks a lot\n")
            .string();
    const std::string cookies =
        box_.Write("cookies.txt", "bank.localhost\tFALSE\t/\tFALSE\t0\tsession\ts3cret\n").string();
    const std::string before = box_.Read("ours.ini");
    Submit dry(box_, {"--sites", ours, "--cookies", cookies, "--import", theirs, "--dry-run"});
    EXPECT_EQ(dry.Wait(), 0) << dry.Err();
    const std::string shown = dry.Out();
    for (const std::string& line : {
             std::string("Flagged: 2 (left out: --accept-flagged takes them)\n"),
             std::string("new\thttp://b.example/\twould be site 2\n\turl: b.example\n"
                         "\tsubmit: b.example\n"),
             std::string("new\thttp://harmless.example/\tflagged: would be left out\n"
                         "\turl: harmless.example\n\tsubmit: 127.0.0.2 (loopback, IP address, "
                         "another site than its url)\n"),
             std::string("\tform: bank.localhost (loopback, another site than its url, the "
                         "cookies file holds cookies for it)\n"),
             std::string("new\thttp://evil\\u202emoc.example/\twould be site 3\n"),
         }) {
        EXPECT_NE(shown.find(line), std::string::npos) << line << "\n---\n" << shown;
    }
    EXPECT_EQ(shown.find("\xE2\x80\xAE"), std::string::npos) << shown;
    EXPECT_EQ(box_.Read("ours.ini"), before);

    Submit merge(box_, {"--sites", ours, "--cookies", cookies, "--import", theirs});
    EXPECT_EQ(merge.Wait(), 0) << merge.Err();
    SiteList list = SiteList::Load(ours);
    ASSERT_EQ(list.SiteCount(), 3);
    EXPECT_EQ(list.Cell(2, ColSite), "http://b.example/");

    Submit accepted(
        box_, {"--sites", ours, "--cookies", cookies, "--import", theirs, "--accept-flagged"});
    EXPECT_EQ(accepted.Wait(), 0) << accepted.Err();
    list = SiteList::Load(ours);
    ASSERT_EQ(list.SiteCount(), 5);
    EXPECT_EQ(list.FormOf(5).Form, "http://bank.localhost/profile");
}

// Learning a public name whose form posts to a private address flags the entry, and --add
// leaves it out unless --accept-flagged. The public name is served by the simulator as a proxy
// (nothing is sent to the private address: learning posts nothing).
TEST_F(ConsoleTest, LearningFlagsAFormThatTakesAPublicNameToAPrivateAddress) {
    const std::string proxy = farm_.Url("").substr(std::string("http://").size());
    const std::string page = "http://downloads.example/form/action?to=http://192.168.7.7/add";
    const std::string list = box_.Write("mine.ini", "[brevlon]\nsites=0\n").string();
    Submit add(box_, {"--sites", list, "--proxy", proxy, "--learn", page, "--success",
                      "Thanks for the PAD", "--add"});
    EXPECT_EQ(add.Wait(), 2) << add.Err();
    EXPECT_NE(add.Out().find("; flagged: submit: 192.168.7.7 (private address, IP address) "
                             "(learned from http://downloads.example/form/action?to="),
              std::string::npos)
        << add.Out();
    EXPECT_NE(add.Err().find("nothing was added: the entry is flagged"), std::string::npos)
        << add.Err();
    EXPECT_EQ(box_.Read("mine.ini"), "[brevlon]\nsites=0\n");
    Submit accepted(box_, {"--sites", list, "--proxy", proxy, "--learn", page, "--success",
                           "Thanks for the PAD", "--add", "--accept-flagged"});
    EXPECT_EQ(accepted.Wait(), 0) << accepted.Err();
    ASSERT_EQ(SiteList::Load(list).SiteCount(), 1);
    EXPECT_EQ(SiteList::Load(list).Cell(1, ColSubmitUrl), "http://192.168.7.7/add");
}

// A list that did not load (a comment after its count) is not written by an import or by
// --learn --add: the reason is said and the file stays byte for byte.
TEST_F(ConsoleTest, AListThatDidNotLoadIsNotWritten) {
    std::string text = "[brevlon]\nsites=2 ; my 2 sites\n";
    for (const std::string n : {"1", "2"}) {
        text += "site" + n + "url=http://m" + n + ".example/\nsite" + n + "submit=http://m" + n +
                ".example/s\nsite" + n + "parameters=p=<%padurl%>\nsite" + n +
                "succes=Thanks a lot\n";
    }
    const std::string ours = box_.Write("ours.ini", text).string();
    const std::string theirs =
        box_.Write("theirs.ini", "[brevlon]\nsites=1\nsite1url=http://b.example/\n"
                                 "site1submit=http://b.example/s\nsite1parameters=p=<%padurl%>\n"
                                 "site1succes=Thanks a lot\n")
            .string();
    Submit import(box_, {"--sites", ours, "--import", theirs});
    EXPECT_EQ(import.Wait(), 2);
    EXPECT_NE(import.Err().find("ours.ini has no valid sites count (sites=2 ; my 2 sites), so "),
              std::string::npos)
        << import.Err();
    EXPECT_EQ(box_.Read("ours.ini"), text);
    EXPECT_FALSE(std::filesystem::exists(ours + ".bak"));
}

// A site that asks to wait is asked again after the time it names; --no-retry fails it at once.
TEST_F(ConsoleTest, ASiteThatAsksToWaitIsWaitedForUnlessNoRetry) {
    const std::string waits = Sites({"/form/wait/429?id=w&after=1"});
    const std::string report = (box_.Dir() / "waits.csv").string();
    Submit run(box_, {"--sites", waits, "--results", Results(), "--report", report, Pad()});
    EXPECT_EQ(run.Wait(), 0) << run.Out();
    EXPECT_NE(
        run.Out().find("1\tSubmit Succesfull\thttp://site1.example/\tafter 1 wait: HTTP 200, "),
        std::string::npos)
        << run.Out();
    EXPECT_NE(box_.Read("waits.csv").find(",\"after 1 wait: HTTP 200, "), std::string::npos)
        << box_.Read("waits.csv");
    const std::string once = Sites({"/form/wait/429?id=x&after=1"});
    Submit fails(box_, {"--sites", once, "--results", Results(), "--no-retry", Pad()});
    EXPECT_EQ(fails.Wait(), 1);
    EXPECT_NE(fails.Out().find("429 Too Many Requests"), std::string::npos) << fails.Out();
}

// Which sites list the program: the search pages of the simulator echo every query, list the
// demo program with its version, an older one, not at all, or only after a while; what each
// site accepted comes from the run records, and the first day a site was seen listing a
// version is kept across checks.
TEST_F(ConsoleTest, CheckListingsTellsWhichSitesListTheProgram) {
    const char* shows[] = {"current", "older", "none", "later&after=1500&id=l", "none"};
    std::string ini = "[brevlon]\nsites=5\n";
    for (int i = 1; i <= 5; ++i) {
        const std::string n = std::to_string(i);
        const std::string host = "site" + n + ".localhost";
        ini += "site" + n + "url=http://site" + n + ".example/\nsite" + n +
               "submit=" + farm_.Url("/site/" + n + "/accept", host) + "\nsite" + n +
               "parameters=padurl=<%padurl%>\nsite" + n + "succes=" + SiteFarm::Marker + "\nsite" +
               n + "listing=" + farm_.Url("/site/" + n + "/form/search", host) +
               "?q=<%pad:Program_Info/Program_Name%>&shows=" + shows[i - 1] + "\n";
    }
    const std::string sites = box_.Write("listed.ini", ini).string();
    // Sites 1, 2 and 4 accepted the file two days ago, site 3 forty days ago, site 5 never.
    const auto now = WallClock::now();
    const auto day = std::chrono::hours(24);
    {
        RunRecord old(box_.Dir() / "runs", Pad(), now - 40 * day, "1.0");
        old.Add(3, "http://site3.example/", "Submit Succesfull", {}, "", now - 40 * day);
        RunRecord lately(box_.Dir() / "runs", Pad(), now - 2 * day, "1.0");
        for (int row : {1, 2, 4}) {
            lately.Add(row, "http://site" + std::to_string(row) + ".example/", "Submit Succesfull",
                       {}, "", now - 2 * day);
        }
        lately.Add(5, "http://site5.example/", "Submit Failed", {}, "", now - 2 * day);
    }
    // Site 1 was first seen listing 1.0 on an earlier day.
    const std::string site1 = farm_.Url("/site/1/accept", "site1.localhost");
    box_.Write("listings.tsv", site1 + "\t1.0\t2026-12-01\t2026-12-01\tListed\t\n");
    const std::string report = (box_.Dir() / "listings.csv").string();
    const std::string today = brevlon::LocalTimeText(now).substr(0, 10);
    const auto days = [&](int n) { return std::to_string(n) + " days ago"; };
    {
        // No PADURL: the last run's.
        Submit check(
            box_,
            {"--check-listings", "--sites", sites, "--results", Results(), "--report", report},
            true);
        EXPECT_EQ(check.Wait(), 1) << check.Err();
        const std::string out = check.Out();
        const std::string link = farm_.Url("/site/1/form/program/demo-program", "site1.localhost");
        for (const std::string& line :
             {"Listings of Demo Program 1.0 (" + Pad() + ")\n",
              "1\tListed (current) since 2026-12-01: " + link + "\thttp://site1.example/\n",
              "2\tListed, older version 0.9: " +
                  farm_.Url("/site/2/form/program/demo-program", "site2.localhost") + "\t",
              "3\tNot listed (submitted " + days(40) + ": probably refused)\t",
              std::string("5\tNot submitted here\t"),
              std::string("5 sites checked: listed 1, not listed yet 1, not submitted here 1, "
                          "older version 1, probably refused 1\n"),
              std::string("Listed on 1 of 4 sites that accepted 1.0\n")}) {
            EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
        }
        EXPECT_NE(out.find("4\tNot listed yet (submitted "), std::string::npos) << out;
        EXPECT_NE(box_.Read("listings.csv").find("," + link + "," + today + "\r\n"),
                  std::string::npos)
            << box_.Read("listings.csv");
    }
    // Site 4 publishes it a moment later; site 1 keeps its first day.
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
    {
        Submit check(
            box_,
            {"--check-listings", "--sites", sites, "--results", Results(), "--rows", "1,4", Pad()},
            true);
        EXPECT_EQ(check.Wait(), 0) << check.Err();
        EXPECT_NE(check.Out().find("1\tListed (current) since 2026-12-01: "), std::string::npos)
            << check.Out();
        EXPECT_NE(check.Out().find("4\tListed (current) since " + today + ": "), std::string::npos)
            << check.Out();
    }
    EXPECT_NE(box_.Read("listings.tsv").find("\t1.0\t" + today + "\t"), std::string::npos);
    // Nothing was posted.
    for (const auto& request : farm_.Requests()) {
        EXPECT_EQ(request.Raw.rfind("GET ", 0), 0u) << request.Raw.substr(0, 60);
    }
}

} // namespace
} // namespace brevlon
