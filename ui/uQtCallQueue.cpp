#include "ui/uQtCallQueue.h"

#include <utility>

namespace tess {

TQtMainThreadQueue::TQtMainThreadQueue() : FReceiver(std::make_unique<QObject>()) {}

TQtMainThreadQueue::~TQtMainThreadQueue() = default;

void TQtMainThreadQueue::Queue(std::function<void()> Call) {
    if (!Call) return;
    // A queued invocation posts an event to the receiver's thread and returns at once; posted events
    // of one receiver are delivered in the order they were posted.
    QMetaObject::invokeMethod(
        FReceiver.get(), [Call = std::move(Call)] { Call(); }, Qt::QueuedConnection);
}

}  // namespace tess
