// Collision index and clearance tests between regions with holes and islands.
//
// Two regions collide with clearance c when an edge of one and an edge of the other are within
// GeometryEpsilon of each other (touching or crossing) or closer than c (with GeometryEpsilon of
// slack), or when the first vertex of an outer contour or island of either region lies strictly
// inside the material of the other. A region lying in a true hole of another does not collide as
// long as its edges keep the clearance. With contact allowed and clearance exactly 0, only an
// overlap of positive area counts (RegionsOverlap). Placed parts are judged by PartsCollide
// (nesting/uNestRules.h), which asks these tests.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/uGeometryTypes.h"

namespace tess {

// Whether two regions may touch at clearance exactly 0.
enum class TContact : std::uint8_t {
    Forbidden,  // touching (edges within GeometryEpsilon) collides at every clearance
    Allowed,    // at clearance 0 only an overlap of positive area collides; above 0 as Forbidden
};

// An edge tree over one validated region (typically the material already placed on a sheet),
// answering Collides for probe regions. Built once; Collides only reads it, so one index may
// serve several threads at once.
class TRegionCollisionIndex {
public:
    struct TEdge {
        TPointD P;        // start vertex
        TPointD Q;        // end vertex
        TBoundsD Bounds;  // box of P and Q, Valid true
    };

    struct TNode {
        TBoundsD Bounds;  // union of the boxes of FEdges[First .. First + Count - 1]
        int First = 0;
        int Count = 0;
        int Left = -1;  // child node indexes; both -1 for a leaf
        int Right = -1;
    };

    // A node covering this many edges or fewer is a leaf.
    static constexpr int LeafEdgeCount = 8;

    // The caller passes a region that has already passed BuildRegion; it is copied and indexed
    // without being validated again.
    explicit TRegionCollisionIndex(const TPolygonRegion& Region);
    // Any region: validated and normalised by BuildRegion first (EGeometryError naming the fault).
    static TRegionCollisionIndex CreateValidated(const TPolygonRegion& Region);

    // True when the probe region collides with the indexed region. ClearanceMM is not validated
    // here; callers pass a value that already passed the settings or RegionsCollide checks.
    bool Collides(const TPolygonRegion& Region, double ClearanceMM, TContact Contact) const;

    // True when some vertex of Region, moved by Shift, lies inside the indexed material and
    // farther than Depth (> 0) from every edge of it. Then the materials overlap with positive
    // area: the piece of Region's material at that vertex lies inside. False says nothing.
    bool HasVertexDeepInside(const TPolygonRegion& Region, const TPointD& Shift, double Depth) const;

    const TPolygonRegion& Region() const { return FRegion; }
    const std::vector<TEdge>& Edges() const { return FEdges; }
    // The node array in pre-order, root at 0, NodeCount() entries (capacity twice the edge count).
    const std::vector<TNode>& Nodes() const { return FNodes; }
    int NodeCount() const { return FNext; }

private:
    TPolygonRegion FRegion;
    std::vector<TEdge> FEdges;
    std::vector<TNode> FNodes;  // capacity twice the edge count, reserved once
    int FNext = 0;              // next free node

    int BuildNode(int First, int Count);
    void SortEdges(int Lo, int Hi, bool AxisY);
    bool QueryNode(int Node, const TPointD& A, const TPointD& B, const TBoundsD& ProbeBox,
                   double Clearance) const;
    bool PointInsideMaterial(const TPointD& P) const;
    bool EdgeWithin(const TPointD& P, double Depth) const;

    enum class TWalk { Done, Stopped, TooDeep };
    // Calls Visit(edge) for every edge whose box overlaps Probe, in the tree's pre-order, until
    // Visit returns true (Stopped); TooDeep when the tree is deeper than the walk's stack.
    template <class TVisit>
    TWalk VisitEdgesNear(const TBoundsD& Probe, TVisit&& Visit) const;
};

// True when the materials of A and B overlap with positive area (shared edges and points do not
// count): a bounding-box pre-test, then RegionsIntersect, and where that finds nothing, whether a
// vertex of either lies inside the other's material farther than GeometryEpsilon from its edges
// (a sharp tip's sliver can be too narrow for the clipper's grid).
bool RegionsOverlap(const TPolygonRegion& A, const TPolygonRegion& B);

// The same answer as an index built over A asked about B, without a tree. Both regions must
// already be valid.
bool RegionsCollideExhaustive(const TPolygonRegion& A, const TPolygonRegion& B, double ClearanceMM,
                              TContact Contact);

// Checks ClearanceMM (finite, 0..MaxCoordinateMM), rebuilds both regions and tests them without
// allowing contact. Raises EGeometryError for a bad clearance or an invalid region.
bool RegionsCollide(const TPolygonRegion& A, const TPolygonRegion& B, double ClearanceMM);

// Smallest distance between an edge of A and an edge of B after rebuilding both; 0 when some pair
// is within GeometryEpsilon; the largest finite double when either region is empty. Only the
// boundaries are measured: a region inside another's material still has a positive distance.
double RegionDistance(const TPolygonRegion& A, const TPolygonRegion& B);

}  // namespace tess
