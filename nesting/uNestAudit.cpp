/*
 * Replays a finished layout against its part list and throws EGeometryError at the first broken
 * rule. Indexes are checked before they are used, then every placement's outline is rebuilt, held
 * to the sheet border and compared with the earlier placements on its sheet. One set of flags runs
 * through placed and unplaced parts, so at the end each part must appear exactly once.
 */
#include "nesting/uNestAudit.h"

#include "geometry/uPolygonCollision.h"
#include "geometry/uTolerances.h"
#include "nesting/uNestCommon.h"

namespace tess {

// The comparison is strict: with A ending at 10, D = 2 and B starting at 12, the boxes are not
// apart and the pair still gets the exact test.
bool BoundsApart(const TBoundsD& A, const TBoundsD& B, double D) {
    return B.MinX > A.MaxX + D || A.MinX > B.MaxX + D || B.MinY > A.MaxY + D || A.MinY > B.MaxY + D;
}

void ValidateNestResult(const std::vector<TNestPart>& Parts, const TNestResult& Result) {
    const TNestSettings& S = Result.Settings;
    S.Validate();
    const int N = static_cast<int>(Parts.size());
    const int M = static_cast<int>(Result.Placements.size());
    const int SheetCount = Result.SheetCount;
    // A sheet needs at least one placement, so there can't be more sheets than placements; this
    // also bounds the size of Head.
    if (SheetCount < 0 || SheetCount > M) throw EGeometryError(SheetCountMessage);
    if (Result.TotalCount != N) throw EGeometryError(TotalCountMessage);

    std::vector<bool> Used(Parts.size(), false);
    std::vector<TPolygonRegion> Regions(static_cast<std::size_t>(M));
    std::vector<TBoundsD> Boxes(static_cast<std::size_t>(M));
    // Head and Next chain the placements of each sheet, newest first, with -1 as the end.
    // Placements on sheets 0, 1, 0 give Head[0] = 2, Next[2] = 0, Next[0] = -1.
    std::vector<int> Head(static_cast<std::size_t>(SheetCount), -1);
    std::vector<int> Next(static_cast<std::size_t>(M), -1);

    for (int J = 0; J < M; ++J) {
        const TNestPlacement& P = Result.Placements[static_cast<std::size_t>(J)];
        if (P.SheetIndex < 0 || P.SheetIndex >= SheetCount) throw EGeometryError(SheetIndexMessage);
        if (P.PartIndex < 0 || P.PartIndex >= N) throw EGeometryError(PartIndexMessage);
        const std::size_t Part = static_cast<std::size_t>(P.PartIndex);
        if (Used[Part]) throw EGeometryError(PlacedTwiceMessage);
        Used[Part] = true;

        const std::size_t UJ = static_cast<std::size_t>(J);
        Regions[UJ] = RebuildRegion(P.Geometry);
        // Without holes, a part lying in another's opening is tested against solid material.
        if (!S.AllowInsideHoles) Regions[UJ] = SolidRegion(Regions[UJ]);
        const TBoundsD Box = RegionBounds(Regions[UJ]);
        const double D = S.BorderGap + S.PartTolerance(Parts[Part], S.BorderGap);
        if (!Box.Valid || Box.MinX < D - PositionToleranceMM || Box.MinY < D - PositionToleranceMM ||
            Box.MaxX > S.SheetWidth - D + PositionToleranceMM || Box.MaxY > S.SheetHeight - D + PositionToleranceMM)
            throw EGeometryError(BorderMessage);

        const double Reserve = S.PartTolerance(Parts[Part], S.Clearance);
        // J is linked in only after this loop, so it never meets itself and each pair on a sheet
        // is tested once.
        for (int K = Head[static_cast<std::size_t>(P.SheetIndex)]; K >= 0; K = Next[static_cast<std::size_t>(K)]) {
            const std::size_t UK = static_cast<std::size_t>(K);
            const std::size_t OtherPart = static_cast<std::size_t>(Result.Placements[UK].PartIndex);
            const double G = S.Clearance + Reserve + S.PartTolerance(Parts[OtherPart], S.Clearance);
            if (!BoundsApart(Box, Boxes[UK], G) && RegionsCollideExhaustive(Regions[UJ], Regions[UK], G, true))
                throw EGeometryError(OverlapMessage);
        }
        Boxes[UJ] = Box;
        Next[UJ] = Head[static_cast<std::size_t>(P.SheetIndex)];
        Head[static_cast<std::size_t>(P.SheetIndex)] = J;
    }
    // A head still at -1 means no placement named that sheet.
    for (int H : Head)
        if (H < 0) throw EGeometryError(EmptySheetMessage);
    for (int U : Result.Unplaced) {
        if (U < 0 || U >= N) throw EGeometryError(UnplacedIndexMessage);
        if (Used[static_cast<std::size_t>(U)]) throw EGeometryError(DuplicatePartMessage);
        Used[static_cast<std::size_t>(U)] = true;
    }
    for (bool B : Used)
        if (!B) throw EGeometryError(MissingPartMessage);
}

}  // namespace tess
