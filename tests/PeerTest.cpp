// The worker against real peers: Debian's tinyproxy as the proxy, Debian's nginx as a site.
#include "Peer.h"

#include "Pump.h"
#include "SiteFarm.h"
#include "SubmitOnce.h"
#include "TestCertificates.h"
#include "TrustedTlsFarm.h"
#include "checks/TestProxyThread.h"
#include "http/HttpClient.h"
#include "http/TlsContext.h"
#include "run/PostThread.h"

#include <gtest/gtest.h>

namespace brevlon {
namespace {

using test::SubmitOnce;

// The page is fetched through a plain proxy. The site must see the POST, then the GET that follows
// the 302 redirect.
TEST(RealPeers, SubmitsThroughTinyproxy) {
    test::Peer proxy("tinyproxy", "tinyproxy.conf.in", {"-d", "-c", "@CONF@"});
    ASSERT_TRUE(proxy.Ready()) << proxy.Output();
    SiteFarm farm(SiteFarm::Options{});
    farm.Start();

    const auto [success, page] =
        SubmitOnce(farm.Url("/redirect/302"), SiteFarm::Marker, "127.0.0.1", proxy.Port());
    EXPECT_TRUE(success) << page;
    const auto requests = farm.Requests();
    // Exactly two requests reached the site: the POST and the redirected GET. A retry or a
    // duplicate would change this count.
    ASSERT_EQ(requests.size(), 2u);
    // What tinyproxy passed on: our POST with its body, then the GET after the redirect.
    EXPECT_EQ(requests[0].Raw.substr(0, requests[0].Raw.find("\r\n")),
              "POST /redirect/302 HTTP/1.0");
    // The body is everything after the blank line that ends the headers: the filled-in and encoded
    // parameters.
    EXPECT_EQ(requests[0].Raw.substr(requests[0].Raw.find("\r\n\r\n") + 4),
              "padurl=http://h/p.xml");
    EXPECT_EQ(requests[1].Raw.substr(0, requests[1].Raw.find("\r\n")), "GET /accept HTTP/1.0");
}

TEST(RealPeers, SubmitsToNginx) {
    // The -p option sets nginx's prefix to the test folder and -e sends its error log there, so
    // nginx writes nothing outside the sandbox.
    test::Peer nginx("nginx", "nginx.conf.in",
                     {"-p", "@DIR@", "-c", "@CONF@", "-e", "@DIR@/error.log"});
    ASSERT_TRUE(nginx.Ready()) << nginx.Output();
    const std::string base = "http://127.0.0.1:" + std::to_string(nginx.Port());

    // SubmitOnce returns whether the success text was found, plus the page that was kept.
    const auto [accepted, page] = SubmitOnce(base + "/post", "Thank you, PAD received");
    EXPECT_TRUE(accepted);
    EXPECT_EQ(page, "<html><body>Thank you, PAD received</body></html>");

    const auto [withCookie, thanks] = SubmitOnce(base + "/redirect", "Thanks, with cookie");
    EXPECT_TRUE(withCookie) << thanks;

    // A 404 counts as a failure. The page holds nginx's status line after "Error message:", the
    // same layout that ErrorPage produces.
    const auto [missing, notFound] = SubmitOnce(base + "/missing", "x");
    EXPECT_FALSE(missing);
    EXPECT_NE(notFound.find("Error message:HTTP/1.1 404 Not Found</B>"), std::string::npos)
        << notFound;
}

// https: nginx with a certificate from a CA the test makes and trusts.
TEST(RealPeers, SubmitsToNginxOverTls) {
    // The keys live in their own sandbox, separate from nginx's folder, and their paths reach
    // nginx through @CERT@ and @KEY@.
    test::Sandbox keys;
    const TestCertificates made = TestCertificates::Make();
    const auto cert = keys.Write("cert.pem", made.ServerCertificate);
    const auto key = keys.Write("key.pem", made.ServerKey);
    // The test's CA is installed as the shared TLS context before any https request, so the client
    // accepts the server's certificate.
    TlsContext::SetShared(std::make_shared<TlsContext>(keys.Write("ca.pem", made.CaCertificate)));
    test::Peer nginx("nginx", "nginx-tls.conf.in",
                     {"-p", "@DIR@", "-c", "@CONF@", "-e", "@DIR@/error.log"},
                     {{"@CERT@", cert.string()}, {"@KEY@", key.string()}});
    ASSERT_TRUE(nginx.Ready()) << nginx.Output();
    const std::string base = "https://127.0.0.1:" + std::to_string(nginx.Port());

    const auto [accepted, page] = SubmitOnce(base + "/post", "Thank you, PAD received over TLS");
    EXPECT_TRUE(accepted) << page;
    EXPECT_EQ(page, "<html><body>Thank you, PAD received over TLS</body></html>");
    // Plain http to the TLS port is nginx's own error, told as its status line.
    const auto [plain, refused] =
        SubmitOnce("http://127.0.0.1:" + std::to_string(nginx.Port()) + "/post", "Thank you");
    EXPECT_FALSE(plain);
    EXPECT_NE(refused.find("Error message:HTTP/1.1 400 Bad Request</B>"), std::string::npos)
        << refused;
    // The shared context is cleared so that later tests do not trust this test's CA.
    TlsContext::SetShared(nullptr);
}

// https through tinyproxy: CONNECT, then TLS inside the tunnel, and the request in origin form.
using TunnelTest = test::TrustedTlsFarm;

// farm_ comes from the fixture and serves TLS. The proxy only relays the tunnel, so the farm
// records the decrypted requests.
TEST_F(TunnelTest, SubmitsThroughTinyproxyByConnect) {
    test::Peer proxy("tinyproxy", "tinyproxy.conf.in", {"-d", "-c", "@CONF@"});
    ASSERT_TRUE(proxy.Ready()) << proxy.Output();

    const auto [success, page] =
        SubmitOnce(farm_.TlsUrl("/redirect/302"), SiteFarm::Marker, "127.0.0.1", proxy.Port());
    EXPECT_TRUE(success) << page;
    const auto requests = farm_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // Inside the tunnel the site is spoken to directly: a path, not an absolute address.
    EXPECT_TRUE(requests[0].Tls);
    EXPECT_EQ(requests[0].Raw.substr(0, requests[0].Raw.find("\r\n\r\n")),
              "POST /redirect/302 HTTP/1.0\r\n"
              "Connection: keep-alive\r\n"
              "Content-Type: application/x-www-form-urlencoded\r\n"
              "Content-Length: 21\r\n"
              "Host: 127.0.0.1:" +
                  std::to_string(farm_.TlsPort()) +
                  "\r\n"
                  "Accept: text/html, */*\r\n"
                  "Accept-Encoding: identity\r\n"
                  "User-Agent: Mozilla/3.0 (compatible; Indy Library)");
    EXPECT_EQ(requests[1].Raw.substr(0, requests[1].Raw.find("\r\n")), "GET /accept HTTP/1.0");

    // The proxy test with an https page goes the same way.
    PlainMainThreadQueue queue;
    bool done = false;
    bool working = false;
    // The worker is created with new and deletes itself when it ends. OnTerminate copies Working
    // out before that, and done and working outlive it because PumpUntil waits for done.
    auto* test = new TTestProxyThread(queue, "127.0.0.1", proxy.Port(), farm_.TlsUrl("/"));
    test->FreeOnTerminate = true;
    test->OnTerminate = [&](TThread& t) {
        done = true;
        working = static_cast<TTestProxyThread&>(t).Working;
    };
    test->Resume();
    test::PumpUntil(queue, [&] { return done; });
    EXPECT_TRUE(working);
    // The proxy check's own GET is the last request the farm saw, and it uses HTTP/1.1.
    EXPECT_EQ(farm_.Requests().back().Raw.substr(0, farm_.Requests().back().Raw.find("\r\n")),
              "GET / HTTP/1.1");
}

// Uses a proxy config that requires a login, so the CONNECT request gets a 407 and no tunnel is
// opened.
TEST_F(TunnelTest, AProxyThatWantsALoginSaysSo) {
    test::Peer proxy("tinyproxy", "tinyproxy-auth.conf.in", {"-d", "-c", "@CONF@"});
    ASSERT_TRUE(proxy.Ready()) << proxy.Output();
    HttpOptions options;
    options.ProxyServer = "127.0.0.1";
    options.ProxyPort = proxy.Port();
    HttpClient client(options);
    try {
        // No callback is passed for the answer, because the call is expected to throw before any
        // body arrives.
        client.Post(farm_.TlsUrl("/accept"), "a=1", nullptr);
        ADD_FAILURE() << "the proxy let the tunnel through";
    } catch (const HttpError& e) {
        // Comparing rfind at position 0 with 0 is a prefix test: the message must start with the
        // proxy-login wording and then name the status.
        EXPECT_EQ(std::string(e.what()).rfind("The proxy wants a login (HTTP/1.", 0), 0u)
            << e.what();
        EXPECT_NE(std::string(e.what()).find(" 407 "), std::string::npos) << e.what();
    }
    // The site received nothing, which shows the refusal happened at the proxy.
    EXPECT_TRUE(farm_.Requests().empty());
}

} // namespace
} // namespace brevlon
