/*
 * Checks the late-bound object layer: variants that convert between types, and calls that find a
 * member by name at run time. Most tests go through one small counter object whose callbacks read
 * and write an int owned by the test, so the effect of a call shows both in its result and in that
 * int. Errors are told apart by type and code: a failed conversion or a missing object is a
 * variant error, while a failure inside a member call is a COM error with its code. The last test
 * follows object lifetime through copies of a variant.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "platform/automation.h"

using namespace tess;

namespace {

// A small object with a property, an indexed property, a settable property and a method.
std::shared_ptr<TAutoObject> MakeCounter(int& Value) {
    // The callbacks below hold Value by reference, so the caller's int must outlive the object and
    // every variant that still refers to it.
    auto Object = std::make_shared<TAutoObject>();
    // The first callback reads and the second writes; the writer finds the new value as argument
    // 0.
    Object->Property("Value", [&Value](const TVariantArgs&) { return TVariant(Value); },
                     [&Value](const TVariantArgs& Args) { Value = ArgInteger(Args, 0); });
    // No writer is given, which is what makes a put on Item fail with hrDispMemberNotFound.
    Object->Property("Item", [](const TVariantArgs& Args) {
        // The count is checked before the argument is read, so a call without an index reports a
        // bad count and not a type mismatch.
        CheckArgCount(Args, 1, 1);
        int I = ArgInteger(Args, 0);
        // Indexes run from 1 to 3 and give 10, 20 and 30. The code, source and help context set
        // here are what the label test expects to find again.
        if (I < 1 || I > 3) throw EComError("Index out of range.", hrInvalidArg, "Host", 7);
        return TVariant(I * 10);
    });
    Object->Method("Add", [&Value](const TVariantArgs& Args) {
        CheckArgCount(Args, 1, 2);
        // The second argument is optional, and a placeholder passed in its position counts as
        // absent.
        Value += ArgInteger(Args, 0) + (HasArg(Args, 1) ? ArgInteger(Args, 1) : 0);
        return TVariant(Value);
    });
    return Object;
}

}  // namespace

TEST(Automation, ConversionsFollowVariantRules) {
    // Automation stores True as -1, with all bits set, and not as 1.
    EXPECT_EQ(TVariant(true).AsInteger(), -1);
    EXPECT_EQ(TVariant(2.5).AsInteger(), 2);  // halves round to even
    EXPECT_EQ(TVariant(3.5).AsInteger(), 4);
    // Rounds to the nearest integer; cutting off the fraction would give -2.
    EXPECT_EQ(TVariant(-2.6).AsInteger(), -3);
    EXPECT_DOUBLE_EQ(TVariant(" 12.25 ").AsDouble(), 12.25);
    EXPECT_TRUE(TVariant("true").AsBoolean());
    EXPECT_FALSE(TVariant(0.0).AsBoolean());
    EXPECT_EQ(TVariant(0.1).AsString(), "0.1");
    EXPECT_EQ(TVariant(42).AsString(), "42");
    // An empty variant is a valid source and reads as "" or 0, unlike an error variant, which
    // raises.
    EXPECT_EQ(TVariant().AsString(), "");
    EXPECT_EQ(TVariant().AsInteger(), 0);
    // Conversions that cannot be made raise, they never produce a made-up value.
    EXPECT_THROW(TVariant("12abc").AsDouble(), EVariantError);
    // Some number parsers accept this word, so it is refused explicitly here.
    EXPECT_THROW(TVariant("nan").AsDouble(), EVariantError);
    // Far above 2147483647, the largest 32-bit integer; the value must raise and not wrap around.
    EXPECT_THROW(TVariant(1e12).AsInteger(), EVariantError);
    EXPECT_THROW(TVariant(std::numeric_limits<double>::quiet_NaN()).AsInteger(), EVariantError);
    EXPECT_THROW(TVariant::Error(hrFail).AsDouble(), EVariantError);
    EXPECT_THROW(TVariant(5).AsDispatch(), EVariantError);
    EXPECT_EQ(TVariant::Error(hrFail).ErrorCode(), hrFail);
}

TEST(Automation, IsDispatchOnlyForADirectNonNullReference) {
    int Value = 0;
    auto Object = MakeCounter(Value);
    EXPECT_TRUE(IsDispatch(TVariant(TDispatchRef(Object))));
    EXPECT_FALSE(IsDispatch(TVariant()));
    EXPECT_FALSE(IsDispatch(TVariant::Error(hrFail)));
    // The variant does lead to a live object, but through a reference to the reference, so it does
    // not count as direct.
    EXPECT_FALSE(IsDispatch(TVariant::DispatchByRef(Object)));
    // The variant has the dispatch type but holds no object, so the type alone is not enough.
    EXPECT_FALSE(IsDispatch(TVariant(TDispatchRef())));
    EXPECT_FALSE(IsDispatch(TVariant(1)));
    EXPECT_FALSE(IsDispatch(TVariant("x")));
}

TEST(Automation, LateBoundGetPutCallAndInvokeMethod) {
    int Value = 5;
    TVariant V = TVariant(TDispatchRef(MakeCounter(Value)));
    EXPECT_EQ(V.Get("value").AsInteger(), 5);  // names ignore case
    // The put goes through the writer callback into the test's own int, which the next line reads
    // directly.
    V.Put("VALUE", 9);
    EXPECT_EQ(Value, 9);
    EXPECT_EQ(V.Get("Item", {2}).AsInteger(), 20);
    // The calls build on each other: 9 + 1 = 10, then 10 + 1 = 11 with the second argument
    // missing, then 11 + 2 + 3 = 16.
    EXPECT_EQ(V.Call("Add", {1}).AsInteger(), 10);
    EXPECT_EQ(InvokeMethod(V, "Add", {TVariant(1), TVariant::Missing()}).AsInteger(), 11);
    EXPECT_EQ(InvokeMethod(V, "Add", {2, 3}).AsInteger(), 16);
}

TEST(Automation, FailuresCarryTheirHResult) {
    int Value = 0;
    TVariant V = TVariant(TDispatchRef(MakeCounter(Value)));
    struct TCase {
        const char* What;
        std::function<void()> Call;
        THResult Code;
    };
    // The Item rows stop at successive points: no index fails the count check, "abc" passes it but
    // is no integer, and 4 converts but is outside 1 to 3.
    const TCase Cases[] = {
        {"unknown name", [&] { InvokeMethod(V, "NoSuchMember"); }, hrDispUnknownName},
        {"put on read-only", [&] { V.Put("Item", 1); }, hrDispMemberNotFound},
        {"missing argument", [&] { V.Get("Item"); }, hrDispBadParamCount},
        {"too many arguments", [&] { InvokeMethod(V, "Add", {1, 2, 3}); }, hrDispBadParamCount},
        {"type mismatch", [&] { V.Get("Item", {"abc"}); }, hrDispTypeMismatch},
        {"host failure", [&] { V.Get("Item", {4}); }, hrInvalidArg},
    };
    for (const TCase& C : Cases) {
        try {
            C.Call();
            // ADD_FAILURE records the problem and goes on, so one row without an error does not
            // hide the rows after it.
            ADD_FAILURE() << C.What << ": no error";
        } catch (const EComError& E) {
            EXPECT_EQ(E.ErrorCode(), C.Code) << C.What;
            EXPECT_EQ(E.ClassName(), "EComError");
        }
    }
    // Member access on a value without a dispatch is a variant error, not a COM error.
    EXPECT_THROW(TVariant().Get("Count"), EVariantError);
    EXPECT_THROW(InvokeMethod(TVariant(3), "Add"), EVariantError);
}

TEST(Automation, LabelKeepsCodeSourceAndHelpContext) {
    try {
        int Value = 0;
        TVariant(TDispatchRef(MakeCounter(Value))).Get("Item", {9});
        FAIL() << "no error";
    } catch (const EComError& E) {
        // Each label goes in front of the message so far, so the label added last is the
        // outermost.
        EComError L = E.WithLabel("Outer").WithLabel("Top");
        EXPECT_EQ(L.Message(), "Top: Outer: Index out of range.");
        EXPECT_EQ(L.ErrorCode(), hrInvalidArg);
        EXPECT_EQ(L.Source(), "Host");
        EXPECT_EQ(L.HelpContext(), 7);
    }
    EXPECT_EQ(FormatHResult(hrFail), "80004005");
    EXPECT_EQ(FormatHResult(hrDispUnknownName), "80020006");
    // Small codes are padded to eight hexadecimal digits.
    EXPECT_EQ(FormatHResult(0x1A), "0000001A");
}

TEST(Automation, ReleasingTheLastCopyReleasesTheObject) {
    int Value = 0;
    // Watches the object without keeping it alive.
    std::weak_ptr<TAutoObject> Weak;
    {
        auto Object = MakeCounter(Value);
        Weak = Object;
        TVariant A = TVariant(TDispatchRef(Object));
        // From here only the variant holds the object. B then takes a share before A is emptied,
        // so the object must survive on B alone until the block ends.
        Object.reset();
        TVariant B = A;
        A = TVariant();
        EXPECT_FALSE(Weak.expired());
    }
    EXPECT_TRUE(Weak.expired());
}
