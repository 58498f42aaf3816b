// The drawing host's shape objects: the operations on shapes they share, a shape's parts (Effects,
// ObjectData and its items, Fill, Style), the Shapes collection of a layer, group or page, Shape and
// ShapeRange.
#include <algorithm>
#include <cstddef>
#include <unordered_set>

#include "platform/drawhostdispatch.h"
#include "platform/drawhostobjects.h"

namespace tess::hostdispatch {

namespace {

// Reference points of SetPositionEx.
enum TReferencePoint : int {
    // The values are the numbers a script passes as SetPositionEx's first argument. They run
    // counterclockwise from the top right corner (1) round to the middle right (8), with the
    // centre last, so renumbering them would change what callers get.
    rpTopRight = 1,
    rpTopMiddle = 2,
    rpTopLeft = 3,
    rpMiddleLeft = 4,
    rpBottomLeft = 5,
    rpBottomMiddle = 6,
    rpBottomRight = 7,
    rpMiddleRight = 8,
    rpCenter = 9,
};

// ---------------------------------------------------------------- shape operations

// A copy is a new element of the drawing: no id of the source's, and no source text of its own.
void ClearSvgIds(THostShape& S) {
    S.SvgId.clear();
    S.Data.clear();
    S.Source.reset();
    for (THostShape& C : S.Children) ClearSvgIds(C);
}

// A copy of a shape on another layer: fresh StaticIDs, the same name.
std::int32_t CopyShapeToLayer(THostDocument& Doc, std::int32_t StaticID, std::int32_t LayerID) {
    // The shape is copied by value before anything is appended. The push_back below may reallocate
    // the very vector that W.Shape points into, so W must not be used after it.
    THostDocument::TLocation W = Doc.Require(StaticID);
    THostShape Copy = *W.Shape;
    AssignStaticIDs(Copy, Doc.NextStaticID());
    // Taken before ClearSvgIds, which resets Source on the copy. Without this extra reference the
    // text range and matrix needed below would be gone.
    const std::shared_ptr<const TSvgElementSource> Element = Copy.Source;
    ClearSvgIds(Copy);
    // A drawing element (not a group, not one kept verbatim) goes on as a copy of its own text.
    const std::shared_ptr<const TSvgSourceDocument>& Text = Doc.Extras.Source;
    // The range check guards the substr below and rejects an empty range. A copy of a copy has no
    // Source, so it skips this block and keeps the CopyXml, CopyFrame and CopyBase that came with
    // it.
    if (Element && Text && Copy.Type != hstGroup && !Copy.Foreign && Element->End <= Text->Text.size() &&
        Element->Begin < Element->End) {
        // Begin and End are offsets into the whole source text, with End exclusive: Begin 10 and
        // End 25 give the 15 characters from offset 10.
        Copy.CopyXml = std::make_shared<const std::string>(Text->Text.substr(Element->Begin, Element->End - Element->Begin));
        // The first matrix turns the source's downward y axis into the document's upward one, y' =
        // PageHeight - y. With a page height of 297, a source y of 10 becomes 287.
        Copy.CopyFrame = Compose(TAffine{1, 0, 0, -1, 0, Text->PageHeight}, Element->Matrix);
        // Snapshot of the copy as it stands now, with CopyXml and CopyFrame already filled in.
        // Later changes to the live shape do not reach it.
        Copy.CopyBase = std::make_shared<const THostShape>(Copy);
    }
    // An unknown layer has to fail here, before BeginChange, so that the drawing is still
    // untouched. Target is used again after BeginChange, so this relies on BeginChange leaving the
    // live layers where they are.
    THostLayer& Target = Doc.RequireLayer(LayerID);
    Doc.BeginChange();
    Target.Shapes.push_back(std::move(Copy));
    Doc.Appended(Target);
    // Read back from the stored element, because Copy has been moved from by now.
    return Target.Shapes.back().StaticID;
}

// The container vector holding a located shape.
std::vector<THostShape>& ContainerOf(const THostDocument::TLocation& W) {
    // A shape inside a group lives in its direct parent's Children, any other in its layer's
    // Shapes. The reference is good only until that vector's own owner is moved or erased.
    return W.Parent ? W.Parent->Children : W.Layer->Shapes;
}

// Takes a shape out of whichever list holds it. It does not call BeginChange itself, so the caller
// must have done so first; this lets a range remove several shapes under one call.
void RemoveShape(THostDocument& Doc, std::int32_t StaticID) {
    THostDocument::TLocation W = Doc.Require(StaticID);
    std::vector<THostShape>& List = ContainerOf(W);
    // The element is matched by address, since W.Shape points into this same list. The loop must
    // stop after erase, which invalidates It and leaves W.Shape pointing at a shifted or removed
    // element.
    for (auto It = List.begin(); It != List.end(); ++It)
        if (&*It == W.Shape) {
            List.erase(It);
            break;
        }
    // Touch follows wherever this code removes or replaces whole shapes, but not where it only
    // moves one or alters its properties.
    Doc.Touch();
}

// Searches all descendants at any depth, but does not compare S itself, so Contains(S, S.StaticID)
// is false. CheckDisjoint therefore tests for equal IDs separately.
bool Contains(const THostShape& S, std::int32_t StaticID) {
    for (const THostShape& C : S.Children)
        if (C.StaticID == StaticID || Contains(C, StaticID)) return true;
    return false;
}

// The box is in millimetres and may have Valid false, which callers must test before using its
// edges.
TBoundsD BoundsOf(THostDocument& Doc, std::int32_t StaticID) { return ShapeBounds(*Doc.Require(StaticID).Shape); }

// Offsets are in millimetres, so callers convert from the document's unit first. The shape is
// looked up before BeginChange so that a missing one fails without starting a change.
void MoveShapeBy(THostDocument& Doc, std::int32_t StaticID, double DXmm, double DYmm) {
    THostDocument::TLocation W = Doc.Require(StaticID);
    Doc.BeginChange();
    TransformShape(*W.Shape, TAffine::Translate(DXmm, DYmm));
}

// True for shapes whose outline can be taken from Curve. A group is not one, so code that accepts
// groups has to descend into them first, as ConvertToCurve and GatherCurves do.
bool IsVector(const THostShape& S) {
    return !S.Foreign && (S.Type == hstRectangle || S.Type == hstEllipse || S.Type == hstCurve || S.Type == hstPolygon);
}

// Works through groups down to their leaves. It can fail halfway, with earlier children already
// converted, so callers run it on a copy and store the result only when the whole tree has
// succeeded.
void ConvertToCurve(THostShape& S) {
    if (S.Type == hstGroup) {
        for (THostShape& C : S.Children) ConvertToCurve(C);
        return;
    }
    if (!IsVector(S)) Fail("Only rectangles, ellipses, polygons and curves can be converted to curves.");
    // No geometry is computed here: the outline is already in Curve for every vector type, so
    // changing the type and dropping the primitive's parameters is enough.
    S.Type = hstCurve;
    S.Primitive = THostPrimitive();
}

// Appends the outlines of all leaves under S to Into, in drawing order, and notes the first leaf
// met over a whole series of calls. A group of two one-subpath shapes followed by a curve of two
// subpaths gives four subpaths, with FirstLeaf in the group. FirstLeaf points into the document
// and is good only until the document changes.
void GatherCurves(const THostShape& S, THostCurve& Into, const THostShape*& FirstLeaf) {
    if (S.Type == hstGroup) {
        for (const THostShape& C : S.Children) GatherCurves(C, Into, FirstLeaf);
        return;
    }
    if (!IsVector(S)) Fail("Only rectangles, ellipses, polygons, curves and their groups can be combined.");
    if (!FirstLeaf) FirstLeaf = &S;
    for (const THostSubPath& P : S.Curve.SubPaths) Into.SubPaths.push_back(P);
}

// ---------------------------------------------------------------- shape parts

class TShapePart : public TDocObject {
public:
    // Keeps the shape's ID and not its address, because copying, grouping or undoing can move
    // shapes in memory. Each call finds the shape afresh.
    TShapePart(THostAppRef App, THostDocumentRef Doc, std::int32_t ID) : TDocObject(std::move(App), std::move(Doc)), FID(ID) {}
    std::int32_t ID() const { return FID; }

protected:
    // Invoke passes this ID and the name below to CheckFailure before the member itself runs.
    std::int32_t FailureShapeID() const override { return FID; }
    std::string FailureObjectName() const override {
        // Uses Locate and not Require, so that a shape that has been removed yields an empty name
        // here and the member itself gets to report the error.
        THostDocument::TLocation W;
        return FDoc->Locate(FID, W) ? W.Shape->Name : std::string();
    }
    // The reference points into the document's lists, so use it within the current call and look
    // it up again after anything that adds, removes or replaces shapes.
    THostShape& Shape() const { return *FDoc->Require(FID).Shape; }
    std::int32_t FID;
};

class TEffectsObj : public THostObjectOf<TEffectsObj, TShapePart> {
public:
    using THostObjectOf::THostObjectOf;
    const char* ClassName() const override { return "Effects"; }
    static const TDispatchTable<TEffectsObj>& Table() {
        // The table is built on the first call and then shared by all objects of the class, so its
        // handlers must take their state from O and capture nothing belonging to one object. The
        // other classes here build theirs the same way.
        static const TDispatchTable<TEffectsObj> T = [] {
            TDispatchTable<TEffectsObj> T;
            T.Property("Count", [](TEffectsObj& O, const TVariantArgs&) { return TVariant(O.Shape().EffectCount); });
            return T;
        }();
        return T;
    }
};

// A shape's object data: its id, when it has one, then the data-* attributes it was read with.
std::vector<TStyleProperty> ObjectDataOf(const THostShape& S) {
    // The order decides the indices that Item answers. With an id and one data-* attribute the id
    // is item 1 and the attribute item 2; without an id the attribute becomes item 1.
    std::vector<TStyleProperty> Fields;
    if (!S.SvgId.empty()) Fields.emplace_back("id", S.SvgId);
    Fields.insert(Fields.end(), S.Data.begin(), S.Data.end());
    return Fields;
}

class TDataItemObj : public THostObjectOf<TDataItemObj, TShapePart> {
public:
    // Index is 0-based here, already converted from the script's 1-based one by DataItems.Item.
    TDataItemObj(THostAppRef App, THostDocumentRef Doc, std::int32_t ID, std::size_t Index)
        : THostObjectOf(std::move(App), std::move(Doc), ID), FIndex(Index) {}
    const char* ClassName() const override { return "DataItem"; }
    static const TDispatchTable<TDataItemObj>& Table() {
        static const TDispatchTable<TDataItemObj> T = [] {
            TDispatchTable<TDataItemObj> T;
            T.Property("Name", [](TDataItemObj& O, const TVariantArgs&) { return TVariant(O.Field().first); });
            T.Property("Value", [](TDataItemObj& O, const TVariantArgs&) { return TVariant(O.Field().second); });
            return T;
        }();
        return T;
    }

private:
    // Rebuilds the field list on every read, so Name and Value reflect the shape's present data.
    // The item remembers a position and not a name, hence the bounds test in case the list has
    // become shorter.
    TStyleProperty Field() const {
        const std::vector<TStyleProperty> Fields = ObjectDataOf(Shape());
        if (FIndex >= Fields.size()) Fail("The data item no longer exists.");
        return Fields[FIndex];
    }
    std::size_t FIndex;
};

// Item takes a 1-based index or a field name; an unknown name fails as an index out of range does.
class TDataItemsObj : public THostObjectOf<TDataItemsObj, TShapePart> {
public:
    using THostObjectOf::THostObjectOf;
    const char* ClassName() const override { return "DataItems"; }
    static const TDispatchTable<TDataItemsObj>& Table() {
        static const TDispatchTable<TDataItemsObj> T = [] {
            TDispatchTable<TDataItemsObj> T;
            T.Property("Count", [](TDataItemsObj& O, const TVariantArgs&) {
                return TVariant(static_cast<int>(ObjectDataOf(O.Shape()).size()));
            });
            T.Property("Item", [](TDataItemsObj& O, const TVariantArgs& A) {
                const std::vector<TStyleProperty> Fields = ObjectDataOf(O.Shape());
                // Must come before A[0] is touched, since the handler may be called with no
                // arguments.
                CheckArgCount(A, 1, 1);
                // A string is taken as a name even when it holds digits, so "2" looks for a field
                // called 2. Names are compared exactly, including case, and the first match wins.
                if (A[0].Type() == vtString) {
                    const std::string Name = A[0].AsString();
                    for (std::size_t I = 0; I < Fields.size(); ++I)
                        if (Fields[I].first == Name) return Make<TDataItemObj>(O.FApp, O.FDoc, O.FID, I);
                    Fail("No data field named \"" + Name + "\".", hrInvalidArg);
                }
                return Make<TDataItemObj>(O.FApp, O.FDoc, O.FID, Index1(A, Fields.size()));
            });
            return T;
        }();
        return T;
    }
};

class TFillObj : public THostObjectOf<TFillObj, TShapePart> {
public:
    using THostObjectOf::THostObjectOf;
    const char* ClassName() const override { return "Fill"; }
    static const TDispatchTable<TFillObj>& Table() {
        static const TDispatchTable<TFillObj> T = [] {
            TDispatchTable<TFillObj> T;
            T.Property("WindingFill", [](TFillObj& O, const TVariantArgs&) { return TVariant(O.Shape().WindingFill); },
                       [](TFillObj& O, const TVariantArgs& A) {
                           // The argument is converted and the shape found before BeginChange, so
                           // a bad value or a missing shape leaves the document as it was. The
                           // other setters and methods here keep this order too.
                           bool Winding = ArgBoolean(A, 0);
                           THostShape& S = O.Shape();
                           O.FDoc->BeginChange();
                           S.WindingFill = Winding;
                       });
            T.Property("Type", [](TFillObj& O, const TVariantArgs&) {
                // 0 no fill, 1 uniform (any declared paint counts as uniform here).
                const THostShape& S = O.Shape();
                // The first fill entry decides, and only the exact value "none" counts as no fill.
                for (const TStyleProperty& P : S.Style)
                    if (P.first == "fill") return TVariant(P.second == "none" ? 0 : 1);
                // Without a fill entry the shape is still painted, since SVG's initial fill is
                // black.
                return TVariant(1);
            });
            T.Method("ApplyNoFill", [](TFillObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 0);
                THostShape& S = O.Shape();
                O.FDoc->BeginChange();
                bool Found = false;
                // Every fill entry is overwritten, not just the first, so that no duplicate keeps
                // a paint.
                for (TStyleProperty& P : S.Style)
                    if (P.first == "fill") {
                        P.second = "none";
                        Found = true;
                    }
                // An entry has to be added when there is none, because a missing fill counts as
                // filled.
                if (!Found) S.Style.emplace_back("fill", "none");
                return TVariant();
            });
            return T;
        }();
        return T;
    }
};

// The shape's outline pen: its stroke properties (stroke, stroke-width, stroke-linecap, ...).
class TOutlineObj : public THostObjectOf<TOutlineObj, TShapePart> {
public:
    using THostObjectOf::THostObjectOf;
    const char* ClassName() const override { return "Outline"; }
    static const TDispatchTable<TOutlineObj>& Table() {
        static const TDispatchTable<TOutlineObj> T = [] {
            TDispatchTable<TOutlineObj> T;
            // Takes the pen of another shape's outline, as it was resolved for that shape.
            T.Method("CopyAssign", [](TOutlineObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 1, 1);
                // The cast accepts only this host's own outline objects. The source outline may
                // belong to another shape or to the same one.
                auto* Src = dynamic_cast<TOutlineObj*>(ArgDispatch(A, 0).get());
                if (!Src) Fail("CopyAssign expects an outline.", hrDispTypeMismatch);
                const THostShape& From = Src->Shape();
                // The strokes are copied out before the target is changed. If source and target
                // are the same shape, the erase below would otherwise destroy the entries still to
                // be copied.
                const std::vector<TStyleProperty> Pen = [&] {
                    std::vector<TStyleProperty> P;
                    for (const TStyleProperty& Q : From.Style)
                        if (Q.first.rfind("stroke", 0) == 0) P.push_back(Q);
                    return P;
                }();
                const double Scale = From.StyleScale;
                THostShape& S = O.Shape();
                O.FDoc->BeginChange();
                // All old strokes go first, so the pen is replaced and not merged. A target with
                // fill red, stroke blue and stroke-width 2 that takes a pen holding just stroke
                // black ends with fill red and stroke black, and no stroke-width.
                S.Style.erase(std::remove_if(S.Style.begin(), S.Style.end(),
                                             [](const TStyleProperty& Q) { return Q.first.rfind("stroke", 0) == 0; }),
                              S.Style.end());
                S.Style.insert(S.Style.end(), Pen.begin(), Pen.end());
                S.StyleScale = Scale;
                return TVariant();
            });
            return T;
        }();
        return T;
    }
};

class TStyleObj : public THostObjectOf<TStyleObj, TShapePart> {
public:
    using THostObjectOf::THostObjectOf;
    const char* ClassName() const override { return "Style"; }
    static const TDispatchTable<TStyleObj>& Table() {
        static const TDispatchTable<TStyleObj> T = [] {
            TDispatchTable<TStyleObj> T;
            T.Property("Fill", [](TStyleObj& O, const TVariantArgs&) {
                // Called for its check alone: a missing shape fails here and not later on the
                // first member of the Fill object. The part properties of Shape do the same.
                O.Shape();
                return Make<TFillObj>(O.FApp, O.FDoc, O.FID);
            });
            return T;
        }();
        return T;
    }
};

// ---------------------------------------------------------------- shapes collection

class TShapesObj : public THostObjectOf<TShapesObj, TDocObject> {
public:
    // Kind says what OwnerID means: a LayerID for soLayer, the StaticID of a group for soGroup, a
    // PageID for soPage. The owner is looked up again on each call, so the collection follows the
    // drawing as it changes.
    TShapesObj(THostAppRef App, THostDocumentRef Doc, TShapesOwner Kind, std::int32_t OwnerID)
        : THostObjectOf(std::move(App), std::move(Doc)), FKind(Kind), FOwnerID(OwnerID) {}
    const char* ClassName() const override { return "Shapes"; }
    static const TDispatchTable<TShapesObj>& Table() {
        static const TDispatchTable<TShapesObj> T = [] {
            TDispatchTable<TShapesObj> T;
            T.Property("Count", [](TShapesObj& O, const TVariantArgs&) { return TVariant(static_cast<int>(O.Size())); });
            T.Property("Item", [](TShapesObj& O, const TVariantArgs& A) {
                // Index1 has already limited the index to Size(), so At finds an element. The
                // object returned refers to the shape by StaticID and not by this position.
                return ShapeValue(O.FApp, O.FDoc, O.At(Index1(A, O.Size())).StaticID);
            });
            // Tests each shape before its children and goes through the list in order, so the
            // first match in depth-first order wins. Criteria left out, an empty name or a zero,
            // match anything; a call without arguments returns the first shape. No match gives an
            // empty value, not an error.
            T.Method("FindShape", [](TShapesObj& O, const TVariantArgs& A) {
                TFindArgs F = ReadFindArgs(A);
                for (const THostShape* S : O.List()) {
                    if ((F.Name.empty() || S->Name == F.Name) && (F.Type == 0 || S->Type == F.Type) &&
                        (F.ID == 0 || S->StaticID == F.ID))
                        return ShapeValue(O.FApp, O.FDoc, S->StaticID);
                    // Recursive is true unless the caller passes false; then only the shapes
                    // directly in the collection are tested.
                    if (F.Recursive && S->Type == hstGroup)
                        if (const THostShape* Found = FindIn(S->Children, F.Name, F.Type, F.ID, true))
                            return ShapeValue(O.FApp, O.FDoc, Found->StaticID);
                }
                return TVariant();
            });
            return T;
        }();
        return T;
    }

private:
    // The lists of shapes, one per layer for a page; Count and Item read them in place, so that
    // walking a layer's shapes by index is linear.
    std::vector<const std::vector<THostShape>*> Lists() const {
        // The pointers lead straight into the document, so the result must be used up before
        // anything changes the drawing.
        if (FKind == soLayer) return {&FDoc->RequireLayer(FOwnerID).Shapes};
        if (FKind == soGroup) return {&FDoc->Require(FOwnerID).Shape->Children};
        std::vector<const std::vector<THostShape>*> L;
        for (const THostLayer& Layer : FDoc->RequirePage(FOwnerID).Layers) L.push_back(&Layer.Shapes);
        return L;
    }
    std::size_t Size() const {
        std::size_t N = 0;
        for (const auto* L : Lists()) N += L->size();
        return N;
    }
    const THostShape& At(std::size_t I) const {
        for (const auto* L : Lists()) {
            if (I < L->size()) return (*L)[I];
            I -= L->size();
        }
        Fail("Shape index out of range.", hrInvalidArg);
    }
    // One flat list of shape pointers for FindShape, in the same order as Item counts them.
    // Children of groups are not in it; FindShape descends into those itself.
    std::vector<const THostShape*> List() const {
        std::vector<const THostShape*> L;
        if (FKind == soLayer) {
            for (const THostShape& S : FDoc->RequireLayer(FOwnerID).Shapes) L.push_back(&S);
        } else if (FKind == soGroup) {
            for (const THostShape& S : FDoc->Require(FOwnerID).Shape->Children) L.push_back(&S);
        } else {
            for (const THostLayer& Layer : FDoc->RequirePage(FOwnerID).Layers)
                for (const THostShape& S : Layer.Shapes) L.push_back(&S);
        }
        return L;
    }
    TShapesOwner FKind;
    std::int32_t FOwnerID;
};

// ---------------------------------------------------------------- shape

class TShapeObj : public THostObjectOf<TShapeObj, TShapePart> {
public:
    using THostObjectOf::THostObjectOf;
    const char* ClassName() const override { return "Shape"; }
    static const TDispatchTable<TShapeObj>& Table() {
        static const TDispatchTable<TShapeObj> T = [] {
            TDispatchTable<TShapeObj> T;
            T.Property("StaticID", [](TShapeObj& O, const TVariantArgs&) { return TVariant(O.Shape().StaticID); });
            T.Property("Name", [](TShapeObj& O, const TVariantArgs&) { return TVariant(O.Shape().Name); },
                       [](TShapeObj& O, const TVariantArgs& A) {
                           std::string Name = ArgString(A, 0);
                           THostShape& S = O.Shape();
                           O.FDoc->BeginChange();
                           S.Name = Name;
                       });
            T.Property("Type", [](TShapeObj& O, const TVariantArgs&) { return TVariant(O.Shape().Type); });
            T.Property("Layer", [](TShapeObj& O, const TVariantArgs&) {
                return LayerValue(O.FApp, O.FDoc, O.FDoc->Require(O.FID).Layer->LayerID);
            });
            T.Property("Page", [](TShapeObj& O, const TVariantArgs&) {
                // The location gives a page's position, but page objects are keyed by PageID, so
                // the position is turned into an ID before the object is made.
                return PageValue(O.FApp, O.FDoc, ToPageIndexID(*O.FDoc, O.FDoc->Require(O.FID).PageIndex));
            });
            T.Property("ParentGroup", [](TShapeObj& O, const TVariantArgs&) {
                THostDocument::TLocation W = O.FDoc->Require(O.FID);
                // Gives the direct parent only, not the outermost group. A shape lying directly on
                // its layer gets an empty value.
                return W.Parent ? ShapeValue(O.FApp, O.FDoc, W.Parent->StaticID) : TVariant();
            });
            T.Property("Effects", [](TShapeObj& O, const TVariantArgs&) {
                O.Shape();
                return Make<TEffectsObj>(O.FApp, O.FDoc, O.FID);
            });
            T.Property("Shapes", [](TShapeObj& O, const TVariantArgs&) {
                O.Shape();
                return Make<TShapesObj>(O.FApp, O.FDoc, soGroup, O.FID);
            });
            T.Property("Style", [](TShapeObj& O, const TVariantArgs&) {
                O.Shape();
                return Make<TStyleObj>(O.FApp, O.FDoc, O.FID);
            });
            T.Property("Fill", [](TShapeObj& O, const TVariantArgs&) {
                O.Shape();
                return Make<TFillObj>(O.FApp, O.FDoc, O.FID);
            });
            T.Property("Outline", [](TShapeObj& O, const TVariantArgs&) {
                O.Shape();
                return Make<TOutlineObj>(O.FApp, O.FDoc, O.FID);
            });
            T.Property("ObjectData", [](TShapeObj& O, const TVariantArgs&) {
                O.Shape();
                return Make<TDataItemsObj>(O.FApp, O.FDoc, O.FID);
            });
            AddBoundsProperties(T, 8, [](TShapeObj& O, TBoundsEdge Which) {
                TBoundsD B = ShapeBounds(O.Shape());
                // A shape without a valid box answers 0 for all eight properties. The box is in
                // millimetres; Out converts the edge asked for to the document's unit.
                if (!B.Valid) return TVariant(0.0);
                return TVariant(O.Out(BoundsEdge(B, Which)));
            });
            T.Property("RotationAngle", [](TShapeObj& O, const TVariantArgs&) { return TVariant(O.Shape().RotationAngle); });
            T.Property("Selected", [](TShapeObj& O, const TVariantArgs&) {
                O.Shape();
                const auto& Sel = O.FDoc->Selection;
                // Looks for this very ID in the selection, so a child of a selected group answers
                // false unless it is listed itself.
                return TVariant(std::find(Sel.begin(), Sel.end(), O.FID) != Sel.end());
            });
            T.Property("DisplayCurve", [](TShapeObj& O, const TVariantArgs&) {
                const THostShape& S = O.Shape();
                if (!IsVector(S)) return TVariant();
                auto Src = std::make_shared<TCurveSource>();
                Src->Doc = O.FDoc;
                Src->ShapeID = O.FID;
                // Live stays false, so reads and writes through this curve go to the copy in Owned
                // and leave the shape alone. Doc is still set, because the coordinates are
                // converted with the document's unit.
                Src->Owned = std::make_shared<THostCurve>(S.Curve);
                return CurveValue(O.FApp, Src);
            });
            T.Property("Curve", [](TShapeObj& O, const TVariantArgs&) {
                const THostShape& S = O.Shape();
                // A rectangle, ellipse or polygon gets an empty value here, although DisplayCurve
                // answers for it; ConvertToCurves has to come first.
                if (S.Type != hstCurve || S.Foreign) return TVariant();
                auto Src = std::make_shared<TCurveSource>();
                Src->Doc = O.FDoc;
                Src->ShapeID = O.FID;
                // With Live set, every access finds the shape again by ID and fails if it is gone
                // or no longer a curve. Writes call BeginChange and go directly into the shape's
                // outline.
                Src->Live = true;
                return CurveValue(O.FApp, Src);
            });
            T.Method("CopyToLayer", [](TShapeObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 1, 1);
                // LayerArg demands a layer of this same document, so a shape cannot be copied into
                // another one this way.
                std::int32_t Layer = LayerArg(A, 0, O.FDoc);
                return ShapeValue(O.FApp, O.FDoc, CopyShapeToLayer(*O.FDoc, O.FID, Layer));
            });
            T.Method("Duplicate", [](TShapeObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 2);
                // Both offsets are read and checked before the copy is made, so a bad number
                // leaves no stray duplicate behind.
                double DX = HasArg(A, 0) ? O.In(Finite(ArgDouble(A, 0), "OffsetX")) : 0.0;
                double DY = HasArg(A, 1) ? O.In(Finite(ArgDouble(A, 1), "OffsetY")) : 0.0;
                // The target is the shape's layer, not its group: duplicating a grouped shape puts
                // the copy at the end of the layer, outside the group.
                std::int32_t Copy = CopyShapeToLayer(*O.FDoc, O.FID, O.FDoc->Require(O.FID).Layer->LayerID);
                // CopyShapeToLayer has already called BeginChange, so the shift needs no call of
                // its own.
                TransformShape(*O.FDoc->Require(Copy).Shape, TAffine::Translate(DX, DY));
                return ShapeValue(O.FApp, O.FDoc, Copy);
            });
            T.Method("RotateEx", [](TShapeObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 3, 3);
                double Angle = Finite(ArgDouble(A, 0), "Angle");
                // The centre is given in the document's unit and converted to millimetres, in
                // which shapes are stored. The angle is in degrees and is not converted.
                double CX = O.In(Finite(ArgDouble(A, 1), "CenterX")), CY = O.In(Finite(ArgDouble(A, 2), "CenterY"));
                THostShape& S = O.Shape();
                O.FDoc->BeginChange();
                TransformShape(S, TAffine::Rotate(Angle, CX, CY), Angle);
                return TVariant();
            });
            T.Method("Rotate", [](TShapeObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 1, 1);
                double Angle = Finite(ArgDouble(A, 0), "Angle");
                THostShape& S = O.Shape();
                TBoundsD B = ShapeBounds(S);
                // Without a valid box there is no centre to turn about, so the call does nothing
                // and does not start a change.
                if (!B.Valid) return TVariant();
                O.FDoc->BeginChange();
                // The centre comes from the box as it is before turning, already in millimetres,
                // so no unit conversion applies. A box from 0 to 10 by 0 to 4 turns about (5, 2).
                TransformShape(S, TAffine::Rotate(Angle, (B.MinX + B.MaxX) / 2, (B.MinY + B.MaxY) / 2), Angle);
                return TVariant();
            });
            T.Method("Move", [](TShapeObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 2);
                double DX = HasArg(A, 0) ? O.In(Finite(ArgDouble(A, 0), "DeltaX")) : 0.0;
                double DY = HasArg(A, 1) ? O.In(Finite(ArgDouble(A, 1), "DeltaY")) : 0.0;
                // MoveError is added after the conversion, so it is in millimetres whatever the
                // document's unit. It applies even when both offsets are left out; with X at 0.5,
                // a requested 2 mm becomes 2.5 mm. Duplicate does not add it.
                MoveShapeBy(*O.FDoc, O.FID, DX + O.FApp->MoveError.X, DY + O.FApp->MoveError.Y);
                return TVariant();
            });
            T.Method("SetPositionEx", [](TShapeObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 3, 3);
                int Ref = ArgInteger(A, 0);
                double X = O.In(Finite(ArgDouble(A, 1), "x")), Y = O.In(Finite(ArgDouble(A, 2), "y"));
                TBoundsD B = BoundsOf(*O.FDoc, O.FID);
                if (!B.Valid) Fail("The shape has no extent to position.");
                // Left unset on purpose-free paths only: every case assigns both, and the default
                // case ends in Fail, which does not return.
                double RX, RY;
                switch (Ref) {
                    case rpTopRight: RX = B.MaxX; RY = B.MaxY; break;
                    case rpTopMiddle: RX = (B.MinX + B.MaxX) / 2; RY = B.MaxY; break;
                    case rpTopLeft: RX = B.MinX; RY = B.MaxY; break;
                    case rpMiddleLeft: RX = B.MinX; RY = (B.MinY + B.MaxY) / 2; break;
                    case rpBottomLeft: RX = B.MinX; RY = B.MinY; break;
                    case rpBottomMiddle: RX = (B.MinX + B.MaxX) / 2; RY = B.MinY; break;
                    case rpBottomRight: RX = B.MaxX; RY = B.MinY; break;
                    case rpMiddleRight: RX = B.MaxX; RY = (B.MinY + B.MaxY) / 2; break;
                    case rpCenter: RX = (B.MinX + B.MaxX) / 2; RY = (B.MinY + B.MaxY) / 2; break;
                    default: Fail("Invalid reference point " + std::to_string(Ref) + ".", hrInvalidArg);
                }
                // The shift is the wanted position minus the present one of the chosen point. For
                // a box from 10 to 30 in x, reference point 2 lies at 20, so a target x of 50
                // moves the shape by 30, plus MoveError.
                MoveShapeBy(*O.FDoc, O.FID, X - RX + O.FApp->MoveError.X, Y - RY + O.FApp->MoveError.Y);
                return TVariant();
            });
            T.Method("CreateSelection", [](TShapeObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 0);
                O.Shape();
                // Replaces the whole selection. The selection methods do not call BeginChange, as
                // they leave the drawing's content alone.
                O.FDoc->Selection = {O.FID};
                return TVariant();
            });
            T.Method("AddToSelection", [](TShapeObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 0);
                O.Shape();
                auto& Sel = O.FDoc->Selection;
                // Keeps each ID in the selection at most once; adding a selected shape again
                // leaves its place unchanged.
                if (std::find(Sel.begin(), Sel.end(), O.FID) == Sel.end()) Sel.push_back(O.FID);
                return TVariant();
            });
            T.Method("RemoveFromSelection", [](TShapeObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 0);
                // The shape is not looked up first, so this also works for one that no longer
                // exists, and does nothing when it is not selected.
                auto& Sel = O.FDoc->Selection;
                Sel.erase(std::remove(Sel.begin(), Sel.end(), O.FID), Sel.end());
                return TVariant();
            });
            T.Method("Delete", [](TShapeObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 0);
                O.Shape();
                O.FDoc->BeginChange();
                RemoveShape(*O.FDoc, O.FID);
                return TVariant();
            });
            T.Method("ConvertToCurves", [](TShapeObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 0);
                THostShape Copy = O.Shape();
                ConvertToCurve(Copy);  // refuses before anything changes
                THostShape& S = O.Shape();
                O.FDoc->BeginChange();
                // The copy still carries the shape's StaticID and those of its children, so
                // objects that refer to them keep working after the whole shape is replaced.
                S = std::move(Copy);
                O.FDoc->Touch();
                return TVariant();
            });
            return T;
        }();
        return T;
    }
};

// ---------------------------------------------------------------- shape range

TBoundsD RangeBounds(const TRangeItems& Items) {
    // Unites the millimetre boxes of all items and fails if any shape is missing. It does not
    // check that the items share a document; the caller does that through SameDocument.
    TBoundsD B;
    for (const auto& [Doc, ID] : Items) B.Unite(ShapeBounds(*Doc->Require(ID).Shape));
    return B;
}

// Derives from THostObject and not TDocObject, because its items may come from several documents.
// Dispatch therefore makes no check that a document is open; the members that need one do it
// themselves, mostly through SameDocument.
class TRangeObj : public THostObjectOf<TRangeObj, THostObject> {
public:
    TRangeObj(THostAppRef App, TRangeItems Items) : THostObjectOf(std::move(App)), FItems(std::move(Items)) {}
    const char* ClassName() const override { return "ShapeRange"; }
    const TRangeItems& Items() const { return FItems; }
    static const TDispatchTable<TRangeObj>& Table() {
        static const TDispatchTable<TRangeObj> T = [] {
            TDispatchTable<TRangeObj> T;
            T.Property("Count", [](TRangeObj& O, const TVariantArgs&) { return TVariant(static_cast<int>(O.FItems.size())); });
            T.Property("Item", [](TRangeObj& O, const TVariantArgs& A) {
                const auto& [Doc, ID] = O.FItems[Index1(A, O.FItems.size())];
                // Only the document is checked here. A shape that has been removed still yields an
                // object, which fails on its first use.
                Doc->CheckOpen();
                return ShapeValue(O.FApp, Doc, ID);
            });
            T.Method("Add", [](TRangeObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 1, 1);
                THostDocumentRef Doc;
                std::int32_t ID;
                if (!ShapeOf(A[0], Doc, ID)) Fail("Add expects a shape.", hrDispTypeMismatch);
                // Refuses a shape that no longer exists. A shape already in the range is accepted
                // a second time; members that cannot work with duplicates call CheckDisjoint
                // later.
                Doc->Require(ID);
                O.FItems.emplace_back(Doc, ID);
                return TVariant(static_cast<int>(O.FItems.size()));
            });
            T.Method("AddRange", [](TRangeObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 1, 1);
                auto* Other = dynamic_cast<TRangeObj*>(ArgDispatch(A, 0).get());
                if (!Other) Fail("AddRange expects a shape range.", hrDispTypeMismatch);
                // The copy matters when a range is added to itself: inserting a vector's own
                // elements by iterator is not allowed. A range of 2 items added to itself ends
                // with 4.
                TRangeItems Copy = Other->FItems;
                O.FItems.insert(O.FItems.end(), Copy.begin(), Copy.end());
                return TVariant();
            });
            T.Method("Remove", [](TRangeObj& O, const TVariantArgs& A) {
                std::size_t I = Index1(A, O.FItems.size());
                // Takes the entry off the list; the shape stays in the drawing.
                O.FItems.erase(O.FItems.begin() + static_cast<std::ptrdiff_t>(I));
                return TVariant();
            });
            T.Method("RemoveAll", [](TRangeObj& O, const TVariantArgs&) {
                O.FItems.clear();
                return TVariant();
            });
            T.Method("CreateSelection", [](TRangeObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 0);
                THostDocumentRef Doc = O.SameDocument(true);
                if (!Doc) return TVariant();  // an empty range selects nothing anywhere
                // The new selection is built completely before it is stored, so a missing shape
                // leaves the old one in place. Repeated items are dropped at their second
                // appearance: 5, 7, 5 selects 5 and 7.
                std::vector<std::int32_t> Sel;
                std::unordered_set<std::int32_t> Seen;
                for (const auto& Item : O.FItems) {
                    Doc->Require(Item.second);
                    if (Seen.insert(Item.second).second) Sel.push_back(Item.second);
                }
                Doc->Selection = Sel;
                return TVariant();
            });
            T.Method("CopyToLayer", [](TRangeObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 1, 1);
                THostDocumentRef Doc = O.SameDocument(false);
                std::int32_t Layer = LayerArg(A, 0, Doc);
                // All items are checked before the first copy is made, so one missing shape does
                // not leave a partial set of copies.
                for (const auto& Item : O.FItems) Doc->Require(Item.second);
                TRangeItems Copies;
                // Each item is looked up by ID in its own turn, because appending to the target
                // layer can move the shapes already there. The new range lists the copies in item
                // order, while this range keeps the originals.
                for (const auto& Item : O.FItems) Copies.emplace_back(Doc, CopyShapeToLayer(*Doc, Item.second, Layer));
                return RangeValue(O.FApp, std::move(Copies));
            });
            T.Method("Delete", [](TRangeObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 0);
                THostDocumentRef Doc = O.SameDocument(true);
                if (!Doc) return TVariant();
                // Needed for the loop below: once a group is removed its children can no longer be
                // found, and a repeated item would be missing the second time.
                O.CheckDisjoint(*Doc);
                Doc->BeginChange();
                for (const auto& Item : O.FItems) RemoveShape(*Doc, Item.second);
                return TVariant();
            });
            T.Method("ConvertToCurves", [](TRangeObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 0);
                THostDocumentRef Doc = O.SameDocument(true);
                if (!Doc) return TVariant();
                // Converts copies of all items first, so that one that cannot be converted fails
                // the call before BeginChange. The results are then stored in a second pass.
                std::vector<THostShape> Converted;
                for (const auto& Item : O.FItems) {
                    Converted.push_back(*Doc->Require(Item.second).Shape);
                    ConvertToCurve(Converted.back());
                }
                Doc->BeginChange();
                // Each target is looked up again by ID. A group and one of its own children may
                // both be listed; since the copies keep their StaticIDs, the child is still found
                // after the group has been replaced.
                for (std::size_t I = 0; I < O.FItems.size(); ++I) *Doc->Require(O.FItems[I].second).Shape = Converted[I];
                Doc->Touch();
                return TVariant();
            });
            // Merges the outlines of all items into a single curve shape. The result takes over
            // the first item's place, StaticID, Name and SvgId, but its look comes from the first
            // leaf, which differs from the first item when that is a group.
            T.Method("Combine", [](TRangeObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 0);
                THostDocumentRef Doc = O.SameDocument(false);
                O.CheckDisjoint(*Doc);
                THostCurve All;
                const THostShape* FirstLeaf = nullptr;
                // Fails on a text or other unsupported shape before anything has changed.
                for (const auto& Item : O.FItems) GatherCurves(*Doc->Require(Item.second).Shape, All, FirstLeaf);
                THostShape First = *Doc->Require(O.FItems.front().second).Shape;
                THostShape Result;
                Result.StaticID = First.StaticID;
                Result.Name = First.Name;
                Result.SvgId = First.SvgId;
                Result.Type = hstCurve;
                Result.Curve = std::move(All);
                // Stays null when the range holds nothing but empty groups; the result then has
                // default style and no outline. The style must be copied before the removals
                // below, since FirstLeaf points into the document.
                if (FirstLeaf) {
                    Result.WindingFill = FirstLeaf->WindingFill;
                    Result.Style = FirstLeaf->Style;
                    Result.StyleScale = FirstLeaf->StyleScale;
                }
                Doc->BeginChange();
                // Starts at 1 because the first item's slot is kept to receive the result, which
                // so holds its position in the drawing order.
                for (std::size_t I = 1; I < O.FItems.size(); ++I) RemoveShape(*Doc, O.FItems[I].second);
                *Doc->Require(Result.StaticID).Shape = std::move(Result);
                Doc->Touch();
                std::int32_t ID = O.FItems.front().second;
                // The other items no longer exist, so the range shrinks to the combined shape,
                // whose ID is that of its first item.
                O.FItems.resize(1);
                return ShapeValue(O.FApp, Doc, ID);
            });
            T.Method("Group", [](TRangeObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 0);
                THostDocumentRef Doc = O.SameDocument(false);
                O.CheckDisjoint(*Doc);
                THostShape Group;
                Group.Type = hstGroup;
                // The children are copies in range order, not drawing order, and keep their
                // StaticIDs. References to the members therefore go on working once they are
                // inside the group.
                for (const auto& Item : O.FItems) Group.Children.push_back(*Doc->Require(Item.second).Shape);
                // Kept in a variable of its own because Group is moved into the document before
                // the ID is returned. The range itself is not changed and goes on listing the
                // members.
                std::int32_t GroupID = Group.StaticID = Doc->NewStaticID();
                Doc->BeginChange();
                for (std::size_t I = 1; I < O.FItems.size(); ++I) RemoveShape(*Doc, O.FItems[I].second);
                // The group takes the place of the first member.
                *Doc->Require(O.FItems.front().second).Shape = std::move(Group);
                Doc->Touch();
                return ShapeValue(O.FApp, Doc, GroupID);
            });
            // A range answers every box property but the centre.
            AddBoundsProperties(T, beCenterX, [](TRangeObj& O, TBoundsEdge Which) {
                if (O.FItems.empty()) return TVariant(0.0);
                // One shared document is required even for reading a box, as the edges are
                // converted with that document's unit.
                THostDocumentRef Doc = O.SameDocument(false);
                TBoundsD B = RangeBounds(O.FItems);
                if (!B.Valid) return TVariant(0.0);
                return TVariant(Doc->FromMM(BoundsEdge(B, Which)));
            });
            return T;
        }();
        return T;
    }

private:
    // The one document of all items; null for an empty range when allowed.
    THostDocumentRef SameDocument(bool AllowEmpty) const {
        // With AllowEmpty the caller must handle a null result. Without it the result is not null,
        // so callers dereference it unchecked.
        if (FItems.empty()) {
            if (AllowEmpty) return nullptr;
            Fail("The shape range is empty.");
        }
        THostDocumentRef Doc = FItems.front().first;
        for (const auto& Item : FItems)
            if (Item.first != Doc) Fail("The shapes of the range belong to different documents.");
        // Takes the place of the open check that Dispatch makes for objects bound to a document.
        Doc->CheckOpen();
        return Doc;
    }
    // No item twice and none inside another.
    void CheckDisjoint(THostDocument& Doc) const {
        for (std::size_t I = 0; I < FItems.size(); ++I) {
            const THostShape& S = *Doc.Require(FItems[I].second).Shape;
            for (std::size_t J = 0; J < FItems.size(); ++J) {
                if (I == J) continue;
                if (FItems[J].second == FItems[I].second || Contains(S, FItems[J].second))
                    Fail("A shape appears twice in the range, or inside another of its shapes.");
            }
        }
    }
    TRangeItems FItems;
};

}  // namespace

// Makes the object without looking the shape up, so a stale ID shows itself on the first member
// used.
TVariant ShapeValue(const THostAppRef& App, const THostDocumentRef& Doc, std::int32_t StaticID) {
    return Make<TShapeObj>(App, Doc, StaticID);
}

TVariant RangeValue(const THostAppRef& App, TRangeItems Items) { return Make<TRangeObj>(App, std::move(Items)); }

TVariant ShapesValue(const THostAppRef& App, const THostDocumentRef& Doc, TShapesOwner Kind, std::int32_t OwnerID) {
    return Make<TShapesObj>(App, Doc, Kind, OwnerID);
}

}  // namespace tess::hostdispatch

namespace tess {

TDispatchRef MakeShapeObject(const THostAppRef& App, const THostDocumentRef& Doc, std::int32_t StaticID) {
    return std::make_shared<hostdispatch::TShapeObj>(App, Doc, StaticID);
}

bool ShapeOf(const TVariant& Value, THostDocumentRef& Doc, std::int32_t& StaticID) {
    // AsDispatch is reached only for values that hold an object; anything else gives false.
    if (Value.Type() != vtDispatch && Value.Type() != vtDispatchByRef) return false;
    // Matches Shape objects only: a shape's Fill or Style object gives false although it carries
    // the same ID. On false, Doc and StaticID are left as they were, and on true the shape may
    // still have been removed, which is why TRangeObj's Add calls Require.
    auto* S = dynamic_cast<hostdispatch::TShapeObj*>(Value.AsDispatch().get());
    if (!S) return false;
    Doc = S->Doc();
    StaticID = S->ID();
    return true;
}

}  // namespace tess
