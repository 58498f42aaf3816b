// The main thread's queue of calls for the window program: a call handed over from any thread is
// posted to a receiver object that lives on the main thread, and Qt's event loop runs it there, in
// the order the calls were queued. Calls still waiting when the queue is destroyed are dropped.
#pragma once

#include <functional>
#include <memory>

#include <QObject>

#include "platform/threads.h"

namespace tess {

class TQtMainThreadQueue : public IMainThreadQueue {
public:
    // Must be created on the thread that runs the Qt event loop (the main thread).
    TQtMainThreadQueue();
    ~TQtMainThreadQueue() override;
    TQtMainThreadQueue(const TQtMainThreadQueue&) = delete;
    TQtMainThreadQueue& operator=(const TQtMainThreadQueue&) = delete;

    void Queue(std::function<void()> Call) override;

private:
    // Posted calls are events addressed to this object; deleting it discards the ones not yet run.
    std::unique_ptr<QObject> FReceiver;
};

}  // namespace tess
