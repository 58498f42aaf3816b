// The headless nest of DXF drawings: `tessarant -nest IN.dxf OUT.dxf [name=value ...]`.
//
// The drawing's loose lines, arcs, polylines and splines are chained into closed contours (ends within
// join= millimetres meet), the contours sorted by containment into parts with holes, and open entities
// lying on a part travel with it. The parts are nested with the window's engine and settings, and OUT
// receives every placed copy as its source entities moved and turned exactly, on their source layers,
// with the sheet frames on a layer of their own, sheets side by side (per-sheet=yes: OUT-1.dxf,
// OUT-2.dxf, ..., one sheet each at the origin). OUT keeps the drawing's unit. Nothing is written when
// the run fails.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "headless/uHeadlessNestOptions.h"
#include "nesting/uNestModels.h"
#include "platform/dxfdocument.h"
#include "platform/dxfgeometry.h"

namespace tess {

// The layer of the sheet frames in OUT (with "_1", "_2", ... when the drawing has a layer of that name).
inline constexpr const char* DxfFrameLayerName = "LEVHA";
// Colour of the frame layer (grey).
inline constexpr int DxfFrameLayerColor = 8;
// Gap between two sheets side by side (mm), as in the SVG result.
inline constexpr double DxfSheetGapMM = 20.0;

// One part of a drawing and the entities it is made of.
struct TDxfPartSource {
    std::vector<int> Entities;  // indices into the drawing's entities: outline, holes, open entities on it
    // Contours drawn with lines shared with another part, written as closed polylines (millimetres,
    // the drawing's frame) beside the entities.
    std::vector<TPolygonD> Outline;
    std::string Layer;          // the outline's layer
    std::string Block;          // the block every entity came from, or empty
    TPointD Position;           // the outline's first point, drawing units
};

struct TDxfParts {
    TDxfDrawing Drawing;
    double UnitMM = 1.0;  // millimetres per drawing unit
    std::vector<TNestPart> Parts;
    std::vector<TDxfPartSource> Sources;        // per part
    std::map<std::string, int> LeftOutByLayer;  // open chains on no part
    std::map<std::string, int> TextsLeftOutByLayer;  // TEXT standing on no part
    std::vector<int> Duplicates;                // entities dropped as drawn twice
    int EntitiesRead = 0;                       // entities of the nested layer (all without layer=)
    int Repaired = 0;                           // parts that lost a loop or sliver below the tolerance
};

// The parts of a drawing (only of LayerName's entities when it is not empty): its linework noded and
// polygonized (geometry/uLinework.h). Raises EDxfError naming the layer and position of every face
// that cannot become a part, or of a coordinate out of range; EHeadlessNestError when the drawing
// holds no closed region. The entities are flattened within MaxPoints points together (EDxfError
// naming the entity that crosses it); the fuzz targets run with a smaller allowance.
TDxfParts BuildDxfParts(const TDxfDrawing& Drawing, double FlattenToleranceMM, double JoinToleranceMM,
                        const std::string& LayerName = "", std::size_t MaxPoints = DxfMaxFlattenedPoints);

// The result drawings: one with every sheet side by side, or one per sheet at the origin.
std::vector<TDxfDrawing> BuildDxfResult(const TDxfParts& Parts, const TNestResult& Result, bool PerSheet);

// The file of sheet Index (0-based) for per-sheet=yes: OUT-1.dxf, OUT-2.dxf, ...
std::string PerSheetPath(const std::string& OutputPath, int Index);

// Writes the drawings to OutputPath (or OUT-1.dxf, ... for PerSheet) through the safe write routine,
// every file complete before the first takes its name; a file that would be InputPath is refused before
// anything is written. Returns the paths written.
std::vector<std::string> WriteDxfFiles(const std::vector<TDxfDrawing>& Drawings, const std::string& OutputPath,
                                       bool PerSheet, const std::string& InputPath);

// The same for texts already made (OUT-1.svg, ... for PerSheet).
std::vector<std::string> WriteResultFiles(const std::vector<std::string>& Texts, const std::string& OutputPath,
                                          bool PerSheet, const std::string& InputPath);

// A nest of outlines without source entities (an SVG drawing's parts) as DXF in millimetres: every placed
// copy's contours as closed polylines (curves as flattened within the curve tolerance) on the layer of its
// part (PartLayers, per part index), the frames on their own layer.
std::vector<TDxfDrawing> BuildOutlineDxfResult(const TNestResult& Result, const std::vector<std::string>& PartLayers,
                                               bool PerSheet);

// The whole run; returns the exit code as the SVG headless nest does.
int RunDxfNest(const THeadlessNestOptions& Options, const TNestCancel& Cancel, std::ostream& Out, std::ostream& Err);

}  // namespace tess
