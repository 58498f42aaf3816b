// One sheet's layout as an improvement search sees it: which part sits where, at which angle, and
// the exact answers about it (is this item inside the usable area, do these two items collide).
// The search decides where to move things; the layout only answers. Items may overlap while a
// search runs; ToResult turns a layout into an engine result that the audit then judges.
#pragma once

#include <limits>
#include <vector>

#include "nesting/uContactVerdicts.h"
#include "nesting/uNestGrid.h"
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
    void Add(const TLayoutItem& Item);
    void Set(int I, const TLayoutItem& Item);
    void RemoveLast();

    // Indexes of the items other than Self that an item with this box may collide with (every
    // item not Apart from it, maybe a few more), ascending.
    void Near(const TBoundsD& Box, int Self, std::vector<int>& Out) const { FGrid.Near(Box, FMaxSpacing, Self, Out); }
    // Indexes of the items other than Self whose boxes come within Reach of Box (maybe a few
    // more), ascending.
    void Within(const TBoundsD& Box, double Reach, int Self, std::vector<int>& Out) const {
        FGrid.Near(Box, Reach, Self, Out);
    }

    // Range of lower-left corners that keep the item's box inside the usable area (below Limit
    // along the length axis); empty (Lo > Hi) when it does not fit.
    TBoundsD PositionRange(int Part, int AngleIndex) const;
    bool Inside(const TLayoutItem& Item) const;

    // PartsCollide (uNestRules.h) with the layout's spacing, judged Screened: above 0, touching
    // counts as colliding; at 0, only an overlap of positive area collides.
    bool Collide(const TLayoutItem& A, const TLayoutItem& B, TPolygonRegion& Scratch) const;
    // 0 when A and B do not Collide, otherwise their OverlapProxy: both answers in one go. A
    // caller that only needs to know whether the proxy reaches Limit may pass it: once the proxy
    // certainly does, its sum is left unfinished and the answer is infinity.
    double Overlap(const TLayoutItem& A, const TLayoutItem& B, TPolygonRegion& Scratch,
                   double Limit = std::numeric_limits<double>::infinity()) const;
    // True when the boxes are too far apart to collide.
    bool Apart(const TLayoutItem& A, const TLayoutItem& B) const;
    // RequiredPartSpacing of the two parts with the layout's slack (TSpacingPolicy::LayoutSlack).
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
    TLayoutGrid FGrid;          // the items' boxes
    double FMaxSpacing = 0.0;   // largest Spacing of any two parts

    // Verdicts of the area test for touching pairs at spacing 0, by relative position.
    mutable TContactVerdicts FContacts;

    bool CirclesOverlap(const TLayoutItem& A, const TLayoutItem& B) const;
    // OverlapProxy; when Proof is given, also whether some pair of circles proves an overlap as
    // CirclesOverlap does.
    double CircleProxy(const TLayoutItem& A, const TLayoutItem& B, bool* Proof,
                       double Limit = std::numeric_limits<double>::infinity()) const;
    double Measure(const TLayoutItem& A, const TLayoutItem& B, TPolygonRegion& Scratch, bool WithProxy,
                   double Limit = std::numeric_limits<double>::infinity()) const;
};

// Lower and upper ends of a box along an axis.
inline double BoxLo(const TBoundsD& B, int Axis) { return Axis == 0 ? B.MinX : B.MinY; }
inline double BoxHi(const TBoundsD& B, int Axis) { return Axis == 0 ? B.MaxX : B.MaxY; }
inline double& Coord(TPointD& P, int Axis) { return Axis == 0 ? P.X : P.Y; }

}  // namespace tess
