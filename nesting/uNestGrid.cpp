/*
 * Files item indexes under every cell their boxes cover and later gathers the contents of the
 * cells around a query box. Setup must come first, since it creates the cells and drops whatever
 * they held. Insert, Remove and Near turn coordinates into cells through the same Col and Row, so
 * Remove needs the very box given to Insert. Near writes to the shared FMarks though it is const,
 * so queries on one grid must not overlap in time.
 */
#include "nesting/uNestGrid.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "geometry/uTolerances.h"

namespace tess {

namespace {

// Most cells of a grid; a sheet with smaller parts gets larger cells.
constexpr int MaxCells = 4096;

}  // namespace

void TLayoutGrid::Setup(double Width, double Height, double CellSide) {
    const double W = std::max(Width, GeometryEpsilon);
    const double H = std::max(Height, GeometryEpsilon);
    double Side = std::max(CellSide, GeometryEpsilon);
    // An infinite or NaN side ends up as a single cell for the whole sheet.
    if (!std::isfinite(Side)) Side = std::max(W, H);
    // (W / Side) * (H / Side) cells at most MaxCells.
    Side = std::max(Side, std::sqrt(W * H / MaxCells));
    FCols = std::clamp(static_cast<int>(std::ceil(W / Side)), 1, MaxCells);
    // Rounding up can exceed the cap, so the rows yield: 2000 x 1000 with side 10 gets side 22.1
    // and 91 columns, and 46 rows become 4096 / 91 = 45.
    FRows = std::clamp(static_cast<int>(std::ceil(H / Side)), 1, std::max(1, MaxCells / FCols));
    FCellW = W / FCols;
    FCellH = H / FRows;
    FCells.assign(static_cast<std::size_t>(FCols) * static_cast<std::size_t>(FRows), std::vector<int>());
    FMarks.clear();
}

// The range is checked on the double, so a far-off coordinate never overflows the int cast.
int TLayoutGrid::Col(double X) const {
    const double C = std::floor(X / FCellW);
    return C <= 0 ? 0 : C >= FCols - 1 ? FCols - 1 : static_cast<int>(C);
}

int TLayoutGrid::Row(double Y) const {
    const double R = std::floor(Y / FCellH);
    return R <= 0 ? 0 : R >= FRows - 1 ? FRows - 1 : static_cast<int>(R);
}

void TLayoutGrid::Insert(int Item, const TBoundsD& Box) {
    // Near indexes FMarks unchecked, so it must already cover each stored item; item 64 needs two
    // words.
    const std::size_t Words = static_cast<std::size_t>(Item) / 64 + 1;
    if (Words > FMarks.size()) FMarks.resize(Words, 0);
    const int C1 = Col(Box.MaxX), R1 = Row(Box.MaxY);
    for (int R = Row(Box.MinY); R <= R1; ++R)
        for (int C = Col(Box.MinX); C <= C1; ++C) FCells[static_cast<std::size_t>(R * FCols + C)].push_back(Item);
}

void TLayoutGrid::Remove(int Item, const TBoundsD& Box) {
    const int C1 = Col(Box.MaxX), R1 = Row(Box.MaxY);
    for (int R = Row(Box.MinY); R <= R1; ++R)
        for (int C = Col(Box.MinX); C <= C1; ++C) {
            std::vector<int>& Cell = FCells[static_cast<std::size_t>(R * FCols + C)];
            const auto Found = std::find(Cell.begin(), Cell.end(), Item);
            // Order within a cell is free, so the last entry fills the gap; an absent item is
            // ignored.
            if (Found != Cell.end()) {
                *Found = Cell.back();
                Cell.pop_back();
            }
        }
}

void TLayoutGrid::Clear() {
    for (std::vector<int>& Cell : FCells) Cell.clear();
}

void TLayoutGrid::Near(const TBoundsD& Box, double Margin, int Self, std::vector<int>& Out) const {
    Out.clear();
    // Items are marked in a bit set and read back in the order of their indexes: no sorting,
    // and an item met in several cells is listed once.
    const int C0 = Col(Box.MinX - Margin), C1 = Col(Box.MaxX + Margin), R1 = Row(Box.MaxY + Margin);
    for (int R = Row(Box.MinY - Margin); R <= R1; ++R)
        for (int C = C0; C <= C1; ++C)
            for (int Item : FCells[static_cast<std::size_t>(R * FCols + C)])
                FMarks[static_cast<std::size_t>(Item) >> 6] |= std::uint64_t{1} << (Item & 63);
    for (std::size_t W = 0; W < FMarks.size(); ++W) {
        std::uint64_t Bits = FMarks[W];
        // Zeroed while reading, so the next query starts with no marks.
        FMarks[W] = 0;
        while (Bits != 0) {
            const int Item = static_cast<int>(W * 64) + std::countr_zero(Bits);
            // Drops the lowest set bit: in word 1, bits 1010 yield items 65, then 67.
            Bits &= Bits - 1;
            if (Item != Self) Out.push_back(Item);
        }
    }
}

}  // namespace tess
