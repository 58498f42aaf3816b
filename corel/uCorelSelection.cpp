/*
 * Takes a snapshot of the host's selected shapes, turns it into nesting parts and draws copies or
 * a finished nest back into the document. ReadSelection fills FInfo and FRange, whose entries
 * correspond by position; ImportParts checks that snapshot against the live document and derives
 * FParts, FDrawings and FPartDrawing from it. ExportNest needs those results: it imports again
 * with the same tolerance, compares the geometry and only then draws. Both drawing methods work
 * inside a host command group on a new layer, which they try to delete if a step fails.
 */
#include "corel/uCorelSelection.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "corel/uCorelGeometry.h"
#include "corel/uPartQuantities.h"
#include "geometry/uHoleShapes.h"
#include "geometry/uLinework.h"
#include "geometry/uPolygon.h"
#include "geometry/uPolygonValidation.h"
#include "geometry/uTolerances.h"
#include "nesting/uNestEngine.h"
#include "support/uText.h"

namespace tess {

namespace {

// Runs one automation step; a COM error raised in it comes out with the step's label in front.
template <class F>
auto Step(const std::string& Label, F&& Body) -> decltype(Body()) {
    // Only EComError gets the label. An ECorelError raised inside a body, such as the refusal of a
    // selection on another page, passes through with its own text. Nested steps put one label in
    // front of another, the outer one first.
    try {
        return Body();
    } catch (const EComError& E) {
        throw E.WithLabel(Label);
    }
}

// The limit itself still counts as equal. A NaN on either side makes the comparison false, so the
// callers treat such a value as changed.
bool Within(double A, double B, double Tolerance) { return std::fabs(A - B) <= Tolerance; }

// Local time as yyyymmdd_hhnnss_zzz.
std::string LocalTimeStamp() {
    const auto Now = std::chrono::system_clock::now();
    const std::time_t Seconds = std::chrono::system_clock::to_time_t(Now);
    // Taken from the same instant as the seconds, so the two parts of the stamp cannot disagree
    // when a second turns over between two clock readings.
    const auto Millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(Now.time_since_epoch()).count() % 1000;
    std::tm Local{};
    localtime_r(&Seconds, &Local);
    char Buffer[96];
    // tm_year counts from 1900 and tm_mon from zero, hence the two corrections. Zero padding keeps
    // the fields at a fixed width, so names sort by time: 9:05:07 and 42 ms ends the text with
    // _090507_042.
    std::snprintf(Buffer, sizeof Buffer, "%04d%02d%02d_%02d%02d%02d_%03d", Local.tm_year + 1900, Local.tm_mon + 1,
                  Local.tm_mday, Local.tm_hour, Local.tm_min, Local.tm_sec, static_cast<int>(Millis));
    return Buffer;
}

// Ends the open command group on a failure path, where the failure itself is what the caller must
// see; an error while closing the group would only hide it.
void EndCommandGroupQuietly(const TVariant& Document) {
    try {
        Document.Call("EndCommandGroup");
    } catch (const std::exception&) {
    }
}

}  // namespace

TCorelSelection::TCorelSelection(TCorelConnection& Connection) : FConnection(Connection) { Clear(); }

TCorelSelection::~TCorelSelection() { Clear(); }

// Drops the snapshot together with all that was derived from it, since part and drawing indices
// mean nothing without the shapes they point to. Copy counts set by the user go as well, so
// SetCopies has to follow ReadSelection. The reading options, such as FJoinTolerance and FReading,
// stay as they are.
void TCorelSelection::Clear() {
    FRange = TVariant();
    FPage = TVariant();
    FDocument = TVariant();
    FInfo = TCorelSelectionInfo();
    FParts.clear();
    FCopies.clear();
    FDrawings.clear();
    FPartDrawing.clear();
    FSummary = TImportSummary();
}

// An empty list removes the override, and Copies() then falls back to the counts read from the
// drawing. Otherwise one count per snapshot shape is needed, in snapshot order. The checks come
// before the assignment, so a refused list leaves the previous one in force.
void TCorelSelection::SetCopies(std::vector<std::int32_t> Copies) {
    if (!Copies.empty()) {
        if (Copies.size() != FInfo.Shapes.size())
            throw EQuantityError(FormatText(CopiesMismatchFormat, Copies.size(), FInfo.Shapes.size()));
        CheckJobCopies(Copies);
    }
    FCopies = std::move(Copies);
}

std::vector<std::int32_t> TCorelSelection::Copies() const {
    if (!FCopies.empty()) return FCopies;
    std::vector<std::int32_t> Own;
    for (const TCorelShapeInfo& S : FInfo.Shapes) Own.push_back(S.Copies);
    return Own;
}

// Both halves are needed: FRange gives the live shapes and FInfo the values they are compared
// with.
bool TCorelSelection::HasSelection() const { return IsDispatch(FRange) && !FInfo.Shapes.empty(); }

TCorelShapeInfo TCorelSelection::ReadShapeInfo(const TVariant& Shape, const TVariant& Document) {
    const TVariant& App = FConnection.App();
    TCorelShapeInfo Info;
    // LeftX, BottomY and the sizes arrive in the document's unit, so the unit is read first and
    // the application converts each value. VerifySnapshot can therefore compare millimetres even
    // if the user switched the document's unit in between.
    const int Unit = Step("Document.Unit", [&] { return Document.Get("Unit").AsInteger(); });
    auto ToMM = [&](double Value) {
        return App.Call("ConvertUnits", {TVariant(Value), TVariant(Unit), TVariant(UnitMillimetres)}).AsDouble();
    };
    Info.StaticID = Step("Shape.StaticID", [&] { return Shape.Get("StaticID").AsInteger(); });
    Info.Name = Step("Shape.Name", [&] { return Shape.Get("Name").AsString(); });
    Info.ShapeType = Step("Shape.Type", [&] { return Shape.Get("Type").AsInteger(); });
    const TVariant Layer = Step("Shape.Layer", [&] { return Shape.Get("Layer"); });
    Info.LayerName = Step("Layer.Name", [&] { return Layer.Get("Name").AsString(); });
    Info.LeftMM = Step("Shape.LeftX / Application.ConvertUnits", [&] { return ToMM(Shape.Get("LeftX").AsDouble()); });
    Info.BottomMM =
        Step("Shape.BottomY / Application.ConvertUnits", [&] { return ToMM(Shape.Get("BottomY").AsDouble()); });
    Info.WidthMM =
        Step("Shape.SizeWidth / Application.ConvertUnits", [&] { return ToMM(Shape.Get("SizeWidth").AsDouble()); });
    Info.HeightMM =
        Step("Shape.SizeHeight / Application.ConvertUnits", [&] { return ToMM(Shape.Get("SizeHeight").AsDouble()); });
    Info.Rotation = Step("Shape.RotationAngle", [&] { return Shape.Get("RotationAngle").AsDouble(); });
    return Info;
}

// Builds the snapshot from nothing. Either all of it is stored or, on any exception, none of it:
// the catch block clears what was gathered so far and passes the error on. The shapes go to FInfo
// only after the last one was read and added to FRange.
TCorelSelectionInfo TCorelSelection::ReadSelection() {
    Clear();
    try {
        const TVariant& App = FConnection.App();
        FDocument = Step("Application.ActiveDocument", [&] { return FConnection.ActiveDocument(); });
        FPage = Step("Document.ActivePage", [&] { return FDocument.Get("ActivePage"); });
        const TVariant Selected =
            Step("Application.ActiveSelectionRange", [&] { return App.Get("ActiveSelectionRange"); });
        const int N = Step("ShapeRange.Count", [&] { return Selected.Get("Count").AsInteger(); });
        if (N <= 0) throw ECorelError(NothingSelectedMessage);
        // The snapshot keeps a range of its own, filled in the loop below. Shapes are added in the
        // order they are read, so item K + 1 of FRange is always described by FInfo.Shapes[K];
        // every later lookup depends on that.
        FRange = Step("Application.CreateShapeRange()", [&] { return InvokeMethod(App, "CreateShapeRange"); });
        FInfo.DocumentName = Step("Document.Name", [&] { return FDocument.Get("Name").AsString(); });
        FInfo.PageName = Step("Page.Name", [&] { return FPage.Get("Name").AsString(); });
        FInfo.PageIndex = Step("Page.Index", [&] { return FPage.Get("Index").AsInteger(); });
        std::vector<TCorelShapeInfo> Shapes(static_cast<std::size_t>(N));
        for (int I = 1; I <= N; ++I) {
            const TVariant Shape =
                Step(FormatText("ShapeRange.Item[%d]", I), [&] { return Selected.Get("Item", {TVariant(I)}); });
            Step(FormatText("Nesne %d / Shape.Page", I), [&] {
                // Each shape must lie on the active page, because the later searches, the new
                // layers and the sheet positions all use FPage alone.
                if (Shape.Get("Page").Get("Index").AsInteger() != FPage.Get("Index").AsInteger())
                    throw ECorelError(OtherPageSelectionMessage);
            });
            // Host collections count from 1 and the vector from 0, so item 1 goes to Shapes[0].
            Shapes[static_cast<std::size_t>(I - 1)] =
                Step(FormatText(ShapePropertiesStepFormat, I), [&] { return ReadShapeInfo(Shape, FDocument); });
            const auto Data = Step(FormatText(ShapeObjectDataStepFormat, I), [&] { return ReadObjectData(Shape); });
            ApplyShapeObjectData(Shapes[static_cast<std::size_t>(I - 1)], Data, I);
            Step(FormatText(RangeAddStepFormat, I), [&] { FRange.Call("Add", {Shape}); });
        }
        FInfo.Shapes = std::move(Shapes);
    } catch (...) {
        Clear();
        throw;
    }
    return FInfo;
}

// Raises an error unless the active document, the active page and every shape still match the
// snapshot. It runs before anything is imported or drawn, and it changes nothing itself. The
// checks go from the document down to the single shape, so the message names the widest change.
void TCorelSelection::VerifySnapshot() {
    if (!HasSelection()) throw ECorelError(NoSnapshotMessage);
    const TVariant Current = FConnection.ActiveDocument();
    // Index, path and name are compared together, so that a different document which agrees in
    // just one or two of them is still refused.
    if (Current.Get("Index").AsInteger() != FDocument.Get("Index").AsInteger() ||
        Current.Get("FullFileName").AsString() != FDocument.Get("FullFileName").AsString() ||
        Current.Get("Name").AsString() != FDocument.Get("Name").AsString())
        throw ECorelError(DocumentChangedMessage);
    const int PageIndex = FPage.Get("Index").AsInteger();
    if (Current.Get("ActivePage").Get("Index").AsInteger() != PageIndex) throw ECorelError(PageChangedMessage);

    for (std::size_t K = 0; K < FInfo.Shapes.size(); ++K) {
        const TCorelShapeInfo& Info = FInfo.Shapes[K];
        // The shape is looked up on the page again by its StaticID instead of relying on the
        // reference in FRange. Below, both must report the same id, and the properties are read
        // from the shape found on the page.
        const TVariant Found =
            FPage.Call("FindShape", {TVariant(""), TVariant(0), TVariant(Info.StaticID), TVariant(true)});
        if (!IsDispatch(Found)) throw ECorelError(FormatText(ShapeDeletedFormat, Info.StaticID));
        const TVariant Item = FRange.Get("Item", {TVariant(static_cast<int>(K) + 1)});
        if (Found.Get("StaticID").AsInteger() != Item.Get("StaticID").AsInteger() ||
            Item.Get("Page").Get("Index").AsInteger() != PageIndex)
            throw ECorelError(ShapeReplacedMessage);
        const TCorelShapeInfo Now = ReadShapeInfo(Found, FDocument);
        // Texts and the type must match exactly. Positions, sizes and the angle may differ by the
        // tolerance, as they pass through floating-point conversion each time they are read.
        const bool Same = Now.ShapeType == Info.ShapeType && Now.Name == Info.Name && Now.LayerName == Info.LayerName &&
                          Within(Now.LeftMM, Info.LeftMM, SnapshotPropertyToleranceMMOrDeg) &&
                          Within(Now.BottomMM, Info.BottomMM, SnapshotPropertyToleranceMMOrDeg) &&
                          Within(Now.WidthMM, Info.WidthMM, SnapshotPropertyToleranceMMOrDeg) &&
                          Within(Now.HeightMM, Info.HeightMM, SnapshotPropertyToleranceMMOrDeg) &&
                          Within(Now.Rotation, Info.Rotation, SnapshotPropertyToleranceMMOrDeg);
        if (!Same) throw ECorelError(ShapePropertiesChangedMessage);
    }
}

namespace {

bool IsOutlineShapeType(int Type) {
    return Type == ShapeTypeRectangle || Type == ShapeTypeEllipse || Type == ShapeTypeCurve || Type == ShapeTypePolygon;
}

TPointD BoxCentre(const TBoundsD& B) { return TPointD{(B.MinX + B.MaxX) / 2, (B.MinY + B.MaxY) / 2}; }

}  // namespace

// Builds a message with the total number of faults, then one line per fault up to
// MaxNamedOffenders, then the number of those not named. If that limit were 10, 13 faults would
// give ten lines and a last one for the remaining 3.
std::string LineworkFaultsMessage(const std::vector<TLineworkFault>& Faults,
                                  const std::function<std::string(int Piece)>& LayerOfPiece) {
    std::string Text = FormatText(LineworkFaultsFormat, static_cast<int>(Faults.size()));
    for (std::size_t F = 0; F < Faults.size() && F < MaxNamedOffenders; ++F) {
        const TLineworkFault& Fault = Faults[F];
        // A fault is filed under the layer of its first piece. One without pieces gets "0",
        // because LayerOfPiece needs a valid piece index.
        const std::string Layer = Fault.Pieces.empty() ? std::string("0") : LayerOfPiece(Fault.Pieces.front());
        Text += "\n  " + FormatText(OffenderAtFormat, Layer.c_str(), FormatText("%.3f", Fault.Position.X).c_str(),
                                    FormatText("%.3f", Fault.Position.Y).c_str());
    }
    if (Faults.size() > MaxNamedOffenders)
        Text += "\n  " + FormatText(MoreOffendersFormat, static_cast<int>(Faults.size() - MaxNamedOffenders));
    return Text;
}

TShapeReadOptions TCorelSelection::ReadOptions(double Tolerance) const {
    const int Unit = FDocument.Get("Unit").AsInteger();
    TShapeReadOptions Read;
    // Converting 1.0 once gives a plain factor for all coordinates, for example 10 for a document
    // in centimetres. This saves a host call per node, which ReadShapeInfo can afford for its few
    // values but an outline cannot.
    Read.ScaleToMM =
        FConnection.App().Call("ConvertUnits", {TVariant(1.0), TVariant(Unit), TVariant(UnitMillimetres)}).AsDouble();
    Read.Tolerance = Tolerance;
    Read.JoinTolerance = FJoinTolerance;
    Read.TakeFillRuleRegion = FTakeFillRuleRegion;
    return Read;
}

TCorelSelection::TShapeClass TCorelSelection::ClassifyShape(std::size_t I, double Scale, double Tolerance,
                                                            const TNestCancel& Cancel, std::vector<TShapeLeaf>& Leaves) {
    const TCorelShapeInfo& Info = FInfo.Shapes[I];
    const TVariant Shape = FRange.Get("Item", {TVariant(static_cast<int>(I) + 1)});
    // The caller's list is emptied first and stays empty for the results that need no elements:
    // shapes left out, and everything taken as filled under TShapeReading::Shapes. Their point
    // count in ImportParts is then zero at this stage.
    Leaves.clear();
    if (Info.ShapeType == ShapeTypeText) {
        ReadShapeLeaves(Shape, FConnection.App(), Scale, Tolerance, Cancel, 0, Leaves);
        return TShapeClass::Text;
    }
    if (Info.ShapeType != ShapeTypeGroup && !IsOutlineShapeType(Info.ShapeType)) return TShapeClass::LeftOut;
    // With this reading, groups and outlines are taken as filled parts whatever their fill says,
    // so there is no need to open them.
    if (FReading == TShapeReading::Shapes) return TShapeClass::Filled;
    // Telling the readings apart asks nothing of the cancel; reading does.
    ReadShapeLeaves(Shape, FConnection.App(), Scale, Tolerance, TNestCancel(), 0, Leaves);
    // Under TShapeReading::Lines the flag starts true, so a single outline is enough to make the
    // shape cut lines. Otherwise one unfilled outline decides for the whole shape: a group of two
    // filled curves and one unfilled curve is read as lines.
    bool AnyOutline = false, AnyOpen = FReading == TShapeReading::Lines;
    for (const TShapeLeaf& L : Leaves)
        if (IsOutlineShapeType(L.Type)) {
            AnyOutline = true;
            AnyOpen = AnyOpen || !L.Filled;
        }
    // A group without any element is passed on as Filled, where its empty region is then refused
    // with a message. A group of texts and pictures goes to the text pass, which places the texts
    // and counts the rest as left out.
    if (!AnyOutline) return Leaves.empty() ? TShapeClass::Filled : TShapeClass::Text;  // texts and pictures only
    return AnyOpen ? TShapeClass::Lines : TShapeClass::Filled;
}

// Works in stages: classify and read each shape, attach hole shapes, build parts from cut lines,
// assign texts, then shift each part to its own origin and multiply it by its copy count. Results
// stay in local variables until the end, so a refused import leaves the FParts, FDrawings and
// FSummary of the previous one untouched.
std::vector<TNestPart> TCorelSelection::ImportParts(double Tolerance, const TNestCancel& Cancel) {
    VerifySnapshot();
    const TVariant& App = FConnection.App();
    const TShapeReadOptions Read = ReadOptions(Tolerance);
    const double Scale = Read.ScaleToMM;

    const std::vector<std::int32_t> Copies = this->Copies();
    // Checked here as well as in SetCopies, because without an override the counts come straight
    // from the drawing.
    CheckJobCopies(Copies);
    const std::size_t N = FInfo.Shapes.size();
    TImportSummary Summary;

    // How each shape is read: a filled part, cut lines, a text that travels, or left out.
    std::vector<TShapeClass> Class(N, TShapeClass::LeftOut);
    std::vector<std::vector<TShapeLeaf>> Leaves(N);
    std::vector<TPolygonRegion> Regions(N);
    std::vector<bool> Linear(N, false);
    std::size_t PointsRead = 0;  // of FMaxImportPoints
    for (std::size_t I = 0; I < N; ++I) {
        if (Cancel && Cancel()) throw ENestCancelled(ImportCancelledMessage);
        const TCorelShapeInfo& Info = FInfo.Shapes[I];
        try {
            Class[I] = ClassifyShape(I, Scale, Tolerance, Cancel, Leaves[I]);
            // The outlines as classifying flattened them count at once: a drawing of too many points
            // is refused before any of them is validated or united.
            std::size_t LeafPoints = 0;
            for (const TShapeLeaf& L : Leaves[I])
                for (const TPolygonD& P : L.Paths) LeafPoints += P.Points.size();
            // Outlines of cut lines and filled shapes share one budget of points. Shapes classed
            // as Text are exempt, since no outline of theirs becomes part geometry.
            if (Class[I] != TShapeClass::Text && PointsRead + LeafPoints > FMaxImportPoints)
                throw EGeometryError(FormatText(ShapePointsFormat, FMaxImportPoints));
            if (Class[I] == TShapeClass::Filled) {
                const TVariant Shape = FRange.Get("Item", {TVariant(static_cast<int>(I) + 1)});
                TShapeReadReport Report;
                TShapeReadOptions Left = Read;
                // The shape may use only what earlier shapes left over, while the message names
                // the full limit. With a limit of 250000 and 240000 points read, 10000 remain.
                // PointsRead never passes the limit on this path, so the unsigned subtraction
                // cannot wrap.
                Left.MaxPoints = FMaxImportPoints - PointsRead;
                Left.MaxPointsNamed = FMaxImportPoints;
                Regions[I] = ReadShapeRegion(Shape, App, Left, Report, Cancel, 0);
                // For a filled shape the points of the actual reading are added and LeafPoints is
                // not, or the same outline would be charged twice.
                PointsRead += Report.Points;
                Linear[I] = Report.LinearContours;
                if (Report.Repairs > 0) ++Summary.ShapesRepaired;
                if (Report.FillRuleTaken) ++Summary.FillRuleShapes;
            } else if (Class[I] != TShapeClass::Text) {
                PointsRead += LeafPoints;
            }
        } catch (const std::exception& E) {
            // The position and id tell the user which shape to mend; the cause keeps its text only.
            throw ECorelError(FormatText(ShapeImportFormat, static_cast<int>(I) + 1, Info.StaticID, E.what()));
        }
        if (Class[I] == TShapeClass::Filled && !RegionBounds(Regions[I]).Valid) throw ECorelError(EmptyShapeGeometryMessage);
        if (Class[I] == TShapeClass::Filled) ++Summary.FilledShapes;
        if (Class[I] == TShapeClass::Lines) ++Summary.LineShapes;
        if (Class[I] == TShapeClass::LeftOut) ++Summary.OthersLeftOut;
    }

    // Shapes drawn over a part become its holes: the part's region gains their outlines, one at a
    // time, so that a hole that touches the part's edge or another hole is named.
    std::vector<std::vector<std::int32_t>> HoleShapes(N);
    std::vector<bool> IsHole(N, false);
    if (FHolesFromShapes) {
        std::vector<std::size_t> FilledIndex;
        std::vector<TPolygonRegion> FilledRegions;
        for (std::size_t I = 0; I < N; ++I)
            if (Class[I] == TShapeClass::Filled) {
                FilledIndex.push_back(I);
                FilledRegions.push_back(Regions[I]);
            }
        // The answer refers to positions in FilledRegions, not in the selection, and a negative
        // owner means the shape is no hole. For a selection of a text, a plate and a circle on the
        // plate, FilledIndex is {1, 2} and Owner is {-1, 0}, which makes shape 2 a hole of shape
        // 1.
        const std::vector<int> Owner = HoleShapeOwners(FilledRegions);
        for (std::size_t K = 0; K < FilledIndex.size(); ++K)
            if (Owner[K] >= 0) {
                HoleShapes[FilledIndex[static_cast<std::size_t>(Owner[K])]].push_back(static_cast<std::int32_t>(FilledIndex[K]));
                IsHole[FilledIndex[K]] = true;
            }
        for (std::size_t I = 0; I < N; ++I) {
            if (HoleShapes[I].empty()) continue;
            TPolygonArray Contours = RegionToPolygons(Regions[I]);
            for (const std::int32_t J : HoleShapes[I]) {
                const std::size_t H = static_cast<std::size_t>(J);
                // Only the outer contours of the hole shape, at depth 0, are cut into the part.
                // Openings inside the hole shape would otherwise come back as islands of material.
                for (const TPolygonContour& C : Regions[H].Contours)
                    if (C.Depth == 0) Contours.push_back(C.Polygon);
                try {
                    // Rebuilding after each added shape is what allows the message to name the one
                    // that does not fit. Contours keeps growing, so each hole is also checked
                    // against those before it.
                    Regions[I] = BuildRegion(Contours);
                } catch (const std::exception& E) {
                    throw ECorelError(FormatText(
                        ShapeImportFormat, J + 1, FInfo.Shapes[H].StaticID,
                        (FormatText(HoleShapeTouchesFormat, static_cast<int>(I) + 1) + E.what()).c_str()));
                }
                // A part counts as linear only while its own outline and all its hole shapes are
                // free of curves.
                Linear[I] = Linear[I] && Linear[H];
            }
        }
    }

    // Every part in page millimetres with what is drawn for it.
    struct TFoundPart {
        TPolygonRegion Region;
        std::int32_t SourceIndex = 0;
        std::int32_t ShapeID = 0;
        bool Linear = true;
        TPartDrawing Drawing;
    };
    std::vector<TFoundPart> Found;
    for (std::size_t I = 0; I < N; ++I) {
        // A hole shape is no part of its own; it is already cut out of its owner's region and is
        // copied along with it.
        if (Class[I] != TShapeClass::Filled || IsHole[I]) continue;
        TFoundPart P;
        P.Region = Regions[I];
        P.SourceIndex = static_cast<std::int32_t>(I);
        P.ShapeID = FInfo.Shapes[I].StaticID;
        P.Linear = Linear[I];
        // The part's own shape comes first, followed by its hole shapes. Every entry is a whole
        // selected shape, so a group keeps its texts and pictures without further work.
        P.Drawing.Copies.push_back(FRange.Get("Item", {TVariant(static_cast<int>(I) + 1)}));
        for (const std::int32_t H : HoleShapes[I]) P.Drawing.Copies.push_back(FRange.Get("Item", {TVariant(H + 1)}));
        Found.push_back(std::move(P));
    }

    // Cut lines: every sub-path of every shape read as lines is one piece of one linework.
    std::vector<TLinePiece> Pieces;
    std::vector<std::pair<std::size_t, std::size_t>> PieceLeaf;  // shape, leaf
    for (std::size_t I = 0; I < N; ++I) {
        if (Class[I] != TShapeClass::Lines) continue;
        for (std::size_t L = 0; L < Leaves[I].size(); ++L)
            for (const TPolygonD& Path : Leaves[I][L].Paths) {
                // Pieces and PieceLeaf grow together: a piece index reported by BuildLinework
                // leads through PieceLeaf back to the selected shape and the element it came from.
                // The second field tells whether the shape's layer holds marks.
                Pieces.push_back({Path, IsMarkLayer(FInfo.Shapes[I].LayerName)});
                PieceLeaf.push_back({I, L});
            }
    }
    if (!Pieces.empty()) {
        TLineworkOptions Options;
        Options.JoinTolerance = FJoinTolerance;
        Options.DefectSize = Tolerance;
        const TLineworkResult Lines = BuildLinework(Pieces, Options);
        // One fault refuses the whole import instead of dropping the affected part, and the
        // message lists the places to mend.
        if (!Lines.Faults.empty())
            throw ECorelError(LineworkFaultsMessage(Lines.Faults, [&](int Piece) {
                return FInfo.Shapes[PieceLeaf[static_cast<std::size_t>(Piece)].first].LayerName;
            }));
        Summary.Duplicates = static_cast<int>(Lines.Duplicates.size());
        Summary.ShapesRepaired += static_cast<int>(Lines.RepairedParts.size());
        // Counted by piece, not by shape: a curve with three loose sub-paths adds 3 to its layer.
        for (const int P : Lines.LeftOut)
            ++Summary.LinesLeftOut[FInfo.Shapes[PieceLeaf[static_cast<std::size_t>(P)].first].LayerName];

        // Which parts each piece belongs to, so that a drawn element that belongs to one part alone is
        // copied with it, and an element shared between parts (or reaching off them) is not.
        std::map<std::pair<std::size_t, std::size_t>, std::vector<int>> LeafPieces;
        // Turns PieceLeaf around, giving all the pieces of one element. A curve with several
        // sub-paths has several pieces, yet the host can copy it only as a whole.
        for (std::size_t P = 0; P < Pieces.size(); ++P) LeafPieces[PieceLeaf[P]].push_back(static_cast<int>(P));
        std::vector<bool> Dropped(Pieces.size(), false);
        for (const int D : Lines.Duplicates) Dropped[static_cast<std::size_t>(D)] = true;
        // An element can be copied with part K when every piece of it is K's own or a mark of K.
        auto LeafOf = [&](int K, const std::pair<std::size_t, std::size_t>& Leaf) {
            const TLineworkPart& LP = Lines.Parts[static_cast<std::size_t>(K)];
            for (const int P : LeafPieces[Leaf]) {
                // A duplicate belongs to no part, so it must not keep its element from being
                // copied.
                if (Dropped[static_cast<std::size_t>(P)]) continue;
                if (std::find(LP.OwnPieces.begin(), LP.OwnPieces.end(), P) == LP.OwnPieces.end() &&
                    std::find(LP.Marks.begin(), LP.Marks.end(), P) == LP.Marks.end())
                    return false;
            }
            return true;
        };
        for (std::size_t K = 0; K < Lines.Parts.size(); ++K) {
            const TLineworkPart& LP = Lines.Parts[K];
            const int PartIndex = static_cast<int>(K);
            TFoundPart P;
            P.Region = LP.Region;
            P.Drawing.Group = true;
            // The part's source is the element whose outline matches the part's box best.
            const TBoundsD PartBox = RegionBounds(LP.Region);
            auto Mismatch = [&](int Piece) {
                const TBoundsD B = PolygonBounds(Pieces[static_cast<std::size_t>(Piece)].Path);
                // Adds up how far the four box edges lie apart. For a part box from (0, 0) to
                // (100, 50), a piece reaching from (0, 0) to (100, 48) scores 2 and one that
                // matches exactly scores 0.
                return std::fabs(B.MinX - PartBox.MinX) + std::fabs(B.MinY - PartBox.MinY) +
                       std::fabs(B.MaxX - PartBox.MaxX) + std::fabs(B.MaxY - PartBox.MaxY);
            };
            // Boundary pieces are preferred. Marks serve only when the part lists no boundary, and
            // piece 0 stands in when there are neither. The comparison below is strict, so the
            // first of several equal candidates wins.
            const std::vector<int>& Candidates = !LP.Boundary.empty() ? LP.Boundary : LP.Marks;
            int LeadPiece = Candidates.empty() ? 0 : Candidates.front();
            for (const int Piece : Candidates)
                if (Mismatch(Piece) < Mismatch(LeadPiece)) LeadPiece = Piece;
            const auto Lead = PieceLeaf[static_cast<std::size_t>(LeadPiece)];
            // SourceIndex names the selected shape and supplies the name and copy count, while
            // ShapeID is the id of the element itself. For a line inside a group the two refer to
            // different shapes.
            P.SourceIndex = static_cast<std::int32_t>(Lead.first);
            const TShapeLeaf& LeadLeaf = Leaves[Lead.first][Lead.second];
            P.ShapeID = LeadLeaf.Shape.Get("StaticID").AsInteger();
            // Decides between copying the drawn elements and drawing the outline anew. Copying
            // works only if the part shares no piece, owns at least one, and each element behind
            // its own pieces belongs to it entirely. If two sub-paths of one curve form two
            // separate parts, copying the curve would bring the other part along, so both are
            // redrawn.
            bool Outline = LP.SharesPieces || LP.OwnPieces.empty();
            for (const int Piece : LP.Boundary) {
                const auto Leaf = PieceLeaf[static_cast<std::size_t>(Piece)];
                P.Linear = P.Linear && Leaves[Leaf.first][Leaf.second].Linear;
            }
            for (const int Piece : LP.OwnPieces) Outline = Outline || !LeafOf(PartIndex, PieceLeaf[static_cast<std::size_t>(Piece)]);
            std::vector<std::pair<std::size_t, std::size_t>> Copied;
            auto Copy = [&](const std::pair<std::size_t, std::size_t>& Leaf) {
                // Several pieces may come from the same element, which must be copied once only.
                // Elements that also reach into another part are passed over here.
                if (std::find(Copied.begin(), Copied.end(), Leaf) != Copied.end() || !LeafOf(PartIndex, Leaf)) return;
                Copied.push_back(Leaf);
                P.Drawing.Copies.push_back(Leaves[Leaf.first][Leaf.second].Shape);
            };
            if (Outline) {
                // Drawn anew as its contours, with the pen of the element its outline starts on.
                P.Linear = true;
                // DrawOutline joins these points with straight segments, which is why the part
                // counts as linear here even if its source had curves.
                for (const TPolygonContour& C : LP.Region.Contours) P.Drawing.Outline.push_back(C.Polygon);
                P.Drawing.StyleFrom = LeadLeaf.Shape;
                for (const int Piece : LP.Marks) Copy(PieceLeaf[static_cast<std::size_t>(Piece)]);
            } else {
                for (const int Piece : LP.OwnPieces) Copy(PieceLeaf[static_cast<std::size_t>(Piece)]);
                for (const int Piece : LP.Marks) Copy(PieceLeaf[static_cast<std::size_t>(Piece)]);
            }
            Found.push_back(std::move(P));
        }
        Summary.LineParts = static_cast<int>(Lines.Parts.size());
    }

    // Texts travel with the part they stand on (their box's centre), in its group; pictures and other
    // elements are left out.
    for (std::size_t I = 0; I < N; ++I)
        for (const TShapeLeaf& L : Leaves[I]) {
            // Texts inside a filled group need no place of their own, because the group is copied
            // whole. A group read as lines is taken apart into elements, so its texts have to be
            // assigned one by one.
            const bool TextLike = Class[I] == TShapeClass::Text || (Class[I] == TShapeClass::Lines && !IsOutlineShapeType(L.Type));
            if (!TextLike) continue;
            if (L.Type != ShapeTypeText) {
                ++Summary.OthersLeftOut;
                continue;
            }
            // The host knows a text's box only roughly (anchor and baseline are guessed): its centre
            // decides, else a corner of it.
            const TBoundsD& B = L.Box;
            // Tried in this order, the centre first. A corner matters only when the centre lies on
            // no part at all, so a text centred on one part never goes to a neighbour that one of
            // its corners touches.
            const TPointD Probes[] = {BoxCentre(B), {B.MinX, B.MinY}, {B.MinX, B.MaxY}, {B.MaxX, B.MinY}, {B.MaxX, B.MaxY}};
            bool Carried = false;
            for (const TPointD& Probe : Probes) {
                for (TFoundPart& P : Found)
                    if (RegionBounds(P.Region).Contains(Probe) && PointInRegion(Probe, P.Region) != plOutside) {
                        P.Drawing.Copies.push_back(L.Shape);
                        // Puts the part and its text in one group on export, even when the part
                        // itself is a single filled shape.
                        P.Drawing.Group = true;
                        Carried = true;
                        break;
                    }
                if (Carried) break;
            }
            if (Carried) ++Summary.TextsCarried;
            else ++Summary.TextsLeftOut[FInfo.Shapes[I].LayerName];
        }
    if (Found.empty()) throw ECorelError(NoPartsMessage);

    std::vector<TNestPart> Parts;
    std::vector<std::int32_t> PartCopies;
    std::vector<TPartDrawing> Drawings;
    for (TFoundPart& F : Found) {
        const TCorelShapeInfo& Info = FInfo.Shapes[static_cast<std::size_t>(F.SourceIndex)];
        TNestPart Part;
        const TBoundsD B = RegionBounds(F.Region);
        Part.SourceIndex = F.SourceIndex;
        Part.SourceShapeID = F.ShapeID;
        Part.Name = Info.Name;
        // The lower left corner of the box becomes the part's local origin and is remembered in
        // page millimetres. A part reaching from (30, 40) to (80, 60) is stored as 50 by 20
        // starting at (0, 0), with OriginMM (30, 40). ExportNest needs this point to turn and move
        // the copies.
        Part.OriginMM = TPointD{B.MinX, B.MinY};
        Part.Geometry = TransformRegion(F.Region, 0.0, TPointD{-B.MinX, -B.MinY});
        Part.LinearContours = F.Linear;
        Part.ContourTolerance = Tolerance;
        Parts.push_back(std::move(Part));
        // The count belongs to the selected shape, so when one shape yields several parts, each of
        // them is made that many times.
        PartCopies.push_back(Copies[static_cast<std::size_t>(F.SourceIndex)]);
        Drawings.push_back(std::move(F.Drawing));
    }
    // Each wanted copy is a part of its own that points back to its source shape.
    Parts = ExpandCopies(Parts, PartCopies);
    FPartDrawing.clear();
    // Maps each expanded part to its drawing, as copies share one entry in FDrawings. Counts of
    // {2, 1} give {0, 0, 1}. The order must be the one ExpandCopies produces, or a placement would
    // draw the wrong part.
    for (std::size_t K = 0; K < PartCopies.size(); ++K)
        for (std::int32_t C = 0; C < PartCopies[K]; ++C) FPartDrawing.push_back(static_cast<int>(K));
    FDrawings = std::move(Drawings);
    FParts = Parts;
    FSummary = Summary;
    // ExportNest repeats the import with this value; another tolerance would flatten curves into
    // different points and look like a changed source.
    FTolerance = Tolerance;
    return Parts;
}

// Reads the shapes one at a time as ImportParts does, but notes an error and goes on to the next
// shape, so the user can see all the failing ones together. It stores no parts and leaves the
// results of the last import alone. Faults that appear only between shapes, such as touching holes
// or open linework, are not looked for.
std::vector<TShapeImportFailure> TCorelSelection::ImportFailures(double Tolerance, const TNestCancel& Cancel) {
    std::vector<TShapeImportFailure> Failures;
    if (!HasSelection()) return Failures;
    const TVariant& App = FConnection.App();
    const TShapeReadOptions Read = ReadOptions(Tolerance);
    const double Scale = Read.ScaleToMM;
    // The import's points are counted as ImportParts counts them: the shape that crosses the limit is
    // the last one listed, and the shapes after it are not read.
    std::size_t PointsRead = 0;
    bool OverPoints = false;
    for (std::size_t I = 0; I < FInfo.Shapes.size() && !OverPoints; ++I) {
        if (Cancel && Cancel()) throw ENestCancelled(ImportCancelledMessage);
        const TCorelShapeInfo& Info = FInfo.Shapes[I];
        std::string Message;
        try {
            std::vector<TShapeLeaf> Leaves;
            const TShapeClass Class = ClassifyShape(I, Scale, Tolerance, Cancel, Leaves);
            std::size_t LeafPoints = 0;
            for (const TShapeLeaf& L : Leaves)
                for (const TPolygonD& P : L.Paths) LeafPoints += P.Points.size();
            if (Class != TShapeClass::Text && PointsRead + LeafPoints > FMaxImportPoints) {
                // Set before the throw: the handler below records the message as for any other
                // failure, and the loop condition then ends the reading.
                OverPoints = true;
                throw EGeometryError(FormatText(ShapePointsFormat, FMaxImportPoints));
            }
            if (Class == TShapeClass::Filled) {
                const TVariant Shape = FRange.Get("Item", {TVariant(static_cast<int>(I) + 1)});
                TShapeReadReport Report;
                TShapeReadOptions Left = Read;
                Left.MaxPoints = FMaxImportPoints - PointsRead;
                Left.MaxPointsNamed = FMaxImportPoints;
                try {
                    const TPolygonRegion Region = ReadShapeRegion(Shape, App, Left, Report, Cancel, 0);
                    if (!RegionBounds(Region).Valid) Message = EmptyShapeGeometryMessage;
                } catch (const EGeometryError&) {
                    // Report was filled before the exception, so its count tells whether the shape
                    // ran out of points or failed for another reason. Only the former ends the
                    // loop.
                    OverPoints = Report.Points > Left.MaxPoints;
                    throw;
                }
                PointsRead += Report.Points;
            } else if (Class != TShapeClass::Text) {
                PointsRead += LeafPoints;
            }
        } catch (const ENestCancelled&) {
            // A cancellation is the user's wish and not a fault of this shape, so it leaves the
            // method instead of being listed.
            throw;
        } catch (const std::exception& E) {
            Message = E.what();
        }
        if (!Message.empty())
            Failures.push_back(TShapeImportFailure{static_cast<int>(I) + 1, Info.StaticID, Info.Name, Info.LayerName, Message});
    }
    return Failures;
}

// Finds a free name on the snapshot's page. The plain base name is tried first, then _1, _2 and so
// on; if the base name and _1 are taken, the result ends in _2. The loop ends because the list of
// existing names is finite.
std::string TCorelSelection::NewLayerName() {
    const TVariant Layers = FPage.Get("Layers");
    const int Count = Layers.Get("Count").AsInteger();
    std::vector<std::string> Names;
    for (int I = 1; I <= Count; ++I) Names.push_back(Layers.Get("Item", {TVariant(I)}).Get("Name").AsString());
    for (int K = 0;; ++K) {
        std::string Name = CopyLayerBaseName;
        if (K > 0) Name += "_" + std::to_string(K);
        bool Taken = false;
        for (const std::string& Existing : Names)
            if (SameText(Existing, Name)) {
                Taken = true;
                break;
            }
        if (!Taken) return Name;
    }
}

// Copies the snapshot's shapes unchanged to a new layer, selects the copies and returns their
// number. The snapshot is verified before the command group opens, so a refusal at that point
// leaves nothing to undo.
int TCorelSelection::CopyToNewLayer(std::string& LayerName) {
    LayerName.clear();
    VerifySnapshot();
    LayerName = NewLayerName();

    FDocument.Call("BeginCommandGroup", {TVariant(CopyCommandCaption)});
    TVariant Layer;
    int Count = 0;
    try {
        Layer = FPage.Call("CreateLayer", {TVariant(LayerName)});
        const TVariant Copies = FRange.Call("CopyToLayer", {Layer});
        Count = Copies.Get("Count").AsInteger();
        // A differing number means that some shapes were not copied as asked. It is treated as a
        // failure, so the incomplete layer is removed below.
        if (Count != static_cast<int>(FInfo.Shapes.size())) throw ECorelError(CopyCountMessage);
        Copies.Call("CreateSelection");
    } catch (const std::exception& E) {
        std::string Message = E.what();
        // Layer is still empty if creating it was what failed, and then there is nothing to
        // delete. Otherwise the layer goes before the command group is closed, so that its removal
        // belongs to the same group as its creation.
        if (IsDispatch(Layer)) {
            try {
                Layer.Call("Delete");
            } catch (const std::exception& D) {
                Message += CopyCleanupFailedText;
                Message += D.what();
            }
        }
        EndCommandGroupQuietly(FDocument);
        throw ECorelError(Message);
    }
    FDocument.Call("EndCommandGroup");
    return Count;
}

// Draws all contours of a part as sub-paths of one curve, so holes stay with their outline in a
// single shape. The points are page millimetres, which puts the shape where the source lies;
// ExportNest then moves it exactly like a copied element.
TVariant TCorelSelection::DrawOutline(const TVariant& Layer, const TPartDrawing& Drawing, double UnitsPerMM) {
    const TVariant& App = FConnection.App();
    const TVariant Curve = InvokeMethod(App, "CreateCurve", {FDocument});
    for (const TPolygonD& C : Drawing.Outline) {
        // Fewer than three points enclose no area.
        if (C.Points.size() < 3) continue;
        const TVariant Sub = Curve.Call("CreateSubPath", {TVariant(C.Points[0].X * UnitsPerMM), TVariant(C.Points[0].Y * UnitsPerMM)});
        for (std::size_t K = 1; K < C.Points.size(); ++K)
            Sub.Call("AppendLineSegment", {TVariant(C.Points[K].X * UnitsPerMM), TVariant(C.Points[K].Y * UnitsPerMM)});
        // Closing adds the side from the last point back to the first, so that point is not
        // appended again.
        Sub.Put("Closed", TVariant(true));
    }
    const TVariant Shape = Layer.Call("CreateCurve", {Curve});
    Shape.Get("Fill").Call("ApplyNoFill");
    if (IsDispatch(Drawing.StyleFrom)) Shape.Get("Outline").Call("CopyAssign", {Drawing.StyleFrom.Get("Outline")});
    return Shape;
}

int TCorelSelection::ExportNest(const TNestResult& R, std::string& LayerName) {
    LayerName.clear();
    // A copy is needed because the ImportParts call below replaces FParts, and the comparison
    // would otherwise set the new parts against themselves.
    const std::vector<TNestPart> Parts = FParts;
    if (Parts.empty() || R.Placements.empty()) throw ECorelError(NothingToExportMessage);
    ValidateNestResult(Parts, R);

    // The sources must still have exactly the geometry that was nested; nothing is touched before.
    const std::vector<TNestPart> Current = ImportParts(FTolerance, TNestCancel());
    if (Current.size() != Parts.size()) throw ECorelError(SourceGeometryChangedMessage);
    for (std::size_t P = 0; P < Parts.size(); ++P) {
        const TNestPart& Old = Parts[P];
        const TNestPart& New = Current[P];
        // The origin has to be compared separately: the geometry is stored relative to it, so a
        // shape that was only moved would have identical contours.
        if (Old.SourceShapeID != New.SourceShapeID ||
            !Within(Old.OriginMM.X, New.OriginMM.X, SourceGeometryToleranceMM) ||
            !Within(Old.OriginMM.Y, New.OriginMM.Y, SourceGeometryToleranceMM) ||
            Old.Geometry.Contours.size() != New.Geometry.Contours.size())
            throw ECorelError(SourceGeometryChangedMessage);
        for (std::size_t C = 0; C < Old.Geometry.Contours.size(); ++C) {
            const std::vector<TPointD>& A = Old.Geometry.Contours[C].Polygon.Points;
            const std::vector<TPointD>& B = New.Geometry.Contours[C].Polygon.Points;
            if (A.size() != B.size()) throw ECorelError(SourceContourChangedMessage);
            // Points are compared in order, so the same outline starting at another node is
            // refused too. The negated form also refuses a distance that is NaN.
            for (std::size_t K = 0; K < A.size(); ++K)
                if (!(PointDistance(A[K], B[K]) <= SourceGeometryToleranceMM))
                    throw ECorelError(SourceCurveChangedMessage);
        }
    }

    const TVariant& App = FConnection.App();
    const int Unit = FDocument.Get("Unit").AsInteger();
    // The opposite direction of ReadOptions: document units per millimetre, for example 0.1 for a
    // document in centimetres. All millimetre values below are multiplied by it before they reach
    // the host.
    const double S = App.Call("ConvertUnits", {TVariant(1.0), TVariant(UnitMillimetres), TVariant(Unit)}).AsDouble();
    double RightEdge = FPage.Get("RightX").AsDouble();
    // The page edge is only the starting value. With this option every layer is searched for the
    // shape reaching furthest right, so the sheets are placed beyond drawings that extend past the
    // page.
    if (FResultBesideDrawing) {
        const TVariant Layers = FPage.Get("Layers");
        const int LayerCount = Layers.Get("Count").AsInteger();
        for (int L = 1; L <= LayerCount; ++L) {
            const TVariant Shapes = Layers.Get("Item", {TVariant(L)}).Get("Shapes");
            const int Count = Shapes.Get("Count").AsInteger();
            for (int I = 1; I <= Count; ++I)
                RightEdge = std::max(RightEdge, Shapes.Get("Item", {TVariant(I)}).Get("RightX").AsDouble());
        }
    }
    const double OriginX = RightEdge + SheetFrameGapMM * S;
    const double BaseY = FPage.Get("BottomY").AsDouble();

    LayerName = ResultLayerPrefix + LocalTimeStamp();

    FDocument.Call("BeginCommandGroup", {TVariant(ExportCommandCaption)});
    TVariant Layer;
    int Count = 0;
    try {
        Layer = FPage.Call("CreateLayer", {TVariant(LayerName)});

        const double SheetW = R.Settings.SheetWidth * S;
        const double SheetH = R.Settings.SheetHeight * S;
        // Distance from one sheet's left edge to the next. For sheets 1000 wide and a gap of 50,
        // the frames begin at 0, 1050 and 2100 from OriginX, all on the page's bottom edge.
        const double Pitch = SheetW + SheetFrameGapMM * S;
        for (int K = 0; K < R.SheetCount; ++K) {
            const TVariant Rect = InvokeMethod(Layer, "CreateRectangle2",
                                               {TVariant(OriginX + K * Pitch), TVariant(BaseY), TVariant(SheetW),
                                                TVariant(SheetH), TVariant(0), TVariant(0), TVariant(0), TVariant(0)});
            Rect.Put("Name", TVariant(SheetFramePrefix + std::to_string(K + 1)));
            Rect.Get("Fill").Call("ApplyNoFill");
        }

        const TVariant Copies = InvokeMethod(App, "CreateShapeRange");
        const double PositionToleranceDocUnits = ExportPositionToleranceMM * S;
        for (const TNestPlacement& Placement : R.Placements) {
            const TNestPart& Part = Parts[static_cast<std::size_t>(Placement.PartIndex)];
            // What is drawn for the part (its shape, the shapes drawn as its holes, its texts, or its
            // outline drawn anew), all under the same motion.
            const TPartDrawing& Drawing = FDrawings[static_cast<std::size_t>(FPartDrawing[static_cast<std::size_t>(Placement.PartIndex)])];
            std::vector<TVariant> Made;
            for (const TVariant& Source : Drawing.Copies) Made.push_back(Source.Call("CopyToLayer", {Layer}));
            if (!Drawing.Outline.empty()) Made.push_back(DrawOutline(Layer, Drawing, S));
            // All elements of a part turn about the same point and move by the same distance,
            // which keeps holes, marks and texts in place relative to the outline.
            for (const TVariant& Copy : Made) {
                // Turning about the point that became the part's local origin, then moving the box by
                // the same amount as the origin, puts every point q of the part at
                // R(Angle) q + Translation.
                InvokeMethod(Copy, "RotateEx",
                             {TVariant(Placement.Angle), TVariant(Part.OriginMM.X * S), TVariant(Part.OriginMM.Y * S)});
                // With S = 1, OriginX 300, Pitch 1050, sheet index 1, Translation.X 20 and
                // OriginMM.X 30, DX is 300 + 1050 - 10 = 1340. The turning point at x = 30 lands
                // on 1370, which is 20 from the left edge of the second sheet at 1350.
                const double DX =
                    OriginX + Placement.SheetIndex * Pitch + (Placement.Translation.X - Part.OriginMM.X) * S;
                const double DY = BaseY + (Placement.Translation.Y - Part.OriginMM.Y) * S;
                // The box is read after the rotation, because turning changes its lower left
                // corner. Adding the shift to the older corner would misplace any part with an
                // angle.
                const double TX = Copy.Get("LeftX").AsDouble() + DX;
                const double TY = Copy.Get("BottomY").AsDouble() + DY;
                InvokeMethod(Copy, "SetPositionEx", {TVariant(ReferenceBottomLeft), TVariant(TX), TVariant(TY)});
                // The position is read back, since a call that returns without an error does not
                // prove that the shape moved. A deviation beyond the tolerance, or a NaN, aborts
                // the export.
                const double LX = Copy.Get("LeftX").AsDouble();
                const double LY = Copy.Get("BottomY").AsDouble();
                if (!(std::fabs(LX - TX) <= PositionToleranceDocUnits) ||
                    !(std::fabs(LY - TY) <= PositionToleranceDocUnits))
                    throw ECorelError(FormatText(PositionNotAppliedFormat, TX, TY, LX, LY));
                if (!Drawing.Group) Copies.Call("Add", {Copy});
                // Counts single elements and not placements: a part made of an outline and two
                // marks adds 3.
                ++Count;
            }
            // A part read from cut lines is several elements: one group per placed copy keeps them
            // together.
            if (Drawing.Group) {
                const TVariant Members = InvokeMethod(App, "CreateShapeRange");
                for (const TVariant& Copy : Made) Members.Call("Add", {Copy});
                // A lone element is added as it is; several are grouped first, so that the final
                // selection holds one entry per placed part.
                Copies.Call("Add", {Made.size() > 1 ? Members.Call("Group") : Made.front()});
            }
        }
        Copies.Call("CreateSelection");
    } catch (const std::exception& E) {
        bool CleanupFailed = false;
        std::string CleanupMessage;
        // Deleting the layer takes the frames and all copies made so far with it. A failure of the
        // deletion is only noted, so the command group is still closed afterwards.
        if (IsDispatch(Layer)) {
            try {
                Layer.Call("Delete");
            } catch (const std::exception& D) {
                CleanupFailed = true;
                CleanupMessage = D.what();
            }
        }
        EndCommandGroupQuietly(FDocument);
        // When the layer could not be removed, the user has to learn of both problems, so the
        // texts are joined in an ECorelError. Otherwise the original exception continues with its
        // own type.
        if (CleanupFailed) throw ECorelError(std::string(E.what()) + ExportCleanupFailedText + CleanupMessage);
        throw;
    }
    FDocument.Call("EndCommandGroup");
    return Count;
}

}  // namespace tess
