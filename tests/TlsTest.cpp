// Submissions over https against the local site simulator: the same request bytes inside TLS,
// redirects across schemes, Secure cookies, and every certificate refusal told in words.
#include "PostOnce.h"
#include "Pump.h"
#include "Sandbox.h"
#include "SiteFarm.h"
#include "Spawn.h"
#include "SubmitOnce.h"
#include "TrustedTlsFarm.h"
#include "http/HttpClient.h"
#include "http/TlsContext.h"
#include "run/PostThread.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace brevlon {
namespace {

// Returns the text before the first CRLF, so "POST /accept HTTP/1.0\r\nHost: ..." gives "POST
// /accept HTTP/1.0"; with no CRLF, find yields npos and the whole string comes back.
std::string RequestLine(const std::string& raw) {
    return raw.substr(0, raw.find("\r\n"));
}

// Certificates made with the openssl program, each for a case the client must refuse or take.
class Certificates {
public:
    // A CA named `name`: <name>.pem and <name>.key.
    void MakeCa(const std::string& name) {
        // A self-signed P-256 certificate whose key is stored unencrypted (-nodes), valid two
        // days, with critical CA:TRUE and keyCertSign so it may sign the server certificates made
        // below.
        Run({"openssl",
             "req",
             "-x509",
             "-newkey",
             "ec",
             "-pkeyopt",
             "ec_paramgen_curve:P-256",
             "-nodes",
             "-subj",
             "/CN=" + name,
             "-days",
             "2",
             "-addext",
             "basicConstraints=critical,CA:TRUE",
             "-addext",
             "keyUsage=critical,keyCertSign",
             "-keyout",
             Path(name + ".key"),
             "-out",
             Path(name + ".pem")});
    }

    // A server certificate <name>.pem / <name>.key for `altNames`, signed by `ca` (or by itself
    // when `ca` is empty), valid for `days` from now (a negative count: already expired).
    void MakeServer(const std::string& name, const std::string& altNames, const std::string& ca,
                    int days = 2) {
        // The .ext file is read only by the CA-signed branch through -extfile; the self-signed
        // branch passes the same subjectAltName with -addext instead.
        box_.Write(name + ".ext", "subjectAltName=" + altNames + "\n");
        if (ca.empty()) {
            // req -x509 makes the key and signs the certificate with that same key in one step, so
            // no CSR is needed.
            Run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                 "-nodes", "-subj", "/CN=" + name, "-days", std::to_string(days), "-addext",
                 "subjectAltName=" + altNames, "-keyout", Path(name + ".key"), "-out",
                 Path(name + ".pem")});
            return;
        }
        // Two steps: a CSR for a new key, then x509 -req signs it with the CA's key and adds the
        // subjectAltName from the .ext file; -CAcreateserial makes the CA's serial file when none
        // exists yet.
        Run({"openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
             "-nodes", "-subj", "/CN=" + name, "-keyout", Path(name + ".key"), "-out",
             Path(name + ".csr")});
        Run({"openssl", "x509", "-req", "-in", Path(name + ".csr"), "-CA", Path(ca + ".pem"),
             "-CAkey", Path(ca + ".key"), "-CAcreateserial", "-days", std::to_string(days),
             "-extfile", Path(name + ".ext"), "-out", Path(name + ".pem")});
    }

    // Every key, certificate, CSR and ext file lives in the sandbox folder; tests pass these paths
    // to openssl, to the site simulator and to TlsContext.
    std::string Path(const std::string& file) const { return (box_.Dir() / file).string(); }

private:
    // A fatal gtest assertion inside a void helper returns only from Run, so the calling test
    // carries on after a failed openssl call.
    void Run(std::vector<std::string> args) {
        test::SpawnOptions quiet;
        ASSERT_EQ(test::WaitExit(test::Spawn(std::move(args), quiet)), 0);
    }

    // Holds all the generated files; they last as long as this Certificates object.
    test::Sandbox box_;
};

// farm_ serves both a plain and a TLS port, and its CA is trusted through the shared TlsContext
// while the fixture lives.
class TlsTest : public test::TrustedTlsFarm {
protected:
    // Returns whatever the client brought back, which the tests compare with the Accepted or
    // Refused page.
    static std::string Post(const std::string& url, const std::string& body = "a=1") {
        return test::PostOnce(url, body);
    }
};

// Accepted carries SiteFarm::Marker inside the page; Refused is the same page without it.
const std::string Accepted = std::string("<html><head><title>Submission</title></head><body>") +
                             SiteFarm::Marker + "</body></html>";
const std::string Refused = "<html><head><title>Submission</title></head><body>Your submission "
                            "was not accepted</body></html>";

// The same URL path and body go once over plain http and once over https; requests are recorded in
// the order they were posted, so [0] is plain and [1] is TLS.
TEST_F(TlsTest, TheRequestInsideTlsIsTheSameBytesButForHost) {
    EXPECT_EQ(Post(farm_.Url("/accept?x=1"), "padurl=http://h/p.xml&x=1"), Accepted);
    EXPECT_EQ(Post(farm_.TlsUrl("/accept?x=1"), "padurl=http://h/p.xml&x=1"), Accepted);
    const auto requests = farm_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].Tls);
    EXPECT_TRUE(requests[1].Tls);
    std::string plain = requests[0].Raw;
    const std::string plainHost = "Host: 127.0.0.1:" + std::to_string(farm_.Port()) + "\r\n";
    const std::string tlsHost = "Host: 127.0.0.1:" + std::to_string(farm_.TlsPort()) + "\r\n";
    ASSERT_NE(plain.find(plainHost), std::string::npos);
    plain.replace(plain.find(plainHost), plainHost.size(), tlsHost);
    EXPECT_EQ(requests[1].Raw, plain);
}

TEST_F(TlsTest, TheDefaultPortStaysOutOfTheHostHeader) {
    // Nothing listens on 443 here; what matters is the address the client takes from it.
    EXPECT_EQ(ParseUrl("https://site.example/x").Port, 443);
    // The port is left out only when it equals the scheme's default: https with 443 drops it,
    // https with 80 and http with 443 keep it, and the upper-case scheme shows the comparison
    // ignores case.
    EXPECT_EQ(ParseUrl("https://site.example/x").Authority(), "site.example");
    EXPECT_EQ(ParseUrl("https://site.example:80/x").Authority(), "site.example:80");
    EXPECT_EQ(ParseUrl("http://site.example:443/x").Authority(), "site.example:443");
    EXPECT_EQ(ParseUrl("HTTPS://site.example:443/x").Authority(), "site.example");
}

// Each case posts once and checks every request the simulator saw: 301 and 302 turn the POST into
// a GET, 307 keeps the POST, and a Secure cookie set over https is not sent to the plain-http
// check, which then refuses.
TEST_F(TlsTest, RedirectsAcrossSchemesAndSecureCookies) {
    struct Case {
        std::string url;
        std::string answer;
        std::vector<std::string> requestLines; // what the simulator saw, in order
        std::vector<bool> overTls;
        bool cookieSentLast; // the last request carried the cookie
    };
    // The redirect target is a full URL on the other port, so following it changes scheme as well
    // as port.
    const std::string toHttps = "?to=" + farm_.TlsUrl("/accept");
    const std::string toHttp = "?to=" + farm_.Url("/accept");
    const Case cases[] = {
        // The common real case: a plain-http form that moved to https.
        {farm_.Url("/goto/302" + toHttps),
         Accepted,
         {"POST /goto/302" + toHttps + " HTTP/1.0", "GET /accept HTTP/1.0"},
         {false, true},
         false},
        {farm_.Url("/goto/307" + toHttps),
         Accepted,
         {"POST /goto/307" + toHttps + " HTTP/1.0", "POST /accept HTTP/1.0"},
         {false, true},
         false},
        {farm_.TlsUrl("/goto/301" + toHttp),
         Accepted,
         {"POST /goto/301" + toHttp + " HTTP/1.0", "GET /accept HTTP/1.0"},
         {true, false},
         false},
        {farm_.TlsUrl("/cookie/set"),
         Accepted,
         {"POST /cookie/set HTTP/1.0", "GET /cookie/check HTTP/1.0"},
         {true, true},
         true},
        // A Secure cookie goes back over https only.
        {farm_.TlsUrl("/cookie/set-secure?to=" + farm_.TlsUrl("/cookie/check")),
         Accepted,
         {"POST /cookie/set-secure?to=" + farm_.TlsUrl("/cookie/check") + " HTTP/1.0",
          "GET /cookie/check HTTP/1.0"},
         {true, true},
         true},
        {farm_.TlsUrl("/cookie/set-secure?to=" + farm_.Url("/cookie/check")),
         Refused,
         {"POST /cookie/set-secure?to=" + farm_.Url("/cookie/check") + " HTTP/1.0",
          "GET /cookie/check HTTP/1.0"},
         {true, false},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // Clearing first keeps requests from earlier cases out of this case's list.
        farm_.ClearRequests();
        EXPECT_EQ(Post(c.url), c.answer);
        const auto requests = farm_.Requests();
        // ASSERT ends the test on a count mismatch, which keeps the indexing below within both
        // vectors.
        ASSERT_EQ(requests.size(), c.requestLines.size());
        for (std::size_t i = 0; i < requests.size(); ++i) {
            EXPECT_EQ(RequestLine(requests[i].Raw), c.requestLines[i]);
            EXPECT_EQ(requests[i].Tls, c.overTls[i]);
        }
        // The leading CRLF makes the match a whole header line, not text found inside the request
        // line.
        EXPECT_EQ(requests.back().Raw.find("\r\nCookie: session=abc123\r\n") != std::string::npos,
                  c.cookieSentLast);
    }
}

// Submits with SiteFarm::Marker as the success text and returns the success flag with the page
// that was produced.
std::pair<bool, std::string> SubmitOnWorker(const std::string& submitUrl) {
    return test::SubmitOnce(submitUrl, SiteFarm::Marker);
}

// Only trusted-ca is trusted, so each server certificate except "good" must fail with its own
// message; the shared TlsContext is set here and reset to null at the end.
TEST(TlsRefusals, EveryCertificateFaultFailsTheRowWithItsReason) {
    Certificates certs;
    certs.MakeCa("trusted-ca");
    certs.MakeCa("unknown-ca");
    certs.MakeServer("good", "IP:127.0.0.1", "trusted-ca");
    certs.MakeServer("self-signed", "IP:127.0.0.1", "");
    certs.MakeServer("expired", "IP:127.0.0.1", "trusted-ca", -1);
    certs.MakeServer("other-host", "DNS:other.example", "trusted-ca");
    certs.MakeServer("untrusted", "IP:127.0.0.1", "unknown-ca");
    TlsContext::SetShared(std::make_shared<TlsContext>(certs.Path("trusted-ca.pem")));

    struct Case {
        std::string cert;
        std::string error; // empty: accepted
    };
    const Case cases[] = {
        {"good", ""},
        {"self-signed", "TLS: certificate verify failed (self-signed certificate)"},
        {"expired", "TLS: certificate verify failed (certificate has expired)"},
        {"other-host", "TLS: certificate is not valid for this host name"},
        {"untrusted", "TLS: certificate verify failed (unable to get local issuer certificate)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cert);
        SiteFarm::Options options;
        options.Tls = true;
        options.CertFile = certs.Path(c.cert + ".pem");
        options.KeyFile = certs.Path(c.cert + ".key");
        // A fresh simulator per case serves that case's certificate and key, and is destroyed at
        // the end of the iteration.
        SiteFarm farm(options);
        farm.Start();
        const auto [success, page] = SubmitOnWorker(farm.TlsUrl("/accept"));
        if (c.error.empty()) {
            EXPECT_TRUE(success);
            EXPECT_EQ(page, Accepted);
            continue;
        }
        EXPECT_FALSE(success);
        EXPECT_EQ(page, ErrorPage("http://h/p.xml", c.error));
        EXPECT_TRUE(farm.Requests().empty()); // nothing was sent to a site not verified
    }

    // A plain-http server behind an https address: it answers the client's hello with an HTTP
    // error, and the handshake itself fails.
    boost::asio::io_context context;
    // Port 0 lets the system choose a free port; local_endpoint() reads it back for the URL.
    boost::asio::ip::tcp::acceptor plain(context, {boost::asio::ip::make_address("127.0.0.1"), 0});
    // Accepts exactly one connection, writes an HTTP 400 whatever arrives, then half-closes so the
    // client sees the end of the stream; it is joined only after the submission returns.
    std::thread server([&] {
        boost::asio::ip::tcp::socket socket = plain.accept();
        boost::asio::write(socket, boost::asio::buffer(std::string_view(
                                       "HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n")));
        boost::system::error_code ignored;
        socket.shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
    });
    const auto [success, page] = SubmitOnWorker(
        "https://127.0.0.1:" + std::to_string(plain.local_endpoint().port()) + "/accept");
    server.join();
    EXPECT_FALSE(success);
    // Only the prefix is checked; the reason inside the brackets is not fixed by this test.
    EXPECT_NE(page.find("Error message:TLS: handshake failed ("), std::string::npos) << page;
    // Later tests in the same process then start without these certificates trusted.
    TlsContext::SetShared(nullptr);
}

// The constructor must throw TlsSetupError both for an unreadable path and for a readable file
// that holds no certificate; ADD_FAILURE runs only if it returns.
TEST(TlsContextSetup, ExtraCertificatesMustBeUsable) {
    test::Sandbox box;
    const auto missing = box.Dir() / "missing.pem";
    const auto notPem = box.Write("not.pem", "just some text\n");
    try {
        TlsContext context(missing);
        ADD_FAILURE() << "a missing file was taken";
    } catch (const TlsSetupError& e) {
        EXPECT_EQ(std::string(e.what()), "The certificates file \"" + missing.string() +
                                             "\" cannot be read: No such file or directory");
    }
    try {
        TlsContext context(notPem);
        ADD_FAILURE() << "a file without certificates was taken";
    } catch (const TlsSetupError& e) {
        EXPECT_NE(std::string(e.what()).find("holds no certificate"), std::string::npos);
    }
}

} // namespace
} // namespace brevlon
