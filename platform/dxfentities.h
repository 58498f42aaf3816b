// The entities of a DXF drawing as the program models them, and the error of a DXF that cannot be
// used. The drawing, reading and writing are in platform/dxfdocument.h; transforms and flattening in
// platform/dxfgeometry.h.
#pragma once

#include <string>
#include <vector>

#include "geometry/uGeometryTypes.h"

namespace tess {

// A DXF that cannot be used: unreadable, an unsupported version or unit, a block that inserts itself.
// The message is Turkish and names the entity's layer and position where there is one.
class EDxfError : public EInputError {
public:
    using EInputError::EInputError;
    std::string ClassName() const override { return "EDxfError"; }
};

enum TDxfEntityKind { dkLine, dkArc, dkCircle, dkEllipse, dkPolyline, dkSpline, dkText };

struct TDxfVertex {
    TPointD P;
    double Bulge = 0.0;  // tan(included angle / 4) of the arc to the next vertex; 0 for a straight edge
};

struct TDxfEntity {
    TDxfEntityKind Kind = dkLine;
    std::string Layer = "0";
    int Color = 256;       // ACI; 256 = by layer
    std::string Block;     // the block of the top-level INSERT it came from; empty in the model space
    int InsertIndex = -1;  // which top-level INSERT (in file order), -1 in the model space
    std::string TypeName;  // as in the file: LINE, LWPOLYLINE, POLYLINE, ...

    TPointD P1, P2;                  // dkLine
    TPointD Center;                  // dkArc, dkCircle, dkEllipse
    double Radius = 0.0;             // dkArc, dkCircle
    double StartAngle = 0.0;         // dkArc: degrees, counter-clockwise from StartAngle to EndAngle
    double EndAngle = 360.0;
    TPointD MajorAxis;               // dkEllipse: end of the major axis relative to Center
    double Ratio = 1.0;              // dkEllipse: minor / major, the minor axis counter-clockwise
    double StartParam = 0.0;         // dkEllipse: radians, counter-clockwise
    double EndParam = 6.283185307179586;
    std::vector<TDxfVertex> Vertices;  // dkPolyline
    bool Closed = false;               // dkPolyline, dkSpline
    int Degree = 3;                    // dkSpline
    std::vector<double> Knots;
    std::vector<TPointD> ControlPoints;
    std::vector<double> Weights;       // empty or one per control point
    // dkText (single-line TEXT): P1 the insertion point, P2 the alignment point.
    std::string Text;
    double Height = 0.0;
    double TextAngle = 0.0;  // degrees
    double WidthFactor = 1.0;
    int HJustify = 0, VJustify = 0, TextFlags = 0;
};

}  // namespace tess
