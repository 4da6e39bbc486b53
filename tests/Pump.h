// Runs the main-thread queue in tests the way the program's message loop would.
#pragma once

#include "run/MainThreadQueue.h"

#include <gtest/gtest.h>

#include <chrono>

namespace brevlon::test {

// Runs posted handlers until `done` holds; a watchdog turns a hang into a failure.
template <typename Done>
void PumpUntil(PlainMainThreadQueue& queue, Done done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        ASSERT_LT(std::chrono::steady_clock::now(), limit) << "workers did not report";
        queue.WaitForMessages(std::chrono::milliseconds(50));
        queue.ProcessMessages();
    }
}

} // namespace brevlon::test
