// SVG drawings for the drawing host: reading a file into one page of layers and shapes, and writing a
// page back so that another SVG editor shows the same drawing.
//
// Reading: top-level g elements are layers (name from inkscape:label, else id); rect, circle, ellipse,
// line, polygon, polyline and path become shapes, nested g elements groups; transforms are applied to
// the coordinates; the fill rule is inherited as in SVG; filter, clip-path and mask count as effects.
// Elements the host cannot edit (text, image, use, foreignObject, ...) become placeholder shapes kept
// verbatim, and non-drawing elements (defs, style, metadata, ...) are kept for writing; nothing is
// dropped. Coordinates are millimetres with y growing upwards from the page's lower-left corner.
//
// Every input is bounded: file size, element count, nesting depth, node count and coordinate range,
// and numbers must be finite; a drawing beyond a limit is refused with ESvgError, never half read.
// External entities are never resolved (the XML parser does not expand DTD entities).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/drawmodel.h"

namespace tess {

class ESvgError : public Exception {
public:
    using Exception::Exception;
    std::string ClassName() const override { return "ESvgError"; }
};

struct TSvgLimits {
    std::size_t MaxFileBytes = 64u * 1024u * 1024u;
    std::size_t MaxElements = 200000;
    int MaxDepth = 128;            // element nesting below the root
    std::size_t MaxNodes = 500000;  // curve nodes in the whole drawing
    double MaxCoordinateMM = 10000000.0;  // |x|, |y| of every point after transforms (10 km)
};

// What a drawing keeps besides its shapes, so that writing it loses nothing.
struct TSvgExtras {
    std::shared_ptr<const pugi::xml_document> Elements;  // non-drawing elements, in document order
    std::vector<TStyleProperty> RootAttributes;          // namespace declarations of the root
};

struct TSvgDrawing {
    THostPage Page;   // shapes carry StaticID 0 and layers LayerID 0; the caller numbers them
    int Unit = 3;     // the host's unit code of the width and height (3 mm, 4 cm, 1 in, 14 pt, 12 pc, 5 px)
    TSvgExtras Extras;
};

TSvgDrawing ReadSvgText(const std::string& Text, const TSvgLimits& Limits = TSvgLimits());
TSvgDrawing ReadSvgFile(const std::string& Path, const TSvgLimits& Limits = TSvgLimits());

// The page as an SVG document measured in Unit (width and height), with a millimetre viewBox.
std::string WriteSvgText(const THostPage& Page, int Unit, const TSvgExtras& Extras);
// Writes through WriteFileSafely: a failed write never leaves half a file, and a link, device or FIFO
// is never replaced by a regular file.
void WriteSvgFile(const std::string& Path, const THostPage& Page, int Unit, const TSvgExtras& Extras);

}  // namespace tess
