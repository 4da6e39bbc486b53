// The run's controller: statuses, counters, and one new worker for each one that reports.
#include "run/SubmissionRun.h"

#include "files/ReadFile.h"
#include "forms/HtmlPage.h"
#include "forms/SuccessMatch.h"
#include "http/Url.h"
#include "run/PostThread.h"
#include "run/RunHistory.h"
#include "text/Text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace brevlon {

SubmissionRun::SubmissionRun(SiteList& sites, RunView& view, MainThreadQueue& mainThread)
    : sites_(sites)
    , view_(view)
    , mainThread_(mainThread) {}

SubmissionRun::~SubmissionRun() = default;

std::string SubmissionRun::SucceededText(int count, int sites) {
    return "Submits Succesfull: " + std::to_string(count) + "/" + std::to_string(sites);
}

std::string SubmissionRun::FailedText(int count, int sites) {
    return "Submits Failed: " + std::to_string(count) + "/" + std::to_string(sites);
}

std::string SubmissionRun::NeedsYouText(int count) {
    return "Needs you: " + std::to_string(count);
}

// The cell is written before the view is told, so a view that reads the row in StatusChanged sees
// the new status.
void SubmissionRun::SetStatus(int row, const char* status) {
    sites_.SetCell(row, ColSubmission, status);
    view_.StatusChanged(row);
}

void SubmissionRun::ShowCounters() {
    // Both counters are shown against Total(), so a run over chosen rows reads, for example,
    // "Submits Failed: 2/5" rather than a count of the whole table.
    view_.SetCounters(SucceededText(SuccessCount, Total()), FailedText(FailedCount, Total()));
    view_.SetNeedsYou(NeedsYouCount);
}

int SubmissionRun::Total() const {
    // Start replaces Rows with its in-range rows, so after Start this counts only rows that exist
    // in the table.
    return inputs_.Rows.empty() ? SiteCount() : static_cast<int>(inputs_.Rows.size());
}

void SubmissionRun::Start(const RunInputs& inputs) {
    // Results written into a folder that is not there would be lost without a word.
    PrepareResultsFolder(inputs.ResultsDir);
    // Runs only after the folder check has passed, so a folder that cannot be written raises
    // before any state of the run changes.
    RemoveStalePartFiles(inputs.ResultsDir);
    inputs_ = inputs;
    // A thread count of zero or less would start no worker at all; the run always uses at least
    // one.
    inputs_.Threads = std::max(inputs.Threads, 1);
    const int n = SiteCount();
    // A start site outside the table would start no worker, and the run would never end.
    const int start = std::clamp(inputs.StartSite, 1, std::max(n, 1));
    const bool wholeTable = inputs_.Rows.empty();
    order_.clear();
    if (wholeTable) {
        for (int row = start; row <= n; ++row) {
            order_.push_back(row);
        }
    } else {
        for (int row : inputs_.Rows) {
            if (row >= 1 && row <= n) {
                order_.push_back(row);
            }
        }
        // Out-of-range rows are dropped here, and Total() then counts only the rows that remain.
        inputs_.Rows = order_;
    }

    view_.ScrollToTop();
    view_.SetResultButtonsEnabled(false);
    SuccessCount = 0;
    FailedCount = 0;
    NeedsYouCount = 0;
    const auto rows = static_cast<std::size_t>(sites_.RowCount());
    // For a chosen subset whose table size has not changed, the errors and details of rows outside
    // the subset are kept. Both vectors are indexed by row number and sized to RowCount.
    if (wholeTable || errors_.size() != rows) {
        errors_.assign(rows, std::string());
        details_.assign(rows, std::string());
        notKept_.clear();
    }
    record_.reset();
    recordError_.clear();
    if (!inputs_.RunsDir.empty()) {
        try {
            // A record that cannot be started does not stop the run. The run goes on without a
            // record, and RecordError reports why.
            record_ = std::make_unique<RunRecord>(inputs_.RunsDir, inputs_.PadUrl, WallClock::now(),
                                                  inputs_.PadVersion);
        } catch (const std::exception& e) {
            recordError_ = e.what();
        }
    }
    ShowCounters();
    // Every row of the run starts out "Pending" with no error, no detail and a result file counted
    // as kept. Skipped rows are reset here too, before the next step gives them their skip reason.
    for (int row : order_) {
        errors_[static_cast<std::size_t>(row)].clear();
        details_[static_cast<std::size_t>(row)].clear();
        notKept_.erase(row);
        SetStatus(row, StatusPending);
    }
    view_.ScrollToTop();
    if (wholeTable) {
        // The start site becomes the tenth visible row, as far as the table allows.
        if (start > 10) {
            // For example, start 45 gives (45-10)/16 = 2 page-downs and 35%16 = 3 line-downs, 35
            // rows in all. Row 36 is then on top and row 45 is the tenth row shown.
            for (int i = 0; i < (start - 10) / 16; ++i) {
                view_.PageDown();
            }
            for (int i = 0; i < (start - 10) % 16; ++i) {
                view_.LineDown();
            }
        }
        // Rows before the start site are outside this run and are marked as not submitted. Nothing
        // is recorded for them.
        for (int row = 1; row < start; ++row) {
            SetStatus(row, StatusNotSubmitted);
        }
    }
    // Rows the user chose not to submit again read "Not Submitted", with the reason.
    std::erase_if(order_, [this](int row) {
        const auto skipped = inputs_.Skip.find(row);
        if (skipped == inputs_.Skip.end()) {
            return false;
        }
        details_[static_cast<std::size_t>(row)] = skipped->second;
        SetStatus(row, StatusNotSubmitted);
        // Skipped rows leave order_ before PlanHosts runs, so they never enter waiting_ and never
        // get a worker. They are still recorded with their reason.
        Record(row);
        return true;
    });
    Submitting = true;
    stopping_ = std::make_shared<std::atomic<bool>>(false); // workers of an earlier run keep theirs
    view_.SetRunning(true);
    ActiveThreads = 0;
    waitingRows_.clear();
    tries_.clear();
    // PlanHosts must run after the skip filter. It sizes hostOf_ and fills waiting_ from the final
    // order_.
    PlanHosts();
    wakeAt_.reset();
    wakeToken_ = std::make_shared<int>(0); // a pause of an earlier run wakes nothing
    // The first rows start without being selected. Later calls from a worker's end or a timer pass
    // true.
    Fill(false);
}

void SubmissionRun::PlanHosts() {
    // A row's submission starts with its form page when it has one, else with its post.
    std::map<std::string, int> known;
    hosts_.clear();
    // -1 means the row has no host and StartNext never holds it back. This covers assist rows,
    // addresses that cannot be parsed and mail addresses without '@'.
    hostOf_.assign(static_cast<std::size_t>(sites_.RowCount()), -1);
    waiting_.clear();
    for (std::size_t place = 0; place < order_.size(); ++place) {
        waiting_.push_back(place);
        const int row = order_[place];
        const SiteForm form = sites_.FormOf(row);
        if (form.Assist) {
            continue; // a person's row sends nothing
        }
        std::string host;
        if (form.ByMail(sites_.Cell(row, ColSubmitUrl))) {
            // One message at a time to a site's mail domain, as for its web host.
            const std::size_t at = form.MailTo.rfind('@');
            host = at == std::string::npos ? "" : "mail:" + LowerAscii(form.MailTo.substr(at + 1));
        } else {
            try {
                host = LowerAscii(
                    ParseUrl(form.Form.empty() ? sites_.Cell(row, ColSubmitUrl) : form.Form).Host);
            } catch (const std::exception&) {
                continue; // no host: the row fails at once
            }
        }
        if (host.empty()) {
            continue;
        }
        // Hosts are compared in lower case, so rows whose addresses differ only in case share one
        // Host entry and so one submission at a time.
        const auto [at, added] = known.emplace(host, static_cast<int>(hosts_.size()));
        if (added) {
            hosts_.emplace_back();
        }
        hostOf_[static_cast<std::size_t>(row)] = at->second;
    }
    // NextRow uses the table's row count as its "none" value, because no row of the table has that
    // number.
    NextRow = waiting_.empty() ? sites_.RowCount() : order_[waiting_.front()];
}

bool SubmissionRun::StartNext(bool select, std::optional<Clock::time_point>& soonest) {
    const auto now = Clock::now();
    // Rows are tried in run order. A row whose host is busy or pausing is passed over, so a later
    // row of another host can start first.
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
        if (const int h = hostOf_[static_cast<std::size_t>(order_[*it])]; h >= 0) {
            const Host& host = hosts_[static_cast<std::size_t>(h)];
            if (host.Busy) {
                continue;
            }
            // A pausing host adds its end time to soonest. Busy hosts add nothing, because their
            // worker's end calls Fill anyway.
            if (host.Free > now) {
                if (!soonest || host.Free < *soonest) {
                    soonest = host.Free;
                }
                continue;
            }
        }
        const std::size_t place = *it;
        // The erase comes right before the return, so the invalidated iterator is never used
        // again.
        waiting_.erase(it);
        NextRow = waiting_.empty() ? sites_.RowCount() : order_[waiting_.front()];
        if (select) {
            view_.SelectRow(order_[place]);
        }
        StartWorker(place);
        return true;
    }
    return false;
}

void SubmissionRun::Fill(bool select) {
    std::optional<Clock::time_point> soonest;
    // The loop stops when the threads are full, the run has stopped, or no waiting row has a free
    // host.
    while (Submitting && ActiveThreads < inputs_.Threads && StartNext(select, soonest)) {
    }
    // A pending wait keeps its row counted in ActiveThreads, so the run cannot end while a retry
    // timer is still due.
    if (ActiveThreads == 0 && (!Submitting || waiting_.empty())) {
        Finish(); // nothing left that could ever report
        return;
    }
    if (!Submitting || !soonest || ActiveThreads >= inputs_.Threads ||
        (wakeAt_ && *wakeAt_ <= *soonest)) {
        return; // a worker's end, or a call already planned, comes first
    }
    // Every free thread waits for a host's pause: the run carries on when the first one ends.
    wakeAt_ = soonest;
    // Rounding up means the timer never fires before host.Free. A call that came early would find
    // the host still pausing and would only plan the timer again. A Free already past gives a zero
    // delay.
    const auto delay = std::chrono::ceil<std::chrono::milliseconds>(*soonest - Clock::now());
    mainThread_.PostAfter(std::max(delay, std::chrono::milliseconds::zero()),
                          [this, token = std::weak_ptr<int>(wakeToken_), at = *soonest] {
                              // When a sooner call replaces wakeAt_, the later lambda finds a
                              // different time and does nothing. The sooner call's own Fill plans
                              // whatever comes next.
                              if (token.expired() || !wakeAt_ || *wakeAt_ != at) {
                                  return; // an old run's, or replaced by a sooner one
                              }
                              wakeAt_.reset();
                              if (Submitting) {
                                  Fill(true);
                              }
                          });
}

void SubmissionRun::Stop() {
    const bool wasSubmitting = Submitting;
    // Clearing Submitting first means that no Fill called from now on starts another worker.
    Submitting = false;
    *stopping_ = true;
    // Rows waiting for their site give up, told as a worker's end is.
    mainThread_.Post([this, token = std::weak_ptr<int>(wakeToken_)] {
        if (!token.expired()) {
            // The token check keeps a queued abandon from ending rows of a run started after this
            // Stop.
            AbandonWaits();
        }
    });
    // Rows held back by a host's pause alone have no worker to end the run.
    if (wasSubmitting && ActiveThreads == 0) {
        // wasSubmitting keeps a second Stop, or a Stop after the run ended, from calling Finish
        // again.
        Finish();
    }
}

std::vector<int> RowsToSubmitAgain(const SiteList& sites) {
    std::vector<int> rows;
    for (int row = 1; row <= sites.SiteCount(); ++row) {
        const std::string& status = sites.Cell(row, ColSubmission);
        // Pending, Submitting and Succeeded rows are left out. The match is on the exact status
        // text.
        if (status == StatusFailed || status == StatusNotSubmitted || status == StatusNeedsYou) {
            rows.push_back(row);
        }
    }
    return rows;
}

TPostThread* MakeSiteWorker(MainThreadQueue& mainThread, const RunInputs& inputs, int row,
                            const std::string& resultFile, const SiteToSubmit& site) {
    auto* worker =
        new TPostThread(mainThread, row, site.SubmitUrl, inputs.PadUrl, site.Parameters, resultFile,
                        site.Success, inputs.UseProxy, inputs.ProxyServer, inputs.ProxyPort,
                        inputs.ConnectTimeoutMs, inputs.TimeoutSeconds * 1000);
    worker->SiteUrl = site.SiteUrl;
    worker->FormUrl = site.Form.Form;
    worker->Confirm = site.Form.Confirm;
    worker->Assist = site.Form.Assist;
    worker->Pad = inputs.Pad;
    worker->Cookies = inputs.Cookies;
    // Only rows sent by mail get the mail entry and the account. Web rows leave both as the worker
    // sets them.
    if (site.Form.ByMail(site.SubmitUrl)) {
        worker->MailEntry = {site.Form.MailTo, site.Form.MailSubject, site.Form.MailBody,
                             site.Form.MailProblem};
        worker->Mail = inputs.Mail;
    }
    // The worker deletes itself after its OnTerminate handler has run. No one may keep the
    // returned pointer past that point.
    worker->FreeOnTerminate = true;
    return worker;
}

void SubmissionRun::StartWorker(std::size_t place) {
    const int row = order_[place];
    if (const int h = hostOf_[static_cast<std::size_t>(row)]; h >= 0) {
        // The host is marked busy here, and only here; a retry started by AskAgain goes through
        // LaunchWorker alone. The host therefore stays busy through a row's waits, until RowEnded
        // frees it.
        hosts_[static_cast<std::size_t>(h)].Busy = true;
    }
    SetStatus(row, StatusSubmitting);
    ++ActiveThreads;
    LaunchWorker(row);
}

void SubmissionRun::LaunchWorker(int row) {
    TPostThread* worker = MakeSiteWorker(
        mainThread_, inputs_, row, (inputs_.ResultsDir / (std::to_string(row) + ".html")).string(),
        {sites_.Cell(row, ColSubmitUrl), sites_.Cell(row, ColParameters),
         sites_.Cell(row, ColSuccess), sites_.FormOf(row), sites_.Cell(row, ColSite)});
    if (record_ != nullptr) {
        // The worker gets the record's copy path only when a record is kept.
        worker->RecordCopy = record_->PageCopy(row).string();
    }
    // The handler captures this, so the SubmissionRun must outlive every worker it launched.
    worker->OnTerminate = [this](TThread& sender) { PostThreadDone(sender); };
    worker->Resume();
}

// The checks run in a fixed order: success by mail, other success, needs a person, then failure.
// Each outcome raises exactly one counter.
const char* SubmissionRun::OutcomeOf(int row, const RowOutcome& worker, std::string& detail) {
    if (worker.Success && !worker.MailSentDetail.empty()) {
        ++SuccessCount;
        detail = worker.KeepError.empty()
                     ? worker.MailSentDetail
                     : worker.MailSentDetail +
                           " (the message could not be kept: " + worker.KeepError + ")";
        return StatusSucceeded;
    }
    if (worker.Success) {
        ++SuccessCount;
        detail = worker.KeepError.empty() ? "HTTP " + std::to_string(worker.StatusCode) + ", " +
                                                std::to_string(worker.AnswerBytes) + " bytes"
                                          : "The answer could not be kept: " + worker.KeepError;
        if (!worker.Note.empty()) {
            detail += " (" + worker.Note + ")";
        }
        return StatusSucceeded;
    }
    if (!worker.NeedsYou.empty()) {
        ++NeedsYouCount;
        detail = worker.KeepError.empty()
                     ? worker.NeedsYou
                     : worker.NeedsYou + " (the page could not be kept: " + worker.KeepError + ")";
        return StatusNeedsYou;
    }
    ++FailedCount;
    // An error with the site's words on its page (a 409's "Duplicate comment detected") says
    // them after it.
    const std::string error = worker.Error.empty() || worker.Refusal.empty()
                                  ? worker.Error
                                  : worker.Error + ": " + OneLine(worker.Refusal);
    // Only failures get an error text. Every other outcome leaves the error that Start cleared.
    errors_[static_cast<std::size_t>(row)] = error;
    // For example, an Error of "HTTP 409" with the refusal "Duplicate comment detected" becomes
    // that error joined by ": ". With neither an error nor a refusal, the detail is
    // DetailNoMarker.
    detail = !error.empty()           ? OneLine(error)
             : worker.Refusal.empty() ? std::string(DetailNoMarker)
                                      : "Not accepted: " + OneLine(worker.Refusal);
    if (worker.NothingKept) {
        // A row in notKept_ makes AnswerKept false, so Record names no result file for it.
        notKept_.insert(row);
    }
    return StatusFailed;
}

void SubmissionRun::PostThreadDone(TThread& sender) {
    // The cast holds because OnTerminate is set only by LaunchWorker, on a TPostThread. The
    // outcome is read here, before the worker frees itself.
    const auto& worker = static_cast<TPostThread&>(sender);
    RowEnded(worker.Row, worker.Outcome());
}

namespace {

// "12:03:10", the local time of `at`.
std::string ClockTime(std::chrono::system_clock::time_point at) {
    // localtime_r fills a caller-owned struct, so no shared static buffer is used. Sixteen bytes
    // hold the eight characters and the terminator.
    const std::time_t time = std::chrono::system_clock::to_time_t(at);
    std::tm local{};
    localtime_r(&time, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

} // namespace

bool SubmissionRun::AskAgain(int row, const RowOutcome& outcome, RowTries& tries) {
    if (!inputs_.WaitForSites) {
        return false;
    }
    std::chrono::system_clock::duration wait{};
    std::string note;
    // A failure before anything was sent is tried again ahead of any Retry-After. Retries 0 and 1
    // allow another try; at 2 the limit is reached.
    const bool retry = outcome.NothingSent && tries.Retries < MaxRetries;
    if (retry) {
        // The first retry waits 2 s and the second 8 s.
        wait = std::chrono::seconds(tries.Retries == 0 ? 2 : 8);
        note = "Retrying in " +
               std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait).count()) +
               " s (" + OneLine(outcome.Error) + ")";
    } else if (outcome.RetryAt && tries.Waits < MaxWaits) {
        // A RetryAt already in the past gives a wait of zero, not a negative one.
        wait = std::max(*outcome.RetryAt - std::chrono::system_clock::now(),
                        std::chrono::system_clock::duration{});
        // For example, after 7 minutes of waits a site that asks for 4 more gives 11 minutes,
        // which is over the 10-minute limit.
        if (tries.Waited + wait > MaxWaitPerRow) {
            return false; // longer than a run waits for one site: the answer stands as a failure
        }
        note = "Waiting (the site asked to wait until " + ClockTime(*outcome.RetryAt) + ")";
    } else {
        return false;
    }
    // While stopping, the wait is reported as taken but no timer is set. RowEnded then ends the
    // row as abandoned.
    if (*stopping_) {
        return true;
    }
    // The row shows that it waits, its status still "Submitting".
    details_[static_cast<std::size_t>(row)] = note;
    waitingRows_.insert(row);
    view_.StatusChanged(row);
    // Pending is what AbandonWaits clears. The timer below starts the row only while Pending is
    // still set.
    tries.Pending = true;
    const auto delay = std::chrono::ceil<std::chrono::milliseconds>(wait);
    mainThread_.PostAfter(delay, [this, token = std::weak_ptr<int>(wakeToken_), row, retry, wait] {
        if (token.expired()) {
            return; // an old run's
        }
        const auto it = tries_.find(row);
        // A missing entry or a cleared Pending means AbandonWaits has already ended this row.
        if (it == tries_.end() || !it->second.Pending || *stopping_) {
            return; // the run stopped: the row has ended
        }
        it->second.Pending = false;
        if (retry) {
            // Retries and Waits are counted only when a new attempt actually starts, so a wait
            // that was abandoned does not show in the row's detail.
            ++it->second.Retries;
        } else {
            ++it->second.Waits;
            it->second.Waited += wait;
        }
        // LaunchWorker alone is called, so ActiveThreads and the host's Busy flag stay as they
        // were during the wait.
        LaunchWorker(row);
    });
    return true;
}

void SubmissionRun::RowEnded(int row, const RowOutcome& outcome, bool abandoned) {
    // operator[] creates the row's entry on its first end. The entry is erased below once the row
    // is done.
    RowTries& tries = tries_[row];
    if (!abandoned && AskAgain(row, outcome, tries)) {
        // The copy flag of the last finished attempt is kept, because an abandoned row has no
        // outcome of its own to take it from.
        tries.Copied = outcome.RecordCopied;
        if (!*stopping_) {
            return;
        }
        abandoned = true; // the run stopped before the wait began
    }
    // tries is copied because it refers into tries_, which the next line erases.
    const RowTries done = tries;
    tries_.erase(row);
    --ActiveThreads;
    waitingRows_.erase(row);
    // The host is free for the next of its rows once its pause is over.
    if (const int h = hostOf_[static_cast<std::size_t>(row)]; h >= 0) {
        Host& host = hosts_[static_cast<std::size_t>(h)];
        host.Busy = false;
        // The host's pause starts now, whatever the outcome. StartNext holds the host's other rows
        // until Free has passed.
        host.Free = Clock::now() + inputs_.HostDelay;
    }
    auto& detail = details_[static_cast<std::size_t>(row)];
    const char* status = StatusNotSubmitted;
    // An abandoned row raises no counter and ends as "Not Submitted".
    if (abandoned) {
        detail = "Stopped while the site asked to wait";
    } else {
        status = OutcomeOf(row, outcome, detail);
    }
    // A row that waited or was tried again says so before its outcome; the status is set once
    // the detail is whole, so that a view tells the row's end once.
    if (done.Waits > 0 || done.Retries > 0) {
        std::string after;
        if (done.Waits > 0) {
            after = std::to_string(done.Waits) + (done.Waits == 1 ? " wait" : " waits");
        }
        if (done.Retries > 0) {
            after += (after.empty() ? "" : " and ") + std::to_string(done.Retries) +
                     (done.Retries == 1 ? " retry" : " retries");
        }
        // For example, 1 wait and 2 retries before a success gives "after 1 wait and 2 retries:
        // HTTP 200, 512 bytes".
        detail = "after " + after + ": " + detail;
    }
    SetStatus(row, status);
    Record(row, abandoned ? done.Copied : outcome.RecordCopied);
    ShowCounters();
    // Once the run is past the tenth row, the grid moves down one row for each row that ends,
    // following the work.
    if (NextRow > 10) {
        view_.LineDown();
    }
    Fill(true);
}

void SubmissionRun::AbandonWaits() {
    std::vector<int> rows;
    // Rows are collected first, because RowEnded erases from tries_ and would otherwise invalidate
    // this loop.
    for (auto& [row, tries] : tries_) {
        if (tries.Pending) {
            tries.Pending = false;
            rows.push_back(row);
        }
    }
    for (const int row : rows) {
        // An empty outcome is passed; with abandoned set, RowEnded never reads it.
        RowEnded(row, RowOutcome{}, true);
    }
}

void SubmissionRun::ForgetOutcomes() {
    // Emptied vectors are safe to read, because ErrorOf and DetailOf return an empty text for any
    // index beyond their size.
    errors_.clear();
    details_.clear();
    notKept_.clear();
    SuccessCount = 0;
    FailedCount = 0;
    NeedsYouCount = 0;
    // With no record, later Record calls for rows of this run add nothing.
    record_.reset();
}

bool SubmissionRun::CompletedByHand(int row, std::string_view page, const std::string& address) {
    // Rows are checked against RowCount and against the size of details_, because ForgetOutcomes
    // can empty details_ while the table keeps its rows.
    if (Running() || row < 1 || row >= sites_.RowCount() ||
        static_cast<std::size_t>(row) >= details_.size() ||
        sites_.Cell(row, ColSubmission) != StatusNeedsYou) {
        return false;
    }
    const std::filesystem::path file = inputs_.ResultsDir.empty()
                                           ? std::filesystem::path()
                                           : inputs_.ResultsDir / (std::to_string(row) + ".html");
    if (!file.empty()) {
        // The page is kept only when a results folder is set. A failure to keep it raises before
        // any counter or detail changes.
        KeepPage(file.string(), page, address);
    }
    const std::string& success = sites_.Cell(row, ColSuccess);
    auto& detail = details_[static_cast<std::size_t>(row)];
    errors_[static_cast<std::size_t>(row)].clear();
    // Without a success text the person who completed it says which text means accepted, as
    // for any row whose answer has none: the row waits for that.
    if (success.empty()) {
        // The status stays "Needs You" and the counters are not touched. JudgedByHand accepts the
        // row only while its detail is exactly this text.
        detail = NeedsSuccessText;
        Record(row);
        view_.StatusChanged(row);
        return true;
    }
    const bool accepted = ShowsSuccessText(page, "text/html; charset=utf-8", success);
    // The floor of zero covers counters that ForgetOutcomes reset while the row still read "Needs
    // You".
    NeedsYouCount = std::max(NeedsYouCount - 1, 0);
    if (accepted) {
        ++SuccessCount;
        detail = "Completed by hand, " + std::to_string(page.size()) + " bytes";
        SetStatus(row, StatusSucceeded);
    } else {
        ++FailedCount;
        const std::string reason = RefusalReason(page, "text/html; charset=utf-8");
        detail = reason.empty() ? std::string(DetailNoMarker) : "Not accepted: " + OneLine(reason);
        SetStatus(row, StatusFailed);
    }
    Record(row);
    ShowCounters();
    return true;
}

bool SubmissionRun::JudgedByHand(int row, const std::string& successText) {
    if (Running() || row < 1 || row >= sites_.RowCount() ||
        static_cast<std::size_t>(row) >= details_.size() ||
        sites_.Cell(row, ColSubmission) != StatusNeedsYou ||
        details_[static_cast<std::size_t>(row)] != NeedsSuccessText) {
        return false;
    }
    auto& detail = details_[static_cast<std::size_t>(row)];
    errors_[static_cast<std::size_t>(row)].clear();
    NeedsYouCount = std::max(NeedsYouCount - 1, 0);
    if (!successText.empty()) {
        ++SuccessCount;
        // The chosen text is written into the table, so the row's success text is set for later
        // checks of its answer.
        sites_.SetCell(row, ColSuccess, successText);
        detail = "Accepted: the success text was chosen from the answer";
        SetStatus(row, StatusSucceeded);
    } else {
        ++FailedCount;
        std::string reason;
        if (!inputs_.ResultsDir.empty()) {
            try {
                // The refusal is looked for in the answer kept for the row, read up to the size a
                // worker keeps. If reading throws, the detail falls back to the plain text.
                reason = RefusalReason(
                    ReadRegularFile(inputs_.ResultsDir / (std::to_string(row) + ".html"),
                                    TPostThread::MaxAnswerBytes),
                    "text/html");
            } catch (const std::exception&) {
                // the answer is gone: the refusal stands without the site's words
            }
        }
        detail = reason.empty() ? std::string("Not accepted (judged by hand)")
                                : "Not accepted: " + OneLine(reason);
        SetStatus(row, StatusFailed);
    }
    Record(row);
    ShowCounters();
    return true;
}

bool SubmissionRun::MarkedAccepted(const std::vector<int>& rows) {
    if (Running()) {
        return false;
    }
    // The vectors grow to the table's size, so rows are valid indexes even after ForgetOutcomes.
    details_.resize(std::max(details_.size(), static_cast<std::size_t>(sites_.RowCount())));
    errors_.resize(details_.size());
    for (int row : rows) {
        if (row < 1 || row >= sites_.RowCount()) {
            continue;
        }
        const std::string& status = sites_.Cell(row, ColSubmission);
        // Counters move by the row's previous status. For example, a failed row lowers Failed by
        // one and raises Success by one, while a row that already succeeded changes nothing.
        FailedCount -= status == StatusFailed ? 1 : 0;
        NeedsYouCount -= status == StatusNeedsYou ? 1 : 0;
        SuccessCount += status == StatusSucceeded ? 0 : 1;
        errors_[static_cast<std::size_t>(row)].clear();
        details_[static_cast<std::size_t>(row)] = DetailMarkedAccepted;
        notKept_.insert(row); // the record names no answer of its
        SetStatus(row, StatusSucceeded);
    }
    // The clamps keep counters within range when they were reset, or when a row is named twice.
    FailedCount = std::max(FailedCount, 0);
    NeedsYouCount = std::max(NeedsYouCount, 0);
    SuccessCount = std::min(SuccessCount, Total());
    ShowCounters();
    return true;
}

void SubmissionRun::ShowRecordedOutcomes(const std::map<int, RecordedOutcome>& outcomes) {
    details_.resize(std::max(details_.size(), static_cast<std::size_t>(sites_.RowCount())));
    errors_.resize(details_.size());
    for (const auto& [row, outcome] : outcomes) {
        // A recorded outcome is shown only if the row still holds the same site. Counters and
        // errors are left as they are.
        if (row < sites_.RowCount() && sites_.Cell(row, ColSite) == outcome.Site) {
            details_[static_cast<std::size_t>(row)] = outcome.Detail;
            sites_.SetCell(row, ColSubmission, outcome.Status);
            view_.StatusChanged(row);
        }
    }
}

void SubmissionRun::Record(int row, bool copied) {
    if (record_ == nullptr) {
        return;
    }
    try {
        // A row that was not sent has no answer of this run: an older one is not its record's.
        record_->Add(row, sites_.Cell(row, ColSite), sites_.Cell(row, ColSubmission),
                     AnswerKept(row) ? inputs_.ResultsDir / (std::to_string(row) + ".html")
                                     : std::filesystem::path(),
                     DetailOf(row), WallClock::now(), copied && AnswerKept(row));
    } catch (const std::exception& e) {
        recordError_ = e.what();
        // After the first failure the record is dropped and every later Record call returns at
        // once.
        record_.reset();
    }
}

void SubmissionRun::RecordUnfinished(const std::string& status) {
    if (record_ == nullptr) {
        return;
    }
    for (int row = 1; row < sites_.RowCount(); ++row) {
        // Rows waiting for their site still read "Submitting", so they are recorded here too.
        if (sites_.Cell(row, ColSubmission) == StatusSubmitting) {
            try {
                record_->Add(row, sites_.Cell(row, ColSite), status, {}, DetailOf(row));
            } catch (const std::exception& e) {
                recordError_ = e.what();
                // The first failure stops the loop but leaves record_ in place.
                return;
            }
        }
    }
}

void SubmissionRun::RemoveStalePartFiles(const std::filesystem::path& dir) {
    // An answer being written is "<row>.html.part" until it is whole; one left by a program that
    // was killed is of no use to anyone.
    std::error_code ec;
    // The error_code overloads never throw. A missing or unreadable folder ends the loop at once,
    // and a file that cannot be removed is passed over.
    for (auto it = std::filesystem::directory_iterator(dir, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Only regular files with that ending are removed, for example "12.html.part". "12.html"
        // is left alone.
        if (name.ends_with(".html.part") && it->is_regular_file(ec)) {
            std::filesystem::remove(it->path(), ec);
        }
    }
}

void SubmissionRun::PrepareResultsFolder(const std::filesystem::path& dir) {
    auto fail = [&](const std::string& reason) {
        throw ResultsFolderError("The results folder \"" + dir.string() +
                                 "\" cannot be written: " + reason);
    };
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        fail(ec.message());
    }
    // A page's worth of bytes, flushed to the disk: a full disk refuses it here.
    std::string probe = (dir / ".brevlon-write-test-XXXXXX").string();
    // mkstemp replaces the X's in place, so it needs the string's writable buffer. It also creates
    // a new file that no one else uses.
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) {
        fail(std::strerror(errno));
    }
    const std::string page(4096, ' ');
    std::size_t done = 0;
    ssize_t n = 0;
    // The loop writes again after short writes and stops at the first write that returns zero or
    // fails.
    while (done < page.size() && (n = ::write(fd, page.data() + done, page.size() - done)) > 0) {
        done += static_cast<std::size_t>(n);
    }
    const bool written = done == page.size() && ::fsync(fd) == 0;
    // A write of zero bytes is taken as a full disk. Otherwise errno comes from the failed write
    // or fsync, and it is read before close and unlink can change it.
    const int error = n == 0 ? ENOSPC : errno;
    ::close(fd);
    ::unlink(probe.c_str());
    // The probe file is closed and removed before this check, so it is gone whether or not the
    // folder fails.
    if (!written) {
        fail(std::strerror(error));
    }
}

const std::string& SubmissionRun::ErrorOf(int row) const {
    // An empty static string is returned for rows out of range, so the reference stays valid after
    // the call.
    static const std::string none;
    return row >= 0 && static_cast<std::size_t>(row) < errors_.size()
               ? errors_[static_cast<std::size_t>(row)]
               : none;
}

const std::string& SubmissionRun::DetailOf(int row) const {
    static const std::string none;
    return row >= 0 && static_cast<std::size_t>(row) < details_.size()
               ? details_[static_cast<std::size_t>(row)]
               : none;
}

void SubmissionRun::Finish() {
    // Rows that never started get "Not Submitted" and a record line, so every row of the run ends
    // with a final status.
    for (const std::size_t place : waiting_) {
        SetStatus(order_[place], StatusNotSubmitted);
        Record(order_[place]);
    }
    waiting_.clear();
    NextRow = sites_.RowCount();
    // Clearing wakeAt_ makes any timer still queued by Fill do nothing when it fires.
    wakeAt_.reset();
    Submitting = false;
    view_.SetRunning(false);
    view_.SetResultButtonsEnabled(true);
    view_.PlayEndSound();
}

} // namespace brevlon
