// The main-thread queue on Qt's event loop: end-of-thread handlers arrive as queued calls.
#pragma once

#include "run/MainThreadQueue.h"

#include <QObject>

namespace brevlon {

// Handlers run on the thread that made the queue (the GUI thread) whenever it handles its
// events: in the main loop, in modal windows and in the program's own wait loops.
class QtMainThreadQueue : public MainThreadQueue {
public:
    void Post(std::function<void()> handler) override;
    void PostAfter(std::chrono::milliseconds delay, std::function<void()> handler) override;
    void ProcessMessages() override;

private:
    QObject context_;
};

} // namespace brevlon
