/*
 * Checks how a connection to the drawing application picks, starts, keeps and loses its host. The
 * registry scan is tested alone with a table of key names; the connection tests put test hosts and
 * registry keys into a runtime made for each test and call Connect, whose argument says whether a
 * program may be started. They check what a caller sees: the object held, its version, and the
 * message of a refusal.
 */
#include <gtest/gtest.h>

#include <thread>

#include "corel/uCorelConnection.h"
#include "corel_fixtures.h"
#include "platform/drawhost.h"

using namespace tess;
using tess::testing::ExpectRaises;

namespace {

// Versions is the expected list in ascending order, and Generic tells whether the
// version-independent name should be found.
struct TScanCase {
    const char* Title;
    std::vector<std::string> Keys;  // created under the classes root
    std::vector<int> Versions;
    bool Generic;
};

TEST(CorelRegistryScan, AcceptsOnlyPlainVersionsFrom17WithAClassId) {
    // 16 falls below the lowest accepted version, and 24, 17, 18 must come back sorted. The junk
    // row holds near misses of a plain number; 99999999999 does not fit a 32-bit int. A CurVer
    // subkey counts only under the version-independent name, not under a numbered one.
    const std::vector<TScanCase> Cases = {
        {"16 and 18", {"CorelDRAW.Application.16\\CLSID", "CorelDRAW.Application.18\\CLSID"}, {18}, false},
        {"boundary 17, unsorted input",
         {"CorelDRAW.Application.24\\CLSID", "CorelDRAW.Application.17\\CLSID", "CorelDRAW.Application.18\\CLSID"},
         {17, 18, 24},
         false},
        {"key without CLSID", {"CorelDRAW.Application.19", "CorelDRAW.Application.20\\CurVer"}, {}, false},
        {"leading zero, sign, blanks, junk",
         {"CorelDRAW.Application.019\\CLSID", "CorelDRAW.Application.+19\\CLSID", "CorelDRAW.Application. 19\\CLSID",
          "CorelDRAW.Application.19 \\CLSID", "CorelDRAW.Application.19a\\CLSID", "CorelDRAW.Application.x\\CLSID",
          "CorelDRAW.Application.\\CLSID", "CorelDRAW.Application.99999999999\\CLSID", "CorelDRAW.Application.-18\\CLSID"},
         {},
         false},
        {"prefix compared without case", {"coreldraw.APPLICATION.21\\CLSID", "CorelDRAW_Application.22\\CLSID"}, {21}, false},
        {"version-independent name by CLSID", {"CorelDRAW.Application\\CLSID"}, {}, true},
        {"version-independent name by CurVer", {"CorelDRAW.Application\\CurVer", "CorelDRAW.Application.18\\CLSID"}, {18}, true},
        {"version-independent key alone does not count", {"CorelDRAW.Application"}, {}, false},
        {"nothing registered", {}, {}, false},
    };
    for (const TScanCase& C : Cases) {
        TClassRegistry Root;
        for (const std::string& Key : C.Keys) Root.CreateKey(Key);
        // Starts as the opposite of the expected answer, so a scan that never sets it fails.
        bool Generic = !C.Generic;
        EXPECT_EQ(FindRegisteredVersions(Root, Generic), C.Versions) << C.Title;
        EXPECT_EQ(Generic, C.Generic) << C.Title;
    }
}

// A runtime of its own per test, so that registrations never leak between tests.
class CorelConnectionTest : public ::testing::Test {
protected:
    // A host of this version started through the runtime's class factory is found here afterwards.
    TDispatchRef RunningOf(int Version) {
        return Runtime.GetActiveObject(DrawHostClassID(Version)).AsDispatch();
    }
    // A fixture member outlives the locals of the test body, so hosts and connections go before
    // the runtime they were given.
    TComRuntime Runtime;
};

TEST_F(CorelConnectionTest, AttachesToTheNewestRunningVersion) {
    TDrawHost Old(18), New(20);
    Old.Register(Runtime);
    New.Register(Runtime);
    TCorelConnection Connection(Runtime);
    Connection.Connect(false);
    EXPECT_TRUE(Connection.IsConnected());
    EXPECT_EQ(Connection.App().AsDispatch(), New.Application().AsDispatch());
    EXPECT_EQ(Connection.Version(), "20.0.0.0");
    EXPECT_FALSE(New.Application().Get("Visible").AsBoolean());  // attaching leaves the window alone
}

TEST_F(CorelConnectionTest, NewestRegisteredButNotRunningFallsBackToAnOlderRunningOne) {
    // 22 is only registered, with no instance running, so Connect has to go on down to the running
    // 18.
    RegisterDrawHostClass(Runtime, 22, false);
    TDrawHost Running(18);
    Running.Register(Runtime);
    TCorelConnection Connection(Runtime);
    Connection.Connect(false);
    EXPECT_EQ(Connection.App().AsDispatch(), Running.Application().AsDispatch());
}

TEST_F(CorelConnectionTest, StartsTheNewestRegisteredVersionOnlyWhenAllowed) {
    // 16 and 18 registered, 16 even running: 16 is never listed, never attached, never started.
    TDrawHost Sixteen(16);
    Sixteen.Register(Runtime);  // also points the version-independent name at 16
    RegisterDrawHostClass(Runtime, 18, false);
    TCorelConnection Connection(Runtime);

    // 18 is registered but not running, so the refusal says not running; the live 16 must not be
    // taken instead.
    ExpectRaises<ECorelError>([&] { Connection.Connect(false); }, CorelNotRunningMessage);
    EXPECT_FALSE(Connection.IsConnected());
    EXPECT_TRUE(Connection.Version().empty());

    Connection.Connect(true);
    ASSERT_TRUE(Connection.IsConnected());
    EXPECT_EQ(Connection.App().Get("VersionMajor").AsInteger(), 18);
    EXPECT_TRUE(Connection.App().Get("Visible").AsBoolean());
    EXPECT_EQ(Connection.Version(), "18.0.0.0");
    // The started instance must also be announced as running under its class id, which the second
    // connection below relies on.
    EXPECT_EQ(Connection.App().AsDispatch(), RunningOf(18));

    // The started instance runs now, so the next connection attaches to it.
    TCorelConnection Second(Runtime);
    Second.Connect(false);
    EXPECT_EQ(Second.App().AsDispatch(), Connection.App().AsDispatch());
}

TEST_F(CorelConnectionTest, VersionIndependentNameAloneAttachesButNeverStarts) {
    TDrawHost Host(19);
    Host.Register(Runtime);
    // Leave only the version-independent name: the versioned ProgID goes.
    Runtime.ClassesRoot().DeleteKey("CorelDRAW.Application.19");
    // Deleting CurVer as well leaves the CLSID subkey as the one sign of the name; the scan then
    // gives no versions but sets Generic.
    Runtime.ClassesRoot().DeleteKey("CorelDRAW.Application\\CurVer");
    bool Generic = false;
    ASSERT_TRUE(FindRegisteredVersions(Runtime.ClassesRoot(), Generic).empty());
    ASSERT_TRUE(Generic);

    TCorelConnection Connection(Runtime);
    Connection.Connect(false);
    EXPECT_EQ(Connection.App().AsDispatch(), Host.Application().AsDispatch());

    // With the host no longer announced there is nothing to attach to, and a name without a
    // version is never started, so both arguments give the not-registered message.
    Host.Revoke();
    for (bool AllowStart : {false, true})
        ExpectRaises<ECorelError>([&] { Connection.Connect(AllowStart); }, CorelNotRegisteredMessage);
    EXPECT_FALSE(Connection.IsConnected());
}

TEST_F(CorelConnectionTest, NothingRegistered) {
    TCorelConnection Connection(Runtime);
    for (bool AllowStart : {false, true})
        ExpectRaises<ECorelError>([&] { Connection.Connect(AllowStart); }, CorelNotRegisteredMessage);
}

TEST_F(CorelConnectionTest, StartedInstanceTooOldIsRefusedAndReleased) {
    // The registry claims 18, but the program that starts reports 16.
    Runtime.ClassesRoot().SetValue("CorelDRAW.Application.18\\CLSID", "", "{OLD}");
    std::weak_ptr<THostApp> Started;
    // Host itself ends with the factory call, and the weak pointer does not keep the state alive,
    // so its expiry shows that the refused instance was let go.
    Runtime.RegisterClassFactory("{OLD}", [&Started]() -> TDispatchRef {
        TDrawHost Host(16);
        Started = Host.State();
        return Host.Application().AsDispatch();
    });
    TCorelConnection Connection(Runtime);
    ExpectRaises<ECorelError>([&] { Connection.Connect(true); }, CorelTooOldMessage);
    EXPECT_FALSE(Connection.IsConnected());
    EXPECT_TRUE(Connection.App().IsEmpty());
    EXPECT_TRUE(Started.expired());  // released, not kept anywhere
}

TEST_F(CorelConnectionTest, ClassCreationFailurePassesAsComError) {
    // The registry names a class for which no factory exists, so creation fails with a COM error;
    // it must arrive as EComError and not be turned into ECorelError.
    Runtime.ClassesRoot().SetValue("CorelDRAW.Application.18\\CLSID", "", "{NO-FACTORY}");
    TCorelConnection Connection(Runtime);
    try {
        Connection.Connect(true);
        FAIL() << "no error";
    } catch (const EComError& E) {
        EXPECT_EQ(E.ErrorCode(), hrClassNotRegistered);
    }
    EXPECT_FALSE(Connection.IsConnected());
}

TEST_F(CorelConnectionTest, RunningInstanceWhoseProbeFailsCountsAsNotRunning) {
    TDrawHost Host(18);
    Host.Register(Runtime);
    // The host is announced as running, yet reading VersionMajor fails. Without permission to
    // start, Connect must treat it as absent and report not running, not pass this code on.
    TDrawHostFailure Failure;
    Failure.ClassName = "Application";
    Failure.Member = "VersionMajor";
    Failure.Code = hrServerUnavailable;
    Host.AddFailure(Failure);
    TCorelConnection Connection(Runtime);
    ExpectRaises<ECorelError>([&] { Connection.Connect(false); }, CorelNotRunningMessage);
    EXPECT_TRUE(Connection.App().IsEmpty());
}

TEST_F(CorelConnectionTest, ClosedHostBreaksTheConnection) {
    TDrawHost Host(18);
    Host.Register(Runtime);
    Host.CreateDocument();
    TCorelConnection Connection(Runtime);
    Connection.Connect(false);
    EXPECT_TRUE(IsDispatch(Connection.ActiveDocument()));

    // No Disconnect is called: the connection has to notice by itself that its host has gone, and
    // drop the version and object too.
    Host.Quit();
    EXPECT_FALSE(Connection.IsConnected());
    EXPECT_TRUE(Connection.Version().empty());
    EXPECT_TRUE(Connection.App().IsEmpty());
    ExpectRaises<ECorelError>([&] { Connection.ActiveDocument(); }, CorelNotConnectedMessage);
    ExpectRaises<ECorelError>([&] { Connection.RequireConnected(); }, CorelNotConnectedMessage);
}

TEST_F(CorelConnectionTest, FailedReconnectLeavesTheObjectDisconnected) {
    TDrawHost Host(18);
    Host.Register(Runtime);
    TCorelConnection Connection(Runtime);
    Connection.Connect(false);
    ASSERT_TRUE(Connection.IsConnected());
    Host.Revoke();  // still alive, but no longer announced as running
    // A failed Connect does not fall back to the earlier link, even though that application is
    // still alive.
    ExpectRaises<ECorelError>([&] { Connection.Connect(false); }, CorelNotRunningMessage);
    EXPECT_TRUE(Connection.App().IsEmpty());
    EXPECT_TRUE(Connection.Version().empty());
    EXPECT_FALSE(Connection.IsConnected());
}

TEST_F(CorelConnectionTest, ActiveDocumentNeedsAnOpenDocument) {
    TDrawHost Host(18);
    Host.Register(Runtime);
    TCorelConnection Connection(Runtime);
    // The order matters: first unconnected, then connected without a document, then with one open;
    // each refusal has its own message.
    ExpectRaises<ECorelError>([&] { Connection.ActiveDocument(); }, CorelNotConnectedMessage);
    Connection.Connect(false);
    ExpectRaises<ECorelError>([&] { Connection.ActiveDocument(); }, CorelNoDocumentMessage);
    TVariant Doc = Host.CreateDocument();
    EXPECT_EQ(Connection.ActiveDocument().Get("Name").AsString(), Doc.Get("Name").AsString());
}

TEST_F(CorelConnectionTest, ActiveDocumentThatIsNoObjectIsRefused) {
    // A host that counts a document but answers ActiveDocument with nothing.
    auto App = std::make_shared<TAutoObject>();
    auto Documents = std::make_shared<TAutoObject>();
    // Count says one document is open, so the message expected below is the one for a missing
    // active document, not CorelNoDocumentMessage.
    Documents->Property("Count", [](const TVariantArgs&) { return TVariant(1); });
    App->Property("VersionMajor", [](const TVariantArgs&) { return TVariant(18); });
    App->Property("Version", [](const TVariantArgs&) { return TVariant("18.1"); });
    App->Property("Documents", [Documents](const TVariantArgs&) { return TVariant(TDispatchRef(Documents)); });
    App->Property("ActiveDocument", [](const TVariantArgs&) { return TVariant(); });
    Runtime.ClassesRoot().SetValue("CorelDRAW.Application.18\\CLSID", "", "{FAKE}");
    Runtime.RegisterActiveObject("{FAKE}", App);
    TCorelConnection Connection(Runtime);
    Connection.Connect(false);
    EXPECT_EQ(Connection.Version(), "18.1");
    ExpectRaises<ECorelError>([&] { Connection.ActiveDocument(); }, CorelNoActiveDocumentMessage);
}

TEST_F(CorelConnectionTest, OnlyTheCreatingThreadMayUseIt) {
    TDrawHost Host(18);
    Host.Register(Runtime);
    TCorelConnection Connection(Runtime);
    Connection.Connect(false);
    std::vector<std::string> Messages;
    std::thread Other([&] {
        const std::vector<std::function<void()>> Calls = {
            [&] { Connection.Connect(false); }, [&] { Connection.Disconnect(); },
            [&] { Connection.IsConnected(); }, [&] { Connection.RequireConnected(); },
            [&] { Connection.ActiveDocument(); }};
        // Each call is caught on its own, because an exception leaving a thread function ends the
        // program, and the later calls must still run.
        for (const auto& Call : Calls) {
            try {
                Call();
                Messages.push_back("no error");
            } catch (const ECorelError& E) {
                Messages.push_back(E.Message());
            }
        }
    });
    Other.join();
    // Read after join, so Messages needs no lock. A call that raised nothing would have left "no
    // error" and spoiled the comparison.
    EXPECT_EQ(Messages, std::vector<std::string>(5, CorelWrongThreadMessage));
    EXPECT_TRUE(Connection.IsConnected());  // the foreign calls changed nothing
}

TEST(CorelError, ClassName) {
    ECorelError E("x");
    // Read through the base class, so the name must come from the object's real type.
    const Exception& Base = E;
    EXPECT_EQ(Base.ClassName(), "ECorelError");
    EXPECT_EQ(Base.Message(), "x");
}

}  // namespace
