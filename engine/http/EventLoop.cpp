// Fibers on ucontext, with stacks of their own kept for the next fiber; the network threads
// that carry them, each running its loop for as long as the process lives.
#include "http/EventLoop.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cxxabi.h>
#include <exception>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <thread>
#include <ucontext.h>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define BREVLON_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BREVLON_ASAN 1
#endif
#endif
#ifdef BREVLON_ASAN
#include <dlfcn.h>
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace brevlon {

namespace net = boost::asio;

namespace {

thread_local std::shared_ptr<net::io_context> threadLoop;
thread_local Fiber* currentFiber = nullptr;

// A fiber's stack: as large as a thread's, with an inaccessible page below it that stops an
// overflow. A worker mostly uses a few dozen KiB (the TLS handshake, the page readers); the
// parser's library frees the tree of the deepest page that is read by recursion. Only the
// pages it touches take memory.
constexpr std::size_t StackBytes = 8 * 1024 * 1024;

struct Stack {
    void* Base = nullptr; // the lowest usable byte
    std::size_t Size = 0;
};

std::size_t PageSize() {
    static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

// Stacks of ended fibers, kept for the next ones on the same thread: mapping and unmapping a
// stack per submission would cost three system calls each.
class StackPool {
public:
    static constexpr std::size_t Kept = 16;

    ~StackPool() {
        for (const Stack& stack : free_) {
            Unmap(stack);
        }
    }

    Stack Take() {
        if (!free_.empty()) {
            const Stack stack = free_.back();
            free_.pop_back();
            return stack;
        }
        const std::size_t guard = PageSize();
        void* mapped = ::mmap(nullptr, StackBytes + guard, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
        if (mapped == MAP_FAILED) {
            throw std::bad_alloc();
        }
        ::mprotect(mapped, guard, PROT_NONE);
        return {static_cast<char*>(mapped) + guard, StackBytes};
    }

    void Give(const Stack& stack) {
        if (free_.size() < Kept) {
            free_.push_back(stack);
        } else {
            Unmap(stack);
        }
    }

private:
    static void Unmap(const Stack& stack) {
        ::munmap(static_cast<char*>(stack.Base) - PageSize(), stack.Size + PageSize());
    }

    std::vector<Stack> free_;
};

StackPool& Stacks() {
    thread_local StackPool pool;
    return pool;
}

#ifdef BREVLON_ASAN
// The address sanitizer's own swapcontext warns on its first use that it cannot follow the
// switches; these are annotated for it, so libc's is called.
int SwapContext(ucontext_t* from, const ucontext_t* to) {
    using Swap = int (*)(ucontext_t*, const ucontext_t*);
    static const Swap swap = [] {
        void* libc = ::dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
        void* symbol = libc != nullptr ? ::dlsym(libc, "swapcontext") : nullptr;
        return symbol != nullptr ? reinterpret_cast<Swap>(symbol) : &::swapcontext;
    }();
    return swap(from, to);
}
#else
int SwapContext(ucontext_t* from, const ucontext_t* to) {
    return ::swapcontext(from, to);
}
#endif

} // namespace

std::shared_ptr<net::io_context> ThreadLoop() {
    if (threadLoop == nullptr) {
        threadLoop = std::make_shared<net::io_context>(1);
    }
    return threadLoop;
}

// The limits of one thread's waits and the timer that keeps them. A limit may be dropped on
// another thread (a client freed there), hence the lock; everything else happens on the
// thread whose loop runs the timer.
class WaitLimits {
public:
    static std::shared_ptr<WaitLimits> OfThread() {
        thread_local const auto limits = std::make_shared<WaitLimits>();
        return limits;
    }

    void Add(WaitLimit& limit) {
        const std::lock_guard lock(mutex_);
        limit.next_ = first_;
        if (first_ != nullptr) {
            first_->previous_ = &limit;
        }
        first_ = &limit;
    }

    void Remove(WaitLimit& limit) {
        const std::lock_guard lock(mutex_);
        (limit.previous_ != nullptr ? limit.previous_->next_ : first_) = limit.next_;
        if (limit.next_ != nullptr) {
            limit.next_->previous_ = limit.previous_;
        }
    }

    void Due(WaitLimit::Clock::time_point due) {
        if (due < armedFor_) {
            Arm(due);
        }
    }

private:
    void Arm(WaitLimit::Clock::time_point due) {
        armedFor_ = due;
        timer_.expires_at(due);
        timer_.async_wait([this](const boost::system::error_code& ec) {
            if (!ec) {
                Fired();
            }
        });
    }

    void Fired() {
        armedFor_ = WaitLimit::Clock::time_point::max();
        const auto now = WaitLimit::Clock::now();
        auto soonest = WaitLimit::Clock::time_point::max();
        {
            const std::lock_guard lock(mutex_);
            for (WaitLimit* limit = first_; limit != nullptr; limit = limit->next_) {
                if (limit->due_ <= now) {
                    limit->due_ = WaitLimit::Clock::time_point::max();
                    limit->expired_ = true;
                    limit->expire_(); // closes the socket: its handlers run later
                } else {
                    soonest = std::min(soonest, limit->due_);
                }
            }
        }
        if (soonest != WaitLimit::Clock::time_point::max()) {
            Arm(soonest);
        }
    }

    // The loop is held as long as its timer.
    std::shared_ptr<net::io_context> loop_ = ThreadLoop();
    net::steady_timer timer_{*loop_};
    WaitLimit::Clock::time_point armedFor_ = WaitLimit::Clock::time_point::max();
    std::mutex mutex_;
    WaitLimit* first_ = nullptr;
};

WaitLimit::WaitLimit(std::function<void()> expire)
    : expire_(std::move(expire))
    , limits_(WaitLimits::OfThread()) {
    limits_->Add(*this);
}

WaitLimit::~WaitLimit() {
    limits_->Remove(*this);
}

void WaitLimit::Set(Clock::time_point due) {
    due_ = due;
    limits_->Due(due);
}

namespace {

// The exceptions being handled, which the C++ runtime keeps per thread (the pair the Itanium
// C++ ABI defines as __cxa_eh_globals). A fiber keeps its own while it is switched out, so that
// one that waits inside a catch block cannot have another fiber's exception ended in its place.
struct HandledExceptions {
    void* Caught = nullptr;
    unsigned int Uncaught = 0;
};

void SwapHandledExceptions(HandledExceptions& save, const HandledExceptions& load) {
    auto* thread = reinterpret_cast<HandledExceptions*>(abi::__cxa_get_globals());
    save = *thread;
    *thread = load;
}

} // namespace

struct Fiber::Context {
    ucontext_t Own{};
    ucontext_t Caller{};
    Stack OwnStack;
    HandledExceptions OwnExceptions;    // the fiber's, while it is switched out
    HandledExceptions CallerExceptions; // its resumer's, while it runs
#ifdef BREVLON_ASAN
    // What the address sanitizer needs to follow the switches between the two stacks.
    void* FakeStack = nullptr;
    const void* CallerBottom = nullptr;
    std::size_t CallerSize = 0;
#endif
};

Fiber::Fiber(std::function<void()> body)
    : body_(std::move(body))
    , context_(std::make_unique<Context>()) {
    context_->OwnStack = Stacks().Take();
#ifdef BREVLON_ASAN
    // A stack used before holds the marks of its last fiber's frames.
    __asan_unpoison_memory_region(context_->OwnStack.Base, context_->OwnStack.Size);
#endif
    ::getcontext(&context_->Own);
    context_->Own.uc_stack.ss_sp = context_->OwnStack.Base;
    context_->Own.uc_stack.ss_size = context_->OwnStack.Size;
    context_->Own.uc_link = nullptr;
    ::makecontext(&context_->Own, &Fiber::Entry, 0);
}

Fiber::~Fiber() {
    Stacks().Give(context_->OwnStack);
}

Fiber* Fiber::Current() {
    return currentFiber;
}

bool Fiber::Resume() {
    Fiber* const outer = currentFiber;
    currentFiber = this;
#ifdef BREVLON_ASAN
    void* fakeStack = nullptr;
    __sanitizer_start_switch_fiber(&fakeStack, context_->OwnStack.Base, context_->OwnStack.Size);
#endif
    SwapHandledExceptions(context_->CallerExceptions, context_->OwnExceptions);
    SwapContext(&context_->Caller, &context_->Own);
    SwapHandledExceptions(context_->OwnExceptions, context_->CallerExceptions);
#ifdef BREVLON_ASAN
    __sanitizer_finish_switch_fiber(fakeStack, nullptr, nullptr);
#endif
    currentFiber = outer;
    return ended_;
}

void Fiber::Suspend() {
#ifdef BREVLON_ASAN
    __sanitizer_start_switch_fiber(&context_->FakeStack, context_->CallerBottom,
                                   context_->CallerSize);
#endif
    SwapContext(&context_->Own, &context_->Caller);
#ifdef BREVLON_ASAN
    __sanitizer_finish_switch_fiber(context_->FakeStack, &context_->CallerBottom,
                                    &context_->CallerSize);
#endif
}

void Fiber::Entry() {
    Fiber* const self = currentFiber;
    Context& context = *self->context_;
#ifdef BREVLON_ASAN
    __sanitizer_finish_switch_fiber(nullptr, &context.CallerBottom, &context.CallerSize);
#endif
    try {
        self->body_();
    } catch (...) {
        std::terminate(); // as an error escaping a thread's function
    }
    self->body_ = nullptr; // what it holds goes on this stack's thread, before the stack
    self->ended_ = true;
#ifdef BREVLON_ASAN
    __sanitizer_start_switch_fiber(nullptr, context.CallerBottom, context.CallerSize);
#endif
    ::setcontext(&context.Caller);
    std::abort(); // setcontext does not return
}

namespace {

// The network threads, each running its loop for ever: one, and another each time all of them
// carry WorkersPerThread workers, up to one fewer than the processors. A worker goes to the
// one that carries the fewest; it stays there to its end.
class NetworkThreads {
public:
    // Workers one thread carries before another thread is started. A worker's own work between
    // its waits is short; a thread that carries more of them finds more answers at each wake.
    static constexpr int WorkersPerThread = 16;

    struct Carrier {
        std::shared_ptr<net::io_context> Loop = std::make_shared<net::io_context>(1);
        std::atomic<int> Workers{0};
        std::vector<std::function<void()>> Idle; // WhenIdle's, on this thread alone
    };

    static NetworkThreads& Instance() {
        // Never destroyed: its threads run while the process ends.
        static auto* threads = new NetworkThreads;
        return *threads;
    }

    void Start(std::function<void()> work) {
        Carrier* carrier = nullptr;
        {
            const std::lock_guard lock(mutex_);
            if (!carriers_.empty()) {
                carrier = std::min_element(
                              carriers_.begin(), carriers_.end(),
                              [](const auto& a, const auto& b) { return a->Workers < b->Workers; })
                              ->get();
            }
            if (carrier == nullptr ||
                (carrier->Workers >= WorkersPerThread && carriers_.size() < MaxThreads())) {
                carrier = StartThread();
            }
            ++carrier->Workers;
        }
        if (gathering > 0) {
            gathered.emplace_back(carrier, std::move(work));
            return;
        }
        Hand(*carrier, {std::move(work)});
    }

    // Hands what was gathered on this thread to the network threads, one post per thread.
    static void HandGathered() {
        auto works = std::move(gathered);
        gathered.clear();
        while (!works.empty()) {
            Carrier* const carrier = works.front().first;
            std::vector<std::function<void()>> theirs;
            std::erase_if(works, [&](auto& entry) {
                if (entry.first != carrier) {
                    return false;
                }
                theirs.push_back(std::move(entry.second));
                return true;
            });
            Hand(*carrier, std::move(theirs));
        }
    }

    static thread_local int gathering;

    // Called on a network thread when one of its workers has ended.
    static void Ended() {
        if (current != nullptr) {
            --current->Workers;
        }
    }

    // The carrier that runs on this thread, null on any other.
    static thread_local Carrier* current;

private:
    static thread_local std::vector<std::pair<Carrier*, std::function<void()>>> gathered;

    static void Hand(Carrier& carrier, std::vector<std::function<void()>> works) {
        net::post(*carrier.Loop, [works = std::move(works)]() mutable {
            for (auto& work : works) {
                ContinueWorker(new Fiber(std::move(work)));
            }
        });
    }

    // One processor is left to the main thread (and the rest of the machine).
    static std::size_t MaxThreads() {
        const unsigned processors = std::thread::hardware_concurrency();
        return processors > 1 ? processors - 1 : 1;
    }

    Carrier* StartThread() {
        carriers_.push_back(std::make_unique<Carrier>());
        Carrier* carrier = carriers_.back().get();
        std::thread([carrier] {
            current = carrier;
            threadLoop = carrier->Loop;
            Serve(*carrier->Loop);
        }).detach();
        return carrier;
    }

    // Runs the loop: whatever is ready, then the work kept for when nothing is, then a wait.
    static void Serve(net::io_context& loop) {
        const auto keep = net::make_work_guard(loop);
        for (;;) {
            if (loop.poll() != 0) {
                continue;
            }
            while (!current->Idle.empty()) {
                auto idle = std::move(current->Idle);
                current->Idle.clear();
                for (auto& work : idle) {
                    work();
                }
            }
            loop.run_one();
        }
    }

    std::mutex mutex_;
    std::vector<std::unique_ptr<Carrier>> carriers_;
};

thread_local NetworkThreads::Carrier* NetworkThreads::current = nullptr;
thread_local int NetworkThreads::gathering = 0;
thread_local std::vector<std::pair<NetworkThreads::Carrier*, std::function<void()>>>
    NetworkThreads::gathered;

} // namespace

void RunOnNetworkThread(std::function<void()> work) {
    NetworkThreads::Instance().Start(std::move(work));
}

GatherNetworkStarts::GatherNetworkStarts() {
    ++NetworkThreads::gathering;
}

GatherNetworkStarts::~GatherNetworkStarts() {
    if (--NetworkThreads::gathering == 0) {
        NetworkThreads::HandGathered();
    }
}

void ContinueWorker(Fiber* fiber) {
    if (fiber->Resume()) {
        delete fiber;
        NetworkThreads::Ended();
    }
}

void WhenIdle(std::function<void()> work) {
    if (NetworkThreads::current == nullptr) {
        work();
        return;
    }
    NetworkThreads::current->Idle.push_back(std::move(work));
}

void detail::WaitUntilDone(const bool& done, Fiber* fiber) {
    if (fiber != nullptr) {
        while (!done) {
            fiber->Suspend();
        }
        return;
    }
    // One handler at a time until the operation's: the loop may also hold the limits' timer,
    // which would keep run() waiting for it.
    net::io_context& loop = *ThreadLoop();
    while (!done) {
        if (loop.stopped()) {
            loop.restart();
        }
        loop.run_one();
    }
}

void SleepFor(std::chrono::steady_clock::duration duration) {
    if (Fiber::Current() == nullptr) {
        std::this_thread::sleep_for(duration);
        return;
    }
    net::steady_timer timer(*ThreadLoop(), duration);
    Await(
        [&](auto done) { timer.async_wait([done](const boost::system::error_code&) { done(); }); });
}

} // namespace brevlon
