// The checks made before a run: the proxy test (its thread, its request and its wait) and the
// PAD address check, against the local site simulator and Debian's tinyproxy.
#include "checks/ConnectionChecks.h"

#include "BuildSettings.h"
#include "Peer.h"
#include "Pump.h"
#include "Sandbox.h"
#include "SiteFarm.h"
#include "Spawn.h"
#include "checks/TestProxyThread.h"
#include "http/HttpClient.h"
#include "http/TlsContext.h"
#include "ini/Settings.h"
#include "pad/PadFile.h"
#include "text/Integer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace brevlon {
namespace {

// A loopback port with nothing listening on it.
std::string DeadPort() {
    boost::asio::io_context context;
    boost::asio::ip::tcp::acceptor probe(context, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return std::to_string(probe.local_endpoint().port());
}

std::string FirstLine(const std::string& raw) {
    return raw.substr(0, raw.find("\r\n"));
}

TEST(StrToInt, ReadsFieldTextsOrRaisesTheConversionError) {
    EXPECT_EQ(StrToInt("8080"), 8080);
    EXPECT_EQ(StrToInt("  3128"), 3128);
    EXPECT_EQ(StrToInt("$1F90"), 8080);
    EXPECT_EQ(StrToIntDef("80a", 0), 0);
    for (const char* text : {"abc", "", "8080 ", "99999999999"}) {
        try {
            StrToInt(text);
            ADD_FAILURE() << "no error for \"" << text << "\"";
        } catch (const ConvertError& e) {
            EXPECT_EQ(e.what(), "'" + std::string(text) + "' is not a valid integer value");
        }
    }
}

class ProxyTestTest : public ::testing::Test {
protected:
    ProxyTestTest()
        : farm_(SiteFarm::Options{}) {
        farm_.Start();
    }

    // Runs the test thread alone and returns its Working.
    bool RunThread(const std::string& server, int port, const std::string& page,
                   int readTimeout = TTestProxyThread::DefaultReadTimeoutMs) {
        TTestProxyThread thread(queue_, server, port, page);
        thread.ReadTimeout = readTimeout;
        thread.Resume();
        thread.WaitFor();
        queue_.ProcessMessages();
        return thread.Working;
    }

    std::string FarmPort() const { return std::to_string(farm_.Port()); }

    PlainMainThreadQueue queue_;
    SiteFarm farm_;
};

TEST_F(ProxyTestTest, SendsTheBareGetThroughTheProxy) {
    // The simulator stands in for the proxy here, so it records the bytes exactly as sent.
    const std::string host = "127.0.0.1:" + FarmPort();
    RunThread("127.0.0.1", farm_.Port(), "http://" + host); // the simulator has no "/" page
    EXPECT_TRUE(RunThread("127.0.0.1", farm_.Port(), farm_.Url("/accept?x=1")));
    const auto requests = farm_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    const std::string headers = "Host: " + host +
                                "\r\n"
                                "Accept: text/html, */*\r\n"
                                "Accept-Encoding: identity\r\n"
                                "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
                                "\r\n";
    EXPECT_EQ(requests[0].Raw, "GET http://" + host + "/ HTTP/1.1\r\n" + headers);
    EXPECT_EQ(requests[1].Raw, "GET http://" + host + "/accept?x=1 HTTP/1.1\r\n" + headers);
}

TEST_F(ProxyTestTest, WorkingOnlyFor200302Or304) {
    struct Case {
        const char* path;
        bool working;
    };
    const Case cases[] = {
        {"/accept", true},     {"/redirect/302", true}, // followed to a 200
        {"/status/304", true}, {"/loop", true},         // the redirects run out on a 302
        {"/error/404", false}, {"/error/500", false},   {"/close-early", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunThread("127.0.0.1", farm_.Port(), farm_.Url(c.path)), c.working) << c.path;
    }
}

TEST_F(ProxyTestTest, AProxyThatNeverAnswersRunsIntoTheReadTimeout) {
    EXPECT_FALSE(RunThread("127.0.0.1", farm_.Port(), farm_.Url("/accept?delay=10000"), 300));
}

TEST_F(ProxyTestTest, RealProxyWorksAndOneDemandingALoginDoesNot) {
    test::Peer open("tinyproxy", "tinyproxy.conf.in", {"-d", "-c", "@CONF@"});
    test::Peer locked("tinyproxy", "tinyproxy-auth.conf.in", {"-d", "-c", "@CONF@"});
    ASSERT_TRUE(open.Ready()) << open.Output();
    ASSERT_TRUE(locked.Ready()) << locked.Output();

    ProxyTest test(queue_, farm_.Url("/accept"));
    // Another end-of-thread handler that arrives meanwhile runs inside the wait.
    bool otherHandlerRan = false;
    queue_.Post([&] { otherHandlerRan = true; });
    test.TestProxy("127.0.0.1", std::to_string(open.Port()));
    EXPECT_TRUE(test.ProxyWorking);
    EXPECT_FALSE(test.TestingProxy);
    EXPECT_TRUE(otherHandlerRan);
    ASSERT_EQ(farm_.Requests().size(), 1u);
    EXPECT_EQ(FirstLine(farm_.Requests()[0].Raw), "GET /accept HTTP/1.1");

    // The login-demanding proxy answers 407 itself; the page is never fetched.
    HttpOptions options;
    options.ProxyServer = "127.0.0.1";
    options.ProxyPort = locked.Port();
    HttpClient client(options);
    try {
        client.Get(farm_.Url("/accept"), nullptr);
        ADD_FAILURE() << "no error through the locked proxy";
    } catch (const HttpError& e) {
        EXPECT_NE(std::string(e.what()).find(" 407 "), std::string::npos) << e.what();
    }
    test.TestProxy("127.0.0.1", std::to_string(locked.Port()));
    EXPECT_FALSE(test.ProxyWorking);
    EXPECT_EQ(farm_.Requests().size(), 1u);

    test.TestProxy("127.0.0.1", DeadPort());
    EXPECT_FALSE(test.ProxyWorking);
}

TEST_F(ProxyTestTest, FieldTextsThatNeedNoNetwork) {
    ProxyTest test(queue_, farm_.Url("/accept"));

    // An empty port: not working at once, and no thread (a thread always reports back).
    test.ProxyWorking = true;
    test.TestProxy("127.0.0.1", "");
    EXPECT_FALSE(test.ProxyWorking);
    EXPECT_FALSE(test.TestingProxy);
    EXPECT_FALSE(queue_.WaitForMessages(std::chrono::milliseconds(100)));

    // An empty server with a port: the thread reports not working without sending anything.
    test.ProxyWorking = true;
    test.TestProxy("", FarmPort());
    EXPECT_FALSE(test.ProxyWorking);
    EXPECT_FALSE(test.TestingProxy);

    // A port that is no integer: the conversion error, no thread, and the test stays marked
    // as running.
    try {
        test.TestProxy("127.0.0.1", "abc");
        ADD_FAILURE() << "no error for the port \"abc\"";
    } catch (const ConvertError& e) {
        EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
    }
    EXPECT_TRUE(test.TestingProxy);
    EXPECT_FALSE(queue_.WaitForMessages(std::chrono::milliseconds(100)));

    // A port beyond 16 bits must not wrap round to another port.
    EXPECT_FALSE(RunThread("127.0.0.1", farm_.Port() + 65536, farm_.Url("/accept")));
    EXPECT_TRUE(farm_.Requests().empty());
}

TEST(Settings, ProxyTestPageFromTheKeyOrTheBuildDefault) {
    test::Sandbox box;
    const std::string builtIn = Settings::Read(box.Dir() / "missing.ini").ProxyTestPage;
    EXPECT_EQ(builtIn.rfind("http", 0), 0u) << builtIn;
    struct Case {
        const char* content;
        std::string expected;
    };
    const Case cases[] = {
        {"[Brevlon]\nproxytesturl=http://10.1.2.3/test.html\n", "http://10.1.2.3/test.html"},
        {"[brevlon]\r\nProxyTestUrl = \"http://h/\"\r\n", "http://h/"},
        {"[Brevlon]\nproxytesturl=\nport=80\n", builtIn},
        {"[Other]\nproxytesturl=http://h/\n", builtIn},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Settings::Read(box.Write("settings.ini", c.content)).ProxyTestPage, c.expected)
            << c.content;
    }
}

class PadUrlExistsTest : public ::testing::Test {
protected:
    PadUrlExistsTest()
        : farm_(SiteFarm::Options{}) {
        farm_.Start();
    }

    SiteFarm farm_;
};

TEST_F(PadUrlExistsTest, TrueExactlyForAFinal200) {
    struct Case {
        std::string address;
        int method;
        bool exists;
    };
    const Case cases[] = {
        {farm_.Url("/pad.xml"), 0, true},
        {farm_.Url("/error/404"), 0, false},
        {farm_.Url("/redirect/302"), 0, true}, // to a 200 page
        {farm_.Url("/cookie/set"), 0, true},
        {farm_.Url("/status/304"), 0, false},
        {farm_.Url("/error/500"), 0, false},
        {farm_.Url("/loop"), 0, false},
        {farm_.Url("/close-early"), 0, false},
        {farm_.Url("/pad.xml"), 2, false},
        {farm_.Url("/pad.xml"), -1, false},
        {"http://127.0.0.1:" + DeadPort() + "/pad.xml", 0, false},
        {"ftp://127.0.0.1/pad.xml", 0, false},
        {"", 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PadUrlExists(c.address, "", "", c.method), c.exists)
            << c.address << " method " << c.method;
    }
    ASSERT_FALSE(farm_.Requests().empty());
    const auto first = farm_.Requests().front().Raw;
    EXPECT_EQ(FirstLine(first), "GET /pad.xml HTTP/1.1");
    EXPECT_NE(first.find("\r\nUser-Agent: " + PadCheckAgent() + "\r\n"), std::string::npos);
    EXPECT_EQ(PadCheckAgent(), MakerWebSite.empty()
                                   ? std::string("Oskavel Brevlon")
                                   : "Oskavel Brevlon - " + std::string(MakerWebSite));
}

TEST_F(PadUrlExistsTest, AsksForTheFileTheSitesWillFetch) {
    // No scheme: the sites could not take it (the encoder refuses it), so neither does the check.
    const std::string hostPort = "127.0.0.1:" + std::to_string(farm_.Port());
    farm_.ClearRequests();
    EXPECT_FALSE(PadUrlExists(hostPort + "/pad.xml", "", "", 0));
    EXPECT_TRUE(farm_.Requests().empty());
    // A blank goes out as the encoder writes it, %20.
    EXPECT_TRUE(PadUrlExists("http://" + hostPort + "/my pad.xml", "", "", 0));
    EXPECT_EQ(FirstLine(farm_.Requests().back().Raw), "GET /my%20pad.xml HTTP/1.1");
}

TEST_F(PadUrlExistsTest, TheSameRequestFetchesThePadFile) {
    std::string body = "left over";
    std::string error = "left over";
    PadCheckOptions options;
    options.Body = &body;
    options.BodyError = &error;
    EXPECT_TRUE(PadUrlExists(farm_.Url("/redirect-pad"), "", "", 0, options));
    EXPECT_EQ(body.rfind("<?xml", 0), 0u) << body;
    EXPECT_EQ(error, "");
    EXPECT_EQ(farm_.Requests().size(), 2u); // the redirect and the file: one check

    // An endless answer stops at the cap; one that stalls is told as incomplete.
    EXPECT_TRUE(PadUrlExists(farm_.Url("/endless"), "", "", 0, options));
    EXPECT_EQ(body.size(), MaxPadBytes + 1);
    EXPECT_EQ(error, "");
    options.Timeout = std::chrono::milliseconds(500);
    EXPECT_TRUE(PadUrlExists(farm_.Url("/stall-body"), "", "", 0, options));
    EXPECT_EQ(body, "<html>");
    EXPECT_NE(error, "");
}

TEST_F(PadUrlExistsTest, MethodOneGoesThroughTheProxy) {
    test::Peer proxy("tinyproxy", "tinyproxy.conf.in", {"-d", "-c", "@CONF@"});
    ASSERT_TRUE(proxy.Ready()) << proxy.Output();
    const std::string port = std::to_string(proxy.Port());

    EXPECT_TRUE(PadUrlExists(farm_.Url("/pad.xml"), "127.0.0.1", port, 1));
    ASSERT_EQ(farm_.Requests().size(), 1u);
    EXPECT_NE(farm_.Requests()[0].Raw.find("\r\nVia: "), std::string::npos)
        << "not through tinyproxy: " << farm_.Requests()[0].Raw;

    EXPECT_FALSE(PadUrlExists(farm_.Url("/error/404"), "127.0.0.1", port, 1));
    EXPECT_FALSE(PadUrlExists(farm_.Url("/pad.xml"), "127.0.0.1", DeadPort(), 1));
    EXPECT_FALSE(PadUrlExists(farm_.Url("/pad.xml"), "", port, 1));
    EXPECT_FALSE(PadUrlExists(farm_.Url("/pad.xml"), "127.0.0.1", "", 1));
    // The proxy's fields do not matter for a direct check.
    EXPECT_TRUE(PadUrlExists(farm_.Url("/pad.xml"), "127.0.0.1", DeadPort(), 0));
}

TEST_F(PadUrlExistsTest, DirectMeansDirectWhateverTheEnvironmentSays) {
    const std::string dead = "http://127.0.0.1:" + DeadPort();
    ::setenv("http_proxy", dead.c_str(), 1);
    const bool exists = PadUrlExists(farm_.Url("/pad.xml"), "", "", 0);
    ::unsetenv("http_proxy");
    EXPECT_TRUE(exists);
}

TEST(PadUrlExistsTls, AnUntrustedCertificateFails) {
    // A certificate made here, which the system's trust store does not know.
    test::Sandbox keys;
    const std::string cert = (keys.Dir() / "cert.pem").string();
    const std::string key = (keys.Dir() / "key.pem").string();
    ASSERT_EQ(test::WaitExit(
                  test::Spawn({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj",
                               "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-days",
                               "2", "-keyout", key, "-out", cert})),
              0);
    test::Peer nginx("nginx", "nginx-tls.conf.in",
                     {"-p", "@DIR@", "-c", "@CONF@", "-e", "@DIR@/error.log"},
                     {{"@CERT@", cert}, {"@KEY@", key}});
    ASSERT_TRUE(nginx.Ready()) << nginx.Output();
    const std::string url = "https://127.0.0.1:" + std::to_string(nginx.Port()) + "/pad.xml";

    // The page is there for a client that skips verification ...
    test::SpawnOptions quiet;
    EXPECT_EQ(test::WaitExit(test::Spawn({"curl", "-skf", "-o", "/dev/null", url}, quiet)), 0);
    // ... but the check verifies it, with either connect method.
    EXPECT_FALSE(PadUrlExists(url, "", "", 0));
    EXPECT_FALSE(PadUrlExists(url, "127.0.0.1", DeadPort(), 1));
    // Trusted by the user's extra certificates file, it passes, as it does for submissions.
    TrustExtraCertificates(cert);
    EXPECT_TRUE(PadUrlExists(url, "", "", 0));
    TlsContext::SetShared(nullptr);
}

TEST_F(PadUrlExistsTest, ASilentServerRunsIntoTheTimeLimit) {
    PadCheckOptions options;
    options.Timeout = std::chrono::milliseconds(300);
    EXPECT_FALSE(PadUrlExists(farm_.Url("/pad.xml?delay=10000"), "", "", 0, options));
    // An answer whose body never ends is judged by its head alone.
    EXPECT_TRUE(PadUrlExists(farm_.Url("/endless"), "", "", 0, options));
}

} // namespace
} // namespace brevlon

namespace brevlon {
namespace {

TEST(CheckBeforeRun, TheFirstFailingCheckGivesItsMessage) {
    SiteFarm farm(SiteFarm::Options{});
    farm.Start();
    PlainMainThreadQueue queue;
    ProxyTest proxy(queue, farm.Url("/accept"));
    const std::string farmPort = std::to_string(farm.Port());
    struct Case {
        std::string padUrl;
        std::string server;
        std::string port;
        int method;
        std::string caption; // empty: every check passes
    };
    const Case cases[] = {
        {farm.Url("/pad.xml"), "", "", 0, ""},
        {farm.Url("/pad.xml"), "127.0.0.1", farmPort, 1, ""}, // the simulator as the proxy
        {farm.Url("/pad.xml"), "127.0.0.1", "", 1, "Proxy error"},
        {farm.Url("/pad.xml"), "", farmPort, 1, "Proxy error"},
        {SamplePadUrl, "", "", 0, "Invalid Padurl"},
        {farm.Url("/error/404"), "", "", 0, "Invalid Padurl"},
    };
    for (const Case& c : cases) {
        const auto failure = CheckBeforeRun(proxy, c.padUrl, c.server, c.port, c.method);
        EXPECT_EQ(failure ? failure->Caption : "", c.caption) << c.padUrl << " " << c.method;
    }
    EXPECT_EQ(CheckBeforeRun(proxy, SamplePadUrl, "", "", 0)->Text,
              "Please enter a valid padurl, '" + std::string(SamplePadUrl) + "' is only a sample");
    // The box's own words, and beside them what the address answered.
    const auto missing = CheckBeforeRun(proxy, farm.Url("/error/404"), "", "", 0);
    EXPECT_EQ(missing->Text,
              "The Padurl doesn't seem to exist or you are not connected to the internet!");
    EXPECT_EQ(missing->Reason, "It answered 404 Not Found.");
    EXPECT_EQ(CheckBeforeRun(proxy, "", "", "", 1)->Text,
              "Proxy server doesn't seem to working, is incorect or you are not connected to the "
              "internet!");
    EXPECT_THROW(CheckBeforeRun(proxy, farm.Url("/pad.xml"), "127.0.0.1", "80x", 1), ConvertError);
}

} // namespace
} // namespace brevlon
