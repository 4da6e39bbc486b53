// A local HTTP server that plays many download sites on one loopback port, for tests,
// benchmarks and demonstrations. It records every request exactly as it arrived.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace brevlon {

// The sites, chosen by path (an optional "/site/<n>" prefix is ignored, so that every site of
// a list can have an address of its own):
//   /accept            200, page with the marker "Thank you for your submission"
//   /reject            200, page without it
//   /redirect/302, /redirect/303, /redirect/307   redirect to /accept
//   /redirect/absolute 302 to http://127.0.0.1:<port>/accept
//   /goto/<code>?to=ADDRESS   redirect with that status code to ADDRESS (written as is)
//   /again/<code>      redirect with that status code to itself (query included)
//   /sub/relative      302 to "thanks.php" (relative to /sub/)
//   /sub/thanks.php    200 with the marker
//   /cookie/set        302 to /cookie/check, setting the cookie session=abc123
//   /cookie/set-secure?to=ADDRESS   302 to ADDRESS, setting session=abc123 marked Secure
//   /cookie/check      the marker only when the cookie came back
//   /keepalive         302 to /accept on a kept-alive connection
//   /reuse/until-close, /reuse/extra, /reuse/half-closed   a form (sent to /accept) on a
//                      connection said to be kept alive that cannot carry the next request: its
//                      body ends by closing, bytes follow it, or the server closes its side
//   /error/500, /error/404, /status/304   those statuses
//   /weird-status      "HTTP/1.1 503  Busy, try later " as the status line
//   /location-200      200 carrying a Location to /accept
//   /continue          100 Continue, then /accept's answer
//   /chunked           /accept's page in small chunks
//   /until-close       HTTP/1.0 answer without a length, ended by closing
//   /close-early       closes before answering
//   /reset             resets the connection
//   /stall-body        sends part of the body, then nothing
//   /trickle?ms=N      a body of one byte every N ms (200), never ending; with "&head=1" a
//                      header line that never ends
//   /continue-flood    "100 Continue" answers without end
//   /reset-mid-body    part of the body, then a reset
//   /bad-head/two-lengths, /bad-head/negative-length, /bad-head/no-colon, /bad-head/bare-cr,
//   /bad-chunk         broken heads and a broken chunked body
//   /folded-location   a 302 whose Location is folded onto a second line
//   /huge?mb=N         N MiB of filler, then the marker
//   /endless           a body that never ends
//   /loop              redirects to itself forever
//   /pad.xml           a PAD file (also at /my%20pad.xml, and by a 302 from /redirect-pad)
//   /bad-pad.xml       a PAD file the PAD check finds errors in
//   /                  a home page (so every "/site/<n>/" can be visited)
//   /form/token        a form with a one-time token tied to the session cookie it sets; its
//                      POST (/form/token/send) is refused when either is stale
//   /form/multipart    a multipart/form-data form
//   /form/fields       a form asking for the PAD address, program name, version and e-mail
//   /form/twostep      a form whose answer is a second, prefilled form to confirm
//   /form/action?to=ADDRESS   a form posted to ADDRESS (written as is)
//   /form/captcha      a form with a captcha picture; /form/captcha/answer?id=ID tells tests
//                      what the picture of challenge ID shows
//   /form/login        a login form (user "author", password "secret"); with the login
//                      cookie it sets, the submission form
// Any answer waits `Latency` first; "?delay=MS" sets it for one request. With Tls the same
// sites are served over https on a second port.
class SiteFarm {
public:
    struct Options {
        unsigned short Port = 0; // 0: the system picks one
        std::chrono::milliseconds Latency{0};
        // Threads serving the sites after Start: more than one, so that the handshakes of many
        // https clients do not queue behind each other on one core as they would not at real
        // sites.
        int Threads = 1;
        bool Tls = false;           // also serve https
        unsigned short TlsPort = 0; // 0: the system picks one
        // The server's certificate and key (PEM files); when empty a CA and a certificate for
        // 127.0.0.1 are made at start (see CaCertificate).
        std::string CertFile;
        std::string KeyFile;
    };

    struct Request {
        int Connection;   // requests on one connection share the number
        std::string Raw;  // request line, headers and body, as received
        bool Tls = false; // came over https
        std::chrono::steady_clock::time_point Received{}; // when the whole request was in
    };

    static constexpr const char* Marker = "Thank you for your submission";

    explicit SiteFarm(Options options);
    ~SiteFarm();
    SiteFarm(const SiteFarm&) = delete;
    SiteFarm& operator=(const SiteFarm&) = delete;

    // Serves on threads of its own until Stop or destruction.
    void Start();
    // Serves on the calling thread until Stop (from a signal handler's thread, for example).
    void Run();
    void Stop();

    unsigned short Port() const;
    // "http://127.0.0.1:<port>" + path
    std::string Url(std::string_view path) const;
    // "http://<host>:<port>" + path, for a site of its own on this machine: `host` is a name
    // below "localhost" ("site3.localhost"), which clients take to be 127.0.0.1 unasked.
    std::string Url(std::string_view path, std::string_view host) const;
    unsigned short TlsPort() const;
    // "https://127.0.0.1:<tls port>" + path
    std::string TlsUrl(std::string_view path) const;
    // "https://<host>:<tls port>" + path; the certificate names site1.localhost to
    // site64.localhost and every name one label below sites.localhost.
    std::string TlsUrl(std::string_view path, std::string_view host) const;
    // The name of the site numbered `n` among many: "s<n>.sites.localhost".
    static std::string SiteHost(int n);
    // The PEM certificate of the CA made at start (empty when certificate files were given):
    // what a client must trust to reach the https sites.
    const std::string& CaCertificate() const;

    std::vector<Request> Requests() const;
    void ClearRequests();
    // What the last captcha picture served shows, as a person would read it.
    std::string LastCaptchaAnswer() const;
    // The most requests that were being answered at one time.
    int MaxConcurrent() const { return maxConcurrent_; }

private:
    struct Impl;
    friend struct Impl;

    std::unique_ptr<Impl> impl_;
    std::vector<std::thread> threads_;
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    std::atomic<int> concurrent_{0};
    std::atomic<int> maxConcurrent_{0};
};

} // namespace brevlon
