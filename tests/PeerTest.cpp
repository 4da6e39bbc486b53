// The worker against real peers: Debian's tinyproxy as the proxy, Debian's nginx as a site.
#include "Peer.h"

#include "PostThread.h"
#include "Pump.h"
#include "SiteFarm.h"

#include <gtest/gtest.h>

namespace brevlon {
namespace {

// Submits once on a worker and returns (success, result page).
std::pair<bool, std::string> Submit(const std::string& submitUrl, const std::string& marker,
                                    const std::string& proxy = "", int proxyPort = 0) {
    test::Sandbox box;
    PlainMainThreadQueue queue;
    bool reported = false;
    bool success = false;
    auto* worker = new TPostThread(queue, 1, submitUrl, "http://h/p.xml", "padurl=<%padurl%>",
                                   (box.Dir() / "1.html").string(), marker, !proxy.empty(), proxy,
                                   proxyPort, 3000, 10000);
    worker->FreeOnTerminate = true;
    worker->OnTerminate = [&](TThread& t) {
        reported = true;
        success = static_cast<TPostThread&>(t).Success;
    };
    worker->Resume();
    test::PumpUntil(queue, [&] { return reported; });
    return {success, box.Read("1.html")};
}

TEST(RealPeers, SubmitsThroughTinyproxy) {
    test::Peer proxy("tinyproxy", "tinyproxy.conf.in", {"-d", "-c", "@CONF@"});
    ASSERT_TRUE(proxy.Ready()) << proxy.Output();
    SiteFarm farm(SiteFarm::Options{});
    farm.Start();

    const auto [success, page] =
        Submit(farm.Url("/redirect/302"), SiteFarm::Marker, "127.0.0.1", proxy.Port());
    EXPECT_TRUE(success) << page;
    const auto requests = farm.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // What tinyproxy passed on: our POST with its body, then the GET after the redirect.
    EXPECT_EQ(requests[0].Raw.substr(0, requests[0].Raw.find("\r\n")),
              "POST /redirect/302 HTTP/1.0");
    EXPECT_EQ(requests[0].Raw.substr(requests[0].Raw.find("\r\n\r\n") + 4),
              "padurl=http://h/p.xml");
    EXPECT_EQ(requests[1].Raw.substr(0, requests[1].Raw.find("\r\n")), "GET /accept HTTP/1.0");
}

TEST(RealPeers, SubmitsToNginx) {
    test::Peer nginx("nginx", "nginx.conf.in",
                     {"-p", "@DIR@", "-c", "@CONF@", "-e", "@DIR@/error.log"});
    ASSERT_TRUE(nginx.Ready()) << nginx.Output();
    const std::string base = "http://127.0.0.1:" + std::to_string(nginx.Port());

    const auto [accepted, page] = Submit(base + "/post", "Thank you, PAD received");
    EXPECT_TRUE(accepted);
    EXPECT_EQ(page, "<html><body>Thank you, PAD received</body></html>");

    const auto [withCookie, thanks] = Submit(base + "/redirect", "Thanks, with cookie");
    EXPECT_TRUE(withCookie) << thanks;

    const auto [missing, notFound] = Submit(base + "/missing", "x");
    EXPECT_FALSE(missing);
    EXPECT_NE(notFound.find("Error message:HTTP/1.1 404 Not Found</B>"), std::string::npos)
        << notFound;
}

} // namespace
} // namespace brevlon
