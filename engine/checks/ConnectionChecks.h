// The two checks made before a run: the proxy lets a page through, and the PAD address answers.
#pragma once

#include "ini/SiteList.h"
#include "pad/PadFile.h"
#include "pad/PadValues.h"
#include "run/MainThreadQueue.h"
#include "run/Thread.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace brevlon {

// The proxy test as the main window runs it: a TTestProxyThread, waited for while the main
// thread keeps handling its messages (so other end-of-thread handlers run meanwhile).
class ProxyTest {
public:
    ProxyTest(MainThreadQueue& mainThread, std::string testPage);

    bool TestingProxy = false; // a test thread is running
    bool ProxyWorking = false; // outcome of the last test

    // Tests the proxy given by the two field texts and returns when the outcome is in
    // ProxyWorking. An empty port text answers "not working" at once; a port text that is no
    // integer raises ConvertError before any thread starts. When `cancel` becomes true the
    // wait ends at once with ProxyWorking false (the thread's late report changes nothing).
    void TestProxy(std::string_view server, std::string_view port,
                   const std::atomic<bool>* cancel = nullptr);

    MainThreadQueue& MainThread() { return mainThread_; }

    // End-of-thread handler of the test thread.
    void ProxyTestDone(TThread& sender);

private:
    MainThreadQueue& mainThread_;
    std::string testPage_;
};

// The user agent of the address check.
std::string PadCheckAgent();

struct PadCheckOptions {
    // Limit for the whole check, redirects included.
    std::chrono::milliseconds Timeout{30000};
    // Redirects followed before giving up.
    int MaxRedirects = 10;
    // When set, the same request also fetches the PAD file: the final 200 answer's body goes
    // here (at most MaxPadBytes + 1 bytes, so that a larger file shows as such).
    std::string* Body = nullptr;
    // When Body is set: why the body did not arrive whole (a time-out, a reset), else empty.
    std::string* BodyError = nullptr;
    // When set and it becomes true, the check gives up at once (answering false).
    const std::atomic<bool>* Cancel = nullptr;
    // When set: what the address answered when it answered false, in a sentence ("It answered
    // 404 Not Found.", "Its host name does not resolve.").
    std::string* Why = nullptr;
};

// True exactly when `address` answers with status 200, after following redirects. Connect
// method 0 goes direct; 1 sends http addresses through "http://" + server + ":" + port (https
// addresses go direct, certificates verified against the system's trust store); any other
// method answers false. Every failure answers false, and so does an address that is not
// http:// or https://. The address is asked for as the parameter encoder sends it to the sites
// (a blank as %20), so that the check asks for the same file the sites will.
bool PadUrlExists(std::string_view address, std::string_view proxyServer, std::string_view port,
                  int connectMethod, const PadCheckOptions& options = {});

// The PAD file as the address check fetches it in the same request.
struct FetchedPad {
    std::string Text;
    std::string Error; // why it did not arrive whole; empty when it did

    // Makes the address check with `options` fetch into this.
    void FetchWith(PadCheckOptions& options) {
        options.Body = &Text;
        options.BodyError = &Error;
    }

    // The PAD check of what arrived: a file that did not arrive whole is an error finding of
    // its own, not a pile of parse errors.
    PadCheck Check(std::string_view address) const;

    // The program's name and version the file names, read in one pass; each empty when it names
    // none or did not arrive whole.
    struct Program {
        std::string Name;
        std::string Version;
    };
    Program NamedProgram() const;
};

// True when a site entry's parameters name a PAD field ("<%pad:PATH%>"): the PAD file must then
// be fetched before the run, also when it is not checked.
bool UsesPadFields(const SiteList& sites);

// The templates of `sites` whose placeholders a run fills: each entry's parameters, and for an
// entry sent by e-mail its subject and body, with the fields of the default ones.
std::vector<std::string> PlaceholderTemplates(const SiteList& sites);

// The values the site entries' placeholders stand for, from the PAD file `fetched` for the run;
// when it did not arrive, Unavailable says why. Null when no entry names a PAD field.
std::shared_ptr<const PadValues> PadValuesFor(const SiteList& sites, const std::string& padUrl,
                                              const FetchedPad& fetched);
// The same for the parameter templates `templates`.
std::shared_ptr<const PadValues> PadValuesFor(const std::vector<std::string>& templates,
                                              const std::string& padUrl, const FetchedPad& fetched);

// The address shown in the PAD address field at start; a run refuses to use it.
inline constexpr const char* SamplePadUrl = "http://www.example.com/myprogram/pad_file.xml";

// Why a run cannot start: the message box's text and caption (warning icon), or that the user
// cancelled the checks (no box then).
struct CheckFailure {
    std::string Text;    // the box's own words
    std::string Caption; // the box's caption
    bool Cancelled = false;
    // What the program found out ("It answered 404 Not Found."), said beside Text; empty
    // when nothing more is known.
    std::string Reason{};
};

// The checks made when Submit is clicked, in order: the proxy test when the connect method is
// the proxy (1), the sample address, then the PAD address check. The first that fails is
// returned. A port text that is no integer raises ConvertError from the proxy test. Without
// `checkAddress` the PAD address is taken as it is. The checks run on threads of their own
// while the main thread keeps handling its messages; `options.Cancel` ends them early.
std::optional<CheckFailure> CheckBeforeRun(ProxyTest& proxy, const std::string& padUrl,
                                           const std::string& proxyServer, const std::string& port,
                                           int connectMethod, const PadCheckOptions& options = {},
                                           bool checkAddress = true);

} // namespace brevlon
