// The comparison tolerances shared across the kernel, the nesting, the file readers and writers and
// the host bridge, each named once. Lengths are in millimetres unless the name says otherwise: MM2
// is square millimetres, Deg degrees, and Relative a share of the magnitudes being compared.
// GeometryEpsilon is the base epsilon; a length tolerance that is a multiple of it is written as that
// multiple where the product is the very same double (the static_assert pins it). 1e-5 and 1e-4 are
// not: 100 and 1000 times GeometryEpsilon round to other doubles, so those stay written as numbers.
#pragma once

namespace tess {

// Base epsilon: length, distance, contact and clearance slack throughout the kernel (mm).
inline constexpr double GeometryEpsilon = 1e-7;
// Smallest accepted contour area: GeometryEpsilon squared in double precision (mm^2).
inline constexpr double GeometryAreaToleranceMM2 = GeometryEpsilon * GeometryEpsilon;
// Two points closer than this are one point: chain ends, re-imported source points (mm).
inline constexpr double SamePointToleranceMM = 10.0 * GeometryEpsilon;
static_assert(SamePointToleranceMM == 1e-6);

// Slack of a ratio, scale or unit-length test against its exact value (share of the value).
inline constexpr double RelativeEpsilon = 1e-9;
// Rounding noise of a short chain of double operations (share of the largest magnitude involved).
inline constexpr double RoundingRelativeEpsilon = 1e-12;

// Slack of every position, border and score comparison of the placement pass, the sheet search and
// the audit (mm; the score ties on usage and area use the same number).
inline constexpr double PositionToleranceMM = GeometryEpsilon;
// Extra spacing the searches add between parts (the slack policies of RequiredPartSpacing in
// nesting/uNestRules.h); it keeps committed positions strictly clear of floating-point contact.
// The audit does not add it (mm).
inline constexpr double PlacementGapSlackMM = 0.00001;
// Relative shrink of every inscribed circle's radius, so that the circles stay strictly inside.
inline constexpr double InscribedRadiusShrinkRelative = RelativeEpsilon;

// Slack on top of the flattening tolerance when a region's bounds are compared with the host's (mm).
inline constexpr double ShapeBoundsSlackMM = 0.00001;
// Consecutive nodes of a sub-path this close are one node: the geometry tolerance, with room for the
// rounding of coordinates written in decimal: CAD conversions repeat nodes, or leave them 1e-7 apart (mm).
inline constexpr double RepeatedNodeToleranceMM = 1.5 * GeometryEpsilon;
// A snapshot property (position or size in mm, rotation in degrees) counts as unchanged within this.
inline constexpr double SnapshotPropertyToleranceMMOrDeg = GeometryEpsilon;
// A re-imported source point, or origin, counts as unchanged within this (mm).
inline constexpr double SourceGeometryToleranceMM = SamePointToleranceMM;
// A copy counts as placed where it was asked to go within this (mm).
inline constexpr double ExportPositionToleranceMM = 0.0001;

// Linework is noded on a grid of this side: crossings and coincident sides of cut drawings meet
// exactly, and float noise below it vanishes (mm).
inline constexpr double NodingGridMM = 1e-6;
// Outlines of one face that touch at a point are kept apart by shrinking the face by this (mm).
inline constexpr double TouchSeparationMM = 1e-4;
// A piece of linework lying this close to another along its whole length is the same line drawn
// twice (mm).
inline constexpr double DuplicateLineToleranceMM = 0.001;

}  // namespace tess
