// brevlon-submit's run: prepare, check, run, report. The road before it is the window's
// (BeforeRun); the same statuses, result files and concurrency as the window's run,
// with the progress on the terminal.
#include "ConsoleRun.h"

#include "CheckSitesMode.h"
#include "ConsoleView.h"
#include "MailMode.h"
#include "ReportFiles.h"
#include "checks/BeforeRun.h"
#include "http/TlsContext.h"
#include "ini/SiteList.h"
#include "pad/PadFile.h"
#include "run/PostThread.h"
#include "run/SubmissionRun.h"
#include "text/Integer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <map>
#include <thread>
#include <unistd.h>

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
    try {
        TrustExtraCertificates(BeforeRun::TrustedFile(options.CaFile, settings, Paths().Settings));
    } catch (const TlsSetupError& e) {
        std::cerr << "brevlon-submit: " << e.what() << "\n";
        return false;
    }
    return true;
}

namespace {

// What a run carries from one step to the next.
struct Walk {
    explicit Walk(const Options& given)
        : options(given)
        , settings(Settings::Read(Paths().Settings))
        , road(queue, settings, RunFolders(given), sites) {}

    static DataPaths RunFolders(const Options& options) {
        DataPaths folders = Paths();
        folders.Results = options.Results;
        folders.Runs = options.Results.parent_path() / "runs";
        return folders;
    }

    const Options& options;
    Settings settings;
    SiteList sites;
    PlainMainThreadQueue queue;
    BeforeRun road;
    RunInputs inputs;
    // The rows an earlier report marks as succeeded, kept as they were in this run's report.
    std::map<int, ReportedRow> carried;
};

// A step's outcome: nothing to go on, else the program's exit status.
using Stop = std::optional<int>;

// Said on standard error, with the exit status of a failed check.
Stop Refused(const std::string& why) {
    std::cerr << "brevlon-submit: " << why << "\n";
    return 2;
}

// The list, the trust and the folders: what the run needs before it may go out to the network.
Stop Prepare(Walk& walk) {
    const Options& options = walk.options;
    // Sites that took this same PAD address lately are not bothered again. Their history is
    // read beside the list's loading and the checks, so that a long one delays nothing.
    if (!options.Resubmit) {
        walk.road.ReadHistoryAside(options.PadUrl);
    }
    walk.sites = SiteList::Load(options.Sites);
    if (walk.sites.SiteCount() == 0) {
        return Refused("no sites loaded from " + options.Sites.string() + ": " +
                       walk.sites.LoadProblem());
    }
    if (!walk.sites.LoadWarning().empty()) {
        std::cerr << "brevlon-submit: " << walk.sites.LoadWarning() << "\n";
    }
    if (options.StartSite > walk.sites.SiteCount()) {
        return Refused("--start-site " + std::to_string(options.StartSite) + " is beyond the " +
                       std::to_string(walk.sites.SiteCount()) + " sites of the list");
    }
    try {
        walk.road.Trust(options.CaFile);
        // One that cannot be made stops the run before anything is sent.
        walk.road.MakeFolders();
    } catch (const std::exception& e) {
        return Refused(e.what());
    }
    if (!options.Report.empty()) {
        if (const auto reason = ReportCannotBeWritten(options.Report)) {
            return Refused("cannot write the report " + options.Report + ": " + *reason);
        }
    }
    RunInputs& inputs = walk.inputs;
    inputs.PadUrl = options.PadUrl;
    inputs.UseProxy = !options.ProxyServer.empty();
    inputs.ProxyServer = options.ProxyServer;
    inputs.ProxyPort = StrToIntDef(options.ProxyPort, 0);
    inputs.StartSite = options.StartSite;
    return std::nullopt;
}

// The PAD check's findings; a file with errors stops the run unless --submit-anyway.
Stop CheckPad(Walk& walk) {
    const PadCheck pad = walk.road.CheckPad(walk.options.PadUrl);
    PrintPadSummary(pad);
    std::cout.flush();
    for (const PadFinding& finding : pad.Findings) {
        std::cerr << finding.Line() << "\n";
    }
    if (pad.HasErrors() && !walk.options.SubmitAnyway) {
        return Refused("the PAD file has errors, so the sites would refuse it; nothing was "
                       "submitted (--submit-anyway submits all the same)");
    }
    return std::nullopt;
}

// --only-failed: the rows an earlier report does not mark as succeeded; 0 when there are none.
Stop ChooseFailedRows(Walk& walk) {
    const Options& options = walk.options;
    std::map<std::string, ReportedRow> succeeded;
    if (!ReadSucceeded(options.OnlyFailed, succeeded)) {
        return 2;
    }
    for (int row = options.StartSite; row <= walk.sites.SiteCount(); ++row) {
        const auto found = succeeded.find(walk.sites.Cell(row, ColSite));
        if (found == succeeded.end()) {
            walk.inputs.Rows.push_back(row);
        } else {
            walk.sites.SetCell(row, ColSubmission, StatusSucceeded);
            walk.carried[row] = found->second;
        }
    }
    std::cout << "Submitting to the " << walk.inputs.Rows.size() << " sites that "
              << options.OnlyFailed << " does not mark as succeeded\n";
    if (walk.inputs.Rows.empty()) {
        return 0;
    }
    return std::nullopt;
}

// The guard: the sites that accepted this PAD address lately are skipped.
void SkipRecentAcceptances(Walk& walk) {
    BeforeRun::Recent recent = walk.road.RecentAcceptances(walk.inputs);
    for (const std::string& reason : recent.PassedOver) {
        std::cerr << "brevlon-submit: a run record was passed over: " << reason << "\n";
    }
    walk.inputs.Skip = std::move(recent.Skip);
    if (!walk.inputs.Skip.empty()) {
        const std::string& version = walk.inputs.PadVersion;
        std::cout << "Skipping " << walk.inputs.Skip.size()
                  << " sites that accepted this PAD address in the last " << walk.settings.SkipDays
                  << " days" << (version.empty() ? "" : ", version " + version)
                  << " (--resubmit submits to them too)\n";
    }
}

// The proxy test, the address and PAD checks, what the run sends, and the rows it goes to.
Stop Check(Walk& walk) {
    const Options& options = walk.options;
    RunInputs& inputs = walk.inputs;
    // --rows: only these sites, in order; a bad list is said before anything is fetched.
    if (!options.Rows.empty()) {
        inputs.Rows = ParseRows(options.Rows, walk.sites.SiteCount());
    }
    if (const auto failure =
            walk.road.CheckConnection(inputs, {options.ProxyPort, options.Check, {}, nullptr})) {
        std::cerr << failure->Text << "\n";
        if (!failure->Reason.empty()) {
            std::cerr << failure->Reason << "\n";
        }
        return 2;
    }
    if (options.Check && walk.road.PadCheckWanted()) {
        if (const Stop stop = CheckPad(walk)) {
            return stop;
        }
    }
    walk.road.FillIn(inputs);
    if (inputs.Pad && !inputs.Pad->Unavailable.empty()) {
        std::cerr << "brevlon-submit: the sites that fill in PAD fields will fail: "
                  << inputs.Pad->Unavailable << "\n";
    }
    try {
        BeforeRun::ReadCookies(inputs, options.Cookies);
    } catch (const std::exception& e) {
        return Refused(e.what());
    }
    if (!options.OnlyFailed.empty()) {
        if (const Stop stop = ChooseFailedRows(walk)) {
            return stop;
        }
    }
    if (!options.Resubmit) {
        SkipRecentAcceptances(walk);
    }
    return std::nullopt;
}

// A second signal: ends the program at once, the workers still out left behind, their
// temporary files removed and the report marking the unfinished sites.
[[noreturn]] void EndAtOnce(Walk& walk, SubmissionRun& run, ConsoleView& view) {
    view.EndProgress();
    for (int row = 1; row < walk.sites.RowCount(); ++row) {
        if (walk.sites.Cell(row, ColSubmission) == StatusSubmitting) {
            std::filesystem::path part = ResultFile(walk.options, row);
            part += ".part";
            std::error_code ignored;
            std::filesystem::remove(part, ignored);
        }
    }
    run.RecordUnfinished(StatusUnfinished);
    const Options& options = walk.options;
    if (!options.Report.empty() &&
        !WriteReport(options.Report, walk.sites, options, run, walk.carried)) {
        std::cerr << "brevlon-submit: cannot write the report " << options.Report << "\n";
    }
    std::fflush(nullptr);
    _exit(128 + firstSignal);
}

// Waits for the run's end, showing its progress; true when a signal stopped it.
bool Follow(Walk& walk, SubmissionRun& run, ConsoleView& view) {
    bool stopped = false;
    auto nextTick = Clock::now();
    while (run.Running()) {
        walk.queue.WaitForMessages(std::chrono::milliseconds(100));
        walk.queue.ProcessMessages();
        if (interrupts > 0 && !stopped) {
            stopped = true;
            run.Stop(); // the running workers finish and are counted
        }
        if (interrupts >= 2) {
            EndAtOnce(walk, run, view);
        }
        if (Clock::now() >= nextTick) {
            view.Progress();
            nextTick = Clock::now() + std::chrono::milliseconds(200);
        }
    }
    view.Progress();
    view.EndProgress();
    return stopped;
}

// The totals, what to do about the rows that need a person, the report, and the exit status.
int Report(Walk& walk, SubmissionRun& run, bool stopped) {
    const Options& options = walk.options;
    std::cout << SubmissionRun::SucceededText(run.SuccessCount, run.Total()) << "\n"
              << SubmissionRun::FailedText(run.FailedCount, run.Total()) << "\n";
    if (run.NeedsYouCount > 0) {
        std::cout << SubmissionRun::NeedsYouText(run.NeedsYouCount) << "\n";
        // What to do next, on a line of its own.
        std::cout << "To go on with them: complete them in the window (Enter on the row), or "
                     "put a login's cookies in "
                  << options.Cookies.string() << "\n";
        std::string choose;
        for (int row = 1; row < walk.sites.RowCount(); ++row) {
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
    if (!options.Report.empty() &&
        !WriteReport(options.Report, walk.sites, options, run, walk.carried)) {
        std::cerr << "brevlon-submit: cannot write the report " << options.Report << "\n";
        return 2;
    }
    if (stopped) {
        return 128 + firstSignal;
    }
    // A run whose record is missing or not whole says so last, as an error.
    if (!run.RecordError().empty()) {
        std::cerr << "brevlon-submit: the run's record is missing or not whole: "
                  << run.RecordError() << "\n";
        return 2;
    }
    // A row that a person must still complete did not succeed either.
    return run.FailedCount == 0 && run.NeedsYouCount == 0 ? 0 : 1;
}

// The run itself, with the progress on the terminal, and its report.
int Submit(Walk& walk) {
    const Options& options = walk.options;
    RunInputs& inputs = walk.inputs;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        std::signal(signal, OnInterrupt);
    }
    const int total = inputs.Rows.empty() ? walk.sites.SiteCount() - options.StartSite + 1
                                          : static_cast<int>(inputs.Rows.size());
    ConsoleView view(walk.sites, isatty(STDOUT_FILENO) == 1, total);
    SubmissionRun run(walk.sites, view, walk.queue);
    view.Watch(run);
    inputs.RunsDir = walk.road.Folders().Runs;
    inputs.Threads = options.Threads;
    inputs.TimeoutSeconds = options.Timeout;
    inputs.WaitForSites = !options.NoRetry;
    inputs.HostDelay = std::chrono::seconds(walk.settings.HostDelay);
    inputs.ResultsDir = options.Results;
    try {
        inputs.Mail = MailAccountFor(options, walk.settings);
    } catch (const PasswordFileError& e) {
        return *Refused(e.what());
    }
    try {
        run.Start(inputs);
    } catch (const std::exception& e) {
        return *Refused(e.what());
    }
    if (!run.RecordError().empty()) {
        std::cerr << "brevlon-submit: no record of this run is kept: " << run.RecordError() << "\n";
    }
    const bool stopped = Follow(walk, run, view);
    return Report(walk, run, stopped);
}

} // namespace

int Run(const Options& options) {
    Walk walk(options);
    if (const Stop stop = Prepare(walk)) {
        return *stop;
    }
    if (const Stop stop = Check(walk)) {
        return *stop;
    }
    return Submit(walk);
}

} // namespace brevlon::console
