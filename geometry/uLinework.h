// Linework to parts: the pieces of a cut drawing (lines, arcs, polylines and sub-paths already
// flattened to points, in millimetres) are joined where their ends meet, noded where they cross or
// touch, and polygonized into faces. A face at even depth (inside no face, or inside a hole of one) is
// a part, its inner faces are its holes; T-junctions and shared cut lines give separate faces, so a
// layout drawn with common cut lines becomes its parts. Lines that bound no face are open cuts or
// marks: they travel with the part they lie on. Faces thinner than the defect size (a burn-correction
// loop at a corner, a sliver of float noise) are drawing defects and are dropped from the parts.
// Pure functions of their arguments.
#pragma once

#include <string>
#include <vector>

#include "geometry/uGeometryTypes.h"

namespace tess {

// Ends closer than this meet unless the caller says otherwise (mm).
inline constexpr double DefaultJoinToleranceMM = 0.01;
inline constexpr double MinJoinToleranceMM = 0.0;
inline constexpr double MaxJoinToleranceMM = 1.0;

// One drawn piece as points. Closed: a ring by itself (a circle, a closed polyline); otherwise
// Points.front() and Points.back() are its two ends.
struct TLinePiece {
    TPolygonD Path;
    // A mark (an engraving, a score line): it never bounds a part, it only travels with the part it
    // lies on, even when it is closed.
    bool Mark = false;
};

struct TLineworkOptions {
    // Piece ends closer than this meet; an end this close to another piece's side meets that side.
    double JoinTolerance = DefaultJoinToleranceMM;
    // A face or hole no larger than this across, or this thin, is a drawing defect (mm).
    double DefectSize = 0.1;
};

struct TLineworkPart {
    TPolygonRegion Region;        // validated (BuildRegion): the outline, its holes
    std::vector<int> Boundary;    // pieces with a side on the part's outline or holes
    std::vector<int> Marks;       // pieces bounding no part that lie in the part's material
    // The pieces lying wholly on the part (its boundary, its material, a defect of its boundary) draw
    // it when they cover its contours: OwnPieces are those on covered contours. SharedContours lists
    // the contours they leave uncovered (a cut line shared with another part and drawn as part of a
    // longer one): those are drawn as outlines, and SharesPieces is set.
    bool SharesPieces = false;
    std::vector<int> SharedContours;
    std::vector<int> OwnPieces;
    TPointD Position;             // a point of its outline, for messages
};

// A face that could not become a region (its outline touches itself at a point, say).
struct TLineworkFault {
    TPointD Position;
    std::vector<int> Pieces;  // pieces on its boundary
};

struct TLineworkResult {
    std::vector<TLineworkPart> Parts;
    std::vector<int> LeftOut;      // pieces that bound no part and lie on none
    // Pieces dropped because another piece covers them along their whole length (drawn twice);
    // DuplicateOf[i] is the piece kept for Duplicates[i].
    std::vector<int> Duplicates;
    std::vector<int> DuplicateOf;
    std::vector<TLineworkFault> Faults;
    int DefectsRemoved = 0;        // tiny faces and holes dropped
    std::vector<int> RepairedParts;  // parts that lost a defect
};

// True for a layer whose name says that its lines are marked, not cut: engraving, etching, scoring,
// marking, scribing, text (in English, German and Turkish, any letter case).
bool IsMarkLayer(const std::string& LayerName);

// Raises EGeometryError for a tolerance out of range or a coordinate that is not finite or out of
// range. A piece shrunk to one point bounds nothing and goes with the part it lies on.
TLineworkResult BuildLinework(const std::vector<TLinePiece>& Pieces, const TLineworkOptions& Options);

}  // namespace tess
