#include "platform/drawhostdispatch.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <pugixml.hpp>

namespace tess {

namespace {

constexpr const char* HostSource = "DrawHost";
// Reference points of SetPositionEx.
enum TReferencePoint : int {
    rpTopRight = 1,
    rpTopMiddle = 2,
    rpTopLeft = 3,
    rpMiddleLeft = 4,
    rpBottomLeft = 5,
    rpBottomMiddle = 6,
    rpBottomRight = 7,
    rpMiddleRight = 8,
    rpCenter = 9,
};
// Outline of shapes the host creates itself, for writing them out (millimetres).
constexpr const char* NewShapeStrokeWidth = "0.2";

[[noreturn]] void Fail(const std::string& Text, THResult Code = hrFail) { throw EComError(Text, Code, HostSource); }

std::vector<TStyleProperty> NewShapeStyle() {
    return {{"fill", "none"}, {"stroke", "#000000"}, {"stroke-width", NewShapeStrokeWidth}};
}

double Finite(double V, const char* What) {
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
std::size_t Index1(const TVariantArgs& Args, std::size_t Count) {
    CheckArgCount(Args, 1, 1);
    std::int32_t I = ArgInteger(Args, 0);
    if (I < 1 || static_cast<std::size_t>(I) > Count)
        Fail("Index " + std::to_string(I) + " is out of range (1.." + std::to_string(Count) + ").", hrInvalidArg);
    return static_cast<std::size_t>(I - 1);
}

// ---------------------------------------------------------------- forward declarations

class TDocumentObj;
class TPageObj;
class TLayerObj;
class TShapeObj;
class TRangeObj;
class TCurveObj;

TVariant PageValue(const THostAppRef& App, const THostDocumentRef& Doc, std::int32_t PageID);
TVariant LayerValue(const THostAppRef& App, const THostDocumentRef& Doc, std::int32_t LayerID);
TVariant ShapeValue(const THostAppRef& App, const THostDocumentRef& Doc, std::int32_t StaticID);
TVariant RangeValue(const THostAppRef& App, std::vector<std::pair<THostDocumentRef, std::int32_t>> Items);

// ---------------------------------------------------------------- shape operations

// A copy is a new element of the drawing: no id of the source's, and no source text of its own.
void ClearSvgIds(THostShape& S) {
    S.SvgId.clear();
    S.Data.clear();
    S.Source.reset();
    for (THostShape& C : S.Children) ClearSvgIds(C);
}

// A copy of a shape on another layer: fresh StaticIDs, the same name.
std::int32_t CopyShapeToLayer(THostDocument& Doc, std::int32_t StaticID, std::int32_t LayerID) {
    THostDocument::TLocation W = Doc.Require(StaticID);
    THostShape Copy = *W.Shape;
    AssignStaticIDs(Copy, Doc.NextStaticID());
    const std::shared_ptr<const TSvgElementSource> Element = Copy.Source;
    ClearSvgIds(Copy);
    // A drawing element (not a group, not one kept verbatim) goes on as a copy of its own text.
    const std::shared_ptr<const TSvgSourceDocument>& Text = Doc.Extras.Source;
    if (Element && Text && Copy.Type != hstGroup && !Copy.Foreign && Element->End <= Text->Text.size() &&
        Element->Begin < Element->End) {
        Copy.CopyXml = std::make_shared<const std::string>(Text->Text.substr(Element->Begin, Element->End - Element->Begin));
        Copy.CopyFrame = Compose(TAffine{1, 0, 0, -1, 0, Text->PageHeight}, Element->Matrix);
        Copy.CopyBase = std::make_shared<const THostShape>(Copy);
    }
    THostLayer& Target = Doc.RequireLayer(LayerID);
    Doc.BeginChange();
    Target.Shapes.push_back(std::move(Copy));
    Doc.Touch();
    return Target.Shapes.back().StaticID;
}

// The container vector holding a located shape.
std::vector<THostShape>& ContainerOf(const THostDocument::TLocation& W) {
    return W.Parent ? W.Parent->Children : W.Layer->Shapes;
}

void RemoveShape(THostDocument& Doc, std::int32_t StaticID) {
    THostDocument::TLocation W = Doc.Require(StaticID);
    std::vector<THostShape>& List = ContainerOf(W);
    for (auto It = List.begin(); It != List.end(); ++It)
        if (&*It == W.Shape) {
            List.erase(It);
            break;
        }
    Doc.Touch();
}

bool Contains(const THostShape& S, std::int32_t StaticID) {
    for (const THostShape& C : S.Children)
        if (C.StaticID == StaticID || Contains(C, StaticID)) return true;
    return false;
}

TBoundsD BoundsOf(THostDocument& Doc, std::int32_t StaticID) { return ShapeBounds(*Doc.Require(StaticID).Shape); }

void MoveShapeBy(THostDocument& Doc, std::int32_t StaticID, double DXmm, double DYmm) {
    THostDocument::TLocation W = Doc.Require(StaticID);
    Doc.BeginChange();
    TransformShape(*W.Shape, TAffine::Translate(DXmm, DYmm));
}

bool IsVector(const THostShape& S) {
    return !S.Foreign && (S.Type == hstRectangle || S.Type == hstEllipse || S.Type == hstCurve || S.Type == hstPolygon);
}

void ConvertToCurve(THostShape& S) {
    if (S.Type == hstGroup) {
        for (THostShape& C : S.Children) ConvertToCurve(C);
        return;
    }
    if (!IsVector(S)) Fail("Only rectangles, ellipses, polygons and curves can be converted to curves.");
    S.Type = hstCurve;
    S.Primitive = THostPrimitive();
}

void GatherCurves(const THostShape& S, THostCurve& Into, const THostShape*& FirstLeaf) {
    if (S.Type == hstGroup) {
        for (const THostShape& C : S.Children) GatherCurves(C, Into, FirstLeaf);
        return;
    }
    if (!IsVector(S)) Fail("Only rectangles, ellipses, polygons, curves and their groups can be combined.");
    if (!FirstLeaf) FirstLeaf = &S;
    for (const THostSubPath& P : S.Curve.SubPaths) Into.SubPaths.push_back(P);
}

std::int32_t ToPageIndexID(THostDocument& Doc, int PageIndex) {
    return Doc.Content.Pages.at(static_cast<std::size_t>(PageIndex)).PageID;
}

// Depth-first search of a page's layers (and, when Recursive, of groups).
const THostShape* FindIn(const std::vector<THostShape>& List, const std::string& Name, int Type, std::int32_t ID,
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

TFindArgs ReadFindArgs(const TVariantArgs& Args) {
    CheckArgCount(Args, 0, 8);
    TFindArgs F;
    if (HasArg(Args, 0)) F.Name = ArgString(Args, 0);
    if (HasArg(Args, 1)) F.Type = ArgInteger(Args, 1);
    if (HasArg(Args, 2)) F.ID = ArgInteger(Args, 2);
    if (HasArg(Args, 3)) F.Recursive = ArgBoolean(Args, 3);
    return F;
}

// ---------------------------------------------------------------- curves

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

class TCurvePart : public THostObject {
public:
    TCurvePart(THostAppRef App, TCurveSourceRef Src, std::size_t SubPath = 0, std::size_t Item = 0)
        : THostObject(std::move(App)), FSrc(std::move(Src)), FSubPath(SubPath), FItem(Item) {}

protected:
    std::int32_t FailureShapeID() const override { return FSrc->ShapeID; }
    const THostSubPath& ReadSubPath() const {
        const THostCurve& C = FSrc->Read();
        if (FSubPath >= C.SubPaths.size()) Fail("The sub-path no longer exists.");
        return C.SubPaths[FSubPath];
    }
    THostSubPath& WriteSubPath() const {
        THostCurve& C = FSrc->Write();
        if (FSubPath >= C.SubPaths.size()) Fail("The sub-path no longer exists.");
        return C.SubPaths[FSubPath];
    }

    TCurveSourceRef FSrc;
    std::size_t FSubPath;
    std::size_t FItem;
};

std::size_t NodeCount(const THostSubPath& P) {
    if (P.Segments.empty()) return 1;
    return P.Segments.size() + (P.Closed ? 0 : 1);
}

TPointD NodePosition(const THostSubPath& P, std::size_t K) {
    if (P.Segments.empty()) return P.Start;
    if (K < P.Segments.size()) return P.Segments[K].P0;
    return P.Segments.back().P3;
}

void SyncLine(THostSegment& S) {
    if (S.Type == hsgLine) {
        S.P1 = S.P0;
        S.P2 = S.P3;
    }
}

// Moves node K with the control points next to it.
void MoveNode(THostSubPath& P, std::size_t K, double DX, double DY) {
    if (P.Segments.empty()) {
        P.Start.X += DX;
        P.Start.Y += DY;
        return;
    }
    std::size_t N = P.Segments.size();
    auto MoveStart = [&](THostSegment& S) {
        S.P0.X += DX;
        S.P0.Y += DY;
        S.P1.X += DX;
        S.P1.Y += DY;
        SyncLine(S);
    };
    auto MoveEnd = [&](THostSegment& S) {
        S.P3.X += DX;
        S.P3.Y += DY;
        S.P2.X += DX;
        S.P2.Y += DY;
        SyncLine(S);
    };
    if (K < N) MoveStart(P.Segments[K]);
    if (K > 0) MoveEnd(P.Segments[K - 1]);
    else if (P.Closed) MoveEnd(P.Segments[N - 1]);
}

class TNodeObj : public THostObjectOf<TNodeObj, TCurvePart> {
public:
    using THostObjectOf::THostObjectOf;
    const char* ClassName() const override { return "Node"; }
    static const TDispatchTable<TNodeObj>& Table() {
        static const TDispatchTable<TNodeObj> T = [] {
            TDispatchTable<TNodeObj> T;
            T.Property("PositionX", [](TNodeObj& O, const TVariantArgs&) { return TVariant(O.FSrc->Out(O.Pos().X)); },
                       [](TNodeObj& O, const TVariantArgs& A) { O.MoveTo(O.FSrc->In(Finite(ArgDouble(A, 0), "PositionX")), O.Pos().Y); });
            T.Property("PositionY", [](TNodeObj& O, const TVariantArgs&) { return TVariant(O.FSrc->Out(O.Pos().Y)); },
                       [](TNodeObj& O, const TVariantArgs& A) { O.MoveTo(O.Pos().X, O.FSrc->In(Finite(ArgDouble(A, 0), "PositionY"))); });
            T.Method("Move", [](TNodeObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 2);
                double DX = HasArg(A, 0) ? O.FSrc->In(Finite(ArgDouble(A, 0), "DeltaX")) : 0.0;
                double DY = HasArg(A, 1) ? O.FSrc->In(Finite(ArgDouble(A, 1), "DeltaY")) : 0.0;
                TPointD P = O.Pos();
                O.MoveTo(P.X + DX, P.Y + DY);
                return TVariant();
            });
            T.Property("Index", [](TNodeObj& O, const TVariantArgs&) { return TVariant(static_cast<int>(O.FItem) + 1); });
            return T;
        }();
        return T;
    }

private:
    TPointD Pos() const {
        const THostSubPath& P = ReadSubPath();
        if (FItem >= NodeCount(P)) Fail("The node no longer exists.");
        return NodePosition(P, FItem);
    }
    void MoveTo(double X, double Y) {
        TPointD P = Pos();
        THostSubPath& W = WriteSubPath();
        MoveNode(W, FItem, X - P.X, Y - P.Y);
    }
};

class TNodesObj : public THostObjectOf<TNodesObj, TCurvePart> {
public:
    using THostObjectOf::THostObjectOf;
    const char* ClassName() const override { return "Nodes"; }
    static const TDispatchTable<TNodesObj>& Table() {
        static const TDispatchTable<TNodesObj> T = [] {
            TDispatchTable<TNodesObj> T;
            T.Property("Count", [](TNodesObj& O, const TVariantArgs&) { return TVariant(static_cast<int>(NodeCount(O.ReadSubPath()))); });
            T.Property("Item", [](TNodesObj& O, const TVariantArgs& A) {
                std::size_t I = Index1(A, NodeCount(O.ReadSubPath()));
                return Make<TNodeObj>(O.FApp, O.FSrc, O.FSubPath, I);
            });
            return T;
        }();
        return T;
    }
};

class TSegmentObj : public THostObjectOf<TSegmentObj, TCurvePart> {
public:
    using THostObjectOf::THostObjectOf;
    const char* ClassName() const override { return "Segment"; }
    static const TDispatchTable<TSegmentObj>& Table() {
        static const TDispatchTable<TSegmentObj> T = [] {
            TDispatchTable<TSegmentObj> T;
            T.Property("Type", [](TSegmentObj& O, const TVariantArgs&) { return TVariant(O.Seg().Type); });
            T.Property("Index", [](TSegmentObj& O, const TVariantArgs&) { return TVariant(static_cast<int>(O.FItem) + 1); });
            T.Property("StartNode", [](TSegmentObj& O, const TVariantArgs&) {
                O.Seg();
                return Make<TNodeObj>(O.FApp, O.FSrc, O.FSubPath, O.FItem);
            });
            T.Property("EndNode", [](TSegmentObj& O, const TVariantArgs&) {
                O.Seg();
                const THostSubPath& P = O.ReadSubPath();
                std::size_t End = O.FItem + 1;
                if (End >= NodeCount(P)) End = 0;  // the closing segment ends at the first node
                return Make<TNodeObj>(O.FApp, O.FSrc, O.FSubPath, End);
            });
            auto Control = [&T](const char* Name, bool Start, bool X) {
                T.Property(
                    Name,
                    [Start, X](TSegmentObj& O, const TVariantArgs&) {
                        const THostSegment& S = O.Seg();
                        const TPointD& P = Start ? S.P1 : S.P2;
                        return TVariant(O.FSrc->Out(X ? P.X : P.Y));
                    },
                    [Start, X, Name](TSegmentObj& O, const TVariantArgs& A) {
                        double V = O.FSrc->In(Finite(ArgDouble(A, 0), Name));
                        O.Seg();
                        THostSegment& S = O.WriteSubPath().Segments[O.FItem];
                        if (S.Type != hsgCurve) Fail("A line segment has no control points.");
                        TPointD& P = Start ? S.P1 : S.P2;
                        (X ? P.X : P.Y) = V;
                    });
            };
            Control("StartingControlPointX", true, true);
            Control("StartingControlPointY", true, false);
            Control("EndingControlPointX", false, true);
            Control("EndingControlPointY", false, false);
            return T;
        }();
        return T;
    }

private:
    const THostSegment& Seg() const {
        const THostSubPath& P = ReadSubPath();
        if (FItem >= P.Segments.size()) Fail("The segment no longer exists.");
        return P.Segments[FItem];
    }
};

class TSegmentsObj : public THostObjectOf<TSegmentsObj, TCurvePart> {
public:
    using THostObjectOf::THostObjectOf;
    const char* ClassName() const override { return "Segments"; }
    static const TDispatchTable<TSegmentsObj>& Table() {
        static const TDispatchTable<TSegmentsObj> T = [] {
            TDispatchTable<TSegmentsObj> T;
            T.Property("Count", [](TSegmentsObj& O, const TVariantArgs&) { return TVariant(static_cast<int>(O.ReadSubPath().Segments.size())); });
            T.Property("Item", [](TSegmentsObj& O, const TVariantArgs& A) {
                std::size_t I = Index1(A, O.ReadSubPath().Segments.size());
                return Make<TSegmentObj>(O.FApp, O.FSrc, O.FSubPath, I);
            });
            return T;
        }();
        return T;
    }
};

THostSegment LineTo(const TPointD& A, const TPointD& B) {
    THostSegment S;
    S.P0 = S.P1 = A;
    S.P2 = S.P3 = B;
    return S;
}

TPointD EndOf(const THostSubPath& P) { return P.Segments.empty() ? P.Start : P.Segments.back().P3; }

class TSubPathObj : public THostObjectOf<TSubPathObj, TCurvePart> {
public:
    using THostObjectOf::THostObjectOf;
    const char* ClassName() const override { return "SubPath"; }
    static const TDispatchTable<TSubPathObj>& Table() {
        static const TDispatchTable<TSubPathObj> T = [] {
            TDispatchTable<TSubPathObj> T;
            T.Property("Closed", [](TSubPathObj& O, const TVariantArgs&) { return TVariant(O.ReadSubPath().Closed); },
                       [](TSubPathObj& O, const TVariantArgs& A) {
                           bool Closed = ArgBoolean(A, 0);
                           O.ReadSubPath();
                           THostSubPath& P = O.WriteSubPath();
                           if (Closed && !P.Closed && !P.Segments.empty()) {
                               TPointD First = P.Segments.front().P0, Last = P.Segments.back().P3;
                               if (First.X != Last.X || First.Y != Last.Y) P.Segments.push_back(LineTo(Last, First));
                           }
                           P.Closed = Closed;
                       });
            T.Property("Index", [](TSubPathObj& O, const TVariantArgs&) { return TVariant(static_cast<int>(O.FSubPath) + 1); });
            T.Property("Segments", [](TSubPathObj& O, const TVariantArgs&) {
                O.ReadSubPath();
                return Make<TSegmentsObj>(O.FApp, O.FSrc, O.FSubPath);
            });
            T.Property("Nodes", [](TSubPathObj& O, const TVariantArgs&) {
                O.ReadSubPath();
                return Make<TNodesObj>(O.FApp, O.FSrc, O.FSubPath);
            });
            T.Property("StartNode", [](TSubPathObj& O, const TVariantArgs&) {
                O.ReadSubPath();
                return Make<TNodeObj>(O.FApp, O.FSrc, O.FSubPath, 0);
            });
            T.Property("EndNode", [](TSubPathObj& O, const TVariantArgs&) {
                const THostSubPath& P = O.ReadSubPath();
                return Make<TNodeObj>(O.FApp, O.FSrc, O.FSubPath, P.Closed ? 0 : NodeCount(P) - 1);
            });
            T.Method("AppendLineSegment", [](TSubPathObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 2, 3);
                TPointD E{O.FSrc->In(Finite(ArgDouble(A, 0), "x")), O.FSrc->In(Finite(ArgDouble(A, 1), "y"))};
                O.ReadSubPath();
                THostSubPath& P = O.WriteSubPath();
                if (P.Closed) Fail("A closed sub-path cannot be extended.");
                P.Segments.push_back(LineTo(EndOf(P), E));
                return Make<TSegmentObj>(O.FApp, O.FSrc, O.FSubPath, P.Segments.size() - 1);
            });
            T.Method("AppendCurveSegment2", [](TSubPathObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 6, 7);
                double V[6];
                for (int I = 0; I < 6; ++I) V[I] = O.FSrc->In(Finite(ArgDouble(A, static_cast<std::size_t>(I)), "coordinate"));
                O.ReadSubPath();
                THostSubPath& P = O.WriteSubPath();
                if (P.Closed) Fail("A closed sub-path cannot be extended.");
                THostSegment S;
                S.Type = hsgCurve;
                S.P0 = EndOf(P);
                S.P1 = TPointD{V[2], V[3]};
                S.P2 = TPointD{V[4], V[5]};
                S.P3 = TPointD{V[0], V[1]};
                P.Segments.push_back(S);
                return Make<TSegmentObj>(O.FApp, O.FSrc, O.FSubPath, P.Segments.size() - 1);
            });
            return T;
        }();
        return T;
    }
};

class TSubPathsObj : public THostObjectOf<TSubPathsObj, TCurvePart> {
public:
    using THostObjectOf::THostObjectOf;
    const char* ClassName() const override { return "SubPaths"; }
    static const TDispatchTable<TSubPathsObj>& Table() {
        static const TDispatchTable<TSubPathsObj> T = [] {
            TDispatchTable<TSubPathsObj> T;
            T.Property("Count", [](TSubPathsObj& O, const TVariantArgs&) { return TVariant(static_cast<int>(O.FSrc->Read().SubPaths.size())); });
            T.Property("Item", [](TSubPathsObj& O, const TVariantArgs& A) {
                std::size_t I = Index1(A, O.FSrc->Read().SubPaths.size());
                return Make<TSubPathObj>(O.FApp, O.FSrc, I);
            });
            return T;
        }();
        return T;
    }
};

class TCurveObj : public THostObjectOf<TCurveObj, TCurvePart> {
public:
    using THostObjectOf::THostObjectOf;
    const char* ClassName() const override { return "Curve"; }
    const TCurveSourceRef& Source() const { return FSrc; }
    static const TDispatchTable<TCurveObj>& Table() {
        static const TDispatchTable<TCurveObj> T = [] {
            TDispatchTable<TCurveObj> T;
            T.Property("SubPaths", [](TCurveObj& O, const TVariantArgs&) {
                O.FSrc->Read();
                return Make<TSubPathsObj>(O.FApp, O.FSrc);
            });
            T.Property("SubPathCount", [](TCurveObj& O, const TVariantArgs&) { return TVariant(static_cast<int>(O.FSrc->Read().SubPaths.size())); });
            T.Property("NodeCount", [](TCurveObj& O, const TVariantArgs&) { return TVariant(static_cast<int>(CurveNodeCount(O.FSrc->Read()))); });
            T.Property("Closed", [](TCurveObj& O, const TVariantArgs&) {
                const THostCurve& C = O.FSrc->Read();
                bool All = !C.SubPaths.empty();
                for (const THostSubPath& P : C.SubPaths) All = All && P.Closed;
                return TVariant(All);
            });
            T.Method("CreateSubPath", [](TCurveObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 2, 2);
                THostSubPath P;
                P.Start = TPointD{O.FSrc->In(Finite(ArgDouble(A, 0), "x")), O.FSrc->In(Finite(ArgDouble(A, 1), "y"))};
                THostCurve& C = O.FSrc->Write();
                C.SubPaths.push_back(P);
                return Make<TSubPathObj>(O.FApp, O.FSrc, C.SubPaths.size() - 1);
            });
            return T;
        }();
        return T;
    }
};

// ---------------------------------------------------------------- shape parts

class TShapePart : public TDocObject {
public:
    TShapePart(THostAppRef App, THostDocumentRef Doc, std::int32_t ID) : TDocObject(std::move(App), std::move(Doc)), FID(ID) {}
    std::int32_t ID() const { return FID; }

protected:
    std::int32_t FailureShapeID() const override { return FID; }
    std::string FailureObjectName() const override {
        THostDocument::TLocation W;
        return FDoc->Locate(FID, W) ? W.Shape->Name : std::string();
    }
    THostShape& Shape() const { return *FDoc->Require(FID).Shape; }
    std::int32_t FID;
};

class TEffectsObj : public THostObjectOf<TEffectsObj, TShapePart> {
public:
    using THostObjectOf::THostObjectOf;
    const char* ClassName() const override { return "Effects"; }
    static const TDispatchTable<TEffectsObj>& Table() {
        static const TDispatchTable<TEffectsObj> T = [] {
            TDispatchTable<TEffectsObj> T;
            T.Property("Count", [](TEffectsObj& O, const TVariantArgs&) { return TVariant(O.Shape().EffectCount); });
            return T;
        }();
        return T;
    }
};

// A shape's object data: its id, when it has one, then the data-* attributes it was read with.
std::vector<TStyleProperty> ObjectDataOf(const THostShape& S) {
    std::vector<TStyleProperty> Fields;
    if (!S.SvgId.empty()) Fields.emplace_back("id", S.SvgId);
    Fields.insert(Fields.end(), S.Data.begin(), S.Data.end());
    return Fields;
}

class TDataItemObj : public THostObjectOf<TDataItemObj, TShapePart> {
public:
    TDataItemObj(THostAppRef App, THostDocumentRef Doc, std::int32_t ID, std::size_t Index)
        : THostObjectOf(std::move(App), std::move(Doc), ID), FIndex(Index) {}
    const char* ClassName() const override { return "DataItem"; }
    static const TDispatchTable<TDataItemObj>& Table() {
        static const TDispatchTable<TDataItemObj> T = [] {
            TDispatchTable<TDataItemObj> T;
            T.Property("Name", [](TDataItemObj& O, const TVariantArgs&) { return TVariant(O.Field().first); });
            T.Property("Value", [](TDataItemObj& O, const TVariantArgs&) { return TVariant(O.Field().second); });
            return T;
        }();
        return T;
    }

private:
    TStyleProperty Field() const {
        const std::vector<TStyleProperty> Fields = ObjectDataOf(Shape());
        if (FIndex >= Fields.size()) Fail("The data item no longer exists.");
        return Fields[FIndex];
    }
    std::size_t FIndex;
};

// Item takes a 1-based index or a field name; an unknown name fails as an index out of range does.
class TDataItemsObj : public THostObjectOf<TDataItemsObj, TShapePart> {
public:
    using THostObjectOf::THostObjectOf;
    const char* ClassName() const override { return "DataItems"; }
    static const TDispatchTable<TDataItemsObj>& Table() {
        static const TDispatchTable<TDataItemsObj> T = [] {
            TDispatchTable<TDataItemsObj> T;
            T.Property("Count", [](TDataItemsObj& O, const TVariantArgs&) {
                return TVariant(static_cast<int>(ObjectDataOf(O.Shape()).size()));
            });
            T.Property("Item", [](TDataItemsObj& O, const TVariantArgs& A) {
                const std::vector<TStyleProperty> Fields = ObjectDataOf(O.Shape());
                CheckArgCount(A, 1, 1);
                if (A[0].Type() == vtString) {
                    const std::string Name = A[0].AsString();
                    for (std::size_t I = 0; I < Fields.size(); ++I)
                        if (Fields[I].first == Name) return Make<TDataItemObj>(O.FApp, O.FDoc, O.FID, I);
                    Fail("No data field named \"" + Name + "\".", hrInvalidArg);
                }
                return Make<TDataItemObj>(O.FApp, O.FDoc, O.FID, Index1(A, Fields.size()));
            });
            return T;
        }();
        return T;
    }
};

class TFillObj : public THostObjectOf<TFillObj, TShapePart> {
public:
    using THostObjectOf::THostObjectOf;
    const char* ClassName() const override { return "Fill"; }
    static const TDispatchTable<TFillObj>& Table() {
        static const TDispatchTable<TFillObj> T = [] {
            TDispatchTable<TFillObj> T;
            T.Property("WindingFill", [](TFillObj& O, const TVariantArgs&) { return TVariant(O.Shape().WindingFill); },
                       [](TFillObj& O, const TVariantArgs& A) {
                           bool Winding = ArgBoolean(A, 0);
                           THostShape& S = O.Shape();
                           O.FDoc->BeginChange();
                           S.WindingFill = Winding;
                       });
            T.Property("Type", [](TFillObj& O, const TVariantArgs&) {
                // 0 no fill, 1 uniform (any declared paint counts as uniform here).
                const THostShape& S = O.Shape();
                for (const TStyleProperty& P : S.Style)
                    if (P.first == "fill") return TVariant(P.second == "none" ? 0 : 1);
                return TVariant(1);
            });
            T.Method("ApplyNoFill", [](TFillObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 0);
                THostShape& S = O.Shape();
                O.FDoc->BeginChange();
                bool Found = false;
                for (TStyleProperty& P : S.Style)
                    if (P.first == "fill") {
                        P.second = "none";
                        Found = true;
                    }
                if (!Found) S.Style.emplace_back("fill", "none");
                return TVariant();
            });
            return T;
        }();
        return T;
    }
};

class TStyleObj : public THostObjectOf<TStyleObj, TShapePart> {
public:
    using THostObjectOf::THostObjectOf;
    const char* ClassName() const override { return "Style"; }
    static const TDispatchTable<TStyleObj>& Table() {
        static const TDispatchTable<TStyleObj> T = [] {
            TDispatchTable<TStyleObj> T;
            T.Property("Fill", [](TStyleObj& O, const TVariantArgs&) {
                O.Shape();
                return Make<TFillObj>(O.FApp, O.FDoc, O.FID);
            });
            return T;
        }();
        return T;
    }
};

// ---------------------------------------------------------------- shapes collection

enum TShapesOwner { soLayer, soGroup, soPage };

class TShapesObj : public THostObjectOf<TShapesObj, TDocObject> {
public:
    TShapesObj(THostAppRef App, THostDocumentRef Doc, TShapesOwner Kind, std::int32_t OwnerID)
        : THostObjectOf(std::move(App), std::move(Doc)), FKind(Kind), FOwnerID(OwnerID) {}
    const char* ClassName() const override { return "Shapes"; }
    static const TDispatchTable<TShapesObj>& Table() {
        static const TDispatchTable<TShapesObj> T = [] {
            TDispatchTable<TShapesObj> T;
            T.Property("Count", [](TShapesObj& O, const TVariantArgs&) { return TVariant(static_cast<int>(O.List().size())); });
            T.Property("Item", [](TShapesObj& O, const TVariantArgs& A) {
                std::vector<const THostShape*> L = O.List();
                return ShapeValue(O.FApp, O.FDoc, L[Index1(A, L.size())]->StaticID);
            });
            T.Method("FindShape", [](TShapesObj& O, const TVariantArgs& A) {
                TFindArgs F = ReadFindArgs(A);
                for (const THostShape* S : O.List()) {
                    if ((F.Name.empty() || S->Name == F.Name) && (F.Type == 0 || S->Type == F.Type) &&
                        (F.ID == 0 || S->StaticID == F.ID))
                        return ShapeValue(O.FApp, O.FDoc, S->StaticID);
                    if (F.Recursive && S->Type == hstGroup)
                        if (const THostShape* Found = FindIn(S->Children, F.Name, F.Type, F.ID, true))
                            return ShapeValue(O.FApp, O.FDoc, Found->StaticID);
                }
                return TVariant();
            });
            return T;
        }();
        return T;
    }

private:
    std::vector<const THostShape*> List() const {
        std::vector<const THostShape*> L;
        if (FKind == soLayer) {
            for (const THostShape& S : FDoc->RequireLayer(FOwnerID).Shapes) L.push_back(&S);
        } else if (FKind == soGroup) {
            for (const THostShape& S : FDoc->Require(FOwnerID).Shape->Children) L.push_back(&S);
        } else {
            for (const THostLayer& Layer : FDoc->RequirePage(FOwnerID).Layers)
                for (const THostShape& S : Layer.Shapes) L.push_back(&S);
        }
        return L;
    }
    TShapesOwner FKind;
    std::int32_t FOwnerID;
};

// ---------------------------------------------------------------- shape

using TRangeItems = std::vector<std::pair<THostDocumentRef, std::int32_t>>;

std::int32_t LayerArg(const TVariantArgs& A, std::size_t I, const THostDocumentRef& Doc);

class TShapeObj : public THostObjectOf<TShapeObj, TShapePart> {
public:
    using THostObjectOf::THostObjectOf;
    const char* ClassName() const override { return "Shape"; }
    static const TDispatchTable<TShapeObj>& Table() {
        static const TDispatchTable<TShapeObj> T = [] {
            TDispatchTable<TShapeObj> T;
            T.Property("StaticID", [](TShapeObj& O, const TVariantArgs&) { return TVariant(O.Shape().StaticID); });
            T.Property("Name", [](TShapeObj& O, const TVariantArgs&) { return TVariant(O.Shape().Name); },
                       [](TShapeObj& O, const TVariantArgs& A) {
                           std::string Name = ArgString(A, 0);
                           THostShape& S = O.Shape();
                           O.FDoc->BeginChange();
                           S.Name = Name;
                       });
            T.Property("Type", [](TShapeObj& O, const TVariantArgs&) { return TVariant(O.Shape().Type); });
            T.Property("Layer", [](TShapeObj& O, const TVariantArgs&) {
                return LayerValue(O.FApp, O.FDoc, O.FDoc->Require(O.FID).Layer->LayerID);
            });
            T.Property("Page", [](TShapeObj& O, const TVariantArgs&) {
                return PageValue(O.FApp, O.FDoc, ToPageIndexID(*O.FDoc, O.FDoc->Require(O.FID).PageIndex));
            });
            T.Property("ParentGroup", [](TShapeObj& O, const TVariantArgs&) {
                THostDocument::TLocation W = O.FDoc->Require(O.FID);
                return W.Parent ? ShapeValue(O.FApp, O.FDoc, W.Parent->StaticID) : TVariant();
            });
            T.Property("Effects", [](TShapeObj& O, const TVariantArgs&) {
                O.Shape();
                return Make<TEffectsObj>(O.FApp, O.FDoc, O.FID);
            });
            T.Property("Shapes", [](TShapeObj& O, const TVariantArgs&) {
                O.Shape();
                return Make<TShapesObj>(O.FApp, O.FDoc, soGroup, O.FID);
            });
            T.Property("Style", [](TShapeObj& O, const TVariantArgs&) {
                O.Shape();
                return Make<TStyleObj>(O.FApp, O.FDoc, O.FID);
            });
            T.Property("Fill", [](TShapeObj& O, const TVariantArgs&) {
                O.Shape();
                return Make<TFillObj>(O.FApp, O.FDoc, O.FID);
            });
            T.Property("ObjectData", [](TShapeObj& O, const TVariantArgs&) {
                O.Shape();
                return Make<TDataItemsObj>(O.FApp, O.FDoc, O.FID);
            });
            auto Edge = [&T](const char* Name, int Which) {
                T.Property(Name, [Which](TShapeObj& O, const TVariantArgs&) {
                    TBoundsD B = ShapeBounds(O.Shape());
                    if (!B.Valid) return TVariant(0.0);
                    double V = 0;
                    switch (Which) {
                        case 0: V = B.MinX; break;
                        case 1: V = B.MinY; break;
                        case 2: V = B.MaxX; break;
                        case 3: V = B.MaxY; break;
                        case 4: V = B.MaxX - B.MinX; break;
                        case 5: V = B.MaxY - B.MinY; break;
                        case 6: V = (B.MinX + B.MaxX) / 2; break;
                        default: V = (B.MinY + B.MaxY) / 2; break;
                    }
                    return TVariant(O.Out(V));
                });
            };
            Edge("LeftX", 0);
            Edge("BottomY", 1);
            Edge("RightX", 2);
            Edge("TopY", 3);
            Edge("SizeWidth", 4);
            Edge("SizeHeight", 5);
            Edge("CenterX", 6);
            Edge("CenterY", 7);
            T.Property("RotationAngle", [](TShapeObj& O, const TVariantArgs&) { return TVariant(O.Shape().RotationAngle); });
            T.Property("Selected", [](TShapeObj& O, const TVariantArgs&) {
                O.Shape();
                const auto& Sel = O.FDoc->Selection;
                return TVariant(std::find(Sel.begin(), Sel.end(), O.FID) != Sel.end());
            });
            T.Property("DisplayCurve", [](TShapeObj& O, const TVariantArgs&) {
                const THostShape& S = O.Shape();
                if (!IsVector(S)) return TVariant();
                auto Src = std::make_shared<TCurveSource>();
                Src->Doc = O.FDoc;
                Src->ShapeID = O.FID;
                Src->Owned = std::make_shared<THostCurve>(S.Curve);
                return Make<TCurveObj>(O.FApp, Src);
            });
            T.Property("Curve", [](TShapeObj& O, const TVariantArgs&) {
                const THostShape& S = O.Shape();
                if (S.Type != hstCurve || S.Foreign) return TVariant();
                auto Src = std::make_shared<TCurveSource>();
                Src->Doc = O.FDoc;
                Src->ShapeID = O.FID;
                Src->Live = true;
                return Make<TCurveObj>(O.FApp, Src);
            });
            T.Method("CopyToLayer", [](TShapeObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 1, 1);
                std::int32_t Layer = LayerArg(A, 0, O.FDoc);
                return ShapeValue(O.FApp, O.FDoc, CopyShapeToLayer(*O.FDoc, O.FID, Layer));
            });
            T.Method("Duplicate", [](TShapeObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 2);
                double DX = HasArg(A, 0) ? O.In(Finite(ArgDouble(A, 0), "OffsetX")) : 0.0;
                double DY = HasArg(A, 1) ? O.In(Finite(ArgDouble(A, 1), "OffsetY")) : 0.0;
                std::int32_t Copy = CopyShapeToLayer(*O.FDoc, O.FID, O.FDoc->Require(O.FID).Layer->LayerID);
                TransformShape(*O.FDoc->Require(Copy).Shape, TAffine::Translate(DX, DY));
                return ShapeValue(O.FApp, O.FDoc, Copy);
            });
            T.Method("RotateEx", [](TShapeObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 3, 3);
                double Angle = Finite(ArgDouble(A, 0), "Angle");
                double CX = O.In(Finite(ArgDouble(A, 1), "CenterX")), CY = O.In(Finite(ArgDouble(A, 2), "CenterY"));
                THostShape& S = O.Shape();
                O.FDoc->BeginChange();
                TransformShape(S, TAffine::Rotate(Angle, CX, CY), Angle);
                return TVariant();
            });
            T.Method("Rotate", [](TShapeObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 1, 1);
                double Angle = Finite(ArgDouble(A, 0), "Angle");
                THostShape& S = O.Shape();
                TBoundsD B = ShapeBounds(S);
                if (!B.Valid) return TVariant();
                O.FDoc->BeginChange();
                TransformShape(S, TAffine::Rotate(Angle, (B.MinX + B.MaxX) / 2, (B.MinY + B.MaxY) / 2), Angle);
                return TVariant();
            });
            T.Method("Move", [](TShapeObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 2);
                double DX = HasArg(A, 0) ? O.In(Finite(ArgDouble(A, 0), "DeltaX")) : 0.0;
                double DY = HasArg(A, 1) ? O.In(Finite(ArgDouble(A, 1), "DeltaY")) : 0.0;
                MoveShapeBy(*O.FDoc, O.FID, DX + O.FApp->MoveError.X, DY + O.FApp->MoveError.Y);
                return TVariant();
            });
            T.Method("SetPositionEx", [](TShapeObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 3, 3);
                int Ref = ArgInteger(A, 0);
                double X = O.In(Finite(ArgDouble(A, 1), "x")), Y = O.In(Finite(ArgDouble(A, 2), "y"));
                TBoundsD B = BoundsOf(*O.FDoc, O.FID);
                if (!B.Valid) Fail("The shape has no extent to position.");
                double RX, RY;
                switch (Ref) {
                    case rpTopRight: RX = B.MaxX; RY = B.MaxY; break;
                    case rpTopMiddle: RX = (B.MinX + B.MaxX) / 2; RY = B.MaxY; break;
                    case rpTopLeft: RX = B.MinX; RY = B.MaxY; break;
                    case rpMiddleLeft: RX = B.MinX; RY = (B.MinY + B.MaxY) / 2; break;
                    case rpBottomLeft: RX = B.MinX; RY = B.MinY; break;
                    case rpBottomMiddle: RX = (B.MinX + B.MaxX) / 2; RY = B.MinY; break;
                    case rpBottomRight: RX = B.MaxX; RY = B.MinY; break;
                    case rpMiddleRight: RX = B.MaxX; RY = (B.MinY + B.MaxY) / 2; break;
                    case rpCenter: RX = (B.MinX + B.MaxX) / 2; RY = (B.MinY + B.MaxY) / 2; break;
                    default: Fail("Invalid reference point " + std::to_string(Ref) + ".", hrInvalidArg);
                }
                MoveShapeBy(*O.FDoc, O.FID, X - RX + O.FApp->MoveError.X, Y - RY + O.FApp->MoveError.Y);
                return TVariant();
            });
            T.Method("CreateSelection", [](TShapeObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 0);
                O.Shape();
                O.FDoc->Selection = {O.FID};
                return TVariant();
            });
            T.Method("AddToSelection", [](TShapeObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 0);
                O.Shape();
                auto& Sel = O.FDoc->Selection;
                if (std::find(Sel.begin(), Sel.end(), O.FID) == Sel.end()) Sel.push_back(O.FID);
                return TVariant();
            });
            T.Method("RemoveFromSelection", [](TShapeObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 0);
                auto& Sel = O.FDoc->Selection;
                Sel.erase(std::remove(Sel.begin(), Sel.end(), O.FID), Sel.end());
                return TVariant();
            });
            T.Method("Delete", [](TShapeObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 0);
                O.Shape();
                O.FDoc->BeginChange();
                RemoveShape(*O.FDoc, O.FID);
                return TVariant();
            });
            T.Method("ConvertToCurves", [](TShapeObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 0);
                THostShape Copy = O.Shape();
                ConvertToCurve(Copy);  // refuses before anything changes
                THostShape& S = O.Shape();
                O.FDoc->BeginChange();
                S = std::move(Copy);
                O.FDoc->Touch();
                return TVariant();
            });
            return T;
        }();
        return T;
    }
};

// ---------------------------------------------------------------- shape range

TBoundsD RangeBounds(const TRangeItems& Items) {
    TBoundsD B;
    for (const auto& [Doc, ID] : Items) UniteBounds(B, ShapeBounds(*Doc->Require(ID).Shape));
    return B;
}

class TRangeObj : public THostObjectOf<TRangeObj, THostObject> {
public:
    TRangeObj(THostAppRef App, TRangeItems Items) : THostObjectOf(std::move(App)), FItems(std::move(Items)) {}
    const char* ClassName() const override { return "ShapeRange"; }
    const TRangeItems& Items() const { return FItems; }
    static const TDispatchTable<TRangeObj>& Table() {
        static const TDispatchTable<TRangeObj> T = [] {
            TDispatchTable<TRangeObj> T;
            T.Property("Count", [](TRangeObj& O, const TVariantArgs&) { return TVariant(static_cast<int>(O.FItems.size())); });
            T.Property("Item", [](TRangeObj& O, const TVariantArgs& A) {
                const auto& [Doc, ID] = O.FItems[Index1(A, O.FItems.size())];
                Doc->CheckOpen();
                return ShapeValue(O.FApp, Doc, ID);
            });
            T.Method("Add", [](TRangeObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 1, 1);
                THostDocumentRef Doc;
                std::int32_t ID;
                if (!ShapeOf(A[0], Doc, ID)) Fail("Add expects a shape.", hrDispTypeMismatch);
                Doc->Require(ID);
                O.FItems.emplace_back(Doc, ID);
                return TVariant(static_cast<int>(O.FItems.size()));
            });
            T.Method("AddRange", [](TRangeObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 1, 1);
                auto* Other = dynamic_cast<TRangeObj*>(ArgDispatch(A, 0).get());
                if (!Other) Fail("AddRange expects a shape range.", hrDispTypeMismatch);
                TRangeItems Copy = Other->FItems;
                O.FItems.insert(O.FItems.end(), Copy.begin(), Copy.end());
                return TVariant();
            });
            T.Method("Remove", [](TRangeObj& O, const TVariantArgs& A) {
                std::size_t I = Index1(A, O.FItems.size());
                O.FItems.erase(O.FItems.begin() + static_cast<std::ptrdiff_t>(I));
                return TVariant();
            });
            T.Method("RemoveAll", [](TRangeObj& O, const TVariantArgs&) {
                O.FItems.clear();
                return TVariant();
            });
            T.Method("CreateSelection", [](TRangeObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 0);
                THostDocumentRef Doc = O.SameDocument(true);
                if (!Doc) return TVariant();  // an empty range selects nothing anywhere
                std::vector<std::int32_t> Sel;
                for (const auto& Item : O.FItems) {
                    Doc->Require(Item.second);
                    if (std::find(Sel.begin(), Sel.end(), Item.second) == Sel.end()) Sel.push_back(Item.second);
                }
                Doc->Selection = Sel;
                return TVariant();
            });
            T.Method("CopyToLayer", [](TRangeObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 1, 1);
                THostDocumentRef Doc = O.SameDocument(false);
                std::int32_t Layer = LayerArg(A, 0, Doc);
                for (const auto& Item : O.FItems) Doc->Require(Item.second);
                TRangeItems Copies;
                for (const auto& Item : O.FItems) Copies.emplace_back(Doc, CopyShapeToLayer(*Doc, Item.second, Layer));
                return RangeValue(O.FApp, std::move(Copies));
            });
            T.Method("Delete", [](TRangeObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 0);
                THostDocumentRef Doc = O.SameDocument(true);
                if (!Doc) return TVariant();
                O.CheckDisjoint(*Doc);
                Doc->BeginChange();
                for (const auto& Item : O.FItems) RemoveShape(*Doc, Item.second);
                return TVariant();
            });
            T.Method("ConvertToCurves", [](TRangeObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 0);
                THostDocumentRef Doc = O.SameDocument(true);
                if (!Doc) return TVariant();
                std::vector<THostShape> Converted;
                for (const auto& Item : O.FItems) {
                    Converted.push_back(*Doc->Require(Item.second).Shape);
                    ConvertToCurve(Converted.back());
                }
                Doc->BeginChange();
                for (std::size_t I = 0; I < O.FItems.size(); ++I) *Doc->Require(O.FItems[I].second).Shape = Converted[I];
                Doc->Touch();
                return TVariant();
            });
            T.Method("Combine", [](TRangeObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 0);
                THostDocumentRef Doc = O.SameDocument(false);
                O.CheckDisjoint(*Doc);
                THostCurve All;
                const THostShape* FirstLeaf = nullptr;
                for (const auto& Item : O.FItems) GatherCurves(*Doc->Require(Item.second).Shape, All, FirstLeaf);
                THostShape First = *Doc->Require(O.FItems.front().second).Shape;
                THostShape Result;
                Result.StaticID = First.StaticID;
                Result.Name = First.Name;
                Result.SvgId = First.SvgId;
                Result.Type = hstCurve;
                Result.Curve = std::move(All);
                if (FirstLeaf) {
                    Result.WindingFill = FirstLeaf->WindingFill;
                    Result.Style = FirstLeaf->Style;
                    Result.StyleScale = FirstLeaf->StyleScale;
                }
                Doc->BeginChange();
                for (std::size_t I = 1; I < O.FItems.size(); ++I) RemoveShape(*Doc, O.FItems[I].second);
                *Doc->Require(Result.StaticID).Shape = std::move(Result);
                Doc->Touch();
                std::int32_t ID = O.FItems.front().second;
                O.FItems.resize(1);
                return ShapeValue(O.FApp, Doc, ID);
            });
            T.Method("Group", [](TRangeObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 0);
                THostDocumentRef Doc = O.SameDocument(false);
                O.CheckDisjoint(*Doc);
                THostShape Group;
                Group.Type = hstGroup;
                for (const auto& Item : O.FItems) Group.Children.push_back(*Doc->Require(Item.second).Shape);
                std::int32_t GroupID = Group.StaticID = Doc->NewStaticID();
                Doc->BeginChange();
                for (std::size_t I = 1; I < O.FItems.size(); ++I) RemoveShape(*Doc, O.FItems[I].second);
                // The group takes the place of the first member.
                *Doc->Require(O.FItems.front().second).Shape = std::move(Group);
                Doc->Touch();
                return ShapeValue(O.FApp, Doc, GroupID);
            });
            auto Edge = [&T](const char* Name, int Which) {
                T.Property(Name, [Which](TRangeObj& O, const TVariantArgs&) {
                    if (O.FItems.empty()) return TVariant(0.0);
                    THostDocumentRef Doc = O.SameDocument(false);
                    TBoundsD B = RangeBounds(O.FItems);
                    if (!B.Valid) return TVariant(0.0);
                    double V = Which == 0 ? B.MinX : Which == 1 ? B.MinY : Which == 2 ? B.MaxX : Which == 3 ? B.MaxY
                             : Which == 4 ? B.MaxX - B.MinX : B.MaxY - B.MinY;
                    return TVariant(Doc->FromMM(V));
                });
            };
            Edge("LeftX", 0);
            Edge("BottomY", 1);
            Edge("RightX", 2);
            Edge("TopY", 3);
            Edge("SizeWidth", 4);
            Edge("SizeHeight", 5);
            return T;
        }();
        return T;
    }

private:
    // The one document of all items; null for an empty range when allowed.
    THostDocumentRef SameDocument(bool AllowEmpty) const {
        if (FItems.empty()) {
            if (AllowEmpty) return nullptr;
            Fail("The shape range is empty.");
        }
        THostDocumentRef Doc = FItems.front().first;
        for (const auto& Item : FItems)
            if (Item.first != Doc) Fail("The shapes of the range belong to different documents.");
        Doc->CheckOpen();
        return Doc;
    }
    // No item twice and none inside another.
    void CheckDisjoint(THostDocument& Doc) const {
        for (std::size_t I = 0; I < FItems.size(); ++I) {
            const THostShape& S = *Doc.Require(FItems[I].second).Shape;
            for (std::size_t J = 0; J < FItems.size(); ++J) {
                if (I == J) continue;
                if (FItems[J].second == FItems[I].second || Contains(S, FItems[J].second))
                    Fail("A shape appears twice in the range, or inside another of its shapes.");
            }
        }
    }
    TRangeItems FItems;
};

// ---------------------------------------------------------------- layer, page

class TLayerObj : public THostObjectOf<TLayerObj, TDocObject> {
public:
    TLayerObj(THostAppRef App, THostDocumentRef Doc, std::int32_t ID) : THostObjectOf(std::move(App), std::move(Doc)), FID(ID) {}
    const char* ClassName() const override { return "Layer"; }
    std::int32_t ID() const { return FID; }
    std::string FailureObjectName() const override {
        THostLayer* L = FDoc->FindLayer(FID);
        return L ? L->Name : std::string();
    }
    static const TDispatchTable<TLayerObj>& Table() {
        static const TDispatchTable<TLayerObj> T = [] {
            TDispatchTable<TLayerObj> T;
            T.Property("Name", [](TLayerObj& O, const TVariantArgs&) { return TVariant(O.Layer().Name); },
                       [](TLayerObj& O, const TVariantArgs& A) {
                           std::string Name = ArgString(A, 0);
                           THostLayer& L = O.Layer();
                           O.FDoc->BeginChange();
                           L.Name = Name;
                       });
            T.Property("Index", [](TLayerObj& O, const TVariantArgs&) {
                int P = 0;
                THostLayer& L = O.FDoc->RequireLayer(O.FID, &P);
                const auto& Layers = O.FDoc->Content.Pages[static_cast<std::size_t>(P)].Layers;
                return TVariant(static_cast<int>(&L - Layers.data()) + 1);
            });
            T.Property("Page", [](TLayerObj& O, const TVariantArgs&) {
                int P = 0;
                O.FDoc->RequireLayer(O.FID, &P);
                return PageValue(O.FApp, O.FDoc, ToPageIndexID(*O.FDoc, P));
            });
            T.Property("Shapes", [](TLayerObj& O, const TVariantArgs&) {
                O.Layer();
                return Make<TShapesObj>(O.FApp, O.FDoc, soLayer, O.FID);
            });
            T.Method("FindShape", [](TLayerObj& O, const TVariantArgs& A) {
                TFindArgs F = ReadFindArgs(A);
                const THostShape* S = FindIn(O.Layer().Shapes, F.Name, F.Type, F.ID, F.Recursive);
                return S ? ShapeValue(O.FApp, O.FDoc, S->StaticID) : TVariant();
            });
            T.Method("CreateRectangle2", [](TLayerObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 4, 8);
                double X = O.In(Finite(ArgDouble(A, 0), "x")), Y = O.In(Finite(ArgDouble(A, 1), "y"));
                double W = O.In(Finite(ArgDouble(A, 2), "Width")), H = O.In(Finite(ArgDouble(A, 3), "Height"));
                double R[4] = {0, 0, 0, 0};
                for (std::size_t I = 0; I < 4; ++I)
                    if (HasArg(A, 4 + I)) R[I] = O.In(Finite(ArgDouble(A, 4 + I), "Radius"));
                return O.Add(MakeRectangleShape(X, Y, W, H, R));
            });
            T.Method("CreateEllipse2", [](TLayerObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 3, 7);
                double CX = O.In(Finite(ArgDouble(A, 0), "CenterX")), CY = O.In(Finite(ArgDouble(A, 1), "CenterY"));
                double R1 = O.In(Finite(ArgDouble(A, 2), "Radius1"));
                double R2 = HasArg(A, 3) ? O.In(Finite(ArgDouble(A, 3), "Radius2")) : 0.0;
                if (R2 == 0.0) R2 = R1;
                double Start = HasArg(A, 4) ? Finite(ArgDouble(A, 4), "StartAngle") : 90.0;
                double End = HasArg(A, 5) ? Finite(ArgDouble(A, 5), "EndAngle") : 90.0;
                bool Pie = HasArg(A, 6) && ArgBoolean(A, 6);
                return O.Add(MakeEllipseShape(CX, CY, R1, R2, Start, End, Pie));
            });
            T.Method("CreatePolygon", [](TLayerObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 5, 10);
                double L = O.In(Finite(ArgDouble(A, 0), "Left")), Tp = O.In(Finite(ArgDouble(A, 1), "Top"));
                double R = O.In(Finite(ArgDouble(A, 2), "Right")), B = O.In(Finite(ArgDouble(A, 3), "Bottom"));
                int Sides = ArgInteger(A, 4);
                if (Sides < 3 || Sides > 500) Fail("A polygon needs 3 to 500 sides.", hrInvalidArg);
                // A regular polygon inscribed in the ellipse of the box, its first corner at the top.
                double CX = (L + R) / 2, CY = (B + Tp) / 2, RX = std::fabs(R - L) / 2, RY = std::fabs(Tp - B) / 2;
                std::vector<TPointD> Corners;
                for (int I = 0; I < Sides; ++I) {
                    double Sn, Cs;
                    SinCosDegrees(90.0 + 360.0 * I / Sides, Sn, Cs);
                    Corners.push_back(TPointD{CX + RX * Cs, CY + RY * Sn});
                }
                THostShape S;
                S.Type = hstPolygon;
                THostSubPath P;
                P.Closed = true;
                for (int I = 0; I < Sides; ++I) P.Segments.push_back(LineTo(Corners[I], Corners[(I + 1) % Sides]));
                S.Curve.SubPaths.push_back(P);
                return O.Add(std::move(S));
            });
            T.Method("CreateArtisticText", [](TLayerObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 3, 12);
                double Left = O.In(Finite(ArgDouble(A, 0), "Left")), Bottom = O.In(Finite(ArgDouble(A, 1), "Bottom"));
                std::string Text = ArgString(A, 2);
                // A text placeholder: kept and written as SVG text, refused by anything that needs an outline.
                constexpr double FontSizeMM = 4.0;
                constexpr double AdvancePerEm = 0.6;
                auto Xml = std::make_shared<pugi::xml_document>();
                pugi::xml_node E = Xml->append_child("text");
                E.append_attribute("x") = 0;
                E.append_attribute("y") = 0;
                E.append_attribute("font-size") = FontSizeMM;
                E.text().set(Text.c_str());
                THostShape S;
                S.Type = hstText;
                S.Foreign = Xml;
                S.Matrix = TAffine{1, 0, 0, -1, Left, Bottom};  // the text's own frame has y downwards
                S.ForeignBox = TBoundsD{0, -FontSizeMM, FontSizeMM * AdvancePerEm * static_cast<double>(Text.size()), 0, true};
                S.Style = {{"fill", "#000000"}};
                return O.Add(std::move(S));
            });
            T.Method("CreateCurve", [](TLayerObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 1, 1);
                auto* C = dynamic_cast<TCurveObj*>(ArgDispatch(A, 0).get());
                if (!C) Fail("CreateCurve expects a curve.", hrDispTypeMismatch);
                THostShape S;
                S.Type = hstCurve;
                S.Curve = C->Source()->Read();
                // Sub-paths without a segment draw nothing.
                auto& P = S.Curve.SubPaths;
                P.erase(std::remove_if(P.begin(), P.end(), [](const THostSubPath& Sp) { return Sp.Segments.empty(); }), P.end());
                return O.Add(std::move(S));
            });
            T.Method("Delete", [](TLayerObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 0);
                int P = 0;
                O.FDoc->RequireLayer(O.FID, &P);
                O.FDoc->BeginChange();
                auto& Layers = O.FDoc->Content.Pages[static_cast<std::size_t>(P)].Layers;
                Layers.erase(std::remove_if(Layers.begin(), Layers.end(), [&](const THostLayer& L) { return L.LayerID == O.FID; }),
                             Layers.end());
                O.FDoc->Touch();
                return TVariant();
            });
            T.Method("Activate", [](TLayerObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 0);
                int P = 0;
                O.FDoc->RequireLayer(O.FID, &P);
                O.FDoc->Content.ActivePage = P;
                O.FDoc->Content.ActiveLayerID = O.FID;
                return TVariant();
            });
            return T;
        }();
        return T;
    }

private:
    THostLayer& Layer() const { return FDoc->RequireLayer(FID); }
    TVariant Add(THostShape S) {
        THostLayer& L = Layer();
        S.StaticID = FDoc->NewStaticID();
        if (S.Style.empty()) S.Style = NewShapeStyle();
        FDoc->BeginChange();
        L.Shapes.push_back(std::move(S));
        FDoc->Touch();
        return ShapeValue(FApp, FDoc, L.Shapes.back().StaticID);
    }
    std::int32_t FID;
};

std::int32_t LayerArg(const TVariantArgs& A, std::size_t I, const THostDocumentRef& Doc) {
    auto* L = dynamic_cast<TLayerObj*>(ArgDispatch(A, I).get());
    if (!L) Fail("A layer was expected.", hrDispTypeMismatch);
    if (L->Doc() != Doc) Fail("The layer belongs to another document.");
    Doc->RequireLayer(L->ID());
    return L->ID();
}

class TLayersObj : public THostObjectOf<TLayersObj, TDocObject> {
public:
    TLayersObj(THostAppRef App, THostDocumentRef Doc, std::int32_t PageID) : THostObjectOf(std::move(App), std::move(Doc)), FPageID(PageID) {}
    const char* ClassName() const override { return "Layers"; }
    static const TDispatchTable<TLayersObj>& Table() {
        static const TDispatchTable<TLayersObj> T = [] {
            TDispatchTable<TLayersObj> T;
            T.Property("Count", [](TLayersObj& O, const TVariantArgs&) { return TVariant(static_cast<int>(O.Page().Layers.size())); });
            T.Property("Item", [](TLayersObj& O, const TVariantArgs& A) {
                const auto& Layers = O.Page().Layers;
                if (A.size() == 1 && A[0].Type() == vtString) {
                    for (const THostLayer& L : Layers)
                        if (L.Name == A[0].AsString()) return LayerValue(O.FApp, O.FDoc, L.LayerID);
                    Fail("No layer is named \"" + A[0].AsString() + "\".", hrInvalidArg);
                }
                return LayerValue(O.FApp, O.FDoc, Layers[Index1(A, Layers.size())].LayerID);
            });
            return T;
        }();
        return T;
    }

private:
    THostPage& Page() const { return FDoc->RequirePage(FPageID); }
    std::int32_t FPageID;
};

class TPageObj : public THostObjectOf<TPageObj, TDocObject> {
public:
    TPageObj(THostAppRef App, THostDocumentRef Doc, std::int32_t ID) : THostObjectOf(std::move(App), std::move(Doc)), FID(ID) {}
    const char* ClassName() const override { return "Page"; }
    std::string FailureObjectName() const override {
        THostPage* P = FDoc->FindPage(FID);
        return P ? P->Name : std::string();
    }
    static const TDispatchTable<TPageObj>& Table() {
        static const TDispatchTable<TPageObj> T = [] {
            TDispatchTable<TPageObj> T;
            T.Property("Name", [](TPageObj& O, const TVariantArgs&) { return TVariant(O.Page().Name); },
                       [](TPageObj& O, const TVariantArgs& A) {
                           std::string Name = ArgString(A, 0);
                           THostPage& P = O.Page();
                           O.FDoc->BeginChange();
                           P.Name = Name;
                       });
            T.Property("Index", [](TPageObj& O, const TVariantArgs&) {
                int I = 0;
                O.FDoc->RequirePage(O.FID, &I);
                return TVariant(I + 1);
            });
            T.Property("Layers", [](TPageObj& O, const TVariantArgs&) {
                O.Page();
                return Make<TLayersObj>(O.FApp, O.FDoc, O.FID);
            });
            T.Property("Shapes", [](TPageObj& O, const TVariantArgs&) {
                O.Page();
                return Make<TShapesObj>(O.FApp, O.FDoc, soPage, O.FID);
            });
            T.Property("ActiveLayer", [](TPageObj& O, const TVariantArgs&) {
                THostPage& P = O.Page();
                for (const THostLayer& L : P.Layers)
                    if (L.LayerID == O.FDoc->Content.ActiveLayerID) return LayerValue(O.FApp, O.FDoc, L.LayerID);
                return P.Layers.empty() ? TVariant() : LayerValue(O.FApp, O.FDoc, P.Layers.front().LayerID);
            });
            auto Edge = [&T](const char* Name, int Which) {
                T.Property(Name, [Which](TPageObj& O, const TVariantArgs&) {
                    const THostPage& P = O.Page();
                    double V = Which == 0 ? 0.0 : Which == 1 ? 0.0 : Which == 2 ? P.Width : Which == 3 ? P.Height
                             : Which == 4 ? P.Width : Which == 5 ? P.Height : Which == 6 ? P.Width / 2 : P.Height / 2;
                    return TVariant(O.Out(V));
                });
            };
            Edge("LeftX", 0);
            Edge("BottomY", 1);
            Edge("RightX", 2);
            Edge("TopY", 3);
            Edge("SizeWidth", 4);
            Edge("SizeHeight", 5);
            Edge("CenterX", 6);
            Edge("CenterY", 7);
            T.Method("FindShape", [](TPageObj& O, const TVariantArgs& A) {
                TFindArgs F = ReadFindArgs(A);
                for (const THostLayer& L : O.Page().Layers)
                    if (const THostShape* S = FindIn(L.Shapes, F.Name, F.Type, F.ID, F.Recursive))
                        return ShapeValue(O.FApp, O.FDoc, S->StaticID);
                return TVariant();
            });
            T.Method("CreateLayer", [](TPageObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 1, 1);
                std::string Name = ArgString(A, 0);
                THostPage& P = O.Page();
                THostLayer L;
                L.LayerID = O.FDoc->NewLayerID();
                L.Name = Name;
                O.FDoc->BeginChange();
                P.Layers.push_back(L);
                O.FDoc->Touch();
                return LayerValue(O.FApp, O.FDoc, L.LayerID);
            });
            T.Method("Activate", [](TPageObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 0);
                int I = 0;
                THostPage& P = O.FDoc->RequirePage(O.FID, &I);
                O.FDoc->Content.ActivePage = I;
                if (!P.Layers.empty()) O.FDoc->Content.ActiveLayerID = P.Layers.front().LayerID;
                return TVariant();
            });
            return T;
        }();
        return T;
    }

private:
    THostPage& Page() const { return FDoc->RequirePage(FID); }
    std::int32_t FID;
};

class TPagesObj : public THostObjectOf<TPagesObj, TDocObject> {
public:
    using THostObjectOf::THostObjectOf;
    const char* ClassName() const override { return "Pages"; }
    static const TDispatchTable<TPagesObj>& Table() {
        static const TDispatchTable<TPagesObj> T = [] {
            TDispatchTable<TPagesObj> T;
            T.Property("Count", [](TPagesObj& O, const TVariantArgs&) { return TVariant(static_cast<int>(O.FDoc->Content.Pages.size())); });
            T.Property("Item", [](TPagesObj& O, const TVariantArgs& A) {
                const auto& Pages = O.FDoc->Content.Pages;
                return PageValue(O.FApp, O.FDoc, Pages[Index1(A, Pages.size())].PageID);
            });
            return T;
        }();
        return T;
    }
};

// ---------------------------------------------------------------- document

TRangeItems SelectionItems(const THostDocumentRef& Doc) {
    TRangeItems Items;
    THostDocument::TLocation W;
    for (std::int32_t ID : Doc->Selection)
        if (Doc->Locate(ID, W)) Items.emplace_back(Doc, ID);
    return Items;
}

class TDocumentObj : public THostObjectOf<TDocumentObj, TDocObject> {
public:
    using THostObjectOf::THostObjectOf;
    const char* ClassName() const override { return "Document"; }
    std::string FailureObjectName() const override { return FDoc->Name; }
    static const TDispatchTable<TDocumentObj>& Table() {
        static const TDispatchTable<TDocumentObj> T = [] {
            TDispatchTable<TDocumentObj> T;
            T.Property("Name", [](TDocumentObj& O, const TVariantArgs&) { return TVariant(O.FDoc->Name); });
            T.Property("FullFileName", [](TDocumentObj& O, const TVariantArgs&) { return TVariant(O.FDoc->FullFileName); });
            T.Property("Index", [](TDocumentObj& O, const TVariantArgs&) { return TVariant(O.FApp->IndexOf(O.FDoc.get())); });
            T.Property("Unit", [](TDocumentObj& O, const TVariantArgs&) { return TVariant(O.FDoc->Unit); },
                       [](TDocumentObj& O, const TVariantArgs& A) {
                           int Unit = ArgInteger(A, 0);
                           double MM;
                           if (!UnitToMM(Unit, MM)) Fail("Unknown unit " + std::to_string(Unit) + ".", hrInvalidArg);
                           O.FDoc->Unit = Unit;
                       });
            T.Property("Dirty", [](TDocumentObj& O, const TVariantArgs&) { return TVariant(O.FDoc->Dirty); },
                       [](TDocumentObj& O, const TVariantArgs& A) { O.FDoc->Dirty = ArgBoolean(A, 0); });
            T.Property("ActivePage", [](TDocumentObj& O, const TVariantArgs&) {
                return PageValue(O.FApp, O.FDoc, O.FDoc->ActivePage().PageID);
            });
            T.Property("ActiveLayer", [](TDocumentObj& O, const TVariantArgs&) {
                return LayerValue(O.FApp, O.FDoc, O.FDoc->ActiveLayer().LayerID);
            });
            T.Property("Pages", [](TDocumentObj& O, const TVariantArgs&) { return Make<TPagesObj>(O.FApp, O.FDoc); });
            T.Property("ActiveSelectionRange", [](TDocumentObj& O, const TVariantArgs&) { return RangeValue(O.FApp, SelectionItems(O.FDoc)); });
            T.Property("SelectionRange", [](TDocumentObj& O, const TVariantArgs&) { return RangeValue(O.FApp, SelectionItems(O.FDoc)); });
            T.Method("ClearSelection", [](TDocumentObj& O, const TVariantArgs&) {
                O.FDoc->Selection.clear();
                return TVariant();
            });
            T.Method("BeginCommandGroup", [](TDocumentObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 1);
                O.FDoc->BeginCommandGroup(HasArg(A, 0) ? ArgString(A, 0) : std::string());
                return TVariant();
            });
            T.Method("EndCommandGroup", [](TDocumentObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 0);
                O.FDoc->EndCommandGroup();
                return TVariant();
            });
            T.Method("Undo", [](TDocumentObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 1);
                O.FDoc->Undo(HasArg(A, 0) ? ArgInteger(A, 0) : 1);
                return TVariant();
            });
            T.Method("Close", [](TDocumentObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 0);
                O.FApp->Close(O.FDoc);
                return TVariant();
            });
            T.Method("Activate", [](TDocumentObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 0);
                O.FApp->Activate(O.FDoc);
                return TVariant();
            });
            T.Method("AddPages", [](TDocumentObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 1, 1);
                int N = ArgInteger(A, 0);
                if (N < 1 || N > 1000) Fail("Invalid number of pages.", hrInvalidArg);
                auto& Pages = O.FDoc->Content.Pages;
                double W = Pages.empty() ? 210.0 : Pages.back().Width, H = Pages.empty() ? 297.0 : Pages.back().Height;
                O.FDoc->BeginChange();
                std::int32_t First = 0;
                for (int I = 0; I < N; ++I) {
                    THostPage P;
                    P.PageID = O.FDoc->NewPageID();
                    P.Name = "Page " + std::to_string(Pages.size() + 1);
                    P.Width = W;
                    P.Height = H;
                    THostLayer L;
                    L.LayerID = O.FDoc->NewLayerID();
                    L.Name = "Layer 1";
                    P.Layers.push_back(L);
                    if (I == 0) First = P.PageID;
                    Pages.push_back(P);
                }
                O.FDoc->Touch();
                return PageValue(O.FApp, O.FDoc, First);
            });
            T.Method("SaveAs", [](TDocumentObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 1, 2);
                O.FDoc->SaveAs(ArgString(A, 0));
                return TVariant();
            });
            T.Method("Save", [](TDocumentObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 0);
                if (O.FDoc->SavePath.empty()) Fail("The document has no file to be saved to; use SaveAs.");
                O.FDoc->SaveToSavePath();
                O.FDoc->Dirty = false;
                return TVariant();
            });
            return T;
        }();
        return T;
    }
};

class TDocumentsObj : public THostObjectOf<TDocumentsObj, THostObject> {
public:
    using THostObjectOf::THostObjectOf;
    const char* ClassName() const override { return "Documents"; }
    static const TDispatchTable<TDocumentsObj>& Table() {
        static const TDispatchTable<TDocumentsObj> T = [] {
            TDispatchTable<TDocumentsObj> T;
            T.Property("Count", [](TDocumentsObj& O, const TVariantArgs&) { return TVariant(static_cast<int>(O.FApp->Documents.size())); });
            T.Property("Item", [](TDocumentsObj& O, const TVariantArgs& A) {
                const auto& Docs = O.FApp->Documents;
                return Make<TDocumentObj>(O.FApp, Docs[Index1(A, Docs.size())]);
            });
            return T;
        }();
        return T;
    }
};

// ---------------------------------------------------------------- application

class TApplicationObj : public THostObjectOf<TApplicationObj, THostObject> {
public:
    using THostObjectOf::THostObjectOf;
    const char* ClassName() const override { return "Application"; }
    static const TDispatchTable<TApplicationObj>& Table() {
        static const TDispatchTable<TApplicationObj> T = [] {
            TDispatchTable<TApplicationObj> T;
            T.Property("VersionMajor", [](TApplicationObj& O, const TVariantArgs&) { return TVariant(O.FApp->VersionMajor); });
            T.Property("VersionMinor", [](TApplicationObj& O, const TVariantArgs&) { return TVariant(O.FApp->VersionMinor); });
            T.Property("Version", [](TApplicationObj& O, const TVariantArgs&) { return TVariant(O.FApp->VersionText); });
            T.Property("Name", [](TApplicationObj&, const TVariantArgs&) { return TVariant("Tessarant drawing host"); });
            T.Property("Visible", [](TApplicationObj& O, const TVariantArgs&) { return TVariant(O.FApp->Visible); },
                       [](TApplicationObj& O, const TVariantArgs& A) { O.FApp->Visible = ArgBoolean(A, 0); });
            T.Property("Documents", [](TApplicationObj& O, const TVariantArgs&) { return Make<TDocumentsObj>(O.FApp); });
            T.Property("ActiveDocument", [](TApplicationObj& O, const TVariantArgs&) {
                return O.FApp->Active ? Make<TDocumentObj>(O.FApp, O.FApp->Active) : TVariant();
            });
            T.Property("ActivePage", [](TApplicationObj& O, const TVariantArgs&) {
                return O.FApp->Active ? PageValue(O.FApp, O.FApp->Active, O.FApp->Active->ActivePage().PageID) : TVariant();
            });
            T.Property("ActiveLayer", [](TApplicationObj& O, const TVariantArgs&) {
                return O.FApp->Active ? LayerValue(O.FApp, O.FApp->Active, O.FApp->Active->ActiveLayer().LayerID) : TVariant();
            });
            T.Property("ActiveSelectionRange", [](TApplicationObj& O, const TVariantArgs&) {
                return O.FApp->Active ? RangeValue(O.FApp, SelectionItems(O.FApp->Active)) : TVariant();
            });
            T.Method("CreateShapeRange", [](TApplicationObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 0);
                return RangeValue(O.FApp, {});
            });
            T.Method("ConvertUnits", [](TApplicationObj&, const TVariantArgs& A) {
                CheckArgCount(A, 3, 3);
                double V = ArgDouble(A, 0);
                int From = ArgInteger(A, 1), To = ArgInteger(A, 2);
                double FromMM, ToMM;
                if (!UnitToMM(From, FromMM)) Fail("Unknown unit " + std::to_string(From) + ".", hrInvalidArg);
                if (!UnitToMM(To, ToMM)) Fail("Unknown unit " + std::to_string(To) + ".", hrInvalidArg);
                return TVariant(From == To ? V : V * FromMM / ToMM);
            });
            T.Method("CreateDocument", [](TApplicationObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 0);
                return Make<TDocumentObj>(O.FApp, O.FApp->CreateDocument());
            });
            T.Method("OpenDocument", [](TApplicationObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 1, 2);
                return Make<TDocumentObj>(O.FApp, O.FApp->OpenSvg(ArgString(A, 0), std::string()));
            });
            T.Method("CreateCurve", [](TApplicationObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 1);
                auto Src = std::make_shared<TCurveSource>();
                if (HasArg(A, 0)) {
                    Src->Doc = DocumentOf(A[0]);
                    if (!Src->Doc) Fail("CreateCurve expects a document.", hrDispTypeMismatch);
                }
                Src->Owned = std::make_shared<THostCurve>();
                return Make<TCurveObj>(O.FApp, Src);
            });
            T.Method("Quit", [](TApplicationObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 0);
                O.FApp->Quit();
                return TVariant();
            });
            return T;
        }();
        return T;
    }
};

TVariant PageValue(const THostAppRef& App, const THostDocumentRef& Doc, std::int32_t PageID) {
    return Make<TPageObj>(App, Doc, PageID);
}

TVariant LayerValue(const THostAppRef& App, const THostDocumentRef& Doc, std::int32_t LayerID) {
    return Make<TLayerObj>(App, Doc, LayerID);
}

TVariant ShapeValue(const THostAppRef& App, const THostDocumentRef& Doc, std::int32_t StaticID) {
    return Make<TShapeObj>(App, Doc, StaticID);
}

TVariant RangeValue(const THostAppRef& App, TRangeItems Items) { return Make<TRangeObj>(App, std::move(Items)); }

}  // namespace

TDispatchRef MakeApplicationObject(const THostAppRef& App) { return std::make_shared<TApplicationObj>(App); }

TDispatchRef MakeDocumentObject(const THostAppRef& App, const THostDocumentRef& Doc) {
    return std::make_shared<TDocumentObj>(App, Doc);
}

TDispatchRef MakeShapeObject(const THostAppRef& App, const THostDocumentRef& Doc, std::int32_t StaticID) {
    return std::make_shared<TShapeObj>(App, Doc, StaticID);
}

THostDocumentRef DocumentOf(const TVariant& Value) {
    if (Value.Type() != vtDispatch && Value.Type() != vtDispatchByRef) return nullptr;
    auto* D = dynamic_cast<TDocumentObj*>(Value.AsDispatch().get());
    return D ? D->Doc() : nullptr;
}

bool ShapeOf(const TVariant& Value, THostDocumentRef& Doc, std::int32_t& StaticID) {
    if (Value.Type() != vtDispatch && Value.Type() != vtDispatchByRef) return false;
    auto* S = dynamic_cast<TShapeObj*>(Value.AsDispatch().get());
    if (!S) return false;
    Doc = S->Doc();
    StaticID = S->ID();
    return true;
}

}  // namespace tess
