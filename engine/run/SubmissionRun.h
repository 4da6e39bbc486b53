// One pass over the site table: a worker per site, at most a chosen number at a time, each
// finished worker replaced by the next. Main thread only.
#pragma once

#include "http/CookieJar.h"
#include "ini/SiteList.h"
#include "mail/MailAccount.h"
#include "pad/PadValues.h"
#include "run/MainThreadQueue.h"
#include "run/RunHistory.h"
#include "run/Thread.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace brevlon {

// Status texts of the "Submission" column.
inline constexpr const char* StatusPending = "Pending";
inline constexpr const char* StatusNotSubmitted = "Not Submitted";
inline constexpr const char* StatusSubmitting = "Submitting";
inline constexpr const char* StatusSucceeded = "Submit Succesfull";
inline constexpr const char* StatusFailed = "Submit Failed";
// A row that a person must complete (a captcha, a login, a site marked so): nothing was sent.
inline constexpr const char* StatusNeedsYou = "Needs You";

// What a run shows and asks of the window (or of whatever front end drives it).
class RunView {
public:
    virtual ~RunView() = default;

    // The status cell of `row` changed (the run has already written it into the table).
    virtual void StatusChanged(int row) = 0;
    // What follows is for a window; a view without one (the console's) leaves it as it is.
    virtual void SetCounters(const std::string& succeeded, const std::string& failed) {
        (void)succeeded;
        (void)failed;
    }
    // The number of rows that a person must complete changed.
    virtual void SetNeedsYou(int count) { (void)count; }
    // Grid scrolling: to the top, 16 rows down, one row down. The grid takes the focus.
    virtual void ScrollToTop() {}
    virtual void PageDown() {}
    virtual void LineDown() {}
    // Makes `row` the selected row without scrolling to it.
    virtual void SelectRow(int row) { (void)row; }
    // "View Selected Result" and "Visit Selected site".
    virtual void SetResultButtonsEnabled(bool enabled) { (void)enabled; }
    // The run's inputs (address, connection, proxy fields, spin edits) and the Stop button in
    // place of Submit while running.
    virtual void SetRunning(bool running) { (void)running; }
    virtual void PlayEndSound() {}
};

// What the user chose for a run, read from the window when Submit is clicked.
struct RunInputs {
    std::string PadUrl;
    bool UseProxy = false;
    std::string ProxyServer;
    int ProxyPort = 0; // 0 when the port text is no integer
    int Threads = 3;
    int TimeoutSeconds = 30;
    int StartSite = 1;
    std::filesystem::path ResultsDir; // "<row>.html" files go here
    int ConnectTimeoutMs = 17500;
    // The rows to submit, in this order; empty: every row from StartSite on. Rows not named
    // keep their status and detail.
    std::vector<int> Rows;
    // What the placeholders of the site entries stand for; null: only the PAD address.
    std::shared_ptr<const PadValues> Pad;
    // The program's version in the PAD file, as fetched before the run; empty when not known.
    std::string PadVersion;
    // The program's name in it, the same way.
    std::string PadProgram;
    // A logged-in user's cookies, sent with the requests to their hosts; null: none.
    std::shared_ptr<const std::vector<StoredCookie>> Cookies;
    // Where the run's record goes (see RunRecord); empty: no record.
    std::filesystem::path RunsDir;
    // Rows not to submit, with the detail they get ("Accepted on <date>"); they read "Not
    // Submitted".
    std::map<int, std::string> Skip;
    // Sites that answer 429, or 503 with a Retry-After, are asked again after the wait they
    // name, and a connection that failed before anything was sent is tried again (off: such
    // an answer is a failure at once).
    bool WaitForSites = true;
    // The pause between the end of one submission to a host and the start of the next one to
    // it. One submission at a time goes to a host, whatever the number of threads.
    std::chrono::milliseconds HostDelay{1000};
    // The author's mail account, for the entries that take submissions by e-mail; null: none
    // is set up, and such rows fail saying so.
    std::shared_ptr<const MailAccount> Mail;
};

class TPostThread;
struct RowOutcome;

// What a worker needs of a site's entry.
struct SiteToSubmit {
    std::string SubmitUrl;
    std::string Parameters;
    std::string Success;
    SiteForm Form;
    std::string SiteUrl; // the site's own address
};

// The rows (from 1, in order) whose last outcome was a failure, no submission or a row left to
// a person: what "Submit failed sites again" submits.
std::vector<int> RowsToSubmitAgain(const SiteList& sites);

// A worker for `site` as a run makes it: the run's PAD address, connection, time-outs, PAD
// values and cookies, its answer kept in `resultFile`. Not yet started; it frees itself once
// its end-of-thread handler (to be set) has run.
TPostThread* MakeSiteWorker(MainThreadQueue& mainThread, const RunInputs& inputs, int row,
                            const std::string& resultFile, const SiteToSubmit& site);

// The detail of a submission whose answer lacked the site's success text.
inline constexpr const char* DetailNoMarker = "Success text not found in the answer";

// A results folder that cannot be made or written: nothing may be submitted, since no answer
// could be kept.
class ResultsFolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SubmissionRun {
public:
    using Clock = std::chrono::steady_clock;

    // A site that answers 429, or 503 with a Retry-After, is asked again once the time it named
    // has passed: at most MaxWaits times, and never beyond MaxWaitPerRow of waiting in all.
    static constexpr int MaxWaits = 2;
    static constexpr std::chrono::minutes MaxWaitPerRow{10};
    // A connection refused is tried again after 2 and then 8 seconds: nothing of the request
    // reached the site. (Once a byte of a POST may have, it is never sent again.)
    static constexpr int MaxRetries = 2;

    SubmissionRun(SiteList& sites, RunView& view, MainThreadQueue& mainThread);
    // A run still going keeps pointers to this object in its workers' handlers.
    ~SubmissionRun();
    SubmissionRun(const SubmissionRun&) = delete;
    SubmissionRun& operator=(const SubmissionRun&) = delete;

    bool Submitting = false; // the run may still start workers
    int SuccessCount = 0;
    int FailedCount = 0;
    int NeedsYouCount = 0; // rows a person must complete; counted apart from the other two
    int NextRow = 0;       // the row the next worker takes; the table's row count when none
    int ActiveThreads = 0; // workers started and not yet reported

    int SiteCount() const { return sites_.SiteCount(); }

    // Prepares the table and starts the first workers. The start site is kept within 1 to N.
    // Prepares the results folder first; raises ResultsFolderError, with nothing changed, when
    // that is not possible.
    void Start(const RunInputs& inputs);

    // Removes the "<row>.html.part" files a killed run left in `dir`.
    static void RemoveStalePartFiles(const std::filesystem::path& dir);
    // Creates `dir` when missing and writes (and removes) a file in it, so that a full disk or
    // a folder without write access is found before anything is sent. Raises
    // ResultsFolderError: "The results folder "<dir>" cannot be written: <reason>".
    static void PrepareResultsFolder(const std::filesystem::path& dir);

    // "Stop Submit": no new workers; the running ones finish and are counted, those waiting
    // for their site give up. With none running the run ends at once.
    void Stop();

    // The rows under way that wait for their site (it asked to wait, or is tried again).
    int WaitingCount() const { return static_cast<int>(waitingRows_.size()); }
    // Whether `row` waits for its site.
    bool IsWaiting(int row) const { return waitingRows_.contains(row); }

    // A run is going on until its last worker has reported.
    bool Running() const { return Submitting || ActiveThreads > 0; }

    // End-of-thread handler of every worker.
    void PostThreadDone(TThread& sender);

    // Why `row` failed in this run: its error message, or empty (no error, or not failed).
    const std::string& ErrorOf(int row) const;
    // A short account of `row`'s outcome: the first line of its error, DetailNoMarker, or for
    // a success "HTTP <status>, <size> bytes"; a skipped row's reason; empty otherwise.
    const std::string& DetailOf(int row) const;
    // False when `row` ended in this run without a result file of its own (an entry without a
    // success text is not sent): a file of its name is an earlier run's.
    bool AnswerKept(int row) const { return !notKept_.contains(row); }
    // The site list changed (sites added or taken out): the outcomes kept by row no longer
    // belong to their rows and are forgotten, with the counters.
    void ForgetOutcomes();
    // What the last run was started with.
    const RunInputs& Inputs() const { return inputs_; }
    // The number of rows this run covers: the whole table, or the rows it was given.
    int Total() const;
    // The record of this run, or null when none is kept (or it could not be started).
    const RunRecord* Record() const { return record_.get(); }
    // A person completed `row` ("Needs You") in a browser: `page` is the answer the site's
    // form led to, from `address`. Keeps it as the row's result, looks for the success text,
    // and makes the row "Submit Succesfull" or "Submit Failed", with the counters and the
    // record following; a row whose entry has no success text stays "Needs You", waiting for
    // the text to be chosen from that answer (JudgedByHand). False, with nothing changed, when
    // the row does not need a person or a run is going on; raises std::runtime_error when the
    // answer cannot be kept.
    bool CompletedByHand(int row, std::string_view page, const std::string& address);
    // A person read the answer of `row`, whose entry has no success text, and judged it:
    // `successText` (checked by the caller) means accepted and becomes the row's success text;
    // empty means refused, and the row's detail gives the site's words from its kept answer.
    // The row becomes "Submit Succesfull" or "Submit Failed", with the counters and the record
    // following. False, with nothing changed, when the row is not waiting for this or a run is
    // going on.
    bool JudgedByHand(int row, const std::string& successText);
    // A person says the sites of `rows` accepted the PAD address (their mail or listing says
    // so; the caller records it): each becomes "Submit Succesfull" with DetailMarkedAccepted, the
    // counters following. False, with nothing changed, while a run is going on.
    bool MarkedAccepted(const std::vector<int>& rows);
    // Shows the outcomes the records kept (LastOutcomes), as at a start: each row whose site is
    // the one recorded takes its status and detail.
    void ShowRecordedOutcomes(const std::map<int, RecordedOutcome>& outcomes);
    // Adds the rows still being submitted to the record, as `status` with no result file: for a
    // program that must end before they do.
    void RecordUnfinished(const std::string& status);
    // Why the run's record could not be kept; empty when it is kept (or none was asked for).
    const std::string& RecordError() const { return recordError_; }

    static std::string SucceededText(int count, int sites);
    static std::string FailedText(int count, int sites);
    // "Needs you: N", the count of rows a person must complete.
    static std::string NeedsYouText(int count);

    // Shows the counters of the last run again (after the list changed under them).
    void ShowCounters();

private:
    void SetStatus(int row, const char* status);
    // How often a row under way was asked again, and whether a wait for its site is pending.
    struct RowTries {
        int Waits = 0;   // after the wait its site asked for
        int Retries = 0; // after a failure before anything was sent
        std::chrono::system_clock::duration Waited{};
        bool Pending = false; // a timer will start the row again
        bool Copied = false;  // the last attempt's page has the record's name too
    };
    // Counts `outcome` of `row` and puts its account in `detail`; returns the row's status.
    const char* OutcomeOf(int row, const RowOutcome& outcome, std::string& detail);
    // The end of `row`'s attempt: the row waits to be asked again, or ends with `outcome`
    // (`abandoned`: the run stopped while it waited).
    void RowEnded(int row, const RowOutcome& outcome, bool abandoned = false);
    // Whether `row`, whose attempt ended with `outcome`, is asked again (a timer on the main
    // thread's queue starts it after the wait): a site that asked to wait (429, or 503 with a
    // Retry-After) at most MaxWaits times and MaxWaitPerRow in all, a failure before anything
    // was sent MaxRetries times.
    bool AskAgain(int row, const RowOutcome& outcome, RowTries& tries);
    // Makes and starts the worker of `row`.
    void LaunchWorker(int row);
    // The rows whose wait is pending end as stopped.
    void AbandonWaits();
    // Works out the hosts of the run's rows; every row waits.
    void PlanHosts();
    // Starts the first waiting row whose host is free, selecting it when `select`; false when
    // none is. `soonest` becomes the earliest time a host whose pause holds its rows back is
    // free again, if that is sooner.
    bool StartNext(bool select, std::optional<Clock::time_point>& soonest);
    void StartWorker(std::size_t place);
    // Starts rows while threads and hosts are free; ends the run when nothing is left to wait
    // for, or calls itself again when the next host's pause is over.
    void Fill(bool select);
    void Finish();

    SiteList& sites_;
    RunView& view_;
    MainThreadQueue& mainThread_;
    // Adds `row`'s outcome to the run's record; a record that fails stops being written and
    // says why in RecordError. `copied`: the row's worker put its page into the record itself.
    void Record(int row, bool copied = false);

    RunInputs inputs_;
    std::vector<std::string> errors_;  // by row
    std::vector<std::string> details_; // by row
    std::vector<int> order_;           // the rows of this run, in order
    std::vector<std::size_t> waiting_; // the places in order_ of the rows not yet started
    // Each row's host, as an index into hosts_ (by row); rows whose address names no host have
    // none of their own (-1) and are not held back.
    std::vector<int> hostOf_;
    struct Host {
        bool Busy = false;      // a submission to it is under way
        Clock::time_point Free; // the end of the pause after its last submission
    };
    std::vector<Host> hosts_;
    std::set<int> waitingRows_;     // rows whose workers wait for their site
    std::map<int, RowTries> tries_; // the rows under way that were or are asked again
    std::set<int> notKept_;         // rows of the last run that ended without a result file
    // The pending call of Fill for a host's pause: its time, and the token that a new run
    // drops (so that an old run's call does nothing).
    std::optional<Clock::time_point> wakeAt_;
    std::shared_ptr<int> wakeToken_;
    std::unique_ptr<RunRecord> record_;
    std::string recordError_;
    // Set by Stop: no wait starts a row again.
    std::shared_ptr<std::atomic<bool>> stopping_ = std::make_shared<std::atomic<bool>>(false);
};

} // namespace brevlon
