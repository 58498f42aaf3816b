// Broad phase of a layout: a uniform grid of cells over the sheet, each cell listing the items
// whose boxes meet it, so that a search asks only about the items near a spot instead of every
// item of the sheet. The grid only narrows the list; the exact tests still decide.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/uGeometryTypes.h"

namespace tess {

class TLayoutGrid {
public:
    // Cells of about CellSide over the rectangle (0, 0) .. (Width, Height); fewer, larger cells
    // when that would give too many. Boxes beyond the rectangle go to its border cells.
    void Setup(double Width, double Height, double CellSide);

    void Insert(int Item, const TBoundsD& Box);
    void Remove(int Item, const TBoundsD& Box);
    void Clear();

    // Indexes of the items, other than Self, whose boxes come within Margin of Box, ascending.
    // Every item whose box meets Box grown by Margin is in the list; others may be.
    void Near(const TBoundsD& Box, double Margin, int Self, std::vector<int>& Out) const;

private:
    int FCols = 1;
    int FRows = 1;
    double FCellW = 1.0;
    double FCellH = 1.0;
    std::vector<std::vector<int>> FCells;
    mutable std::vector<std::uint64_t> FMarks;  // one bit per item, for a query

    int Col(double X) const;
    int Row(double Y) const;
};

}  // namespace tess
