#include "corel/uCorelSelection.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "corel/uCorelGeometry.h"
#include "corel/uPartQuantities.h"
#include "geometry/uHoleShapes.h"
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
    try {
        return Body();
    } catch (const EComError& E) {
        throw E.WithLabel(Label);
    }
}

bool Within(double A, double B, double Tolerance) { return std::fabs(A - B) <= Tolerance; }

// Local time as yyyymmdd_hhnnss_zzz.
std::string LocalTimeStamp() {
    const auto Now = std::chrono::system_clock::now();
    const std::time_t Seconds = std::chrono::system_clock::to_time_t(Now);
    const auto Millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(Now.time_since_epoch()).count() % 1000;
    std::tm Local{};
    localtime_r(&Seconds, &Local);
    char Buffer[96];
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

void TCorelSelection::Clear() {
    FRange = TVariant();
    FPage = TVariant();
    FDocument = TVariant();
    FInfo = TCorelSelectionInfo();
    FParts.clear();
    FCopies.clear();
    FHoleShapes.clear();
}

void TCorelSelection::SetCopies(std::vector<std::int32_t> Copies) {
    if (!Copies.empty()) {
        if (Copies.size() != FInfo.Shapes.size())
            throw EQuantityError("Adet listesi seçimle eşleşmiyor (" + std::to_string(Copies.size()) + " adet, " +
                                 std::to_string(FInfo.Shapes.size()) + " nesne). Seçimi yeniden okuyun.");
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

bool TCorelSelection::HasSelection() const { return IsDispatch(FRange) && !FInfo.Shapes.empty(); }

TCorelShapeInfo TCorelSelection::ReadShapeInfo(const TVariant& Shape, const TVariant& Document) {
    const TVariant& App = FConnection.App();
    TCorelShapeInfo Info;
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
        FRange = Step("Application.CreateShapeRange()", [&] { return InvokeMethod(App, "CreateShapeRange"); });
        FInfo.DocumentName = Step("Document.Name", [&] { return FDocument.Get("Name").AsString(); });
        FInfo.PageName = Step("Page.Name", [&] { return FPage.Get("Name").AsString(); });
        FInfo.PageIndex = Step("Page.Index", [&] { return FPage.Get("Index").AsInteger(); });
        std::vector<TCorelShapeInfo> Shapes(static_cast<std::size_t>(N));
        for (int I = 1; I <= N; ++I) {
            const TVariant Shape =
                Step(FormatText("ShapeRange.Item[%d]", I), [&] { return Selected.Get("Item", {TVariant(I)}); });
            Step(FormatText("Nesne %d / Shape.Page", I), [&] {
                if (Shape.Get("Page").Get("Index").AsInteger() != FPage.Get("Index").AsInteger())
                    throw ECorelError(OtherPageSelectionMessage);
            });
            Shapes[static_cast<std::size_t>(I - 1)] =
                Step(FormatText("Nesne %d özellikleri", I), [&] { return ReadShapeInfo(Shape, FDocument); });
            const auto Data = Step(FormatText("Nesne %d / Shape.ObjectData", I), [&] { return ReadObjectData(Shape); });
            ApplyShapeObjectData(Shapes[static_cast<std::size_t>(I - 1)], Data, I);
            Step(FormatText("ShapeRange.Add (nesne %d)", I), [&] { FRange.Call("Add", {Shape}); });
        }
        FInfo.Shapes = std::move(Shapes);
    } catch (...) {
        Clear();
        throw;
    }
    return FInfo;
}

void TCorelSelection::VerifySnapshot() {
    if (!HasSelection()) throw ECorelError(NoSnapshotMessage);
    const TVariant Current = FConnection.ActiveDocument();
    if (Current.Get("Index").AsInteger() != FDocument.Get("Index").AsInteger() ||
        Current.Get("FullFileName").AsString() != FDocument.Get("FullFileName").AsString() ||
        Current.Get("Name").AsString() != FDocument.Get("Name").AsString())
        throw ECorelError(DocumentChangedMessage);
    const int PageIndex = FPage.Get("Index").AsInteger();
    if (Current.Get("ActivePage").Get("Index").AsInteger() != PageIndex) throw ECorelError(PageChangedMessage);

    for (std::size_t K = 0; K < FInfo.Shapes.size(); ++K) {
        const TCorelShapeInfo& Info = FInfo.Shapes[K];
        const TVariant Found =
            FPage.Call("FindShape", {TVariant(""), TVariant(0), TVariant(Info.StaticID), TVariant(true)});
        if (!IsDispatch(Found)) throw ECorelError(FormatText(ShapeDeletedFormat, Info.StaticID));
        const TVariant Item = FRange.Get("Item", {TVariant(static_cast<int>(K) + 1)});
        if (Found.Get("StaticID").AsInteger() != Item.Get("StaticID").AsInteger() ||
            Item.Get("Page").Get("Index").AsInteger() != PageIndex)
            throw ECorelError(ShapeReplacedMessage);
        const TCorelShapeInfo Now = ReadShapeInfo(Found, FDocument);
        const bool Same = Now.ShapeType == Info.ShapeType && Now.Name == Info.Name && Now.LayerName == Info.LayerName &&
                          Within(Now.LeftMM, Info.LeftMM, SnapshotPropertyToleranceMMOrDeg) &&
                          Within(Now.BottomMM, Info.BottomMM, SnapshotPropertyToleranceMMOrDeg) &&
                          Within(Now.WidthMM, Info.WidthMM, SnapshotPropertyToleranceMMOrDeg) &&
                          Within(Now.HeightMM, Info.HeightMM, SnapshotPropertyToleranceMMOrDeg) &&
                          Within(Now.Rotation, Info.Rotation, SnapshotPropertyToleranceMMOrDeg);
        if (!Same) throw ECorelError(ShapePropertiesChangedMessage);
    }
}

std::vector<TNestPart> TCorelSelection::ImportParts(double Tolerance, const TNestCancel& Cancel) {
    VerifySnapshot();
    const TVariant& App = FConnection.App();
    const int Unit = FDocument.Get("Unit").AsInteger();
    const double Scale =
        App.Call("ConvertUnits", {TVariant(1.0), TVariant(Unit), TVariant(UnitMillimetres)}).AsDouble();

    const std::vector<std::int32_t> Copies = this->Copies();
    CheckJobCopies(Copies);
    const std::size_t N = FInfo.Shapes.size();
    std::vector<TPolygonRegion> Regions(N);
    std::vector<bool> Linear(N, false);
    for (std::size_t I = 0; I < N; ++I) {
        if (Cancel && Cancel()) throw ENestCancelled(ImportCancelledMessage);
        const TCorelShapeInfo& Info = FInfo.Shapes[I];
        try {
            const TVariant Shape = FRange.Get("Item", {TVariant(static_cast<int>(I) + 1)});
            bool L = false;
            Regions[I] = ReadShapeRegion(Shape, App, Scale, Tolerance, L, Cancel, 0);
            Linear[I] = L;
        } catch (const std::exception& E) {
            // The position and id tell the user which shape to mend; the cause keeps its text only.
            throw ECorelError(FormatText(ShapeImportFormat, static_cast<int>(I) + 1, Info.StaticID, E.what()));
        }
        if (!RegionBounds(Regions[I]).Valid) throw ECorelError(EmptyShapeGeometryMessage);
    }

    // Shapes drawn over a part become its holes: the part's region gains their outlines, one at a
    // time, so that a hole that touches the part's edge or another hole is named.
    std::vector<std::vector<std::int32_t>> HoleShapes(N);
    std::vector<bool> IsHole(N, false);
    if (FHolesFromShapes) {
        const std::vector<int> Owner = HoleShapeOwners(Regions);
        for (std::size_t J = 0; J < N; ++J)
            if (Owner[J] >= 0) {
                HoleShapes[static_cast<std::size_t>(Owner[J])].push_back(static_cast<std::int32_t>(J));
                IsHole[J] = true;
            }
        for (std::size_t I = 0; I < N; ++I) {
            if (HoleShapes[I].empty()) continue;
            TPolygonArray Contours = RegionToPolygons(Regions[I]);
            for (const std::int32_t J : HoleShapes[I]) {
                const std::size_t H = static_cast<std::size_t>(J);
                for (const TPolygonContour& C : Regions[H].Contours)
                    if (C.Depth == 0) Contours.push_back(C.Polygon);
                try {
                    Regions[I] = BuildRegion(Contours);
                } catch (const std::exception& E) {
                    throw ECorelError(FormatText(
                        ShapeImportFormat, J + 1, FInfo.Shapes[H].StaticID,
                        (FormatText(HoleShapeTouchesFormat, static_cast<int>(I) + 1) + E.what()).c_str()));
                }
                Linear[I] = Linear[I] && Linear[H];
            }
        }
    }

    std::vector<TNestPart> Parts;
    std::vector<std::int32_t> PartCopies;
    for (std::size_t I = 0; I < N; ++I) {
        if (IsHole[I]) continue;
        const TCorelShapeInfo& Info = FInfo.Shapes[I];
        TNestPart Part;
        const TBoundsD B = RegionBounds(Regions[I]);
        Part.SourceIndex = static_cast<std::int32_t>(I);
        Part.SourceShapeID = Info.StaticID;
        Part.Name = Info.Name;
        Part.OriginMM = TPointD{B.MinX, B.MinY};
        Part.Geometry = TransformRegion(Regions[I], 0.0, TPointD{-B.MinX, -B.MinY});
        Part.LinearContours = Linear[I];
        Part.ContourTolerance = Tolerance;
        Parts.push_back(std::move(Part));
        PartCopies.push_back(Copies[I]);
    }
    // Each wanted copy is a part of its own that points back to its source shape.
    Parts = ExpandCopies(Parts, PartCopies);
    FParts = Parts;
    FHoleShapes = std::move(HoleShapes);
    FTolerance = Tolerance;
    return Parts;
}

std::vector<TShapeImportFailure> TCorelSelection::ImportFailures(double Tolerance, const TNestCancel& Cancel) {
    std::vector<TShapeImportFailure> Failures;
    if (!HasSelection()) return Failures;
    const TVariant& App = FConnection.App();
    const int Unit = FDocument.Get("Unit").AsInteger();
    const double Scale =
        App.Call("ConvertUnits", {TVariant(1.0), TVariant(Unit), TVariant(UnitMillimetres)}).AsDouble();
    for (std::size_t I = 0; I < FInfo.Shapes.size(); ++I) {
        if (Cancel && Cancel()) throw ENestCancelled(ImportCancelledMessage);
        const TCorelShapeInfo& Info = FInfo.Shapes[I];
        std::string Message;
        try {
            const TVariant Shape = FRange.Get("Item", {TVariant(static_cast<int>(I) + 1)});
            bool Linear = false;
            const TPolygonRegion Region = ReadShapeRegion(Shape, App, Scale, Tolerance, Linear, Cancel, 0);
            if (!RegionBounds(Region).Valid) Message = EmptyShapeGeometryMessage;
        } catch (const ENestCancelled&) {
            throw;
        } catch (const std::exception& E) {
            Message = E.what();
        }
        if (!Message.empty())
            Failures.push_back(TShapeImportFailure{static_cast<int>(I) + 1, Info.StaticID, Info.Name, Info.LayerName, Message});
    }
    return Failures;
}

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
        if (Count != static_cast<int>(FInfo.Shapes.size())) throw ECorelError(CopyCountMessage);
        Copies.Call("CreateSelection");
    } catch (const std::exception& E) {
        std::string Message = E.what();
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

int TCorelSelection::ExportNest(const TNestResult& R, std::string& LayerName) {
    LayerName.clear();
    const std::vector<TNestPart> Parts = FParts;
    if (Parts.empty() || R.Placements.empty()) throw ECorelError(NothingToExportMessage);
    ValidateNestResult(Parts, R);

    // The sources must still have exactly the geometry that was nested; nothing is touched before.
    const std::vector<TNestPart> Current = ImportParts(FTolerance, TNestCancel());
    if (Current.size() != Parts.size()) throw ECorelError(SourceGeometryChangedMessage);
    for (std::size_t P = 0; P < Parts.size(); ++P) {
        const TNestPart& Old = Parts[P];
        const TNestPart& New = Current[P];
        if (Old.SourceShapeID != New.SourceShapeID ||
            !Within(Old.OriginMM.X, New.OriginMM.X, SourceGeometryToleranceMM) ||
            !Within(Old.OriginMM.Y, New.OriginMM.Y, SourceGeometryToleranceMM) ||
            Old.Geometry.Contours.size() != New.Geometry.Contours.size())
            throw ECorelError(SourceGeometryChangedMessage);
        for (std::size_t C = 0; C < Old.Geometry.Contours.size(); ++C) {
            const std::vector<TPointD>& A = Old.Geometry.Contours[C].Polygon.Points;
            const std::vector<TPointD>& B = New.Geometry.Contours[C].Polygon.Points;
            if (A.size() != B.size()) throw ECorelError(SourceContourChangedMessage);
            for (std::size_t K = 0; K < A.size(); ++K)
                if (!(PointDistance(A[K], B[K]) <= SourceGeometryToleranceMM))
                    throw ECorelError(SourceCurveChangedMessage);
        }
    }

    const TVariant& App = FConnection.App();
    const int Unit = FDocument.Get("Unit").AsInteger();
    const double S = App.Call("ConvertUnits", {TVariant(1.0), TVariant(UnitMillimetres), TVariant(Unit)}).AsDouble();
    double RightEdge = FPage.Get("RightX").AsDouble();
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
            // The part's own shape, then the shapes drawn as its holes, all under the same motion.
            std::vector<std::int32_t> Sources{Part.SourceIndex};
            const std::size_t Own = static_cast<std::size_t>(Part.SourceIndex);
            if (Own < FHoleShapes.size()) Sources.insert(Sources.end(), FHoleShapes[Own].begin(), FHoleShapes[Own].end());
            for (const std::int32_t SourceIndex : Sources) {
                const TVariant Source = FRange.Get("Item", {TVariant(SourceIndex + 1)});
                const TVariant Copy = Source.Call("CopyToLayer", {Layer});
                // Turning about the point that became the part's local origin, then moving the box by
                // the same amount as the origin, puts every point q of the part at
                // R(Angle) q + Translation.
                InvokeMethod(Copy, "RotateEx",
                             {TVariant(Placement.Angle), TVariant(Part.OriginMM.X * S), TVariant(Part.OriginMM.Y * S)});
                const double DX =
                    OriginX + Placement.SheetIndex * Pitch + (Placement.Translation.X - Part.OriginMM.X) * S;
                const double DY = BaseY + (Placement.Translation.Y - Part.OriginMM.Y) * S;
                const double TX = Copy.Get("LeftX").AsDouble() + DX;
                const double TY = Copy.Get("BottomY").AsDouble() + DY;
                InvokeMethod(Copy, "SetPositionEx", {TVariant(ReferenceBottomLeft), TVariant(TX), TVariant(TY)});
                const double LX = Copy.Get("LeftX").AsDouble();
                const double LY = Copy.Get("BottomY").AsDouble();
                if (!(std::fabs(LX - TX) <= PositionToleranceDocUnits) ||
                    !(std::fabs(LY - TY) <= PositionToleranceDocUnits))
                    throw ECorelError(FormatText(PositionNotAppliedFormat, TX, TY, LX, LY));
                Copies.Call("Add", {Copy});
                ++Count;
            }
        }
        Copies.Call("CreateSelection");
    } catch (const std::exception& E) {
        bool CleanupFailed = false;
        std::string CleanupMessage;
        if (IsDispatch(Layer)) {
            try {
                Layer.Call("Delete");
            } catch (const std::exception& D) {
                CleanupFailed = true;
                CleanupMessage = D.what();
            }
        }
        EndCommandGroupQuietly(FDocument);
        if (CleanupFailed) throw ECorelError(std::string(E.what()) + ExportCleanupFailedText + CleanupMessage);
        throw;
    }
    FDocument.Call("EndCommandGroup");
    return Count;
}

}  // namespace tess
