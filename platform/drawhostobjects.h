// Internal to the drawing host's automation files (drawhostcurves, drawhostshapes, drawhostdispatch):
// the base of their objects, the helpers more than one of them uses, and the few factories by which
// one file makes the objects of another. Nothing outside platform/ includes it; drawhostdispatch.h is
// the host's public face.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/automation.h"
#include "platform/drawhoststate.h"

namespace tess::hostdispatch {

inline constexpr const char* HostSource = "DrawHost";

[[noreturn]] inline void Fail(const std::string& Text, THResult Code = hrFail) { throw EComError(Text, Code, HostSource); }

inline double Finite(double V, const char* What) {
    if (!std::isfinite(V)) Fail(std::string(What) + " must be a finite number.", hrInvalidArg);
    return V;
}

// ---------------------------------------------------------------- base

class THostObject : public IAutoDispatch {
public:
    explicit THostObject(THostAppRef App) : FApp(std::move(App)) {}

    TVariant Invoke(const std::string& Name, unsigned Flags, const TVariantArgs& Args) final {
        std::lock_guard<std::recursive_mutex> Guard(FApp->Lock);
        FApp->CheckAlive();
        FApp->CheckFailure(ClassName(), Name, FailureShapeID(), [this]() -> std::string {
            try {
                return FailureObjectName();
            } catch (const std::exception&) {
                return std::string();
            }
        });
        try {
            return Dispatch(Name, Flags, Args);
        } catch (const EComError&) {
            throw;
        } catch (const Exception& E) {
            throw EComError(E.Message(), hrFail, HostSource);
        } catch (const std::bad_alloc&) {
            throw EComError("Out of memory.", static_cast<THResult>(0x8007000Eu), HostSource);
        } catch (const std::exception& E) {
            throw EComError(E.what(), hrUnexpected, HostSource);
        }
    }

    const THostAppRef& App() const { return FApp; }

protected:
    virtual const char* ClassName() const = 0;
    virtual std::int32_t FailureShapeID() const { return 0; }
    virtual std::string FailureObjectName() const { return std::string(); }
    virtual TVariant Dispatch(const std::string& Name, unsigned Flags, const TVariantArgs& Args) = 0;

    THostAppRef FApp;
};

// An object of a document: fails once the document is closed.
class TDocObject : public THostObject {
public:
    TDocObject(THostAppRef App, THostDocumentRef Doc) : THostObject(std::move(App)), FDoc(std::move(Doc)) {}
    const THostDocumentRef& Doc() const { return FDoc; }
    double Out(double MM) const { return FDoc->FromMM(MM); }
    double In(double Value) const { return FDoc->ToMM(Value); }

protected:
    THostDocumentRef FDoc;
};

template <class T, class TBase>
class THostObjectOf : public TBase {
public:
    using TBase::TBase;

protected:
    TVariant Dispatch(const std::string& Name, unsigned Flags, const TVariantArgs& Args) override {
        if constexpr (std::is_base_of_v<TDocObject, TBase>) this->FDoc->CheckOpen();
        return T::Table().Invoke(static_cast<T&>(*this), Name, Flags, Args);
    }
};

template <class T, class... A>
TVariant Make(A&&... Args) {
    return TVariant(TDispatchRef(std::make_shared<T>(std::forward<A>(Args)...)));
}

// Collection index: 1-based, within Count.
inline std::size_t Index1(const TVariantArgs& Args, std::size_t Count) {
    CheckArgCount(Args, 1, 1);
    std::int32_t I = ArgInteger(Args, 0);
    if (I < 1 || static_cast<std::size_t>(I) > Count)
        Fail("Index " + std::to_string(I) + " is out of range (1.." + std::to_string(Count) + ").", hrInvalidArg);
    return static_cast<std::size_t>(I - 1);
}

// ---------------------------------------------------------------- bounds properties

// The box properties that shapes and pages answer (a shape range has all but the centre).
enum TBoundsEdge : int {
    beLeftX,
    beBottomY,
    beRightX,
    beTopY,
    beSizeWidth,
    beSizeHeight,
    beCenterX,
    beCenterY,
};

// One box property of B, in the box's own unit.
inline double BoundsEdge(const TBoundsD& B, TBoundsEdge Which) {
    switch (Which) {
        case beLeftX: return B.MinX;
        case beBottomY: return B.MinY;
        case beRightX: return B.MaxX;
        case beTopY: return B.MaxY;
        case beSizeWidth: return B.MaxX - B.MinX;
        case beSizeHeight: return B.MaxY - B.MinY;
        case beCenterX: return (B.MinX + B.MaxX) / 2;
        case beCenterY: break;
    }
    return (B.MinY + B.MaxY) / 2;
}

// The automation names of the box properties, in TBoundsEdge order.
inline constexpr const char* BoundsEdgeNames[] = {"LeftX",     "BottomY",    "RightX",  "TopY",
                                                  "SizeWidth", "SizeHeight", "CenterX", "CenterY"};

// Registers the first Count box properties (in TBoundsEdge order) on T; each answers
// Value(Object, Which) for its own edge.
template <class TObj, class TValue>
void AddBoundsProperties(TDispatchTable<TObj>& T, int Count, TValue Value) {
    for (int I = 0; I < Count; ++I) {
        const auto Which = static_cast<TBoundsEdge>(I);
        T.Property(BoundsEdgeNames[I], [Which, Value](TObj& O, const TVariantArgs&) { return Value(O, Which); });
    }
}

// ---------------------------------------------------------------- shared helpers

inline std::int32_t ToPageIndexID(THostDocument& Doc, int PageIndex) {
    return Doc.Content.Pages.at(static_cast<std::size_t>(PageIndex)).PageID;
}

// Depth-first search of a page's layers (and, when Recursive, of groups).
inline const THostShape* FindIn(const std::vector<THostShape>& List, const std::string& Name, int Type, std::int32_t ID,
                                bool Recursive) {
    for (const THostShape& S : List) {
        if ((Name.empty() || S.Name == Name) && (Type == 0 || S.Type == Type) && (ID == 0 || S.StaticID == ID))
            return &S;
        if (Recursive && S.Type == hstGroup)
            if (const THostShape* F = FindIn(S.Children, Name, Type, ID, Recursive)) return F;
    }
    return nullptr;
}

struct TFindArgs {
    std::string Name;
    int Type = 0;
    std::int32_t ID = 0;
    bool Recursive = true;
};

inline TFindArgs ReadFindArgs(const TVariantArgs& Args) {
    CheckArgCount(Args, 0, 8);
    TFindArgs F;
    if (HasArg(Args, 0)) F.Name = ArgString(Args, 0);
    if (HasArg(Args, 1)) F.Type = ArgInteger(Args, 1);
    if (HasArg(Args, 2)) F.ID = ArgInteger(Args, 2);
    if (HasArg(Args, 3)) F.Recursive = ArgBoolean(Args, 3);
    return F;
}

inline THostSegment LineTo(const TPointD& A, const TPointD& B) {
    THostSegment S;
    S.P0 = S.P1 = A;
    S.P2 = S.P3 = B;
    return S;
}

// The curve an object reads: a shape's own outline (live) or a copy (DisplayCurve, a new curve).
struct TCurveSource {
    THostDocumentRef Doc;  // for units; null for millimetres
    std::int32_t ShapeID = 0;
    bool Live = false;
    std::shared_ptr<THostCurve> Owned;

    const THostCurve& Read() const {
        if (!Live) return *Owned;
        THostDocument::TLocation W = Doc->Require(ShapeID);
        if (W.Shape->Type != hstCurve) Fail("The shape is no longer a curve.");
        return W.Shape->Curve;
    }
    THostCurve& Write() const {
        if (!Live) return *Owned;
        THostDocument::TLocation W = Doc->Require(ShapeID);
        if (W.Shape->Type != hstCurve) Fail("The shape is no longer a curve.");
        Doc->BeginChange();
        return W.Shape->Curve;
    }
    double Out(double MM) const { return Doc ? Doc->FromMM(MM) : MM; }
    double In(double V) const { return Doc ? Doc->ToMM(V) : V; }
};
using TCurveSourceRef = std::shared_ptr<TCurveSource>;

using TRangeItems = std::vector<std::pair<THostDocumentRef, std::int32_t>>;

enum TShapesOwner { soLayer, soGroup, soPage };

// ---------------------------------------------------------------- factories across the files

// drawhostcurves.cpp
TVariant CurveValue(const THostAppRef& App, TCurveSourceRef Src);
// The source of a Curve object of the host; null for any other object.
TCurveSourceRef CurveSourceOf(const TDispatchRef& Object);

// drawhostshapes.cpp
TVariant ShapeValue(const THostAppRef& App, const THostDocumentRef& Doc, std::int32_t StaticID);
TVariant RangeValue(const THostAppRef& App, TRangeItems Items);
TVariant ShapesValue(const THostAppRef& App, const THostDocumentRef& Doc, TShapesOwner Kind, std::int32_t OwnerID);

// drawhostdispatch.cpp
TVariant PageValue(const THostAppRef& App, const THostDocumentRef& Doc, std::int32_t PageID);
TVariant LayerValue(const THostAppRef& App, const THostDocumentRef& Doc, std::int32_t LayerID);
// The layer of argument I, which must be a Layer object of Doc.
std::int32_t LayerArg(const TVariantArgs& A, std::size_t I, const THostDocumentRef& Doc);

}  // namespace tess::hostdispatch
