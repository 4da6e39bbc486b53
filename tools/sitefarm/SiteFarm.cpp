// The site simulator: plain Asio with coroutines, so that it reads requests as raw bytes (the
// client's exact request is what the tests check) and can misbehave in every way a real site
// does.
#include "SiteFarm.h"

#include "FormSites.h"
#include "TestCertificates.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <netinet/tcp.h>
#include <optional>

namespace brevlon {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using net::awaitable;
using net::use_awaitable;

namespace {

// Lower-cases byte by byte in the C locale. Each char is cast to unsigned char first because
// std::tolower is undefined for negative values, which bytes above 0x7F would give. Header names
// and Connection values are compared through this function.
std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The value of header `name` (lower case) in a raw request head, or empty.
std::string Header(std::string_view head, std::string_view name) {
    // The search starts at the first CRLF, so the request line is never taken for a header. Each
    // pass reads one line and compares its lower-cased name with `name`, so callers must pass
    // `name` in lower case. The first match wins. Only leading spaces are trimmed from the value.
    // For example, "Content-Length:  12" gives "12".
    std::size_t pos = head.find("\r\n");
    while (pos != std::string_view::npos && pos + 2 < head.size()) {
        const std::size_t start = pos + 2;
        const std::size_t end = head.find("\r\n", start);
        // On the last line `end` is npos, and substr clamps the count, so a line without a closing
        // CRLF is taken whole. The loop then ends because `pos` becomes npos.
        const std::string_view line = head.substr(start, end - start);
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && Lower(line.substr(0, colon)) == name) {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') {
                value.remove_prefix(1);
            }
            return std::string(value);
        }
        pos = end;
    }
    return {};
}

// Returns the raw, undecoded value of the first `key=value` pair in the query. It is empty when
// there is no '?', when the key is absent, or when the value itself is empty, and callers cannot
// tell these cases apart. A bare `key` with no '=' never matches. For example,
// "/trickle?ms=50&head=1" with key "head" gives "1".
std::string QueryValue(std::string_view target, std::string_view key) {
    const std::size_t q = target.find('?');
    if (q == std::string_view::npos) {
        return {};
    }
    std::string_view query = target.substr(q + 1);
    while (!query.empty()) {
        const std::string_view pair = query.substr(0, query.find('&'));
        if (pair.substr(0, pair.find('=')) == key && pair.find('=') != std::string_view::npos) {
            return std::string(pair.substr(pair.find('=') + 1));
        }
        if (query.find('&') == std::string_view::npos) {
            break;
        }
        query.remove_prefix(query.find('&') + 1);
    }
    return {};
}

// The body a submission lands on. Tests judge success by finding SiteFarm::Marker in it. The
// rejection text deliberately lacks the marker, while the status stays 200 in both cases.
std::string Page(bool withMarker) {
    return std::string("<html><head><title>Submission</title></head><body>") +
           (withMarker ? SiteFarm::Marker : "Your submission was not accepted") + "</body></html>";
}

// Served at "/" through the canned answers.
const char* HomePage =
    "<html><head><title>Demo download site</title></head><body><h1>Demo download site</h1>"
    "<p>A download site played by Brevlon's local site simulator.</p></body></html>";

// A PAD file that passes the PAD check; @ADDRESS@ becomes the address it was fetched from.
const char* PadFile = R"(<?xml version="1.0" encoding="UTF-8" ?>
<XML_DIZ_INFO>
  <MASTER_PAD_VERSION_INFO><MASTER_PAD_VERSION>4.0</MASTER_PAD_VERSION></MASTER_PAD_VERSION_INFO>
  <Company_Info>
    <Company_Name>Demo Software Maker</Company_Name>
    <Company_WebSite_URL>http://maker.example.com</Company_WebSite_URL>
    <Contact_Info>
      <Contact_First_Name>Demo</Contact_First_Name>
      <Contact_Last_Name>Author</Contact_Last_Name>
      <Contact_Email>author@maker.example.com</Contact_Email>
    </Contact_Info>
  </Company_Info>
  <Program_Info>
    <Program_Name>Demo Program</Program_Name>
    <Program_Version>1.0</Program_Version>
    <Program_Release_Month>12</Program_Release_Month>
    <Program_Release_Day>01</Program_Release_Day>
    <Program_Release_Year>2026</Program_Release_Year>
    <Program_Type>Freeware</Program_Type>
    <Program_Category_Class>System Utilities::File &amp; Disk Management</Program_Category_Class>
    <Program_Install_Support>Install and Uninstall</Program_Install_Support>
    <Program_OS_Support>Linux</Program_OS_Support>
    <File_Info>
      <File_Size_Bytes>1048576</File_Size_Bytes>
      <File_Size_K>1024</File_Size_K>
    </File_Info>
  </Program_Info>
  <Program_Descriptions>
    <English>
      <Keywords>demo, program</Keywords>
      <Char_Desc_45>A demo program</Char_Desc_45>
      <Char_Desc_80>A demo program for the site simulator</Char_Desc_80>
      <Char_Desc_250>A demo program whose PAD file the site simulator serves.</Char_Desc_250>
      <Char_Desc_450>A demo program whose PAD file the site simulator serves.</Char_Desc_450>
      <Char_Desc_2000>A demo program whose PAD file the site simulator serves.</Char_Desc_2000>
    </English>
  </Program_Descriptions>
  <Web_Info>
    <Application_URLs>
      <Application_Info_URL>http://maker.example.com/demo.html</Application_Info_URL>
      <Application_XML_File_URL>@ADDRESS@</Application_XML_File_URL>
    </Application_URLs>
    <Download_URLs>
      <Primary_Download_URL>http://maker.example.com/demo.zip</Primary_Download_URL>
    </Download_URLs>
  </Web_Info>
</XML_DIZ_INFO>
)";

// Fixed answers, each on a connection of its own: a status, extra header lines and a body;
// or, when Raw, the whole answer as it goes out (in Headers).
struct CannedAnswer {
    // The status line text without "HTTP/1.1", for example "302 Found". It is ignored when Raw is
    // set.
    std::string Status;
    // Extra header lines, each ending in CRLF, which Answer copies in as they are. When Raw is
    // set, this holds the whole answer instead.
    std::string Headers;
    std::string Body;
    // When set, Headers goes out byte for byte, so the answer can be malformed on purpose. No
    // Content-Length or Connection line is added.
    bool Raw = false;
};

// Built once, on first use; a function-local static is initialised safely even when several
// threads ask at once. Handle looks paths up here first, so a path listed here hides the same path
// in the form sites and in Routes. Every canned answer closes the connection afterwards.
const std::map<std::string, CannedAnswer, std::less<>>& CannedAnswers() {
    static const std::map<std::string, CannedAnswer, std::less<>> answers = {
        {"/sub/relative", {"302 Found", "Location:  thanks.php \r\n", ""}},
        {"/cookie/set",
         {"302 Found", "Set-Cookie: session=abc123; Path=/\r\nLocation: /cookie/check\r\n", ""}},
        {"/error/500", {"500 Internal Server Error", "", "<html>boom</html>"}},
        {"/error/404", {"404 Not Found", "", "<html>gone</html>"}},
        {"/location-200", {"200 OK", "Location: /accept\r\n", "not this one"}},
        {"/loop", {"302 Found", "Location: /loop\r\n", ""}},
        {"/", {"200 OK", "", HomePage}},
        {"/redirect-pad", {"302 Found", "Location: /pad.xml\r\n", ""}},
        // A site list another author shares from a web site.
        {"/lists/shared.ini",
         {"200 OK", "",
          "; shared\n[brevlon]\nsites=2\nsite1url=http://f.example/\n"
          "site1submit=http://f.example/s\nsite1parameters=p=<%padurl%>\nsite1succes=Thanks a lot\n"
          "site2url=http://g.example/\nsite2submit=http://g.example/s\n"
          "site2parameters=p=<%padurl%>\nsite2succes=Thanks a lot\n"}},
        {"/bad-pad.xml",
         {"200 OK", "",
          "<?xml version=\"1.0\"?>\n<XML_DIZ_INFO><Program_Info><Program_Name>{{NAME}}"
          "</Program_Name><Program_Version>1.0</Program_Version></Program_Info></XML_DIZ_INFO>"}},
        {"/status/304", {"", "HTTP/1.1 304 Not Modified\r\nConnection: close\r\n\r\n", "", true}},
        {"/weird-status",
         {"", "HTTP/1.1 503  Busy, try later \r\nContent-Length: 0\r\n\r\n", "", true}},
        // Broken answers, as hostile or careless sites send them.
        {"/bad-head/two-lengths",
         {"", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 7\r\n\r\nhello", "", true}},
        {"/bad-head/negative-length",
         {"", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nhello", "", true}},
        {"/bad-head/no-colon",
         {"", "HTTP/1.1 200 OK\r\nThis line has no colon\r\nContent-Length: 5\r\n\r\nhello", "",
          true}},
        {"/bad-head/bare-cr",
         {"", "HTTP/1.1 302 Found\r\nLocation: /accept\rX-Injected: yes\r\n\r\n", "", true}},
        {"/bad-chunk",
         {"", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\nzz\r\n", "",
          true}},
        // Redirects to schemes a submission must not follow, and a relative one with dot
        // segments that leads to /accept.
        {"/redirect-file", {"302 Found", "Location: file:///etc/passwd\r\n", ""}},
        {"/redirect-javascript", {"302 Found", "Location: javascript:alert(1)\r\n", ""}},
        {"/redirect-data", {"302 Found", "Location: data:text/html,<p>accepted</p>\r\n", ""}},
        {"/sub/dots", {"302 Found", "Location: ../../accept\r\n", ""}},
        // A status line that moves the cursor up, fakes a success line, sets the terminal's
        // title and carries a script.
        {"/hostile-status",
         {"",
          "HTTP/1.1 500 \x1b[1A\x1b[2K1\tSubmit Succesfull\x1b]0;owned\x07<script>alert(1)"
          "</script>\r\nContent-Length: 0\r\n\r\n",
          "", true}},
        {"/folded-location",
         {"", "HTTP/1.0 302 Found\r\nLocation: /landed\r\n X-Injected: yes\r\n\r\n", "", true}},
    };
    // The same map object is returned on every call, so Handle's find and end compare iterators of
    // one map.
    return answers;
}

// One client's connection, plain or TLS.
struct Link {
    // Always owns the TCP connection. Tls, when engaged, wraps it by reference, so Socket must
    // outlive Tls. Tls is declared after Socket and is therefore destroyed first.
    tcp::socket Socket;
    std::optional<net::ssl::stream<tcp::socket&>> Tls;

    explicit Link(tcp::socket socket)
        : Socket(std::move(socket)) {}

    // async_write loops until every byte is sent. With use_awaitable, a failure throws a
    // system_error, which ends the Session. The bytes behind the view must stay alive across the
    // co_await.
    awaitable<void> Write(std::string_view bytes) {
        const auto buffer = net::buffer(bytes.data(), bytes.size());
        if (Tls) {
            co_await net::async_write(*Tls, buffer, use_awaitable);
        } else {
            co_await net::async_write(Socket, buffer, use_awaitable);
        }
    }

    // Reads until `buffer` holds `delimiter`; returns the length up to and including it.
    awaitable<std::size_t> ReadUntil(std::string& buffer, std::string_view delimiter) {
        // The dynamic buffer may take in bytes beyond the delimiter. Those bytes stay in `buffer`
        // for the next request, which is why Session keeps one buffer for the whole connection.
        if (Tls) {
            co_return co_await net::async_read_until(*Tls, net::dynamic_buffer(buffer), delimiter,
                                                     use_awaitable);
        }
        co_return co_await net::async_read_until(Socket, net::dynamic_buffer(buffer), delimiter,
                                                 use_awaitable);
    }

    // Appends exactly `count` more bytes to `buffer`, or throws if the peer closes first.
    awaitable<void> ReadExactly(std::string& buffer, std::size_t count) {
        if (Tls) {
            co_await net::async_read(*Tls, net::dynamic_buffer(buffer),
                                     net::transfer_exactly(count), use_awaitable);
        } else {
            co_await net::async_read(Socket, net::dynamic_buffer(buffer),
                                     net::transfer_exactly(count), use_awaitable);
        }
    }
};

// Binds to loopback only. Each call throws on failure, so a port already in use makes the SiteFarm
// constructor throw. reuse_address allows an immediate rebind while old connections sit in
// TIME_WAIT.
void Listen(tcp::acceptor& acceptor, unsigned short port) {
    const tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), port);
    acceptor.open(endpoint.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen(net::socket_base::max_listen_connections);
}

} // namespace

// Used by FormReply; Answer builds the same line inline.
static std::string KeepAliveLine(bool keepAlive) {
    if (keepAlive) {
        return "Connection: keep-alive\r\n";
    }
    return "Connection: close\r\n";
}

// Holds everything the running server shares. It owns the io_context, both acceptors and the TLS
// context, and reaches back through `farm` to the request log and the concurrency counters.
// `context` is declared before the acceptors because they are constructed from it.
struct SiteFarm::Impl {
    FormSites forms;
    SiteFarm& farm;
    Options options;
    net::io_context context;
    tcp::acceptor acceptor{context};
    tcp::acceptor tlsAcceptor{context};
    net::ssl::context tls{net::ssl::context::tls_server};
    std::string caCertificate;
    // Atomic because Accept coroutines may run on several threads once Start launches more than
    // one. Connection numbers start at 1.
    std::atomic<int> nextConnection{0};

    // The plain listener always starts; the TLS one starts only when asked for. Without a
    // CertFile, a fresh CA and server certificate are made in memory, and the CA is kept for
    // CaCertificate. The accept coroutines are only queued here and begin once Start or Run runs
    // the context.
    Impl(SiteFarm& f, Options o)
        : farm(f)
        , options(std::move(o)) {
        Listen(acceptor, options.Port);
        net::co_spawn(context, Accept(acceptor, false), net::detached);
        if (options.Tls) {
            if (options.CertFile.empty()) {
                const TestCertificates made = TestCertificates::Make();
                caCertificate = made.CaCertificate;
                tls.use_certificate_chain(net::buffer(made.ServerCertificate));
                tls.use_private_key(net::buffer(made.ServerKey), net::ssl::context::pem);
            } else {
                tls.use_certificate_chain_file(options.CertFile);
                tls.use_private_key_file(options.KeyFile, net::ssl::context::pem);
            }
            Listen(tlsAcceptor, options.TlsPort);
            net::co_spawn(context, Accept(tlsAcceptor, true), net::detached);
        }
    }

    // On an accept error the loop returns if the acceptor has been closed, and otherwise tries
    // again. Each connection gets its own detached Session, so an exception in one never reaches
    // the others or this loop.
    awaitable<void> Accept(tcp::acceptor& from, bool secure) {
        for (;;) {
            auto [ec, socket] = co_await from.async_accept(net::as_tuple(use_awaitable));
            if (ec) {
                if (!from.is_open()) {
                    co_return;
                }
                continue;
            }
            net::co_spawn(context, Session(std::move(socket), ++nextConnection, secure),
                          net::detached);
        }
    }

    // A zero or negative delay skips the timer entirely. as_tuple turns a cancelled wait into an
    // error code instead of an exception.
    awaitable<void> Pause(std::chrono::milliseconds delay) {
        if (delay.count() > 0) {
            net::steady_timer timer(context, delay);
            co_await timer.async_wait(net::as_tuple(use_awaitable));
        }
    }

    static awaitable<void> Send(Link& socket, std::string_view bytes) {
        co_await socket.Write(bytes);
    }

    // An answer with a Content-Length; keeps the connection when the client asked for that.
    static awaitable<void> Answer(Link& socket, std::string_view status, std::string_view headers,
                                  std::string_view body, bool keepAlive) {
        // Content-Type is always text/html, and Content-Length is the body's byte count. For
        // example, the body "moved" gets "Content-Length: 5". `headers` goes in unchanged, so each
        // of its lines must already end in CRLF.
        std::string out =
            "HTTP/1.1 " + std::string(status) + "\r\n" + std::string(headers) +
            "Content-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
            (keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n") + "\r\n" +
            std::string(body);
        co_await Send(socket, out);
    }

    // Serves requests on one connection in order until a handler returns false or an I/O error
    // throws. The TLS handshake, when used, happens before the first read.
    awaitable<void> Session(tcp::socket accepted, int connection, bool secure) {
        Link socket(std::move(accepted));
        std::string buffer;
        try {
            // As web servers do: small TLS records must not wait for acknowledgements.
            socket.Socket.set_option(tcp::no_delay(true));
            if (secure) {
                socket.Tls.emplace(socket.Socket, tls);
                co_await socket.Tls->async_handshake(net::ssl::stream_base::server, use_awaitable);
            }
            for (;;) {
                // headEnd counts up to and including the blank line, so the body starts at
                // headEnd.
                const std::size_t headEnd = co_await socket.ReadUntil(buffer, "\r\n\r\n");
                const std::string head = buffer.substr(0, headEnd);
                // A missing or non-numeric Content-Length gives 0. A body in any other framing is
                // therefore not read here, and its bytes are taken as the start of the next
                // request.
                const std::size_t length =
                    std::strtoul(Header(head, "content-length").c_str(), nullptr, 10);
                // Reads only the part of the body not already buffered. For example, with a
                // 100-byte head, 10 buffered body bytes and a length of 30, it reads 20 more.
                if (buffer.size() < headEnd + length) {
                    co_await socket.ReadExactly(buffer, headEnd + length - buffer.size());
                }
                {
                    // The raw request is logged before it is handled, so tests see it even when
                    // the handler fails or hangs.
                    std::lock_guard lock(farm.mutex_);
                    farm.requests_.push_back({connection, buffer.substr(0, headEnd + length),
                                              secure, std::chrono::steady_clock::now()});
                }
                const std::string body = buffer.substr(headEnd, length);
                // Drops only this request's bytes; a pipelined next request stays at the front of
                // `buffer`.
                buffer.erase(0, headEnd + length);

                // Raises maxConcurrent_ to `now` if that is higher. On failure,
                // compare_exchange_weak reloads `seen`, and the loop ends once `seen` is at least
                // `now`. For example, with seen 2 and now 3, it stores 3.
                const int now = ++farm.concurrent_;
                int seen = farm.maxConcurrent_;
                while (now > seen && !farm.maxConcurrent_.compare_exchange_weak(seen, now)) {
                }
                bool keep = false;
                // The decrement on the error path keeps concurrent_ balanced before the exception
                // reaches the outer catch.
                try {
                    keep = co_await Handle(socket, head, body);
                } catch (...) {
                    --farm.concurrent_;
                    throw;
                }
                --farm.concurrent_;
                if (!keep) {
                    break;
                }
            }
        } catch (const std::exception& e) {
            // the client went away or misbehaved: just drop the connection
            if (std::getenv("SITEFARM_DEBUG") != nullptr) {
                // Prints only when the SITEFARM_DEBUG environment variable is set; otherwise the
                // error is silent.
                std::fprintf(stderr, "sitefarm: %s\n", e.what());
            }
        }
        // The error_code overloads never throw, so this is harmless even after a handler such as
        // Reset has already closed the socket.
        boost::system::error_code ignored;
        socket.Socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.Socket.close(ignored);
    }

    // One request being answered.
    struct Exchange {
        // The first three fields refer to Session's locals and are valid only while Handle runs.
        Link& Socket;
        const std::string& Head;
        const std::string& Body;
        std::string Target; // the path with its query, "/site/<n>" included
        // For example, "/site/3/accept?x=1" gives "/accept".
        std::string Path;   // without the query and "/site/<n>"
        // True only when the client sent Connection or Proxy-Connection as exactly "keep-alive".
        // HTTP/1.1's default persistence is not assumed.
        bool KeepAlive = false;
    };
    // A simulated site: answers one request; true when the connection stays open for another.
    using Site = awaitable<bool> (Impl::*)(Exchange& ask);

    // The sites by their paths; the form sites and those below a prefix come after these.
    static const std::map<std::string, Site, std::less<>>& Routes() {
        // Matched on the exact Path, after the canned answers and the form sites. Several paths
        // share one handler, which then branches on Path.
        static const std::map<std::string, Site, std::less<>> routes = {
            {"/pad.xml", &Impl::Pad},
            {"/my%20pad.xml", &Impl::Pad},
            {"/accept", &Impl::Accepting},
            {"/sub/thanks.php", &Impl::Accepting},
            {"/reject", &Impl::Rejecting},
            {"/redirect/302", &Impl::RedirectToAccept},
            {"/redirect/303", &Impl::RedirectToAccept},
            {"/redirect/307", &Impl::RedirectToAccept},
            {"/redirect/absolute", &Impl::RedirectAbsolute},
            {"/cookie/set-secure", &Impl::SecureCookie},
            {"/cookie/check", &Impl::CookieCheck},
            {"/reuse/until-close", &Impl::ReuseUntilClose},
            {"/reuse/extra", &Impl::ReuseExtra},
            {"/reuse/half-closed", &Impl::ReuseHalfClosed},
            {"/keepalive", &Impl::KeptAlive},
            {"/continue", &Impl::Continue},
            {"/chunked", &Impl::Chunked},
            {"/until-close", &Impl::UntilClose},
            {"/close-early", &Impl::CloseEarly},
            {"/reset", &Impl::Reset},
            {"/trickle", &Impl::Trickle},
            {"/early-hints", &Impl::EarlyHints},
            {"/redirect-caps", &Impl::RedirectCaps},
            {"/endless-chunk-line", &Impl::EndlessLine},
            {"/endless-trailer", &Impl::EndlessLine},
            {"/continue-flood", &Impl::ContinueFlood},
            {"/reset-mid-body", &Impl::ResetMidBody},
            {"/stall-body", &Impl::StallBody},
            {"/huge", &Impl::Huge},
            {"/endless", &Impl::Huge},
        };
        return routes;
    }

    // Answers one request; true when the connection stays open for another.
    awaitable<bool> Handle(Link& socket, const std::string& head, const std::string& body) {
        // The target is the text between the first and second spaces of the request line.
        Exchange ask{socket, head, body, {}, {}, false};
        const std::size_t firstSpace = head.find(' ');
        ask.Target = head.substr(firstSpace + 1, head.find(' ', firstSpace + 1) - firstSpace - 1);
        // Through a proxy the target is absolute.
        if (ask.Target.rfind("http://", 0) == 0) {
            const std::size_t slash = ask.Target.find('/', 7);
            ask.Target = slash == std::string::npos ? "/" : ask.Target.substr(slash);
        }
        ask.Path = ask.Target.substr(0, ask.Target.find('?'));
        // The "/site/<n>" prefix is removed so that every numbered site serves the same pages.
        // "/site/3" on its own becomes "/".
        if (ask.Path.rfind("/site/", 0) == 0) {
            const std::size_t next = ask.Path.find('/', 6);
            ask.Path = next == std::string::npos ? "/" : ask.Path.substr(next);
        }
        // The comparison is exact after lower-casing, so a list such as "keep-alive, Upgrade" does
        // not count.
        ask.KeepAlive = Lower(Header(head, "connection")) == "keep-alive" ||
                        Lower(Header(head, "proxy-connection")) == "keep-alive";
        // "delay" in any query overrides options.Latency for that one request. For example,
        // "?delay=250" waits 250 ms, and a non-number gives 0, which means no wait.
        const std::string delayText = QueryValue(ask.Target, "delay");
        std::chrono::milliseconds delay = options.Latency;
        if (!delayText.empty()) {
            delay = std::chrono::milliseconds(std::atoi(delayText.c_str()));
        }
        co_await Pause(delay);

        // Dispatch order is canned answers, form sites, Routes, any ".gif", "/goto/", "/again/",
        // and finally 404. The first match answers.
        if (const auto canned = CannedAnswers().find(ask.Path); canned != CannedAnswers().end()) {
            co_return co_await Canned(ask, canned->second);
        }
        // A /form/ path that FormSites does not know falls through to the later checks.
        if (ask.Path.rfind("/form/", 0) == 0) {
            if (auto reply = forms.Handle(ask.Path, ask.Target, head, body)) {
                co_return co_await FormReply(ask, *reply);
            }
        }
        if (const auto route = Routes().find(ask.Path); route != Routes().end()) {
            co_return co_await (this->*route->second)(ask);
        }
        // The size check keeps the compare in range; a path of exactly ".gif" does not match.
        if (ask.Path.size() > 4 && ask.Path.compare(ask.Path.size() - 4, 4, ".gif") == 0) {
            co_return co_await Picture(ask);
        }
        if (ask.Path.rfind("/goto/", 0) == 0) {
            co_return co_await GoTo(ask);
        }
        if (ask.Path.rfind("/again/", 0) == 0) {
            co_return co_await Again(ask);
        }
        // Unknown paths close the connection.
        co_await Answer(socket, "404 Not Found", "", "<html>no such site</html>", false);
        co_return false;
    }

    // Always closes, whatever the client asked, because raw answers may carry no usable framing.
    static awaitable<bool> Canned(Exchange& ask, const CannedAnswer& answer) {
        if (answer.Raw) {
            co_await Send(ask.Socket, answer.Headers);
        } else {
            co_await Answer(ask.Socket, answer.Status, answer.Headers, answer.Body, false);
        }
        co_return false;
    }

    // Unlike the canned answers, this follows the client's keep-alive wish, so a form session can
    // reuse one connection.
    static awaitable<bool> FormReply(Exchange& ask, const FormSites::Reply& reply) {
        const std::string out = "HTTP/1.1 " + reply.Status + "\r\n" + reply.Headers +
                                "Content-Type: " + reply.ContentType +
                                "\r\nContent-Length: " + std::to_string(reply.Body.size()) +
                                "\r\n" + KeepAliveLine(ask.KeepAlive) + "\r\n" + reply.Body;
        co_await Send(ask.Socket, out);
        co_return ask.KeepAlive;
    }

    awaitable<bool> Pad(Exchange& ask) {
        // Naming the address it was asked for, so that it passes the PAD check there.
        std::string pad = PadFile;
        // Target keeps both the query and the "/site/<n>" prefix, so the address matches the exact
        // URL that was fetched.
        const std::string scheme = ask.Socket.Tls ? "https://" : "http://";
        pad.replace(pad.find("@ADDRESS@"), 9, scheme + Header(ask.Head, "host") + ask.Target);
        co_await Answer(ask.Socket, "200 OK", "", pad, false);
        co_return false;
    }

    // Any picture a page asks for: one transparent pixel.
    static awaitable<bool> Picture(Exchange& ask) {
        static const char pixel[] = "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff"
                                    "\xff\x21\xf9\x04\x01\x00\x00\x00\x00\x2c\x00\x00\x00"
                                    "\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b";
        // sizeof pixel - 1 leaves out the literal's terminating NUL. The (pointer, length) string
        // constructor keeps the zero bytes inside the picture, which a C-string constructor would
        // cut off.
        co_await Send(ask.Socket, "HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nContent-Length: " +
                                      std::to_string(sizeof pixel - 1) +
                                      "\r\nConnection: close\r\n\r\n" +
                                      std::string(pixel, sizeof pixel - 1));
        co_return false;
    }

    // Accepting and Rejecting both answer 200 and differ only in the body, so a client must judge
    // success by content.
    awaitable<bool> Accepting(Exchange& ask) {
        co_await Answer(ask.Socket, "200 OK", "", Page(true), ask.KeepAlive);
        co_return ask.KeepAlive;
    }

    awaitable<bool> Rejecting(Exchange& ask) {
        co_await Answer(ask.Socket, "200 OK", "", Page(false), ask.KeepAlive);
        co_return ask.KeepAlive;
    }

    awaitable<bool> RedirectToAccept(Exchange& ask) {
        // "/redirect/" is 10 characters long, so this leaves "302", "303" or "307". Every code
        // except 307 gets the reason phrase "Found".
        const std::string code = ask.Path.substr(10);
        co_await Answer(ask.Socket, code + (code == "307" ? " Temporary Redirect" : " Found"),
                        "Location: /accept\r\n", "moved", false);
        co_return false;
    }

    awaitable<bool> RedirectAbsolute(Exchange& ask) {
        // farm.Url always gives the plain loopback address, even when the request came in over
        // TLS.
        co_await Answer(ask.Socket, "302 Found", "Location: " + farm.Url("/accept") + "\r\n", "",
                        false);
        co_return false;
    }

    awaitable<bool> GoTo(Exchange& ask) {
        // "/goto/" is 6 characters long. For example, "/goto/301?to=/accept" answers "301
        // Redirect" with Location "/accept". The "to" value is used undecoded.
        const std::string code = ask.Path.substr(6);
        co_await Answer(ask.Socket, code + " Redirect",
                        "Location: " + QueryValue(ask.Target, "to") + "\r\n", "moved", false);
        co_return false;
    }

    awaitable<bool> Again(Exchange& ask) {
        // "/again/" is 7 characters long. Location is the request's own target, including any
        // query and site prefix, so following it repeats the same request without end.
        co_await Answer(ask.Socket, ask.Path.substr(7) + " Redirect",
                        "Location: " + std::string(ask.Target) + "\r\n", "moved", false);
        co_return false;
    }

    awaitable<bool> SecureCookie(Exchange& ask) {
        co_await Answer(ask.Socket, "302 Found",
                        "Set-Cookie: session=abc123; Secure; Path=/\r\nLocation: " +
                            QueryValue(ask.Target, "to") + "\r\n",
                        "", false);
        co_return false;
    }

    awaitable<bool> CookieCheck(Exchange& ask) {
        // A substring match, which pairs with the canned "/cookie/set" that issues this cookie.
        const bool ok = Header(ask.Head, "cookie").find("session=abc123") != std::string::npos;
        co_await Answer(ask.Socket, "200 OK", "", Page(ok), false);
        co_return false;
    }

    // Form pages whose kept-alive connection cannot carry the POST after them.
    static std::string ReuseForm() {
        return "<html><body><form method=post action=/accept>"
               "<input name=padurl><input type=submit></form></body></html>";
    }

    // Says keep-alive, but its body has no length: it ends as the server closes.
    awaitable<bool> ReuseUntilClose(Exchange& ask) {
        // Returning false makes Session close the connection, and that close is the only end of
        // the body.
        co_await Send(ask.Socket, "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\n"
                                  "Content-Type: text/html\r\n\r\n" +
                                      ReuseForm());
        co_return false;
    }

    // More bytes after the answer, in the same write, shaped as an answer of their own.
    awaitable<bool> ReuseExtra(Exchange& ask) {
        const std::string form = ReuseForm();
        // The appended answer's Content-Length of 12 is the length of "Not accepted". Returning
        // true keeps the connection open, so a client that reuses it reads this stray answer
        // instead of the reply to its next request.
        co_await Send(ask.Socket, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                  "Content-Length: " +
                                      std::to_string(form.size()) +
                                      "\r\nConnection: keep-alive\r\n\r\n" + form +
                                      "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n"
                                      "Connection: keep-alive\r\n\r\nNot accepted");
        co_return true;
    }

    // Closes its side right after the answer, and still reads what comes. The answer is held
    // back (corked) until the close, so that the end of its side comes in the same segment as
    // its last bytes.
    awaitable<bool> ReuseHalfClosed(Exchange& ask) {
        const std::string form = ReuseForm();
        const std::string out = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                "Content-Length: " +
                                std::to_string(form.size()) + "\r\nConnection: keep-alive\r\n\r\n" +
                                form;
        boost::system::error_code ignored;
        // TCP_CORK holds partial segments until the shutdown that follows. The write is a blocking
        // call on the raw TCP socket, and its errors are ignored.
        const int cork = 1;
        tcp::socket& socket = ask.Socket.Socket;
        ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_CORK, &cork, sizeof cork);
        net::write(socket, net::buffer(out), ignored);
        socket.shutdown(tcp::socket::shutdown_send, ignored);
        // Returning true sends Session back to read another request on the half-closed connection.
        co_return true;
    }

    awaitable<bool> KeptAlive(Exchange& ask) {
        // The follow-up GET /accept can arrive on the same connection when keep-alive was asked
        // for. Tests can check this through the connection number in the request log.
        co_await Answer(ask.Socket, "302 Found", "Location: /accept\r\n", "moved here",
                        ask.KeepAlive);
        co_return ask.KeepAlive;
    }

    awaitable<bool> Continue(Exchange& ask) {
        // An interim 100 answer the client never asked for, sent before the real answer.
        co_await Send(ask.Socket, "HTTP/1.1 100 Continue\r\n\r\n");
        co_await Answer(ask.Socket, "200 OK", "", Page(true), false);
        co_return false;
    }

    // Chunks of 7 bytes: the marker is split across several of them.
    awaitable<bool> Chunked(Exchange& ask) {
        const std::string page = Page(true);
        std::string out = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n"
                          "Connection: close\r\n\r\n";
        for (std::size_t i = 0; i < page.size(); i += 7) {
            const std::string piece = page.substr(i, 7);
            char size[16];
            // The size is written in hex. Every piece is 7 bytes ("7\r\n") except possibly the
            // last, which is shorter.
            std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
            out += size + piece + "\r\n";
        }
        // The zero-size chunk with an empty trailer ends the body.
        out += "0\r\n\r\n";
        co_await Send(ask.Socket, out);
        co_return false;
    }

    awaitable<bool> UntilClose(Exchange& ask) {
        // HTTP/1.0 with no length: the body ends when the connection closes. The 20 ms pause
        // splits the head and the body into separate writes.
        co_await Send(ask.Socket, "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n");
        co_await Pause(std::chrono::milliseconds(20));
        co_await Send(ask.Socket, Page(true));
        co_return false;
    }

    // Sends nothing; Session then closes the connection.
    awaitable<bool> CloseEarly(Exchange&) { co_return false; }

    awaitable<bool> Reset(Exchange& ask) {
        // Linger on with a zero timeout makes close send a reset instead of an orderly end.
        ask.Socket.Socket.set_option(net::socket_base::linger(true, 0));
        ask.Socket.Socket.close();
        co_return false;
    }

    // One byte at a time, each well within any read time-out, never ending.
    awaitable<bool> Trickle(Exchange& ask) {
        const std::string ms = QueryValue(ask.Target, "ms");
        // The interval defaults to 200 ms when "ms" is absent. The coroutine never returns and
        // ends only when a write throws after the client goes away.
        const auto every = std::chrono::milliseconds(ms.empty() ? 200 : std::atoi(ms.c_str()));
        // With head=1 the head itself never ends.
        co_await Send(ask.Socket, QueryValue(ask.Target, "head") == "1"
                                      ? "HTTP/1.1 200 OK\r\nX-Slow: "
                                      : "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n");
        for (;;) {
            co_await Pause(every);
            co_await Send(ask.Socket, "x");
        }
    }

    // Interim answers before the final one, as servers send them.
    awaitable<bool> EarlyHints(Exchange& ask) {
        // Both interim answers go out in one write, ahead of the final 200.
        co_await Send(ask.Socket, "HTTP/1.1 103 Early Hints\r\nLink: </s.css>; rel=preload\r\n\r\n"
                                  "HTTP/1.1 102 Processing\r\n\r\n");
        co_await Answer(ask.Socket, "200 OK", "", Page(true), false);
        co_return false;
    }

    // A scheme in capitals is a scheme all the same.
    awaitable<bool> RedirectCaps(Exchange& ask) {
        co_await Answer(ask.Socket, "302 Found",
                        "Location: HTTP://" + Header(ask.Head, "host") + "/accept\r\n", "", false);
        co_return false;
    }

    // A chunked answer whose next line never ends: a chunk size with an extension that goes
    // on, or trailer fields without end. (No conditional expressions with temporaries: GCC 12
    // miscompiles them inside coroutines.)
    awaitable<bool> EndlessLine(Exchange& ask) {
        // The trailer variant sends a zero chunk and then, on each write, 16 trailer lines of 257
        // bytes each. The chunk variant starts a size line with an extension and then sends 64 KiB
        // of 'x' per write, with no CRLF ever.
        std::string start = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                            "5\r\nhello\r\n";
        std::string lines;
        if (ask.Path == "/endless-trailer") {
            start += "0\r\n";
            for (int i = 0; i < 16; ++i) {
                lines += "X-" + std::string(250, 'T') + ": v\r\n";
            }
        } else {
            start += "5;x=";
            lines.assign(65536, 'x');
        }
        co_await Send(ask.Socket, start);
        for (;;) {
            co_await Send(ask.Socket, lines);
        }
    }

    awaitable<bool> ContinueFlood(Exchange& ask) {
        std::string flood;
        // 64 interim answers go out per write, without end, so a client must limit how many it
        // skips.
        for (int i = 0; i < 64; ++i) {
            flood += "HTTP/1.1 100 Continue\r\n\r\n";
        }
        for (;;) {
            co_await Send(ask.Socket, flood);
        }
    }

    awaitable<bool> ResetMidBody(Exchange& ask) {
        // It promises 1000 bytes and sends 10, then resets the connection after 20 ms.
        co_await Send(ask.Socket, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n<html>part");
        co_await Pause(std::chrono::milliseconds(20));
        ask.Socket.Socket.set_option(net::socket_base::linger(true, 0));
        ask.Socket.Socket.close();
        co_return false;
    }

    awaitable<bool> StallBody(Exchange& ask) {
        // It promises 100 bytes, sends 6 and then goes silent for an hour, so only the client's
        // read time-out ends the exchange.
        co_await Send(ask.Socket, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n<html>");
        co_await Pause(std::chrono::hours(1));
        co_return false;
    }

    // "?mb=" MiB of filler, then the marker; or a body that never ends. (No conditional
    // expressions with temporaries here: GCC 12 miscompiles them inside coroutines.)
    awaitable<bool> Huge(Exchange& ask) {
        const std::string mbText = QueryValue(ask.Target, "mb");
        std::uint64_t total = UINT64_MAX;
        std::uint64_t length = UINT64_MAX / 2;
        if (ask.Path == "/huge") {
            // For example, "?mb=3" gives 3 << 20 = 3145728 filler bytes, and Content-Length adds
            // the marker's length. A missing "mb" means 1 MiB.
            total = std::uint64_t(mbText.empty() ? 1 : std::atoi(mbText.c_str())) << 20;
            length = total + std::strlen(SiteFarm::Marker);
        }
        const std::string marker = SiteFarm::Marker;
        co_await Send(ask.Socket, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) +
                                      "\r\nConnection: close\r\n\r\n");
        const std::string filler(64 * 1024, 'x');
        // The last piece is clipped so that exactly `total` filler bytes go out. For /endless,
        // `total` is UINT64_MAX, so the loop does not end in practice.
        for (std::uint64_t sent = 0; sent < total; sent += filler.size()) {
            co_await Send(ask.Socket, std::string_view(filler).substr(
                                          0, std::min<std::uint64_t>(filler.size(), total - sent)));
        }
        co_await Send(ask.Socket, marker);
        co_return false;
    }
};

// Binding and spawning happen in Impl's constructor, so the ports are taken here. Nothing is
// served until Start or Run.
SiteFarm::SiteFarm(Options options)
    : impl_(std::make_unique<Impl>(*this, options)) {}

SiteFarm::~SiteFarm() {
    Stop();
}

// At least one thread runs even when Threads is zero or less. All threads run the same context, so
// different connections may be handled in parallel; this is why requests_ is guarded by a lock and
// the counters are atomic.
void SiteFarm::Start() {
    for (int i = 0; i < std::max(impl_->options.Threads, 1); ++i) {
        threads_.emplace_back([this] { impl_->context.run(); });
    }
}

// Blocks the calling thread until Stop. The accept loops keep the context from running out of
// work.
void SiteFarm::Run() {
    impl_->context.run();
}

// stop makes every run call return. Clearing the list means a second Stop, such as the
// destructor's after an explicit one, has nothing left to join.
void SiteFarm::Stop() {
    impl_->context.stop();
    for (std::thread& thread : threads_) {
        thread.join();
    }
    threads_.clear();
}

unsigned short SiteFarm::Port() const {
    // This is the port actually bound, read back from the acceptor.
    return impl_->acceptor.local_endpoint().port();
}

std::string SiteFarm::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(Port()) + std::string(path);
}

std::string SiteFarm::Url(std::string_view path, std::string_view host) const {
    return "http://" + std::string(host) + ":" + std::to_string(Port()) + std::string(path);
}

unsigned short SiteFarm::TlsPort() const {
    // Gives 0 when TLS is off, because that acceptor is never opened.
    return impl_->tlsAcceptor.is_open() ? impl_->tlsAcceptor.local_endpoint().port() : 0;
}

std::string SiteFarm::TlsUrl(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(TlsPort()) + std::string(path);
}

std::string SiteFarm::TlsUrl(std::string_view path, std::string_view host) const {
    return "https://" + std::string(host) + ":" + std::to_string(TlsPort()) + std::string(path);
}

std::string SiteFarm::SiteHost(int n) {
    return "s" + std::to_string(n) + ".sites.localhost";
}

// Empty unless TLS is on and the certificates were made in memory.
const std::string& SiteFarm::CaCertificate() const {
    return impl_->caCertificate;
}

std::vector<SiteFarm::Request> SiteFarm::Requests() const {
    // A copy is taken under the lock, so callers can read it while sessions keep appending.
    std::lock_guard lock(mutex_);
    return requests_;
}

void SiteFarm::ClearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

std::string SiteFarm::LastCaptchaAnswer() const {
    return impl_->forms.LastCaptchaAnswer();
}

} // namespace brevlon
