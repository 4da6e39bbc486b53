// The HTTP client that posts submission forms: it sends the exact bytes the download sites
// have always received and follows their redirects.
#pragma once

#include "http/CookieJar.h"
#include "http/HttpError.h"
#include "http/Url.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brevlon {

class TlsContext;

struct HttpOptions {
    // Limit for opening a TCP connection.
    std::chrono::milliseconds ConnectTimeout{17500};
    // Limit for each wait for incoming data.
    std::chrono::milliseconds ReadTimeout{30000};
    // Limit for reading (and dropping) the body of a redirect.
    std::chrono::milliseconds RedirectBodyTimeout{4000};
    // HTTP proxy; an empty server means a direct connection. https goes through it by CONNECT.
    std::string ProxyServer;
    int ProxyPort = 0;
    // Limit for the whole exchange, every request, redirect and wait included, so that a site
    // that trickles its answer cannot keep a worker for ever; zero: none.
    std::chrono::milliseconds TotalTimeout{0};
    // Answers handled per request: the last redirect allowed ends a submission with the error
    // "Too many redirects (15)", and a connection check with that redirect's status.
    int MaxRedirects = 15;
    // The entry's own hosts (lower case): a redirect repeats a POST to a host named by its
    // address or by a name of this machine (LocalOrNumericHost) only when it is one of these or
    // the host of the exchange's first request.
    std::vector<std::string> OwnHosts;
    // Interim (1xx) answers skipped before one request's answer; more is an error.
    int MaxInterimAnswers = 10;
    std::string ContentType = "application/x-www-form-urlencoded";
    std::string Accept = "text/html, */*";
    std::string UserAgent = "Mozilla/3.0 (compatible; Indy Library)";
    // Trust and sessions for https; none: the process's shared context.
    std::shared_ptr<TlsContext> Tls;
};

// Receives the final answer's body, piece by piece, as it arrives.
using BodySink = std::function<void(std::string_view piece)>;
// The same for a coroutine: the next read waits until it has taken the pieces that came.
using AsyncBodySink = std::function<boost::asio::awaitable<void>(std::string_view piece)>;

// One client per submission; not shared between threads. Errors are raised as HttpError with
// the text the user reads. Each request is a coroutine; called as a plain function it runs to
// its end on the calling thread's loop. A client keeps to one of the two roads.
class HttpClient {
public:
    explicit HttpClient(HttpOptions options);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Posts `body` to `url` as HTTP/1.0, follows redirects, and streams the final 2xx answer's
    // body into `sink`. Raises HttpError for any other outcome. A POST goes to each address at
    // most once: a 301, 302 or 303 goes on as a GET; any other redirect repeats the POST, but
    // one back to an address already posted to, or to a local or numeric host that is not the
    // entry's own (OwnHosts), ends the exchange with an error instead.
    void Post(std::string_view url, std::string_view body, const BodySink& sink);
    boost::asio::awaitable<void> AsyncPost(std::string_view url, std::string_view body,
                                           const AsyncBodySink& sink);

    // Fetches `url` with a plain HTTP/1.1 GET (Host, Accept, Accept-Encoding and User-Agent
    // only), follows redirects, and streams the final 2xx answer's body into `sink`. Returns
    // the final status: a 2xx, 304, or the last redirect's when the redirects ran out. Raises
    // HttpError for any other outcome.
    int Get(std::string_view url, const BodySink& sink);

    // A form's request, HTTP/1.0 as Post: `method` "GET" or "POST" (a GET sends no body), the
    // body's `contentType` (none for a GET) and a Referer header naming `referer` when it is
    // not empty. Follows redirects and streams the final 2xx answer's body into `sink`. An open
    // connection to the same server is used again.
    void SendForm(std::string_view method, std::string_view url, std::string_view body,
                  std::string_view contentType, std::string_view referer, const BodySink& sink);
    boost::asio::awaitable<void> AsyncSendForm(std::string_view method, std::string_view url,
                                               std::string_view body, std::string_view contentType,
                                               std::string_view referer, const AsyncBodySink& sink);

    const HttpOptions& Options() const { return options_; }

    // The cookies kept so far; they go with every request to the hosts they belong to. Filled
    // in before the first request, they are a logged-in user's cookies.
    CookieJar& Cookies() { return cookies_; }

    // The Content-Type of the last final answer, empty when it had none.
    const std::string& ContentType() const { return contentType_; }

    // Status code of the last answer read, 0 before any.
    int ResponseCode() const { return responseCode_; }
    // The address the last final answer came from (after its redirects), empty before any.
    const std::string& FinalAddress() const { return finalAddress_; }

    void Disconnect();

    // Opens a connection to `address`'s host as a request would go (through the proxy, with
    // TLS verified for https) and closes it again: nothing is sent to the site. Raises
    // HttpError as a request would.
    void Reach(std::string_view address);

private:
    struct Connection;

    enum class Method { Get, Post };
    // Form: the submission requests (HTTP/1.0, form headers). Probe: a bare HTTP/1.1 GET.
    enum class Style { Form, Probe };
    // The head of a form's request beyond the fixed one.
    struct Shape {
        std::string_view ContentType; // empty: no Content-Type line
        std::string_view Referer;     // empty: no Referer line
        bool FromPage = false;        // a form page's request: its address is a page's words
    };
    struct Answer {
        int Status = 0;
        std::string Location;   // trimmed "Location" value, when there is one
        bool Redirect = false;  // any 3xx but 304, and any answer with a Location
        bool KeepAlive = false; // the connection may carry the next request
    };

    // Runs `operation` to its end on the calling thread's loop.
    template <class T>
    T RunHere(boost::asio::awaitable<T> operation);

    boost::asio::awaitable<void> Connect(const Url& url);
    // "The site did not finish answering within <total time-out> s".
    std::string DeadlineMessage() const;
    // Asks the proxy for a tunnel to `url`'s host and port.
    boost::asio::awaitable<void> OpenTunnel(const Url& url);
    // TLS over the open connection, verified for `url`'s host.
    boost::asio::awaitable<void> Handshake(const Url& url);
    // True when `url` goes to the proxy as an absolute address (plain http through a proxy).
    bool ProxyForm(const Url& url) const;
    // Writes a request (`post`: a POST's) on the open connection.
    boost::asio::awaitable<void> Send(const std::string& request, bool post);
    // Reads one answer (skipping 100s); the body of a final 2xx answer goes to `finalSink`.
    boost::asio::awaitable<Answer> ReadAnswer(const Url& url, const AsyncBodySink& finalSink,
                                              Style style);
    // Sends the request, follows redirects, and leaves the final status in responseCode_.
    boost::asio::awaitable<void> Exchange(Style style, Method method, std::string_view address,
                                          std::string_view body, const Shape& shape,
                                          const AsyncBodySink& sink);
    // Raises HttpError when a redirect would repeat a POST to `next`: an address in `postedTo`,
    // or a local or numeric host that is neither `firstHost` nor one of the entry's own.
    void CheckRepeatedPost(const Url& next, const std::vector<std::string>& postedTo,
                           const std::string& firstHost) const;
    std::string BuildRequest(Method method, const Url& url, std::string_view body,
                             const Shape& shape) const;
    std::string BuildProbeRequest(const Url& url) const;
    std::string EndOfHead(const Url& url) const;

    // Connection::Deadline of every connection of the current exchange.
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();

    HttpOptions options_;
    // The loop of a caller that is no coroutine, for its connections; null on a network thread.
    std::shared_ptr<boost::asio::io_context> loop_;
    std::unique_ptr<Connection> connection_;
    CookieJar cookies_;
    int responseCode_ = 0;
    std::string finalAddress_;
    std::string contentType_;
    // Some byte of a POST has been written: from then on no failure is safe to do over.
    bool postWritten_ = false;
};

} // namespace brevlon
