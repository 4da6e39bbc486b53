// The answer reader: a loopback server answers every connection with the input's bytes and
// closes; the client posts, follows what it is told to follow, and must end with an answer or
// an error, never a crash or a hang.
#include "http/HttpClient.h"

#include <atomic>
#include <cstdint>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A listening socket on 127.0.0.1; its port.
int Listen(unsigned short& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        __builtin_trap();
    }
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static unsigned short port = 0;
    static const int listener = Listen(port);
    static int wake[2] = {-1, -1};
    if (wake[0] < 0 && ::pipe2(wake, O_CLOEXEC) != 0) {
        __builtin_trap();
    }
    const std::string answer(reinterpret_cast<const char*>(data), size);
    std::atomic<bool> stop{false};
    std::thread server([&] {
        while (!stop) {
            pollfd p[2] = {{listener, POLLIN, 0}, {wake[0], POLLIN, 0}};
            if (::poll(p, 2, 1000) <= 0 || (p[0].revents & POLLIN) == 0) {
                continue;
            }
            const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                continue;
            }
            char request[4096];
            (void)::recv(client, request, sizeof request, 0); // one request, sent in one write
            (void)::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::shutdown(client, SHUT_WR);
            ::close(client);
        }
    });
    brevlon::HttpOptions options;
    options.ReadTimeout = std::chrono::milliseconds(200);
    options.RedirectBodyTimeout = std::chrono::milliseconds(50);
    options.TotalTimeout = std::chrono::milliseconds(1000);
    options.MaxRedirects = 3;
    // Every request goes to the loopback server as if it were a proxy, so that no Location a
    // fuzzed answer names can send anything off this machine.
    options.ProxyServer = "127.0.0.1";
    options.ProxyPort = port;
    try {
        brevlon::HttpClient client(options);
        client.Post("http://127.0.0.1:" + std::to_string(port) + "/submit", "a=1",
                    [](std::string_view) {});
    } catch (const brevlon::HttpError&) {
    }
    stop = true;
    const char byte = 1;
    (void)::write(wake[1], &byte, 1);
    server.join();
    char drained = 0;
    (void)::read(wake[0], &drained, 1);
    return 0;
}
