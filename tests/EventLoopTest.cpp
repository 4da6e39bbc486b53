// Workers on the network threads: many wait for their sites at once, each under its own time
// limit, and what takes the processor goes to the work pool.
#include "http/EventLoop.h"

#include "forms/HtmlPage.h"
#include "http/HttpClient.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace brevlon {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;

// A site that answers nobody until `expected` requests have come: the workers that sent them
// must all be waiting at the same time. It gives up when its listener is shut.
class Barrier {
public:
    explicit Barrier(int expected)
        : acceptor_(context_, {net::ip::make_address("127.0.0.1"), 0}) {
        server_ = std::thread([this, expected] { Serve(expected); });
    }
    ~Barrier() {
        ::shutdown(acceptor_.native_handle(), SHUT_RDWR); // ends an accept still waiting
        server_.join();
    }
    std::string Url() const {
        return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + "/";
    }

private:
    void Serve(int expected) {
        std::vector<tcp::socket> waiting;
        boost::system::error_code ec;
        while (static_cast<int>(waiting.size()) < expected) {
            tcp::socket socket(context_);
            acceptor_.accept(socket, ec);
            if (ec) {
                return;
            }
            std::string request;
            net::read_until(socket, net::dynamic_buffer(request), "a=1", ec);
            waiting.push_back(std::move(socket));
        }
        for (tcp::socket& socket : waiting) {
            net::write(socket, net::buffer(std::string("HTTP/1.0 200 OK\r\n\r\nall here")), ec);
        }
    }

    net::io_context context_;
    tcp::acceptor acceptor_;
    std::thread server_;
};

// test::PostOnce as a coroutine.
net::awaitable<std::string> AsyncPostOnce(const std::string& url, const HttpOptions& options) {
    HttpOptions limited = options;
    if (limited.ReadTimeout == HttpOptions{}.ReadTimeout) {
        limited.ReadTimeout = std::chrono::seconds(5);
    }
    HttpClient client(limited);
    std::string answer;
    const AsyncBodySink sink = [&](std::string_view piece) -> net::awaitable<void> {
        answer.append(piece);
        co_return;
    };
    try {
        co_await client.AsyncPost(url, "a=1", sink);
    } catch (const HttpError& e) {
        answer = std::string("error: ") + e.what();
    }
    co_return answer;
}

net::awaitable<void> SleepFor(std::chrono::steady_clock::duration duration) {
    net::steady_timer timer(co_await net::this_coro::executor, duration);
    co_await timer.async_wait(net::use_awaitable);
}

// Runs each of `urls` as a worker of the network threads, with `options`, and returns their
// answers in order.
std::vector<std::string> PostFromNetworkThreads(const std::vector<std::string>& urls,
                                                const HttpOptions& options) {
    std::mutex mutex;
    std::condition_variable ended;
    std::vector<std::string> answers(urls.size());
    std::size_t left = urls.size();
    for (std::size_t i = 0; i < urls.size(); ++i) {
        RunOnNetworkThread([&, i]() -> net::awaitable<void> {
            std::string answer = co_await AsyncPostOnce(urls[i], options);
            const std::lock_guard lock(mutex);
            answers[i] = std::move(answer);
            --left;
            ended.notify_one();
        });
    }
    std::unique_lock lock(mutex);
    ended.wait(lock, [&] { return left == 0; });
    return answers;
}

TEST(NetworkThreads, CarryManyWaitsAtOnceEachUnderItsOwnLimit) {
    // More workers than one thread carries before another starts, and more than this machine
    // has processors: only workers that wait side by side on their threads reach the barrier.
    constexpr int Workers = 40;
    Barrier barrier(Workers);
    // A site that takes the request and never answers.
    net::io_context context;
    tcp::acceptor silent(context, {net::ip::make_address("127.0.0.1"), 0});
    const std::string silentUrl =
        "http://127.0.0.1:" + std::to_string(silent.local_endpoint().port()) + "/";

    std::vector<std::string> urls(Workers, barrier.Url());
    urls.insert(urls.begin() + Workers / 2, silentUrl);
    HttpOptions options;
    options.ReadTimeout = std::chrono::seconds(3);
    const auto answers = PostFromNetworkThreads(urls, options);
    for (std::size_t i = 0; i < urls.size(); ++i) {
        EXPECT_EQ(answers[i], urls[i] == silentUrl ? "error: Read Timeout" : "all here") << i;
    }
}

TEST(NetworkThreads, AWorkerAsleepHoldsNoOtherUp) {
    Barrier barrier(2);
    std::mutex mutex;
    std::condition_variable ended;
    std::vector<std::string> order;
    const auto note = [&](std::string what) {
        const std::lock_guard lock(mutex);
        order.push_back(std::move(what));
        ended.notify_one();
    };
    // A worker asleep for longer than a read may take; two workers meanwhile, which must both
    // be waiting before either is answered.
    RunOnNetworkThread([&]() -> net::awaitable<void> {
        co_await SleepFor(std::chrono::seconds(3));
        note("slept");
    });
    HttpOptions options;
    options.ReadTimeout = std::chrono::seconds(2);
    for (int i = 0; i < 2; ++i) {
        RunOnNetworkThread([&]() -> net::awaitable<void> {
            const std::string url = barrier.Url();
            note(co_await AsyncPostOnce(url, options));
        });
    }
    std::unique_lock lock(mutex);
    ended.wait(lock, [&] { return order.size() == 3; });
    EXPECT_EQ(order, (std::vector<std::string>{"all here", "all here", "slept"}));
}

TEST(NetworkThreads, EachWorkerHandlesItsOwnExceptions) {
    // Two workers, each asleep while it holds the exception it caught; the first rethrows its
    // own while the second still holds its own, which it must then rethrow.
    std::mutex mutex;
    std::condition_variable ended;
    std::vector<std::string> rethrown;
    const auto worker = [&](std::string name, std::chrono::milliseconds inCatch) {
        return [&, name, inCatch]() -> net::awaitable<void> {
            std::string what;
            std::exception_ptr caught;
            try {
                throw std::runtime_error(name);
            } catch (...) {
                caught = std::current_exception();
            }
            co_await SleepFor(inCatch);
            try {
                std::rethrow_exception(caught);
            } catch (const std::exception& e) {
                what = e.what();
            }
            const std::lock_guard lock(mutex);
            rethrown.push_back(name + ": " + what);
            ended.notify_one();
        };
    };
    RunOnNetworkThread(worker("first", std::chrono::milliseconds(100)));
    RunOnNetworkThread(worker("second", std::chrono::milliseconds(400)));
    std::unique_lock lock(mutex);
    ended.wait(lock, [&] { return rethrown.size() == 2; });
    EXPECT_EQ(rethrown, (std::vector<std::string>{"first: first", "second: second"}));
}

TEST(NetworkThreads, AWorkerReadsTheDeepestPageThatIsRead) {
    std::string html;
    for (int i = 0; i < MaxNesting - 10; ++i) {
        html += "<div>";
    }
    html += "<form><input name=a></form>";
    std::promise<std::size_t> forms;
    RunOnNetworkThread([&]() -> net::awaitable<void> {
        try {
            forms.set_value(co_await OnWorkPool(
                [&] { return ReadHtmlPage(html, "text/html", "http://s.example/").Forms.size(); }));
        } catch (...) {
            forms.set_exception(std::current_exception());
        }
    });
    EXPECT_EQ(forms.get_future().get(), 1u);
}

} // namespace
} // namespace brevlon
