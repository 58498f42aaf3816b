/*
 * Audits a finished nest by rebuilding each placement's own geometry and testing it against the
 * sheet borders and the earlier placements on its sheet, throwing at the first failure. Counts are
 * checked first because they size the per-sheet arrays. One pass over the placements then fills a
 * bucket grid per sheet as it goes, so each pair is met once, from its later member. A shared list
 * of used parts carries over into the closing checks, which require every part to be either placed
 * or listed as unplaced, exactly once.
 */
#include "nesting/uNestAudit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "geometry/uTolerances.h"
#include "nesting/uNestCommon.h"
#include "nesting/uNestRules.h"

namespace tess {

namespace {

// Boxes already audited on one sheet, in buckets, so that each placement is tested against the
// placements near it rather than against every earlier one. Near returns a superset of the boxes
// that come within the reach; the audit still decides each pair with BoundsApart and the exact test.
class TSheetBuckets {
public:
    void Setup(const TNestSettings& S, int Count, double Reach) {
        const double W = S.SheetWidth, H = S.SheetHeight;
        // About one box per bucket, and never more buckets than boxes (a sheet of few large parts
        // has few large buckets).
        const double Side = std::max(std::sqrt(W * H / std::max(1, Count)), Reach);
        // The row limit depends on the columns already chosen, which keeps columns times rows
        // within Count. For a 1000 x 500 sheet with 8 boxes and a small reach, Side is 250, giving
        // 4 columns and 2 rows.
        FCols = std::clamp(static_cast<int>(std::ceil(W / Side)), 1, std::max(1, Count));
        FRows = std::clamp(static_cast<int>(std::ceil(H / Side)), 1, std::max(1, Count / FCols));
        FCellW = W / FCols;
        FCellH = H / FRows;
        FReach = Reach;
        FCells.assign(static_cast<std::size_t>(FCols) * static_cast<std::size_t>(FRows), {});
    }
    // Setup makes at least one cell, so an empty list means it has not run yet.
    bool Ready() const { return !FCells.empty(); }
    // A box goes into every bucket it touches, so one item can be stored several times; AnyNear
    // filters the repeats.
    void Insert(int Item, const TBoundsD& B) {
        ForCells(B, 0.0, [&](std::vector<int>& Cell) { Cell.push_back(Item); });
    }
    // Stamp must differ from that of every earlier query using the same Seen: an entry equal to it
    // means the item was already tested in another bucket. After a hit the remaining cells are
    // still visited, but return at once.
    template <class F>
    bool AnyNear(const TBoundsD& B, std::vector<std::uint32_t>& Seen, std::uint32_t Stamp, F&& Test) {
        bool Hit = false;
        // The reach widens only the query box; stored boxes need no margin, since the gap between
        // two boxes is covered from one side.
        ForCells(B, FReach, [&](std::vector<int>& Cell) {
            if (Hit) return;
            for (int K : Cell) {
                if (Seen[static_cast<std::size_t>(K)] == Stamp) continue;
                Seen[static_cast<std::size_t>(K)] = Stamp;
                if (Test(K)) {
                    Hit = true;
                    return;
                }
            }
        });
        return Hit;
    }

private:
    int FCols = 1, FRows = 1;
    double FCellW = 1.0, FCellH = 1.0, FReach = 0.0;
    std::vector<std::vector<int>> FCells;

    template <class F>
    void ForCells(const TBoundsD& B, double Margin, F&& Visit) {
        // Clamping happens before the cast to int, so a coordinate outside the sheet lands in the
        // edge cell. With Side 250 and N 4, -0.01 gives 0 and 1000 gives 3.
        auto Index = [](double V, double Side, int N) {
            const double C = std::floor(V / Side);
            return C <= 0 ? 0 : C >= N - 1 ? N - 1 : static_cast<int>(C);
        };
        const int C0 = Index(B.MinX - Margin, FCellW, FCols), C1 = Index(B.MaxX + Margin, FCellW, FCols);
        const int R0 = Index(B.MinY - Margin, FCellH, FRows), R1 = Index(B.MaxY + Margin, FCellH, FRows);
        for (int R = R0; R <= R1; ++R)
            for (int C = C0; C <= C1; ++C) Visit(FCells[static_cast<std::size_t>(R * FCols + C)]);
    }
};

}  // namespace

void ValidateNestResult(const std::vector<TNestPart>& Parts, const TNestResult& Result) {
    const TNestSettings& S = Result.Settings;
    S.Validate();
    const int N = static_cast<int>(Parts.size());
    const int M = static_cast<int>(Result.Placements.size());
    const int SheetCount = Result.SheetCount;
    // Each sheet must hold a placement, so there cannot be more sheets than placements.
    if (SheetCount < 0 || SheetCount > M) throw EGeometryError(SheetCountMessage);
    if (Result.TotalCount != N) throw EGeometryError(TotalCountMessage);

    std::vector<bool> Used(Parts.size(), false);
    std::vector<TPolygonRegion> Regions(static_cast<std::size_t>(M));
    std::vector<TBoundsD> Boxes(static_cast<std::size_t>(M));
    std::vector<int> OnSheet(static_cast<std::size_t>(SheetCount), 0);
    std::vector<TSheetBuckets> Buckets(static_cast<std::size_t>(SheetCount));
    // Indexed by placement and shared by all sheets; stamps start at 1, so the initial 0 means not
    // yet tested.
    std::vector<std::uint32_t> Seen(static_cast<std::size_t>(M), 0);
    std::uint32_t Stamp = 0;

    // The farthest any pair's spacing reaches: every pair whose boxes are not Apart lies within it.
    double MaxReserve = 0.0;
    for (const TNestPart& P : Parts) MaxReserve = std::max(MaxReserve, PartSpacingMargin(S, P));
    // Both sides take the largest margin of any part, so one reach serves every sheet's grid.
    const double Reach =
        RequiredPartSpacing(TPartSpacingInput{S.Clearance, MaxReserve, MaxReserve}, TSpacingPolicy::Exact) +
        PositionToleranceMM;
    // Bad sheet indexes are skipped here and rejected in the main loop.
    for (const TNestPlacement& P : Result.Placements)
        if (P.SheetIndex >= 0 && P.SheetIndex < SheetCount) ++OnSheet[static_cast<std::size_t>(P.SheetIndex)];

    for (int J = 0; J < M; ++J) {
        const TNestPlacement& P = Result.Placements[static_cast<std::size_t>(J)];
        if (P.SheetIndex < 0 || P.SheetIndex >= SheetCount) throw EGeometryError(SheetIndexMessage);
        if (P.PartIndex < 0 || P.PartIndex >= N) throw EGeometryError(PartIndexMessage);
        const std::size_t Part = static_cast<std::size_t>(P.PartIndex);
        if (Used[Part]) throw EGeometryError(PlacedTwiceMessage);
        Used[Part] = true;

        const std::size_t UJ = static_cast<std::size_t>(J);
        Regions[UJ] = RebuildRegion(P.Geometry);
        if (!S.AllowInsideHoles) Regions[UJ] = SolidRegion(Regions[UJ]);
        const TBoundsD Box = RegionBounds(Regions[UJ]);
        const double D = RequiredBorderDistance(S, Parts[Part]);
        // With D = 10 on a sheet 1000 wide, the box must lie between 10 and 990, give or take the
        // tolerance. A region without valid bounds also fails here.
        if (!Box.Valid || Box.MinX < D - PositionToleranceMM || Box.MinY < D - PositionToleranceMM ||
            Box.MaxX > S.SheetWidth - D + PositionToleranceMM || Box.MaxY > S.SheetHeight - D + PositionToleranceMM)
            throw EGeometryError(BorderMessage);

        const double Reserve = PartSpacingMargin(S, Parts[Part]);
        TSheetBuckets& Sheet = Buckets[static_cast<std::size_t>(P.SheetIndex)];
        if (!Sheet.Ready()) Sheet.Setup(S, OnSheet[static_cast<std::size_t>(P.SheetIndex)], Reach);
        // Every earlier placement of the sheet whose box is not Apart from this one is tested.
        const bool Overlap = Sheet.AnyNear(Box, Seen, ++Stamp, [&](int K) {
            const std::size_t UK = static_cast<std::size_t>(K);
            const std::size_t OtherPart = static_cast<std::size_t>(Result.Placements[UK].PartIndex);
            const double G = RequiredPartSpacing(
                TPartSpacingInput{S.Clearance, Reserve, PartSpacingMargin(S, Parts[OtherPart])}, TSpacingPolicy::Exact);
            // The box comparison comes first, so the exact test runs only for pairs it cannot
            // separate.
            return !BoundsApart(Box, Boxes[UK], G) &&
                   PartsCollide(TCollisionPair{Regions[UJ], nullptr, Regions[UK], G}, TCollisionJudge::Exhaustive);
        });
        if (Overlap) throw EGeometryError(OverlapMessage);
        // Stored only after the test, so a placement never meets itself, and every index found in
        // a bucket already has its box and region.
        Boxes[UJ] = Box;
        Sheet.Insert(J, Box);
    }
    for (int C : OnSheet)
        if (C == 0) throw EGeometryError(EmptySheetMessage);
    // Used still holds the placed parts, so this catches both a part listed twice and one that is
    // also placed.
    for (int U : Result.Unplaced) {
        if (U < 0 || U >= N) throw EGeometryError(UnplacedIndexMessage);
        if (Used[static_cast<std::size_t>(U)]) throw EGeometryError(DuplicatePartMessage);
        Used[static_cast<std::size_t>(U)] = true;
    }
    for (bool B : Used)
        if (!B) throw EGeometryError(MissingPartMessage);
}

}  // namespace tess
