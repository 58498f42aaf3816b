#include "nesting/uNestLayout.h"

#include <algorithm>
#include <cmath>

#include "geometry/uPolygon.h"

namespace tess {

namespace {

// Proxy of a circle pair: its penetration depth plus a floor, decaying smoothly to the floor's
// scale for circles that keep apart, so that every exactly colliding pair costs more than zero
// and still points the way out.
constexpr double ProxyFloorShare = 0.01;

double CirclePairTerm(double Penetration, double SmallerRadius) {
    const double Floor = ProxyFloorShare * SmallerRadius;
    const double Depth = Penetration >= 0 ? Penetration + Floor : Floor * std::exp(Penetration / Floor);
    return Depth * SmallerRadius;
}

void ShiftInto(const TPolygonRegion& Source, const TPointD& Shift, TPolygonRegion& Target) {
    Target.Contours.resize(Source.Contours.size());
    for (std::size_t I = 0; I < Source.Contours.size(); ++I) {
        const TPolygonContour& S = Source.Contours[I];
        TPolygonContour& T = Target.Contours[I];
        T.ParentIndex = S.ParentIndex;
        T.Depth = S.Depth;
        T.IsHole = S.IsHole;
        T.Polygon.Closed = S.Polygon.Closed;
        T.Polygon.Points.resize(S.Polygon.Points.size());
        for (std::size_t K = 0; K < S.Polygon.Points.size(); ++K) {
            T.Polygon.Points[K].X = S.Polygon.Points[K].X + Shift.X;
            T.Polygon.Points[K].Y = S.Polygon.Points[K].Y + Shift.Y;
        }
    }
}

}  // namespace

TNestLayout::TNestLayout(const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                         const TNestShapeCache& Shapes, int Axis)
    : FParts(Parts), FSettings(Settings), FShapes(Shapes), FAxis(Axis) {
    FMargin.resize(Parts.size());
    FBorder.resize(Parts.size());
    for (std::size_t I = 0; I < Parts.size(); ++I) {
        FMargin[I] = Settings.PartTolerance(Parts[I], Settings.Clearance);
        FBorder[I] = RequiredBorderDistance(Settings, Parts[I]);
    }
    FLimit = Axis == 0 ? Settings.SheetWidth : Settings.SheetHeight;
}

TLayoutItem TNestLayout::MakeItem(int Part, int AngleIndex, const TPointD& Position) const {
    const TBoundsD& B = FShapes.Shape(Part, AngleIndex).Box;
    TLayoutItem Item;
    Item.Part = Part;
    Item.AngleIndex = AngleIndex;
    Item.Position = Position;
    Item.Box = TBoundsD{Position.X, Position.Y, Position.X + (B.MaxX - B.MinX), Position.Y + (B.MaxY - B.MinY), true};
    return Item;
}

TBoundsD TNestLayout::PositionRange(int Part, int AngleIndex) const {
    const TBoundsD& B = FShapes.Shape(Part, AngleIndex).Box;
    const double D = FBorder[static_cast<std::size_t>(Part)];
    TBoundsD R{D, D, FSettings.SheetWidth - D - (B.MaxX - B.MinX), FSettings.SheetHeight - D - (B.MaxY - B.MinY), true};
    const double Cap = FLimit - (FAxis == 0 ? B.MaxX - B.MinX : B.MaxY - B.MinY);
    if (FAxis == 0)
        R.MaxX = std::min(R.MaxX, Cap);
    else
        R.MaxY = std::min(R.MaxY, Cap);
    return R;
}

bool TNestLayout::Inside(const TLayoutItem& Item) const {
    const TBoundsD R = PositionRange(Item.Part, Item.AngleIndex);
    return Item.Position.X >= R.MinX && Item.Position.X <= R.MaxX && Item.Position.Y >= R.MinY &&
           Item.Position.Y <= R.MaxY;
}

double TNestLayout::Spacing(int PartA, int PartB) const {
    // The slack also keeps parts that would merely touch at spacing 0 apart: the exact test counts
    // touching as colliding.
    return FSettings.Clearance + FMargin[static_cast<std::size_t>(PartA)] + FMargin[static_cast<std::size_t>(PartB)] +
           PlacementGapSlackMM;
}

bool TNestLayout::Apart(const TLayoutItem& A, const TLayoutItem& B) const {
    const double D = Spacing(A.Part, B.Part);
    return B.Box.MinX > A.Box.MaxX + D || A.Box.MinX > B.Box.MaxX + D || B.Box.MinY > A.Box.MaxY + D ||
           A.Box.MinY > B.Box.MaxY + D;
}

bool TNestLayout::Collide(const TLayoutItem& A, const TLayoutItem& B, TPolygonRegion& Scratch) const {
    if (Apart(A, B)) return false;
    const TNestShape& SA = FShapes.Shape(A.Part, A.AngleIndex);
    const TNestShape& SB = FShapes.Shape(B.Part, B.AngleIndex);
    // The outline with fewer edges is the probe; the other answers through its index.
    const bool ProbeB = SB.EdgeCount <= SA.EdgeCount;
    const TNestShape& Fixed = ProbeB ? SA : SB;
    const TNestShape& Probe = ProbeB ? SB : SA;
    const TLayoutItem& FI = ProbeB ? A : B;
    const TLayoutItem& PI = ProbeB ? B : A;
    // Local frames: translation = position - box corner.
    const TPointD Shift = PointD((PI.Position.X - Probe.Box.MinX) - (FI.Position.X - Fixed.Box.MinX),
                                 (PI.Position.Y - Probe.Box.MinY) - (FI.Position.Y - Fixed.Box.MinY));
    ShiftInto(Probe.Collision, Shift, Scratch);
    return Fixed.Index->Collides(Scratch, Spacing(A.Part, B.Part), false);
}

double TNestLayout::OverlapProxy(const TLayoutItem& A, const TLayoutItem& B) const {
    const TNestShape& SA = FShapes.Shape(A.Part, A.AngleIndex);
    const TNestShape& SB = FShapes.Shape(B.Part, B.AngleIndex);
    const double TAX = A.Position.X - SA.Box.MinX, TAY = A.Position.Y - SA.Box.MinY;
    const double TBX = B.Position.X - SB.Box.MinX, TBY = B.Position.Y - SB.Box.MinY;
    const double Space = Spacing(A.Part, B.Part);
    double Sum = 0.0;
    for (const TCircle& CA : SA.Circles)
        for (const TCircle& CB : SB.Circles) {
            const double D = std::hypot(CA.C.X + TAX - CB.C.X - TBX, CA.C.Y + TAY - CB.C.Y - TBY);
            Sum += CirclePairTerm(CA.R + CB.R + Space - D, std::min(CA.R, CB.R));
        }
    // Every colliding pair costs at least this much, however shallow its contact: otherwise a pair
    // that barely touches would look free and never be pushed apart.
    const double Floor = SA.Circles.empty() || SB.Circles.empty()
                             ? GeometryAreaTolerance
                             : ProxyFloorShare * SA.Circles.front().R * SB.Circles.front().R;
    return std::max(Sum, 0.0) + std::max(Floor, GeometryAreaTolerance);
}

double TNestLayout::UsedLength() const {
    double L = 0.0;
    for (const TLayoutItem& I : FItems) L = std::max(L, BoxHi(I.Box, FAxis));
    return L;
}

double TNestLayout::PlacedArea() const {
    double A = 0.0;
    for (const TLayoutItem& I : FItems) A += FShapes.Area(I.Part);
    return A;
}

TNestResult TNestLayout::ToResult(const std::vector<int>& Unplaced) const {
    TNestResult R;
    R.Settings = FSettings;
    R.TotalCount = static_cast<int>(FParts.size());
    double Area = 0.0;
    for (const TLayoutItem& I : FItems) {
        const TNestShape& S = FShapes.Shape(I.Part, I.AngleIndex);
        TNestPlacement P;
        P.PartIndex = I.Part;
        P.SheetIndex = 0;
        P.Angle = S.Angle;
        P.Translation = PointD(I.Position.X - S.Box.MinX, I.Position.Y - S.Box.MinY);
        P.Geometry = S.Geometry;
        ShiftInto(S.Geometry, P.Translation, P.Geometry);
        ShiftInto(S.Collision, P.Translation, P.CollisionGeometry);
        Area += RegionArea(P.Geometry);
        R.Placements.push_back(std::move(P));
    }
    R.Unplaced = Unplaced;
    R.SheetCount = R.Placements.empty() ? 0 : 1;
    R.UsagePercent = 100.0 * Area / (FSettings.SheetWidth * FSettings.SheetHeight);
    return R;
}

bool TNestLayout::FromResult(const TNestResult& Result) {
    FItems.clear();
    for (const TNestPlacement& P : Result.Placements) {
        const double K = P.Angle / FSettings.RotationStep;
        const int AngleIndex = static_cast<int>(std::lround(K));
        if (std::fabs(K - AngleIndex) > 1e-9 || AngleIndex < 0 || AngleIndex >= FShapes.AngleCount()) return false;
        const TNestShape& S = FShapes.Shape(P.PartIndex, AngleIndex);
        FItems.push_back(
            MakeItem(P.PartIndex, AngleIndex, PointD(P.Translation.X + S.Box.MinX, P.Translation.Y + S.Box.MinY)));
    }
    return true;
}

}  // namespace tess
