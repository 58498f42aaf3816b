// The one background thread of the window program. It owns the connection to the drawing host, the
// selection snapshot and the last nesting result, takes requests from the window one at a time, runs
// them, and sends every reply (and the progress reports of a nesting run) back to the main thread as
// a copy through the main thread's queue of calls. Nothing else in the window program touches the
// drawing host or runs the nesting engine.
//
//   TPlainMainThreadQueue Calls;                 // the window uses its Qt queue of calls instead
//   TCorelWorker Worker([](const TCorelReply& R) { ... }, Calls);
//   Worker.Submit(ccConnect, true);              // ECorelError when a request is already waiting
//   Worker.SubmitNest(Settings);                 // validates first (EGeometryError)
//   Worker.Cancel();                             // stops the nesting request running or queued
//   Calls.WaitAndProcess(...);                   // the receiver runs here, on the draining thread
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corel/uCorelModels.h"
#include "corel/uCorelTexts.h"
#include "nesting/uNestImprove.h"
#include "nesting/uNestModels.h"
#include "platform/registry.h"
#include "platform/threads.h"
#include "support/uText.h"

namespace tess {

// One request of the window: the command, whether connecting may start the host (ccConnect only),
// and the settings of a nesting run (ccNest only).
struct TCorelRequest {
    TCorelCommand Command = ccConnect;
    bool AllowStart = false;
    TNestSettings Settings;
    std::uint64_t NestSerial = 0;  // a nesting request's number, counted by SubmitNest from 1
    // ccNest: the copies of each shape of the snapshot; empty: the drawing's own quantities.
    std::vector<std::int32_t> Copies;
};

// At most one request waits while another runs; a further one is refused at once.
inline constexpr std::size_t CorelRequestQueueCapacity = 1;
inline constexpr std::chrono::milliseconds CorelRequestPushTimeOut{0};
// How long the idle worker waits for a request before it looks at its termination flag again.
inline constexpr std::chrono::milliseconds CorelRequestPopTimeOut{100};

// Status text of a nesting stage ("İlk yerleşim aranıyor", ...); empty for a value outside 0..4.
std::string NestStageText(TNestStage Stage);

// Status of the improvement with the best layout so far: its length along the sheet's longer side
// while every part is placed, otherwise the parts placed; both with the sheet's usage ("0.0").
std::string ImproveStatusText(const TNestImproveStatus& Status, char DecimalSeparator);

// The final message of a nesting run: counts, mean usage ("0.0"), engine seconds and TotalSeconds
// (import and nesting, "0.00"), then the notes on a reached time limit or part budget.
std::string NestDoneMessage(const TNestResult& R, double TotalSeconds, char DecimalSeparator);
std::string NestDoneMessage(const TNestResult& R, double TotalSeconds);
// The line after it: the job's objective as a shop reads it (each sheet's usage, the last sheet's
// used length along its longer side); empty when nothing was placed.
std::string NestJobMessage(const TNestResult& R, char DecimalSeparator);
std::string NestJobMessage(const TNestResult& R);

// The message a failure becomes in a reply: the exception's message, and for a failed automation call
// " (COM 0x%s)" with its HRESULT. Call it inside a catch block (it inspects the current exception).
std::string CurrentFailureMessage();

class TCorelWorker {
public:
    // Starts the thread at once. OnCompleted receives every reply; it runs when MainThread's calls are
    // run (the window's main thread), never on the worker thread. MainThread and Runtime (the class
    // registry and running-object table in which the drawing host is looked up) must outlive the
    // worker. Raises Exception when the thread cannot be started.
    TCorelWorker(TCorelCompletedEvent OnCompleted, IMainThreadQueue& MainThread, TComRuntime& Runtime = ComRuntime());
    // Asks the thread to stop (a running nesting request sees it as a cancellation), ends the queue's
    // wait and waits for the thread. Replies still waiting in the main thread's queue are dropped
    // when they run: the receiver is not called any more.
    ~TCorelWorker();
    TCorelWorker(const TCorelWorker&) = delete;
    TCorelWorker& operator=(const TCorelWorker&) = delete;

    // Queues a request; raises ECorelError CorelQueueBusyMessage when one is waiting already. The
    // cancel event is left alone.
    void Submit(TCorelCommand Command, bool AllowStart);
    // Validates Settings (EGeometryError, nothing queued) and queues a nesting request; raises
    // ECorelError NestQueueBusyMessage when one is waiting already. A cancellation given before the
    // call does not reach the new request, and one given for a request still running stays in force.
    void SubmitNest(const TNestSettings& Settings);
    // The same with the copies of each shape of the snapshot (corel/uPartQuantities.h); raises
    // EQuantityError for a quantity or total out of range, nothing queued.
    void SubmitNest(const TNestSettings& Settings, const std::vector<std::int32_t>& Copies);
    // Stops every nesting request submitted so far, running or queued, at its next check.
    void Cancel();
    // True once destruction has begun: the thread has been asked to terminate.
    bool Terminated() const { return FTerminated.load(); }

private:
    // Where queued replies go; shared with the calls still waiting in the main thread's queue, so that
    // destroying the worker cuts them off instead of leaving them a dangling receiver.
    struct TReplyTarget {
        std::mutex Lock;
        TCorelCompletedEvent OnCompleted;
    };

    void Execute();
    void Deliver(const TCorelReply& Reply);
    bool CancelRequested() const;

    TBlockingQueue<TCorelRequest> FRequests;
    std::shared_ptr<TReplyTarget> FOnCompleted;
    // Nesting requests are numbered; Cancel covers every number given out so far, and the running
    // request (0 while none runs) checks its own number against it.
    std::atomic<std::uint64_t> FNestSerial{0};
    std::atomic<std::uint64_t> FCancelledUpTo{0};
    std::atomic<std::uint64_t> FRunningSerial{0};
    IMainThreadQueue& FMainThread;
    TComRuntime& FRuntime;
    std::atomic<bool> FTerminated{false};
    std::thread FThread;  // last: started once everything above exists
};

}  // namespace tess
