// The proxy test: one GET of the test page through the proxy.
#include "checks/TestProxyThread.h"

#include "http/HttpClient.h"

#include <chrono>
#include <exception>

namespace brevlon {

TTestProxyThread::TTestProxyThread(MainThreadQueue& mainThread, std::string proxyServer,
                                   int proxyPort, std::string testPage)
    : TThread(mainThread)
    , ProxyPort(proxyPort)
    , ProxyServer(std::move(proxyServer))
    , TestPage(std::move(testPage)) {}

void TTestProxyThread::Execute() {
    if (ProxyServer.empty()) {
        Working = false;
        return;
    }
    Working = true;
    HttpOptions options;
    options.ConnectTimeout = std::chrono::milliseconds(ConnectTimeoutMs);
    options.ReadTimeout = std::chrono::milliseconds(ReadTimeout);
    options.TotalTimeout = options.ReadTimeout; // a trickling proxy must not hold the window
    options.ProxyServer = ProxyServer;
    options.ProxyPort = ProxyPort;
    try {
        HttpClient http(options);
        const int code = http.Get(TestPage, nullptr); // the page itself is not wanted
        if (code != 200 && code != 302 && code != 304) {
            Working = false;
        }
    } catch (const std::exception&) {
        Working = false;
    }
}

} // namespace brevlon
