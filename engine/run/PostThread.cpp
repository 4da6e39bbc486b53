// The submission worker: fill in, encode, post, look for the marker, keep the answer.
#include "run/PostThread.h"

#include "files/WriteFile.h"
#include "forms/ChoiceFit.h"
#include "forms/FormData.h"
#include "forms/HtmlPage.h"
#include "forms/SuccessMatch.h"
#include "http/EventLoop.h"
#include "http/HostKind.h"
#include "http/HttpError.h"
#include "http/ParameterEncoding.h"
#include "http/PublicSuffix.h"
#include "http/RetryAfter.h"
#include "http/SocketErrors.h"
#include "http/Url.h"
#include "text/Text.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>

namespace brevlon {

namespace net = boost::asio;
using net::awaitable;

namespace {

// Why a person must go on when an answer that lacks the success text holds a form with a
// captcha, or a login form, as some sites ask only after the post; empty when it holds none.
std::string AsksAfterSubmission(std::string_view answer, std::string_view contentType,
                                std::string_view address) {
    try {
        const HtmlPage page = ReadHtmlPage(answer, contentType, address);
        bool captcha = false;
        bool login = false;
        for (const HtmlForm& form : page.Forms) {
            login |= form.HasPassword;
            captcha |= form.HasCaptcha;
        }
        if (captcha) {
            return "The site asks for a captcha after the submission";
        }
        if (login) {
            return "The site asks for a login after the submission";
        }
    } catch (const PageError&) {
        // an answer that is no page asks for nothing
    }
    return {};
}

// The row's result file, written whole: a result file holds one whole page or none. Only the
// row's own worker writes it while the run goes on.
// With a record copy's name, the page takes that name too as it is kept.
class ResultWriter : public WholeFileWriter {
public:
    explicit ResultWriter(const std::string& path, const std::string& copy = {})
        : WholeFileWriter(path, Replace::Unlinking) {
        if (!copy.empty()) {
            AlsoAs(copy);
        }
    }
};

// Finds a marker in a stream of pieces, also when it straddles two of them.
class MarkerSearch {
public:
    explicit MarkerSearch(std::string_view marker)
        : marker_(marker) {}

    void Feed(std::string_view piece) {
        if (found_ || marker_.empty()) {
            return;
        }
        // Only the seam needs a copy: the end of what came before plus the start of this piece.
        const std::size_t keep = marker_.size() - 1;
        const std::string seam = tail_ + std::string(piece.substr(0, keep));
        if (seam.find(marker_) != std::string::npos || piece.find(marker_) != std::string::npos) {
            found_ = true;
            return;
        }
        if (piece.size() >= keep) {
            tail_.assign(piece.substr(piece.size() - keep));
        } else {
            tail_.append(piece);
            tail_.erase(0, tail_.size() > keep ? tail_.size() - keep : 0);
        }
    }

    bool Found() const { return found_; }

private:
    std::string marker_;
    std::string tail_; // the last marker length - 1 bytes seen
    bool found_ = false;
};

// The address beside a result file, written whole as the page is: a run's record may hold the
// old file under a second name, which must keep the old address. A failure leaves none.
void WriteAddressFile(const std::string& resultFile, const std::string& address,
                      const std::string& copy = {}) {
    const std::string path = AddressFileOf(resultFile);
    try {
        ResultWriter out(path, copy.empty() ? copy : AddressFileOf(copy));
        out.Write(address + '\n');
        out.Commit();
    } catch (const std::exception&) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
}

void WriteErrorPage(const std::string& resultFile, std::string_view padUrl,
                    std::string_view message, const std::string& copy) {
    ResultWriter file(resultFile, copy);
    file.Write(ErrorPage(padUrl, message));
    file.Commit();
}

} // namespace

std::string ReplacePadUrl(std::string_view parameters, std::string_view padUrl) {
    static constexpr std::string_view placeholder = "<%padurl%>";
    std::string out(parameters);
    const std::size_t at = out.find(placeholder);
    if (at == std::string::npos) {
        return std::string(padUrl) + out;
    }
    out.replace(at, placeholder.size(), padUrl);
    return out;
}

std::string ErrorPage(std::string_view padUrl, std::string_view message) {
    // The address and the message may hold a site's words: they are shown, never run.
    std::string page = "<html><head><title>Error</title></head><body><B>Failed submitting \"";
    page.append(HtmlEscaped(padUrl));
    page.append("\" Error message:");
    page.append(HtmlEscaped(message));
    page.append("</B></body></html>");
    return page;
}

TPostThread::TPostThread(MainThreadQueue& mainThread, int row, std::string submitUrl,
                         std::string padUrl, std::string parameters, std::string resultFile,
                         std::string successText, bool useProxy, std::string proxyServer,
                         int proxyPort, int connectTimeout, int readTimeout)
    : TThread(mainThread)
    , Row(row)
    , UseProxy(useProxy)
    , ProxyPort(proxyPort)
    , ConnectTimeout(connectTimeout)
    , ReadTimeout(readTimeout)
    , ProxyServer(std::move(proxyServer))
    , Parameters(std::move(parameters))
    , PadUrl(std::move(padUrl))
    , SubmitUrl(std::move(submitUrl))
    , ResultFile(std::move(resultFile))
    , SuccessText(std::move(successText)) {
    // A submission waits for its sites through the network client alone, so it can share a
    // network thread with the others.
    SharesNetworkThread = true;
}

namespace {

// A failure that is only its message.
Failure PlainFailure(std::string message) {
    Failure failure;
    failure.Message = std::move(message);
    return failure;
}

} // namespace

Failure FailureOf(const std::exception_ptr& error) {
    Failure failure;
    try {
        std::rethrow_exception(error);
    } catch (const HttpStatusError& e) {
        failure.Message = e.what();
        failure.Status = e.Status;
        // The site's own words on the page of its refusal ("Duplicate comment detected").
        failure.Words = RefusalReason(e.Body, e.ContentType);
        // A 503 without Retry-After is a failure as any other; a 429 without one waits a
        // little.
        if (e.Status == 429 || e.Status == 503) {
            const auto now = std::chrono::system_clock::now();
            failure.RetryAt = RetryAfterTime(e.RetryAfter, now);
            if (!failure.RetryAt && e.Status == 429) {
                failure.RetryAt = now + std::chrono::seconds(5);
            }
        }
    } catch (const HttpError& e) {
        failure.Message = e.what();
        failure.NothingSent = e.NothingSent;
    } catch (const std::exception& e) {
        failure.Message = e.what();
    }
    return failure;
}

void TPostThread::Execute() {
    RunToEnd(ExecuteAsync());
}

awaitable<void> TPostThread::ExecuteAsync() {
    std::optional<std::string> escaped;
    try {
        co_await Attempt();
    } catch (const std::exception& e) {
        escaped = e.what();
    }
    if (escaped) {
        // Whatever went wrong, the row ends with this run's own page or none, never with an
        // earlier run's.
        Http.reset();
        co_await OnWorkPool([&] { Fail(std::move(*escaped)); });
    }
}

RowOutcome TPostThread::Outcome() const {
    RowOutcome outcome;
    outcome.Success = Success;
    outcome.Error = Error;
    outcome.KeepError = KeepError;
    outcome.NeedsYou = NeedsYou;
    outcome.Note = Note;
    outcome.Refusal = Refusal;
    outcome.ResultFile = ResultFile;
    outcome.FinalAddress = FinalAddress;
    outcome.StatusCode = StatusCode;
    outcome.AnswerBytes = AnswerBytes;
    outcome.NothingKept = NothingKept;
    outcome.RecordCopied = !RecordCopy.empty();
    outcome.MailSentDetail = MailSentDetail;
    outcome.NothingSent = nothingSent_;
    outcome.RetryAt = retryAt_;
    return outcome;
}

void TPostThread::NoteWaitAsked(const Failure& failure) {
    // Nothing of this attempt reached the site: it may be made again.
    nothingSent_ = failure.NothingSent;
    retryAt_ = failure.RetryAt;
}

void TPostThread::FailOn(const std::exception_ptr& failure, const std::string& prefix,
                         bool mayWait) {
    const Failure what = FailureOf(failure);
    Fail(prefix + what.Message);
    Refusal = what.Words;
    if (mayWait) {
        NoteWaitAsked(what);
    }
}

awaitable<void> TPostThread::Attempt() {
    // Every ending leaves a result file that describes this run's outcome for the row, so an
    // old page is never taken for this run's answer. Without a file name there is nowhere to
    // write it.
    if (ResultFile.empty()) {
        co_return;
    }
    if ((!MailEntry.To.empty() || !MailEntry.Problem.empty()) && SubmitUrl.empty() &&
        FormUrl.empty()) {
        co_await OnWorkPool([&] { SubmitByMail(); });
        co_return;
    }
    const char* missing = SubmitUrl.empty() && FormUrl.empty()
                              ? "Site entry has no submission address"
                          : Parameters.empty() ? "Site entry has no parameters"
                          : PadUrl.empty()     ? "No PAD address given"
                                               : nullptr;
    if (missing != nullptr) {
        co_await OnWorkPool([&] { Fail(missing); });
        co_return;
    }
    // Without a success text an answer cannot tell an acceptance: such an entry is not sent,
    // and no page is kept for it (an earlier run's stays, and is not this run's). An entry of a
    // form page is sent all the same: its first answer is where a person chooses the text.
    if (SuccessText.empty() && FormUrl.empty() && !Assist) {
        Error = NoSuccessTextDetail;
        NothingKept = true;
        co_return;
    }
    if (UseProxy && (ProxyServer.empty() || ProxyPort == 0)) {
        co_await OnWorkPool([&] { Fail("No proxy server or port given"); });
        co_return;
    }
    if (Assist) {
        co_await OnWorkPool([&] {
            HandToPerson("Marked for completing by hand",
                         "<html><head><title>Needs You</title></head><body><p>This site is "
                         "completed by hand: open it and submit the PAD address "
                         "yourself.</p></body></html>");
        });
        co_return;
    }
    if (!FormUrl.empty()) {
        co_await SubmitForm();
        co_return;
    }

    // The PAD address and the PAD fields are data: the template's own text is encoded as it
    // always was, and only the values put into it have their field delimiters encoded too.
    std::string body;
    std::optional<std::string> error;
    try {
        PadValues values;
        if (Pad != nullptr) {
            values = *Pad;
        }
        values.PadUrl = PadUrl;
        DataRanges data;
        std::string filled;
        if (Parameters.find("<%padurl%>") == std::string::npos) {
            filled = PadUrl + FillPlaceholders(Parameters, values, false, &data);
            for (auto& range : data) {
                range.first += PadUrl.size();
            }
            data.insert(data.begin(), {0, PadUrl.size()});
        } else {
            filled = FillPlaceholders(Parameters, values, false, &data);
        }
        body = EncodeParameters(filled, data);
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (error) {
        co_await OnWorkPool([&] { Fail(std::move(*error)); });
        co_return;
    }
    OpenClient();
    const Sender post = [&](const AsyncBodySink& sink) {
        return Http->AsyncPost(SubmitUrl, body, sink);
    };
    co_await Submit(post);
}

void TPostThread::SubmitByMail() {
    if (PadUrl.empty()) {
        Fail("No PAD address given");
        return;
    }
    PadValues values;
    if (Pad != nullptr) {
        values = *Pad;
    }
    values.PadUrl = PadUrl;
    const SiteMailSent sent = SendSiteMail(Mail.get(), MailEntry, values, ConnectTimeout,
                                           ReadTimeout * TotalTimeoutFactor);
    if (!sent.Sent) {
        nothingSent_ = sent.NothingSent;
        Fail(sent.Error);
        return;
    }
    Success = true;
    MailSentDetail = sent.Detail;
    try {
        KeepPage(ResultFile, sent.Page, "");
        std::error_code ignored;
        std::filesystem::remove(AddressFileOf(ResultFile), ignored); // the page has no address
    } catch (const std::exception& e) {
        KeepError = e.what();
    }
}

void TPostThread::OpenClient() {
    HttpOptions options;
    options.ConnectTimeout = std::chrono::milliseconds(ConnectTimeout);
    options.ReadTimeout = std::chrono::milliseconds(ReadTimeout);
    options.TotalTimeout = TotalTimeoutFactor * options.ReadTimeout;
    if (UseProxy) {
        options.ProxyServer = ProxyServer;
        options.ProxyPort = ProxyPort;
    }
    options.OwnHosts = EntryHosts();
    Http = std::make_unique<HttpClient>(options);
    if (Cookies == nullptr) {
        return;
    }
    // Only the cookies that can go to the entry's own sites: a browser's export of all its
    // cookies must not crowd out this site's login.
    const std::vector<std::string> sites = EntrySites();
    for (const StoredCookie& cookie : *Cookies) {
        if (std::any_of(sites.begin(), sites.end(), [&](const std::string& site) {
                return WithinDomain(cookie.Domain, site);
            })) {
            Http->Cookies().Put(cookie);
        }
    }
}

std::vector<std::string> TPostThread::EntryHosts() const {
    std::vector<std::string> hosts;
    for (const std::string* address : {&SiteUrl, &FormUrl, &SubmitUrl}) {
        try {
            hosts.push_back(LowerAscii(ParseUrl(*address).Host));
        } catch (const std::exception&) {
            // an address of the entry's that names no host
        }
    }
    return hosts;
}

std::vector<std::string> TPostThread::EntrySites() const {
    std::vector<std::string> sites = EntryHosts();
    for (std::string& host : sites) {
        host = RegistrableDomain(host);
    }
    return sites;
}

bool TPostThread::OnEntrysSite(std::string_view address) const {
    try {
        const std::string site = RegistrableDomain(ParseUrl(address).Host);
        const std::vector<std::string> own = EntrySites();
        return std::find(own.begin(), own.end(), site) != own.end();
    } catch (const std::exception&) {
        return false;
    }
}

void TPostThread::CheckFormHost(std::string_view address) const {
    const std::string host = LowerAscii(ParseUrl(address, true).Host);
    const std::vector<std::string> own = EntryHosts();
    if (LocalOrNumericHost(host) && std::find(own.begin(), own.end(), host) == own.end()) {
        throw std::runtime_error(
            "The form is sent to a local or numeric address that is not the site's (" + host + ")");
    }
}

awaitable<std::optional<std::string>> TPostThread::FetchPage(const std::string& address) {
    std::exception_ptr failure;
    try {
        const FormRequest request{"GET", address, "", ""};
        const std::string noReferer;
        co_return co_await AsyncSendForPage(*Http, request, noReferer,
                                            "The form page is larger than 8 MiB");
    } catch (...) {
        failure = std::current_exception();
    }
    Http.reset();
    co_await OnWorkPool([&] { FailOn(failure, "The form page could not be fetched: ", true); });
    co_return std::nullopt;
}

std::optional<FormRequest> TPostThread::FillForm(std::string_view bytes,
                                                 const std::string& contentType,
                                                 const std::string& pageAddress) {
    try {
        const HtmlPage page = ReadHtmlPage(bytes, contentType, pageAddress);
        const FormFields pairs = TemplatePairs(Parameters);
        std::string reason;
        const HtmlForm* form =
            ChooseForm(page, SubmitUrl, pairs.empty() ? "" : pairs.front().first, &reason, &Note);
        if (form == nullptr) {
            // A page with a password field but no form that fits is a login page; so is one
            // that says in words that it is for logged-in users.
            if (page.HasPassword) {
                FinalAddress = pageAddress;
                HandToPerson("The form asks for a login", bytes);
            } else if (SaysLoginNeeded(bytes, contentType)) {
                FinalAddress = pageAddress;
                HandToPerson("The site asks for a login", bytes);
            } else {
                Fail(reason);
            }
            return std::nullopt;
        }
        if (const auto person = NeedsPerson(*form)) {
            FinalAddress = pageAddress;
            HandToPerson(*person, bytes);
            return std::nullopt;
        }
        if (form->Action.empty()) {
            throw std::runtime_error("The form has no address to be sent to");
        }
        CheckFormHost(form->Action);
        PadValues values;
        if (Pad != nullptr) {
            values = *Pad;
        }
        values.PadUrl = PadUrl;
        return EncodeForm(*form, FilledDataSet(*form, pairs, values));
    } catch (const FitError& e) {
        // A site that does not take the program is refused; a choice for the author waits.
        if (e.Refused) {
            Fail(e.what());
        } else {
            FinalAddress = pageAddress;
            HandToPerson(e.what(), bytes);
        }
        return std::nullopt;
    } catch (const std::exception& e) {
        Fail(e.what());
        return std::nullopt;
    }
}

awaitable<void> TPostThread::SubmitForm() {
    OpenClient();
    const std::optional<std::string> bytes = co_await FetchPage(FormUrl);
    if (!bytes) {
        co_return;
    }
    // What the answer says that this page did not is why it refused, when it did; the page is
    // this function's, and so is the view of it.
    struct Forget {
        std::string_view& Page;
        ~Forget() { Page = {}; }
    } forget{formPage_ = *bytes};
    const std::string pageAddress = Http->FinalAddress();
    const std::string contentType = Http->ContentType();
    // Reading the page and filling its form in take the processor: the pool does it.
    const std::optional<FormRequest> request =
        co_await OnWorkPool([&] { return FillForm(*bytes, contentType, pageAddress); });
    if (!request) {
        Http.reset();
        co_return;
    }
    // Without a confirm button the first answer is the one judged.
    if (Confirm.empty()) {
        const Sender sendForm = [&](const AsyncBodySink& sink) {
            return Http->AsyncSendForm(request->Method, request->Address, request->Body,
                                       request->ContentType, pageAddress, sink);
        };
        co_await Submit(sendForm);
        co_return;
    }
    co_await SubmitAndConfirm(*request, pageAddress);
}

std::optional<FormRequest> TPostThread::ConfirmForm(std::string_view first,
                                                    const std::string& contentType,
                                                    const std::string& address) const {
    try {
        const HtmlPage answer = ReadHtmlPage(first, contentType, address);
        for (const HtmlForm& form : answer.Forms) {
            if (const auto button = FindButton(form, Confirm); button && !form.Action.empty()) {
                return EncodeForm(form, DataSet(form, button));
            }
        }
    } catch (const PageError&) {
        // An answer that cannot be read as a page holds no second form: it is judged itself.
    }
    return std::nullopt;
}

awaitable<void> TPostThread::SubmitAndConfirm(const FormRequest& request,
                                              const std::string& pageAddress) {
    std::string first;
    std::exception_ptr failure;
    try {
        first = co_await AsyncSendForPage(*Http, request, pageAddress,
                                          "The answer is larger than 8 MiB");
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        Http.reset();
        co_await OnWorkPool([&] { FailOn(failure, "", false); });
        co_return;
    }
    const std::string firstAddress = Http->FinalAddress();
    const std::string contentType = Http->ContentType();
    const std::optional<FormRequest> second =
        co_await OnWorkPool([&] { return ConfirmForm(first, contentType, firstAddress); });
    if (!second) {
        const Sender judgeFirst = [&](const AsyncBodySink& sink) { return sink(first); };
        co_await Submit(judgeFirst);
        co_return;
    }
    // A confirm form that leaves the site would hand the entry's values, cookies and address to
    // someone else, whose answer would then be judged as the site's.
    if (!OnEntrysSite(second->Address)) {
        std::string host = second->Address;
        try {
            host = ParseUrl(second->Address).Host;
        } catch (const std::exception&) {
        }
        Http.reset();
        co_await OnWorkPool(
            [&] { Fail("The confirmation form is sent to another site (" + host + ")"); });
        co_return;
    }
    co_await OnWorkPool([&] {
        // The first step's answer is kept beside the final one, only a help for reading what
        // happened: the final answer is what counts.
        try {
            ResultWriter step(
                std::filesystem::path(ResultFile).replace_extension(".step1.html").string());
            step.Write(first);
            step.Commit();
        } catch (const std::exception&) {
        }
    });
    const Sender sendSecond = [&](const AsyncBodySink& sink) {
        return Http->AsyncSendForm(second->Method, second->Address, second->Body,
                                   second->ContentType, firstAddress, sink);
    };
    co_await Submit(sendSecond);
}

void TPostThread::HandToPerson(std::string reason, std::string_view page) {
    NeedsYou = std::move(reason);
    DropAddresses();
    try {
        ResultWriter file(ResultFile, RecordCopy);
        file.Write(page);
        file.Commit();
        if (!FinalAddress.empty()) {
            KeepAddress();
        }
    } catch (const std::exception& e) {
        KeepError = e.what();
        DropEarlierAnswer();
    }
}

// What came of sending, for judging on the pool.
struct TPostThread::Sent {
    std::exception_ptr Failure; // the request's error, if any
    bool MarkerFound = false;
    std::uint64_t Size = 0;
    std::string Head;      // the start of the answer, for saying why it was refused
    std::string Unwritten; // the end of the answer, not yet in the file
    int Status = 0;
    std::string Address;
    std::string ContentType;
};

awaitable<void> TPostThread::Submit(const Sender& send) {
    // The outcome must have somewhere to go before the site is told anything: a submission
    // whose answer cannot be kept is not sent.
    std::optional<WholeFileWriter> file(std::in_place, ResultFile,
                                        WholeFileWriter::Replace::Unlinking);
    if (!RecordCopy.empty()) {
        file->AlsoAs(RecordCopy); // as a ResultWriter does
    }
    // Making the file is done here: it waits for no disk, and a trip to the pool and back
    // for it costs a fifth more CPU per submission. Writing it is the pool's.
    std::optional<std::string> unwritable;
    try {
        file->Open();
    } catch (const std::exception& e) {
        unwritable = e.what();
    }
    if (unwritable) {
        Http.reset();
        Error = std::move(*unwritable);
        co_await OnWorkPool([&] { DropEarlierAnswer(); });
        co_return;
    }
    Sent sent;
    MarkerSearch marker(SuccessText);
    const auto write = [&] {
        if (KeepError.empty()) {
            try {
                file->Write(sent.Unwritten);
            } catch (const std::exception& e) {
                KeepError = e.what();
            }
        }
        sent.Unwritten.clear();
    };
    try {
        // The success text is looked for as the answer streams, so that the outcome is known
        // even when the answer cannot be kept (the site has been posted to either way); the
        // file is written on the pool a batch at a time.
        const AsyncBodySink keep = [&](std::string_view piece) -> awaitable<void> {
            // The start of the answer, read as a page when the success text is not in its
            // bytes, and for saying why it was refused when it was. Sites say so near the top;
            // a text further on is found in the bytes only.
            static constexpr std::size_t ReasonBytes = 1024 * 1024;
            static constexpr std::size_t WriteBatch = 256 * 1024;
            sent.Size += piece.size();
            if (sent.Size > MaxAnswerBytes) {
                throw HttpError("Answer larger than 64 MiB; reading stopped");
            }
            marker.Feed(piece);
            if (sent.Head.size() < ReasonBytes) {
                sent.Head.append(piece.substr(0, ReasonBytes - sent.Head.size()));
            }
            if (KeepError.empty()) {
                sent.Unwritten.append(piece);
                if (sent.Unwritten.size() >= WriteBatch) {
                    co_await OnWorkPool(write);
                }
            }
        };
        co_await send(keep);
    } catch (...) {
        sent.Failure = std::current_exception();
    }
    sent.MarkerFound = marker.Found();
    sent.Status = Http->ResponseCode();
    sent.Address = Http->FinalAddress();
    sent.ContentType = Http->ContentType();
    Http.reset();
    co_await OnWorkPool([&] {
        write();
        KeepAnswer(sent, file);
    });
}

void TPostThread::KeepAnswer(const Sent& sent, std::optional<WholeFileWriter>& file) {
    std::optional<Failure> failure;
    if (sent.Failure) {
        failure = FailureOf(sent.Failure);
    } else {
        try {
            failure = Judge(sent, file);
        } catch (const std::exception& e) {
            failure = PlainFailure(e.what());
        }
    }
    file.reset(); // an unfinished page goes before the error page takes the name
    if (failure) {
        Success = false;
        Refusal = failure->Words;
        NoteWaitAsked(*failure);
        Fail(std::move(failure->Message));
    }
}

std::optional<Failure> TPostThread::Judge(const Sent& sent, std::optional<WholeFileWriter>& file) {
    // The bytes first; then the text as the page reads, which a text chosen from it (or typed
    // into the list) is: another charset, entities, blanks, wildcards.
    Success = sent.MarkerFound ||
              (!SuccessText.empty() && ShowsSuccessText(sent.Head, sent.ContentType, SuccessText));
    if (KeepError.empty()) {
        try {
            file->Commit();
        } catch (const std::exception& e) {
            KeepError = e.what();
        }
    }
    StatusCode = sent.Status;
    AnswerBytes = sent.Size;
    FinalAddress = sent.Address;
    if (!Success) {
        Refusal = formPage_.empty() ? RefusalReason(sent.Head, sent.ContentType)
                                    : RefusalReason(sent.Head, sent.ContentType, formPage_);
        NeedsYou = AsksAfterSubmission(sent.Head, sent.ContentType, FinalAddress);
        // An entry without a success text: a person reads the answer and says which text
        // means accepted, unless the site plainly refused (its form again).
        if (NeedsYou.empty() && SuccessText.empty() &&
            !FormShownAgain(sent.Head, sent.ContentType, FinalAddress)) {
            NeedsYou = NeedsSuccessText;
        }
    }
    if (KeepError.empty()) {
        KeepAddress();
    } else if (!Success) {
        return PlainFailure("The answer could not be kept: " + KeepError);
    } else {
        file.reset();
        DropEarlierAnswer();
    }
    return std::nullopt;
}

bool TPostThread::FormShownAgain(std::string_view answer, std::string_view contentType,
                                 const std::string& address) const {
    const FormFields pairs = TemplatePairs(Parameters);
    if (pairs.empty() || pairs.front().first.empty()) {
        return false;
    }
    try {
        const HtmlPage page = ReadHtmlPage(answer, contentType, address);
        for (const HtmlForm& form : page.Forms) {
            for (const FormControl& control : form.Controls) {
                if (control.Name == pairs.front().first) {
                    return true;
                }
            }
        }
    } catch (const PageError&) {
    }
    return false;
}

void TPostThread::KeepAddress() const {
    // Only a convenience for showing the page: the answer is kept whether or not this works.
    WriteAddressFile(ResultFile, FinalAddress, RecordCopy);
}

void KeepPage(const std::string& resultFile, std::string_view page, const std::string& address) {
    std::error_code ignored;
    std::filesystem::remove(AddressFileOf(resultFile), ignored);
    ResultWriter file(resultFile);
    file.Write(page);
    file.Commit();
    WriteAddressFile(resultFile, address);
}

std::string AddressFileOf(const std::string& resultFile) {
    return std::filesystem::path(resultFile).replace_extension(".url").string();
}

void TPostThread::Fail(std::string message) {
    Error = std::move(message);
    DropAddresses(); // an error page has none
    try {
        WriteErrorPage(ResultFile, PadUrl, Error, RecordCopy);
    } catch (const std::exception& e) {
        Error += " (the error page was not written either: " + std::string(e.what()) + ")";
        DropEarlierAnswer();
    }
}

void TPostThread::DropEarlierAnswer() const {
    // An earlier run's page must not stand as this run's answer.
    std::error_code ignored;
    std::filesystem::remove(ResultFile, ignored);
    if (!RecordCopy.empty()) {
        std::filesystem::remove(RecordCopy, ignored);
    }
    DropAddresses();
}

void TPostThread::DropAddresses() const {
    std::error_code ignored;
    std::filesystem::remove(AddressFileOf(ResultFile), ignored);
    if (!RecordCopy.empty()) {
        std::filesystem::remove(AddressFileOf(RecordCopy), ignored);
    }
}

} // namespace brevlon
