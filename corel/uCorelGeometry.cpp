#include "corel/uCorelGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "corel/uCorelModels.h"
#include "geometry/uBezierFlatten.h"
#include "geometry/uContourRepair.h"
#include "geometry/uPolygonValidation.h"
#include "geometry/uPolygon.h"
#include "geometry/uPolygonOperations.h"
#include "geometry/uTolerances.h"
#include "support/uText.h"

namespace tess {

namespace {

// An empty Cancel is allowed and means the reading cannot be interrupted. The handlers in this
// code catch EComError only, so the cancellation leaves every group level unlabelled.
void CheckCancel(const TNestCancel& Cancel) {
    if (Cancel && Cancel()) throw ENestCancelled(ImportCancelledMessage);
}

// Scaling happens at the moment of reading, so every later distance and tolerance is in
// millimetres: with 25.4 mm per unit, a PositionX of 2 becomes 50.8.
TPointD NodePoint(const TVariant& Node, double ScaleToMM) {
    return TPointD{Node.Get("PositionX").AsDouble() * ScaleToMM, Node.Get("PositionY").AsDouble() * ScaleToMM};
}

// Merges consecutive nodes closer than RepeatedNodeToleranceMM before the sub-path is validated: a
// segment between two such nodes (a straight one, or a curve whose controls sit on its ends) goes, and
// the next segment starts where the kept one ends.
std::vector<TCurveSegment> MergeRepeatedNodes(const std::vector<TCurveSegment>& Path) {
    // For (0,0)-(10,0), (10,0)-(10,0), (10,0)-(10,5) the middle segment is dropped and two remain.
    // Dropping may open a tiny gap between neighbours, which is closed by moving the later start
    // point.
    std::vector<TCurveSegment> Out;
    Out.reserve(Path.size());
    for (const TCurveSegment& S : Path) {
        // A short chord alone is not enough to drop a segment: a cubic may leave a node and return
        // to it, enclosing a real loop. It goes only if its control points sit on its ends too.
        const bool Short = PointDistance(S.P0, S.P3) <= RepeatedNodeToleranceMM;
        const bool Straight = S.Kind == skLine || (PointDistance(S.P0, S.P1) <= RepeatedNodeToleranceMM &&
                                                   PointDistance(S.P3, S.P2) <= RepeatedNodeToleranceMM);
        if (Short && Straight) continue;
        Out.push_back(S);
        // The comparison is with the last kept segment, so a run of several dropped ones is
        // bridged as well. A gap wider than the tolerance is left as it is.
        if (Out.size() > 1 && PointDistance(Out[Out.size() - 2].P3, Out.back().P0) <= RepeatedNodeToleranceMM)
            Out.back().P0 = Out[Out.size() - 2].P3;
    }
    // The sub-path closes on the node it starts from.
    if (Out.size() > 1 && PointDistance(Out.back().P3, Out.front().P0) <= RepeatedNodeToleranceMM)
        Out.front().P0 = Out.back().P3;
    // Empty when every segment was dropped, as for a sub-path collapsed to one node; both callers
    // skip such a result before flattening.
    return Out;
}

}  // namespace

namespace {

bool IsOutlineType(int Type) {
    return Type == ShapeTypeRectangle || Type == ShapeTypeEllipse || Type == ShapeTypeCurve || Type == ShapeTypePolygon;
}

// The sub-paths of an outline shape as segments in millimetres, with their closed flags. Label names
// the step under way for a failed automation call.
struct TReadSubPath {
    std::vector<TCurveSegment> Segments;
    bool Closed = false;
};

// Linear is only ever cleared here, so one flag can be passed through many shapes and ends false
// if any of them had a curve. Label is the caller's own string: after a return or a throw it still
// names the last step begun.
std::vector<TReadSubPath> ReadSubPaths(const TVariant& Shape, double ScaleToMM, bool& Linear, const TNestCancel& Cancel,
                                       std::string& Label) {
    Label = "Shape.DisplayCurve";
    const TVariant Curve = Shape.Get("DisplayCurve");
    if (!IsDispatch(Curve)) throw EGeometryError(NoCurveMessage);
    const TVariant SubPaths = Curve.Get("SubPaths");
    const int N = SubPaths.Get("Count").AsInteger();
    // The count is checked before the cast below, since a negative number turned into std::size_t
    // would ask for an enormous reservation.
    if (N <= 0) throw EGeometryError(EmptyOutlineMessage);
    std::vector<TReadSubPath> Out;
    Out.reserve(static_cast<std::size_t>(N));
    // The host's collections count from 1, here and in every other Item loop.
    for (int I = 1; I <= N; ++I) {
        CheckCancel(Cancel);
        Label = FormatText("SubPaths.Item[%d]", I);
        const TVariant SubPath = SubPaths.Get("Item", {TVariant(I)});
        TReadSubPath Sub;
        Sub.Closed = SubPath.Get("Closed").AsBoolean();
        const TVariant Segments = SubPath.Get("Segments");
        const int M = Segments.Get("Count").AsInteger();
        // A negative count is clamped for the same reason; the loop then does not run and the
        // sub-path is returned without segments but with its closed flag.
        Sub.Segments.reserve(static_cast<std::size_t>(std::max(M, 0)));
        for (int J = 1; J <= M; ++J) {
            Label = FormatText("Segment %d/%d", I, J);
            const TVariant Segment = Segments.Get("Item", {TVariant(J)});
            TCurveSegment S;
            S.P0 = NodePoint(Segment.Get("StartNode"), ScaleToMM);
            S.P3 = NodePoint(Segment.Get("EndNode"), ScaleToMM);
            const int SegmentType = Segment.Get("Type").AsInteger();
            if (SegmentType == SegmentTypeLine) {
                S.Kind = skLine;
            } else if (SegmentType == SegmentTypeCubic) {
                S.Kind = skCubic;
                // The control points are properties of the segment itself, while the ends come
                // from its nodes. All four points need the same scale, or the curve would be
                // distorted.
                S.P1 = TPointD{Segment.Get("StartingControlPointX").AsDouble() * ScaleToMM,
                               Segment.Get("StartingControlPointY").AsDouble() * ScaleToMM};
                S.P2 = TPointD{Segment.Get("EndingControlPointX").AsDouble() * ScaleToMM,
                               Segment.Get("EndingControlPointY").AsDouble() * ScaleToMM};
                Linear = false;
            } else {
                // Refused rather than skipped, because a missing segment would silently be
                // replaced by a straight join between its neighbours.
                throw EGeometryError(UnsupportedSegmentMessage);
            }
            Sub.Segments.push_back(S);
        }
        Out.push_back(std::move(Sub));
    }
    return Out;
}

std::string MillimetreText(double V) { return FormatText("%.3f", V); }

// An open path whose points lie on one straight line (a <line>, a single segment): a fill paints
// nothing there, only its stroke is drawn.
bool IsStraightOpenPath(const TPolygonD& Path) {
    // Closed paths are excluded even if they are flat, and an empty path gives false.
    if (Path.Closed || Path.Points.empty()) return false;
    // B becomes the point farthest from A, not the last one, so a path that doubles back is
    // measured over its whole extent: (0,0), (10,0), (4,0) gives B = (10,0).
    const TPointD& A = Path.Points.front();
    TPointD B = A;
    for (const TPointD& P : Path.Points)
        if (PointDistance(A, P) > PointDistance(A, B)) B = P;
    // Cross divided by the length is the distance of P from the line AB: for A (0,0), B (10,0), P
    // (4,0.5) it is 5 / 10 = 0.5. When all points coincide the length is 0, the division is
    // skipped and the path counts as straight.
    const double Length = PointDistance(A, B);
    for (const TPointD& P : Path.Points)
        if (Length > 0 && std::fabs(Cross(A, B, P)) / Length > GeometryEpsilon) return false;
    return true;
}

}  // namespace

TPolygonRegion ReadShapeRegion(const TVariant& Shape, const TVariant& Application, const TShapeReadOptions& Options,
                               TShapeReadReport& Report, const TNestCancel& Cancel, int Depth) {
    CheckCancel(Cancel);
    if (Depth > MaxGroupDepth) throw EGeometryError(GroupDepthMessage);
    TPolygonRegion Result;
    const double ScaleToMM = Options.ScaleToMM;
    const double Tolerance = Options.Tolerance;

    // The step under way; it names a failed automation call.
    std::string Label;
    try {
        Label = "Shape.Type";
        const int Type = Shape.Get("Type").AsInteger();
        // Texts and pictures in a group have no outline; they travel with the group.
        if (Depth > 0 && Type != ShapeTypeGroup && !IsOutlineType(Type)) return Result;

        Label = "Shape.Effects.Count";
        if (Shape.Get("Effects").Get("Count").AsInteger() > 0) throw EGeometryError(EffectsMessage);

        if (Type == ShapeTypeGroup) {
            // A member's own steps follow its position in the group.
            Label = "Shape.Shapes";
            const TVariant Members = Shape.Get("Shapes");
            const int Count = Members.Get("Count").AsInteger();
            std::vector<TPolygonRegion> MemberRegions;
            for (int I = 1; I <= Count; ++I) {
                Label = FormatText("Shapes.Item[%d]", I);
                const TVariant Member = Members.Get("Item", {TVariant(I)});
                MemberRegions.push_back(ReadShapeRegion(Member, Application, Options, Report, Cancel, Depth + 1));
            }
            // One union of all the members: a group of a hundred shapes is not united a hundred times.
            return RegionUnionAll(MemberRegions);
        }

        if (!IsOutlineType(Type)) throw EGeometryError(UnsupportedTypeMessage);

        const std::vector<TReadSubPath> SubPaths = ReadSubPaths(Shape, ScaleToMM, Report.LinearContours, Cancel, Label);
        Label = ContourTopologyStep;
        TPolygonArray Polygons;
        Polygons.reserve(SubPaths.size());
        bool Crossing = false;
        int Repairs = 0;
        // Every outline is flattened and counted before any is validated: a shape of too many points
        // is refused at once.
        std::vector<TPolygonD> Raws;
        for (const TReadSubPath& Sub : SubPaths) {
            if (!Sub.Closed) throw EGeometryError(OpenSubPathMessage);
            const std::vector<TCurveSegment> Merged = MergeRepeatedNodes(Sub.Segments);
            if (Merged.empty()) continue;
            Raws.push_back(FlattenPath(Merged, Tolerance, true));
            Report.Points += Raws.back().Points.size();
            if (Report.Points > Options.MaxPoints)
                throw EGeometryError(FormatText(ShapePointsFormat, Options.MaxPointsNamed));
        }
        for (const TPolygonD& Raw : Raws) {
            try {
                Polygons.push_back(ValidateContour(Raw));
                continue;
            } catch (const EGeometryError&) {
            }
            // Below the tolerances: merged nodes, spikes, small loops.
            const TContourRepair Repair = RepairContour(Raw, std::max(Options.JoinTolerance, RepeatedNodeToleranceMM), Tolerance);
            try {
                Polygons.push_back(ValidateContour(Repair.Contour));
                Repairs += std::max(Repair.Removed, 1);
                continue;
            } catch (const EGeometryError& E) {
                if (!Options.TakeFillRuleRegion) {
                    TPointD Where;
                    if (FindSelfCrossing(Repair.Contour, Where))
                        throw EGeometryError(FormatText(SelfCrossingAtFormat, MillimetreText(Where.X).c_str(),
                                                        MillimetreText(Where.Y).c_str()));
                    throw;
                }
            }
            Crossing = true;
            Polygons.push_back(Repair.Contour);
        }
        const bool Winding = Shape.Get("Style").Get("Fill").Get("WindingFill").AsBoolean();
        Result = Crossing ? FillRuleRegion(Polygons, Winding) : UnionPolygons(Polygons, Winding);
        Report.Repairs += Repairs;
        Report.FillRuleTaken = Report.FillRuleTaken || Crossing;

        // The flattened outline must lie where the host says the shape is; a mismatch means an outline
        // that is not what the host displays (an unread transformation, a foreign element). A repaired
        // outline may have lost a spike that reached the box.
        const TBoundsD B = RegionBounds(Result);
        const double Limit = Tolerance + ShapeBoundsSlackMM;
        bool Agrees = B.Valid;
        if (Agrees && Repairs == 0 && !Crossing) {
            Agrees = std::fabs(B.MinX - Shape.Get("LeftX").AsDouble() * ScaleToMM) <= Limit &&
                     std::fabs(B.MinY - Shape.Get("BottomY").AsDouble() * ScaleToMM) <= Limit &&
                     std::fabs(B.MaxX - Shape.Get("RightX").AsDouble() * ScaleToMM) <= Limit &&
                     std::fabs(B.MaxY - Shape.Get("TopY").AsDouble() * ScaleToMM) <= Limit;
        }
        if (!Agrees) throw EGeometryError(BoundsMismatchMessage);
        return Result;
    } catch (const EComError& E) {
        throw E.WithLabel(Label);
    }
}

TPolygonRegion ReadShapeRegion(const TVariant& Shape, const TVariant& Application, double ScaleToMM,
                               double Tolerance, bool& LinearContours, const TNestCancel& Cancel, int Depth) {
    // JoinTolerance stays 0 and TakeFillRuleRegion false, so repairs use RepeatedNodeToleranceMM
    // and a lasting self-crossing is refused.
    TShapeReadOptions Options;
    Options.ScaleToMM = ScaleToMM;
    Options.Tolerance = Tolerance;
    TShapeReadReport Report;
    TPolygonRegion R = ReadShapeRegion(Shape, Application, Options, Report, Cancel, Depth);
    // Reached only on success; after an exception the caller's flag keeps its former value.
    LinearContours = Report.LinearContours;
    return R;
}

// Leaves are appended as they are found, so an exception can leave Out with the elements read
// before it.
void ReadShapeLeaves(const TVariant& Shape, const TVariant& Application, double ScaleToMM, double Tolerance,
                     const TNestCancel& Cancel, int Depth, std::vector<TShapeLeaf>& Out) {
    CheckCancel(Cancel);
    if (Depth > MaxGroupDepth) throw EGeometryError(GroupDepthMessage);
    std::string Label;
    try {
        Label = "Shape.Type";
        TShapeLeaf Leaf;
        Leaf.Shape = Shape;
        Leaf.Type = Shape.Get("Type").AsInteger();
        // A group adds no leaf of its own, only its members.
        if (Leaf.Type == ShapeTypeGroup) {
            Label = "Shape.Shapes";
            const TVariant Members = Shape.Get("Shapes");
            const int Count = Members.Get("Count").AsInteger();
            for (int I = 1; I <= Count; ++I) {
                Label = FormatText("Shapes.Item[%d]", I);
                ReadShapeLeaves(Members.Get("Item", {TVariant(I)}), Application, ScaleToMM, Tolerance, Cancel, Depth + 1,
                                Out);
            }
            return;
        }
        Label = "Shape.LeftX";
        // Read for every kind of element, since a text has no paths and its box is all that tells
        // where it stands.
        Leaf.Box = TBoundsD{Shape.Get("LeftX").AsDouble() * ScaleToMM, Shape.Get("BottomY").AsDouble() * ScaleToMM,
                            Shape.Get("RightX").AsDouble() * ScaleToMM, Shape.Get("TopY").AsDouble() * ScaleToMM, true};
        if (IsOutlineType(Leaf.Type)) {
            Label = "Shape.Effects.Count";
            if (Shape.Get("Effects").Get("Count").AsInteger() > 0) throw EGeometryError(EffectsMessage);
            Label = "Shape.Fill.Type";
            // Fill type 0 is taken as unfilled and every other code as filled.
            Leaf.Filled = Shape.Get("Fill").Get("Type").AsInteger() != 0;
            for (const TReadSubPath& Sub : ReadSubPaths(Shape, ScaleToMM, Leaf.Linear, Cancel, Label)) {
                std::vector<TCurveSegment> Segments = Sub.Segments;
                // Open paths are left unmerged: merging would pull the first start onto a nearby
                // last end and so lose the true ends.
                if (Sub.Closed) Segments = MergeRepeatedNodes(Segments);
                if (Segments.empty()) continue;
                Leaf.Paths.push_back(FlattenPath(Segments, Tolerance, Sub.Closed));
            }
            // Lines that enclose nothing are drawn by their stroke whatever their fill says (SVG's
            // default fill is black, and a <line> written without fill="none" is a line).
            if (Leaf.Filled && !Leaf.Paths.empty() && std::all_of(Leaf.Paths.begin(), Leaf.Paths.end(), IsStraightOpenPath))
                Leaf.Filled = false;
        }
        Out.push_back(std::move(Leaf));
    } catch (const EComError& E) {
        throw E.WithLabel(Label);
    }
}

TPolygonRegion ReadShapeRegion(const TVariant& Shape, const TVariant& Application, double ScaleToMM,
                               double Tolerance, const TNestCancel& Cancel, int Depth) {
    bool LinearContours = true;
    return ReadShapeRegion(Shape, Application, ScaleToMM, Tolerance, LinearContours, Cancel, Depth);
}

}  // namespace tess
