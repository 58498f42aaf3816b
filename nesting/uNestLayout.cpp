#include "nesting/uNestLayout.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "geometry/uPolygon.h"
#include "geometry/uTolerances.h"
#include "nesting/uNestRules.h"

namespace tess {

namespace {

// Proxy of a circle pair: its penetration depth plus a floor (a share of the smaller radius). For
// circles that keep apart the floor decays as Floor^2 / (Floor + gap), reaching 0 at
// ProxyDecayCutoff floors: a colliding pair whose circles do not meet (corners, thin arms) still
// costs less the further its circles keep apart, so a shallow overlap points the way out. A
// decay within a few floors left such overlaps on a plateau that the separator could not leave.
constexpr double ProxyFloorShare = 0.01;
constexpr double ProxyDecayCutoff = 300.0;
// Relative margin on the distance beyond which a circle pair's term is certainly 0.
constexpr double CutoffMargin = 1.0 + 1e-6;
// Two circles prove an overlap of positive area once they overlap by more than this (mm).
constexpr double CircleProofMarginMM = GeometryEpsilon;
// A vertex this far inside the other outline's material proves an overlap of positive area that
// the area test, working to 1e-8 mm, finds as well (mm).
constexpr double VertexProofDepthMM = 1e-4;
// Remembered contact verdicts per layout before the memory is cleared.
constexpr std::size_t MaxRememberedContacts = 200000;
constexpr double ContactKeyStepMM = 1e-9;
// Relative margin on the sum of circle terms past which a proxy certainly reaches its limit.
constexpr double TruncationMargin = 1.0 + RelativeEpsilon;

// Written without branches (both sides are computed, one is kept) so that the proxy's inner loop
// vectorises; the division's value on the side not taken is never used.
double CirclePairTerm(double Penetration, double SmallerRadius) {
    const double Floor = ProxyFloorShare * SmallerRadius;
    // The decay's value at the cut-off, taken off everywhere so the term falls to 0 there without
    // a step; the term and its slope are continuous at contact.
    const double Tail = Floor / (1.0 + ProxyDecayCutoff);
    const double Inside = (Penetration + Floor - Tail) * SmallerRadius;
    const double Decayed = (Floor * Floor / (Floor - Penetration) - Tail) * SmallerRadius;
    const double Apart = Penetration <= -ProxyDecayCutoff * Floor ? 0.0 : Decayed;
    return Penetration >= 0 ? Inside : Apart;
}

// One row of the proxy: the squared distances and terms of the circle (AX, AY, AR) against every
// circle of the other part (centres shifted by TBX, TBY). It is the measure's hot loop, so on x86-64
// it is built twice, for AVX2 and for the baseline, and the loader picks the one the processor
// runs; both do the same operations in the same order (no fused multiply-add), so their answers
// agree to the last bit. Not under ThreadSanitizer: the loader runs the choosing function before
// that runtime is up, and its instrumented entry crashes the program.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void RowTerms(double AX, double AY, double AR, const double* BX, const double* BY, const double* BR, std::size_t Count,
              double TBX, double TBY, double Space, double* D2, double* Terms) {
    for (std::size_t K = 0; K < Count; ++K) {
        const double DX = AX - BX[K] - TBX;
        const double DY = AY - BY[K] - TBY;
        D2[K] = DX * DX + DY * DY;
        const double Smaller = std::min(AR, BR[K]);
        // Most pairs of circles lie well beyond the distance at which their term decays to 0;
        // their term is dropped. The margin keeps the test on the safe side of rounding.
        const double Cutoff = (AR + BR[K] + Space + ProxyDecayCutoff * ProxyFloorShare * Smaller) * CutoffMargin;
        const double Term = CirclePairTerm(AR + BR[K] + Space - std::sqrt(D2[K]), Smaller);
        Terms[K] = D2[K] > Cutoff * Cutoff ? 0.0 : Term;
    }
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
    : FParts(Parts), FSettings(Settings), FShapes(Shapes), FAxis(Axis), FContacts(MaxRememberedContacts) {
    FMargin.resize(Parts.size());
    FBorder.resize(Parts.size());
    for (std::size_t I = 0; I < Parts.size(); ++I) {
        FMargin[I] = PartSpacingMargin(Settings, Parts[I]);
        FBorder[I] = RequiredBorderDistance(Settings, Parts[I]);
    }
    FLimit = Axis == 0 ? Settings.SheetWidth : Settings.SheetHeight;
    double MaxMargin = 0.0;
    for (double M : FMargin) MaxMargin = std::max(MaxMargin, M);
    FMaxSpacing =
        RequiredPartSpacing(TPartSpacingInput{Settings.Clearance, MaxMargin, MaxMargin}, TSpacingPolicy::LayoutSlack);
    FGrid.Setup(Settings.SheetWidth, Settings.SheetHeight, Shapes.TypicalSide());
}

void TNestLayout::Add(const TLayoutItem& Item) {
    FItems.push_back(Item);
    FGrid.Insert(Count() - 1, Item.Box);
}

void TNestLayout::Set(int I, const TLayoutItem& Item) {
    TLayoutItem& Old = FItems[static_cast<std::size_t>(I)];
    FGrid.Remove(I, Old.Box);
    Old = Item;
    FGrid.Insert(I, Item.Box);
}

void TNestLayout::RemoveLast() {
    FGrid.Remove(Count() - 1, FItems.back().Box);
    FItems.pop_back();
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
    return R.Contains(Item.Position);
}

double TNestLayout::Spacing(int PartA, int PartB) const {
    return RequiredPartSpacing(TPartSpacingInput{FSettings.Clearance, FMargin[static_cast<std::size_t>(PartA)],
                                                 FMargin[static_cast<std::size_t>(PartB)]},
                               TSpacingPolicy::LayoutSlack);
}

bool TNestLayout::Apart(const TLayoutItem& A, const TLayoutItem& B) const {
    return BoundsApart(A.Box, B.Box, Spacing(A.Part, B.Part));
}

bool TNestLayout::Collide(const TLayoutItem& A, const TLayoutItem& B, TPolygonRegion& Scratch) const {
    return Measure(A, B, Scratch, false) > 0;
}

double TNestLayout::Overlap(const TLayoutItem& A, const TLayoutItem& B, TPolygonRegion& Scratch, double Limit) const {
    return Measure(A, B, Scratch, true, Limit);
}

double TNestLayout::Measure(const TLayoutItem& A, const TLayoutItem& B, TPolygonRegion& Scratch, bool WithProxy,
                            double Limit) const {
    if (Apart(A, B)) return 0.0;
    const TNestShape& SA = FShapes.Shape(A.Part, A.AngleIndex);
    const TNestShape& SB = FShapes.Shape(B.Part, B.AngleIndex);
    // The outline with fewer edges is the probe; the other answers through its index.
    const bool ProbeB = SB.EdgeCount <= SA.EdgeCount;
    const TNestShape& Fixed = ProbeB ? SA : SB;
    const TNestShape& Probe = ProbeB ? SB : SA;
    const TLayoutItem& FI = ProbeB ? A : B;
    const TLayoutItem& PI = ProbeB ? B : A;
    // Local frames: translation = position - box corner.
    const TPointD Shift = MakePointD((PI.Position.X - Probe.Box.MinX) - (FI.Position.X - Fixed.Box.MinX),
                                 (PI.Position.Y - Probe.Box.MinY) - (FI.Position.Y - Fixed.Box.MinY));
    ShiftInto(Probe.Collision, Shift, Scratch);
    const double Space = Spacing(A.Part, B.Part);
    // The proxy, once the overlap test below has measured it on its way.
    double Proxy = 0.0;
    bool Measured = false;
    // At spacing 0 parts may touch; only an overlap of positive area collides. Circles that
    // overlap prove one; the proxy's pass over the circle pairs looks for such a pair as well.
    auto ZeroSpacingOverlap = [&]() {
        bool Proof = false;
        if (WithProxy) {
            Proxy = CircleProxy(A, B, &Proof, Limit);
            Measured = true;
        } else {
            Proof = CirclesOverlap(A, B);
        }
        if (Proof) return true;
        // A vertex of either outline well inside the other's material proves an overlap as the
        // circles do, without the area test.
        if (Fixed.Index->HasVertexDeepInside(Probe.Collision, Shift, VertexProofDepthMM) ||
            Probe.Index->HasVertexDeepInside(Fixed.Collision, MakePointD(-Shift.X, -Shift.Y), VertexProofDepthMM))
            return true;
        // Otherwise the area test decides, remembered per relative position because the same
        // touching pairs come back in every layout derived from an audited one. Keyed on the offset
        // rounded to ContactKeyStepMM: layouts moved as a whole differ from their audited origin only
        // in the last bits. A verdict taken over from such a neighbour only steers; the audit still
        // judges every layout the search keeps.
        const TContactVerdicts::TKey Key{FI.Part, FI.AngleIndex, PI.Part, PI.AngleIndex,
                                         std::round(Shift.X / ContactKeyStepMM),
                                         std::round(Shift.Y / ContactKeyStepMM)};
        const int Known = FContacts.Find(Key);
        if (Known >= 0) return Known > 0;
        const bool Overlaps = RegionsOverlap(Fixed.Collision, Scratch);
        FContacts.Store(Key, Overlaps);
        return Overlaps;
    };
    if (!PartsCollide(TCollisionPair{Fixed.Collision, Fixed.Index.get(), Scratch, Space}, TCollisionJudge::Screened,
                      ZeroSpacingOverlap))
        return 0.0;
    // Without the proxy any positive answer will do.
    constexpr double Colliding = 1.0;
    if (!WithProxy) return Colliding;
    return Measured ? Proxy : CircleProxy(A, B, nullptr, Limit);
}

bool TNestLayout::CirclesOverlap(const TLayoutItem& A, const TLayoutItem& B) const {
    const TNestShape& SA = FShapes.Shape(A.Part, A.AngleIndex);
    const TNestShape& SB = FShapes.Shape(B.Part, B.AngleIndex);
    const double DX = (A.Position.X - SA.Box.MinX) - (B.Position.X - SB.Box.MinX);
    const double DY = (A.Position.Y - SA.Box.MinY) - (B.Position.Y - SB.Box.MinY);
    for (std::size_t I = 0; I < SA.CircleR.size(); ++I) {
        const double AX = SA.CircleX[I], AY = SA.CircleY[I], AR = SA.CircleR[I];
        // A circle of A beyond the reach of all of B's circles overlaps none of them.
        const double RX = AX + DX - SB.CirclesCenter.X, RY = AY + DY - SB.CirclesCenter.Y;
        const double RowReach = (AR + SB.CirclesReach) * CutoffMargin;
        if (RX * RX + RY * RY > RowReach * RowReach) continue;
        for (std::size_t K = 0; K < SB.CircleR.size(); ++K) {
            const double EX = AX + DX - SB.CircleX[K];
            const double EY = AY + DY - SB.CircleY[K];
            const double Reach = AR + SB.CircleR[K] - CircleProofMarginMM;
            if (Reach > 0 && EX * EX + EY * EY < Reach * Reach) return true;
        }
    }
    return false;
}

double TNestLayout::OverlapProxy(const TLayoutItem& A, const TLayoutItem& B) const {
    return CircleProxy(A, B, nullptr);
}

double TNestLayout::CircleProxy(const TLayoutItem& A, const TLayoutItem& B, bool* Proof, double Limit) const {
    const TNestShape& SA = FShapes.Shape(A.Part, A.AngleIndex);
    const TNestShape& SB = FShapes.Shape(B.Part, B.AngleIndex);
    // Every colliding pair costs at least this much, however shallow its contact: otherwise a pair
    // that barely touches would look free and never be pushed apart.
    const double Floor = SA.CircleR.empty() || SB.CircleR.empty()
                             ? GeometryAreaToleranceMM2
                             : std::max(ProxyFloorShare * SA.CircleR.front() * SB.CircleR.front(), GeometryAreaToleranceMM2);
    // The root of the sum, scaled by the root of the geometric mean of the two areas: shallow
    // overlaps weigh more against deep ones than in the plain sum, and a pair's cost follows the
    // size of both parts, not only of the smaller one's circles, so an overlap with a large part
    // is not cheap just because the other part is small.
    const double Scale = std::sqrt(std::sqrt(FShapes.Area(A.Part) * FShapes.Area(B.Part)));
    // The sum past which the proxy certainly reaches Limit (every term is at least 0, so the sum
    // only grows); the margin keeps rounding from ever cutting short a proxy below Limit.
    const double RootLimit = (Limit - Floor) / Scale;
    const double SumLimit = RootLimit > 0 ? RootLimit * RootLimit * TruncationMargin : -1.0;
    bool Truncated = false;
    const double TAX = A.Position.X - SA.Box.MinX, TAY = A.Position.Y - SA.Box.MinY;
    const double TBX = B.Position.X - SB.Box.MinX, TBY = B.Position.Y - SB.Box.MinY;
    const double Space = Spacing(A.Part, B.Part);
    // B's circles seen from A's frame: a circle of A that keeps beyond all of them by its decay
    // distance adds nothing, and its row is passed over.
    const double GX = SB.CirclesCenter.X + TBX - TAX, GY = SB.CirclesCenter.Y + TBY - TAY;
    const std::size_t Count = SB.CircleX.size();
    assert(Count <= static_cast<std::size_t>(ShapeCircleCount) && SB.CircleY.size() == Count && SB.CircleR.size() == Count);
    const double* BX = SB.CircleX.data();
    const double* BY = SB.CircleY.data();
    const double* BR = SB.CircleR.data();
    // One row's squared distances and terms, filled without branches so that the compiler can
    // vectorise the loop, then summed in order: the sum is the same to the last bit as adding the
    // terms one by one.
    double D2[ShapeCircleCount];
    double Terms[ShapeCircleCount];
    double Sum = 0.0;
    for (std::size_t I = 0; I < SA.CircleR.size(); ++I) {
        const double AR = SA.CircleR[I];
        const double RX = SA.CircleX[I] - GX, RY = SA.CircleY[I] - GY;
        const double RowCutoff = (AR * (1.0 + ProxyDecayCutoff * ProxyFloorShare) + Space + SB.CirclesReach) * CutoffMargin;
        if (RX * RX + RY * RY > RowCutoff * RowCutoff) continue;
        const double AX = SA.CircleX[I] + TAX, AY = SA.CircleY[I] + TAY;
        if (!Truncated) {
            RowTerms(AX, AY, AR, BX, BY, BR, Count, TBX, TBY, Space, D2, Terms);
            for (std::size_t K = 0; K < Count; ++K) Sum += Terms[K];
            Truncated = Sum > SumLimit;
        } else {
            // The sum is past the limit; only the proof is still looked for.
            if (!Proof || *Proof) break;
            for (std::size_t K = 0; K < Count; ++K) {
                const double DX = AX - BX[K] - TBX;
                const double DY = AY - BY[K] - TBY;
                D2[K] = DX * DX + DY * DY;
            }
        }
        // The same test as CirclesOverlap.
        if (Proof && !*Proof)
            for (std::size_t K = 0; K < Count && !*Proof; ++K) {
                const double Reach = AR + BR[K] - CircleProofMarginMM;
                *Proof = Reach > 0 && D2[K] < Reach * Reach;
            }
    }
    if (Truncated) return std::numeric_limits<double>::infinity();
    return std::sqrt(std::max(Sum, 0.0)) * Scale + Floor;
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
        P.Translation = MakePointD(I.Position.X - S.Box.MinX, I.Position.Y - S.Box.MinY);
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
    FGrid.Clear();
    for (const TNestPlacement& P : Result.Placements) {
        const double K = P.Angle / FSettings.RotationStep;
        const int AngleIndex = static_cast<int>(std::lround(K));
        if (std::fabs(K - AngleIndex) > RelativeEpsilon || AngleIndex < 0 || AngleIndex >= FShapes.AngleCount())
            return false;
        const TNestShape& S = FShapes.Shape(P.PartIndex, AngleIndex);
        Add(
            MakeItem(P.PartIndex, AngleIndex, MakePointD(P.Translation.X + S.Box.MinX, P.Translation.Y + S.Box.MinY)));
    }
    return true;
}

}  // namespace tess
