// One sheet's layout as an improvement search sees it: which part sits where, at which angle, and
// the exact answers about it (is this item inside the usable area, do these two items collide).
// The search decides where to move things; the layout only answers. Items may overlap while a
// search runs; ToResult turns a layout into an engine result that the audit then judges.
#pragma once

#include <unordered_map>
#include <vector>

#include "nesting/uNestModels.h"
#include "nesting/uNestShapes.h"

namespace tess {

struct TLayoutItem {
    int Part = -1;        // index into the parts of the engine call
    int AngleIndex = 0;
    TPointD Position;     // lower-left corner of the rotated collision box, sheet frame
    TBoundsD Box;         // that box, sheet frame
};

class TNestLayout {
public:
    // Axis is the length axis (0: X, 1: Y); Limit caps every item's far edge along it.
    TNestLayout(const std::vector<TNestPart>& Parts, const TNestSettings& Settings, const TNestShapeCache& Shapes,
                int Axis);

    const std::vector<TLayoutItem>& Items() const { return FItems; }
    int Count() const { return static_cast<int>(FItems.size()); }
    const TLayoutItem& Item(int I) const { return FItems[static_cast<std::size_t>(I)]; }
    int Axis() const { return FAxis; }
    double Limit() const { return FLimit; }
    void SetLimit(double Limit) { FLimit = Limit; }

    // Item of Part at AngleIndex with its box's lower-left corner at Position.
    TLayoutItem MakeItem(int Part, int AngleIndex, const TPointD& Position) const;
    void Add(const TLayoutItem& Item) { FItems.push_back(Item); }
    void Set(int I, const TLayoutItem& Item) { FItems[static_cast<std::size_t>(I)] = Item; }
    void RemoveLast() { FItems.pop_back(); }

    // Range of lower-left corners that keep the item's box inside the usable area (below Limit
    // along the length axis); empty (Lo > Hi) when it does not fit.
    TBoundsD PositionRange(int Part, int AngleIndex) const;
    bool Inside(const TLayoutItem& Item) const;

    // Exact test with the spacing the audit requires: above 0, with the pass's slack added and
    // touching counted as colliding; at 0, only an overlap of positive area collides.
    bool Collide(const TLayoutItem& A, const TLayoutItem& B, TPolygonRegion& Scratch) const;
    // True when the boxes are too far apart to collide.
    bool Apart(const TLayoutItem& A, const TLayoutItem& B) const;
    double Spacing(int PartA, int PartB) const;
    // Inscribed-circle estimate of how deeply two colliding items overlap; always above 0.
    double OverlapProxy(const TLayoutItem& A, const TLayoutItem& B) const;

    // Largest far edge along the length axis; the border when empty.
    double UsedLength() const;
    double PlacedArea() const;

    // The engine result of this layout: every item on sheet 0, the given parts unplaced. The
    // geometry is built with the same transforms the placement pass uses.
    TNestResult ToResult(const std::vector<int>& Unplaced) const;
    // Items from a one-sheet result whose parts are all in the cache; false when some placement
    // does not match a cached angle.
    bool FromResult(const TNestResult& Result);

    const TNestShapeCache& Shapes() const { return FShapes; }
    const TNestSettings& Settings() const { return FSettings; }

private:
    const std::vector<TNestPart>& FParts;
    const TNestSettings& FSettings;
    const TNestShapeCache& FShapes;
    int FAxis = 1;
    double FLimit = 0.0;
    std::vector<double> FMargin;  // per part: its outline's margin on the clearance
    std::vector<double> FBorder;  // per part: required distance to the sheet edge
    std::vector<TLayoutItem> FItems;

    // Verdicts of the area test for touching pairs at spacing 0, by relative position.
    struct TContactKey {
        int PartA, AngleA, PartB, AngleB;
        double DX, DY;
        bool operator==(const TContactKey&) const = default;
    };
    struct TContactKeyHash {
        std::size_t operator()(const TContactKey& K) const;
    };
    mutable std::unordered_map<TContactKey, bool, TContactKeyHash> FContacts;

    bool CirclesOverlap(const TLayoutItem& A, const TLayoutItem& B) const;
};

// Lower and upper ends of a box along an axis.
inline double BoxLo(const TBoundsD& B, int Axis) { return Axis == 0 ? B.MinX : B.MinY; }
inline double BoxHi(const TBoundsD& B, int Axis) { return Axis == 0 ? B.MaxX : B.MaxY; }
inline double& Coord(TPointD& P, int Axis) { return Axis == 0 ? P.X : P.Y; }

}  // namespace tess
