#include "nesting/uNestCompaction.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "geometry/uTolerances.h"

namespace tess {

namespace {

// True when item Self, standing at Candidate, collides with no other item.
bool FreeAt(const TNestLayout& Layout, const TLayoutItem& Candidate, int Self, TPolygonRegion& Scratch,
            std::vector<int>& Near) {
    Layout.Near(Candidate.Box, Self, Near);
    for (const int J : Near) {
        const TLayoutItem& Other = Layout.Item(J);
        if (Layout.Apart(Candidate, Other)) continue;
        if (Layout.Collide(Candidate, Other, Scratch)) return false;
    }
    return true;
}

// Moves item I along Axis towards the lower end of its range, as far as bisection finds it free.
// Returns true when it moved.
bool Slide(TNestLayout& Layout, int I, int Axis, TPolygonRegion& Scratch, std::vector<int>& Near) {
    const TLayoutItem Item = Layout.Item(I);
    const TBoundsD Range = Layout.PositionRange(Item.Part, Item.AngleIndex);
    const double Lo = Axis == 0 ? Range.MinX : Range.MinY;
    TPointD P = Item.Position;
    double Free = Coord(P, Axis);
    if (!(Free > Lo)) return false;
    auto At = [&](double V) {
        TPointD Q = Item.Position;
        Coord(Q, Axis) = V;
        return Layout.MakeItem(Item.Part, Item.AngleIndex, Q);
    };
    double Blocked = Lo;
    TLayoutItem Best = At(Lo);
    if (FreeAt(Layout, Best, I, Scratch, Near)) {
        Layout.Set(I, Best);
        return true;
    }
    for (int K = 0; K < CompactionBisections; ++K) {
        const double Mid = 0.5 * (Free + Blocked);
        const TLayoutItem C = At(Mid);
        if (FreeAt(Layout, C, I, Scratch, Near)) {
            Free = Mid;
            Best = C;
        } else {
            Blocked = Mid;
        }
    }
    // A spot found by bisection lies within a hair of a contact, where the exact test and the audit
    // may part ways on an overlap below the area test's precision: it keeps the pass's slack.
    const double Kept = std::min(Coord(P, Axis), Free + PlacementGapSlackMM);
    if (Kept > Free && Kept < Coord(P, Axis)) {
        const TLayoutItem C = At(Kept);
        if (FreeAt(Layout, C, I, Scratch, Near)) {
            Free = Kept;
            Best = C;
        }
    }
    if (Free < Coord(P, Axis)) {
        Layout.Set(I, Best);
        return true;
    }
    return false;
}

}  // namespace

bool CompactLayout(TNestLayout& Layout, const TSearchStop& Stop) {
    const int Axis = Layout.Axis();
    const double Start = Layout.UsedLength();
    TPolygonRegion Scratch;
    std::vector<int> Near;
    std::vector<int> Order(static_cast<std::size_t>(Layout.Count()));
    double Before = Start;
    for (int Round = 0; Round < CompactionRounds; ++Round) {
        // Along the length, the nearest the start first: each settles before the ones behind it slide.
        std::iota(Order.begin(), Order.end(), 0);
        std::sort(Order.begin(), Order.end(), [&](int A, int B) {
            return BoxLo(Layout.Item(A).Box, Axis) < BoxLo(Layout.Item(B).Box, Axis);
        });
        for (const int I : Order) {
            if (Stop && Stop()) return Layout.UsedLength() < Start;
            Slide(Layout, I, Axis, Scratch, Near);
        }
        // Across, the lowest first, which opens gaps at the far side for the next round.
        std::sort(Order.begin(), Order.end(), [&](int A, int B) {
            return BoxLo(Layout.Item(A).Box, 1 - Axis) < BoxLo(Layout.Item(B).Box, 1 - Axis);
        });
        for (const int I : Order) {
            if (Stop && Stop()) return Layout.UsedLength() < Start;
            Slide(Layout, I, 1 - Axis, Scratch, Near);
        }
        const double After = Layout.UsedLength();
        if (!(After < Before)) break;
        Before = After;
    }
    return Layout.UsedLength() < Start;
}

}  // namespace tess
