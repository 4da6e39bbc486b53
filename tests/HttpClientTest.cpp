// The submission client against the local site simulator: exact request bytes, answers,
// redirects, cookies and every failure's text.
#include "http/HttpClient.h"

#include "PostOnce.h"
#include "SiteFarm.h"
#include "http/HostKind.h"
#include "http/HttpError.h"
#include "http/RetryAfter.h"
#include "http/SocketErrors.h"
#include "http/Url.h"
#include "text/Text.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace brevlon {
namespace {

// Each test gets a new simulator, so the request counts that tests assert, such as exactly 2 or 3
// requests, only hold because no other test's traffic is recorded in this farm.
class HttpClientTest : public ::testing::Test {
protected:
    HttpClientTest()
        : farm_(SiteFarm::Options{}) {
        // Starting the farm in the constructor means Url, Port and Requests are usable from the
        // first line of every test body.
        farm_.Start();
    }

    // Posts and returns the answer's body, or "error: " + the error's text.
    static std::string Post(const std::string& url, const std::string& body = "a=1",
                            HttpOptions options = {}) {
        // Each call goes through test::PostOnce with its own options; the cookie test shows that a
        // later call starts without the cookies an earlier call received.
        return test::PostOnce(url, body, std::move(options));
    }

    std::string Host() const { return "127.0.0.1:" + std::to_string(farm_.Port()); }

    SiteFarm farm_;
};

// The whole body of an accepted submission; comparing the full text, not just the marker, makes
// any redirect chain that ends on another page fail the check.
const std::string Accepted = std::string("<html><head><title>Submission</title></head><body>") +
                             SiteFarm::Marker + "</body></html>";

TEST_F(HttpClientTest, SendsTheExactRequest) {
    EXPECT_EQ(Post(farm_.Url("/accept?x=1#frag"), "padurl=http://h/p.xml&x=1"), Accepted);
    // The user and password in the address never reach the request line, the backslash before
    // "accept" is sent as "/", and the space in the query goes out unencoded.
    EXPECT_EQ(Post("http://user:pw@127.0.0.1:" + std::to_string(farm_.Port()) + "\\accept?a b", ""),
              Accepted);
    const auto requests = farm_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The headers are compared byte for byte, so their order and wording are fixed: Connection
    // comes first, Host follows the length, and the body follows the blank line.
    EXPECT_EQ(requests[0].Raw, "POST /accept?x=1 HTTP/1.0\r\n"
                               "Connection: keep-alive\r\n"
                               "Content-Type: application/x-www-form-urlencoded\r\n"
                               "Content-Length: 25\r\n"
                               "Host: " +
                                   Host() +
                                   "\r\n"
                                   "Accept: text/html, */*\r\n"
                                   "Accept-Encoding: identity\r\n"
                                   "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
                                   "\r\n"
                                   "padurl=http://h/p.xml&x=1");
    EXPECT_EQ(requests[1].Raw.substr(0, requests[1].Raw.find("\r\n")), "POST /accept?a b HTTP/1.0");
}

// With a proxy the request line carries the whole address, and Proxy-Connection takes the place of
// Connection, after Content-Length.
TEST_F(HttpClientTest, ThroughAProxyTheTargetIsAbsolute) {
    // The simulator answers absolute targets as a proxy would pass them on.
    HttpOptions options;
    options.ProxyServer = "127.0.0.1";
    options.ProxyPort = farm_.Port();
    // An explicit non-default port stays in the Host header ("site.example:8080").
    EXPECT_EQ(Post("http://site.example:8080/accept", "a=1", options), Accepted);
    EXPECT_EQ(Post("http://site.example/accept", "a=1", options), Accepted);
    const auto requests = farm_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Raw, "POST http://site.example:8080/accept HTTP/1.0\r\n"
                               "Content-Type: application/x-www-form-urlencoded\r\n"
                               "Content-Length: 3\r\n"
                               "Proxy-Connection: keep-alive\r\n"
                               "Host: site.example:8080\r\n"
                               "Accept: text/html, */*\r\n"
                               "Accept-Encoding: identity\r\n"
                               "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
                               "\r\n"
                               "a=1");
    EXPECT_NE(requests[1].Raw.find("POST http://site.example/accept HTTP/1.0\r\n"),
              std::string::npos);
    // Without a port in the address, Host is the bare name.
    EXPECT_NE(requests[1].Raw.find("\r\nHost: site.example\r\n"), std::string::npos);
}

TEST_F(HttpClientTest, FollowsRedirects) {
    struct Case {
        const char* path;
        const char* secondRequestLine; // the request that followed the redirect
    };
    // 301, 302 and 303 turn the POST into a GET, while 307 and 308 repeat the POST; a 200 that
    // carries a Location is still followed, keeping the POST.
    const Case cases[] = {
        {"/redirect/302", "GET /accept HTTP/1.0"},
        {"/redirect/303", "GET /accept HTTP/1.0"},
        {"/redirect/307", "POST /accept HTTP/1.0"},
        {"/goto/301?to=/accept", "GET /accept HTTP/1.0"}, // as browsers do
        {"/goto/308?to=/accept", "POST /accept HTTP/1.0"},
        {"/redirect/absolute", "GET /accept HTTP/1.0"},
        {"/sub/relative", "GET /sub/thanks.php HTTP/1.0"},
        {"/location-200", "POST /accept HTTP/1.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        farm_.ClearRequests();
        EXPECT_EQ(Post(farm_.Url(c.path)), Accepted);
        const auto requests = farm_.Requests();
        ASSERT_EQ(requests.size(), 2u);
        const std::string& second = requests[1].Raw;
        EXPECT_EQ(second.substr(0, second.find("\r\n")), c.secondRequestLine);
        // The second request's method decides which headers it must have: only a POST carries
        // Content-Length.
        const bool isGet = second.rfind("GET", 0) == 0;
        // A GET carries no body and no length, but still the content type.
        EXPECT_EQ(second.find("Content-Length") == std::string::npos, isGet);
        EXPECT_NE(second.find("Content-Type: application/x-www-form-urlencoded"),
                  std::string::npos);
        // None of these sites sets a cookie, so the followed request must carry no Cookie header.
        EXPECT_EQ(second.find("Cookie:"), std::string::npos);
    }
}

TEST(RedirectTarget, ResolvesAsRfc3986Says) {
    // The base has a port, a two-level directory and a query, so each case shows which of these a
    // relative Location keeps or replaces.
    const Url current = ParseUrl("http://site.example:8080/cgi/forms/submit.php?x=1");
    const struct {
        const char* location;
        // An empty target marks a Location that must be refused with an HttpError.
        const char* target; // empty: refused
    } cases[] = {
        {"thanks.php", "http://site.example:8080/cgi/forms/thanks.php"},
        {"../../x", "http://site.example:8080/x"},
        {"../../../../x", "http://site.example:8080/x"},
        {"./a/./b/../c?q=../d", "http://site.example:8080/cgi/forms/a/c?q=../d"},
        {"/done/../ok", "http://site.example:8080/ok"},
        {"?page=2", "http://site.example:8080/cgi/forms/submit.php?page=2"},
        {"//other.example/p", "http://other.example/p"},
        {"HTTP://other.example/a/../b", "HTTP://other.example/b"},
        {"https://secure.example", "https://secure.example"},
        {"", "http://site.example:8080/"},
        {"file:///etc/passwd", ""},
        {"FTP://files.example/x", ""},
        {"javascript:alert(1)", ""},
        {"data:text/html,x", ""},
        {"gopher://g.example/", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        if (*c.target != '\0') {
            EXPECT_EQ(RedirectTarget(current, c.location), c.target);
            continue;
        }
        try {
            RedirectTarget(current, c.location);
            ADD_FAILURE() << "followed";
        } catch (const HttpError& e) {
            const std::string scheme(c.location, std::string_view(c.location).find(':'));
            EXPECT_EQ(std::string(e.what()), "Redirect to an address Brevlon does not follow (" +
                                                 LowerAscii(scheme) + ":...)");
        }
    }
}

TEST_F(HttpClientTest, CarriesCookiesToLaterRequestsOnly) {
    EXPECT_EQ(Post(farm_.Url("/cookie/set")), Accepted);
    // A new client (another worker) starts without them.
    EXPECT_NE(Post(farm_.Url("/cookie/check")), Accepted);
    const auto requests = farm_.Requests();
    // The first Post makes two requests, the second of which carries the cookie set by the first
    // answer; the third comes from a new Post and must carry none.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].Raw.find("Cookie:"), std::string::npos);
    EXPECT_NE(requests[1].Raw.find("\r\nCookie: session=abc123\r\n"), std::string::npos);
    EXPECT_EQ(requests[2].Raw.find("Cookie:"), std::string::npos);
}

TEST_F(HttpClientTest, ReusesAKeptAliveConnectionForTheSameHost) {
    EXPECT_EQ(Post(farm_.Url("/keepalive")), Accepted);
    EXPECT_EQ(Post(farm_.Url("/redirect/302")), Accepted); // closed after the redirect
    const auto requests = farm_.Requests();
    // The first Post's two requests share one connection; the second Post's redirect closes its
    // connection, so its two requests use different ones.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].Connection, requests[1].Connection);
    EXPECT_NE(requests[2].Connection, requests[3].Connection);
}

TEST_F(HttpClientTest, ReadsEveryKindOfBody) {
    // Chunked, close-delimited and interim-answer bodies must all yield the same accepted page.
    EXPECT_EQ(Post(farm_.Url("/chunked")), Accepted);
    EXPECT_EQ(Post(farm_.Url("/until-close")), Accepted);
    EXPECT_EQ(Post(farm_.Url("/continue")), Accepted);
}

TEST_F(HttpClientTest, EndsARedirectLoopWithAnError) {
    // The loop ends after 15 requests, and the error names that count.
    EXPECT_EQ(Post(farm_.Url("/loop")), "error: Too many redirects (15)");
    EXPECT_EQ(farm_.Requests().size(), 15u);
    // A connection check takes the last redirect's status instead.
    HttpClient client(HttpOptions{});
    // Get with a null body sink reports the last redirect's status, 302, instead of throwing.
    EXPECT_EQ(client.Get(farm_.Url("/loop"), nullptr), 302);
}

// A 307 or 308 may not repost to an address already posted to, nor to a local or numeric host
// other than the entry's, unless it is listed in OwnHosts; after a 303 the GET may go anywhere.
TEST_F(HttpClientTest, PostsToAnAddressOnceAndNeverToAnotherLocalHost) {
    const std::string port = std::to_string(farm_.Port());
    const std::string self = "http://127.0.0.1:" + port;
    const std::string byName = "http://localhost:" + port;
    const struct {
        std::string url;
        std::vector<std::string> ownHosts;
        std::string answer;
        std::vector<std::string> requestLines; // what the simulator saw, in order
    } cases[] = {
        {self + "/again/307",
         {},
         "error: The site redirected the submission to an address it was already sent to (" + self +
             "/again/307): it is not sent twice",
         {"POST /again/307 HTTP/1.0"}},
        {self + "/again/308?x=1",
         {},
         "error: The site redirected the submission to an address it was already sent to (" + self +
             "/again/308?x=1): it is not sent twice",
         {"POST /again/308?x=1 HTTP/1.0"}},
        {self + "/goto/307?to=/again/307",
         {},
         "error: The site redirected the submission to an address it was already sent to (" + self +
             "/again/307): it is not sent twice",
         {"POST /goto/307?to=/again/307 HTTP/1.0", "POST /again/307 HTTP/1.0"}},
        {self + "/goto/307?to=" + byName + "/accept",
         {},
         "error: The site redirected the submission to a local or numeric address that is not "
         "its own (localhost:" +
             port + "): it is not sent there",
         {"POST /goto/307?to=" + byName + "/accept HTTP/1.0"}},
        {byName + "/goto/308?to=" + self + "/accept",
         {},
         "error: The site redirected the submission to a local or numeric address that is not "
         "its own (127.0.0.1:" +
             port + "): it is not sent there",
         {"POST /goto/308?to=" + self + "/accept HTTP/1.0"}},
        // The entry's own hosts, and any host as a GET after a 303.
        {byName + "/goto/308?to=" + self + "/accept",
         {"localhost", "127.0.0.1"},
         Accepted,
         {"POST /goto/308?to=" + self + "/accept HTTP/1.0", "POST /accept HTTP/1.0"}},
        {self + "/goto/303?to=" + byName + "/accept",
         {},
         Accepted,
         {"POST /goto/303?to=" + byName + "/accept HTTP/1.0", "GET /accept HTTP/1.0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Clearing first makes the recorded lines belong to this case alone.
        farm_.ClearRequests();
        HttpOptions options;
        options.OwnHosts = c.ownHosts;
        EXPECT_EQ(Post(c.url, "a=1", options), c.answer);
        std::vector<std::string> lines;
        for (const auto& request : farm_.Requests()) {
            lines.push_back(request.Raw.substr(0, request.Raw.find("\r\n")));
        }
        EXPECT_EQ(lines, c.requestLines);
    }
}

TEST(RetryAfterTime, ReadsAnyTextWithoutRaisingAndAtMostADayOn) {
    using std::chrono::seconds;
    // A fixed now keeps every result independent of the real clock; e.g. "Sun, 06 Nov 1994
    // 08:49:47 GMT" lies 10 s after it.
    const auto now = std::chrono::system_clock::from_time_t(784'111'777); // 06 Nov 1994 08:49:37
    const seconds day(86'400);
    const struct {
        const char* value;
        std::optional<seconds> after; // none: not a Retry-After
    } cases[] = {
        {"120", seconds(120)},
        {" 0 ", seconds(0)},
        {"999999999", day},
        {"-1", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:47 GMT", seconds(10)},
        {"Sat, 05 Nov 1994 08:49:37 GMT", seconds(0)}, // already past
        {"Fri, 31 Dec 9999 23:59:59 GMT", day},
        {"Tue, 19 Jan 2038 03:14:08 GMT", day},
        {"x, 1", std::nullopt},
        {"x, ", std::nullopt},
        {", ", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:37 GMTX", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},
        {"Sun, 06 Xyz 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 19x4 08:49:37 GMT", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const auto at = RetryAfterTime(c.value, now);
        // Asserting presence first stops the next line from dereferencing an empty optional.
        ASSERT_EQ(at.has_value(), c.after.has_value());
        if (at) {
            EXPECT_EQ(*at - now, *c.after);
        }
    }
}

TEST(LocalOrNumericHost, KnowsAddressesAndThisMachinesNames) {
    // Loopback in shortened, decimal and hex forms, private and public numeric addresses, IPv6,
    // and localhost or names below it in any case or with a trailing dot all count.
    for (const char* host :
         {"127.0.0.1", "127.1", "2130706433", "0x7f000001", "10.0.0.8", "192.168.1.1.", "8.8.8.8",
          "::1", "fe80::1", "localhost", "Site1.LOCALHOST", "localhost."}) {
        EXPECT_TRUE(LocalOrNumericHost(host)) << host;
    }
    // A name that only starts with localhost or with a numeric address is an ordinary host, and so
    // is the empty string.
    for (const char* host : {"site.example", "localhost.example", "127.0.0.1.example", ""}) {
        EXPECT_FALSE(LocalOrNumericHost(host)) << host;
    }
}

TEST_F(HttpClientTest, WordsEveryFailure) {
    // A port that nothing listens on: bind one, then close it.
    boost::asio::io_context context;
    // Binding port 0 lets the system choose a free port; closing the acceptor leaves a port that
    // nothing listens on.
    boost::asio::ip::tcp::acceptor probe(context, {boost::asio::ip::make_address("127.0.0.1"), 0});
    const auto closedPort = probe.local_endpoint().port();
    probe.close();

    HttpOptions quick;
    // 300 ms keeps the stalling cases short; the delay of 2000 ms is well beyond it.
    quick.ReadTimeout = std::chrono::milliseconds(300);
    struct Case {
        std::string url;
        std::string expected;
        HttpOptions options;
    };
    // Non-redirect statuses from 300 up fail with the status line as sent, spaces included; https
    // to a closed port fails like http, and a missing or ftp scheme gives Unknown Protocol.
    const Case cases[] = {
        {farm_.Url("/error/500"), "error: HTTP/1.1 500 Internal Server Error", {}},
        {farm_.Url("/error/404"), "error: HTTP/1.1 404 Not Found", {}},
        {farm_.Url("/status/304"), "error: HTTP/1.1 304 Not Modified", {}},
        {farm_.Url("/weird-status"), "error: HTTP/1.1 503  Busy, try later ", {}},
        {farm_.Url("/close-early"), "error: Connection Closed Gracefully.", {}},
        {farm_.Url("/reset"), "error: Socket Error # 10054\r\nConnection reset by peer.", {}},
        {farm_.Url("/stall-body"), "error: Read Timeout", quick},
        {farm_.Url("/accept?delay=2000"), "error: Read Timeout", quick},
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/",
         "error: Socket Error # 10061\r\nConnection refused.",
         {}},
        {"http://bad host/", "error: Socket Error # 11001\r\nHost not found.", {}},
        {"https://127.0.0.1:" + std::to_string(closedPort) + "/",
         "error: Socket Error # 10061\r\nConnection refused.",
         {}},
        {"127.0.0.1/accept", "error: Unknown Protocol", {}},
        {"ftp://127.0.0.1/accept", "error: Unknown Protocol", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Post(c.url, "a=1", c.options), c.expected) << c.url;
    }
}

// Whether a failure may be done over: only when nothing of the request went out, and no byte
// of a POST went out before it on the same client.
TEST_F(HttpClientTest, SaysWhenAFailureSentNothing) {
    boost::asio::io_context context;
    boost::asio::ip::tcp::acceptor closed(context, {boost::asio::ip::make_address("127.0.0.1"), 0});
    const std::string closedUrl =
        "http://127.0.0.1:" + std::to_string(closed.local_endpoint().port()) + "/";
    closed.close();
    // A server that takes the TLS hello and resets the connection: the handshake fails before
    // the request's first byte.
    boost::asio::ip::tcp::acceptor resets(context, {boost::asio::ip::make_address("127.0.0.1"), 0});
    const std::string resetsUrl =
        "https://127.0.0.1:" + std::to_string(resets.local_endpoint().port()) + "/accept";
    // The thread serves only the one https case: it reads up to 512 bytes of the hello, and
    // closing with a zero-time linger sends a reset instead of an orderly close.
    std::thread resetting([&] {
        boost::asio::ip::tcp::socket peer(context);
        resets.accept(peer);
        char hello[512];
        boost::system::error_code ignored;
        peer.read_some(boost::asio::buffer(hello), ignored);
        peer.set_option(boost::asio::socket_base::linger(true, 0));
        peer.close();
    });

    struct Case {
        std::vector<std::string> urls; // posted to in turn by one client; the last one fails
        bool nothingSent;
    };
    // A POST that went out earlier on the same client makes a later failure count as having sent
    // something, even when that failure is a refused connection.
    const Case cases[] = {
        {{closedUrl}, true},
        {{resetsUrl}, true},
        {{farm_.Url("/accept"), closedUrl}, false}, // a POST went out before
        {{farm_.Url("/reset")}, false},             // reset after the whole request
        {{farm_.Url("/error/404")}, false},
    };
    for (const Case& c : cases) {
        HttpClient client(HttpOptions{});
        // Only a caught HttpError sets this, so the successful first post of a two-address case
        // leaves it alone, and the last address's failure decides the value.
        std::optional<bool> nothingSent;
        for (const std::string& url : c.urls) {
            try {
                client.Post(url, "a=1", [](std::string_view) {});
            } catch (const HttpError& e) {
                nothingSent = e.NothingSent;
            }
        }
        ASSERT_TRUE(nothingSent.has_value()) << c.urls.back();
        EXPECT_EQ(*nothingSent, c.nothingSent) << c.urls.back();
    }
    // Joining after the loop works because the resets case connects once, ending the thread's one
    // accept and read.
    resetting.join();
}

// A name below localhost reaches this machine without any resolver, under its own name.
TEST_F(HttpClientTest, NamesBelowLocalhostAreThisMachine) {
    for (const char* host : {"localhost", "site7.localhost", "Site7.LocalHost."}) {
        // The requests keep each name as written, so the check below sees the lowercase name from
        // the second host.
        EXPECT_EQ(Post(farm_.Url("/accept", host)), Accepted) << host;
    }
    const auto requests = farm_.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_NE(
        requests[1].Raw.find("\r\nHost: site7.localhost:" + std::to_string(farm_.Port()) + "\r\n"),
        std::string::npos)
        << requests[1].Raw;
}

TEST(SocketErrorMessage, NumbersErrorsTheWayUsersKnowThem) {
    namespace error = boost::asio::error;
    // Errors are worded with a numbered prefix, a CRLF, and a fixed text.
    EXPECT_EQ(SocketErrorMessage(error::host_not_found), "Socket Error # 11001\r\nHost not found.");
    EXPECT_EQ(SocketErrorMessage(error::connection_refused),
              "Socket Error # 10061\r\nConnection refused.");
    EXPECT_EQ(SocketErrorMessage(error::connection_reset),
              "Socket Error # 10054\r\nConnection reset by peer.");
    EXPECT_EQ(SocketErrorMessage(error::network_unreachable),
              "Socket Error # 10051\r\nNetwork is unreachable.");
}

TEST(HttpClientConnect, TimesOutWhenTheServerNeverAccepts) {
    // A listener with a full accept queue never completes the handshake of a further
    // connection: the connect time-out must end the wait.
    boost::asio::io_context context;
    boost::asio::ip::tcp::acceptor listener(context);
    const boost::asio::ip::tcp::endpoint any(boost::asio::ip::make_address("127.0.0.1"), 0);
    listener.open(any.protocol());
    listener.bind(any);
    // A backlog of 0 is the smallest queue the system allows, so a few pending connections fill
    // it.
    listener.listen(0);
    const auto endpoint = listener.local_endpoint();
    // Non-blocking connects fill the queue; their handshakes complete or hang in the kernel.
    std::vector<int> fillers;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(endpoint.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Eight non-blocking connects are enough to fill the queue without waiting for any of them to
    // complete.
    for (int i = 0; i < 8; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        (void)::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        fillers.push_back(fd);
    }
    // FAIL returns from the test function, so the descriptors are closed by this destructor on
    // every path out.
    struct CloseAll {
        std::vector<int>& fds;
        ~CloseAll() {
            for (int fd : fds) {
                ::close(fd);
            }
        }
    } closeAll{fillers};

    HttpOptions options;
    // The 500 ms connect time-out is what must end the wait; the 10 s bound below only guards
    // against a hang.
    options.ConnectTimeout = std::chrono::milliseconds(500);
    HttpClient client(options);
    const auto started = std::chrono::steady_clock::now();
    try {
        client.Post("http://127.0.0.1:" + std::to_string(endpoint.port()) + "/", "a=1",
                    [](std::string_view) {});
        FAIL() << "connected to a full listener";
    } catch (const HttpError& e) {
        EXPECT_STREQ(e.what(), "Connect timed out.");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

} // namespace
} // namespace brevlon
