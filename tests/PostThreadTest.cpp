// The submission worker: what it sends, what it keeps as the row's result, and how it reports
// to the main thread.
#include "run/PostThread.h"

#include "Pump.h"
#include "Sandbox.h"
#include "SiteFarm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <thread>

namespace brevlon {
namespace {

using test::PumpUntil;
using test::Sandbox;

// Every worker gets this PAD address. It needs no encoding, so it appears unchanged in expected
// bodies and error pages.
const std::string Pad = "http://h/p.xml";
const std::string Accepted = std::string("<html><head><title>Submission</title></head><body>") +
                             SiteFarm::Marker + "</body></html>";

// What OnTerminate copies out of a finished worker, read after PumpUntil returns.
struct Outcome {
    bool Reported = false;
    bool Success = false;
    bool Failed = false; // an error escaped Execute
    std::string Error;   // the worker's account of a failure
    std::string NeedsYou;
    std::thread::id ReportedOn;
};

// The worker deletes itself when it ends, so its fields are read only inside OnTerminate.
// `outcome` must outlive the worker, which the callers ensure by pumping until Reported is set.
TPostThread* MakeWorker(PlainMainThreadQueue& queue, Outcome& outcome, int row,
                        const std::string& submitUrl, const std::string& parameters,
                        const std::string& resultFile, const std::string& marker,
                        bool useProxy = false, const std::string& proxy = "", int port = 0) {
    auto* worker = new TPostThread(queue, row, submitUrl, Pad, parameters, resultFile, marker,
                                   useProxy, proxy, port, 2000, 5000);
    worker->FreeOnTerminate = true;
    worker->OnTerminate = [&outcome](TThread& thread) {
        auto& w = static_cast<TPostThread&>(thread);
        // A second call to OnTerminate fails the test here instead of overwriting the first
        // report.
        EXPECT_FALSE(outcome.Reported) << "reported twice";
        outcome.Reported = true;
        outcome.Success = w.Success;
        // A non-null FatalException means an exception escaped Execute. This is separate from a
        // failure the worker reported in Error.
        outcome.Failed = w.FatalException() != nullptr;
        outcome.Error = w.Error;
        outcome.NeedsYou = w.NeedsYou;
        // The thread the report ran on, which is compared later with the test's own thread.
        outcome.ReportedOn = std::this_thread::get_id();
    };
    return worker;
}

class PostThreadTest : public ::testing::Test {
protected:
    // The farm is started and the results folder is created before any test runs. Each test gets a
    // fresh fixture, so the request counts begin at zero.
    PostThreadTest()
        : farm_(SiteFarm::Options{}) {
        farm_.Start();
        std::filesystem::create_directory(box_.Dir() / "results");
    }

    // Runs a single worker for row 1 and blocks by pumping the queue until its report arrives.
    Outcome Run(const std::string& submitUrl, const std::string& parameters,
                const std::string& marker, bool useProxy = false) {
        Outcome outcome;
        MakeWorker(queue_, outcome, 1, submitUrl, parameters, ResultFile(), marker, useProxy)
            ->Resume();
        PumpUntil(queue_, [&] { return outcome.Reported; });
        return outcome;
    }

    std::string ResultFile() const { return (box_.Dir() / "results" / "1.html").string(); }
    std::string Result() const { return box_.Read("results/1.html"); }

    Sandbox box_;
    SiteFarm farm_;
    PlainMainThreadQueue queue_;
};

// An entry without a success text: the answer goes to a person, unless the site showed its form
// again (its way of refusing), which fails with the site's words.
TEST_F(PostThreadTest, AnEntryWithoutASuccessTextAsksAPerson) {
    // Both cases pass an empty submit address and an empty success text and set FormUrl. Only
    // NeedsYou and Error tell the two outcomes apart.
    struct Case {
        const char* Form;
        const char* NeedsYou;
        const char* Error;
    } cases[] = {
        {"/form/fields", NeedsSuccessText, ""},
        {"/form/again", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Form);
        Outcome outcome;
        TPostThread* worker = MakeWorker(queue_, outcome, 1, "",
                                         "padurl=<%padurl%>&program_name=P&version=1&"
                                         "email=a@b.example",
                                         ResultFile(), "");
        worker->FormUrl = farm_.Url(c.Form);
        worker->Resume();
        PumpUntil(queue_, [&] { return outcome.Reported; });
        EXPECT_FALSE(outcome.Success);
        EXPECT_EQ(outcome.NeedsYou, c.NeedsYou);
        EXPECT_EQ(outcome.Error, c.Error);
        // In both cases the site's page is kept as the result file, even though neither counts as
        // a success.
        EXPECT_NE(Result().find("<title>"), std::string::npos); // the site's answer, kept
    }
}

TEST_F(PostThreadTest, KeepsEachOutcomeAsTheRowsResult) {
    struct Case {
        const char* name;
        std::string path;
        std::string parameters;
        std::string marker;
        bool success;
        std::string result;
        int requests;
        // The path the kept answer came from (an address: the old one, left as it was); none
        // for an error page.
        std::string from;
    };
    const std::string marker = SiteFarm::Marker;
    const Case cases[] = {
        {"accepted", "/accept", "padurl=<%padurl%>&x=1", marker, true, Accepted, 1, "/accept"},
        {"marker missing", "/reject", "padurl=<%padurl%>", marker, false,
         "<html><head><title>Submission</title></head><body>Your submission was not "
         "accepted</body></html>",
         1, "/reject"},
        {"redirected", "/redirect/302", "padurl=<%padurl%>", marker, true, Accepted, 2, "/accept"},
        {"marker split across chunks", "/chunked", "padurl=<%padurl%>", marker, true, Accepted, 1,
         "/chunked"},
        {"error status", "/error/500", "padurl=<%padurl%>", marker, false,
         ErrorPage(Pad, "HTTP/1.1 500 Internal Server Error"), 1, ""},
        // Without a success text nothing tells an acceptance: nothing is sent, and the old
        // result is left as it was (the run does not take it for this run's).
        {"empty marker", "/accept", "padurl=<%padurl%>", "", false, "an old result", 0,
         "http://old.example/"},
        {"empty parameters", "/accept", "", marker, false,
         ErrorPage(Pad, "Site entry has no parameters"), 0, ""},
    };
    // Each case starts from the same old result and .url file, so the test can tell whether the
    // worker replaced, removed or kept them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        farm_.ClearRequests();
        box_.Write("results/1.html", "an old result");
        box_.Write("results/1.url", "http://old.example/\n");
        const Outcome outcome = Run(farm_.Url(c.path), c.parameters, c.marker);
        EXPECT_EQ(outcome.Success, c.success);
        EXPECT_FALSE(outcome.Failed);
        EXPECT_EQ(Result(), c.result);
        // Beside the answer, the address it came from, for showing it with its pictures.
        if (c.from.empty()) {
            EXPECT_FALSE(std::filesystem::exists(box_.Dir() / "results" / "1.url"));
        } else {
            EXPECT_EQ(box_.Read("results/1.url"),
                      (c.from.starts_with("/") ? farm_.Url(c.from) : c.from) + "\n");
        }
        // The number of requests the farm saw. A count of 0 shows the worker refused before
        // sending anything.
        EXPECT_EQ(farm_.Requests().size(), static_cast<std::size_t>(c.requests));
    }
    // No temporary ".part" file remains after any of the cases.
    EXPECT_FALSE(std::filesystem::exists(ResultFile() + ".part"));
}

TEST_F(PostThreadTest, PostsTheFilledInEncodedBody) {
    EXPECT_TRUE(
        Run(farm_.Url("/accept"), "padurl=<%padurl%>&name=My App", SiteFarm::Marker).Success);
    const auto requests = farm_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& raw = requests[0].Raw;
    EXPECT_EQ(raw.substr(raw.find("\r\n\r\n") + 4), "padurl=http://h/p.xml&name=My%20App");
    EXPECT_NE(raw.find("Content-Length: 35\r\n"), std::string::npos);
}

TEST_F(PostThreadTest, ReportsWhatCannotBeSubmitted) {
    Outcome outcome;
    auto* worker =
        MakeWorker(queue_, outcome, 1, farm_.Url("/accept"), "x=1", ResultFile(), SiteFarm::Marker);
    // An address that is not a URL is rejected by the encoder, and its message ends up in the
    // error page.
    worker->PadUrl = "no-address";
    worker->Resume();
    PumpUntil(queue_, [&] { return outcome.Reported; });
    EXPECT_FALSE(outcome.Success);
    EXPECT_EQ(Result(), ErrorPage("no-address", "Protocol field is empty"));

    // Asking for a proxy with an empty server and port 0 fails before any connection is made, so
    // the farm sees no request from either run.
    const Outcome proxy = Run(farm_.Url("/accept"), "u=<%padurl%>", SiteFarm::Marker, true);
    EXPECT_FALSE(proxy.Success);
    EXPECT_EQ(Result(), ErrorPage(Pad, "No proxy server or port given"));
    EXPECT_TRUE(farm_.Requests().empty());
}

TEST_F(PostThreadTest, StopsAnAnswerThatIsTooLarge) {
    // The farm sends 65 MB, one more than the limit. Reading stops and the kept result is the
    // error page.
    const Outcome outcome = Run(farm_.Url("/huge?mb=65"), "u=<%padurl%>", SiteFarm::Marker);
    EXPECT_FALSE(outcome.Success);
    EXPECT_EQ(Result(), ErrorPage(Pad, "Answer larger than 64 MiB; reading stopped"));
}

TEST_F(PostThreadTest, AnOutcomeThatCannotBeKeptIsNotSent) {
    // No results folder: the result file cannot be made, so the site is never posted to.
    std::filesystem::remove_all(box_.Dir() / "results");
    Outcome outcome = Run(farm_.Url("/accept"), "u=<%padurl%>", SiteFarm::Marker);
    EXPECT_FALSE(outcome.Success);
    EXPECT_FALSE(outcome.Failed);
    // The failure is reported through Error and not thrown, which is why Failed stays false.
    EXPECT_EQ(outcome.Error,
              "Cannot create file \"" + ResultFile() + "\": No such file or directory");
    // The worker does not recreate the missing folder.
    EXPECT_FALSE(std::filesystem::exists(box_.Dir() / "results"));
    EXPECT_TRUE(farm_.Requests().empty());
}

TEST_F(PostThreadTest, TenWorkersEachReportOnceOnTheMainThread) {
    constexpr int workers = 10;
    // The vector has one extra slot so that an index equals its row number; slot 0 is never used.
    std::vector<Outcome> outcomes(workers + 1);
    for (int row = 1; row <= workers; ++row) {
        // Even rows are accepted and odd rows rejected. The 50 ms delay keeps all the requests
        // open at the same time.
        const std::string path = row % 2 == 0 ? "/accept?delay=50" : "/reject?delay=50";
        MakeWorker(queue_, outcomes[row], row, farm_.Url(path), "u=<%padurl%>",
                   (box_.Dir() / "results" / (std::to_string(row) + ".html")).string(),
                   SiteFarm::Marker)
            ->Resume();
    }
    PumpUntil(queue_, [&] {
        return std::all_of(outcomes.begin() + 1, outcomes.end(),
                           [](const Outcome& o) { return o.Reported; });
    });
    for (int row = 1; row <= workers; ++row) {
        // Every report runs on the test thread, because OnTerminate runs only while PumpUntil
        // drains the queue there.
        EXPECT_EQ(outcomes[row].ReportedOn, std::this_thread::get_id());
        EXPECT_EQ(outcomes[row].Success, row % 2 == 0) << "row " << row;
        EXPECT_EQ(box_.Read("results/" + std::to_string(row) + ".html").find(SiteFarm::Marker) !=
                      std::string::npos,
                  row % 2 == 0);
    }
    // The farm saw all ten requests open at once, so no worker waited for another.
    EXPECT_EQ(farm_.MaxConcurrent(), workers);
}

// Only the first exact, case-sensitive placeholder is filled. If there is no placeholder, the
// address is put in front of the whole text, as the last two checks show.
TEST(ReplacePadUrl, FillsTheFirstPlaceholderOnly) {
    EXPECT_EQ(ReplacePadUrl("padurl=<%padurl%>&x=1", Pad), "padurl=http://h/p.xml&x=1");
    EXPECT_EQ(ReplacePadUrl("a=<%padurl%>&b=<%padurl%>", Pad), "a=http://h/p.xml&b=<%padurl%>");
    EXPECT_EQ(ReplacePadUrl("a=b", Pad), "http://h/p.xmla=b");
    EXPECT_EQ(ReplacePadUrl("a=<%PADURL%>", Pad), "http://h/p.xmla=<%PADURL%>");
}

TEST(ErrorPage, IsTheFixedPage) {
    // The message is inserted as given, including the CR and LF, inside a bold line that also
    // quotes the PAD address.
    EXPECT_EQ(ErrorPage(Pad, "Socket Error # 10061\r\nConnection refused."),
              "<html><head><title>Error</title></head><body><B>Failed submitting "
              "\"http://h/p.xml\" Error message:Socket Error # 10061\r\nConnection "
              "refused.</B></body></html>");
}

} // namespace
} // namespace brevlon
