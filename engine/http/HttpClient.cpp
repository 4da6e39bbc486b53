// The submission client on Boost.Beast: requests are written as exact bytes, answers are read
// with Beast's parser and streamed, each wait for data under its own deadline. Every step is a
// coroutine of Asio's; a caller that is none runs it to its end on its thread's loop.
#include "http/HttpClient.h"

#include "http/EventLoop.h"
#include "http/HostKind.h"
#include "http/SocketErrors.h"
#include "http/TlsContext.h"
#include "text/Text.h"

#include <boost/asio/error.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <poll.h>
#include <utility>
#include <vector>

namespace brevlon {

namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using net::awaitable;

namespace {

// A step's result, its error (if any) given back as a value rather than raised.
auto WithError(beast::error_code& ec) {
    return net::redirect_error(net::use_awaitable, ec);
}

// A Beast body that hands each piece of the body to a sink as it is parsed, so that an answer
// is never held whole in memory. Without a sink the body is read and dropped.
struct SinkBody {
    struct value_type {
        BodySink Sink;
    };

    class reader {
    public:
        template <bool isRequest, class Fields>
        reader(http::header<isRequest, Fields>&, value_type& body)
            : body_(body) {}

        void init(const boost::optional<std::uint64_t>&, beast::error_code& ec) { ec = {}; }

        template <class ConstBufferSequence>
        std::size_t put(const ConstBufferSequence& buffers, beast::error_code& ec) {
            ec = {};
            std::size_t total = 0;
            for (const auto buffer : beast::buffers_range_ref(buffers)) {
                if (body_.Sink) {
                    body_.Sink({static_cast<const char*>(buffer.data()), buffer.size()});
                }
                total += buffer.size();
            }
            return total;
        }

        void finish(beast::error_code& ec) { ec = {}; }

    private:
        value_type& body_;
    };
};

constexpr std::size_t ReadChunk = 64 * 1024;
constexpr std::size_t MaxHeaderBytes = 64 * 1024;
// A chunk's size line (with any extensions) is a few bytes; one longer than this is no answer.
constexpr std::size_t MaxChunkLineBytes = 4 * 1024;

bool HasKeepAlive(std::string_view value) {
    return LowerAscii(value).find("keep-alive") != std::string::npos;
}

// A connection that the other side refused or reset.
bool RefusedOrReset(const beast::error_code& ec) {
    return ec == net::error::connection_refused || ec == net::error::connection_reset;
}

bool SameHost(std::string_view a, std::string_view b) {
    return LowerAscii(a) == LowerAscii(b);
}

// http and https are spoken; a host with blanks or control bytes cannot be a host name and
// must not reach a request line or a Host header.
void CheckUrl(const Url& url) {
    if (!url.Secure() && LowerAscii(url.Scheme) != "http") {
        throw HttpError(UnknownProtocol);
    }
    const bool badHost =
        url.Host.empty() || std::any_of(url.Host.begin(), url.Host.end(), [](char c) {
            return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F;
        });
    if (badHost) {
        throw HttpError(SocketErrorMessage(net::error::host_not_found));
    }
}

using ResponseParser = http::response_parser<SinkBody>;
using Duration = std::chrono::steady_clock::duration;

// "The site sent an invalid answer: bad Content-Length", in the parser's words.
std::string InvalidAnswer(const beast::error_code& ec) {
    return "The site sent an invalid answer: " + ec.message();
}

[[noreturn]] void ThrowReadError(const beast::error_code& ec) {
    if (ec == beast::error::timeout) {
        throw HttpError(ReadTimedOut);
    }
    if (ec == net::error::eof) {
        throw HttpError(ClosedGracefully);
    }
    throw HttpError(SocketErrorMessage(ec));
}

} // namespace

// One connection to a site or a proxy, plain or TLS, with what has been read from it but not
// yet parsed. Each step of reading an answer sets the stream's deadline before every wait; the
// TLS layer runs over the TCP stream, so the same deadlines bound it.
struct HttpClient::Connection {
    Connection(const net::any_io_executor& executor, std::shared_ptr<net::io_context> loop)
        : Loop(std::move(loop))
        , Stream(executor) {}

    // The loop of a caller that is no coroutine (its thread's, shared by every connection the
    // thread opens), held while the socket lives, also when the connection is closed on
    // another thread; null on a network thread, whose loop lives as long as the process.
    std::shared_ptr<net::io_context> Loop;
    // When a wait's deadline passes, the stream closes the socket and the wait ends as a
    // time-out.
    beast::tcp_stream Stream;
    std::optional<net::ssl::stream<beast::tcp_stream&>> Tls;
    std::shared_ptr<TlsContext> TlsSettings; // kept for as long as Tls uses it
    std::string Peer;                        // "host:port" of the TLS peer, for its session
    beast::flat_buffer Buffer;
    // The end of the whole exchange: no wait goes past it.
    std::chrono::steady_clock::time_point Deadline = std::chrono::steady_clock::time_point::max();
    std::string DeadlineMessage;
    // What the connection leads to: a request may reuse it only for the same three.
    bool Secure = false;
    std::string Host;
    int Port = 0;

    tcp::socket& Socket() { return Stream.socket(); }
    bool Open() { return Socket().is_open(); }

    // Whether the next request may go on this connection: open, nothing of an answer left
    // unread, and the peer has neither sent more nor closed its side since.
    bool Idle() {
        if (!Open() || Buffer.size() != 0 ||
            (Tls.has_value() && SSL_pending(Tls->native_handle()) > 0)) {
            return false;
        }
        pollfd peer{Socket().native_handle(), POLLIN | POLLRDHUP, 0};
        return ::poll(&peer, 1, 0) == 0;
    }

    // Sets the stream's deadline for a wait of at most `limit`, cut short by the exchange's
    // deadline; returns true when that deadline is the one that applies.
    bool Expire(Duration limit) {
        const Duration left = Deadline - std::chrono::steady_clock::now();
        if (left <= Duration::zero()) {
            throw HttpError(DeadlineMessage);
        }
        Stream.expires_after(std::min(limit, left));
        return left <= limit;
    }

    // Raises the exchange's time-out when it ended the wait that gave `ec`.
    void CheckDeadline(const beast::error_code& ec, bool deadlineApplies) const {
        if (ec == beast::error::timeout && deadlineApplies) {
            throw HttpError(DeadlineMessage);
        }
    }

    // Waits at most `limit` for more data and appends it to Buffer.
    awaitable<beast::error_code> ReadMore(Duration limit) {
        const bool deadlineApplies = Expire(limit);
        beast::error_code result;
        const std::size_t got =
            Tls ? co_await Tls->async_read_some(Buffer.prepare(ReadChunk), WithError(result))
                : co_await Stream.async_read_some(Buffer.prepare(ReadChunk), WithError(result));
        Buffer.commit(got);
        CheckDeadline(result, deadlineApplies);
        // A site that closes a TLS connection without saying so has ended it all the same.
        if (result == net::ssl::error::stream_truncated) {
            result = net::error::eof;
        }
        co_return result;
    }

    // Writes `bytes`; `written` tells how many of them left before a failure.
    awaitable<beast::error_code> Write(const std::string& bytes, Duration limit,
                                       std::size_t& written) {
        const bool deadlineApplies = Expire(limit);
        beast::error_code result;
        written = Tls ? co_await net::async_write(*Tls, net::buffer(bytes), WithError(result))
                      : co_await net::async_write(Stream, net::buffer(bytes), WithError(result));
        CheckDeadline(result, deadlineApplies);
        co_return result;
    }

    // Keeps the TLS session for the next connection to the same site, then closes. The TLS
    // connection is not closed with a handshake of its own: the answer is complete or the
    // request has failed, and waiting for the site's goodbye would only cost time.
    void Close() {
        if (Tls) {
            SSL* ssl = Tls->native_handle();
            if (SSL_is_init_finished(ssl) == 1) {
                TlsSettings->KeepSession(Peer, SSL_get0_session(ssl));
                // Not a failed session: it may be resumed.
                SSL_set_shutdown(ssl, SSL_SENT_SHUTDOWN | SSL_RECEIVED_SHUTDOWN);
            }
        }
        beast::error_code ignored;
        Socket().shutdown(tcp::socket::shutdown_both, ignored);
        Socket().close(ignored);
    }

    // The answer's first line exactly as received, without its line end. It stays in Buffer
    // for the parser.
    awaitable<std::string> ReadStatusLine(Duration readTimeout) {
        for (;;) {
            const std::string_view data(static_cast<const char*>(Buffer.data().data()),
                                        Buffer.size());
            if (const std::size_t end = data.find('\n'); end != std::string_view::npos) {
                std::string line(data.substr(0, end));
                if (!line.empty() && line.back() == '\r') {
                    line.pop_back();
                }
                co_return line;
            }
            if (data.size() > MaxHeaderBytes) {
                throw HttpError(VisibleControls(data.substr(0, 256)));
            }
            if (const beast::error_code ec = co_await ReadMore(readTimeout)) {
                ThrowReadError(ec);
            }
        }
    }

    // Parses the answer's head. A status line that does not parse is reported as it came;
    // a broken header by the parser's reason.
    awaitable<void> ReadHeader(ResponseParser& parser, const std::string& statusLine,
                               Duration readTimeout) {
        parser.header_limit(MaxHeaderBytes);
        parser.body_limit(boost::none); // the caller's sink sets the limit that matters
        parser.eager(false);
        for (;;) {
            beast::error_code ec;
            Buffer.consume(parser.put(Buffer.data(), ec));
            if (parser.is_header_done()) {
                co_return;
            }
            if (ec && ec != http::error::need_more) {
                if (ec == http::error::bad_version || ec == http::error::bad_status ||
                    ec == http::error::bad_reason) {
                    throw HttpError(VisibleControls(statusLine));
                }
                throw HttpError(InvalidAnswer(ec));
            }
            if (const beast::error_code readEc = co_await ReadMore(readTimeout)) {
                ThrowReadError(readEc);
            }
        }
    }

    // Why the part of the answer that waits in Buffer for the rest of its line is too large; null
    // when it is not.
    const char* UnfinishedPieceTooLarge(const ResponseParser& parser) const {
        const std::string_view pending(static_cast<const char*>(Buffer.data().data()),
                                       Buffer.size());
        // (A chunk's size line is read together with the line end of the chunk before it.)
        std::string_view line = pending;
        if (line.starts_with("\r\n")) {
            line.remove_prefix(2);
        }
        if (parser.chunked() && line.size() > MaxChunkLineBytes &&
            line.substr(0, MaxChunkLineBytes).find('\n') == std::string_view::npos) {
            return "a chunk line longer than 4 KiB";
        }
        if (pending.size() > MaxHeaderBytes) {
            return "trailer fields larger than 64 KiB";
        }
        return nullptr;
    }

    // Reads the body through the parser's sink, or with `sink` into that, the pieces each read
    // brought at once; true when it arrived whole. With `dropBy` the body is not wanted:
    // reading stops at that time, and any failure only means the body (and so the connection)
    // is not complete.
    awaitable<bool> ReadBody(ResponseParser& parser, Duration readTimeout,
                             const std::chrono::steady_clock::time_point* dropBy,
                             const AsyncBodySink* sink = nullptr) {
        std::string pieces;
        if (sink != nullptr && *sink) {
            parser.get().body().Sink = [&pieces](std::string_view piece) { pieces.append(piece); };
        }
        parser.eager(true);
        while (!parser.is_done()) {
            beast::error_code ec;
            Buffer.consume(parser.put(Buffer.data(), ec));
            if (!pieces.empty()) {
                co_await (*sink)(pieces);
                pieces.clear();
            }
            if (parser.is_done()) {
                break;
            }
            if (ec && ec != http::error::need_more) {
                if (dropBy != nullptr) {
                    co_return false; // a broken body of a redirect only costs the connection
                }
                throw HttpError(InvalidAnswer(ec));
            }
            // What the parser could not take yet is one unfinished piece: a chunk's size line or
            // the trailer fields. Neither may grow without end.
            if (const char* why = UnfinishedPieceTooLarge(parser)) {
                if (dropBy != nullptr) {
                    co_return false;
                }
                throw HttpError(std::string("The site sent an invalid answer: ") + why);
            }
            Duration limit = readTimeout;
            if (dropBy != nullptr) {
                limit = std::min(limit, *dropBy - std::chrono::steady_clock::now());
                if (limit <= Duration::zero()) {
                    co_return false;
                }
            }
            const beast::error_code readEc = co_await ReadMore(limit);
            if (readEc == net::error::eof) {
                parser.put_eof(ec); // a body that runs until the server closes ends here
                if (!ec) {
                    co_return true;
                }
                if (dropBy != nullptr) {
                    co_return false;
                }
                throw HttpError(ClosedGracefully);
            }
            if (readEc) {
                if (dropBy != nullptr) {
                    co_return false;
                }
                ThrowReadError(readEc);
            }
        }
        co_return true; // also when the head said there is no body
    }
};

HttpClient::HttpClient(HttpOptions options)
    : options_(std::move(options)) {}

HttpClient::~HttpClient() {
    Disconnect();
}

std::string HttpClient::DeadlineMessage() const {
    return "The site did not finish answering within " +
           std::to_string(
               std::chrono::duration_cast<std::chrono::seconds>(options_.TotalTimeout).count()) +
           " s";
}

void HttpClient::Disconnect() {
    if (connection_ == nullptr) {
        return;
    }
    connection_->Close();
    connection_.reset();
}

bool HttpClient::ProxyForm(const Url& url) const {
    return !options_.ProxyServer.empty() && !url.Secure();
}

awaitable<void> HttpClient::Connect(const Url& url) {
    Disconnect();
    const bool viaProxy = !options_.ProxyServer.empty();
    const std::string& host = viaProxy ? options_.ProxyServer : url.Host;
    const int port = viaProxy ? options_.ProxyPort : url.Port;
    // A port outside the 16-bit range would otherwise wrap round to some other port.
    if (port < 1 || port > 65535) {
        throw HttpError(SocketErrorMessage({EADDRNOTAVAIL, boost::system::system_category()}));
    }
    auto connection = std::make_unique<Connection>(co_await net::this_coro::executor, loop_);
    connection->Deadline = deadline_;
    connection->DeadlineMessage = DeadlineMessage();

    beast::error_code ec;
    std::vector<tcp::endpoint> endpoints;
    if (LoopbackName(host)) {
        // "localhost" and the names below it are this machine's: no resolver is asked.
        endpoints = {{net::ip::address_v4::loopback(), static_cast<unsigned short>(port)},
                     {net::ip::address_v6::loopback(), static_cast<unsigned short>(port)}};
    } else {
        // The name is looked up on the loop's own resolver thread, so that the workers this
        // thread carries go on meanwhile.
        tcp::resolver resolver(connection->Stream.get_executor());
        const tcp::resolver::results_type found = co_await resolver.async_resolve(
            host, std::to_string(port), tcp::resolver::numeric_service, WithError(ec));
        if (ec) {
            // A name server that could not answer for a moment may answer the next time.
            throw HttpError(SocketErrorMessage(ec),
                            ec == net::error::host_not_found_try_again && !postWritten_);
        }
        endpoints.assign(found.begin(), found.end());
    }
    const bool deadlineApplies = connection->Expire(options_.ConnectTimeout);
    co_await connection->Stream.async_connect(endpoints, WithError(ec));
    connection->CheckDeadline(ec, deadlineApplies);
    if (ec == beast::error::timeout) {
        throw HttpError(ConnectTimedOut);
    }
    if (ec) {
        throw HttpError(SocketErrorMessage(ec), RefusedOrReset(ec) && !postWritten_);
    }
    // A TLS handshake's last flight and the request go out as two writes; waiting for the
    // first one's acknowledgement (Nagle) would cost a delayed-ACK time, 40 ms, per request.
    connection->Socket().set_option(tcp::no_delay(true), ec);
    connection->Secure = url.Secure();
    connection->Host = LowerAscii(url.Host);
    connection->Port = url.Port;
    connection_ = std::move(connection);
    if (url.Secure()) {
        if (viaProxy) {
            co_await OpenTunnel(url);
        }
        co_await Handshake(url);
    }
}

// "CONNECT host:port": the proxy's answer is read like a site's, under the same time-outs. After
// a 2xx the connection is the site's own, and TLS runs through it.
awaitable<void> HttpClient::OpenTunnel(const Url& url) {
    Connection& c = *connection_;
    std::string hostPort = url.Ipv6 ? "[" + url.Host + "]" : url.Host;
    hostPort += ":" + std::to_string(url.Port);
    const std::string request =
        "CONNECT " + hostPort + " HTTP/1.1\r\nHost: " + hostPort + "\r\n\r\n";
    co_await Send(request, false);
    const std::string statusLine = co_await c.ReadStatusLine(options_.ReadTimeout);
    ResponseParser parser;
    parser.skip(true); // an answer to CONNECT has no body
    co_await c.ReadHeader(parser, statusLine, options_.ReadTimeout);
    const unsigned status = parser.get().result_int();
    if (status == 407) {
        throw HttpError("The proxy wants a login (" + statusLine + ")");
    }
    if (status / 100 != 2) {
        throw HttpError(VisibleControls(statusLine));
    }
    c.Buffer.clear(); // a site says nothing before the client's hello
}

awaitable<void> HttpClient::Handshake(const Url& url) {
    Connection& c = *connection_;
    c.TlsSettings = options_.Tls ? options_.Tls : TlsContext::Shared();
    c.Tls.emplace(c.Stream, c.TlsSettings->Asio());
    c.Peer = c.Host + ":" + std::to_string(url.Port);
    SSL* ssl = c.Tls->native_handle();
    beast::error_code ec;
    const auto address = net::ip::make_address(url.Host, ec);
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    if (ec) {
        // The host name goes out as SNI and must be the certificate's (an address may not).
        SSL_set_tlsext_host_name(ssl, url.Host.c_str());
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        X509_VERIFY_PARAM_set1_host(param, url.Host.c_str(), url.Host.size());
    } else {
        X509_VERIFY_PARAM_set1_ip_asc(param, address.to_string().c_str());
    }
    if (SSL_SESSION* session = c.TlsSettings->Session(c.Peer)) {
        SSL_set_session(ssl, session);
        SSL_SESSION_free(session);
    }
    ec = {};
    const bool deadlineApplies = c.Expire(options_.ReadTimeout);
    co_await c.Tls->async_handshake(net::ssl::stream_base::client, WithError(ec));
    c.CheckDeadline(ec, deadlineApplies);
    if (ec == beast::error::timeout) {
        throw HttpError(ReadTimedOut);
    }
    if (ec) {
        throw HttpError(TlsErrorMessage(ec, SSL_get_verify_result(ssl)),
                        RefusedOrReset(ec) && !postWritten_);
    }
}

awaitable<void> HttpClient::Send(const std::string& request, bool post) {
    std::size_t written = 0;
    const beast::error_code ec =
        co_await connection_->Write(request, options_.ReadTimeout, written);
    // A POST's bytes that left may have reached the site, whatever happened next.
    postWritten_ = postWritten_ || (post && (written > 0 || !ec));
    if (ec) {
        // A connection the site reset before it took any byte of the request received nothing.
        if (written == 0 && (ec == net::error::connection_reset || ec == net::error::broken_pipe)) {
            throw HttpError(SocketErrorMessage(ec), !postWritten_);
        }
        ThrowReadError(ec);
    }
}

namespace {

// The Referer that browsers send by default (strict-origin-when-cross-origin): the page's whole
// address to its own origin, its origin alone to another, nothing from https to http.
std::string RefererTo(std::string_view page, const Url& to) {
    if (page.empty()) {
        return {};
    }
    Url from;
    try {
        from = ParseUrl(page);
    } catch (const HttpError&) {
        return {};
    }
    if (from.Secure() && !to.Secure()) {
        return {};
    }
    if (LowerAscii(from.Scheme) == LowerAscii(to.Scheme) && SameHost(from.Host, to.Host) &&
        from.Port == to.Port) {
        return std::string(page);
    }
    return LowerAscii(from.Scheme) + "://" + from.Authority() + "/";
}

} // namespace

// The request exactly as the sites have always received it: HTTP/1.0, these headers in this
// order, then the body bytes unchanged. HTTP/1.0 keeps old form handlers happy and lets us
// send a plain Content-Length without chunking.
std::string HttpClient::BuildRequest(Method method, const Url& url, std::string_view body,
                                     const Shape& shape) const {
    const bool viaProxy = ProxyForm(url);
    std::string request = method == Method::Post ? "POST " : "GET ";
    request += viaProxy ? url.Absolute() : url.Target;
    request += " HTTP/1.0\r\n";
    if (!viaProxy) {
        request += "Connection: keep-alive\r\n";
    }
    if (!shape.ContentType.empty()) {
        request += "Content-Type: ";
        request += shape.ContentType;
        request += "\r\n";
    }
    if (method == Method::Post) {
        request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    if (viaProxy) {
        request += "Proxy-Connection: keep-alive\r\n";
    }
    if (const std::string referer = RefererTo(shape.Referer, url); !referer.empty()) {
        request += "Referer: " + referer + "\r\n";
    }
    request += EndOfHead(url);
    if (method == Method::Post) {
        request += body;
    }
    return request;
}

// The bare GET that checks a connection: HTTP/1.1 with four headers and no Connection line,
// through the proxy when there is one.
std::string HttpClient::BuildProbeRequest(const Url& url) const {
    const bool viaProxy = ProxyForm(url);
    std::string request = "GET ";
    request += viaProxy ? url.Absolute() : url.Target;
    request += " HTTP/1.1\r\n";
    request += EndOfHead(url);
    return request;
}

// The header lines both kinds of request end with, and the empty line. The cookies are those
// kept for the host: a new client has none before its first answer, unless a logged-in user's
// were put in.
std::string HttpClient::EndOfHead(const Url& url) const {
    std::string lines = "Host: " + url.Authority() + "\r\n";
    lines += "Accept: " + options_.Accept + "\r\n";
    lines += "Accept-Encoding: identity\r\n";
    lines += "User-Agent: " + options_.UserAgent + "\r\n";
    if (const std::string cookies = cookies_.HeaderFor(url.Host, url.Target, url.Secure());
        !cookies.empty()) {
        lines += "Cookie: " + cookies + "\r\n";
    }
    return lines + "\r\n";
}

awaitable<HttpClient::Answer> HttpClient::ReadAnswer(const Url& url, const AsyncBodySink& finalSink,
                                                     Style style) {
    Connection& c = *connection_;
    for (int interim = 0;; ++interim) {
        // The status line is kept as received: it is the error message for unwanted answers.
        const std::string statusLine = co_await c.ReadStatusLine(options_.ReadTimeout);
        ResponseParser parser;
        co_await c.ReadHeader(parser, statusLine, options_.ReadTimeout);

        auto& response = parser.get();
        responseCode_ = static_cast<int>(response.result_int());
        for (const auto& field : response) {
            if (field.name() == http::field::set_cookie) {
                cookies_.Store(url.Host, field.value(), url.Target);
            }
        }
        // Every 1xx but 101 is an interim answer (100 Continue, 102 Processing, 103 Early
        // Hints): the final one follows.
        if (responseCode_ / 100 == 1 && responseCode_ != 101) {
            if (interim >= options_.MaxInterimAnswers) {
                throw HttpError(TooManyInterimAnswers);
            }
            continue;
        }

        Answer answer;
        answer.Status = responseCode_;
        const auto location = response.find(http::field::location);
        if (location != response.end()) {
            answer.Location = TrimBlanks(location->value());
        }
        answer.Redirect =
            location != response.end() || (answer.Status / 100 == 3 && answer.Status != 304);
        contentType_ = std::string(response[http::field::content_type]);
        // A connection check counts "not modified" as an answer; a submission does not.
        const bool wanted =
            answer.Status / 100 == 2 || (style == Style::Probe && answer.Status == 304);
        if (!answer.Redirect && !wanted) {
            // A form's or a page's refusal: the start of its page says why, read within the
            // time a redirect's body gets.
            std::string body;
            if (style == Style::Form) {
                static constexpr std::size_t BodyBytes = 256 * 1024;
                response.body().Sink = [&body](std::string_view piece) {
                    body.append(piece.substr(0, BodyBytes - std::min(BodyBytes, body.size())));
                };
                const auto dropBy = std::chrono::steady_clock::now() + options_.RedirectBodyTimeout;
                try {
                    co_await c.ReadBody(parser, options_.ReadTimeout, &dropBy);
                } catch (const HttpError&) {
                    // what came is all there is
                }
            }
            throw HttpStatusError(VisibleControls(statusLine), answer.Status, std::move(body),
                                  contentType_, std::string(response[http::field::retry_after]));
        }

        // A redirect's body is read and dropped within a time limit of its own; running out of
        // it only costs the connection.
        bool complete = false;
        if (answer.Redirect) {
            const auto dropBy = std::chrono::steady_clock::now() + options_.RedirectBodyTimeout;
            complete = co_await c.ReadBody(parser, options_.ReadTimeout, &dropBy);
        } else {
            complete = co_await c.ReadBody(parser, options_.ReadTimeout, nullptr, &finalSink);
        }
        // The requests are HTTP/1.0: the connection stays only when the answer says so in so
        // many words (an HTTP/1.1 answer without "Connection: close" does not count; proxies
        // drop the header and close).
        // A body that ended as the server closed leaves nothing to reuse, and bytes beyond the
        // answer would be read as the next one's.
        answer.KeepAlive = complete && c.Open() && !parser.need_eof() && c.Buffer.size() == 0 &&
                           (HasKeepAlive(response[http::field::connection]) ||
                            HasKeepAlive(response[http::field::proxy_connection]));
        co_return answer;
    }
}

namespace {

// A caller's sink as the exchange's, which takes each piece at once.
AsyncBodySink AtOnce(const BodySink& sink) {
    if (!sink) {
        return nullptr; // the body is read and dropped
    }
    return [&sink](std::string_view piece) -> awaitable<void> {
        sink(piece);
        co_return;
    };
}

} // namespace

template <class T>
T HttpClient::RunHere(awaitable<T> operation) {
    loop_ = ThreadLoop();
    return RunToEnd(std::move(operation));
}

void HttpClient::Post(std::string_view address, std::string_view body, const BodySink& sink) {
    const AsyncBodySink atOnce = AtOnce(sink);
    RunHere(AsyncPost(address, body, atOnce));
}

awaitable<void> HttpClient::AsyncPost(std::string_view address, std::string_view body,
                                      const AsyncBodySink& sink) {
    const Shape shape{options_.ContentType, {}};
    co_await Exchange(Style::Form, Method::Post, address, body, shape, sink);
}

int HttpClient::Get(std::string_view address, const BodySink& sink) {
    const AsyncBodySink atOnce = AtOnce(sink);
    const Shape shape;
    RunHere(Exchange(Style::Probe, Method::Get, address, {}, shape, atOnce));
    return responseCode_;
}

void HttpClient::SendForm(std::string_view method, std::string_view address, std::string_view body,
                          std::string_view contentType, std::string_view referer,
                          const BodySink& sink) {
    const AsyncBodySink atOnce = AtOnce(sink);
    RunHere(AsyncSendForm(method, address, body, contentType, referer, atOnce));
}

awaitable<void> HttpClient::AsyncSendForm(std::string_view method, std::string_view address,
                                          std::string_view body, std::string_view contentType,
                                          std::string_view referer, const AsyncBodySink& sink) {
    const Method kind = method == "POST" ? Method::Post : Method::Get;
    const Shape shape{kind == Method::Post ? contentType : std::string_view(), referer, true};
    co_await Exchange(Style::Form, kind, address, kind == Method::Post ? body : std::string_view(),
                      shape, sink);
}

void HttpClient::Reach(std::string_view address) {
    const Url url = ParseUrl(address, true);
    CheckUrl(url);
    deadline_ = options_.TotalTimeout > std::chrono::milliseconds::zero()
                    ? std::chrono::steady_clock::now() + options_.TotalTimeout
                    : std::chrono::steady_clock::time_point::max();
    RunHere(Connect(url));
    Disconnect();
}

awaitable<void> HttpClient::Exchange(Style style, Method method, std::string_view address,
                                     std::string_view body, const Shape& shape,
                                     const AsyncBodySink& sink) {
    Url url = ParseUrl(address, shape.FromPage);
    CheckUrl(url);
    finalAddress_.clear();
    contentType_.clear();
    deadline_ = options_.TotalTimeout > std::chrono::milliseconds::zero()
                    ? std::chrono::steady_clock::now() + options_.TotalTimeout
                    : std::chrono::steady_clock::time_point::max();
    if (connection_ != nullptr) {
        connection_->Deadline = deadline_;
    }
    // A connection left open by this client's last exchange carries the next request to the
    // same server: a form page and its submission go on one connection.
    bool reuse = connection_ != nullptr && connection_->Secure == url.Secure() &&
                 connection_->Host == LowerAscii(url.Host) && connection_->Port == url.Port;
    Shape current = shape;
    const std::string firstHost = LowerAscii(url.Host);
    std::vector<std::string> postedTo; // the addresses this exchange's POST went to
    for (int redirects = 0;;) {
        if (!reuse || connection_ == nullptr || !connection_->Idle()) {
            co_await Connect(url);
        }
        const std::string request = style == Style::Probe
                                        ? BuildProbeRequest(url)
                                        : BuildRequest(method, url, body, current);
        co_await Send(request, style != Style::Probe && method == Method::Post);
        if (style != Style::Probe && method == Method::Post) {
            postedTo.push_back(url.Absolute());
        }
        const Answer answer = co_await ReadAnswer(url, sink, style);
        const bool redirectsRunOut = answer.Redirect && ++redirects >= options_.MaxRedirects;
        if (!answer.Redirect || redirectsRunOut) {
            finalAddress_ = url.Absolute();
            if (!answer.KeepAlive) {
                Disconnect();
            }
            // A submission whose redirects ran out has no answer to judge: say why.
            if (redirectsRunOut && style == Style::Form) {
                throw HttpError("Too many redirects (" + std::to_string(redirects) + ")");
            }
            co_return;
        }
        // A site's Location goes into the next request line: blanks in it are encoded so that
        // it cannot add words (or headers) to that line.
        Url next = ParseUrl(RedirectTarget(url, answer.Location), true);
        CheckUrl(next);
        // A 301 too goes on as a GET, as browsers do; the others repeat a POST, but never twice
        // to one address, nor to a local or numeric host that is not the entry's.
        if (answer.Status == 301 || answer.Status == 302 || answer.Status == 303) {
            method = Method::Get;
            if (shape.FromPage) {
                current.ContentType = {}; // a form's GET carries no body, so no type
            }
        } else if (method == Method::Post) {
            CheckRepeatedPost(next, postedTo, firstHost);
        }
        reuse = answer.KeepAlive && next.Secure() == url.Secure() &&
                SameHost(next.Host, url.Host) && next.Port == url.Port;
        url = std::move(next);
    }
}

void HttpClient::CheckRepeatedPost(const Url& next, const std::vector<std::string>& postedTo,
                                   const std::string& firstHost) const {
    const std::string address = next.Absolute();
    if (std::find(postedTo.begin(), postedTo.end(), address) != postedTo.end()) {
        throw HttpError(
            "The site redirected the submission to an address it was already sent to (" + address +
            "): it is not sent twice");
    }
    const std::string host = LowerAscii(next.Host);
    const auto& own = options_.OwnHosts;
    const bool ownHost = host == firstHost || std::find(own.begin(), own.end(), host) != own.end();
    if (!ownHost && LocalOrNumericHost(host)) {
        throw HttpError("The site redirected the submission to a local or numeric address that "
                        "is not its own (" +
                        next.Authority() + "): it is not sent there");
    }
}

} // namespace brevlon
