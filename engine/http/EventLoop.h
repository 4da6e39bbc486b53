// The network threads and the work pool beside them. A worker that runs on a network thread is
// a coroutine of Asio's (boost::asio::awaitable): while it waits for a site, the thread serves
// the other workers it carries. What would hold a network thread (reading a page, writing a
// file) goes to the work pool, and the worker waits for it as for a site.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace brevlon {

// The calling thread's event loop, made on its first use: where RunToEnd runs an operation
// for a caller that is no coroutine.
std::shared_ptr<boost::asio::io_context> ThreadLoop();

// Starts `work` as a coroutine on one of the process's network threads, beside the other
// workers there; an error escaping it ends the program, as on a thread. `work` must wait only
// by co_await: any other blocking call holds up the workers that share its thread.
void RunOnNetworkThread(std::function<boost::asio::awaitable<void>()> work);

// The pool for the steps of a worker that take the processor or may block (reading a page,
// converting its text, writing a file).
boost::asio::thread_pool& WorkPool();

// Runs `work` on the work pool and hands back its result, or raises its error, on the
// awaiting coroutine's own thread.
template <class Work>
boost::asio::awaitable<std::invoke_result_t<Work&>> OnWorkPool(Work work) {
    using Result = std::invoke_result_t<Work&>;
    co_return co_await boost::asio::co_spawn(
        WorkPool(),
        [&work]() -> boost::asio::awaitable<Result> {
            if constexpr (std::is_void_v<Result>) {
                work();
                co_return;
            } else {
                co_return work();
            }
        },
        boost::asio::use_awaitable);
}

// Runs `operation` to its end on the calling thread's loop (ThreadLoop), for a caller that is
// no coroutine: its result, or its error raised.
template <class T>
T RunToEnd(boost::asio::awaitable<T> operation) {
    const std::shared_ptr<boost::asio::io_context> loop = ThreadLoop();
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    if constexpr (std::is_void_v<T>) {
        boost::asio::co_spawn(*loop, std::move(operation), [&](std::exception_ptr e) {
            error = e;
            result = true;
        });
    } else {
        boost::asio::co_spawn(*loop, std::move(operation), [&](std::exception_ptr e, T value) {
            error = e;
            if (!e) {
                result = std::move(value);
            }
        });
    }
    loop->restart();
    while (!error && !result) {
        if (loop->run_one() == 0) {
            throw std::logic_error("an operation was left with nothing to wait for");
        }
    }
    if (error) {
        std::rethrow_exception(error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*result);
    }
}

} // namespace brevlon
