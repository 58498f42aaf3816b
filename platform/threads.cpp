/*
 * Guards an event flag and a queue of calls, each with its own mutex and condition variable. Queue
 * appends under the lock and wakes waiters; ProcessPending drains from the front, and
 * WaitAndProcess goes there once its wait succeeds.
 */
#include "platform/threads.h"

namespace tess {

void TManualResetEvent::Set() {
    {
        std::lock_guard<std::mutex> Guard(FLock);
        FSet = true;
    }
    FChanged.notify_all();
}

void TManualResetEvent::Reset() {
    std::lock_guard<std::mutex> Guard(FLock);
    FSet = false;
}

bool TManualResetEvent::IsSet() const {
    std::lock_guard<std::mutex> Guard(FLock);
    return FSet;
}

bool TManualResetEvent::WaitFor(std::chrono::milliseconds TimeOut) const {
    std::unique_lock<std::mutex> Lock(FLock);
    return FChanged.wait_for(Lock, TimeOut, [&] { return FSet; });
}

void TPlainMainThreadQueue::Queue(std::function<void()> Call) {
    {
        std::lock_guard<std::mutex> Guard(FLock);
        FCalls.push_back(std::move(Call));
    }
    FQueued.notify_all();
}

std::size_t TPlainMainThreadQueue::ProcessPending() {
    std::size_t Ran = 0;
    for (;;) {
        std::function<void()> Call;
        {
            std::lock_guard<std::mutex> Guard(FLock);
            if (FCalls.empty()) return Ran;
            Call = std::move(FCalls.front());
            // Removed before it runs, so a call that throws is not run again, while those behind
            // it stay queued.
            FCalls.pop_front();
        }
        // Run outside the lock, so that a call may queue another one.
        if (Call) Call();
        // An empty function is skipped above but still counted.
        ++Ran;
    }
}

std::size_t TPlainMainThreadQueue::WaitAndProcess(std::chrono::milliseconds TimeOut) {
    {
        std::unique_lock<std::mutex> Lock(FLock);
        if (!FQueued.wait_for(Lock, TimeOut, [&] { return !FCalls.empty(); })) return 0;
    }
    // The lock must be released by now, because ProcessPending takes the same non-recursive mutex.
    return ProcessPending();
}

std::size_t TPlainMainThreadQueue::PendingCount() const {
    std::lock_guard<std::mutex> Guard(FLock);
    return FCalls.size();
}

}  // namespace tess
