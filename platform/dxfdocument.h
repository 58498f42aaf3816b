// DXF drawings: a small model of the entities a cutting shop draws with, read with dxflib and written
// back as DXF R2000. Blocks are expanded on reading, so a drawing is a flat list of entities in the
// drawing's own units, each with its exact parameters (arcs stay arcs, splines keep their control
// points), its layer and where it came from.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "geometry/uGeometryTypes.h"
#include "platform/dxfentities.h"

namespace tess {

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
    // Entities that are not read, with their counts: types the program does not take ("HATCH"), and
    // entities not drawn flat, which no flat sheet can give: "CIRCLE (eğik düzlemde)" for a 2D entity
    // or INSERT in a tilted object frame, "POLYLINE (3B)" for a line, spline or 3D polyline through
    // several heights, "POLYLINE (3B ağ)" and "POLYLINE (çok yüzlü ağ)" for meshes. Counted once per
    // insert of the block that holds them.
    std::map<std::string, int> Skipped;
    // 2D entities drawn on a tilted plane, read in their own plane (their true shape), by type.
    std::map<std::string, int> OwnPlane;
};

// True for a key of TDxfDrawing::Skipped that counts entities not drawn flat (a tilted plane, a curve
// in space, a mesh or face in space).
bool DxfSkippedNotFlat(const std::string& Key);

// Millimetres per drawing unit of a $INSUNITS code (0, no unit, counts as millimetres); EDxfError for a
// unit the program does not take.
double DxfUnitToMM(int InsUnits);
// "inç", "mm", ... for the summary.
std::string DxfUnitName(int InsUnits);

// The representative point of an entity for messages: a line's start, an arc's centre, ...
TPointD DxfEntityPosition(const TDxfEntity& E);
// "LINE (katman KESIM, 12.5, 40)": the type, layer and position in drawing units.
std::string DxfEntityDescription(const TDxfEntity& E);

// Work one drawing may take when its blocks are expanded: every copy of a block (an INSERT, each cell of
// an INSERT array, whether the block holds anything or not) counts one, every entity it gives one more,
// and every vertex and control point of that entity one more. Shop drawings of thousands of entities
// and long splines take a few thousand to tens of thousands; half a million is expanded in a fraction
// of a second and holds the drawing in about 200 MB.
inline constexpr std::size_t DxfMaxExpansion = 500000;

// "1.000.000": a count with the thousands grouped, as the messages give it.
std::string DxfCountText(std::size_t N);

// Reads a DXF file (ASCII, R12 to 2018). Entities in the object frame of the normal (0, 0, -1) are
// mirrored 2D entities and are read as such; entities not drawn flat are left out and counted in
// Skipped. Raises EDxfError for a file that is not DXF, a binary DXF, a version older than R12, an
// unknown unit, a block inserting itself, an entity reaching beyond ±MaxCoordinateMM (checked before
// anything is flattened: the extent of arcs, circles, ellipses, bulges and the control points of
// splines), and a drawing whose blocks expand beyond DxfMaxExpansion; each message names the entity.
// MaxExpansion replaces DxfMaxExpansion (the fuzz targets run with a smaller one).
TDxfDrawing ReadDxfFile(const std::string& Path, std::size_t MaxExpansion = DxfMaxExpansion);

// The drawing as DXF R2000 text: a layer table with every layer the entities use, the header's
// $INSUNITS, the entities. Frames and everything else are ordinary entities of the drawing. Every
// object has its handle and its owner, as R2000 readers check them. A layer name DXF does not take
// (a character of <>/\":;?*|,=` or a line end, or empty) is written with '_' for those characters
// ("0" for an empty one), and names that then differ only in letter case get "_2", "_3", ...
std::string WriteDxfText(const TDxfDrawing& Drawing);

}  // namespace tess
