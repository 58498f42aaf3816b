#include "corel/uCorelGeometry.h"

#include <cmath>
#include <cstdio>

#include "corel/uCorelModels.h"
#include "geometry/uBezierFlatten.h"
#include "geometry/uPolygon.h"
#include "geometry/uPolygonOperations.h"
#include "geometry/uTolerances.h"
#include "support/uText.h"

namespace tess {

namespace {

void CheckCancel(const TNestCancel& Cancel) {
    if (Cancel && Cancel()) throw ENestCancelled(ImportCancelledMessage);
}

TPointD NodePoint(const TVariant& Node, double ScaleToMM) {
    return TPointD{Node.Get("PositionX").AsDouble() * ScaleToMM, Node.Get("PositionY").AsDouble() * ScaleToMM};
}

// Merges consecutive nodes closer than RepeatedNodeToleranceMM before the sub-path is validated: a
// segment between two such nodes (a straight one, or a curve whose controls sit on its ends) goes, and
// the next segment starts where the kept one ends.
std::vector<TCurveSegment> MergeRepeatedNodes(const std::vector<TCurveSegment>& Path) {
    std::vector<TCurveSegment> Out;
    Out.reserve(Path.size());
    for (const TCurveSegment& S : Path) {
        const bool Short = PointDistance(S.P0, S.P3) <= RepeatedNodeToleranceMM;
        const bool Straight = S.Kind == skLine || (PointDistance(S.P0, S.P1) <= RepeatedNodeToleranceMM &&
                                                   PointDistance(S.P3, S.P2) <= RepeatedNodeToleranceMM);
        if (Short && Straight) continue;
        Out.push_back(S);
        if (Out.size() > 1 && PointDistance(Out[Out.size() - 2].P3, Out.back().P0) <= RepeatedNodeToleranceMM)
            Out.back().P0 = Out[Out.size() - 2].P3;
    }
    // The sub-path closes on the node it starts from.
    if (Out.size() > 1 && PointDistance(Out.back().P3, Out.front().P0) <= RepeatedNodeToleranceMM)
        Out.front().P0 = Out.back().P3;
    return Out;
}

}  // namespace

TPolygonRegion ReadShapeRegion(const TVariant& Shape, const TVariant& Application, double ScaleToMM,
                               double Tolerance, bool& LinearContours, const TNestCancel& Cancel, int Depth) {
    CheckCancel(Cancel);
    if (Depth > MaxGroupDepth) throw EGeometryError(GroupDepthMessage);
    TPolygonRegion Result;
    LinearContours = true;

    // The step under way; it names a failed automation call.
    std::string Label;
    try {
        Label = "Shape.Type";
        const int Type = Shape.Get("Type").AsInteger();

        Label = "Shape.Effects.Count";
        if (Shape.Get("Effects").Get("Count").AsInteger() > 0) throw EGeometryError(EffectsMessage);

        if (Type == ShapeTypeGroup) {
            // A member's own steps follow its position in the group.
            Label = "Shape.Shapes";
            const TVariant Members = Shape.Get("Shapes");
            const int Count = Members.Get("Count").AsInteger();
            for (int I = 1; I <= Count; ++I) {
                Label = FormatText("Shapes.Item[%d]", I);
                const TVariant Member = Members.Get("Item", {TVariant(I)});
                bool MemberLinear = true;
                TPolygonRegion MemberRegion =
                    ReadShapeRegion(Member, Application, ScaleToMM, Tolerance, MemberLinear, Cancel, Depth + 1);
                Result = RegionUnion(Result, MemberRegion);
                LinearContours = LinearContours && MemberLinear;
            }
            return Result;
        }

        if (Type != ShapeTypeRectangle && Type != ShapeTypeEllipse && Type != ShapeTypeCurve &&
            Type != ShapeTypePolygon)
            throw EGeometryError(UnsupportedTypeMessage);

        Label = "Shape.DisplayCurve";
        const TVariant Curve = Shape.Get("DisplayCurve");
        if (!IsDispatch(Curve)) throw EGeometryError(NoCurveMessage);
        const TVariant SubPaths = Curve.Get("SubPaths");
        const int N = SubPaths.Get("Count").AsInteger();
        if (N <= 0) throw EGeometryError(EmptyOutlineMessage);

        TPolygonArray Polygons;
        Polygons.reserve(static_cast<std::size_t>(N));
        for (int I = 1; I <= N; ++I) {
            CheckCancel(Cancel);
            Label = FormatText("SubPaths.Item[%d]", I);
            const TVariant SubPath = SubPaths.Get("Item", {TVariant(I)});
            if (!SubPath.Get("Closed").AsBoolean()) throw EGeometryError(OpenSubPathMessage);
            const TVariant Segments = SubPath.Get("Segments");
            const int M = Segments.Get("Count").AsInteger();
            std::vector<TCurveSegment> Path;
            Path.reserve(static_cast<std::size_t>(std::max(M, 0)));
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
                    S.P1 = TPointD{Segment.Get("StartingControlPointX").AsDouble() * ScaleToMM,
                                   Segment.Get("StartingControlPointY").AsDouble() * ScaleToMM};
                    S.P2 = TPointD{Segment.Get("EndingControlPointX").AsDouble() * ScaleToMM,
                                   Segment.Get("EndingControlPointY").AsDouble() * ScaleToMM};
                    LinearContours = false;
                } else {
                    throw EGeometryError(UnsupportedSegmentMessage);
                }
                Path.push_back(S);
            }
            Polygons.push_back(FlattenCurve(MergeRepeatedNodes(Path), Tolerance));
        }

        Label = "Kontur topolojisi";
        const bool Winding = Shape.Get("Style").Get("Fill").Get("WindingFill").AsBoolean();
        Result = UnionPolygons(Polygons, Winding);

        // The flattened outline must lie where the host says the shape is; a mismatch means an outline
        // that is not what the host displays (an unread transformation, a foreign element).
        const TBoundsD B = RegionBounds(Result);
        const double Limit = Tolerance + ShapeBoundsSlackMM;
        bool Agrees = B.Valid;
        if (Agrees) Agrees = std::fabs(B.MinX - Shape.Get("LeftX").AsDouble() * ScaleToMM) <= Limit;
        if (Agrees) Agrees = std::fabs(B.MinY - Shape.Get("BottomY").AsDouble() * ScaleToMM) <= Limit;
        if (Agrees) Agrees = std::fabs(B.MaxX - Shape.Get("RightX").AsDouble() * ScaleToMM) <= Limit;
        if (Agrees) Agrees = std::fabs(B.MaxY - Shape.Get("TopY").AsDouble() * ScaleToMM) <= Limit;
        if (!Agrees) throw EGeometryError(BoundsMismatchMessage);
        return Result;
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
