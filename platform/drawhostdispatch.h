// The drawing host's automation objects: Application, Documents, Document, Pages, Page, Layers, Layer,
// Shapes, Shape, ShapeRange, Effects, Style, Fill, Curve, SubPaths, SubPath, Segments, Segment, Nodes
// and Node, each answering its members by name over the state in drawhoststate.
//
// Lengths are in the document's unit (Document.Unit), y grows upwards, angles are degrees counter-
// clockwise, collections are 1-based. A shape reference is its document and StaticID, so it keeps
// working across undo steps as long as the shape exists. Any failure is an EComError.
//
// Members (m = method, p = property, rw = also written):
//   Application: VersionMajor, VersionMinor, Version, Name, Visible (rw), Documents, ActiveDocument,
//     ActivePage, ActiveLayer, ActiveSelectionRange; m CreateShapeRange, ConvertUnits(v, from, to),
//     CreateDocument, OpenDocument(file), CreateCurve([document]), Quit
//   Documents, Pages, Layers (Item also by name), Shapes (+ m FindShape), Effects, SubPaths, Segments,
//     Nodes: Count, Item(i)
//   Document: Name, FullFileName, Index, Unit (rw), Dirty (rw), ActivePage, ActiveLayer, Pages,
//     ActiveSelectionRange, SelectionRange; m BeginCommandGroup(caption), EndCommandGroup, Undo([n]),
//     Close, Activate, AddPages(n), ClearSelection, SaveAs(file), Save
//   Page: Name (rw), Index, Layers, Shapes, ActiveLayer, LeftX, BottomY, RightX, TopY, SizeWidth,
//     SizeHeight, CenterX, CenterY; m FindShape(name, type, id, recursive), CreateLayer(name), Activate
//   Layer: Name (rw), Index, Page, Shapes; m FindShape, CreateRectangle2(x, y, w, h, 4 radii),
//     CreateEllipse2(cx, cy, r1, [r2, start, end, pie]), CreatePolygon(l, t, r, b, sides),
//     CreateArtisticText(l, b, text), CreateCurve(curve), Delete, Activate
//   Shape: StaticID, Name (rw), Type, Layer, Page, ParentGroup, Effects, Shapes, Style, Fill, ObjectData, LeftX,
//     BottomY, RightX, TopY, SizeWidth, SizeHeight, CenterX, CenterY, RotationAngle, Selected,
//     DisplayCurve (a copy), Curve (live, curves only); m CopyToLayer(layer), Duplicate([dx, dy]),
//     RotateEx(angle, cx, cy), Rotate(angle), Move(dx, dy), SetPositionEx(ref 1..9, x, y),
//     CreateSelection, AddToSelection, RemoveFromSelection, Delete, ConvertToCurves
//   ShapeRange: Count, Item, LeftX, BottomY, RightX, TopY, SizeWidth, SizeHeight; m Add(shape),
//     AddRange(range), Remove(i), RemoveAll, CreateSelection, CopyToLayer(layer), Delete,
//     ConvertToCurves, Combine, Group
//   Style: Fill.  Fill: WindingFill (rw), Type; m ApplyNoFill
//   ObjectData (DataItems): Count, Item(i or field name); DataItem: Name, Value. The fields of a shape
//     read from SVG are its id and its data-* attributes, by attribute name; a copy has none
//   Curve: SubPaths, SubPathCount, NodeCount, Closed; m CreateSubPath(x, y)
//   SubPath: Closed (rw), Index, Segments, Nodes, StartNode, EndNode; m AppendLineSegment(x, y),
//     AppendCurveSegment2(x, y, sx, sy, ex, ey)
//   Segment: Type (0 line, 1 cubic), Index, StartNode, EndNode, StartingControlPointX/Y,
//     EndingControlPointX/Y (rw on cubics)
//   Node: PositionX (rw), PositionY (rw), Index; m Move(dx, dy)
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
