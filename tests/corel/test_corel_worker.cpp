#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "corel/uCorelConnection.h"
#include "geometry/uPolygon.h"
#include "corel/uCorelGeometry.h"
#include "corel/uCorelSelection.h"
#include "corel/uCorelWorker.h"
#include "corel/uPartQuantities.h"
#include "platform/drawhost.h"
#include "support/uText.h"

using namespace tess;
using namespace std::chrono_literals;

namespace {

// Generous upper bound for anything the worker is waited for; a correct run needs a small part of it.
constexpr auto WaitLimit = 180s;

// The main thread's queue of calls of these tests: the calls are run by the test's own thread, and
// one chosen call can be held back, together with the worker thread that queues it, until Release.
// That stops the worker at a known point of a request without relying on how long anything takes.
class TGatedQueue : public IMainThreadQueue {
public:
    void Queue(std::function<void()> Call) override {
        {
            std::unique_lock<std::mutex> Lock(FLock);
            if (FHoldAt > 0 && --FHoldAt == 0) {
                FHeld = true;
                FChanged.notify_all();
                FChanged.wait(Lock, [&] { return !FHeld; });
            }
            if (FInline) {
                Lock.unlock();
                Call();
                return;
            }
        }
        FCalls.Queue(std::move(Call));
    }
    // Holds the N-th call queued from now on.
    void HoldCall(int N) {
        std::lock_guard<std::mutex> Guard(FLock);
        FHoldAt = N;
    }
    bool WaitUntilHeld() {
        std::unique_lock<std::mutex> Lock(FLock);
        return FChanged.wait_for(Lock, WaitLimit, [&] { return FHeld; });
    }
    void Release() {
        {
            std::lock_guard<std::mutex> Guard(FLock);
            FHeld = false;
            FHoldAt = 0;
        }
        FChanged.notify_all();
    }
    // From now on every call runs at once on the thread that queues it (after the held one is let go).
    void RunInline() {
        std::lock_guard<std::mutex> Guard(FLock);
        FInline = true;
    }
    TPlainMainThreadQueue& Calls() { return FCalls; }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    int FHoldAt = 0;
    bool FHeld = false;
    bool FInline = false;
    TPlainMainThreadQueue FCalls;
};

// Two small rectangles fit on the default sheet at once; with a time limit of one second only the
// first search of the sheet runs.
TNestSettings QuickSettings() {
    TNestSettings S = DefaultNestSettings();
    S.TimeLimitSeconds = 1;
    return S;
}

bool EndsWith(const std::string& Text, const std::string& Tail) {
    return Text.size() >= Tail.size() && Text.compare(Text.size() - Tail.size(), Tail.size(), Tail) == 0;
}

// A registered built-in host with one millimetre document, and a worker that finds it through the
// process-wide class registry and running-object table, as the window program does.
class CorelWorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ComRuntime().Reset();
        Host.Register();
        Doc = Host.CreateDocument();
        Doc.Put("Unit", 3);
        Layer = Doc.Get("ActiveLayer");
        Worker = std::make_unique<TCorelWorker>([this](const TCorelReply& R) { Replies.push_back(R); }, Gate);
    }
    void TearDown() override {
        Gate.Release();
        Worker.reset();
        ComRuntime().Reset();
    }

    TVariant Rect(double X, double Y, double W, double H) {
        return InvokeMethod(Layer, "CreateRectangle2", {X, Y, W, H, 0, 0, 0, 0});
    }
    void Select(const std::vector<TVariant>& Shapes) {
        Doc.Call("ClearSelection");
        if (Shapes.empty()) return;
        TVariant Range = InvokeMethod(Host.Application(), "CreateShapeRange");
        for (const TVariant& S : Shapes) Range.Call("Add", {S});
        Range.Call("CreateSelection");
    }

    // Runs the main thread's calls until the next final reply arrives; the progress replies that came
    // before it are left in Progress.
    TCorelReply NextFinal() {
        const auto Deadline = std::chrono::steady_clock::now() + WaitLimit;
        Progress.clear();
        for (;;) {
            while (FSeen < Replies.size()) {
                const TCorelReply& R = Replies[FSeen++];
                if (!R.IsProgress) return R;
                Progress.push_back(R);
            }
            if (std::chrono::steady_clock::now() > Deadline) {
                ADD_FAILURE() << "no final reply arrived";
                return TCorelReply();
            }
            Gate.Calls().WaitAndProcess(100ms);
        }
    }
    TCorelReply Run(TCorelCommand Command, bool AllowStart = false) {
        Worker->Submit(Command, AllowStart);
        return NextFinal();
    }
    TCorelReply RunNest(const TNestSettings& S = QuickSettings()) {
        Worker->SubmitNest(S);
        return NextFinal();
    }
    // Connected, with the two rectangles read as the snapshot.
    void ConnectAndRead() {
        ASSERT_TRUE(Run(ccConnect).Success);
        Select({Rect(10, 10, 40, 20), Rect(60, 10, 20, 20)});
        ASSERT_TRUE(Run(ccReadSelection).Success);
    }
    int LayerCount() { return Doc.Get("ActivePage").Get("Layers").Get("Count").AsInteger(); }
    // Shapes on the page's layer named Name; -1 when there is none.
    int ShapesOnLayer(const std::string& Name) {
        TVariant Layers = Doc.Get("ActivePage").Get("Layers");
        for (int I = 1; I <= Layers.Get("Count").AsInteger(); ++I) {
            TVariant L = Layers.Get("Item", {I});
            if (L.Get("Name").AsString() == Name) return L.Get("Shapes").Get("Count").AsInteger();
        }
        return -1;
    }

    TDrawHost Host;
    TVariant Doc, Layer;
    TGatedQueue Gate;
    std::vector<TCorelReply> Replies;
    std::vector<TCorelReply> Progress;
    std::unique_ptr<TCorelWorker> Worker;

private:
    std::size_t FSeen = 0;
};

}  // namespace

TEST_F(CorelWorkerTest, WholeWorkflowWithACopyBetweenNestAndExport) {
    TCorelReply R = Run(ccConnect);
    EXPECT_EQ(R.Command, ccConnect);
    EXPECT_TRUE(R.Success);
    EXPECT_TRUE(R.Connected);
    EXPECT_FALSE(R.HasSelection);
    EXPECT_EQ(R.Version, Host.Application().Get("Version").AsString());
    EXPECT_FALSE(R.Version.empty());
    EXPECT_EQ(R.MessageText, "CorelDRAW bağlantısı kuruldu.");

    Select({Rect(10, 10, 40, 20), Rect(60, 10, 20, 20)});
    R = Run(ccReadSelection);
    EXPECT_EQ(R.Command, ccReadSelection);
    ASSERT_TRUE(R.Success) << R.MessageText;
    EXPECT_TRUE(R.HasSelection);
    EXPECT_EQ(R.MessageText, "2 nesne okundu.");
    ASSERT_EQ(R.Selection.Shapes.size(), 2u);
    EXPECT_NEAR(R.Selection.Shapes[0].WidthMM, 40, 1e-9);

    R = RunNest();
    EXPECT_EQ(R.Command, ccNest);
    ASSERT_TRUE(R.Success) << R.MessageText;
    EXPECT_TRUE(R.HasSelection);
    const TNestResult Nested = R.NestResult;
    EXPECT_EQ(Nested.TotalCount, 2);
    EXPECT_EQ(Nested.SheetCount, 1);
    EXPECT_EQ(Nested.Placements.size(), 2u);
    const char Sep = UserDecimalSeparator();
    const std::string Head = "2 / 2 parça 1 levhaya yerleşti. Yerleşmeyen: 0. Ortalama doluluk: " +
                             FormatDecimalFixed(Nested.UsagePercent, 1, Sep) + "%. Hesap: " +
                             FormatDecimalFixed(Nested.ElapsedSeconds, 2, Sep) + " sn. Toplam: ";
    EXPECT_EQ(R.MessageText.substr(0, Head.size()), Head);
    EXPECT_TRUE(std::regex_match(R.MessageText.substr(Head.size()), std::regex("[0-9]+[.,][0-9]{2} sn\\.")))
        << R.MessageText;

    const int LayersBefore = LayerCount();
    R = Run(ccCopySelection);
    EXPECT_EQ(R.Command, ccCopySelection);
    ASSERT_TRUE(R.Success) << R.MessageText;
    EXPECT_EQ(R.CopiedCount, 2);
    EXPECT_EQ(R.LayerName, "TESSARANT_PHASE1");
    EXPECT_EQ(R.MessageText,
              "2 nesne TESSARANT_PHASE1 katmanına kopyalandı. CorelDRAW’da tek Undo ile geri alabilirsiniz.");
    EXPECT_TRUE(R.NestResult.Placements.empty());
    EXPECT_EQ(LayerCount(), LayersBefore + 1);

    // The copy left the held result alone: the export works on the run before it.
    R = Run(ccExportNest);
    EXPECT_EQ(R.Command, ccExportNest);
    ASSERT_TRUE(R.Success) << R.MessageText;
    EXPECT_EQ(R.CopiedCount, 2);
    EXPECT_EQ(R.LayerName.rfind("YERLESTIRME_", 0), 0u) << R.LayerName;
    EXPECT_EQ(R.MessageText, "2 vektör kopyası 1 levhayla " + R.LayerName +
                                 " katmanına aktarıldı. Levhalar sayfanın sağındadır ve tek Geri Al işlemiyle "
                                 "kaldırılabilir.");
    EXPECT_EQ(LayerCount(), LayersBefore + 2);
    EXPECT_EQ(ShapesOnLayer(R.LayerName), 3);  // one sheet frame and two copies
    EXPECT_TRUE(R.HasSelection);
    EXPECT_TRUE(R.Connected);
}

TEST_F(CorelWorkerTest, ASecondRequestWhileOneWaitsIsRefusedAtOnce) {
    // The worker stops while it hands over the connect reply; its queue is empty again by then.
    Gate.HoldCall(1);
    Worker->Submit(ccConnect, false);
    ASSERT_TRUE(Gate.WaitUntilHeld());

    Worker->Submit(ccReadSelection, false);
    try {
        Worker->Submit(ccConnect, false);
        ADD_FAILURE() << "Submit took a second request";
    } catch (const ECorelError& E) {
        EXPECT_EQ(E.Message(), "CorelDRAW işlem kuyruğu meşgul.");
    }
    try {
        Worker->SubmitNest(QuickSettings());
        ADD_FAILURE() << "SubmitNest took a second request";
    } catch (const ECorelError& E) {
        EXPECT_EQ(E.Message(), "İşlem kuyruğu meşgul.");
    }
    // Invalid settings are refused by their validation before the queue is asked.
    TNestSettings Bad = QuickSettings();
    Bad.SheetWidth = -1;
    try {
        Worker->SubmitNest(Bad);
        ADD_FAILURE() << "invalid settings were queued";
    } catch (const EGeometryError& E) {
        EXPECT_EQ(E.Message(), SheetSizeMessage);
    }

    Gate.Release();
    TCorelReply R = NextFinal();
    EXPECT_EQ(R.Command, ccConnect);
    EXPECT_TRUE(R.Success);
    R = NextFinal();
    EXPECT_EQ(R.Command, ccReadSelection);
    EXPECT_FALSE(R.Success);
    EXPECT_EQ(R.MessageText, NothingSelectedMessage);
    // Nothing else was queued: the next request's reply is the next final one.
    R = Run(ccConnect);
    EXPECT_EQ(R.Command, ccConnect);
    EXPECT_TRUE(R.Success);
}

TEST_F(CorelWorkerTest, InvalidSettingsQueueNothing) {
    TNestSettings Bad = QuickSettings();
    Bad.TimeLimitSeconds = 0;
    try {
        Worker->SubmitNest(Bad);
        ADD_FAILURE() << "invalid settings were queued";
    } catch (const EGeometryError& E) {
        EXPECT_EQ(E.Message(), TimeLimitMessage);
    }
    EXPECT_EQ(Run(ccConnect).Command, ccConnect);
    EXPECT_EQ(Replies.size(), 1u);
}

// The copies of a nesting request: refused before anything is queued when out of range, refused by the
// worker when they do not match the snapshot, else nested and exported one copy per placement, with the
// shapes whose copies were left over counted in the reply.
TEST_F(CorelWorkerTest, CopiesOfANestRequestAreNestedAndExported) {
    ConnectAndRead();
    for (const std::vector<std::int32_t>& Bad : {std::vector<std::int32_t>{0, 1}, {1, MaxPartCopies + 1}, {9000, 2000}}) {
        EXPECT_THROW(Worker->SubmitNest(QuickSettings(), Bad), EQuantityError);
    }
    EXPECT_EQ(Replies.size(), 2u);  // connect and read only

    Worker->SubmitNest(QuickSettings(), {2});
    TCorelReply R = NextFinal();
    EXPECT_FALSE(R.Success);
    EXPECT_EQ(R.MessageText, "Adet listesi seçimle eşleşmiyor (1 adet, 2 nesne). Seçimi yeniden okuyun.");

    Select({Rect(10, 10, 40, 20), Rect(0, 0, 3000, 10)});
    ASSERT_TRUE(Run(ccReadSelection).Success);
    Worker->SubmitNest(QuickSettings(), {3, 2});
    R = NextFinal();
    ASSERT_TRUE(R.Success) << R.MessageText;
    EXPECT_EQ(R.NestResult.TotalCount, 5);
    EXPECT_EQ(R.NestResult.Placements.size(), 3u);
    EXPECT_EQ(R.LeftoverText, "  adsız nesne 2 (katman Layer 1): 0 / 2 adet yerleşti, 2 adet yerleşmedi.");
    R = Run(ccExportNest);
    ASSERT_TRUE(R.Success) << R.MessageText;
    EXPECT_EQ(R.CopiedCount, 3);
    EXPECT_EQ(ShapesOnLayer(R.LayerName), 1 + 3);

    // Without copies the drawing's own quantity (one for shapes made here) counts again.
    R = RunNest();
    ASSERT_TRUE(R.Success) << R.MessageText;
    EXPECT_EQ(R.NestResult.TotalCount, 2);
}

TEST_F(CorelWorkerTest, CancelBeforeSubmitNestIsLost) {
    ConnectAndRead();
    Worker->Cancel();
    TCorelReply R = RunNest();
    EXPECT_TRUE(R.Success) << R.MessageText;
    EXPECT_EQ(R.NestResult.Placements.size(), 2u);
}

TEST_F(CorelWorkerTest, CancelDuringNestFailsItAndClearsSnapshotAndResult) {
    ConnectAndRead();
    // Hold the worker at its first progress reply, after the import and before the engine starts.
    Gate.HoldCall(1);
    Worker->SubmitNest(QuickSettings());
    ASSERT_TRUE(Gate.WaitUntilHeld());
    Worker->Cancel();
    Gate.Release();

    TCorelReply R = NextFinal();
    EXPECT_EQ(R.Command, ccNest);
    EXPECT_FALSE(R.Success);
    EXPECT_EQ(R.MessageText, NestCancelledMessage);
    EXPECT_FALSE(R.HasSelection);
    EXPECT_TRUE(R.Connected);
    EXPECT_EQ(R.NestResult.TotalCount, 0);
    EXPECT_TRUE(R.NestResult.Placements.empty());
    ASSERT_FALSE(Progress.empty());
    EXPECT_EQ(Progress.front().MessageText, "Yerleşim hesaplanıyor");

    // Nothing of the cancelled run can be exported, and the snapshot must be read again.
    R = Run(ccExportNest);
    EXPECT_FALSE(R.Success);
    EXPECT_EQ(R.MessageText, NothingToExportMessage);
    R = Run(ccNest);
    EXPECT_FALSE(R.Success);
    EXPECT_EQ(R.MessageText, NoSnapshotMessage);

    // The next SubmitNest clears the cancellation again.
    ASSERT_TRUE(Run(ccReadSelection).Success);
    R = RunNest();
    EXPECT_TRUE(R.Success) << R.MessageText;
}

// A nest submitted while a cancelled one still runs neither saves the running one from its
// cancellation nor inherits it.
TEST_F(CorelWorkerTest, ANestSubmittedAfterACancelKeepsTheRunningOneCancelled) {
    ConnectAndRead();
    Gate.HoldCall(1);
    Worker->SubmitNest(QuickSettings());
    ASSERT_TRUE(Gate.WaitUntilHeld());
    Worker->Cancel();
    Worker->SubmitNest(QuickSettings());  // waits in the queue
    Gate.Release();

    TCorelReply R = NextFinal();
    EXPECT_EQ(R.Command, ccNest);
    EXPECT_FALSE(R.Success);
    EXPECT_EQ(R.MessageText, NestCancelledMessage);
    // The queued nest ran on its own: not cancelled, refused only for the snapshot the cancel cleared.
    R = NextFinal();
    EXPECT_EQ(R.Command, ccNest);
    EXPECT_EQ(R.MessageText, NoSnapshotMessage);
    ASSERT_TRUE(Run(ccReadSelection).Success);
    R = RunNest();
    EXPECT_TRUE(R.Success) << R.MessageText;
}

TEST_F(CorelWorkerTest, CancelOfAQueuedNestStopsItsImport) {
    ASSERT_TRUE(Run(ccConnect).Success);
    Select({Rect(10, 10, 40, 20), Rect(60, 10, 20, 20)});
    // The worker stops while it hands over the read reply; the nest waits in the queue meanwhile.
    Gate.HoldCall(1);
    Worker->Submit(ccReadSelection, false);
    ASSERT_TRUE(Gate.WaitUntilHeld());
    Worker->SubmitNest(QuickSettings());
    Worker->Cancel();
    Gate.Release();

    EXPECT_TRUE(NextFinal().Success);
    TCorelReply R = NextFinal();
    EXPECT_EQ(R.Command, ccNest);
    EXPECT_FALSE(R.Success);
    EXPECT_EQ(R.MessageText, ImportCancelledMessage);
    EXPECT_FALSE(R.HasSelection);
    EXPECT_TRUE(Progress.empty());  // the engine never started
}

TEST_F(CorelWorkerTest, ProgressRepliesComeBeforeTheFinalReplyInTheirOrder) {
    ConnectAndRead();
    TCorelReply R = RunNest();
    ASSERT_TRUE(R.Success) << R.MessageText;
    ASSERT_GE(Progress.size(), 3u);

    const std::set<std::string> StageTexts = {"İlk yerleşim aranıyor", "Kontur yerleşimi hesaplanıyor",
                                              "Kalan boşluklar taranıyor", "Yerleşim iyileştiriliyor",
                                              "Sonuç doğrulanıyor"};
    EXPECT_EQ(Progress[0].MessageText, "Yerleşim hesaplanıyor");
    EXPECT_EQ(Progress[1].MessageText, "İlk yerleşim aranıyor");
    int Counters = 0;
    for (std::size_t I = 0; I < Progress.size(); ++I) {
        const TCorelReply& P = Progress[I];
        SCOPED_TRACE(I);
        EXPECT_TRUE(P.IsProgress);
        EXPECT_EQ(P.Command, ccConnect);
        EXPECT_FALSE(P.Success || P.Connected || P.HasSelection);
        EXPECT_TRUE(P.Version.empty() && P.LayerName.empty());
        EXPECT_EQ(P.CopiedCount, 0);
        EXPECT_TRUE(P.Selection.Shapes.empty());
        EXPECT_EQ(P.NestResult.TotalCount, 0);
        if (P.MessageText.empty()) {
            // A counter reply: Done entries of a pass's queue of Total; Done counts up within a pass.
            ++Counters;
            EXPECT_GE(P.ProgressDone, 1);
            EXPECT_LE(P.ProgressDone, P.ProgressTotal);
            const TCorelReply& Before = Progress[I - 1];
            if (Before.MessageText.empty()) {
                EXPECT_EQ(P.ProgressDone, Before.ProgressDone + 1);
            }
        } else {
            EXPECT_EQ(P.ProgressDone, 0);
            EXPECT_EQ(P.ProgressTotal, 0);
            if (I > 0) {
                EXPECT_EQ(StageTexts.count(P.MessageText), 1u) << P.MessageText;
            }
        }
    }
    EXPECT_GE(Counters, 2);
    // Every pass ends with the verification stage, so the last progress reply is that one.
    EXPECT_EQ(Progress.back().MessageText, "Sonuç doğrulanıyor");
    // Nothing of this request follows its final reply.
    Gate.Calls().ProcessPending();
    EXPECT_EQ(Replies.back().Command, ccNest);
    EXPECT_FALSE(Replies.back().IsProgress);
}

TEST_F(CorelWorkerTest, ResultWithEveryPartUnplacedIsReportedAndCannotBeExported) {
    ASSERT_TRUE(Run(ccConnect).Success);
    Select({Rect(0, 0, 150, 60)});
    ASSERT_TRUE(Run(ccReadSelection).Success);
    TNestSettings S = QuickSettings();
    S.SheetWidth = 100;
    S.SheetHeight = 50;
    TCorelReply R = RunNest(S);
    ASSERT_TRUE(R.Success) << R.MessageText;
    EXPECT_EQ(R.NestResult.SheetCount, 0);
    const char Sep = UserDecimalSeparator();
    const std::string Head = std::string("0 / 1 parça 0 levhaya yerleşti. Yerleşmeyen: 1. Ortalama doluluk: 0") +
                             Sep + "0%. Hesap: ";
    EXPECT_EQ(R.MessageText.substr(0, Head.size()), Head) << R.MessageText;

    R = Run(ccExportNest);
    EXPECT_FALSE(R.Success);
    EXPECT_EQ(R.MessageText, NothingToExportMessage);
    EXPECT_FALSE(R.HasSelection);
}

TEST_F(CorelWorkerTest, FailuresCarryTheirMessageAndComCode) {
    ConnectAndRead();
    // A refusal of the integration code itself has no code appended.
    Select({});
    TCorelReply R = Run(ccReadSelection);
    EXPECT_FALSE(R.Success);
    EXPECT_EQ(R.MessageText, NothingSelectedMessage);
    EXPECT_FALSE(R.HasSelection);
    EXPECT_TRUE(R.Connected);
    EXPECT_TRUE(R.Selection.Shapes.empty());

    // A failed automation call: its labelled message and " (COM 0x" with eight upper-case hex digits.
    Select({Rect(10, 10, 40, 20)});
    ASSERT_TRUE(Run(ccReadSelection).HasSelection);
    TDrawHostFailure F;
    F.ClassName = "Application";
    F.Member = "ActiveSelectionRange";
    F.Times = 1;
    F.Code = hrFail;
    F.Text = "Beklenmeyen hata.";
    Host.AddFailure(F);
    R = Run(ccReadSelection);
    EXPECT_FALSE(R.Success);
    EXPECT_EQ(R.MessageText, "Application.ActiveSelectionRange: Beklenmeyen hata. (COM 0x80004005)");
    EXPECT_FALSE(R.HasSelection);
    EXPECT_TRUE(R.Connected);

    // A failed export: the document is left as it was, and snapshot and result are gone.
    ASSERT_TRUE(Run(ccReadSelection).Success);
    ASSERT_TRUE(RunNest().Success);
    const int LayersBefore = LayerCount();
    F.ClassName = "Layer";
    F.Member = "CreateRectangle2";
    F.Code = hrAccessDenied;
    F.Text = "Erişim reddedildi.";
    Host.AddFailure(F);
    R = Run(ccExportNest);
    EXPECT_FALSE(R.Success);
    EXPECT_TRUE(EndsWith(R.MessageText, "Erişim reddedildi. (COM 0x80070005)")) << R.MessageText;
    EXPECT_TRUE(R.LayerName.empty());
    EXPECT_EQ(R.CopiedCount, 0);
    EXPECT_FALSE(R.HasSelection);
    EXPECT_EQ(LayerCount(), LayersBefore);
    R = Run(ccExportNest);
    EXPECT_EQ(R.MessageText, NothingToExportMessage);
}

TEST_F(CorelWorkerTest, ConnectionStateFollowsTheHost) {
    // Nothing registered: connecting fails and the worker reports no connection.
    ComRuntime().Reset();
    TCorelReply R = Run(ccConnect, true);
    EXPECT_FALSE(R.Success);
    EXPECT_EQ(R.MessageText, CorelNotRegisteredMessage);
    EXPECT_FALSE(R.Connected);
    EXPECT_TRUE(R.Version.empty());

    Host.Register();
    R = Run(ccConnect);
    EXPECT_TRUE(R.Success);
    EXPECT_TRUE(R.Connected);

    // The user closes the host: the next request finds the connection broken.
    Host.Quit();
    R = Run(ccReadSelection);
    EXPECT_FALSE(R.Success);
    EXPECT_EQ(R.MessageText, CorelNotConnectedMessage);
    EXPECT_FALSE(R.Connected);
    EXPECT_TRUE(R.Version.empty());

    // Registered but none running: only a request that allows it starts a host.
    R = Run(ccConnect, false);
    EXPECT_FALSE(R.Success);
    EXPECT_EQ(R.MessageText, CorelNotRunningMessage);
    EXPECT_FALSE(R.Connected);
    R = Run(ccConnect, true);
    EXPECT_TRUE(R.Success) << R.MessageText;
    EXPECT_TRUE(R.Connected);
    EXPECT_EQ(R.Version.rfind(std::to_string(DrawHostDefaultVersion) + ".", 0), 0u) << R.Version;
}

TEST_F(CorelWorkerTest, DestroyingTheWorkerDropsRepliesNotYetRun) {
    Worker->Submit(ccConnect, false);
    const auto Deadline = std::chrono::steady_clock::now() + WaitLimit;
    while (Gate.Calls().PendingCount() == 0 && std::chrono::steady_clock::now() < Deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(Gate.Calls().PendingCount(), 1u);
    // The worker waits for its next request; destruction ends that wait.
    Worker.reset();
    EXPECT_EQ(Gate.Calls().ProcessPending(), 1u);
    EXPECT_TRUE(Replies.empty());
}

TEST_F(CorelWorkerTest, DestroyingTheWorkerStopsARunningNest) {
    ConnectAndRead();
    // Hold the worker inside the engine, at the stage report before the first search.
    Gate.HoldCall(2);
    Worker->SubmitNest(QuickSettings());
    ASSERT_TRUE(Gate.WaitUntilHeld());

    // Destroy it from another thread, and let the engine go on only once termination was asked for.
    // The replies from then on are run where they are queued, so the ones the worker sends while it
    // is being destroyed can be seen.
    TCorelWorker* Raw = Worker.get();
    std::thread Destroyer([&] { Worker.reset(); });
    const auto Deadline = std::chrono::steady_clock::now() + WaitLimit;
    while (!Raw->Terminated() && std::chrono::steady_clock::now() < Deadline) std::this_thread::sleep_for(1ms);
    const bool Asked = Raw->Terminated();
    Gate.RunInline();
    Gate.Release();
    Destroyer.join();
    ASSERT_TRUE(Asked);

    ASSERT_FALSE(Replies.empty());
    const TCorelReply& Last = Replies.back();
    EXPECT_FALSE(Last.IsProgress);
    EXPECT_EQ(Last.Command, ccNest);
    EXPECT_FALSE(Last.Success);
    EXPECT_EQ(Last.MessageText, NestCancelledMessage);
}

TEST(CorelWorkerMessages, NestMessageFollowsTheLocaleAndNotesLimits) {
    TNestResult R;
    R.TotalCount = 5;
    R.SheetCount = 2;
    R.Placements.resize(4);
    R.Unplaced = {3};
    R.UsagePercent = 85.25;
    R.ElapsedSeconds = 12.345;
    struct TCase {
        bool TimeLimit, PartBudget, Cancelled;
        char Sep;
        std::string Expected;
    };
    const std::string Comma =
        "4 / 5 parça 2 levhaya yerleşti. Yerleşmeyen: 1. Ortalama doluluk: 85,3%. Hesap: 12,35 sn. Toplam: 13,00 sn.";
    const std::string Point =
        "4 / 5 parça 2 levhaya yerleşti. Yerleşmeyen: 1. Ortalama doluluk: 85.3%. Hesap: 12.35 sn. Toplam: 13.00 sn.";
    const TCase Cases[] = {
        {false, false, false, ',', Comma},
        {false, false, false, '.', Point},
        {true, false, false, ',', Comma + " En az bir levhada arama süre sınırına ulaştı."},
        {false, true, false, ',', Comma + " Bazı parçalar sınırlı aday aramasında yerleştirilemedi."},
        {true, true, false, ',',
         Comma + " En az bir levhada arama süre sınırına ulaştı. Bazı parçalar sınırlı aday aramasında "
                 "yerleştirilemedi."},
        {false, false, true, ',', Comma + " İptal edildi: o ana kadar bulunan en iyi yerleşim tutuldu."},
    };
    for (const TCase& C : Cases) {
        R.TimeLimitReached = C.TimeLimit;
        R.PartBudgetReached = C.PartBudget;
        R.Cancelled = C.Cancelled;
        EXPECT_EQ(NestDoneMessage(R, 12.999, C.Sep), C.Expected);
    }
}

TEST(CorelWorkerMessages, JobLineNamesEachSheetsUsageAndTheLastSheetsLength) {
    // Three sheets of 100 x 200 mm: 50 % and 25 % used, the last with one 20 x 30 part ending at
    // y = 40 (the length runs along Y, the longer side).
    const auto Placed = [](int Sheet, double X, double Y, double W, double H) {
        TNestPlacement P;
        P.SheetIndex = Sheet;
        P.Geometry = BuildRegion({MakePolygon({MakePointD(X, Y), MakePointD(X + W, Y), MakePointD(X + W, Y + H), MakePointD(X, Y + H)}, true)});
        return P;
    };
    TNestResult R;
    R.Settings.SheetWidth = 100;
    R.Settings.SheetHeight = 200;
    R.SheetCount = 3;
    R.Placements = {Placed(0, 0, 0, 100, 100), Placed(1, 0, 0, 50, 100), Placed(2, 5, 10, 20, 30)};
    EXPECT_EQ(NestJobMessage(R, ','), "Levha doluluğu: 50,0% / 25,0% / 3,0%. Son levhada kullanılan boy: 40,0 / 200 mm.");
    EXPECT_EQ(NestJobMessage(R, '.'), "Levha doluluğu: 50.0% / 25.0% / 3.0%. Son levhada kullanılan boy: 40.0 / 200 mm.");
    // Nothing placed: no line.
    EXPECT_EQ(NestJobMessage(TNestResult(), ','), "");
}

TEST(CorelWorkerMessages, FixedPointRoundsHalfAwayFromZeroOfTheDecimalValue) {
    struct TCase {
        double Value;
        int Decimals;
        std::string Expected;
    };
    const TCase Cases[] = {
        {0, 1, "0,0"},          {0.04, 1, "0,0"},       {0.05, 1, "0,1"},     {85.25, 1, "85,3"},
        {99.95, 1, "100,0"},    {99.96, 1, "100,0"},    {1.005, 2, "1,01"},   {12.345, 2, "12,35"},
        {0.004, 2, "0,00"},     {1e-300, 2, "0,00"},    {123456.789, 2, "123456,79"},
        {9.995, 2, "10,00"},    {3600, 2, "3600,00"},   {-2.25, 1, "-2,3"},   {-0.01, 1, "0,0"},
        {7.5, 0, "8"},          {100, 1, "100,0"},
    };
    for (const TCase& C : Cases) EXPECT_EQ(FormatDecimalFixed(C.Value, C.Decimals, ','), C.Expected) << C.Value;
    EXPECT_EQ(FormatDecimalFixed(85.25, 1, '.'), "85.3");
}

TEST(CorelWorkerMessages, StageTexts) {
    EXPECT_EQ(NestStageText(nsInitialSearch), "İlk yerleşim aranıyor");
    EXPECT_EQ(NestStageText(nsContourSearch), "Kontur yerleşimi hesaplanıyor");
    EXPECT_EQ(NestStageText(nsGapFill), "Kalan boşluklar taranıyor");
    EXPECT_EQ(NestStageText(nsImprove), "Yerleşim iyileştiriliyor");
    EXPECT_EQ(NestStageText(nsVerify), "Sonuç doğrulanıyor");
    EXPECT_EQ(NestStageText(static_cast<TNestStage>(5)), "");
}
