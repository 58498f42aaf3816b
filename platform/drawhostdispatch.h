// The drawing host's automation objects: Application, Documents, Document, Pages, Page, Layers, Layer,
// Shapes, Shape, ShapeRange, Effects, Style, Fill, Curve, SubPaths, SubPath, Segments, Segment, Nodes
// and Node, each answering its members by name over the state in drawhoststate.
//
// Lengths are in the document's unit (Document.Unit), y grows upwards, angles are degrees counter-
// clockwise, collections are 1-based. A shape reference is its document and StaticID, so it keeps
// working across undo steps as long as the shape exists. Any failure is an EComError.
#pragma once

#include <cstdint>

#include "platform/automation.h"
#include "platform/drawhoststate.h"

namespace tess {

TDispatchRef MakeApplicationObject(const THostAppRef& App);
TDispatchRef MakeDocumentObject(const THostAppRef& App, const THostDocumentRef& Doc);
TDispatchRef MakeShapeObject(const THostAppRef& App, const THostDocumentRef& Doc, std::int32_t StaticID);

// The document behind a Document object of the host; null for any other value.
THostDocumentRef DocumentOf(const TVariant& Value);
// The document and StaticID behind a Shape object of the host; false for any other value.
bool ShapeOf(const TVariant& Value, THostDocumentRef& Doc, std::int32_t& StaticID);

}  // namespace tess
