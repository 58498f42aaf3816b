/*
 * Checks an in-memory class registry and the COM-style runtime built on it. Keys and values stored
 * under ClassesRoot turn a ProgID into a class id, and that id then selects either a registered
 * running object or a class factory. The tests therefore fill in the registry first and go on to
 * lookup, running objects and creation. Each test builds its own registry or runtime, so no state
 * passes between them.
 */
#include <gtest/gtest.h>

#include "platform/registry.h"

using namespace tess;

TEST(ClassRegistry, KeysIgnoreCaseKeepTheirNameAndEnumerateSorted) {
    TClassRegistry R;
    R.CreateKey("CorelDRAW.Application.18\\CLSID");
    R.CreateKey("corelDRAW.application.16\\CLSID");
    R.CreateKey("Other");
    EXPECT_TRUE(R.KeyExists("coreldraw.APPLICATION.18\\clsid"));
    // Only the CLSID subkey was created by name, so creating a path also creates its parents.
    EXPECT_TRUE(R.KeyExists("CorelDRAW.Application.18"));
    EXPECT_FALSE(R.KeyExists("CorelDRAW.Application.19"));
    EXPECT_FALSE(R.KeyExists("CorelDRAW.Application.18\\CurVer"));
    // Sorting ignores case as well: in plain byte order the capital C would put 18 before 16.
    EXPECT_EQ(R.SubKeyNames(), (std::vector<std::string>{"corelDRAW.application.16", "CorelDRAW.Application.18", "Other"}));
    EXPECT_EQ(R.SubKeyNames("CorelDRAW.Application.18"), std::vector<std::string>{"CLSID"});
    EXPECT_TRUE(R.SubKeyNames("Nothing").empty());

    R.SetValue("CorelDRAW.Application\\CurVer", "", "CorelDRAW.Application.18");
    std::string Data;
    EXPECT_TRUE(R.ReadValue("CORELDRAW.Application\\CurVer", "", Data));
    EXPECT_EQ(Data, "CorelDRAW.Application.18");
    EXPECT_FALSE(R.ReadValue("CorelDRAW.Application\\CurVer", "Other", Data));
    // Deleting a key takes its subkeys along, and deleting it again reports false.
    EXPECT_TRUE(R.DeleteKey("CorelDRAW.Application"));
    EXPECT_FALSE(R.KeyExists("CorelDRAW.Application\\CurVer"));
    EXPECT_FALSE(R.DeleteKey("CorelDRAW.Application"));
}

TEST(ComRuntime, ProgIdResolvesThroughClsidOrCurVer) {
    TComRuntime Rt;
    Rt.ClassesRoot().SetValue("App.18\\CLSID", "", "{18}");
    Rt.ClassesRoot().SetValue("App\\CurVer", "", "App.18");
    Rt.ClassesRoot().CreateKey("App.19");  // no CLSID
    EXPECT_EQ(Rt.CLSIDFromProgID("app.18"), "{18}");
    // App has no CLSID of its own, so its CurVer leads to App.18 and from there to {18}.
    EXPECT_EQ(Rt.CLSIDFromProgID("App"), "{18}");
    for (const char* Bad : {"App.19", "App.17", "", "App\\CurVer"}) {
        try {
            Rt.CLSIDFromProgID(Bad);
            ADD_FAILURE() << Bad;
        } catch (const EComError& E) {
            EXPECT_EQ(E.ErrorCode(), hrInvalidClassString) << Bad;
        }
    }
}

TEST(ComRuntime, RunningObjectsAndClassCreation) {
    TComRuntime Rt;
    Rt.ClassesRoot().SetValue("App.18\\CLSID", "", "{18}");
    // The ProgID resolves here, so the two errors tell a missing running object from a missing
    // class factory.
    try {
        GetActiveOleObject(Rt, "App.18");
        FAIL();
    } catch (const EComError& E) {
        EXPECT_EQ(E.ErrorCode(), hrMonikerUnavailable);
    }
    try {
        CreateOleObject(Rt, "App.18");
        FAIL();
    } catch (const EComError& E) {
        EXPECT_EQ(E.ErrorCode(), hrClassNotRegistered);
    }

    auto First = std::make_shared<TAutoObject>();
    auto Second = std::make_shared<TAutoObject>();
    std::uint32_t C1 = Rt.RegisterActiveObject("{18}", First);
    Rt.RegisterActiveObject("{18}", Second);
    EXPECT_EQ(GetActiveOleObject(Rt, "App.18").AsDispatch(), First);  // the first registered answers
    Rt.RevokeActiveObject(C1);
    EXPECT_EQ(GetActiveOleObject(Rt, "App.18").AsDispatch(), Second);
    // Revokes by object instead of by the number that registration returned, which was not kept
    // for Second.
    Rt.RevokeObject(Second.get());
    EXPECT_THROW(GetActiveOleObject(Rt, "App.18"), EComError);

    int Started = 0;
    Rt.RegisterClassFactory("{18}", [&] {
        ++Started;
        return std::make_shared<TAutoObject>();
    });
    // Each creation runs the factory again, so two calls give two distinct objects.
    TVariant A = CreateOleObject(Rt, "App.18");
    TVariant B = CreateOleObject(Rt, "App.18");
    EXPECT_TRUE(IsDispatch(A));
    EXPECT_NE(A.AsDispatch(), B.AsDispatch());
    EXPECT_EQ(Started, 2);

    Rt.Reset();
    EXPECT_FALSE(Rt.ClassesRoot().KeyExists("App.18"));
    // Passing the class id directly skips the ProgID lookup, so this throw shows that Reset
    // dropped the factory and not just the keys.
    EXPECT_THROW(Rt.CreateInstance("{18}"), EComError);
}
