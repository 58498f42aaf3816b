// A DXF drawing shown as SVG: the result of a DXF nest written for a drawing program.
#pragma once

#include <string>

#include "platform/dxfdocument.h"

namespace tess {

// SVG text of Drawing in millimetres (width and height in mm, one user unit a millimetre, y downwards):
// one Inkscape layer per DXF layer in the order of the drawing's layer table, unfilled outlines in the
// layer's colour. Lines, arcs, circles, ellipses and polylines with bulges are exact (SVG arcs); splines
// are polylines within Tolerance (mm); texts keep their place, height and angle. UnitMM converts the
// drawing's units to millimetres.
std::string DxfToSvgText(const TDxfDrawing& Drawing, double UnitMM, double Tolerance);

}  // namespace tess
