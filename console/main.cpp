// brevlon-submit: announces a PAD address to every site of a site list from the command line,
// with the same checks, statuses, result files and concurrency as the window's run.
#include "BuildSettings.h"
#include "ConnectionChecks.h"
#include "DataPaths.h"
#include "ExecutableDirectory.h"
#include "Integer.h"
#include "PadFile.h"
#include "RunHistory.h"
#include "Settings.h"
#include "SiteList.h"
#include "SubmissionRun.h"
#include "Text.h"
#include "TlsContext.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

using namespace brevlon;
using Clock = std::chrono::steady_clock;

constexpr const char* Usage =
    "usage: brevlon-submit [options] PADURL\n"
    "       brevlon-submit [--proxy HOST:PORT] [--cafile FILE] --check-pad ADDRESS_OR_FILE\n"
    "\n"
    "Announces PADURL to every site of the site list, several sites at a time. Before that it\n"
    "checks that PADURL answers and that the PAD file is one the sites will take; an error in\n"
    "the file stops the run.\n"
    "\n"
    "  --sites FILE        site list (default: see Files below)\n"
    "  --results DIR       folder for the answer pages (default: see Files below); the runs'\n"
    "                      records go to runs/ beside it\n"
    "  --threads N         sites submitted at the same time, 1 to 10 (default 3)\n"
    "  --timeout SECONDS   limit for each wait for a site's answer, 10 to 3600 (default 30)\n"
    "  --start-site N      first site to submit to (default 1)\n"
    "  --proxy HOST:PORT   connect through this HTTP proxy (default: direct)\n"
    "  --cafile FILE       also trust the certificates of this PEM file for https (default:\n"
    "                      cafile of settings.ini, else the system's trust store alone)\n"
    "  --no-check          do not check PADURL (that it answers, and the PAD file) first\n"
    "  --submit-anyway     submit even when the PAD check finds errors\n"
    "  --check-pad WHERE   only check the PAD file at an http(s) address or in a local file;\n"
    "                      one finding per line (error: or warning:, the field, the words);\n"
    "                      exit 0 no error, 1 errors, 2 the file cannot be read or fetched\n"
    "  --report FILE       write a CSV report: Nr, Site, Submission, Result file, Details\n"
    "  --only-failed FILE  submit only to the sites that the earlier report FILE does not\n"
    "                      mark as succeeded\n"
    "  --resubmit          also submit to the sites that accepted PADURL within the last\n"
    "                      skipdays days (settings.ini, default 7), which are otherwise\n"
    "                      skipped\n"
    "  --help              show this help\n"
    "  --version           show the version\n"
    "\n"
    "Exit status: 0 every submitted site succeeded, 1 some failed, 2 bad usage, no sites or a\n"
    "failed check; stopped by a signal: 128 + its number (130 Ctrl-C, 143 SIGTERM, 129 SIGHUP).\n"
    "The first Ctrl-C, SIGTERM or SIGHUP lets running submissions finish; a second one quits at\n"
    "once (the report, if any, marks the unfinished sites).\n"
    "Every run leaves a record in the runs folder beside the results folder: a CSV file named by\n"
    "its start time, written as the run goes, and a copy of its answer pages.\n";

// Where the program's files are, chosen once.
const DataPaths& Paths() {
    static const DataPaths paths = DataPaths::Choose(ExecutableDirectory());
    return paths;
}

struct Options {
    std::filesystem::path Sites = Paths().Sites;
    std::filesystem::path Results = Paths().Results;
    int Threads = 3;
    int Timeout = 30;
    int StartSite = 1;
    std::string ProxyServer;
    std::string ProxyPort;
    bool Check = true;
    bool SubmitAnyway = false;
    std::string CheckPad; // --check-pad: the address or file, and nothing is submitted
    std::string Report;
    std::string OnlyFailed; // an earlier report: its succeeded sites are left out
    bool Resubmit = false;
    std::string CaFile;
    std::string PadUrl;
};

// A bad command line: the one-line reason.
struct UsageError {
    std::string Message;
};

int ParseNumber(const std::string& option, const std::string& text, int lowest, int highest) {
    int value = 0;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value);
    if (text.empty() || error != std::errc() || end != last || value < lowest || value > highest) {
        throw UsageError{option + " wants a whole number from " + std::to_string(lowest) + " to " +
                         std::to_string(highest) + ", not '" + text + "'"};
    }
    return value;
}

// Returns nothing when the program is done (help, version).
std::optional<Options> ParseOptions(int argc, char** argv) {
    Options options;
    bool havePadUrl = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        const bool takesValue = arg == "--sites" || arg == "--results" || arg == "--threads" ||
                                arg == "--timeout" || arg == "--start-site" || arg == "--proxy" ||
                                arg == "--report" || arg == "--cafile" || arg == "--check-pad" ||
                                arg == "--only-failed";
        if (const std::size_t eq = arg.find('=');
            arg.starts_with("--") && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
        } else if (takesValue) {
            if (i + 1 >= argc) {
                throw UsageError{arg + " needs a value"};
            }
            value = argv[++i];
        }
        if (arg == "--help") {
            std::cout << Usage << "\n" << Paths().Describe();
            return std::nullopt;
        }
        if (arg == "--version") {
            std::cout << "brevlon-submit " << ProgramVersion << "\n";
            return std::nullopt;
        }
        if (arg == "--sites") {
            options.Sites = value;
        } else if (arg == "--results") {
            options.Results = value;
        } else if (arg == "--threads") {
            options.Threads = ParseNumber(arg, value, 1, 10);
        } else if (arg == "--timeout") {
            options.Timeout = ParseNumber(arg, value, 10, 3600);
        } else if (arg == "--start-site") {
            options.StartSite = ParseNumber(arg, value, 1, SiteList::MaxSites);
        } else if (arg == "--proxy") {
            const std::size_t colon = value.rfind(':');
            if (colon == std::string::npos || colon == 0) {
                throw UsageError{"--proxy wants HOST:PORT, not '" + value + "'"};
            }
            options.ProxyServer = value.substr(0, colon);
            options.ProxyPort =
                std::to_string(ParseNumber("--proxy's port", value.substr(colon + 1), 1, 65535));
        } else if (arg == "--no-check") {
            options.Check = false;
        } else if (arg == "--submit-anyway") {
            options.SubmitAnyway = true;
        } else if (arg == "--check-pad") {
            if (value.empty()) {
                throw UsageError{"--check-pad needs an address or a file"};
            }
            options.CheckPad = value;
        } else if (arg == "--report") {
            options.Report = value;
        } else if (arg == "--only-failed") {
            if (value.empty()) {
                throw UsageError{"--only-failed needs a report file"};
            }
            options.OnlyFailed = value;
        } else if (arg == "--resubmit") {
            options.Resubmit = true;
        } else if (arg == "--cafile") {
            if (value.empty()) {
                throw UsageError{"--cafile needs a file"};
            }
            options.CaFile = value;
        } else if (arg.starts_with("-") && arg != "-") {
            throw UsageError{"unknown option " + arg};
        } else if (havePadUrl) {
            throw UsageError{"one PADURL only; '" + arg + "' is one too many"};
        } else {
            options.PadUrl = arg;
            havePadUrl = true;
        }
    }
    if (!options.CheckPad.empty()) {
        if (havePadUrl) {
            throw UsageError{"--check-pad submits nothing; '" + options.PadUrl + "' is too many"};
        }
        return options;
    }
    if (!havePadUrl || options.PadUrl.empty()) {
        throw UsageError{"the PAD file's address (PADURL) is missing"};
    }
    return options;
}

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

// Shows the run on the terminal: one line that updates in place, or one line per finished
// site when the output is not a terminal.
class ConsoleView : public RunView {
public:
    ConsoleView(const SiteList& sites, bool terminal, int total)
        : sites_(sites)
        , terminal_(terminal)
        , total_(total)
        , started_(Clock::now()) {}

    // The run whose counters the progress line shows.
    void Watch(const SubmissionRun& run) { run_ = &run; }

    void StatusChanged(int row) override {
        const std::string& status = sites_.Cell(row, ColSubmission);
        if (status != StatusSucceeded && status != StatusFailed) {
            return;
        }
        // A failure says why, on a line of its own also on a terminal; line breaks in the
        // message (a socket error has one) become blanks.
        std::string error = run_ != nullptr ? run_->ErrorOf(row) : std::string();
        for (std::size_t at = error.find_first_of("\r\n"); at != std::string::npos;
             at = error.find_first_of("\r\n", at)) {
            const std::size_t end = error.find_first_not_of("\r\n", at);
            error.replace(at, (end == std::string::npos ? error.size() : end) - at, " ");
        }
        if (terminal_ && error.empty()) {
            Progress();
            return;
        }
        if (terminal_) {
            std::printf("\r\033[K");
        }
        std::printf("%d\t%s\t%s%s%s\n", row, status.c_str(), sites_.Cell(row, ColSite).c_str(),
                    error.empty() ? "" : "\t", error.c_str());
        std::fflush(stdout);
        Progress();
    }

    void Progress() {
        if (!terminal_ || run_ == nullptr) {
            return;
        }
        const double elapsed = std::chrono::duration<double>(Clock::now() - started_).count();
        std::printf("\r%d of %d sites done, %d succeeded, %d failed, %.1f s ",
                    run_->SuccessCount + run_->FailedCount, total_, run_->SuccessCount,
                    run_->FailedCount, elapsed);
        std::fflush(stdout);
    }

    void EndProgress() {
        if (terminal_) {
            std::printf("\n");
        }
    }

    void SetCounters(const std::string&, const std::string&) override {}
    void ScrollToTop() override {}
    void PageDown() override {}
    void LineDown() override {}
    void SelectRow(int) override {}
    void SetResultButtonsEnabled(bool) override {}
    void SetRunning(bool) override {}
    void PlayEndSound() override {}

private:
    const SiteList& sites_;
    bool terminal_;
    int total_;
    Clock::time_point started_;
    const SubmissionRun* run_ = nullptr;
};

// A site still being submitted when the program had to quit at once.
constexpr const char* StatusUnfinished = "Unfinished";

std::filesystem::path ResultFile(const Options& options, int row) {
    return options.Results / (std::to_string(row) + ".html");
}

// A row of an earlier report: its result file and detail.
struct ReportedRow {
    std::string Result;
    std::string Detail;
};

// The report names a result file only when the file is there.
bool WriteReport(const std::string& file, const SiteList& sites, const Options& options,
                 const SubmissionRun& run, const std::map<int, ReportedRow>& carried) {
    std::vector<ReportRow> rows;
    for (int row = 1; row < sites.RowCount(); ++row) {
        ReportRow r{row, sites.Cell(row, ColSite), sites.Cell(row, ColSubmission), "",
                    run.DetailOf(row)};
        if (r.Status == StatusSubmitting) {
            r.Status = StatusUnfinished;
        } else if (r.Status == StatusPending) {
            r.Status = StatusNotSubmitted; // the program quit before the run reached it
        } else if ((r.Status == StatusSucceeded || r.Status == StatusFailed) &&
                   std::filesystem::exists(ResultFile(options, row))) {
            r.ResultFile = ResultFile(options, row).string();
        }
        if (const auto earlier = carried.find(row); earlier != carried.end()) {
            r.ResultFile = earlier->second.Result;
            r.Detail = earlier->second.Detail;
        }
        rows.push_back(std::move(r));
    }
    try {
        WriteCsvReport(file, rows);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// Trusts the extra certificates of --cafile, else of settings.ini's cafile; false (said on
// standard error) when they cannot be used.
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

void PrintPadSummary(const PadCheck& check) {
    std::cout << "PAD: " << (check.ProgramName.empty() ? "(no name)" : check.ProgramName) << " "
              << check.ProgramVersion << " by "
              << (check.CompanyName.empty() ? "(no company)" : check.CompanyName) << "\n";
}

// --check-pad: one PAD file, fetched or read; nothing is submitted.
int CheckPadOnly(const Options& options) {
    const Settings settings = Settings::Read(Paths().Settings);
    if (!TrustCertificates(options, settings)) {
        return 2;
    }
    const std::string& where = options.CheckPad;
    const std::string lower = LowerAscii(where.substr(0, 8));
    std::string text;
    PadCheck check;
    if (lower.starts_with("http://") || lower.starts_with("https://")) {
        FetchedPad pad;
        PadCheckOptions fetch;
        pad.FetchWith(fetch);
        if (!PadUrlExists(where, options.ProxyServer, options.ProxyPort,
                          options.ProxyServer.empty() ? 0 : 1, fetch)) {
            std::cerr << "brevlon-submit: cannot fetch " << where
                      << " (it does not answer with the file)\n";
            return 2;
        }
        if (!pad.Error.empty()) {
            std::cerr << "brevlon-submit: " << where << " did not arrive whole (" << pad.Error
                      << ")\n";
            return 2;
        }
        check = pad.Check(where);
    } else {
        std::ifstream in(where, std::ios::binary);
        if (!in) {
            std::cerr << "brevlon-submit: cannot read " << where << "\n";
            return 2;
        }
        // One byte past the cap is enough to know a file is too large.
        text.resize(MaxPadBytes + 1);
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        if (in.bad()) {
            std::cerr << "brevlon-submit: cannot read " << where << "\n";
            return 2;
        }
        text.resize(static_cast<std::size_t>(in.gcount()));
        check = CheckPadFile(text, "");
    }
    for (const PadFinding& finding : check.Findings) {
        std::cout << finding.Line() << "\n";
    }
    return check.HasErrors() ? 1 : 0;
}

// The sites an earlier report marks as succeeded, with what it says of them; false (said on
// standard error) when the file is no report.
bool ReadSucceeded(const std::string& file, std::map<std::string, ReportedRow>& succeeded) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::cerr << "brevlon-submit: cannot read the report " << file << "\n";
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto rows = ParseCsv(text);
    if (rows.empty() || rows[0].size() < 3 || rows[0][1] != "Site" || rows[0][2] != "Submission") {
        std::cerr << "brevlon-submit: " << file << " is not a report of brevlon-submit\n";
        return false;
    }
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const auto& row = rows[i];
        if (row.size() >= 3 && row[2] == StatusSucceeded) {
            succeeded[row[1]] = {row.size() > 3 ? row[3] : "", row.size() > 4 ? row[4] : ""};
        }
    }
    return true;
}

int Run(const Options& options) {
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
    const Settings settings = Settings::Read(Paths().Settings);
    if (!TrustCertificates(options, settings)) {
        return 2;
    }
    // The folders this run writes to, made now: one that cannot be made stops it before
    // anything is sent.
    DataPaths folders = Paths();
    folders.Results = options.Results;
    folders.Runs = options.Results.parent_path() / "runs";
    try {
        SubmissionRun::PrepareResultsFolder(options.Results);
        folders.MakeFolders();
    } catch (const std::exception& e) {
        std::cerr << "brevlon-submit: " << e.what() << "\n";
        return 2;
    }
    ProxyTest proxy(queue, settings.ProxyTestPage);
    // The address check fetches the PAD file in the same request when it is to be checked.
    const bool checkPad = options.Check && settings.PadCheck;
    FetchedPad fetched;
    PadCheckOptions check;
    if (checkPad) {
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
    // Sites that took this same PAD address lately are not bothered again.
    inputs.RunsDir = folders.Runs;
    if (!options.Resubmit) {
        const auto accepted = AcceptedWithin(inputs.RunsDir, options.PadUrl, settings.SkipDays);
        for (int row = options.StartSite; row <= sites.SiteCount(); ++row) {
            const auto found = accepted.find(sites.Cell(row, ColSite));
            const bool inRun =
                inputs.Rows.empty() ||
                std::find(inputs.Rows.begin(), inputs.Rows.end(), row) != inputs.Rows.end();
            if (found != accepted.end() && inRun) {
                inputs.Skip[row] = "Accepted on " + found->second;
            }
        }
        if (!inputs.Skip.empty()) {
            std::cout << "Skipping " << inputs.Skip.size()
                      << " sites that accepted this PAD address in the last " << settings.SkipDays
                      << " days (--resubmit submits to them too)\n";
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
    std::cout.flush();

    if (!options.Report.empty() && !WriteReport(options.Report, sites, options, run, carried)) {
        std::cerr << "brevlon-submit: cannot write the report " << options.Report << "\n";
        return 2;
    }
    if (stopped) {
        return 128 + firstSignal;
    }
    return run.FailedCount == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // A file-size limit (ulimit -f) then fails the write with an error that is reported, instead
    // of ending the program with no report.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        const auto options = ParseOptions(argc, argv);
        if (!options) {
            return 0;
        }
        return options->CheckPad.empty() ? Run(*options) : CheckPadOnly(*options);
    } catch (const UsageError& e) {
        std::cerr << "brevlon-submit: " << e.Message << "\n\n" << Usage;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "brevlon-submit: " << e.what() << "\n";
        return 2;
    }
}
