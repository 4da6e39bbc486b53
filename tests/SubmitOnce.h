// One submission on a worker thread, as a run makes it, for tests of what a row ends with.
#pragma once

#include "Pump.h"
#include "Sandbox.h"
#include "run/PostThread.h"

#include <string>
#include <utility>

namespace brevlon::test {

// Submits "padurl=<%padurl%>" with the PAD address http://h/p.xml to `submitUrl` on a worker
// (through `proxy`:`proxyPort` when a proxy is given) and returns (success, result page).
inline std::pair<bool, std::string> SubmitOnce(const std::string& submitUrl,
                                               const std::string& marker,
                                               const std::string& proxy = "", int proxyPort = 0,
                                               int readTimeoutMs = 10000) {
    Sandbox box;
    PlainMainThreadQueue queue;
    bool reported = false;
    bool success = false;
    auto* worker = new TPostThread(queue, 1, submitUrl, "http://h/p.xml", "padurl=<%padurl%>",
                                   (box.Dir() / "1.html").string(), marker, !proxy.empty(), proxy,
                                   proxyPort, 3000, readTimeoutMs);
    worker->FreeOnTerminate = true;
    worker->OnTerminate = [&](TThread& t) {
        reported = true;
        success = static_cast<TPostThread&>(t).Success;
    };
    worker->Resume();
    PumpUntil(queue, [&] { return reported; });
    return {success, box.Read("1.html")};
}

} // namespace brevlon::test
