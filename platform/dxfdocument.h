// DXF drawings: a small model of the entities a cutting shop draws with, read with dxflib and written
// back as DXF R2000. Blocks are expanded on reading, so a drawing is a flat list of entities in the
// drawing's own units, each with its exact parameters (arcs stay arcs, splines keep their control
// points), its layer and where it came from.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "geometry/uNestTypes.h"

namespace tess {

// A DXF that cannot be used: unreadable, an unsupported version or unit, a block that inserts itself.
// The message is Turkish and names the entity's layer and position where there is one.
class EDxfError : public Exception {
public:
    using Exception::Exception;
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

struct TDxfLayer {
    std::string Name;
    int Color = 7;
    std::string Linetype = "CONTINUOUS";
};

struct TDxfDrawing {
    std::string Version;  // $ACADVER, empty when the header does not say
    int InsUnits = 0;     // $INSUNITS as read
    bool InsUnitsGiven = false;
    std::vector<TDxfLayer> Layers;
    std::vector<TDxfEntity> Entities;
    std::map<std::string, int> Skipped;  // entity types that are not read, with their counts
};

// Millimetres per drawing unit of a $INSUNITS code (0, no unit, counts as millimetres); EDxfError for a
// unit the program does not take.
double DxfUnitToMM(int InsUnits);
// "inç", "mm", ... for the summary.
std::string DxfUnitName(int InsUnits);

// The representative point of an entity for messages: a line's start, an arc's centre, ...
TPointD DxfEntityPosition(const TDxfEntity& E);
// "LINE (katman KESIM, 12.5, 40)": the type, layer and position in drawing units.
std::string DxfEntityDescription(const TDxfEntity& E);

// Reads a DXF file (ASCII, R12 to 2018). Raises EDxfError for a file that is not DXF, a binary DXF, a
// version older than R12, an unknown unit, a 3D entity, a block inserting itself.
TDxfDrawing ReadDxfFile(const std::string& Path);

// The drawing as DXF R2000 text: a layer table with every layer the entities use, the header's
// $INSUNITS, the entities. Frames and everything else are ordinary entities of the drawing.
std::string WriteDxfText(const TDxfDrawing& Drawing);

}  // namespace tess
