/*
 * Carries out requests for the drawing host and the nesting engine on one background thread and
 * turns each outcome into a reply. A request passes through a bounded queue to Execute, which
 * hands it to RunRequest together with the connection, the selection and the held result, all
 * locals of that loop. The filled reply, or one built from the caught exception, leaves through
 * Deliver, and progress and stage reports take the same path while a run is still going.
 * Cancelling works through atomic serial numbers instead of the queue, so it reaches a run in
 * progress. The message functions use none of this state and serve the headless run too.
 */
#include "corel/uCorelWorker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <system_error>
#include <vector>

#include "support/uText.h"
#include "corel/uCorelConnection.h"
#include "corel/uCorelSelection.h"
#include "nesting/uNestJob.h"
#include "corel/uPartQuantities.h"
#include "nesting/uNestEngine.h"
#include "platform/automation.h"

namespace tess {

namespace {

using TDeliver = std::function<void(const TCorelReply&)>;

// What one request works on; all of it lives on the worker thread.
struct TRequestContext {
    TCorelConnection& Connection;
    TCorelSelection& Selection;
    TNestResult& Held;  // the last successful nesting run's result, empty otherwise
    const TNestCancel& CancelCheck;
    const TNestProgress& Progress;
    const TNestStageNotify& Stage;
    const TNestImproveReport& Report;
    const TDeliver& Deliver;
};

double SecondsSince(std::chrono::steady_clock::time_point Start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// Runs one request and fills the reply's command-specific fields; raises on every failure.
void RunRequest(const TCorelRequest& Request, TCorelReply& Reply, TRequestContext& C) {
    switch (Request.Command) {
        case ccConnect:
            // Snapshot and result stem from the earlier connection, so both go before a new one is
            // tried.
            C.Selection.Clear();
            C.Held = TNestResult();
            C.Connection.Connect(Request.AllowStart);
            Reply.MessageText = ConnectedMessage;
            return;
        case ccReadSelection:
            Reply.Selection = C.Selection.ReadSelection();
            // The held placements were computed from the previous snapshot and do not belong to
            // the one just read.
            C.Held = TNestResult();
            Reply.MessageText = FormatText(SelectionReadFormat, static_cast<int>(Reply.Selection.Shapes.size()));
            return;
        case ccCopySelection: {
            // The held result stays: a copy does not change the sources it was computed from.
            std::string LayerName;
            const int Count = C.Selection.CopyToNewLayer(LayerName);
            Reply.CopiedCount = Count;
            Reply.LayerName = LayerName;
            Reply.MessageText = FormatText(SelectionCopiedFormat, Count, LayerName.c_str());
            return;
        }
        case ccNest: {
            C.Held = TNestResult();
            // Taken before the import, so the total covers import and nesting, while the result's
            // ElapsedSeconds comes from the engine.
            const auto Start = std::chrono::steady_clock::now();
            // Comes before ImportParts, so the quantities are in place when the parts are made;
            // one shape wanted several times yields several parts.
            C.Selection.SetCopies(Request.Copies);
            const std::vector<TNestPart> Parts =
                C.Selection.ImportParts(Request.Settings.EffectiveFlattenTolerance(), C.CancelCheck);
            // A separate reply, so that the progress mark and this text stay out of the final one.
            TCorelReply Running;
            Running.IsProgress = true;
            Running.MessageText = NestRunningMessage;
            C.Deliver(Running);
            TNestResult Result;
            TNestImproveOptions Improve;
            Improve.Report = C.Report;
            // Once a sheet is searched a cancel keeps the best job found; before that it fails the run.
            Improve.OnCancel = TNestCancelOutcome::KeepBestJob;
            CalculateNest(Result, Parts, Request.Settings, C.CancelCheck, C.Progress, C.Stage, Improve);
            // Reached only when the engine returns normally; if it raises, nothing is held and
            // there is no stale result to export. The engine fills a local first for the same
            // reason.
            C.Held = Result;
            Reply.NestResult = Result;
            Reply.MessageText = NestDoneMessage(Result, SecondsSince(Start));
            Reply.JobText = NestJobMessage(Result);
            Reply.LeftoverText = LeftoverTallyLines(Parts, Result, C.Selection.Info());
            Reply.NestParts = Parts;
            // Reads the clock again, so it can be slightly above the seconds already written into
            // MessageText.
            Reply.NestSeconds = SecondsSince(Start);
            return;
        }
        case ccExportNest: {
            std::string LayerName;
            const int Count = C.Selection.ExportNest(C.Held, LayerName);
            Reply.CopiedCount = Count;
            Reply.LayerName = LayerName;
            Reply.MessageText = FormatText(ExportDoneFormat, Count, static_cast<int>(C.Held.SheetCount), LayerName.c_str());
            return;
        }
    }
    // Each case returns, so only a command value without a case gets here; Execute turns the
    // exception into a failed reply.
    throw EInternalError(FormatText("Unknown worker command %d.", static_cast<int>(Request.Command)));
}

}  // namespace

std::string NestStageText(TNestStage Stage) {
    switch (Stage) {
        case nsInitialSearch: return InitialSearchStageText;
        case nsContourSearch: return ContourSearchStageText;
        case nsGapFill: return GapFillStageText;
        case nsImprove: return ImproveStageText;
        case nsVerify: return VerifyStageText;
    }
    // The empty text has a meaning for the headless progress lines: their Stage keeps the previous
    // stage name when it gets one.
    return std::string();
}

std::string NestDoneMessage(const TNestResult& R, double TotalSeconds, char DecimalSeparator) {
    std::string Text = FormatText(NestDoneFormat, static_cast<int>(R.Placements.size()), static_cast<int>(R.TotalCount),
                           static_cast<int>(R.SheetCount), static_cast<int>(R.Unplaced.size()),
                           FormatDecimalFixed(R.UsagePercent, 1, DecimalSeparator).c_str(),
                           FormatDecimalFixed(R.ElapsedSeconds, 2, DecimalSeparator).c_str(),
                           FormatDecimalFixed(TotalSeconds, 2, DecimalSeparator).c_str());
    // The notes are independent of each other: a run that hit the time limit and was then
    // cancelled carries both, in this order.
    if (R.TimeLimitReached) Text += NestTimeLimitText;
    if (R.PartBudgetReached) Text += NestPartBudgetText;
    if (R.Cancelled) Text += NestCancelledKeptText;
    return Text;
}

std::string NestJobMessage(const TNestResult& R, char DecimalSeparator) {
    // Without a sheet there is no last sheet whose length could be reported.
    if (R.SheetCount <= 0) return std::string();
    const TNestJobObjective O = MeasureNestJob(R);
    std::string Usage;
    for (std::size_t K = 0; K < O.SheetUsagePercent.size(); ++K) {
        // The separator goes in front of every entry but the first: usages 81.0 and 40.5 give two
        // entries with one separator between them.
        if (K) Usage += NestSheetUsageSeparator;
        Usage += FormatText(NestSheetUsageFormat, FormatDecimalFixed(O.SheetUsagePercent[K], 1, DecimalSeparator).c_str());
    }
    return FormatText(NestJobFormat, Usage.c_str(), FormatDecimalFixed(O.LastSheetLength, 1, DecimalSeparator).c_str(),
                      FormatDecimalFixed(O.SheetLength, 0, DecimalSeparator).c_str());
}

std::string NestJobMessage(const TNestResult& R) { return NestJobMessage(R, UserDecimalSeparator()); }

std::string ImproveStatusText(const TNestImproveStatus& Status, char DecimalSeparator) {
    if (Status.StripMode)
        return FormatText(ImproveLengthFormat, NestStageText(nsImprove).c_str(),
                   FormatDecimalFixed(Status.UsedLength, 1, DecimalSeparator).c_str(),
                   FormatDecimalFixed(Status.UsagePercent, 1, DecimalSeparator).c_str());
    return FormatText(ImproveFillFormat, NestStageText(nsImprove).c_str(), static_cast<int>(Status.Placed),
               static_cast<int>(Status.Total), FormatDecimalFixed(Status.UsagePercent, 1, DecimalSeparator).c_str());
}

std::string NestDoneMessage(const TNestResult& R, double TotalSeconds) {
    return NestDoneMessage(R, TotalSeconds, UserDecimalSeparator());
}

std::string CurrentFailureMessage() {
    try {
        // Throws the exception now being handled once more, to sort it by type; with none being
        // handled this ends in std::terminate.
        throw;
    } catch (const EComError& E) {
        // Handlers are tried from top to bottom, so the one that adds the HRESULT must stay ahead
        // of the more general ones.
        return E.Message() + FormatText(ComErrorCodeFormat, FormatHResult(E.ErrorCode()).c_str());
    } catch (const Exception& E) {
        return E.Message();
    } catch (const std::exception& E) {
        return E.what();
    } catch (...) {
        return UnknownFailureMessage;
    }
}

// ---------------------------------------------------------------------------------------------

TCorelWorker::TCorelWorker(TCorelCompletedEvent OnCompleted, IMainThreadQueue& MainThread, TComRuntime& Runtime)
    : FRequests(CorelRequestQueueCapacity), FOnCompleted(std::make_shared<TReplyTarget>()),
      FMainThread(MainThread), FRuntime(Runtime) {
    // Set before the thread starts, so the first reply already finds its receiver and no lock is
    // needed yet.
    FOnCompleted->OnCompleted = std::move(OnCompleted);
    try {
        FThread = std::thread([this] { Execute(); });
    } catch (const std::system_error& E) {
        // Callers see the program's own exception type instead of the library's.
        throw Exception(std::string(ThreadCreationErrorText) + E.what());
    }
}

TCorelWorker::~TCorelWorker() {
    // The flag goes up before the queue is shut down, so a thread woken by the shutdown finds it
    // set and leaves its loop. It also makes CancelRequested true for a run in progress.
    FTerminated.store(true);
    FRequests.ShutDown();
    if (FThread.joinable()) FThread.join();
    // Done after the join, because the thread can still queue replies until it has ended.
    std::lock_guard<std::mutex> Guard(FOnCompleted->Lock);
    FOnCompleted->OnCompleted = nullptr;
}

void TCorelWorker::Submit(TCorelCommand Command, bool AllowStart) {
    TCorelRequest Request;
    Request.Command = Command;
    Request.AllowStart = AllowStart;
    if (!FRequests.Push(Request, CorelRequestPushTimeOut)) throw ECorelError(CorelQueueBusyMessage);
}

void TCorelWorker::SubmitNest(const TNestSettings& Settings) { SubmitNest(Settings, {}); }

void TCorelWorker::SubmitNest(const TNestSettings& Settings, const std::vector<std::int32_t>& Copies) {
    // Both checks run on the caller's thread before a number is taken, so refused input touches
    // neither the queue nor the count.
    Settings.Validate();
    if (!Copies.empty()) CheckJobCopies(Copies);
    TCorelRequest Request;
    Request.Copies = Copies;
    Request.Command = ccNest;
    Request.AllowStart = false;
    Request.Settings = Settings;
    // A new number, above every number a cancellation so far covers; an earlier run's cancellation
    // stays with that run.
    Request.NestSerial = ++FNestSerial;
    // A refused push leaves its number unused; the comparison in CancelRequested only needs
    // numbers that rise, not a series without gaps.
    if (!FRequests.Push(Request, CorelRequestPushTimeOut)) throw ECorelError(NestQueueBusyMessage);
}

void TCorelWorker::Cancel() {
    const std::uint64_t Submitted = FNestSerial.load();
    std::uint64_t Cancelled = FCancelledUpTo.load();
    // A failed exchange reloads Cancelled, and the loop ends once the mark has reached Submitted,
    // so it is never lowered. With 3 submitted and the mark at 1, it rises to 3: runs 2 and 3 are
    // covered, run 4 is not.
    while (Cancelled < Submitted && !FCancelledUpTo.compare_exchange_weak(Cancelled, Submitted)) {
    }
}

bool TCorelWorker::CancelRequested() const {
    if (FTerminated.load()) return true;
    const std::uint64_t Running = FRunningSerial.load();
    // Requests other than nesting run under number 0. Without the first test they would count as
    // cancelled from the start, since 0 >= 0 holds.
    return Running != 0 && FCancelledUpTo.load() >= Running;
}

void TCorelWorker::Deliver(const TCorelReply& Reply) {
    // The queued call holds its own share of the target and its own copy of the reply, so it uses
    // nothing of the worker, which may be gone when it runs.
    std::shared_ptr<TReplyTarget> Target = FOnCompleted;
    FMainThread.Queue([Target, Reply] {
        TCorelCompletedEvent Receiver;
        {
            std::lock_guard<std::mutex> Guard(Target->Lock);
            // Copied under the lock but called after its release: a receiver that destroys the
            // worker would otherwise block on this same lock in the destructor.
            Receiver = Target->OnCompleted;
        }
        if (Receiver) Receiver(Reply);
    });
}

void TCorelWorker::Execute() {
    const TNestCancel CancelCheck = [this] { return CancelRequested(); };
    const TNestProgress Progress = [this](std::int32_t Done, std::int32_t Total) {
        TCorelReply Reply;
        Reply.IsProgress = true;
        Reply.ProgressDone = Done;
        Reply.ProgressTotal = Total;
        Deliver(Reply);
    };
    const TNestStageNotify Stage = [this](TNestStage Value) {
        TCorelReply Reply;
        Reply.IsProgress = true;
        Reply.MessageText = NestStageText(Value);
        Deliver(Reply);
    };
    const TNestImproveReport Report = [this](const TNestImproveStatus& Status) {
        TCorelReply Reply;
        Reply.IsProgress = true;
        Reply.MessageText = ImproveStatusText(Status, UserDecimalSeparator());
        Deliver(Reply);
    };
    const TDeliver DeliverReply = [this](const TCorelReply& Reply) { Deliver(Reply); };

    // Created here, so that the connection is bound to this thread and both are released on it.
    TCorelConnection Connection(FRuntime);
    // Declared after the connection it works on, so it is destroyed before it.
    TCorelSelection Selection(Connection);
    TNestResult Held;
    // Holds references only; everything named here has to outlive the loop below.
    TRequestContext Context{Connection, Selection, Held, CancelCheck, Progress, Stage, Report, DeliverReply};

    while (!FTerminated.load()) {
        TCorelRequest Request;
        if (!FRequests.Pop(Request, CorelRequestPopTimeOut)) continue;
        // A request taken after the stop was asked for is dropped without a reply.
        if (FTerminated.load()) break;

        TCorelReply Reply;
        Reply.Command = Request.Command;
        // Published before the work begins, so a cancellation given while the request was still
        // queued is seen at its first check.
        FRunningSerial.store(Request.NestSerial);
        try {
            RunRequest(Request, Reply, Context);
            Reply.Success = true;
        } catch (...) {
            // A failed reply carries the message and the state only, none of the half-filled fields.
            Reply = TCorelReply();
            Reply.Command = Request.Command;
            Reply.MessageText = CurrentFailureMessage();
            // The user reads the selection again after any failure; nothing of it may be reused.
            Selection.Clear();
            Held = TNestResult();
        }
        // Placed after the try block, so success and failure both end the period in which Cancel
        // can apply to this run.
        FRunningSerial.store(0);
        try {
            // The state is read after the request, and after the failure path has reset the reply,
            // so it shows what the request left behind.
            Reply.Connected = Connection.IsConnected();
            Reply.Version = Connection.Version();
            Reply.HasSelection = Selection.HasSelection();
            Deliver(Reply);
        } catch (...) {
            // Only running out of memory gets here (the probe of IsConnected swallows its own
            // failures); the worker stays ready for the next request.
        }
    }
}

}  // namespace tess
