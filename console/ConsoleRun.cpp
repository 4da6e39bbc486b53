// brevlon-submit's run: the same checks, statuses, result files and concurrency as the
// window's run, with the progress on the terminal.
#include "ConsoleRun.h"

#include "ConsoleView.h"
#include "ReportFiles.h"
#include "checks/ConnectionChecks.h"
#include "http/CookiesFile.h"
#include "http/TlsContext.h"
#include "ini/SiteList.h"
#include "pad/PadFile.h"
#include "run/PostThread.h"
#include "run/RunHistory.h"
#include "run/SubmissionRun.h"
#include "text/Integer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <future>
#include <iostream>
#include <map>
#include <thread>
#include <unistd.h>
#include <unordered_set>

namespace brevlon::console {

namespace {

using Clock = std::chrono::steady_clock;

// Ctrl-C, SIGTERM or SIGHUP: the first stops the run, the second ends the program at once. The
// handler only counts; the main loop, which wakes at least every 100 ms, does the rest.
volatile std::sig_atomic_t interrupts = 0;
volatile std::sig_atomic_t firstSignal = 0;

void OnInterrupt(int signal) {
    if (interrupts == 0) {
        firstSignal = signal;
    }
    interrupts = interrupts + 1;
}

void PrintPadSummary(const PadCheck& check) {
    std::cout << "PAD: " << (check.ProgramName.empty() ? "(no name)" : check.ProgramName) << " "
              << check.ProgramVersion << " by "
              << (check.CompanyName.empty() ? "(no company)" : check.CompanyName) << "\n";
}

} // namespace

HttpOptions ConnectionOptions(const Options& options) {
    HttpOptions http;
    http.ReadTimeout = std::chrono::seconds(options.Timeout);
    http.TotalTimeout = 4 * http.ReadTimeout;
    if (!options.ProxyServer.empty()) {
        http.ProxyServer = options.ProxyServer;
        http.ProxyPort = StrToIntDef(options.ProxyPort, 0);
    }
    return http;
}

void OnThreads(std::size_t count, int threads, const std::function<void(std::size_t)>& each) {
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            each(i);
        }
    };
    std::vector<std::thread> workers;
    const std::size_t helpers =
        std::min<std::size_t>(count, static_cast<std::size_t>(std::max(threads, 1)));
    for (std::size_t i = 1; i < helpers; ++i) {
        workers.emplace_back(work);
    }
    work();
    for (std::thread& worker : workers) {
        worker.join();
    }
}

bool TrustCertificates(const Options& options, const Settings& settings) {
    std::filesystem::path caFile = options.CaFile;
    if (caFile.empty() && !settings.CaFile.empty()) {
        caFile = Paths().Settings.parent_path() / settings.CaFile;
    }
    try {
        TrustExtraCertificates(caFile);
    } catch (const TlsSetupError& e) {
        std::cerr << "brevlon-submit: " << e.what() << "\n";
        return false;
    }
    return true;
}

int Run(const Options& options) {
    const Settings settings = Settings::Read(Paths().Settings);
    // Sites that took this same PAD address lately are not bothered again. Their history is
    // read beside the list's loading and the checks, so that a long one delays nothing.
    const std::filesystem::path runsDir = options.Results.parent_path() / "runs";
    struct History {
        SiteAcceptances Accepted;
        std::vector<std::string> Skipped;
    };
    std::future<History> history;
    if (!options.Resubmit) {
        history = std::async(std::launch::async, [&options, &settings, runsDir] {
            History read;
            read.Accepted = AcceptancesWithin(runsDir, options.PadUrl, settings.SkipDays,
                                              WallClock::now(), &read.Skipped);
            return read;
        });
    }
    SiteList sites = SiteList::Load(options.Sites);
    if (sites.SiteCount() == 0) {
        std::cerr << "brevlon-submit: no sites loaded from " << options.Sites.string() << ": "
                  << sites.LoadProblem() << "\n";
        return 2;
    }
    if (!sites.LoadWarning().empty()) {
        std::cerr << "brevlon-submit: " << sites.LoadWarning() << "\n";
    }
    if (options.StartSite > sites.SiteCount()) {
        std::cerr << "brevlon-submit: --start-site " << options.StartSite << " is beyond the "
                  << sites.SiteCount() << " sites of the list\n";
        return 2;
    }

    PlainMainThreadQueue queue;
    const bool useProxy = !options.ProxyServer.empty();
    if (!TrustCertificates(options, settings)) {
        return 2;
    }
    // The folders this run writes to, made now: one that cannot be made stops it before
    // anything is sent.
    DataPaths folders = Paths();
    folders.Results = options.Results;
    folders.Runs = runsDir;
    try {
        SubmissionRun::PrepareResultsFolder(options.Results);
        folders.MakeFolders();
    } catch (const std::exception& e) {
        std::cerr << "brevlon-submit: " << e.what() << "\n";
        return 2;
    }
    if (!options.Report.empty()) {
        if (const auto reason = ReportCannotBeWritten(options.Report)) {
            std::cerr << "brevlon-submit: cannot write the report " << options.Report << ": "
                      << *reason << "\n";
            return 2;
        }
    }
    ProxyTest proxy(queue, settings.ProxyTestPage);
    // The address check fetches the PAD file in the same request when it is to be checked.
    const bool checkPad = options.Check && settings.PadCheck;
    // Entries that fill in PAD fields need the file itself, checked or not.
    const bool padFields = UsesPadFields(sites);
    FetchedPad fetched;
    PadCheckOptions check;
    // The address check fetches it anyway: its program version tells a new release from the
    // last one.
    if (options.Check || padFields) {
        fetched.FetchWith(check);
    }
    if (const auto failure =
            CheckBeforeRun(proxy, options.PadUrl, options.ProxyServer, options.ProxyPort,
                           useProxy ? 1 : 0, check, options.Check)) {
        std::cerr << failure->Text << "\n";
        return 2;
    }
    if (checkPad) {
        const PadCheck pad = fetched.Check(options.PadUrl);
        PrintPadSummary(pad);
        std::cout.flush();
        for (const PadFinding& finding : pad.Findings) {
            std::cerr << finding.Line() << "\n";
        }
        if (pad.HasErrors() && !options.SubmitAnyway) {
            std::cerr << "brevlon-submit: the PAD file has errors, so the sites would refuse it; "
                         "nothing was submitted (--submit-anyway submits all the same)\n";
            return 2;
        }
    }

    RunInputs inputs;
    if (padFields) {
        if (!options.Check) {
            // Without the address check the file is fetched once, for its fields alone.
            PadUrlExists(options.PadUrl, options.ProxyServer, options.ProxyPort, useProxy ? 1 : 0,
                         check);
        }
        inputs.Pad = PadValuesFor(sites, options.PadUrl, fetched);
        if (!inputs.Pad->Unavailable.empty()) {
            std::cerr << "brevlon-submit: the sites that fill in PAD fields will fail: "
                      << inputs.Pad->Unavailable << "\n";
        }
    }
    // The fetched file's release, told apart from the last one by the duplicate guard.
    inputs.PadVersion = fetched.NamedProgram().Version;
    try {
        inputs.Cookies = std::make_shared<const std::vector<StoredCookie>>(
            ReadCookiesFile(options.Cookies, std::time(nullptr)));
    } catch (const std::exception& e) {
        std::cerr << "brevlon-submit: " << e.what() << "\n";
        return 2;
    }
    // The rows an earlier report marks as succeeded keep that in this run's report, so that
    // the new report again shows every site.
    std::map<int, ReportedRow> carried;
    if (!options.OnlyFailed.empty()) {
        std::map<std::string, ReportedRow> succeeded;
        if (!ReadSucceeded(options.OnlyFailed, succeeded)) {
            return 2;
        }
        for (int row = options.StartSite; row <= sites.SiteCount(); ++row) {
            const auto found = succeeded.find(sites.Cell(row, ColSite));
            if (found == succeeded.end()) {
                inputs.Rows.push_back(row);
            } else {
                sites.SetCell(row, ColSubmission, StatusSucceeded);
                carried[row] = found->second;
            }
        }
        std::cout << "Submitting to the " << inputs.Rows.size() << " sites that "
                  << options.OnlyFailed << " does not mark as succeeded\n";
        if (inputs.Rows.empty()) {
            return 0;
        }
    }
    inputs.RunsDir = folders.Runs;
    if (history.valid()) {
        const History read = history.get();
        const auto accepted = AcceptedVersion(read.Accepted, inputs.PadVersion);
        for (const std::string& reason : read.Skipped) {
            std::cerr << "brevlon-submit: a run record was passed over: " << reason << "\n";
        }
        // The rows of this run, looked up by hash: a list may hold 100,000 sites.
        const std::unordered_set<int> chosen(inputs.Rows.begin(), inputs.Rows.end());
        for (int row = options.StartSite; row <= sites.SiteCount(); ++row) {
            const auto found = accepted.find(sites.Cell(row, ColSite));
            const bool inRun = inputs.Rows.empty() || chosen.contains(row);
            if (found != accepted.end() && inRun) {
                inputs.Skip[row] = "Accepted on " + found->second;
            }
        }
        if (!inputs.Skip.empty()) {
            std::cout << "Skipping " << inputs.Skip.size()
                      << " sites that accepted this PAD address in the last " << settings.SkipDays
                      << " days"
                      << (inputs.PadVersion.empty() ? "" : ", version " + inputs.PadVersion)
                      << " (--resubmit submits to them too)\n";
        }
    }

    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        std::signal(signal, OnInterrupt);
    }
    const int total = inputs.Rows.empty() ? sites.SiteCount() - options.StartSite + 1
                                          : static_cast<int>(inputs.Rows.size());
    ConsoleView view(sites, isatty(STDOUT_FILENO) == 1, total);
    SubmissionRun run(sites, view, queue);
    view.Watch(run);
    inputs.PadUrl = options.PadUrl;
    inputs.UseProxy = useProxy;
    inputs.ProxyServer = options.ProxyServer;
    inputs.ProxyPort = StrToIntDef(options.ProxyPort, 0);
    inputs.Threads = options.Threads;
    inputs.TimeoutSeconds = options.Timeout;
    inputs.WaitForSites = !options.NoRetry;
    inputs.HostDelay = std::chrono::seconds(settings.HostDelay);
    inputs.StartSite = options.StartSite;
    inputs.ResultsDir = options.Results;
    try {
        run.Start(inputs);
    } catch (const std::exception& e) {
        std::cerr << "brevlon-submit: " << e.what() << "\n";
        return 2;
    }
    if (!run.RecordError().empty()) {
        std::cerr << "brevlon-submit: no record of this run is kept: " << run.RecordError() << "\n";
    }

    bool stopped = false;
    auto nextTick = Clock::now();
    while (run.Running()) {
        queue.WaitForMessages(std::chrono::milliseconds(100));
        queue.ProcessMessages();
        if (interrupts > 0 && !stopped) {
            stopped = true;
            run.Stop(); // the running workers finish and are counted
        }
        if (interrupts >= 2) {
            // At once: the workers still out are left behind, their temporary files removed.
            view.EndProgress();
            for (int row = 1; row < sites.RowCount(); ++row) {
                if (sites.Cell(row, ColSubmission) == StatusSubmitting) {
                    std::filesystem::path part = ResultFile(options, row);
                    part += ".part";
                    std::error_code ignored;
                    std::filesystem::remove(part, ignored);
                }
            }
            run.RecordUnfinished(StatusUnfinished);
            if (!options.Report.empty() &&
                !WriteReport(options.Report, sites, options, run, carried)) {
                std::cerr << "brevlon-submit: cannot write the report " << options.Report << "\n";
            }
            std::fflush(nullptr);
            _exit(128 + firstSignal);
        }
        if (Clock::now() >= nextTick) {
            view.Progress();
            nextTick = Clock::now() + std::chrono::milliseconds(200);
        }
    }
    view.Progress();
    view.EndProgress();
    std::cout << SubmissionRun::SucceededText(run.SuccessCount, run.Total()) << "\n"
              << SubmissionRun::FailedText(run.FailedCount, run.Total()) << "\n";
    if (run.NeedsYouCount > 0) {
        std::cout << SubmissionRun::NeedsYouText(run.NeedsYouCount) << "\n";
        // What to do next, on a line of its own.
        std::cout << "To go on with them: complete them in the window (Enter on the row), or "
                     "put a login's cookies in "
                  << options.Cookies.string() << "\n";
        std::string choose;
        for (int row = 1; row < sites.RowCount(); ++row) {
            if (run.DetailOf(row) == NeedsSuccessText) {
                choose += (choose.empty() ? "" : ",") + std::to_string(row);
            }
        }
        if (!choose.empty()) {
            std::cout << "Sites " << choose << " have no success text: read each answer ("
                      << (options.Results / "ROW.html").string()
                      << ") and give the text that means accepted with --success-from ROW=TEXT, "
                         "or choose it in the window\n";
        }
    }
    std::cout.flush();

    if (!options.Report.empty() && !WriteReport(options.Report, sites, options, run, carried)) {
        std::cerr << "brevlon-submit: cannot write the report " << options.Report << "\n";
        return 2;
    }
    if (stopped) {
        return 128 + firstSignal;
    }
    // A row that a person must still complete did not succeed either.
    return run.FailedCount == 0 && run.NeedsYouCount == 0 ? 0 : 1;
}

} // namespace brevlon::console
