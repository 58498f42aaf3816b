// Synchronisation between the window's thread and the worker: a bounded blocking queue with time-outs,
// a manual-reset event, and the main thread's queue of calls (an interface, with a plain
// implementation that tests and the command-line modes drain themselves).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace tess {

// A first-in first-out queue of at most Capacity items. Push and Pop wait up to their time-out (0 =
// do not wait) and answer false when it passes or the queue was shut down. After ShutDown every
// waiting call returns at once and no item goes in or comes out any more.
template <class T>
class TBlockingQueue {
public:
    explicit TBlockingQueue(std::size_t Capacity) : FCapacity(Capacity == 0 ? 1 : Capacity) {}
    TBlockingQueue(const TBlockingQueue&) = delete;
    TBlockingQueue& operator=(const TBlockingQueue&) = delete;

    bool Push(const T& Item, std::chrono::milliseconds TimeOut) {
        std::unique_lock<std::mutex> Lock(FLock);
        if (!FNotFull.wait_for(Lock, TimeOut, [&] { return FShutDown || FItems.size() < FCapacity; })) return false;
        if (FShutDown) return false;
        FItems.push_back(Item);
        FNotEmpty.notify_one();
        return true;
    }

    bool Pop(T& Item, std::chrono::milliseconds TimeOut) {
        std::unique_lock<std::mutex> Lock(FLock);
        if (!FNotEmpty.wait_for(Lock, TimeOut, [&] { return FShutDown || !FItems.empty(); })) return false;
        if (FShutDown) return false;
        Item = std::move(FItems.front());
        FItems.pop_front();
        FNotFull.notify_one();
        return true;
    }

    void ShutDown() {
        {
            std::lock_guard<std::mutex> Guard(FLock);
            FShutDown = true;
            FItems.clear();
        }
        FNotEmpty.notify_all();
        FNotFull.notify_all();
    }

    bool IsShutDown() const {
        std::lock_guard<std::mutex> Guard(FLock);
        return FShutDown;
    }

    std::size_t Count() const {
        std::lock_guard<std::mutex> Guard(FLock);
        return FItems.size();
    }

    std::size_t Capacity() const { return FCapacity; }

private:
    const std::size_t FCapacity;
    mutable std::mutex FLock;
    std::condition_variable FNotEmpty;
    std::condition_variable FNotFull;
    std::deque<T> FItems;
    bool FShutDown = false;
};

// An event that stays signalled until it is reset; every waiter wakes while it is set.
class TManualResetEvent {
public:
    explicit TManualResetEvent(bool InitiallySet = false) : FSet(InitiallySet) {}
    TManualResetEvent(const TManualResetEvent&) = delete;
    TManualResetEvent& operator=(const TManualResetEvent&) = delete;

    void Set();
    void Reset();
    // True when signalled, without waiting.
    bool IsSet() const;
    // Waits up to TimeOut for the signal; true when it is (or becomes) set.
    bool WaitFor(std::chrono::milliseconds TimeOut) const;

private:
    mutable std::mutex FLock;
    mutable std::condition_variable FChanged;
    bool FSet;
};

// The main thread's queue of calls: Queue hands a call over without waiting, from any thread; the
// main thread runs the calls later, one after the other, in the order they were queued.
class IMainThreadQueue {
public:
    virtual ~IMainThreadQueue() = default;
    virtual void Queue(std::function<void()> Call) = 0;
};

// A plain queue of calls for tests and the command-line modes: the owner runs the waiting calls
// itself with ProcessPending, or waits for the next one with WaitAndProcess.
class TPlainMainThreadQueue : public IMainThreadQueue {
public:
    void Queue(std::function<void()> Call) override;
    // Runs every call queued so far (and those queued by them); returns how many ran.
    std::size_t ProcessPending();
    // Waits up to TimeOut for at least one call, then runs all that are waiting; returns how many ran.
    std::size_t WaitAndProcess(std::chrono::milliseconds TimeOut);
    std::size_t PendingCount() const;

private:
    mutable std::mutex FLock;
    std::condition_variable FQueued;
    std::deque<std::function<void()>> FCalls;
};

}  // namespace tess
