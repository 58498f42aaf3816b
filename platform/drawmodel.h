// The drawing host's document content: pages, layers and shapes with their outlines, as plain records
// in millimetres with y growing upwards. Geometry helpers here are exact where the host promises it:
// bounding boxes of cubic segments come from their extrema, and affine moves are applied to every
// stored coordinate.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "geometry/uAffine.h"
#include "geometry/uGeometryTypes.h"

namespace pugi {
class xml_document;
}

namespace tess {

// Where an element of an opened drawing came from (platform/svgdocument.h); shared by every copy of
// the content so that saving can write back what no command changed exactly as it was read.
struct TSvgElementSource;

// The host's shape type codes.
enum THostShapeType : int {
    hstNone = 0,
    hstRectangle = 1,
    hstEllipse = 2,
    hstCurve = 3,
    hstPolygon = 4,
    hstBitmap = 5,
    hstText = 6,
    hstGroup = 7,
    hstCustom = 21,  // an element the host keeps but cannot edit (SVG elements without a shape of ours)
};

// The host's segment type codes.
enum THostSegmentType : int { hsgLine = 0, hsgCurve = 1 };

struct THostSegment {
    int Type = hsgLine;
    TPointD P0, P1, P2, P3;  // start node, start control, end control, end node (controls for curves)
};

struct THostSubPath {
    std::vector<THostSegment> Segments;
    bool Closed = false;
    TPointD Start;  // the start node while the sub-path has no segment yet
};

struct THostCurve {
    std::vector<THostSubPath> SubPaths;
};

// A presentation property as the drawing declared it (fill, stroke, opacity, class ...).
using TStyleProperty = std::pair<std::string, std::string>;

// Parameters of a rectangle or ellipse in its own frame, kept so that it can be saved as such.
struct THostPrimitive {
    double X = 0.0, Y = 0.0, Width = 0.0, Height = 0.0;  // rectangle: lower-left corner and size
    double Radius[4] = {0.0, 0.0, 0.0, 0.0};              // rectangle corners (upper-left, upper-right,
                                                          // lower-right, lower-left)
    double RadiusY = -1.0;  // rectangle: vertical corner radius when it differs (SVG ry), else < 0
    double CX = 0.0, CY = 0.0, RX = 0.0, RY = 0.0;        // ellipse
    double StartAngle = 0.0, EndAngle = 0.0;              // ellipse; equal for a full ellipse
    bool Pie = false;
};

struct THostShape {
    std::int32_t StaticID = 0;
    std::string Name;
    int Type = hstCurve;
    THostCurve Curve;          // the displayed outline in page millimetres (vector shapes)
    THostPrimitive Primitive;  // rectangle and ellipse parameters in the frame given by Matrix
    TAffine Matrix;            // primitive / foreign frame to page millimetres
    bool WindingFill = true;   // non-zero fill rule; false is even-odd
    int EffectCount = 0;
    double RotationAngle = 0.0;  // degrees, as turned since created, in [0, 360)
    std::vector<THostShape> Children;  // group members, bottom first

    // Placeholders and elements kept verbatim: the element itself and its box in the frame of Matrix.
    std::shared_ptr<const pugi::xml_document> Foreign;
    TBoundsD ForeignBox;

    // For saving: the drawing's own id, the resolved presentation properties, and the millimetres per
    // user unit of the element (stroke widths scale with it).
    std::string SvgId;
    std::vector<TStyleProperty> Style;
    double StyleScale = 1.0;
    // The element's data-* attributes (full attribute name and value), in document order: with the id
    // they are the shape's object data. A copy has none: it stands for one piece of its source.
    std::vector<TStyleProperty> Data;
    // The element this shape was read from; empty for shapes the host created. A copy has none.
    std::shared_ptr<const TSvgElementSource> Source;
    // A copy of a shape that was read keeps its element's text (CopyXml), so that it is written as a
    // copy of that element with one transform: CopyFrame maps the element's content to page
    // millimetres and follows every move of the copy. CopyBase is the copy as it was made; a copy
    // that changed in any other way since is written from its outline instead.
    std::shared_ptr<const std::string> CopyXml;
    TAffine CopyFrame;
    std::shared_ptr<const THostShape> CopyBase;
};

struct THostLayer {
    std::int32_t LayerID = 0;
    std::string Name;
    std::vector<THostShape> Shapes;  // bottom first
    std::string SvgId;
    std::vector<TStyleProperty> Style;
    double StyleScale = 1.0;
    std::shared_ptr<const TSvgElementSource> Source;  // empty for layers the host created
};

struct THostPage {
    std::int32_t PageID = 0;
    std::string Name;
    double Width = 210.0, Height = 297.0;  // millimetres; the page spans (0, 0) to (Width, Height)
    std::vector<THostLayer> Layers;
};

// Everything that one undo step restores.
struct THostContent {
    std::vector<THostPage> Pages;
    int ActivePage = 0;            // 0-based
    std::int32_t ActiveLayerID = 0;
};

// Bounds of a cubic segment from its end points and the roots of its derivative.
TBoundsD CubicBounds(const TPointD& P0, const TPointD& P1, const TPointD& P2, const TPointD& P3);
TBoundsD SegmentBounds(const THostSegment& S);
TBoundsD CurveBounds(const THostCurve& C);
// The shape's bounding box: exact for outlines, the transformed box for placeholders, the union of
// the members for a group (invalid for an empty group).
TBoundsD ShapeBounds(const THostShape& S);

// Number of nodes in a curve (closed sub-paths have as many nodes as segments).
std::size_t CurveNodeCount(const THostCurve& C);

void TransformCurve(THostCurve& C, const TAffine& M);
// Moves every coordinate of the shape (and its members); RotationAngle grows by TurnDegrees.
void TransformShape(THostShape& S, const TAffine& M, double TurnDegrees = 0.0);

// Outlines in page millimetres. The rectangle runs counter-clockwise from its lower-left corner;
// radii are clamped to half the shorter side.
THostCurve RectangleCurve(double X, double Y, double Width, double Height, const double Radius[4],
                          double RadiusY = -1.0);
// A full ellipse when StartAngle equals EndAngle (mod 360), else an open arc or a closed pie.
THostCurve EllipseCurve(double CX, double CY, double RX, double RY, double StartAngle, double EndAngle, bool Pie);
// Appends cubic segments (at most a quarter turn each) for the elliptical arc from angle A0 to A1
// (degrees, either direction) on the axis-aligned ellipse, mapped by M.
void AppendEllipticArc(std::vector<THostSegment>& Out, double CX, double CY, double RX, double RY, double A0,
                       double A1, const TAffine& M);

// Builds a rectangle or ellipse shape (outline plus primitive), or a curve shape from an outline.
THostShape MakeRectangleShape(double X, double Y, double Width, double Height, const double Radius[4]);
THostShape MakeEllipseShape(double CX, double CY, double RX, double RY, double StartAngle, double EndAngle, bool Pie);

// Gives the shape and its members fresh StaticIDs from Next.
void AssignStaticIDs(THostShape& S, std::int32_t& Next);

// Host unit codes.
enum THostUnit : int {
    huTenthMicron = 0,
    huInch = 1,
    huFoot = 2,
    huMillimeter = 3,
    huCentimeter = 4,
    huPixel = 5,  // 96 per inch
    huMile = 6,
    huMeter = 7,
    huKilometer = 8,
    huDidot = 9,
    huAgate = 10,
    huYard = 11,
    huPica = 12,
    huCicero = 13,
    huPoint = 14,
};
// Millimetres per unit; false for an unknown code.
bool UnitToMM(int Unit, double& MM);

// Keeps an angle in [0, 360).
double NormalizeDegrees(double Degrees);

}  // namespace tess
