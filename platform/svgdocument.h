// SVG drawings for the drawing host: reading a file into one page of layers and shapes, and writing a
// page back so that the user's markup survives.
//
// Reading: top-level g elements marked inkscape:groupmode="layer" are layers (name from inkscape:label,
// else id); when the drawing marks none, every top-level g is a layer. rect, circle, ellipse, line,
// polygon, polyline and path become shapes, other g elements groups; transforms are applied to the
// coordinates. Styles resolve as SVG resolves them: presentation attributes, <style> sheets (type,
// class and id selectors, descendant and child combinators), the style attribute, !important, and
// inheritance from ancestors; every shape carries the resolved fill, stroke, stroke width and fill
// rule. filter, clip-path and mask count as effects. Hidden content (display:none on the element or an
// ancestor, visibility:hidden) is not read as shapes. Elements the host cannot edit (text, image, use,
// ...) become placeholder shapes kept verbatim. Coordinates are millimetres with y growing upwards from
// the page's lower-left corner. A pixel is 1/96 inch, except in a drawing that Inkscape before 0.92
// wrote (its root's inkscape:version, major.minor compared as numbers) and whose user units are
// pixels (width and height without a physical unit, or no viewBox): Inkscape drew those at 90 to the
// inch, and so they are read.
//
// Writing a drawing that was read: the file's own text is written back, and only what changed is
// serialised anew. Every element that no command changed keeps its bytes (attributes and their order,
// namespaces, comments, unknown elements, editor data, number spelling); a changed shape is written in
// the coordinate frame of the element that holds it; new layers go before the root's end tag. A copy
// of a drawing element that was only moved since it was made is written as that element's markup with
// one transform, an id of its own (none below it), a label and its resolved style; groups and copies
// changed otherwise are written from their outlines.
//
// Every input is bounded: file size, element count, nesting depth, node count and coordinate range,
// and numbers must be finite; a drawing beyond a limit is refused with ESvgError, never half read.
// External entities are never resolved (the XML parser does not expand DTD entities).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/drawmodel.h"

namespace tess {

// A drawing that cannot be read, or cannot be written where it was asked to go.
class ESvgError : public EInputError {
public:
    using EInputError::EInputError;
    std::string ClassName() const override { return "ESvgError"; }
};

struct TSvgLimits {
    std::size_t MaxFileBytes = 64u * 1024u * 1024u;
    std::size_t MaxElements = 200000;
    int MaxDepth = 128;            // element nesting below the root
    std::size_t MaxNodes = 500000;  // curve nodes in the whole drawing
    double MaxCoordinateMM = 10000000.0;  // |x|, |y| of every point after transforms (10 km)
};

// An element read from a drawing: its bytes in the source text and what it was when read.
struct TSvgElementSource {
    std::size_t Begin = 0, End = 0;            // the element, from '<' to after its end tag
    std::size_t InnerBegin = 0, InnerEnd = 0;  // its content (both End for an element written as <x/>)
    bool SelfClosing = false;
    bool Virtual = false;  // the layer of drawing elements outside any layer: no element of its own
    std::string Name;      // the element's qualified name
    TAffine Matrix;        // its user units (the frame of its content) to millimetres, y down
    std::uint64_t Fingerprint = 0;     // the shape or layer as read, with everything it holds
    std::uint64_t OwnFingerprint = 0;  // its own properties as read, without what it holds
    std::vector<std::shared_ptr<const TSvgElementSource>> Children;  // shapes and layers read from its
                                                                     // content, in document order
};

// The text of a drawing as it was read, and its root element.
struct TSvgSourceDocument {
    std::string Text;
    TSvgElementSource Root;
    double PageHeight = 0.0;      // millimetres, for turning y back down
    bool DeclaresInkscape = false;  // the root binds the inkscape prefix
    bool MarksLayers = false;       // its layers are marked inkscape:groupmode="layer" (new ones are too)
};

// What a drawing keeps besides its shapes, so that writing it loses nothing.
struct TSvgExtras {
    std::shared_ptr<const TSvgSourceDocument> Source;    // set for a drawing that was read
    std::shared_ptr<const pugi::xml_document> Elements;  // non-drawing elements, in document order
    std::vector<TStyleProperty> RootAttributes;          // namespace declarations of the root
};

struct TSvgDrawing {
    THostPage Page;   // shapes carry StaticID 0 and layers LayerID 0; the caller numbers them
    int Unit = 3;     // the host's unit code of the width and height (3 mm, 4 cm, 1 in, 14 pt, 12 pc, 5 px)
    TSvgExtras Extras;
    // "0.48" when the drawing was read at 90 px to the inch as written by that Inkscape; else empty.
    std::string LegacyInkscapeVersion;
};

TSvgDrawing ReadSvgText(const std::string& Text, const TSvgLimits& Limits = TSvgLimits());
TSvgDrawing ReadSvgFile(const std::string& Path, const TSvgLimits& Limits = TSvgLimits());

// A drawing that was read (Extras.Source) comes back as its own text with the changes spliced in.
// Otherwise: the page as an SVG document measured in Unit (width and height), with a millimetre viewBox.
std::string WriteSvgText(const THostPage& Page, int Unit, const TSvgExtras& Extras);
// Writes through WriteFileSafely: a failed write never leaves half a file, and a link, device or FIFO
// is never replaced by a regular file.
void WriteSvgFile(const std::string& Path, const THostPage& Page, int Unit, const TSvgExtras& Extras);

}  // namespace tess
