// Convex geometry under the contact templates: orientation and convexity tests, the convex hull,
// the partition of an outline into convex pieces and the Minkowski sum of two convex pieces.
// Paths are Clipper2 double-precision paths, implicitly closed (first point not repeated).
#pragma once

#include "geometry/uClipper2.h"

namespace tess {

// Cross product of (A - O) and (B - A): positive when O, A, B turn left (counter-clockwise).
double PathCross(const Clipper2::PointD& O, const Clipper2::PointD& A, const Clipper2::PointD& B);

// True for a path of at least 3 points that turns one way only (collinear and repeated points
// are ignored); a path whose points all lie on one line is not convex.
bool IsConvexPath(const Clipper2::PathD& Path);

// Convex hull, counter-clockwise, starting at the smallest-X point, without collinear points;
// empty for fewer than 3 points.
Clipper2::PathD ConvexHullPath(const Clipper2::PathD& Path);

// Convex, counter-clockwise pieces covering the same area as the paths, or the input unchanged
// when it is already convex or no partition passes the area and coverage checks. Callers must
// accept both: the result may contain concave paths.
Clipper2::PathsD ConvexPartition(const Clipper2::PathsD& Paths);

// Minkowski sum of two convex paths, counter-clockwise, at most |A| + |B| points; empty when
// either has fewer than 3 points.
Clipper2::PathD ConvexMinkowskiSum(const Clipper2::PathD& A, const Clipper2::PathD& B);

}  // namespace tess
