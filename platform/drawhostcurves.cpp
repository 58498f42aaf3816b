// The drawing host's curve objects: Curve, SubPaths, SubPath, Segments, Segment, Nodes and Node, over
// a shape's live outline or a curve of their own (DisplayCurve, Application.CreateCurve).
#include <cstddef>

#include "platform/drawhostobjects.h"

namespace tess::hostdispatch {

namespace {

// Common base of the curve objects. A part is remembered as a shared source plus zero-based
// positions, not as a pointer into the curve, so it survives reallocation of the vectors. In
// return, each access has to check the positions again, and after an edit the same position may
// denote another element.
class TCurvePart : public THostObject {
public:
    TCurvePart(THostAppRef App, TCurveSourceRef Src, std::size_t SubPath = 0, std::size_t Item = 0)
        : THostObject(std::move(App)), FSrc(std::move(Src)), FSubPath(SubPath), FItem(Item) {}

protected:
    std::int32_t FailureShapeID() const override { return FSrc->ShapeID; }
    const THostSubPath& ReadSubPath() const {
        // The curve is fetched anew on each call because it may have changed since this object was
        // handed out. The reference returned is for immediate use: adding a sub-path can
        // invalidate it.
        const THostCurve& C = FSrc->Read();
        if (FSubPath >= C.SubPaths.size()) Fail("The sub-path no longer exists.");
        return C.SubPaths[FSubPath];
    }
    THostSubPath& WriteSubPath() const {
        // Write is called before the position is checked. That is why callers run ReadSubPath,
        // directly or through Pos or Seg, first: a sub-path that is gone then fails before Write
        // is reached.
        THostCurve& C = FSrc->Write();
        if (FSubPath >= C.SubPaths.size()) Fail("The sub-path no longer exists.");
        return C.SubPaths[FSubPath];
    }

    TCurveSourceRef FSrc;
    std::size_t FSubPath;
    // Zero-based node number in a Node and segment number in a Segment; the other classes leave it
    // at 0.
    std::size_t FItem;
};

// An open sub-path of 3 segments has 4 nodes. A closed one of 3 segments has 3, because its last
// segment ends on the first node. Without segments the start point alone counts as one node.
std::size_t NodeCount(const THostSubPath& P) {
    if (P.Segments.empty()) return 1;
    return P.Segments.size() + (P.Closed ? 0 : 1);
}

// K must be below NodeCount. Node K is the start of segment K; only the final node of an open
// sub-path has no segment starting there and is read from the end of the last one. With 3 open
// segments, node 3 is the P3 of segment 2.
TPointD NodePosition(const THostSubPath& P, std::size_t K) {
    if (P.Segments.empty()) return P.Start;
    if (K < P.Segments.size()) return P.Segments[K].P0;
    return P.Segments.back().P3;
}

// Keeps the rule that a line's control points lie on its ends, so code that reads all four points
// can treat lines and curves alike. Curve segments are left untouched.
void SyncLine(THostSegment& S) {
    if (S.Type == hsgLine) {
        S.P1 = S.P0;
        S.P2 = S.P3;
    }
}

// Moves node K with the control points next to it.
void MoveNode(THostSubPath& P, std::size_t K, double DX, double DY) {
    // A lone start point has no segments to adjust. Once segments exist, positions are read from
    // them, so Start is not moved below.
    if (P.Segments.empty()) {
        P.Start.X += DX;
        P.Start.Y += DY;
        return;
    }
    std::size_t N = P.Segments.size();
    // The control point travels with its node by the same amount, which keeps the direction and
    // length of the handle on a curve.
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
    // A node between two segments is stored twice, as the start of one and the end of the one
    // before, and both copies must move or the outline would tear. On a closed sub-path of 4
    // segments, node 0 moves the start of segment 0 and the end of segment 3. On an open one, the
    // first and last nodes touch a single segment.
    if (K < N) MoveStart(P.Segments[K]);
    if (K > 0) MoveEnd(P.Segments[K - 1]);
    else if (P.Closed) MoveEnd(P.Segments[N - 1]);
}

class TNodeObj : public THostObjectOf<TNodeObj, TCurvePart> {
public:
    using THostObjectOf::THostObjectOf;
    const char* ClassName() const override { return "Node"; }
    static const TDispatchTable<TNodeObj>& Table() {
        // The table is built once, on first use, and shared by all objects of the class. The
        // callbacks therefore must not capture an object; they receive the one being called as O.
        static const TDispatchTable<TNodeObj> T = [] {
            TDispatchTable<TNodeObj> T;
            // Coordinates go out through Out and come in through In. Setting one coordinate passes
            // the node's present value for the other, so the node moves along one axis only.
            T.Property("PositionX", [](TNodeObj& O, const TVariantArgs&) { return TVariant(O.FSrc->Out(O.Pos().X)); },
                       [](TNodeObj& O, const TVariantArgs& A) { O.MoveTo(O.FSrc->In(Finite(ArgDouble(A, 0), "PositionX")), O.Pos().Y); });
            T.Property("PositionY", [](TNodeObj& O, const TVariantArgs&) { return TVariant(O.FSrc->Out(O.Pos().Y)); },
                       [](TNodeObj& O, const TVariantArgs& A) { O.MoveTo(O.Pos().X, O.FSrc->In(Finite(ArgDouble(A, 0), "PositionY"))); });
            T.Method("Move", [](TNodeObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 2);
                // An absent or missing argument counts as no movement, so a call with only the
                // second argument given shifts the node in Y alone.
                double DX = HasArg(A, 0) ? O.FSrc->In(Finite(ArgDouble(A, 0), "DeltaX")) : 0.0;
                double DY = HasArg(A, 1) ? O.FSrc->In(Finite(ArgDouble(A, 1), "DeltaY")) : 0.0;
                TPointD P = O.Pos();
                O.MoveTo(P.X + DX, P.Y + DY);
                return TVariant();
            });
            // Positions are zero-based inside and one-based for callers: item 0 reports index 1.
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
        // Pos returns a copy and checks that the node exists, both before Write is called. The
        // target is then turned into an offset: from (10, 20) to (15, 20) is a shift of (5, 0),
        // which MoveNode also applies to the neighbouring control points.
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
                // The count is taken at the time of the call, so the accepted range follows nodes
                // added or removed since this collection was obtained.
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
                // Called only for its check: a segment that is gone fails here instead of yielding
                // a node object with a meaningless position.
                O.Seg();
                return Make<TNodeObj>(O.FApp, O.FSrc, O.FSubPath, O.FItem);
            });
            T.Property("EndNode", [](TSegmentObj& O, const TVariantArgs&) {
                O.Seg();
                const THostSubPath& P = O.ReadSubPath();
                // In a closed sub-path of 4 segments, segment 3 gives 4, which is not below the
                // node count of 4, and wraps to node 0. In an open one there are 5 nodes, so 4
                // stands.
                std::size_t End = O.FItem + 1;
                if (End >= NodeCount(P)) End = 0;  // the closing segment ends at the first node
                return Make<TNodeObj>(O.FApp, O.FSrc, O.FSubPath, End);
            });
            // Registers one control-point coordinate: Start chooses P1 or P2, and X chooses the
            // axis. T is captured by reference only while the table is being built; the stored
            // callbacks copy the flags and the name pointer, so Name has to be a string that lives
            // on, such as a literal.
            auto Control = [&T](const char* Name, bool Start, bool X) {
                T.Property(
                    Name,
                    [Start, X](TSegmentObj& O, const TVariantArgs&) {
                        const THostSegment& S = O.Seg();
                        const TPointD& P = Start ? S.P1 : S.P2;
                        return TVariant(O.FSrc->Out(X ? P.X : P.Y));
                    },
                    [Start, X, Name](TSegmentObj& O, const TVariantArgs& A) {
                        // The argument is converted before the curve is touched, so a value of the
                        // wrong type raises without reaching Write.
                        double V = O.FSrc->In(Finite(ArgDouble(A, 0), Name));
                        // Confirms that the segment exists, which the unchecked index on the next
                        // line depends on.
                        O.Seg();
                        THostSegment& S = O.WriteSubPath().Segments[O.FItem];
                        // A line's control points must stay on its ends; a value stored here would
                        // break that rule and be overwritten by SyncLine at the next node move.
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
    // The reference points into the segment vector, so it must not be kept across an append.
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
            // A sub-path that has only its start point reports 0 segments here, although its Nodes
            // collection reports 1.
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

// The point the next appended segment starts from. For a sub-path just created this is its Start,
// which is how the first segment gets connected.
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
                           // Closing adds a line back to the start only where the ends differ,
                           // compared exactly, so even a tiny gap gets its own segment. For (0,0),
                           // (10,0), (10,10) a line from (10,10) to (0,0) is added: 2 segments
                           // become 3 and the node count stays 3. If the outline already returns
                           // to its start, only the flag changes, and the duplicate end node is no
                           // longer counted.
                           if (Closed && !P.Closed && !P.Segments.empty()) {
                               // Both points are copied, because push_back may reallocate the
                               // vector they come from.
                               TPointD First = P.Segments.front().P0, Last = P.Segments.back().P3;
                               if (First.X != Last.X || First.Y != Last.Y) P.Segments.push_back(LineTo(Last, First));
                           }
                           // Reopening only clears the flag. A closing line added earlier stays,
                           // so its end counts as a separate node again.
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
                // A closed sub-path ends where it starts, so this is the same node as StartNode.
                // For a lone start point the count of 1 also gives node 0.
                return Make<TNodeObj>(O.FApp, O.FSrc, O.FSubPath, P.Closed ? 0 : NodeCount(P) - 1);
            });
            T.Method("AppendLineSegment", [](TSubPathObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 2, 3);
                TPointD E{O.FSrc->In(Finite(ArgDouble(A, 0), "x")), O.FSrc->In(Finite(ArgDouble(A, 1), "y"))};
                O.ReadSubPath();
                THostSubPath& P = O.WriteSubPath();
                // The last segment of a closed sub-path must end at the first node; node counting
                // and MoveNode rely on that, and an appended segment would break it.
                if (P.Closed) Fail("A closed sub-path cannot be extended.");
                // Starting from the current end keeps neighbouring segments joined, as MoveNode
                // expects of the two copies of a node.
                P.Segments.push_back(LineTo(EndOf(P), E));
                return Make<TSegmentObj>(O.FApp, O.FSrc, O.FSubPath, P.Segments.size() - 1);
            });
            T.Method("AppendCurveSegment2", [](TSubPathObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 6, 7);
                double V[6];
                // All six numbers are converted before Write is called, so one bad argument leaves
                // the sub-path without a half-made segment.
                for (int I = 0; I < 6; ++I) V[I] = O.FSrc->In(Finite(ArgDouble(A, static_cast<std::size_t>(I)), "coordinate"));
                O.ReadSubPath();
                THostSubPath& P = O.WriteSubPath();
                if (P.Closed) Fail("A closed sub-path cannot be extended.");
                THostSegment S;
                S.Type = hsgCurve;
                S.P0 = EndOf(P);
                // The end point comes first in the argument list, followed by the two control
                // points. Arguments 30, 0, 10, 5, 20, 5 give a curve ending at (30, 0) with
                // control points (10, 5) and (20, 5).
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
    // Hands out the shared source itself, not a copy of the outline, so whoever takes it works on
    // the same curve as this object.
    const TCurveSourceRef& Source() const { return FSrc; }
    static const TDispatchTable<TCurveObj>& Table() {
        static const TDispatchTable<TCurveObj> T = [] {
            TDispatchTable<TCurveObj> T;
            T.Property("SubPaths", [](TCurveObj& O, const TVariantArgs&) {
                // The result is not needed; if the source can no longer be read, the error comes
                // here and not at the first use of the collection.
                O.FSrc->Read();
                return Make<TSubPathsObj>(O.FApp, O.FSrc);
            });
            T.Property("SubPathCount", [](TCurveObj& O, const TVariantArgs&) { return TVariant(static_cast<int>(O.FSrc->Read().SubPaths.size())); });
            T.Property("NodeCount", [](TCurveObj& O, const TVariantArgs&) { return TVariant(static_cast<int>(CurveNodeCount(O.FSrc->Read()))); });
            T.Property("Closed", [](TCurveObj& O, const TVariantArgs&) {
                const THostCurve& C = O.FSrc->Read();
                // A curve without sub-paths counts as not closed; otherwise a single open sub-path
                // is enough to give false.
                bool All = !C.SubPaths.empty();
                for (const THostSubPath& P : C.SubPaths) All = All && P.Closed;
                return TVariant(All);
            });
            T.Method("CreateSubPath", [](TCurveObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 2, 2);
                // The new sub-path is open and consists of its start point alone, so it has one
                // node and no segments until something is appended through the object returned.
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

}  // namespace

TVariant CurveValue(const THostAppRef& App, TCurveSourceRef Src) { return Make<TCurveObj>(App, std::move(Src)); }

TCurveSourceRef CurveSourceOf(const TDispatchRef& Object) {
    // The cast gives null for an empty reference as well as for an object of another class, so
    // callers must test the result before using it.
    auto* C = dynamic_cast<TCurveObj*>(Object.get());
    return C ? C->Source() : nullptr;
}

}  // namespace tess::hostdispatch
