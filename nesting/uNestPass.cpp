/*
 * Greedily places parts on one sheet, testing candidate positions for collisions and keeping the
 * lowest-scoring one that fits. Run prepares and orders the parts, may seed the sheet from an
 * earlier layout, and then works through a queue. Each part first gets a round over corner
 * positions in its rotations, then a time-limited round over contact positions. The winner joins
 * the sheet state, against which later parts are scored and tested. Running out of time ends the
 * search with what is placed so far, while cancelling leaves by exception.
 */
#include "nesting/uNestPass.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

#include "geometry/uPolygon.h"
#include "geometry/uPolygonCollision.h"
#include "geometry/uPolygonValidation.h"
#include "geometry/uTolerances.h"
#include "nesting/uNestAudit.h"
#include "nesting/uNestCommon.h"
#include "nesting/uNestRules.h"

namespace tess {

namespace {

// Candidate lists are capped per rotation.
constexpr std::size_t MaxCandidates = 8000;
// Weights of the tie-breaking terms of the placement score.
constexpr double ScoreTieWeight1 = 0.00001;
constexpr double ScoreTieWeight2 = 0.00000001;
// The largest finite double: "no best score yet", "no best footprint yet".
constexpr double NoScore = std::numeric_limits<double>::max();
// Per-part search budget of the quick modes 0..3 (seconds) and the share of the even split they take.
constexpr double QuickPartBudgetMin = 0.02;
constexpr double QuickPartBudgetMax = 0.08;
constexpr double QuickPartBudgetShare = 0.65;

std::unique_ptr<TRegionCollisionIndex> MakeCollisionIndex(const TPolygonRegion& Region) {
    return std::make_unique<TRegionCollisionIndex>(Region);
}

// Sorts Items so that, for every position a and every later position b, an item that Before(b, a)
// is exchanged into a. Equal keys keep the order this exchange procedure gives them, which the
// searches rely on for reproducible results.
template <typename T, typename F>
void ExchangeSort(std::vector<T>& Items, F Before) {
    // The order of equal keys is not stable: sorting a=1, b=1, c=2 by largest first swaps a with c
    // and gives c, b, a. Replacing this with a library sort would change the layouts.
    for (std::size_t A = 0; A < Items.size(); ++A)
        for (std::size_t B = A + 1; B < Items.size(); ++B)
            if (Before(Items[B], Items[A])) std::swap(Items[A], Items[B]);
}

// One rotation of the current part, turned about the origin but not yet moved. Bounds belongs to
// Solid, the outline used for collisions, and its lower left corner is the point that candidate
// positions refer to.
struct TRotation {
    double Angle = 0.0;
    TPolygonRegion Geometry;
    TPolygonRegion Solid;
    TBoundsD Bounds;
};

// One placement pass: its settings, the prepared parts, the sheet state and the search state of
// the part being placed.
class TNestPass {
public:
    // Parts, settings, callbacks and the previous result are kept as references, so they must
    // outlive the pass.
    TNestPass(const std::vector<TNestPart>& Parts, const TNestSettings& Settings, const TNestCancel& Cancel,
              const TNestProgress& Progress, int Mode, TNestContactCache* Cache, int Variant,
              const TNestResult& Previous, const TNestStageNotify& Stage, bool FootprintMode, bool Refine)
        : FParts(Parts), FSettings(Settings), FCancel(Cancel), FProgress(Progress), FMode(Mode), FCache(Cache),
          FVariant(Variant), FPrevious(Previous), FStage(Stage), FFootprintMode(FootprintMode), FRefine(Refine),
          FLimit(Settings.TimeLimitSeconds) {}

    void Run(TNestResult& Result);

private:
    const std::vector<TNestPart>& FParts;
    const TNestSettings& FSettings;
    const TNestCancel& FCancel;
    const TNestProgress& FProgress;
    const int FMode;
    TNestContactCache* const FCache;
    const int FVariant;
    const TNestResult& FPrevious;
    const TNestStageNotify& FStage;
    const bool FFootprintMode;
    const bool FRefine;

    TStopwatch FClock;
    const double FLimit;

    // Per part (indexed by part index; only parts of the order are prepared).
    std::vector<double> FMargins;
    std::vector<TPolygonRegion> FPrepared;
    std::vector<TPolygonRegion> FCollision;
    std::vector<double> FKeys;

    // Sheet state.
    std::vector<TNestPlacement> FPlaced;
    std::vector<TBoundsD> FPlacedBoxes;
    std::vector<std::vector<TBoundsD>> FPockets;
    std::vector<std::unique_ptr<TRegionCollisionIndex>> FIndexes;
    // Largest right and top edges among the placed collision boxes; the score of a new part starts
    // from these.
    double FExtentX = 0.0;
    double FExtentY = 0.0;

    // Flags and deadlines.
    bool FTimeUp = false;
    // Stays set for the rest of the pass once a part or angle deadline has cut a search short.
    bool FBudgetHit = false;
    // Both deadlines are readings of FClock, not durations.
    double FPartDeadline = 0.0;
    double FAngleDeadline = 0.0;

    // The part being placed.
    int FPart = -1;
    double FBorder = 0.0;
    std::vector<TRotation> FRotations;
    // Rotations are built on first use and kept for the second round over the same part.
    std::vector<bool> FRotationBuilt;
    int FCurrent = -1;
    // Largest allowed position of the lower left corner of the current rotation's box; the
    // smallest is FBorder on both axes.
    double FMaxX = 0.0;
    double FMaxY = 0.0;
    std::vector<TPointD> FCandidates;
    TNestPlacement FBest;
    double FBestScore = NoScore;
    bool FFound = false;

    double Now() const { return FClock.Elapsed(); }
    void CheckCancelled() const {
        if (FCancel && FCancel()) throw ENestCancelled(NestCancelledMessage);
    }
    // Sets FTimeUp, which no later step clears, so every enclosing loop can wind down by looking
    // at the flag.
    bool TimeExpired() {
        CheckCancelled();
        if (Now() >= FLimit) {
            FTimeUp = true;
            return true;
        }
        return false;
    }
    // Also honours the angle deadline but leaves FTimeUp alone, because running out of time for
    // one angle must not end the whole pass.
    bool PassExpired() const {
        CheckCancelled();
        const double T = Now();
        return T >= FLimit || T >= FAngleDeadline;
    }

    void Prepare(int I);
    void PrepareRotation(int K);
    const TRotation& Current() const { return FRotations[static_cast<std::size_t>(FCurrent)]; }

    // The spacing between the part being placed and placed part Q.
    double RequiredGap(int Q) const {
        // Uses margins computed for all parts, so it also works for seeded parts that were never
        // prepared.
        return RequiredPartSpacing(TPartSpacingInput{FSettings.Clearance, FMargins[static_cast<std::size_t>(FPart)],
                                                     FMargins[static_cast<std::size_t>(Q)]},
                                   TSpacingPolicy::PassSlack);
    }
    TBoundsD CandidateBounds(double X, double Y) const;
    double PlacementScore(const TBoundsD& B) const;
    bool OutsideCornerRange(double X, double Y) const;
    void SelectRotation(int K);
    void AddCandidate(double X, double Y);
    void CollectCandidates();
    void CollectContactCandidates();
    void GridScan();
    bool TryPosition(const TPointD& P);
    void TryCandidates(bool WithDeadline);
    void CommitPlacement(const TNestPlacement& Placement);
};

// Rebuilds the outline, picks the shape used for collisions and computes the sorting key. A part
// whose rebuilt outline has no contours aborts the pass with an exception.
void TNestPass::Prepare(int I) {
    CheckCancelled();
    const std::size_t U = static_cast<std::size_t>(I);
    FPrepared[U] = RebuildRegion(FParts[U].Geometry);
    if (FPrepared[U].Contours.empty()) throw EGeometryError(EmptyPartMessage);
    // Where nesting in holes is off, the filled outline stands in for the part, so the inside of a
    // hole counts as occupied.
    FCollision[U] = FSettings.AllowInsideHoles ? FPrepared[U] : SolidRegion(FPrepared[U]);
    double Key = FSettings.AllowInsideHoles ? RegionArea(SolidRegion(FPrepared[U])) : RegionArea(FPrepared[U]);
    if (FMode >= 1) Key = RegionArea(FPrepared[U]);
    // A repeatable pseudo-random number from 0 to 100. Part 5 in mode 4 gives 185 + 76 = 261,
    // modulo 101 is 59, and the area factor becomes 59 * 0.5 / 100 + 0.75 = 1.045.
    const double Spread = static_cast<double>((37 * I + 19 * FMode) % 101);
    if (FMode >= 3) Key *= Spread * 0.5 / 100.0 + 0.75;
    if (FMode == 6) {
        const TBoundsD B = RegionBounds(FPrepared[U]);
        // Mode 6 discards the scaled area and uses the box area instead, with a narrower factor of
        // 0.9 to 1.1.
        Key = (B.MaxX - B.MinX) * (B.MaxY - B.MinY) * (Spread * 0.2 / 100.0 + 0.9);
    }
    FKeys[U] = Key;
}

// Needs FPart to be set. Both outlines are turned about the same origin, so a single translation
// later moves them together.
void TNestPass::PrepareRotation(int K) {
    const std::size_t U = static_cast<std::size_t>(K);
    if (FRotationBuilt[U]) return;
    TRotation& R = FRotations[U];
    R.Angle = K * FSettings.RotationStep;
    const std::size_t P = static_cast<std::size_t>(FPart);
    R.Geometry = TransformRegion(FPrepared[P], R.Angle, MakePointD(0, 0));
    R.Solid = TransformRegion(FCollision[P], R.Angle, MakePointD(0, 0));
    R.Bounds = RegionBounds(R.Solid);
    FRotationBuilt[U] = true;
}

// X and Y are the lower left corner of the box, not the translation of the part.
TBoundsD TNestPass::CandidateBounds(double X, double Y) const {
    const TBoundsD& Box = Current().Bounds;
    TBoundsD B;
    B.MinX = X;
    B.MinY = Y;
    B.MaxX = X + (Box.MaxX - Box.MinX);
    B.MaxY = Y + (Box.MaxY - Box.MinY);
    B.Valid = true;
    return B;
}

// Scores the used extent as it would be with box B added; lower is better. The small terms only
// separate positions that leave the extent equal or nearly so.
double TNestPass::PlacementScore(const TBoundsD& B) const {
    const double X = std::max(FExtentX, B.MaxX);
    const double Y = std::max(FExtentY, B.MaxY);
    // The area is measured from the current part's border distance, so growth in either direction
    // counts.
    if (FFootprintMode && FMode == 6)
        return (X - FBorder) * (Y - FBorder) + B.MinY * ScoreTieWeight1 + B.MinX * ScoreTieWeight2;
    if (FMode % 2 == 1)
        return X * (FSettings.SheetHeight + 1.0) + Y + B.MinX * ScoreTieWeight1 + B.MinY * ScoreTieWeight2;
    // The factor makes height dominate width. On a sheet 1000 wide, height 200 and width 900 score
    // 201100, which beats height 201 and width 100 with 201201.
    return Y * (FSettings.SheetWidth + 1.0) + X + B.MinY * ScoreTieWeight1 + B.MinX * ScoreTieWeight2;
}

bool TNestPass::OutsideCornerRange(double X, double Y) const {
    return X < FBorder - PositionToleranceMM || Y < FBorder - PositionToleranceMM || X > FMaxX + PositionToleranceMM ||
           Y > FMaxY + PositionToleranceMM;
}

// Makes rotation K current and drops candidates of the previous one, since they were computed for
// another box. If the box is too large for the sheet, the range is empty and the corner test turns
// positions away.
void TNestPass::SelectRotation(int K) {
    PrepareRotation(K);
    FCurrent = K;
    const TBoundsD& Box = Current().Bounds;
    FMaxX = FSettings.SheetWidth - FBorder - (Box.MaxX - Box.MinX);
    FMaxY = FSettings.SheetHeight - FBorder - (Box.MaxY - Box.MinY);
    FCandidates.clear();
}

void TNestPass::AddCandidate(double X, double Y) {
    if (OutsideCornerRange(X, Y)) return;
    // Drops positions that cannot improve on the best by more than the tolerance before any
    // collision work is spent on them. TryPosition repeats the test because the best may have
    // improved since.
    if (FFound && PlacementScore(CandidateBounds(X, Y)) >= FBestScore - PositionToleranceMM) return;
    // Positions beyond the cap are silently dropped, so sources added earlier take precedence.
    if (FCandidates.size() < MaxCandidates) FCandidates.push_back(MakePointD(X, Y));
}

// Offers positions derived from boxes only. Nothing here checks for overlap; TryPosition decides
// that.
void TNestPass::CollectCandidates() {
    const TBoundsD& Box = Current().Bounds;
    const double W = Box.MaxX - Box.MinX;
    const double H = Box.MaxY - Box.MinY;
    AddCandidate(FBorder, FBorder);
    AddCandidate(FMaxX, FBorder);
    AddCandidate(FBorder, FMaxY);
    AddCandidate(FMaxX, FMaxY);
    for (std::size_t I = 0; I < FPlaced.size(); ++I) {
        const double G = RequiredGap(FPlaced[I].PartIndex);
        const TBoundsD& PB = FPlacedBoxes[I];
        AddCandidate(PB.MaxX + G, FBorder);
        AddCandidate(FBorder, PB.MaxY + G);
        // Right of the placed box with bottom edges aligned, then above it with left edges
        // aligned.
        AddCandidate(PB.MaxX + G, PB.MinY);
        AddCandidate(PB.MinX, PB.MaxY + G);
        for (const TBoundsD& R : FPockets[I]) {
            // Lower left corners that still fit the pocket are spread over a 5 by 5 grid. A pocket
            // from 0 to 50 and a part 10 wide give X = 0, 10, 20, 30 and 40.
            const double EX = R.MaxX - W;
            const double EY = R.MaxY - H;
            if (R.MinX <= EX && R.MinY <= EY)
                for (int KY = 0; KY <= 4; ++KY)
                    for (int KX = 0; KX <= 4; ++KX)
                        AddCandidate(R.MinX + (EX - R.MinX) * KX / 4.0, R.MinY + (EY - R.MinY) * KY / 4.0);
        }
        if (FSettings.AllowInsideHoles)
            for (const auto& C : FPlaced[I].CollisionGeometry.Contours) {
                if (!C.IsHole) continue;
                const TBoundsD HB = PolygonBounds(C.Polygon);
                // Rightmost and topmost corner that keeps the gap to the hole's box. These may lie
                // below the left or bottom limit when the part is too large.
                const double HX = HB.MaxX - G - W;
                const double HY = HB.MaxY - G - H;
                AddCandidate(HB.MinX + G, HB.MinY + G);
                AddCandidate(HX, HB.MinY + G);
                AddCandidate(HB.MinX + G, HY);
                AddCandidate(HX, HY);
                // The centre of the hole's box. For a hole from 100 to 200, gap 5 and width 30, HX
                // is 165 and X is (100 + 165 + 5) / 2 = 135, so the part spans 135 to 165.
                AddCandidate((HB.MinX + HX + G) / 2.0, (HB.MinY + HY + G) / 2.0);
            }
    }
}

// Adds positions that bring vertices of the part near vertices of placed parts, then tries them
// all at once, lowest first.
void TNestPass::CollectContactCandidates() {
    const TRotation& Rot = Current();
    for (std::size_t I = 0; I < FPlaced.size(); ++I) {
        // Leaving early does not set FBudgetHit here; TryCandidates does so when it finds the
        // deadline passed with candidates waiting.
        if (Now() >= FAngleDeadline) break;
        const double G = RequiredGap(FPlaced[I].PartIndex);
        const TBoundsD& PBI = FPlacedBoxes[I];
        // Pairs the right or top edge of one placed box with the bottom or left edge of another,
        // which finds inner corners formed by two parts.
        for (const TBoundsD& PBJ : FPlacedBoxes) {
            AddCandidate(PBI.MaxX + G, PBJ.MinY);
            AddCandidate(PBJ.MinX, PBI.MaxY + G);
        }
        for (const auto& C : FPlaced[I].CollisionGeometry.Contours) {
            const auto& CP = C.Polygon.Points;
            // Thins long outlines: 40 points give stride 5 and 8 samples, while 15 points give
            // stride 1 and all are used.
            const std::size_t StrideC = std::max<std::size_t>(1, CP.size() / 8);
            for (const auto& D : Rot.Solid.Contours) {
                const auto& DP = D.Polygon.Points;
                const std::size_t StrideD = std::max<std::size_t>(1, DP.size() / 8);
                for (std::size_t A = 0; A < CP.size(); A += StrideC)
                    for (std::size_t B = 0; B < DP.size(); B += StrideD)
                        for (int Dir = 0; Dir < 8; ++Dir) {
                            const double Phi = Dir * std::numbers::pi / 4.0;
                            // Puts part vertex B at distance G from placed vertex A. The box
                            // minimum is added because TryPosition subtracts it again. With
                            // vertices at 100 and 10, minimum -5, gap 4 and Dir 0, X is 89, the
                            // shift is 94 and the vertex lands at 104.
                            AddCandidate(CP[A].X - DP[B].X + Rot.Bounds.MinX + std::cos(Phi) * G,
                                         CP[A].Y - DP[B].Y + Rot.Bounds.MinY + std::sin(Phi) * G);
                        }
            }
        }
    }
    TryCandidates(true);
}

// Scans rows from the bottom up and left to right, stopping at the first position that fits. The
// step must be positive, or the loops would not advance; Run checks this.
void TNestPass::GridScan() {
    const double Step = FSettings.SearchStep;
    for (long IY = 0;; ++IY) {
        // Multiplying the index instead of adding steps keeps rounding errors from building up
        // along the sheet.
        const double Y = FBorder + IY * Step;
        if (Y > FMaxY + PositionToleranceMM) break;
        if (FTimeUp || FFound) break;
        for (long IX = 0;; ++IX) {
            const double X = FBorder + IX * Step;
            if (X > FMaxX + PositionToleranceMM) break;
            if (FTimeUp || FFound) return;
            if (Now() >= FAngleDeadline) {
                FBudgetHit = true;
                break;
            }
            TryPosition(MakePointD(X, Y));
        }
        if (FTimeUp || FFound) return;
        if (Now() >= FAngleDeadline) return;
    }
}

// Tests one position and, if it beats the best and collides with no placed part, records it as the
// new best. Cheap tests come first: time, range, score, then boxes, then outlines.
bool TNestPass::TryPosition(const TPointD& P) {
    if (TimeExpired()) return false;
    if (OutsideCornerRange(P.X, P.Y)) return false;
    const TBoundsD B = CandidateBounds(P.X, P.Y);
    const double S = PlacementScore(B);
    if (FFound && S >= FBestScore - PositionToleranceMM) return false;
    const TRotation& Rot = Current();
    const TPointD T = MakePointD(P.X - Rot.Bounds.MinX, P.Y - Rot.Bounds.MinY);
    // The moved outline is built only when some placed part comes near enough to need it.
    std::unique_ptr<TPolygonRegion> Moved;
    for (std::size_t I = 0; I < FPlaced.size(); ++I) {
        const double G = RequiredGap(FPlaced[I].PartIndex);
        // Boxes at least the gap apart need no outline test.
        if (BoundsApart(B, FPlacedBoxes[I], G)) continue;
        if (!Moved) Moved = std::make_unique<TPolygonRegion>(TranslateRegion(Rot.Solid, T));
        if (PartsCollide(TCollisionPair{FIndexes[I]->Region(), FIndexes[I].get(), *Moved, G}, TCollisionJudge::Indexed))
            return false;
    }
    FBest = TNestPlacement();
    FBest.PartIndex = FPart;
    FBest.SheetIndex = 0;
    FBest.Angle = Rot.Angle;
    FBest.Translation = T;
    FBest.Geometry = TranslateRegion(Rot.Geometry, T);
    // Takes over the moved outline if a neighbour made it necessary, otherwise builds it now.
    FBest.CollisionGeometry = Moved ? std::move(*Moved) : TranslateRegion(Rot.Solid, T);
    FBestScore = S;
    FFound = true;
    return true;
}

// Tries candidates from the bottom up and left to right, so near-equal scores favour the lower
// position. Without the deadline flag only the overall time limit stops it.
void TNestPass::TryCandidates(bool WithDeadline) {
    std::sort(FCandidates.begin(), FCandidates.end(), [](const TPointD& A, const TPointD& B) {
        return A.Y < B.Y || (A.Y == B.Y && A.X < B.X);
    });
    bool HasLast = false;
    TPointD Last;
    for (const TPointD& C : FCandidates) {
        if (WithDeadline && Now() >= FAngleDeadline) {
            FBudgetHit = true;
            break;
        }
        // Compares with the last position tried, not the last one skipped, so a chain of closely
        // spaced points cannot be skipped as a whole.
        if (HasLast && std::fabs(C.X - Last.X) < PositionToleranceMM && std::fabs(C.Y - Last.Y) < PositionToleranceMM)
            continue;
        HasLast = true;
        Last = C;
        TryPosition(C);
        if (FTimeUp) break;
    }
}

// Adds a placement to the sheet state, for new and seeded parts alike. Extents only grow; removing
// a placement would need them recomputed.
void TNestPass::CommitPlacement(const TNestPlacement& Placement) {
    FPlaced.push_back(Placement);
    const TBoundsD Box = RegionBounds(Placement.CollisionGeometry);
    FPlacedBoxes.push_back(Box);
    // Refining skips the pocket search, so CollectCandidates finds no pocket positions in that
    // case.
    FPockets.push_back(FRefine ? std::vector<TBoundsD>() : OpenPocketBounds(Placement.CollisionGeometry));
    FIndexes.push_back(MakeCollisionIndex(Placement.CollisionGeometry));
    FExtentX = std::max(FExtentX, Box.MaxX);
    FExtentY = std::max(FExtentY, Box.MaxY);
}

void TNestPass::Run(TNestResult& Result) {
    const int N = static_cast<int>(FParts.size());
    Result = TNestResult();
    Result.Settings = FSettings;
    Result.TotalCount = N;

    FMargins.resize(FParts.size());
    for (std::size_t I = 0; I < FParts.size(); ++I)
        FMargins[I] = PartSpacingMargin(FSettings, FParts[I]);

    // Previous seeds the sheet by index; a result that does not belong to these parts must not
    // be indexed with.
    if (FRefine || FVariant > 0) {
        // Checked before anything is prepared or placed, because these indices are used directly
        // as subscripts below.
        for (const auto& P : FPrevious.Placements)
            if (P.PartIndex < 0 || P.PartIndex >= N) throw EGeometryError(PartIndexMessage);
        for (int U : FPrevious.Unplaced)
            if (U < 0 || U >= N) throw EGeometryError(UnplacedIndexMessage);
    }

    std::vector<int> Order;
    if (FRefine) {
        // Refining keeps the given order of the unplaced parts; the other starts sort by key.
        Order = FPrevious.Unplaced;
    } else {
        Order.resize(FParts.size());
        for (int I = 0; I < N; ++I) Order[static_cast<std::size_t>(I)] = I;
    }
    FPrepared.resize(FParts.size());
    FCollision.resize(FParts.size());
    FKeys.assign(FParts.size(), 0.0);
    for (int I : Order) Prepare(I);
    if (!FRefine)
        ExchangeSort(Order, [this](int B, int A) {
            return FKeys[static_cast<std::size_t>(B)] > FKeys[static_cast<std::size_t>(A)];
        });

    std::vector<int> Queue = Order;

    if (FRefine) {
        for (const auto& P : FPrevious.Placements) {
            if (TimeExpired()) {
                // Out of time while still seeding: the previous layout is returned unchanged
                // rather than a partly seeded one.
                Result = FPrevious;
                return;
            }
            CommitPlacement(P);
        }
    } else if (FVariant > 0) {
        // Seeds the sheet from the previous layout, leaving out R placements picked by the variant
        // so that their parts are placed anew.
        const std::size_t M = FPrevious.Placements.size();
        std::vector<std::size_t> Positions(M);
        std::vector<TBoundsD> Boxes(M);
        for (std::size_t I = 0; I < M; ++I) {
            Positions[I] = I;
            Boxes[I] = RegionBounds(FPrevious.Placements[I].Geometry);
        }
        // Sorts the placements to be taken out to the front: 2 by highest top edge, 3 by furthest
        // right edge, 4 and above by lowest bottom edge.
        if (FVariant == 2)
            ExchangeSort(Positions, [&](std::size_t B, std::size_t A) { return Boxes[B].MaxY > Boxes[A].MaxY; });
        else if (FVariant == 3)
            ExchangeSort(Positions, [&](std::size_t B, std::size_t A) { return Boxes[B].MaxX > Boxes[A].MaxX; });
        else if (FVariant >= 4)
            ExchangeSort(Positions, [&](std::size_t B, std::size_t A) { return Boxes[B].MinY < Boxes[A].MinY; });
        // How many placements to take out. With 20 placed, a footprint pass takes 20 / 3 = 6;
        // otherwise 3 unplaced parts give 15 and 1 gives 8. Variant 1 takes none.
        std::size_t R;
        if (FVariant == 1)
            R = 0;
        else if (FFootprintMode)
            R = std::min<std::size_t>(std::max<std::size_t>(M / 3, 1), 8);
        else
            R = std::max<std::size_t>(5 * FPrevious.Unplaced.size(), 8);
        // Keeps the loop below within Positions when fewer parts are placed than asked for.
        R = std::min(R, M);
        std::vector<bool> Removed(FParts.size(), false);
        for (std::size_t I = 0; I < R; ++I)
            Removed[static_cast<std::size_t>(FPrevious.Placements[Positions[I]].PartIndex)] = true;
        for (const auto& P : FPrevious.Placements)
            if (!Removed[static_cast<std::size_t>(P.PartIndex)]) CommitPlacement(P);
        // Parts that failed before go first, while the reopened space is free; the removed ones
        // follow in key order.
        Queue = FPrevious.Unplaced;
        for (int I : Order)
            if (Removed[static_cast<std::size_t>(I)]) Queue.push_back(I);
    }

    // Rounded up so the whole turn is covered: a step of 100 gives 4 rotations, at 0, 100, 200 and
    // 300 degrees.
    const int Angles = static_cast<int>(std::ceil(360.0 / FSettings.RotationStep));
    std::vector<int> Unplaced;
    // The second sweep retries the parts left over from the first, and runs only if the first
    // placed something, since new placements bring new candidate positions.
    for (int Sweep = 0; Sweep < 2; ++Sweep) {
        const std::size_t PlacedBefore = FPlaced.size();
        Unplaced.clear();
        const std::size_t QueueLength = Queue.size();
        for (std::size_t QI = 0; QI < QueueLength; ++QI) {
            const int P = Queue[QI];
            FPart = P;
            FFound = false;
            FBestScore = NoScore;
            // Depends on the part's own tolerance, so it is set again for each part before its
            // corner range is computed.
            FBorder = RequiredBorderDistance(FSettings, FParts[static_cast<std::size_t>(P)]);
            FRotations.assign(static_cast<std::size_t>(Angles), TRotation());
            FRotationBuilt.assign(static_cast<std::size_t>(Angles), false);
            FCurrent = -1;

            // Corner round: every rotation gets a chance regardless of the part budget. Refining
            // accepts the first rotation that fits.
            for (int K = 0; K < Angles; ++K) {
                if (TimeExpired()) break;
                SelectRotation(K);
                CollectCandidates();
                TryCandidates(false);
                if (FRefine && FFound) break;
            }

            // Counts the current part too, so it is at least 1 and the divisions below are
            // defined.
            double Remaining = static_cast<double>(QueueLength - QI);
            double T = Now();
            if (FMode >= 4 || FRefine) {
                // An even split of the time left: 60 seconds for 20 parts gives 3 seconds. Time a
                // part does not use goes to the later ones.
                FPartDeadline = T + std::max(0.0, FLimit - T) / Remaining;
            } else {
                // With 100 parts to go, 10 seconds left give 0.065; 2 seconds give 0.013, raised
                // to 0.02; 60 seconds give 0.39, cut to 0.08.
                const double Share =
                    std::clamp((FLimit - T) / Remaining * QuickPartBudgetShare, QuickPartBudgetMin, QuickPartBudgetMax);
                FPartDeadline = std::min(FLimit, T + Share);
            }

            for (int K = 0; K < Angles; ++K) {
                if (FRefine && FFound) break;
                if (TimeExpired()) break;
                T = Now();
                if (T >= FPartDeadline) {
                    FBudgetHit = true;
                    break;
                }
                // Quick modes divide what is left of the part's budget among the remaining angles.
                // With 0.08 seconds and 4 angles the first gets 0.02; if it uses 0.005, the next
                // gets 0.025.
                FAngleDeadline = FMode >= 4 ? FPartDeadline : T + (FPartDeadline - T) / (Angles - K);
                SelectRotation(K);
                if (FBorder > FMaxX || FBorder > FMaxY) continue;
                if (FMode >= 4) {
                    // With nothing placed there are no contacts to look for, and the corner round
                    // has already tried the empty sheet.
                    if (FPlaced.empty()) break;
                    if (FCache) {
                        const std::vector<TPointD> Points = FCache->Candidates(
                            P, K, FPlaced, Current().Bounds, FSettings, [this]() { return PassExpired(); });
                        for (const TPointD& Q : Points) AddCandidate(Q.X, Q.Y);
                    }
                    TryCandidates(false);
                } else {
                    CollectContactCandidates();
                    // The grid is a last resort, used only while no rotation has yielded a
                    // position for this part.
                    if (!FFound && FSettings.SearchStep > 0) GridScan();
                }
            }

            if (FFound)
                CommitPlacement(FBest);
            else
                Unplaced.push_back(P);
            if (FProgress) FProgress(static_cast<int>(QI + 1), static_cast<int>(QueueLength));
            if (FTimeUp) {
                // Parts not reached are listed as unplaced, so none of the queue is lost from the
                // result.
                for (std::size_t L = QI + 1; L < QueueLength; ++L) Unplaced.push_back(Queue[L]);
                break;
            }
        }
        if (FTimeUp || Unplaced.empty() || FPlaced.size() == PlacedBefore) break;
        Queue = Unplaced;
    }

    Result.Placements = FPlaced;
    Result.Unplaced = Unplaced;
    Result.SheetCount = FPlaced.empty() ? 0 : 1;
    Result.TimeLimitReached = FTimeUp;
    // A cut-short search is reported only if parts were left over; when all found a place it has
    // no bearing on the count.
    Result.PartBudgetReached = FBudgetHit && !Unplaced.empty();
    Result.UsagePercent = 100.0 * PlacedArea(FPlaced) / (FSettings.SheetWidth * FSettings.SheetHeight);
    // Changes only the settings stored in the result; the pass itself ran against FLimit.
    if (Result.Settings.TimeLimitSeconds < 1.0) Result.Settings.TimeLimitSeconds = 1.0;
    CheckCancelled();
    if (FStage) FStage(nsVerify);
    ValidateNestResult(FParts, Result);
    CheckCancelled();
    // Read after validation, so the time includes it.
    Result.ElapsedSeconds = Now();
}

// Footprint of a layout measured from the border reference: the bounding area of all placed

}  // namespace

void CalculateNestPass(TNestResult& Result, const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                       const TNestCancel& Cancel, const TNestProgress& Progress, int Mode,
                       TNestContactCache* Cache, int Variant, const TNestResult& Previous,
                       const TNestStageNotify& Stage, bool FootprintMode, bool Refine) {
    // Built aside and handed over at the end, so that a caller passing the same record as Result
    // and Previous still seeds from the intact previous layout.
    TNestResult Out;
    TNestPass Pass(Parts, Settings, Cancel, Progress, Mode, Cache, Variant, Previous, Stage, FootprintMode, Refine);
    Pass.Run(Out);
    // If Run throws, this is not reached and the caller's Result keeps its old content.
    Result = std::move(Out);
}

}  // namespace tess
