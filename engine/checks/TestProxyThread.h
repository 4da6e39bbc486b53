// The thread that checks whether a proxy lets a web page through.
#pragma once

#include "run/Thread.h"

#include <string>

namespace brevlon {

// Fetches the proxy test page through ProxyServer:ProxyPort on a thread of its own; Working
// tells the outcome once Execute has ended.
class TTestProxyThread : public TThread {
public:
    static constexpr int ConnectTimeoutMs = 3000;
    // A proxy that accepts and never answers must not keep the caller waiting for ever.
    static constexpr int DefaultReadTimeoutMs = 30000;

    TTestProxyThread(MainThreadQueue& mainThread, std::string proxyServer, int proxyPort,
                     std::string testPage);

    int ProxyPort;           // proxy port
    std::string ProxyServer; // proxy host name or address
    bool Working = false;    // outcome, read after the thread has ended
    std::string TestPage;    // the page fetched through the proxy
    int ReadTimeout = DefaultReadTimeoutMs;

protected:
    void Execute() override;
};

} // namespace brevlon
