// The drawing host's document tree: Layer, Layers, Page, Pages, Document, Documents and Application,
// and the ways in from outside (drawhostdispatch.h).
#include "platform/drawhostdispatch.h"

#include <algorithm>
#include <cmath>

#include <pugixml.hpp>

#include "geometry/uAffine.h"
#include "platform/drawhostobjects.h"

namespace tess::hostdispatch {

namespace {

// Outline of shapes the host creates itself, for writing them out (millimetres).
constexpr const char* NewShapeStrokeWidth = "0.2";

// Add gives this style only to shapes that arrive with an empty one, so the rectangles, ellipses,
// polygons and curves made below get a thin black outline and no fill, while text, which sets its
// own fill, is left without a stroke.
std::vector<TStyleProperty> NewShapeStyle() {
    return {{"fill", "none"}, {"stroke", "#000000"}, {"stroke-width", NewShapeStrokeWidth}};
}

// ---------------------------------------------------------------- layer, page

class TLayerObj : public THostObjectOf<TLayerObj, TDocObject> {
public:
    // Holds the document and the layer's ID rather than a pointer to the layer, because layers
    // live in vectors whose elements move when others are added or erased. Each member therefore
    // looks the layer up again when it is called.
    TLayerObj(THostAppRef App, THostDocumentRef Doc, std::int32_t ID) : THostObjectOf(std::move(App), std::move(Doc)), FID(ID) {}
    const char* ClassName() const override { return "Layer"; }
    std::int32_t ID() const { return FID; }
    // Uses FindLayer, which may return null, instead of RequireLayer, so asking for the name of a
    // layer that no longer exists yields "" and not a second error.
    std::string FailureObjectName() const override {
        THostLayer* L = FDoc->FindLayer(FID);
        return L ? L->Name : std::string();
    }
    // The table is built once, on the first call, by a lambda that runs at once, and is then
    // shared by all layer objects. For that reason the member callbacks capture nothing and reach
    // their layer only through O. The inner T is the table under construction and hides the static
    // of the same name.
    static const TDispatchTable<TLayerObj>& Table() {
        static const TDispatchTable<TLayerObj> T = [] {
            TDispatchTable<TLayerObj> T;
            T.Property("Name", [](TLayerObj& O, const TVariantArgs&) { return TVariant(O.Layer().Name); },
                       [](TLayerObj& O, const TVariantArgs& A) {
                           // The argument is converted and the layer looked up before BeginChange,
                           // so a value that is not convertible to a string raises before any
                           // change has begun. The other edits in these tables keep the same
                           // order: validate, BeginChange, modify.
                           std::string Name = ArgString(A, 0);
                           THostLayer& L = O.Layer();
                           O.FDoc->BeginChange();
                           L.Name = Name;
                       });
            // The position comes from pointer subtraction, which is valid only because L is an
            // element of the very vector whose data() is used. RequireLayer supplies the page
            // index needed to find that vector. The third layer has offset 2 and reports 3, as
            // automation indexes start at 1.
            T.Property("Index", [](TLayerObj& O, const TVariantArgs&) {
                int P = 0;
                THostLayer& L = O.FDoc->RequireLayer(O.FID, &P);
                const auto& Layers = O.FDoc->Content.Pages[static_cast<std::size_t>(P)].Layers;
                return TVariant(static_cast<int>(&L - Layers.data()) + 1);
            });
            // RequireLayer gives the page as a position, but page objects are addressed by ID, so
            // the position is translated before the page object is made.
            T.Property("Page", [](TLayerObj& O, const TVariantArgs&) {
                int P = 0;
                O.FDoc->RequireLayer(O.FID, &P);
                return PageValue(O.FApp, O.FDoc, ToPageIndexID(*O.FDoc, P));
            });
            // The lookup result is dropped on purpose: the call makes sure the layer is there
            // before a shapes collection bound to its ID is handed out.
            T.Property("Shapes", [](TLayerObj& O, const TVariantArgs&) {
                O.Layer();
                return ShapesValue(O.FApp, O.FDoc, soLayer, O.FID);
            });
            // FindIn returns a pointer into the layer's shape storage, so it is turned into a
            // StaticID at once and never kept. A search without a match returns an empty variant,
            // not an error.
            T.Method("FindShape", [](TLayerObj& O, const TVariantArgs& A) {
                TFindArgs F = ReadFindArgs(A);
                const THostShape* S = FindIn(O.Layer().Shapes, F.Name, F.Type, F.ID, F.Recursive);
                return S ? ShapeValue(O.FApp, O.FDoc, S->StaticID) : TVariant();
            });
            T.Method("CreateRectangle2", [](TLayerObj& O, const TVariantArgs& A) {
                // Four arguments are required and up to four corner radii may follow. Each value
                // goes through Finite before In, so the check sees the number as the caller passed
                // it.
                CheckArgCount(A, 4, 8);
                double X = O.In(Finite(ArgDouble(A, 0), "x")), Y = O.In(Finite(ArgDouble(A, 1), "y"));
                double W = O.In(Finite(ArgDouble(A, 2), "Width")), H = O.In(Finite(ArgDouble(A, 3), "Height"));
                double R[4] = {0, 0, 0, 0};
                // Every radius is tested by its own position, so a caller may leave a gap: with
                // only the sixth argument given, R becomes {0, r, 0, 0}.
                for (std::size_t I = 0; I < 4; ++I)
                    if (HasArg(A, 4 + I)) R[I] = O.In(Finite(ArgDouble(A, 4 + I), "Radius"));
                return O.Add(MakeRectangleShape(X, Y, W, H, R));
            });
            T.Method("CreateEllipse2", [](TLayerObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 3, 7);
                double CX = O.In(Finite(ArgDouble(A, 0), "CenterX")), CY = O.In(Finite(ArgDouble(A, 1), "CenterY"));
                double R1 = O.In(Finite(ArgDouble(A, 2), "Radius1"));
                // A second radius that is left out or passed as 0 takes the value of the first, so
                // three arguments (centre and Radius1) describe a circle.
                double R2 = HasArg(A, 3) ? O.In(Finite(ArgDouble(A, 3), "Radius2")) : 0.0;
                if (R2 == 0.0) R2 = R1;
                double Start = HasArg(A, 4) ? Finite(ArgDouble(A, 4), "StartAngle") : 90.0;
                double End = HasArg(A, 5) ? Finite(ArgDouble(A, 5), "EndAngle") : 90.0;
                bool Pie = HasArg(A, 6) && ArgBoolean(A, 6);
                return O.Add(MakeEllipseShape(CX, CY, R1, R2, Start, End, Pie));
            });
            T.Method("CreatePolygon", [](TLayerObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 5, 10);
                double L = O.In(Finite(ArgDouble(A, 0), "Left")), Tp = O.In(Finite(ArgDouble(A, 1), "Top"));
                double R = O.In(Finite(ArgDouble(A, 2), "Right")), B = O.In(Finite(ArgDouble(A, 3), "Bottom"));
                // The side count is checked before any geometry is built, as it is the divisor of
                // the corner angle and the modulus of the closing segment below.
                int Sides = ArgInteger(A, 4);
                if (Sides < 3 || Sides > 500) Fail("A polygon needs 3 to 500 sides.", hrInvalidArg);
                // A regular polygon inscribed in the ellipse of the box, its first corner at the top.
                double CX = (L + R) / 2, CY = (B + Tp) / 2, RX = std::fabs(R - L) / 2, RY = std::fabs(Tp - B) / 2;
                std::vector<TPointD> Corners;
                // Corners run counterclockwise with y upwards. For a box with Left 0, Top 20,
                // Right 10, Bottom 0 and four sides, the centre is (5, 10) and the radii are 5 and
                // 10; the angles 90, 180, 270 and 360 give (5, 20), (0, 10), (5, 0) and (10, 10).
                for (int I = 0; I < Sides; ++I) {
                    const TSinCos T = SinCosDegrees(90.0 + 360.0 * I / Sides);
                    Corners.push_back(TPointD{CX + RX * T.Cos, CY + RY * T.Sin});
                }
                THostShape S;
                S.Type = hstPolygon;
                THostSubPath P;
                P.Closed = true;
                // The modulo makes the last segment end on the first corner: with three sides the
                // segments join 0 to 1, 1 to 2 and 2 to 0. The outline is thus closed by a real
                // segment as well as by the Closed flag.
                for (int I = 0; I < Sides; ++I) P.Segments.push_back(LineTo(Corners[I], Corners[(I + 1) % Sides]));
                S.Curve.SubPaths.push_back(P);
                return O.Add(std::move(S));
            });
            T.Method("CreateArtisticText", [](TLayerObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 3, 12);
                double Left = O.In(Finite(ArgDouble(A, 0), "Left")), Bottom = O.In(Finite(ArgDouble(A, 1), "Bottom"));
                std::string Text = ArgString(A, 2);
                // A text placeholder: kept and written as SVG text, refused by anything that needs an outline.
                constexpr double FontSizeMM = 4.0;
                // Average character width as a fraction of the font size. No font is measured, so
                // the box below is an estimate: five ASCII characters at 4 mm give 5 * 4 * 0.6 =
                // 12 mm.
                constexpr double AdvancePerEm = 0.6;
                // The element needs a document to own it, so each text shape gets a small XML
                // document of its own, held by shared pointer. A bare node would dangle once this
                // callback returned.
                auto Xml = std::make_shared<pugi::xml_document>();
                pugi::xml_node E = Xml->append_child("text");
                // The text element stays at its own origin; the position on the page is carried by
                // S.Matrix alone. Writing Left and Bottom here too would shift the text twice.
                E.append_attribute("x") = 0;
                E.append_attribute("y") = 0;
                E.append_attribute("font-size") = FontSizeMM;
                E.text().set(Text.c_str());
                THostShape S;
                S.Type = hstText;
                S.Foreign = Xml;
                S.Matrix = TAffine{1, 0, 0, -1, Left, Bottom};  // the text's own frame has y downwards
                // The box is in the text's own frame, where y points down, so the space above the
                // baseline is the range from -4 to 0. The mirrored y axis of the matrix turns it
                // into Bottom to Bottom + 4 on the page.
                S.ForeignBox = TBoundsD{0, -FontSizeMM, FontSizeMM * AdvancePerEm * static_cast<double>(Text.size()), 0, true};
                S.Style = {{"fill", "#000000"}};
                return O.Add(std::move(S));
            });
            T.Method("CreateCurve", [](TLayerObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 1, 1);
                // Two different mistakes end in a type mismatch: ArgDispatch raises for a value
                // that is no object at all, and a null source means an object that is not a curve.
                TCurveSourceRef Src = CurveSourceOf(ArgDispatch(A, 0));
                if (!Src) Fail("CreateCurve expects a curve.", hrDispTypeMismatch);
                THostShape S;
                S.Type = hstCurve;
                S.Curve = Src->Read();
                // Sub-paths without a segment draw nothing.
                auto& P = S.Curve.SubPaths;
                // The pruning works on the new shape's curve, not on the one the caller passed in.
                // If no sub-path has a segment, the shape is still added, with an empty list of
                // sub-paths.
                P.erase(std::remove_if(P.begin(), P.end(), [](const THostSubPath& Sp) { return Sp.Segments.empty(); }), P.end());
                return O.Add(std::move(S));
            });
            T.Method("Delete", [](TLayerObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 0);
                int P = 0;
                // This lookup provides the page index and also runs before BeginChange, so
                // deleting a layer that is already gone starts no change.
                O.FDoc->RequireLayer(O.FID, &P);
                O.FDoc->BeginChange();
                auto& Layers = O.FDoc->Content.Pages[static_cast<std::size_t>(P)].Layers;
                Layers.erase(std::remove_if(Layers.begin(), Layers.end(), [&](const THostLayer& L) { return L.LayerID == O.FID; }),
                             Layers.end());
                // Edits here that add or remove layers or pages finish with Touch; the plain
                // renames do not call it, and adding a shape reports through Appended instead.
                O.FDoc->Touch();
                return TVariant();
            });
            // The active page and the active layer are stored separately, so both are set here;
            // setting the layer alone could leave it active on a page that is not.
            T.Method("Activate", [](TLayerObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 0);
                int P = 0;
                O.FDoc->RequireLayer(O.FID, &P);
                O.FDoc->Content.ActivePage = P;
                O.FDoc->Content.ActiveLayerID = O.FID;
                return TVariant();
            });
            return T;
        }();
        return T;
    }

private:
    // The reference is good only until the layer vectors change, so callers use it within one call
    // and do not store it.
    THostLayer& Layer() const { return FDoc->RequireLayer(FID); }
    // Common end of every Create method of a layer. The layer is looked up first, so nothing is
    // begun when it is missing. L is taken before BeginChange and used after it, which relies on
    // BeginChange leaving the document's layers where they are.
    TVariant Add(THostShape S) {
        THostLayer& L = Layer();
        S.StaticID = FDoc->NewStaticID();
        if (S.Style.empty()) S.Style = NewShapeStyle();
        FDoc->BeginChange();
        L.Shapes.push_back(std::move(S));
        FDoc->Appended(L);
        // The ID is read back from the stored shape because S has been moved from. The caller gets
        // a handle by ID, which stays usable when the shape vector grows.
        return ShapeValue(FApp, FDoc, L.Shapes.back().StaticID);
    }
    std::int32_t FID;
};

// The layer collection of one page, bound to the page's ID. It keeps no list of its own: Count and
// Item read the page's layers afresh, so a collection obtained earlier shows layers created or
// deleted since.
class TLayersObj : public THostObjectOf<TLayersObj, TDocObject> {
public:
    TLayersObj(THostAppRef App, THostDocumentRef Doc, std::int32_t PageID) : THostObjectOf(std::move(App), std::move(Doc)), FPageID(PageID) {}
    const char* ClassName() const override { return "Layers"; }
    static const TDispatchTable<TLayersObj>& Table() {
        static const TDispatchTable<TLayersObj> T = [] {
            TDispatchTable<TLayersObj> T;
            T.Property("Count", [](TLayersObj& O, const TVariantArgs&) { return TVariant(static_cast<int>(O.Page().Layers.size())); });
            // A string is taken as a name and anything else as an index from 1, so "2" looks for a
            // layer called 2 and not for the second layer. Names are compared exactly, including
            // case, and with duplicates the first layer in page order wins.
            T.Property("Item", [](TLayersObj& O, const TVariantArgs& A) {
                const auto& Layers = O.Page().Layers;
                if (A.size() == 1 && A[0].Type() == vtString) {
                    for (const THostLayer& L : Layers)
                        if (L.Name == A[0].AsString()) return LayerValue(O.FApp, O.FDoc, L.LayerID);
                    Fail("No layer is named \"" + A[0].AsString() + "\".", hrInvalidArg);
                }
                return LayerValue(O.FApp, O.FDoc, Layers[Index1(A, Layers.size())].LayerID);
            });
            return T;
        }();
        return T;
    }

private:
    THostPage& Page() const { return FDoc->RequirePage(FPageID); }
    std::int32_t FPageID;
};

// One page, addressed by its ID so that the object still means the same page if its position
// changes. Members that need the position get it from RequirePage on each call.
class TPageObj : public THostObjectOf<TPageObj, TDocObject> {
public:
    TPageObj(THostAppRef App, THostDocumentRef Doc, std::int32_t ID) : THostObjectOf(std::move(App), std::move(Doc)), FID(ID) {}
    const char* ClassName() const override { return "Page"; }
    std::string FailureObjectName() const override {
        THostPage* P = FDoc->FindPage(FID);
        return P ? P->Name : std::string();
    }
    static const TDispatchTable<TPageObj>& Table() {
        static const TDispatchTable<TPageObj> T = [] {
            TDispatchTable<TPageObj> T;
            T.Property("Name", [](TPageObj& O, const TVariantArgs&) { return TVariant(O.Page().Name); },
                       [](TPageObj& O, const TVariantArgs& A) {
                           std::string Name = ArgString(A, 0);
                           THostPage& P = O.Page();
                           O.FDoc->BeginChange();
                           P.Name = Name;
                       });
            T.Property("Index", [](TPageObj& O, const TVariantArgs&) {
                int I = 0;
                O.FDoc->RequirePage(O.FID, &I);
                return TVariant(I + 1);
            });
            T.Property("Layers", [](TPageObj& O, const TVariantArgs&) {
                O.Page();
                return Make<TLayersObj>(O.FApp, O.FDoc, O.FID);
            });
            T.Property("Shapes", [](TPageObj& O, const TVariantArgs&) {
                O.Page();
                return ShapesValue(O.FApp, O.FDoc, soPage, O.FID);
            });
            // The active layer belongs to the whole document and may lie on another page or have
            // been deleted. In that case the page answers with its first layer, and with an empty
            // variant when it has none.
            T.Property("ActiveLayer", [](TPageObj& O, const TVariantArgs&) {
                THostPage& P = O.Page();
                for (const THostLayer& L : P.Layers)
                    if (L.LayerID == O.FDoc->Content.ActiveLayerID) return LayerValue(O.FApp, O.FDoc, L.LayerID);
                return P.Layers.empty() ? TVariant() : LayerValue(O.FApp, O.FDoc, P.Layers.front().LayerID);
            });
            // One callback serves all the box properties and receives the edge that is wanted. The
            // edge is computed first and passed through Out last, from a box that runs from (0, 0)
            // to (210, 297) for an A4 page in millimetres.
            AddBoundsProperties(T, 8, [](TPageObj& O, TBoundsEdge Which) {
                const THostPage& P = O.Page();
                // The page's box has its lower left corner at the origin (sizes are positive).
                return TVariant(O.Out(BoundsEdge(TBoundsD{0.0, 0.0, P.Width, P.Height, true}, Which)));
            });
            T.Method("FindShape", [](TPageObj& O, const TVariantArgs& A) {
                TFindArgs F = ReadFindArgs(A);
                // An ID of 0 means that the caller did not filter by ID; only then is the walk
                // through the layers below needed.
                if (F.ID != 0) {
                    // Identifiers are unique in a document: the only shape that can match is the
                    // one the document's index has under it, if it lies on this page.
                    int PageIndex = -1;
                    O.FDoc->RequirePage(O.FID, &PageIndex);
                    THostDocument::TLocation W;
                    // A shape with a Parent is nested inside another one, so it counts only for a
                    // recursive search. This keeps the shortcut in line with what a search through
                    // the top-level shapes would find.
                    if (!O.FDoc->Locate(F.ID, W) || W.PageIndex != PageIndex || (!F.Recursive && W.Parent)) return TVariant();
                    // The ID does not override the other filters: a shape with the right ID but a
                    // different name or type is no match. An empty name and a type of 0 leave that
                    // filter out.
                    if ((!F.Name.empty() && W.Shape->Name != F.Name) || (F.Type != 0 && W.Shape->Type != F.Type)) return TVariant();
                    return ShapeValue(O.FApp, O.FDoc, F.ID);
                }
                // Layers are searched in stored order and the first match ends the search, so a
                // name used on two layers gives the shape on the earlier one.
                for (const THostLayer& L : O.Page().Layers)
                    if (const THostShape* S = FindIn(L.Shapes, F.Name, F.Type, F.ID, F.Recursive))
                        return ShapeValue(O.FApp, O.FDoc, S->StaticID);
                return TVariant();
            });
            // The new layer goes to the end of the page's list and does not become the active one;
            // call its Activate for that.
            T.Method("CreateLayer", [](TPageObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 1, 1);
                std::string Name = ArgString(A, 0);
                THostPage& P = O.Page();
                THostLayer L;
                L.LayerID = O.FDoc->NewLayerID();
                L.Name = Name;
                O.FDoc->BeginChange();
                P.Layers.push_back(L);
                O.FDoc->Touch();
                // The ID comes from the local L, which push_back copied, so no reference into the
                // layer vector is needed after the insertion.
                return LayerValue(O.FApp, O.FDoc, L.LayerID);
            });
            T.Method("Activate", [](TPageObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 0);
                int I = 0;
                THostPage& P = O.FDoc->RequirePage(O.FID, &I);
                O.FDoc->Content.ActivePage = I;
                // The page's first layer becomes active with it. On a page without layers the
                // active layer ID stays as it was, possibly naming a layer of another page.
                if (!P.Layers.empty()) O.FDoc->Content.ActiveLayerID = P.Layers.front().LayerID;
                return TVariant();
            });
            return T;
        }();
        return T;
    }

private:
    THostPage& Page() const { return FDoc->RequirePage(FID); }
    std::int32_t FID;
};

class TPagesObj : public THostObjectOf<TPagesObj, TDocObject> {
public:
    using THostObjectOf::THostObjectOf;
    const char* ClassName() const override { return "Pages"; }
    static const TDispatchTable<TPagesObj>& Table() {
        static const TDispatchTable<TPagesObj> T = [] {
            TDispatchTable<TPagesObj> T;
            T.Property("Count", [](TPagesObj& O, const TVariantArgs&) { return TVariant(static_cast<int>(O.FDoc->Content.Pages.size())); });
            // The index counts from 1 and is used only to pick the page; the object returned holds
            // the page's ID, so it does not slide to a neighbour when pages are added.
            T.Property("Item", [](TPagesObj& O, const TVariantArgs& A) {
                const auto& Pages = O.FDoc->Content.Pages;
                return PageValue(O.FApp, O.FDoc, Pages[Index1(A, Pages.size())].PageID);
            });
            return T;
        }();
        return T;
    }
};

// ---------------------------------------------------------------- document

TRangeItems SelectionItems(const THostDocumentRef& Doc) {
    TRangeItems Items;
    THostDocument::TLocation W;
    // Selected IDs that can no longer be located, such as those of deleted shapes, are skipped
    // without an error. The stored selection is not pruned, and the range keeps its order. W is
    // needed only as an output for Locate.
    for (std::int32_t ID : Doc->Selection)
        if (Doc->Locate(ID, W)) Items.emplace_back(Doc, ID);
    return Items;
}

// One open document. A new object of this type is made on each access, so two references to the
// same document can be different dispatch objects; all state is in the shared FDoc, and identity
// has to be judged by comparing that.
class TDocumentObj : public THostObjectOf<TDocumentObj, TDocObject> {
public:
    using THostObjectOf::THostObjectOf;
    const char* ClassName() const override { return "Document"; }
    std::string FailureObjectName() const override { return FDoc->Name; }
    static const TDispatchTable<TDocumentObj>& Table() {
        static const TDispatchTable<TDocumentObj> T = [] {
            TDispatchTable<TDocumentObj> T;
            T.Property("Name", [](TDocumentObj& O, const TVariantArgs&) { return TVariant(O.FDoc->Name); });
            T.Property("FullFileName", [](TDocumentObj& O, const TVariantArgs&) { return TVariant(O.FDoc->FullFileName); });
            T.Property("Index", [](TDocumentObj& O, const TVariantArgs&) { return TVariant(O.FApp->IndexOf(O.FDoc.get())); });
            // UnitToMM serves purely as a validity test here and its factor is discarded. An
            // unknown unit raises before the assignment, so the old unit stays in force. Setting
            // the unit rewrites no stored coordinates.
            T.Property("Unit", [](TDocumentObj& O, const TVariantArgs&) { return TVariant(O.FDoc->Unit); },
                       [](TDocumentObj& O, const TVariantArgs& A) {
                           int Unit = ArgInteger(A, 0);
                           double MM;
                           if (!UnitToMM(Unit, MM)) Fail("Unknown unit " + std::to_string(Unit) + ".", hrInvalidArg);
                           O.FDoc->Unit = Unit;
                       });
            T.Property("Dirty", [](TDocumentObj& O, const TVariantArgs&) { return TVariant(O.FDoc->Dirty); },
                       [](TDocumentObj& O, const TVariantArgs& A) { O.FDoc->Dirty = ArgBoolean(A, 0); });
            T.Property("ActivePage", [](TDocumentObj& O, const TVariantArgs&) {
                return PageValue(O.FApp, O.FDoc, O.FDoc->ActivePage().PageID);
            });
            T.Property("ActiveLayer", [](TDocumentObj& O, const TVariantArgs&) {
                return LayerValue(O.FApp, O.FDoc, O.FDoc->ActiveLayer().LayerID);
            });
            T.Property("Pages", [](TDocumentObj& O, const TVariantArgs&) { return Make<TPagesObj>(O.FApp, O.FDoc); });
            T.Property("ActiveSelectionRange", [](TDocumentObj& O, const TVariantArgs&) { return RangeValue(O.FApp, SelectionItems(O.FDoc)); });
            T.Property("SelectionRange", [](TDocumentObj& O, const TVariantArgs&) { return RangeValue(O.FApp, SelectionItems(O.FDoc)); });
            T.Method("ClearSelection", [](TDocumentObj& O, const TVariantArgs&) {
                O.FDoc->Selection.clear();
                return TVariant();
            });
            T.Method("BeginCommandGroup", [](TDocumentObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 1);
                O.FDoc->BeginCommandGroup(HasArg(A, 0) ? ArgString(A, 0) : std::string());
                return TVariant();
            });
            T.Method("EndCommandGroup", [](TDocumentObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 0);
                O.FDoc->EndCommandGroup();
                return TVariant();
            });
            // Without an argument a single step is undone.
            T.Method("Undo", [](TDocumentObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 1);
                O.FDoc->Undo(HasArg(A, 0) ? ArgInteger(A, 0) : 1);
                return TVariant();
            });
            T.Method("Close", [](TDocumentObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 0);
                O.FApp->Close(O.FDoc);
                return TVariant();
            });
            T.Method("Activate", [](TDocumentObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 0);
                O.FApp->Activate(O.FDoc);
                return TVariant();
            });
            T.Method("AddPages", [](TDocumentObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 1, 1);
                int N = ArgInteger(A, 0);
                if (N < 1 || N > 1000) Fail("Invalid number of pages.", hrInvalidArg);
                auto& Pages = O.FDoc->Content.Pages;
                // New pages copy the size of the last page, or are A4 (210 by 297 mm) if there is
                // none. The size is taken by value before the loop, because push_back can move the
                // pages.
                double W = Pages.empty() ? 210.0 : Pages.back().Width, H = Pages.empty() ? 297.0 : Pages.back().Height;
                O.FDoc->BeginChange();
                std::int32_t First = 0;
                for (int I = 0; I < N; ++I) {
                    THostPage P;
                    P.PageID = O.FDoc->NewPageID();
                    // The name follows the growing page count: adding three pages to a document
                    // with two gives "Page 3", "Page 4" and "Page 5". Every page starts with one
                    // layer, and the caller receives the first page added, here "Page 3".
                    P.Name = "Page " + std::to_string(Pages.size() + 1);
                    P.Width = W;
                    P.Height = H;
                    THostLayer L;
                    L.LayerID = O.FDoc->NewLayerID();
                    L.Name = "Layer 1";
                    P.Layers.push_back(L);
                    if (I == 0) First = P.PageID;
                    Pages.push_back(P);
                }
                O.FDoc->Touch();
                return PageValue(O.FApp, O.FDoc, First);
            });
            T.Method("SaveAs", [](TDocumentObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 1, 2);
                O.FDoc->SaveAs(ArgString(A, 0));
                return TVariant();
            });
            T.Method("Save", [](TDocumentObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 0);
                // Documents created in memory have no save path until one is set, so saving them
                // is an error and not a silent no-op.
                if (O.FDoc->SavePath.empty()) Fail("The document has no file to be saved to; use SaveAs.");
                O.FDoc->SaveToSavePath();
                // Cleared only after the write has returned, so a save that raises leaves the
                // document marked as changed.
                O.FDoc->Dirty = false;
                return TVariant();
            });
            return T;
        }();
        return T;
    }
};

class TDocumentsObj : public THostObjectOf<TDocumentsObj, THostObject> {
public:
    using THostObjectOf::THostObjectOf;
    const char* ClassName() const override { return "Documents"; }
    static const TDispatchTable<TDocumentsObj>& Table() {
        static const TDispatchTable<TDocumentsObj> T = [] {
            TDispatchTable<TDocumentsObj> T;
            T.Property("Count", [](TDocumentsObj& O, const TVariantArgs&) { return TVariant(static_cast<int>(O.FApp->Documents.size())); });
            T.Property("Item", [](TDocumentsObj& O, const TVariantArgs& A) {
                const auto& Docs = O.FApp->Documents;
                return Make<TDocumentObj>(O.FApp, Docs[Index1(A, Docs.size())]);
            });
            return T;
        }();
        return T;
    }
};

// ---------------------------------------------------------------- application

class TApplicationObj : public THostObjectOf<TApplicationObj, THostObject> {
public:
    using THostObjectOf::THostObjectOf;
    const char* ClassName() const override { return "Application"; }
    static const TDispatchTable<TApplicationObj>& Table() {
        static const TDispatchTable<TApplicationObj> T = [] {
            TDispatchTable<TApplicationObj> T;
            T.Property("VersionMajor", [](TApplicationObj& O, const TVariantArgs&) { return TVariant(O.FApp->VersionMajor); });
            T.Property("VersionMinor", [](TApplicationObj& O, const TVariantArgs&) { return TVariant(O.FApp->VersionMinor); });
            T.Property("Version", [](TApplicationObj& O, const TVariantArgs&) { return TVariant(O.FApp->VersionText); });
            T.Property("Name", [](TApplicationObj&, const TVariantArgs&) { return TVariant("Tessarant drawing host"); });
            T.Property("Visible", [](TApplicationObj& O, const TVariantArgs&) { return TVariant(O.FApp->Visible); },
                       [](TApplicationObj& O, const TVariantArgs& A) { O.FApp->Visible = ArgBoolean(A, 0); });
            T.Property("Documents", [](TApplicationObj& O, const TVariantArgs&) { return Make<TDocumentsObj>(O.FApp); });
            // With no document open these Active members return an empty variant instead of
            // raising, so callers have to test the result before calling a member on it.
            T.Property("ActiveDocument", [](TApplicationObj& O, const TVariantArgs&) {
                return O.FApp->Active ? Make<TDocumentObj>(O.FApp, O.FApp->Active) : TVariant();
            });
            T.Property("ActivePage", [](TApplicationObj& O, const TVariantArgs&) {
                return O.FApp->Active ? PageValue(O.FApp, O.FApp->Active, O.FApp->Active->ActivePage().PageID) : TVariant();
            });
            T.Property("ActiveLayer", [](TApplicationObj& O, const TVariantArgs&) {
                return O.FApp->Active ? LayerValue(O.FApp, O.FApp->Active, O.FApp->Active->ActiveLayer().LayerID) : TVariant();
            });
            T.Property("ActiveSelectionRange", [](TApplicationObj& O, const TVariantArgs&) {
                return O.FApp->Active ? RangeValue(O.FApp, SelectionItems(O.FApp->Active)) : TVariant();
            });
            // The range starts empty and is tied to no document.
            T.Method("CreateShapeRange", [](TApplicationObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 0);
                return RangeValue(O.FApp, {});
            });
            T.Method("ConvertUnits", [](TApplicationObj&, const TVariantArgs& A) {
                CheckArgCount(A, 3, 3);
                double V = ArgDouble(A, 0);
                int From = ArgInteger(A, 1), To = ArgInteger(A, 2);
                double FromMM, ToMM;
                if (!UnitToMM(From, FromMM)) Fail("Unknown unit " + std::to_string(From) + ".", hrInvalidArg);
                if (!UnitToMM(To, ToMM)) Fail("Unknown unit " + std::to_string(To) + ".", hrInvalidArg);
                // Goes through millimetres: with factors of 25.4 and 1, the value 2 becomes 50.8.
                // Equal units return V itself, free of rounding from multiplying and dividing, but
                // only after both codes were checked, so an unknown unit fails even when given
                // twice.
                return TVariant(From == To ? V : V * FromMM / ToMM);
            });
            T.Method("CreateDocument", [](TApplicationObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 0);
                return Make<TDocumentObj>(O.FApp, O.FApp->CreateDocument());
            });
            T.Method("OpenDocument", [](TApplicationObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 1, 2);
                // The empty second argument leaves the choice of save path to the host, so the
                // opened file itself is not the one written to.
                return Make<TDocumentObj>(O.FApp, O.FApp->OpenSvg(ArgString(A, 0), std::string()));
            });
            // Makes a free curve that belongs to no shape: it owns its empty THostCurve. The
            // document is optional, but an argument that is given must be one. The result can be
            // passed to a layer's CreateCurve to become a shape.
            T.Method("CreateCurve", [](TApplicationObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 1);
                auto Src = std::make_shared<TCurveSource>();
                if (HasArg(A, 0)) {
                    Src->Doc = DocumentOf(A[0]);
                    if (!Src->Doc) Fail("CreateCurve expects a document.", hrDispTypeMismatch);
                }
                Src->Owned = std::make_shared<THostCurve>();
                return CurveValue(O.FApp, Src);
            });
            T.Method("Quit", [](TApplicationObj& O, const TVariantArgs& A) {
                CheckArgCount(A, 0, 0);
                O.FApp->Quit();
                return TVariant();
            });
            return T;
        }();
        return T;
    }
};

}  // namespace

// The object classes are local to this source file, so other code obtains pages and layers through
// these functions. No lookup happens here; an ID that does not exist shows up when a member is
// used.
TVariant PageValue(const THostAppRef& App, const THostDocumentRef& Doc, std::int32_t PageID) {
    return Make<TPageObj>(App, Doc, PageID);
}

TVariant LayerValue(const THostAppRef& App, const THostDocumentRef& Doc, std::int32_t LayerID) {
    return Make<TLayerObj>(App, Doc, LayerID);
}

std::int32_t LayerArg(const TVariantArgs& A, std::size_t I, const THostDocumentRef& Doc) {
    // The raw pointer outlives the temporary reference because the argument list still holds the
    // object. A null reference or an object of another kind makes the cast give null.
    auto* L = dynamic_cast<TLayerObj*>(ArgDispatch(A, I).get());
    if (!L) Fail("A layer was expected.", hrDispTypeMismatch);
    // IDs are compared only within one document, so a layer from another one must be refused
    // before its ID is looked up: the same number could name an unrelated layer here.
    if (L->Doc() != Doc) Fail("The layer belongs to another document.");
    Doc->RequireLayer(L->ID());
    return L->ID();
}

}  // namespace tess::hostdispatch

namespace tess {

TDispatchRef MakeApplicationObject(const THostAppRef& App) { return std::make_shared<hostdispatch::TApplicationObj>(App); }

TDispatchRef MakeDocumentObject(const THostAppRef& App, const THostDocumentRef& Doc) {
    return std::make_shared<hostdispatch::TDocumentObj>(App, Doc);
}

THostDocumentRef DocumentOf(const TVariant& Value) {
    // AsDispatch raises for the other types, so they are filtered out first; a caller can pass any
    // value and gets null when it is not a document.
    if (Value.Type() != vtDispatch && Value.Type() != vtDispatchByRef) return nullptr;
    auto* D = dynamic_cast<hostdispatch::TDocumentObj*>(Value.AsDispatch().get());
    return D ? D->Doc() : nullptr;
}

}  // namespace tess
