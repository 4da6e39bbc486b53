// The proxy test's wait and the PAD address check on libcurl.
#include "checks/ConnectionChecks.h"

#include "BuildSettings.h"
#include "checks/TestProxyThread.h"
#include "http/ParameterEncoding.h"
#include "http/TlsContext.h"
#include "mail/SiteMail.h"
#include "pad/PadFile.h"
#include "text/Integer.h"
#include "text/Text.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace brevlon {

ProxyTest::ProxyTest(MainThreadQueue& mainThread, std::string testPage)
    : mainThread_(mainThread)
    , testPage_(std::move(testPage)) {}

// An empty port counts as a proxy that does not work, and no thread is started. Otherwise the test
// runs on its own thread while WaitUntil keeps the main queue serving until ProxyTestDone clears
// TestingProxy or *cancel turns true.
void ProxyTest::TestProxy(std::string_view server, std::string_view port,
                          const std::atomic<bool>* cancel) {
    if (port.empty()) {
        ProxyWorking = false;
        return;
    }
    TestingProxy = true;
    auto* thread =
        new TTestProxyThread(mainThread_, std::string(server), StrToInt(port), testPage_);
    thread->OnTerminate = [this](TThread& sender) { ProxyTestDone(sender); };
    thread->FreeOnTerminate = true;
    thread->Resume();
    mainThread_.WaitUntil([this, cancel] { return !TestingProxy || (cancel && *cancel); });
    if (TestingProxy) {
        ProxyWorking = false; // cancelled: the thread reports later, to no one waiting
    }
}

// Runs through OnTerminate when the test thread ends; clearing TestingProxy is what ends the wait
// in TestProxy.
void ProxyTest::ProxyTestDone(TThread& sender) {
    ProxyWorking = static_cast<TTestProxyThread&>(sender).Working;
    TestingProxy = false;
}

std::string PadCheckAgent() {
    // A build without a maker's site sends no placeholder address in the sites' logs.
    return MakerWebSite.empty() ? std::string("Oskavel Brevlon")
                                : "Oskavel Brevlon - " + std::string(MakerWebSite);
}

namespace {

// Why libcurl cannot be used, empty when it can: it is started once, for the whole program.
const std::string& CurlError() {
    // A function-local static: curl_global_init runs once, on first use, even when called from
    // several threads. A failure is kept and never retried.
    static const std::string error =
        curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK ? "" : "libcurl could not be started";
    return error;
}

struct CurlFree {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// What the header callback learnt of the current answer.
struct Head {
    long Status = 0;
    std::string StatusLine;      // the last status line, without its line end
    std::string Location;        // trimmed, as sent
    bool Done = false;           // the final (non-1xx) answer's head arrived whole
    std::string* Body = nullptr; // where a 200 answer's body goes, when it is wanted
    bool Capped = false;         // the body reached its cap and reading stopped
};

// Only the status matters unless the body is wanted: the transfer stops when the final
// answer's head has arrived, so a large or endless body is never read.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    // libcurl calls this once per header line, for every answer on the way, including 1xx interim
    // answers.
    auto& head = *static_cast<Head*>(user);
    const std::string_view line(data, size * count);
    // A status line starts a new answer: "HTTP/1.1 404 Not Found\r\n" gives Status 404 and
    // StatusLine "HTTP/1.1 404 Not Found". A line with no number leaves 0. Location is cleared so
    // an earlier answer's redirect is not carried over.
    if (line.starts_with("HTTP/")) {
        const std::size_t space = line.find(' ');
        long status = 0;
        if (space != std::string_view::npos) {
            std::from_chars(line.data() + space + 1, line.data() + line.size(), status);
        }
        head.Status = status;
        head.StatusLine = TrimBlanks(line);
        while (!head.StatusLine.empty() &&
               (head.StatusLine.back() == '\r' || head.StatusLine.back() == '\n')) {
            head.StatusLine.pop_back();
        }
        head.Location.clear();
    } else if (line.size() > 9 && LowerAscii(line.substr(0, 9)) == "location:") {
        head.Location = TrimBlanks(line.substr(9));
        while (!head.Location.empty() &&
               (head.Location.back() == '\r' || head.Location.back() == '\n')) {
            head.Location.pop_back();
        }
    } else if ((line == "\r\n" || line == "\n") && head.Status >= 200) {
        head.Done = true;
        return head.Body != nullptr && head.Status == 200 ? size * count : 0;
    }
    return size * count;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& head = *static_cast<Head*>(user);
    // Returning 0 stops the transfer: either the body is not wanted, or the answer is not 200.
    if (head.Body == nullptr || head.Status != 200) {
        return 0;
    }
    // At most MaxPadBytes + 1 bytes are kept, so going one byte past the cap is enough to detect
    // it. With a cap of 100, 90 bytes held and 20 arriving, room is 11, the body reaches 101, and
    // Capped is set.
    const std::size_t room = MaxPadBytes + 1 - head.Body->size();
    head.Body->append(data, std::min(room, size * count));
    if (head.Body->size() > MaxPadBytes) {
        head.Capped = true;
        return 0; // a larger file is refused as such; the rest is not read
    }
    return size * count;
}

struct UrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// The redirect's target, a relative one resolved against the address that answered.
std::optional<std::string> Resolve(const std::string& base, const std::string& location) {
    // The base address is set first, then the location on the same handle, so libcurl resolves a
    // relative location against the base. Any failure gives nullopt.
    const std::unique_ptr<CURLU, UrlFree> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    char* text = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) {
        return std::nullopt;
    }
    std::string resolved(text);
    curl_free(text);
    return resolved;
}

// libcurl's TLS context gets the extra certificates the user trusts, so that the address check
// and the submissions trust the same sites.
CURLcode AddExtraCertificates(CURL*, void* sslContext, void* tls) {
    // Called with the OpenSSL context before each handshake; the user's extra certificates are
    // added to its store. CURLE_OK is returned either way.
    static_cast<const TlsContext*>(tls)->AddExtraCertificates(
        SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext)));
    return CURLE_OK;
}

// Ends a transfer whose check was cancelled.
int OnProgress(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A non-zero return makes libcurl abort the transfer under way as soon as the cancel flag is
    // set.
    return cancel != nullptr && *static_cast<const std::atomic<bool>*>(cancel) ? 1 : 0;
}

// 300 and 304 are not followed, so they end the check as answers other than 200.
bool IsRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What a failed transfer says to the user, in a sentence.
std::string TransferFailure(CURLcode result, const char* detail) {
    // detail is libcurl's error buffer: its text is used when the transfer wrote one, and
    // curl_easy_strerror's otherwise. An empty-buffer certificate failure gives "Its secure
    // connection failed: " plus libcurl's own text.
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return "Its host name does not resolve.";
    case CURLE_COULDNT_RESOLVE_PROXY:
        return "The proxy's host name does not resolve.";
    case CURLE_COULDNT_CONNECT:
        return "Its server could not be reached (the connection was refused or timed out).";
    case CURLE_OPERATION_TIMEDOUT:
        return "It did not answer in time.";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        return "Its secure connection failed: " +
               std::string(*detail != '\0' ? detail : curl_easy_strerror(result)) + ".";
    default:
        return "The request failed: " +
               std::string(*detail != '\0' ? detail : curl_easy_strerror(result)) + ".";
    }
}

} // namespace

// True only when the last answer, after redirects, is 200.
bool PadUrlExists(std::string_view address, std::string_view proxyServer, std::string_view port,
                  int connectMethod, const PadCheckOptions& options) {
    const auto why = [&options](std::string text) {
        if (options.Why != nullptr) {
            *options.Why = std::move(text);
        }
    };
    // Why is cleared first so an earlier reason never remains. The early returns for a connect
    // method other than 0 or 1, and for a failed curl_easy_init, leave it empty.
    why("");
    if (connectMethod != 0 && connectMethod != 1) {
        return false;
    }
    if (const std::string& error = CurlError(); !error.empty()) {
        why("The check cannot be made: " + error + ".");
        return false;
    }
    const std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl) {
        return false;
    }
    CURL* handle = curl.get();
    const std::string agent = PadCheckAgent();
    // Built every time but used only on hops that go through the proxy.
    const std::string proxy = "http://" + std::string(proxyServer) + ":" + std::string(port);
    Head head;
    // Keeps libcurl from using signals for its timeouts, since the check runs on a thread of its
    // own.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_COOKIEFILE, ""); // keep cookies across the redirects
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &head);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &head);
    // The proxy's own answer to CONNECT is kept out of OnHeader, so a tunnel's 200 is not taken
    // for the site's answer.
    curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (options.Cancel != nullptr) {
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, OnProgress);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, options.Cancel);
    }
    // The shared_ptr keeps the context alive for every hop; the callback is installed only when
    // there is an extra certificate file.
    const std::shared_ptr<TlsContext> tls = TlsContext::Shared();
    if (!tls->ExtraCaFile().empty()) {
        curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, AddExtraCertificates);
        curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, tls.get());
    }

    // The sites are sent the address as the encoder writes it; they fetch that.
    const std::string lower = LowerAscii(address.substr(0, 8));
    if (!lower.starts_with("http://") && !lower.starts_with("https://")) {
        why("It is not an http:// or https:// address.");
        return false;
    }
    std::string url;
    try {
        url = EncodeParameters(address);
    } catch (const EncodingError& e) {
        why(std::string(e.what()) + ".");
        return false;
    }
    // The buffer outlives every hop; it is emptied before each one so an earlier message is never
    // shown.
    char detail[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, detail);
    // One deadline covers every hop. With a 30 s timeout and a first hop of 12 s, the next hop
    // gets about 18000 ms.
    const auto deadline = std::chrono::steady_clock::now() + options.Timeout;
    // Redirects are followed here, one request per pass, so each hop chooses proxy and timeout
    // again. MaxRedirects 3 allows 4 requests; a fourth redirect ends the loop.
    for (int redirects = 0; redirects <= options.MaxRedirects; ++redirects) {
        // The proxy carries http addresses only; "" also keeps proxies named by the
        // environment out of a direct check.
        const bool viaProxy = connectMethod == 1 && LowerAscii(url).starts_with("http://");
        curl_easy_setopt(handle, CURLOPT_PROXY, viaProxy ? proxy.c_str() : "");
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            why("It did not answer in time.");
            return false;
        }
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        // Reset for each hop. The body is cleared as well, so only the final answer's bytes
        // remain.
        head = Head{};
        head.Body = options.Body;
        if (options.Body != nullptr) {
            options.Body->clear();
        }
        // Stopped on purpose after the head, or the body when it is wanted; judged by `head`.
        detail[0] = '\0';
        const CURLcode result = curl_easy_perform(handle);
        // OnHeader stopping the transfer leaves Done set even though perform reports an error;
        // Done still false means the connection or transfer itself failed.
        if (!head.Done) {
            why(TransferFailure(result, detail));
            return false;
        }
        if (!IsRedirect(head.Status)) {
            if (options.BodyError != nullptr) {
                // Whole when the transfer completed, or when it stopped at the cap; any other stop
                // (a timeout mid-body, say) is reported as libcurl's text.
                const bool whole = result == CURLE_OK || head.Capped;
                *options.BodyError = whole ? "" : curl_easy_strerror(result);
            }
            if (head.Status != 200) {
                // The reason is taken after the status line's first space: "HTTP/1.1 404 Not
                // Found" gives "It answered 404 Not Found."
                const std::size_t space = head.StatusLine.find(' ');
                why("It answered " +
                    (space == std::string::npos
                         ? std::to_string(head.Status)
                         : VisibleControls(head.StatusLine.substr(space + 1))) +
                    ".");
            }
            return head.Status == 200;
        }
        // A relative Location is resolved against the address that just answered; an empty or
        // unresolvable one ends the check.
        const auto next = Resolve(url, head.Location);
        if (head.Location.empty() || !next) {
            why("It answered " + std::to_string(head.Status) + " with no address to go on to.");
            return false;
        }
        url = *next;
    }
    why("It redirects more than " + std::to_string(options.MaxRedirects) + " times.");
    return false;
}

PadCheck FetchedPad::Check(std::string_view address) const {
    // A download that did not arrive whole becomes one Error finding instead of a check of a
    // partial file.
    if (!Error.empty()) {
        PadCheck check;
        check.Findings.push_back(
            {PadLevel::Error, "", "the PAD file did not arrive whole (" + Error + ")"});
        return check;
    }
    return CheckPadFile(Text, address);
}

FetchedPad::Program FetchedPad::NamedProgram() const {
    if (!Error.empty()) {
        return {};
    }
    static const std::vector<std::string> paths{"Program_Info/Program_Name",
                                                "Program_Info/Program_Version"};
    auto values = ReadPadValues(Text, paths);
    return {std::move(values[paths[0]]), std::move(values[paths[1]])};
}

// Row 0 is not read. Rows sent by mail add their subject and body as templates. If any row does,
// one more template names the program's name, version and contact email, so those fields are read
// as well.
std::vector<std::string> PlaceholderTemplates(const SiteList& sites) {
    std::vector<std::string> templates;
    bool mail = false;
    for (int row = 1; row < sites.RowCount(); ++row) {
        templates.push_back(sites.Cell(row, ColParameters));
        const SiteForm& form = sites.FormOf(row);
        if (form.ByMail(sites.Cell(row, ColSubmitUrl))) {
            templates.push_back(form.MailSubject);
            templates.push_back(form.MailBody);
            mail = true;
        }
    }
    if (mail) {
        templates.push_back(std::string("<%pad:") + PadProgramName +
                            "%><%pad:" + PadProgramVersion + "%><%pad:" + PadContactEmail + "%>");
    }
    return templates;
}

bool UsesPadFields(const SiteList& sites) {
    for (const std::string& text : PlaceholderTemplates(sites)) {
        if (UsesPadFields(text)) {
            return true;
        }
    }
    return false;
}

std::shared_ptr<const PadValues> PadValuesFor(const SiteList& sites, const std::string& padUrl,
                                              const FetchedPad& fetched) {
    return PadValuesFor(PlaceholderTemplates(sites), padUrl, fetched);
}

// The paths of every template are gathered, sorted and made unique so each field is read once;
// null when no template names any. A failed or empty fetch sets Unavailable instead of Fields.
std::shared_ptr<const PadValues> PadValuesFor(const std::vector<std::string>& templates,
                                              const std::string& padUrl,
                                              const FetchedPad& fetched) {
    std::vector<std::string> paths;
    for (const std::string& parameters : templates) {
        for (std::string& path : PlaceholderPaths(parameters)) {
            paths.push_back(std::move(path));
        }
    }
    if (paths.empty()) {
        return nullptr;
    }
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    auto values = std::make_shared<PadValues>();
    values->PadUrl = padUrl;
    if (!fetched.Error.empty()) {
        values->Unavailable = "the PAD file did not arrive whole: " + fetched.Error;
    } else if (fetched.Text.empty()) {
        values->Unavailable = "the PAD file could not be fetched";
    } else {
        values->Fields = ReadPadValues(fetched.Text, paths);
    }
    return values;
}

// The steps run in order: proxy test (direct runs skip it), sample address, address check. The
// first that fails is returned. A cancel is returned as a failure with empty texts.
std::optional<CheckFailure> CheckBeforeRun(ProxyTest& proxy, const std::string& padUrl,
                                           const std::string& proxyServer, const std::string& port,
                                           int connectMethod, const PadCheckOptions& options,
                                           bool checkAddress) {
    auto cancelled = [&] { return options.Cancel != nullptr && *options.Cancel; };
    if (connectMethod == 1) {
        proxy.TestProxy(proxyServer, port, options.Cancel);
        if (cancelled()) {
            return CheckFailure{"", "", true};
        }
        if (!proxy.ProxyWorking) {
            return CheckFailure{"Proxy server doesn't seem to working, is incorect or you are not "
                                "connected to the internet!",
                                "Proxy error"};
        }
    }
    if (padUrl == SamplePadUrl) {
        return CheckFailure{"Please enter a valid padurl, '" + std::string(SamplePadUrl) +
                                "' is only a sample",
                            "Invalid Padurl"};
    }
    if (!checkAddress) {
        return std::nullopt;
    }
    // On a thread of its own, so that the window keeps painting for the up to 30 s it takes.
    std::atomic<bool> done = false;
    bool exists = false;
    std::string why;
    // A copy of the options, with Why pointed at a local, so the caller's options are never
    // written to.
    PadCheckOptions asked = options;
    asked.Why = &why;
    std::thread check([&] {
        exists = PadUrlExists(padUrl, proxyServer, port, connectMethod, asked);
        done = true;
    });
    // The main queue keeps serving until the worker sets done. The join then returns at once, and
    // the locals the thread captured by reference stay valid until it does.
    proxy.MainThread().WaitUntil([&] { return done.load(); });
    check.join();
    // Cancellation is tested after the join, so a cancelled check is reported as cancelled, not as
    // a missing address.
    if (cancelled()) {
        return CheckFailure{"", "", true};
    }
    if (!exists) {
        // What the address answered is said beside the box's words, never in them.
        return CheckFailure{
            "The Padurl doesn't seem to exist or you are not connected to the internet!",
            "Invalid Padurl", false, why};
    }
    return std::nullopt;
}

} // namespace brevlon
