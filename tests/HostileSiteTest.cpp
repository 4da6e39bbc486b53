// Sites that misbehave on purpose: every one ends in a failed row with an error page that says
// what happened, within a bound of time (the bounds are the behaviour under test).
#include "Pump.h"
#include "Sandbox.h"
#include "SiteFarm.h"
#include "SubmitOnce.h"
#include "checks/ConnectionChecks.h"
#include "checks/TestProxyThread.h"
#include "run/PostThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace brevlon {
namespace {

TEST(HostileSites, EveryRunEndsAndSaysWhy) {
    SiteFarm farm(SiteFarm::Options{});
    farm.Start();
    struct Case {
        std::string path;
        std::string error; // the error page's message
        double bound;      // seconds to the failed row, at most
    };
    // A read time-out of 1 s makes the whole-submission bound 4 s.
    const Case cases[] = {
        {"/trickle?ms=200", "The site did not finish answering within 4 s", 6},
        {"/continue-flood", "Too many interim answers", 2},
        {"/bad-head/two-lengths", "The site sent an invalid answer: multiple Content-Length", 2},
        {"/bad-head/negative-length", "The site sent an invalid answer: bad Content-Length", 2},
        {"/bad-head/no-colon", "The site sent an invalid answer: bad field", 2},
        {"/bad-head/bare-cr", "The site sent an invalid answer: bad line ending", 2},
        {"/bad-chunk", "The site sent an invalid answer: bad chunk", 2},
        {"/reset-mid-body", "Socket Error # 10054\r\nConnection reset by peer.", 2},
        {"/stall-body", "Read Timeout", 3},
        {"/accept?delay=60000", "Read Timeout", 3},
        {"/endless", "Answer larger than 64 MiB; reading stopped", 30},
        {"/loop", "Too many redirects (15)", 2},
        {"/folded-location", "HTTP/1.1 404 Not Found", 2},
        {"/endless-chunk-line", "The site sent an invalid answer: a chunk line longer than 4 KiB",
         2},
        {"/endless-trailer", "The site sent an invalid answer: trailer fields larger than 64 KiB",
         2},
        {"/redirect-file", "Redirect to an address Brevlon does not follow (file:...)", 2},
        {"/redirect-javascript", "Redirect to an address Brevlon does not follow (javascript:...)",
         2},
        {"/redirect-data", "Redirect to an address Brevlon does not follow (data:...)", 2},
        {"/hostile-status",
         "HTTP/1.1 500 \\x1b[1A\\x1b[2K1\\x09Submit Succesfull\\x1b]0;owned\\x07<script>"
         "alert(1)</script>",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto start = std::chrono::steady_clock::now();
        const auto [success, page] =
            test::SubmitOnce(farm.Url(c.path), SiteFarm::Marker, "", 0, 1000);
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_FALSE(success);
        EXPECT_EQ(page, ErrorPage("http://h/p.xml", c.error));
        EXPECT_LE(took, c.bound);
    }
    // A folded Location cannot add words to the next request line.
    bool sawLanded = false;
    for (const auto& request : farm.Requests()) {
        if (request.Raw.rfind("GET /landed", 0) == 0) {
            sawLanded = true;
            EXPECT_EQ(request.Raw.substr(0, request.Raw.find("\r\n")),
                      "GET /landed%20X-Injected:%20yes HTTP/1.0");
        }
    }
    EXPECT_TRUE(sawLanded);
    // The error page shows a site's words and runs none of them.
    const auto [success, page] =
        test::SubmitOnce(farm.Url("/hostile-status"), SiteFarm::Marker, "", 0, 1000);
    EXPECT_EQ(page.find("<script>"), std::string::npos) << page;
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;</B>"), std::string::npos) << page;
    EXPECT_EQ(page.find('\x1b'), std::string::npos) << page;
    // A redirect to another scheme is not fetched as a path of the same site.
    for (const auto& request : farm.Requests()) {
        for (const char* line : {"GET /file:", "GET /javascript:", "GET /data:"}) {
            EXPECT_NE(request.Raw.rfind(line, 0), 0u) << request.Raw;
        }
    }
}

// Interim answers, and redirects written in ways RFC 3986 allows, end as the site meant: in its
// final answer.
TEST(HostileSites, InterimAnswersAndOddRedirectsReachTheFinalAnswer) {
    SiteFarm farm(SiteFarm::Options{});
    farm.Start();
    const struct {
        std::string path;
        std::string lastRequestLine;
    } cases[] = {
        {"/early-hints", "POST /early-hints HTTP/1.0"},
        {"/redirect-caps", "GET /accept HTTP/1.0"},
        {"/sub/dots", "GET /accept HTTP/1.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        farm.ClearRequests();
        const auto start = std::chrono::steady_clock::now();
        const auto [success, page] =
            test::SubmitOnce(farm.Url(c.path), SiteFarm::Marker, "", 0, 1000);
        EXPECT_TRUE(success) << page;
        EXPECT_LE(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        const auto requests = farm.Requests();
        ASSERT_FALSE(requests.empty());
        const std::string& last = requests.back().Raw;
        EXPECT_EQ(last.substr(0, last.find("\r\n")), c.lastRequestLine);
    }
}

// The checks made before a run keep their own bounds against a site or proxy that trickles.
TEST(HostileSites, TheChecksKeepTheirBounds) {
    SiteFarm farm(SiteFarm::Options{});
    farm.Start();
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point since) {
        return std::chrono::duration<double>(Clock::now() - since).count();
    };

    PadCheckOptions check;
    check.Timeout = std::chrono::milliseconds(500);
    for (const char* path : {"/trickle?ms=50&head=1", "/accept?delay=60000"}) {
        SCOPED_TRACE(path);
        const auto start = Clock::now();
        EXPECT_FALSE(PadUrlExists(farm.Url(path), "", "", 0, check));
        EXPECT_LE(seconds(start), 2.0);
    }
    // A body that trickles does not matter to the address check: the head is its answer.
    EXPECT_TRUE(PadUrlExists(farm.Url("/trickle?ms=50"), "", "", 0, check));

    // The simulator as a proxy that trickles the test page.
    for (const char* path : {"/trickle?ms=50", "/trickle?ms=50&head=1"}) {
        SCOPED_TRACE(path);
        PlainMainThreadQueue queue;
        bool done = false;
        bool working = true;
        auto* test = new TTestProxyThread(queue, "127.0.0.1", farm.Port(),
                                          "http://trickling.example" + std::string(path));
        test->ReadTimeout = 1000;
        test->FreeOnTerminate = true;
        test->OnTerminate = [&](TThread& t) {
            done = true;
            working = static_cast<TTestProxyThread&>(t).Working;
        };
        const auto start = Clock::now();
        test->Resume();
        test::PumpUntil(queue, [&] { return done; });
        EXPECT_FALSE(working);
        EXPECT_LE(seconds(start), 3.0);
    }
}

} // namespace
} // namespace brevlon
