// Loose outlines become parts: pieces of outline (lines, arcs, polylines already flattened to points)
// whose ends meet are chained into closed contours, and the contours are sorted by containment into
// parts with holes. Pure functions of their arguments; lengths in millimetres.
#pragma once

#include <vector>

#include "geometry/uNestTypes.h"

namespace tess {

// Ends closer than this are joined unless the caller says otherwise (mm).
inline constexpr double DefaultJoinToleranceMM = 0.01;
inline constexpr double MinJoinToleranceMM = 0.0;
inline constexpr double MaxJoinToleranceMM = 1.0;

// One drawn entity as points. Closed: a contour by itself (a circle, a closed polyline); otherwise
// Points.front() and Points.back() are its two ends.
struct TOutlinePiece {
    TPolygonD Path;
};

// Pieces joined end to end. Pieces lists them in the order they were walked; Reversed[i] tells
// whether piece Pieces[i] was walked from its last point to its first.
struct TOutlineChain {
    TPolygonD Path;  // Closed for a contour
    std::vector<int> Pieces;
    std::vector<bool> Reversed;
};

// Three or more piece ends within the join tolerance of each other: the drawing does not say which
// two belong together.
struct TOutlineJunction {
    TPointD Point;
    std::vector<int> Pieces;
};

struct TChainResult {
    std::vector<TOutlineChain> Contours;    // closed
    std::vector<TOutlineChain> OpenChains;  // ends that meet nothing
    // Pieces dropped because another piece covers them within the join tolerance (a line drawn twice,
    // or a shorter line lying on a longer one); DuplicateOf[i] is the piece kept for Duplicates[i].
    std::vector<int> Duplicates;
    std::vector<int> DuplicateOf;
    // When not empty, Contours and OpenChains are empty: the caller refuses the drawing.
    std::vector<TOutlineJunction> Junctions;
};

// Removes duplicate pieces, then joins ends within JoinTolerance (two ends to a point). An end that lands
// on the middle of another piece (a T-junction) is not joined. Raises EGeometryError for a negative or
// non-finite tolerance.
TChainResult ChainOutlines(const std::vector<TOutlinePiece>& Pieces, double JoinTolerance);

// Closed contours sorted by containment: a contour at even depth is a part's outline, its direct
// children are the part's holes, a contour inside a hole is a part of its own again.
struct TOutlinePart {
    int Outline = -1;
    std::vector<int> Holes;
};

// Two contours whose boundaries cross: neither lies inside the other, nor are they apart.
struct TContourCrossing {
    int A = -1;
    int B = -1;
    TPointD Point;  // a vertex of A on the wrong side of B
};

struct TContainmentResult {
    std::vector<TOutlinePart> Parts;
    std::vector<int> Depth;      // per contour
    std::vector<int> Parent;     // per contour, -1 at the top
    std::vector<int> PathOwner;  // per open path: the part whose material holds every point of it, or -1
    std::vector<TContourCrossing> Crossings;  // when not empty, Parts is empty
};

// Contours must be closed and free of self-crossings (ValidateContour). An open path belongs to a part
// when all its points lie inside the part's outline and outside its holes (on the boundary counts as
// inside).
TContainmentResult NestOutlines(const std::vector<TPolygonD>& Contours, const std::vector<TPolygonD>& OpenPaths);

// Shapes drawn one by one, each a region with holes of its own (BuildRegion's depths), sorted by
// containment for drawings whose holes are separate shapes: a shape lying in the material of a part
// (inside its outline, clear of its own holes) is a hole of that part, and a shape inside such a hole
// is a part again. A shape whose outline crosses another's, or that lies in a part's own hole or
// across one, stays a part of its own. Returns, per shape, the shape whose hole it is, or -1 when it
// is a part.
std::vector<int> HoleShapeOwners(const std::vector<TPolygonRegion>& Shapes);

}  // namespace tess
