/*
 * Turns a DXF drawing into nested sheets and writes them back as DXF or SVG. BuildDxfParts
 * flattens the entities to millimetres, has BuildLinework join them into parts, and keeps for each
 * part the entity indices and outlines needed to draw it again. RunDxfNest multiplies the parts by
 * their quantities, runs CalculateNest, and hands parts and placements to BuildDxfResult, which
 * moves the source entities rather than the flattened points. Parts are calculated in millimetres
 * but written in drawing units, so UnitMM links both ends. Output paths are checked before the
 * calculation and again before the files are opened.
 */
#include "headless/uDxfNest.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>

#include "corel/uCorelSelection.h"
#include "corel/uCorelTexts.h"
#include "corel/uCorelWorker.h"
#include "corel/uNestReportJob.h"
#include "corel/uPartQuantities.h"
#include "geometry/uLinework.h"
#include "geometry/uPolygon.h"
#include "geometry/uPolygonValidation.h"
#include "geometry/uTolerances.h"
#include "nesting/uNestEngine.h"
#include "platform/dxfgeometry.h"
#include "platform/dxfsvg.h"
#include "platform/dxftexts.h"
#include "support/uFileWrite.h"
#include "support/uText.h"

namespace tess {

namespace {

namespace fs = std::filesystem;

// Entities named in one refusal.
constexpr std::size_t MaxNamedEntities = 6;

// Six significant digits, without trailing zeros: 12.5 stays 12.5, while 1234567 becomes
// 1.23457e+06. Good for messages, too coarse for coordinates that are written to a file.
std::string Num(double V) {
    char B[64];
    std::snprintf(B, sizeof B, "%.6g", V);
    return B;
}

// Entities holds indices into D.Entities, so D must be the drawing they were taken from. Each
// description starts with its own line break, which lets the caller append the result straight
// after a headline. With eight entities, six are described and the last line counts the other two.
std::string NameEntities(const TDxfDrawing& D, const std::vector<int>& Entities) {
    std::string T;
    for (std::size_t I = 0; I < Entities.size() && I < MaxNamedEntities; ++I)
        T += "\n  " + DxfEntityDescription(D.Entities[static_cast<std::size_t>(Entities[I])]);
    if (Entities.size() > MaxNamedEntities)
        T += "\n" + FormatText(MoreShapesFormat, static_cast<int>(Entities.size() - MaxNamedEntities));
    return T;
}

// Finds a layer name for the sheet frames that the drawing does not use yet. Names are compared in
// lower case, and the entities are searched as well as the layer table because an entity can name
// a layer the table lacks. If the plain name is taken, _1, _2 and so on are tried; the set of used
// names is finite, so the loop ends.
std::string FrameLayer(const TDxfDrawing& D) {
    std::set<std::string> Used;
    for (const TDxfLayer& L : D.Layers) Used.insert(LowerAscii(L.Name));
    for (const TDxfEntity& E : D.Entities) Used.insert(LowerAscii(E.Layer));
    std::string Name = DxfFrameLayerName;
    for (int I = 1; Used.count(LowerAscii(Name)); ++I) Name = std::string(DxfFrameLayerName) + "_" + std::to_string(I);
    return Name;
}

// A closed rectangle with its corners counter-clockwise from (X0, Y0), in whatever unit the
// caller's drawing uses. The result builders also call it with zero size to get a ready closed
// polyline on a layer, then replace the vertices.
TDxfEntity FrameEntity(const std::string& Layer, double X0, double Y0, double W, double H) {
    TDxfEntity F;
    F.Kind = dkPolyline;
    F.TypeName = "LWPOLYLINE";
    F.Layer = Layer;
    F.Closed = true;
    F.Vertices = {{{X0, Y0}, 0}, {{X0 + W, Y0}, 0}, {{X0 + W, Y0 + H}, 0}, {{X0, Y0 + H}, 0}};
    return F;
}

// Index counts sources, not the parts list after copies were added, so callers pass a SourceIndex.
// A part without a block name is numbered from one: index 0 is shown as part 1. The position is in
// drawing units, so it can be looked up in the drawing.
std::string PartLabel(const TDxfParts& P, int Index) {
    const TDxfPartSource& S = P.Sources[static_cast<std::size_t>(Index)];
    std::string T = S.Block.empty() ? FormatText(DxfPartNumberFormat, Index + 1) : "\"" + S.Block + "\"";
    T += FormatText(DxfPartPlaceFormat, S.Layer.c_str(), Num(S.Position.X).c_str(), Num(S.Position.Y).c_str());
    return T;
}

// Refuses a path that cannot become an output file. The file system calls take an error code, so a
// path that does not exist yet is no exception here.
void CheckTarget(const std::string& Path) {
    std::error_code Ec;
    if (fs::is_directory(Path, Ec)) throw EHeadlessNestError(FormatText(OutputIsFolderFormat, Path.c_str()));
    // A bare name such as out.dxf has an empty parent path; making it absolute first gives the
    // current folder, which can then be tested. If that conversion fails, the folder test is
    // skipped and ResolveWriteTarget is left to decide.
    const fs::path Parent = fs::absolute(Path, Ec).parent_path();
    if (!Ec && !fs::is_directory(Parent, Ec)) throw EHeadlessNestError(FormatText(OutputFolderMissingFormat, Parent.string().c_str()));
    try {
        // Called for its exception alone; the result is dropped. The catch turns a write error
        // into the error type the other refusals here use.
        ResolveWriteTarget(Path);
    } catch (const EFileWriteError& E) {
        throw EHeadlessNestError(E.what());
    }
}

}  // namespace

// Index is zero-based and the file number starts at one: out/plan.dxf with index 0 gives
// out/plan-1.dxf. Only the last extension is split off, so a.b.dxf becomes a.b-1.dxf.
std::string PerSheetPath(const std::string& OutputPath, int Index) {
    const fs::path P(OutputPath);
    const std::string Stem = P.stem().string();
    const std::string Ext = P.extension().string();
    return (P.parent_path() / (Stem + "-" + std::to_string(Index + 1) + Ext)).string();
}

// Collects the usable entities as pieces and texts, lets BuildLinework form parts from the pieces,
// then records for each part its geometry in Parts and its drawing data in Sources. Both lists
// grow together, so here index PI means the same part in each. An empty LayerName takes every
// layer. Throws when nothing usable is found, when a coordinate is out of range or when the
// linework has faults.
TDxfParts BuildDxfParts(const TDxfDrawing& Drawing, double FlattenToleranceMM, double JoinToleranceMM,
                        const std::string& LayerName, std::size_t MaxPoints) {
    TDxfParts R;
    R.Drawing = Drawing;
    R.UnitMM = DxfUnitToMM(Drawing.InsUnits);
    // Millimetres per drawing unit. Coordinates are multiplied by K on the way in and divided on
    // the way out; in an inch drawing, K = 25.4, a tolerance of 0.1 mm becomes about 0.0039 units.
    const double K = R.UnitMM;
    // Refers to the copy inside R, so the entity indices stored in R belong to the drawing that is
    // returned with them.
    const TDxfDrawing& D = R.Drawing;

    // Every entity as points in millimetres.
    std::vector<int> PieceEntity;
    // Runs parallel to PieceEntity, and the two must be extended together. Texts and entities of
    // other layers get no piece, so piece and entity numbers drift apart: for line, text, line the
    // pieces 0 and 1 are entities 0 and 2.
    std::vector<TLinePiece> Pieces;
    std::vector<int> Texts;  // they have no outline; where they stand decides their part
    std::set<std::string> LayerNames;
    TDxfPointBudget Budget(MaxPoints);  // one allowance of flattened points for the whole drawing
    for (std::size_t I = 0; I < D.Entities.size(); ++I) {
        const TDxfEntity& E = D.Entities[I];
        // Recorded before the layer filter, so that the refusal for an empty layer can list the
        // layers that do hold entities.
        LayerNames.insert(E.Layer);
        // The comparison is exact, including case. RunDxfNest counts the entities of the layer
        // with the same test, so both must change together.
        if (!LayerName.empty() && E.Layer != LayerName) continue;
        ++R.EntitiesRead;
        if (E.Kind == dkText) {
            Texts.push_back(static_cast<int>(I));
            continue;
        }
        // Flattening works in drawing units, hence the tolerance divided by K; the points are
        // scaled to millimetres afterwards.
        TPolygonD P = FlattenDxfEntity(E, FlattenToleranceMM / K, &Budget);
        for (TPointD& Q : P.Points) {
            Q.X *= K;
            Q.Y *= K;
            // The finite test is needed beside the range test: NaN compares false with any limit
            // and would pass the latter.
            if (!std::isfinite(Q.X) || !std::isfinite(Q.Y) || std::fabs(Q.X) > MaxCoordinateMM ||
                std::fabs(Q.Y) > MaxCoordinateMM)
                throw EDxfError(DxfEntityDescription(E) + ": " + DxfRangeMessage);
        }
        Pieces.push_back({P, IsMarkLayer(E.Layer)});
        PieceEntity.push_back(static_cast<int>(I));
    }
    // Applies only without a layer filter; an empty named layer gets its own message below. The
    // skipped types are joined as count and name, for instance "3 HATCH, 1 MESH", and one type
    // that is not flat is enough to add the advice.
    if (LayerName.empty() && Pieces.empty() && Texts.empty()) {
        // Nothing the program reads: say what the drawing holds instead.
        std::string Held;
        bool NotFlat = false;
        for (const auto& [Type, Count] : D.Skipped) {
            Held += (Held.empty() ? "" : ", ") + std::to_string(Count) + " " + Type;
            NotFlat = NotFlat || DxfSkippedNotFlat(Type);
        }
        if (Held.empty()) throw EHeadlessNestError(DxfNothingReadableMessage);
        std::string Text = FormatText(DxfNothingCuttableFormat, Held.c_str());
        if (NotFlat) Text += DxfNotFlatAdvice;
        throw EHeadlessNestError(Text);
    }
    if (!LayerName.empty() && Pieces.empty() && Texts.empty()) {
        std::string Names;
        for (const std::string& N : LayerNames) Names += (Names.empty() ? "" : ", ") + N;
        throw EHeadlessNestError(FormatText(DxfLayerEmptyFormat, LayerName.c_str(), Names.c_str()));
    }

    // BuildLinework takes millimetres, like the pieces. Gaps are judged by the join tolerance,
    // while the defect size follows the flattening tolerance.
    TLineworkOptions Options;
    Options.JoinTolerance = JoinToleranceMM;
    Options.DefectSize = FlattenToleranceMM;
    const TLineworkResult L = BuildLinework(Pieces, Options);
    // BuildLinework reports piece numbers. They must go through this before they index D.Entities,
    // or texts and filtered entities would shift the result.
    auto EntityOf = [&](int Piece) { return PieceEntity[static_cast<std::size_t>(Piece)]; };
    // One fault refuses the whole drawing, before any part is taken from the result.
    if (!L.Faults.empty())
        throw EDxfError(LineworkFaultsMessage(L.Faults, [&](int Piece) {
            return D.Entities[static_cast<std::size_t>(EntityOf(Piece))].Layer;
        }));
    for (const int P : L.Duplicates) R.Duplicates.push_back(EntityOf(P));
    R.Repaired = static_cast<int>(L.RepairedParts.size());
    if (L.Parts.empty())
        throw EHeadlessNestError(DxfNoClosedContourMessage);

    // Texts go with the part they stand on.
    std::vector<int> TextOwner(Texts.size(), -1);
    // The first part whose region holds the insertion point, or has it on its outline, takes the
    // text, so a text is written with one part at most. The point is scaled by K because the
    // regions are in millimetres. Texts on no part are counted by layer for the report to the
    // user.
    for (std::size_t T = 0; T < Texts.size(); ++T) {
        const TPointD P = D.Entities[static_cast<std::size_t>(Texts[T])].P1 * K;
        for (std::size_t PI = 0; PI < L.Parts.size() && TextOwner[T] < 0; ++PI)
            if (PointInRegion(P, L.Parts[PI].Region) != plOutside) TextOwner[T] = static_cast<int>(PI);
        if (TextOwner[T] < 0) ++R.TextsLeftOutByLayer[D.Entities[static_cast<std::size_t>(Texts[T])].Layer];
    }

    for (std::size_t PI = 0; PI < L.Parts.size(); ++PI) {
        const TLineworkPart& LP = L.Parts[PI];
        TDxfPartSource S;
        // The contours of a part drawn with lines it shares with another part are written as outlines;
        // its other contours as their entities.
        bool Straight = true;
        // One curved boundary entity is enough to make the part non-linear, since its contour is
        // then a flattened approximation.
        for (const int P : LP.Boundary)
            Straight = Straight && DxfEntityIsStraight(D.Entities[static_cast<std::size_t>(EntityOf(P))]);
        // Entities that belong to this part alone are kept as they are. A contour with shared
        // lines is stored as a closed outline instead, so that each part is complete once the
        // parts are moved to different places.
        for (const int P : LP.OwnPieces) S.Entities.push_back(EntityOf(P));
        for (const int C : LP.SharedContours) S.Outline.push_back(LP.Region.Contours[static_cast<std::size_t>(C)].Polygon);
        for (const int P : LP.Marks) S.Entities.push_back(EntityOf(P));
        for (std::size_t T = 0; T < Texts.size(); ++T)
            if (TextOwner[T] == static_cast<int>(PI)) S.Entities.push_back(Texts[T]);
        if (LP.Boundary.empty()) {
            // No drawn piece was found along the part's outline (it cannot happen with noded linework,
            // but a part must never go missing): its contours are written as outlines.
            for (std::size_t C = 0; C < LP.Region.Contours.size(); ++C) S.Outline.push_back(LP.Region.Contours[C].Polygon);
            S.Layer = "0";
            // Back to drawing units, to match the positions that come from entities in the other
            // branch.
            S.Position = LP.Position * (1.0 / K);
            Straight = false;
        } else {
            const TDxfEntity& First = D.Entities[static_cast<std::size_t>(EntityOf(LP.Boundary.front()))];
            S.Layer = First.Layer;
            // A shared line can lie at the start of another part too, so its position would not
            // tell the two apart; the part's own position is used then.
            S.Position = LP.SharesPieces ? LP.Position * (1.0 / K) : DxfEntityPosition(First);
            S.Block = First.Block;
        }
        // The block name stays only if every boundary piece and every entity written with the part
        // comes from that one block. A loose text standing on a block's outline is enough to clear
        // it. The part is then labelled by number, and its quantity can be found by layer only.
        for (const int P : LP.Boundary)
            if (D.Entities[static_cast<std::size_t>(EntityOf(P))].Block != S.Block) S.Block.clear();
        for (const int E : S.Entities)
            if (D.Entities[static_cast<std::size_t>(E)].Block != S.Block) S.Block.clear();

        const TBoundsD B = RegionBounds(LP.Region);
        TNestPart Part;
        // Points into Sources. It remains the way back to the drawing data after ExpandCopies has
        // changed the parts list; the shape ID is the same number counted from one.
        Part.SourceIndex = static_cast<std::int32_t>(PI);
        Part.SourceShapeID = static_cast<std::int32_t>(PI + 1);
        Part.Name = S.Block;
        // The geometry is shifted so that its box corner lies at the origin, and the shift is kept
        // in OriginMM. BuildDxfResult applies the same shift to the source entities; if the two
        // differed, the written parts would not lie where the nest put them.
        Part.OriginMM = {B.MinX, B.MinY};
        Part.Geometry = TransformRegion(LP.Region, 0.0, {-B.MinX, -B.MinY});
        Part.LinearContours = Straight;
        Part.ContourTolerance = FlattenToleranceMM;
        R.Parts.push_back(std::move(Part));
        R.Sources.push_back(std::move(S));
    }
    for (const int P : L.LeftOut) ++R.LeftOutByLayer[D.Entities[static_cast<std::size_t>(EntityOf(P))].Layer];
    return R;
}

// P must hold the parts list that was given to the calculation, as PartIndex counts in that list.
// The result is one drawing per sheet, or a single drawing with the sheets side by side.
std::vector<TDxfDrawing> BuildDxfResult(const TDxfParts& P, const TNestResult& Result, bool PerSheet) {
    const double K = P.UnitMM;
    const TNestSettings& S = Result.Settings;
    const std::string Frames = FrameLayer(P.Drawing);
    const int Sheets = std::max<int>(Result.SheetCount, 0);
    // A single drawing is made even with no sheets, whereas the per-sheet form is then empty.
    std::vector<TDxfDrawing> Out(PerSheet ? static_cast<std::size_t>(Sheets) : 1);
    for (TDxfDrawing& D : Out) {
        D.Version = "AC1015";
        D.InsUnits = P.Drawing.InsUnits;
        D.InsUnitsGiven = true;
        D.Layers = P.Drawing.Layers;
        D.Layers.push_back({Frames, DxfFrameLayerColor, "CONTINUOUS"});
    }
    // Left edge of a sheet in millimetres. With a width of 1000 and a gap of 50, sheet 2 starts at
    // 2100 in a common drawing; in its own drawing each sheet starts at 0.
    auto SheetX = [&](int Sheet) { return PerSheet ? 0.0 : Sheet * (S.SheetWidth + DxfSheetGapMM); };
    for (int Sheet = 0; Sheet < Sheets; ++Sheet) {
        TDxfDrawing& D = Out[PerSheet ? static_cast<std::size_t>(Sheet) : 0];
        D.Entities.push_back(FrameEntity(Frames, SheetX(Sheet) / K, 0.0, S.SheetWidth / K, S.SheetHeight / K));
    }
    for (const TNestPlacement& Pl : Result.Placements) {
        const TNestPart& Part = P.Parts[static_cast<std::size_t>(Pl.PartIndex)];
        const TDxfPartSource& Src = P.Sources[static_cast<std::size_t>(Part.SourceIndex)];
        TDxfDrawing& D = Out[PerSheet ? static_cast<std::size_t>(Pl.SheetIndex) : 0];
        // Drawing units to the part's frame (mm, box corner at the origin), turned, moved onto its sheet,
        // back to drawing units.
        const TAffine M = TAffine::Scale(K, K)
                              .Then(TAffine::Translate(-Part.OriginMM.X, -Part.OriginMM.Y))
                              .Then(TAffine::Rotate(Pl.Angle))
                              .Then(TAffine::Translate(Pl.Translation.X + SheetX(Pl.SheetIndex), Pl.Translation.Y))
                              .Then(TAffine::Scale(1 / K, 1 / K));
        // Traced for K = 10, OriginMM.X = 20, no turn and a translation of 100 on sheet 0: x = 5
        // units is 50 mm, 30 in the part's frame, 130 on the sheet, and 13 units in the file. One
        // entity may come back as several, so the results are looped over.
        for (const int E : Src.Entities)
            for (TDxfEntity& T : TransformDxfEntity(P.Drawing.Entities[static_cast<std::size_t>(E)], M))
                D.Entities.push_back(std::move(T));
        // Outlines are stored in millimetres while M expects drawing units, so each point is
        // divided by K first.
        for (const TPolygonD& C : Src.Outline) {
            TDxfEntity E = FrameEntity(Src.Layer, 0, 0, 0, 0);
            E.Vertices.clear();
            for (const TPointD& Q : C.Points) E.Vertices.push_back({M.Apply(Q * (1.0 / K)), 0.0});
            D.Entities.push_back(std::move(E));
        }
    }
    return Out;
}

// The texts are complete before WriteResultFiles touches a path, so a drawing that cannot be
// turned into text leaves no file behind.
std::vector<std::string> WriteDxfFiles(const std::vector<TDxfDrawing>& Drawings, const std::string& OutputPath,
                                       bool PerSheet, const std::string& InputPath) {
    std::vector<std::string> Texts;
    for (const TDxfDrawing& D : Drawings) Texts.push_back(WriteDxfText(D));
    return WriteResultFiles(Texts, OutputPath, PerSheet, InputPath);
}

// Returns the paths written, in the order of Texts. Without PerSheet, Texts must hold one entry,
// because each entry would get the same path.
std::vector<std::string> WriteResultFiles(const std::vector<std::string>& Texts, const std::string& OutputPath,
                                          bool PerSheet, const std::string& InputPath) {
    std::vector<std::string> Paths;
    for (std::size_t I = 0; I < Texts.size(); ++I)
        Paths.push_back(PerSheet ? PerSheetPath(OutputPath, static_cast<int>(I)) : OutputPath);
    // Every path is checked before the first writer is created, so a refusal for the third sheet
    // comes before the first one is written.
    for (const std::string& Path : Paths) {
        // OUT-2.dxf may be the drawing itself (IN named x-2.dxf and OUT x.dxf): never written over.
        if (SameFilePath(Path, InputPath)) throw EHeadlessNestError(std::string(SameOutputMessage) + " (" + Path + ")");
        CheckTarget(Path);
    }
    // Every file is complete on the disk before the first one takes its name.
    std::vector<std::unique_ptr<TFileWriter>> Writers;
    for (std::size_t I = 0; I < Texts.size(); ++I) {
        Writers.push_back(std::make_unique<TFileWriter>(Paths[I]));
        Writers.back()->Write(Texts[I]);
    }
    for (auto& W : Writers) W->Commit();
    return Paths;
}

// Draws the placed geometry itself, for parts that have no DXF entities behind them. Coordinates
// stay in millimetres, and Pl.Geometry already lies in its place on the sheet, so only the sheet's
// offset is added. PartLayers is indexed by PartIndex, one entry per part handed to the
// calculation.
std::vector<TDxfDrawing> BuildOutlineDxfResult(const TNestResult& Result, const std::vector<std::string>& PartLayers,
                                               bool PerSheet) {
    const TNestSettings& S = Result.Settings;
    // Exists only to carry the part layers into FrameLayer, so that the frames get a name none of
    // them uses.
    TDxfDrawing Names;
    for (const std::string& L : PartLayers) Names.Layers.push_back({L.empty() ? "0" : L, 7, "CONTINUOUS"});
    const std::string Frames = FrameLayer(Names);
    const int Sheets = std::max<int>(Result.SheetCount, 0);
    std::vector<TDxfDrawing> Out(PerSheet ? static_cast<std::size_t>(Sheets) : 1);
    for (TDxfDrawing& D : Out) {
        D.Version = "AC1015";
        D.InsUnits = 4;
        D.InsUnitsGiven = true;
        D.Layers.push_back({Frames, DxfFrameLayerColor, "CONTINUOUS"});
    }
    auto SheetX = [&](int Sheet) { return PerSheet ? 0.0 : Sheet * (S.SheetWidth + DxfSheetGapMM); };
    for (int Sheet = 0; Sheet < Sheets; ++Sheet)
        Out[PerSheet ? static_cast<std::size_t>(Sheet) : 0].Entities.push_back(
            FrameEntity(Frames, SheetX(Sheet), 0.0, S.SheetWidth, S.SheetHeight));
    for (const TNestPlacement& Pl : Result.Placements) {
        TDxfDrawing& D = Out[PerSheet ? static_cast<std::size_t>(Pl.SheetIndex) : 0];
        const std::size_t Index = static_cast<std::size_t>(Pl.PartIndex);
        // A missing or empty entry falls back to layer 0, so a short PartLayers list is accepted.
        const std::string Layer = Index < PartLayers.size() && !PartLayers[Index].empty() ? PartLayers[Index] : "0";
        for (const TPolygonContour& C : Pl.Geometry.Contours) {
            std::vector<TPointD> Points;
            for (const TPointD& P : C.Polygon.Points) Points.push_back({P.X + SheetX(Pl.SheetIndex), P.Y});
            TDxfEntity E = FrameEntity(Layer, 0, 0, 0, 0);
            E.Vertices.clear();
            for (const TPointD& P : Points) E.Vertices.push_back({P, 0.0});
            D.Entities.push_back(std::move(E));
        }
    }
    return Out;
}

// Runs the whole job from reading to report. Results go to Out; progress, notes and the final list
// of leftovers go to Err. Returns one exit code when everything was placed and another when parts
// are left over; refusals leave as exceptions.
int RunDxfNest(const THeadlessNestOptions& O, const TNestCancel& Cancel, std::ostream& Out, std::ostream& Err) {
    const bool Svg = LowerAscii(fs::path(O.OutputPath).extension().string()) == ".svg";
    if (!IsDxfPath(O.OutputPath) && !Svg)
        throw EHeadlessNestError(DxfOutputKindMessage);
    // Done before reading, so that a bad output path is reported at once and not after a long
    // calculation. With PerSheet the numbered paths are known only later, and WriteResultFiles
    // checks those.
    CheckTarget(O.OutputPath);
    const auto Started = std::chrono::steady_clock::now();
    Err << ReadStageText << "\n";
    const TDxfDrawing Drawing = ReadDxfFile(O.InputPath);
    if (!Drawing.InsUnitsGiven || Drawing.InsUnits == 0)
        Err << DxfNoUnitNote << "\n";
    TDxfParts Parts = BuildDxfParts(Drawing, O.Settings.EffectiveFlattenTolerance(),
                                    O.JoinGiven ? O.JoinTolerance : DefaultJoinToleranceMM, O.LayerName);
    // Quantities: copies= for every part, or by block name (a part drawn as one block) or layer name.
    std::vector<TQuantitySubject> Subjects;
    for (const TDxfPartSource& S : Parts.Sources) {
        TQuantitySubject Q;
        // The block name goes in ahead of the layer name, and a part without a block offers its
        // layer alone.
        if (!S.Block.empty()) Q.Names.push_back(S.Block);
        Q.Names.push_back(S.Layer);
        Subjects.push_back(std::move(Q));
    }
    // From here on Parts.Parts may hold several entries for one source, while Parts.Sources keeps
    // one. A part index must therefore go through SourceIndex to reach Sources.
    Parts.Parts = ExpandCopies(Parts.Parts, ResolveQuantities(O.Copies, Subjects));
    // The entities read: the nested layer's own when layer= names one.
    const auto Read = O.LayerName.empty() ? static_cast<std::ptrdiff_t>(Drawing.Entities.size())
                                          : std::count_if(Drawing.Entities.begin(), Drawing.Entities.end(),
                                                          [&](const TDxfEntity& E) { return E.Layer == O.LayerName; });
    Out << FormatText(DxfPartsReadFormat, Parts.Parts.size(), static_cast<std::ptrdiff_t>(Read),
                      DxfUnitName(Drawing.InsUnits).c_str())
        << "\n";
    if (!Parts.Duplicates.empty())
        Out << FormatText(DxfDuplicatesFormat, Parts.Duplicates.size()) << NameEntities(Parts.Drawing, Parts.Duplicates)
            << '\n';
    if (Parts.Repaired > 0) Out << FormatText(DefectsRepairedFormat, Parts.Repaired) << '\n';
    for (const auto& [Layer, Count] : Parts.LeftOutByLayer)
        Out << FormatText(DxfOpenLinesLeftFormat, Count, Layer.c_str()) << "\n";
    for (const auto& [Layer, Count] : Parts.TextsLeftOutByLayer)
        Out << FormatText(DxfTextsLeftFormat, Count, Layer.c_str()) << "\n";
    for (const auto& [Type, Count] : Drawing.Skipped)
        Out << FormatText(DxfNotReadFormat, Count, Type.c_str()) << "\n";
    for (const auto& [Type, Count] : Drawing.OwnPlane)
        Out << FormatText(OwnPlaneFormat, Count, Type.c_str()) << '\n';
    // Shows the reading summary before the calculation, which can take long.
    Out.flush();

    std::string LastStage;
    TNestResult R;
    CalculateNest(R, Parts.Parts, O.Settings,
                  {.Cancel = Cancel, .Stage = [&](TNestStage Stage) {
                       const std::string T = NestStageText(Stage);
                       // Different stages can share one text; it is printed only when it differs
                       // from the last one.
                       if (T != LastStage) Err << T << '\n';
                       LastStage = T;
                   }});
    // Covers reading and calculating, not the writing of the files. The report uses the same
    // figure.
    const double Total = std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count();
    Out << NestDoneMessage(R, Total) << '\n';
    if (const std::string Job = NestJobMessage(R); !Job.empty()) Out << Job << '\n';
    if (const std::string Tally =
            LeftoverTallyLines(Parts.Parts, R, [&](std::int32_t Source) { return PartLabel(Parts, Source); });
        !Tally.empty())
        Out << Tally << '\n';

    // Every part named once; one wanted more than once with the number of its copies left over.
    std::string Leftovers = FormatText(UnplacedHeaderFormat, static_cast<int>(R.Unplaced.size()));
    std::map<std::int32_t, TPartTally> Tally;
    for (const TPartTally& T : TallyCopies(Parts.Parts, R)) Tally[T.SourceIndex] = T;
    std::set<std::int32_t> Named;
    for (const std::int32_t Index : R.Unplaced) {
        const std::int32_t Source = Parts.Parts[static_cast<std::size_t>(Index)].SourceIndex;
        // Unplaced lists single copies. Three leftover copies of one part give three indices but
        // one line, with the 3 taken from the tally, so the header can show a higher number than
        // there are lines.
        if (!Named.insert(Source).second) continue;
        Leftovers += "\n  " + PartLabel(Parts, Source);
        if (Tally[Source].Wanted > 1) Leftovers += FormatText(": %d adet", Tally[Source].Left());
    }
    // Stops before any file is written, so an existing output stays as it was.
    if (R.Placements.empty()) throw EHeadlessNestError(std::string(NothingToExportMessage) + "\n" + Leftovers);

    const std::vector<TDxfDrawing> Result = BuildDxfResult(Parts, R, O.PerSheet);
    std::vector<std::string> Paths;
    if (Svg) {
        std::vector<std::string> Texts;
        // The SVG is drawn from the same result drawings as the DXF, so both formats show the same
        // layout.
        for (const TDxfDrawing& D : Result) Texts.push_back(DxfToSvgText(D, Parts.UnitMM, O.Settings.EffectiveFlattenTolerance()));
        Paths = WriteResultFiles(Texts, O.OutputPath, O.PerSheet, O.InputPath);
    } else {
        Paths = WriteDxfFiles(Result, O.OutputPath, O.PerSheet, O.InputPath);
    }
    // Counts the source entities once per placement: a part of 4 entities placed 3 times adds 12.
    // Outlines written for shared contours are not included.
    int Copies = 0;
    for (const TNestPlacement& Pl : R.Placements) Copies += static_cast<int>(
        Parts.Sources[static_cast<std::size_t>(Parts.Parts[static_cast<std::size_t>(Pl.PartIndex)].SourceIndex)].Entities.size());
    Out << FormatText(DxfWrittenFormat, static_cast<int>(R.Placements.size()), Copies, R.SheetCount) << '\n';
    for (const std::string& Path : Paths) Out << Path << '\n';
    Out.flush();
    WriteRequestedReport(O.WriteReport, O.ReportPath, [&] {
        // A DXF part is named by its block (or its number) and its outline's layer.
        TCorelSelectionInfo Info;
        // Filled in the order of Sources, so a part's SourceIndex is also the index of its shape.
        for (std::size_t I = 0; I < Parts.Sources.size(); ++I) {
            TCorelShapeInfo Shape;
            Shape.Name = Parts.Sources[I].Block.empty() ? FormatText(DxfPartNumberFormat, static_cast<int>(I + 1))
                                                     : Parts.Sources[I].Block;
            Shape.LayerName = Parts.Sources[I].Layer;
            Info.Shapes.push_back(Shape);
        }
        // A copy is changed, so the names in Parts stay intact.
        std::vector<TNestPart> Named = Parts.Parts;
        for (TNestPart& P : Named) P.Name.clear();
        return NestReportInput(Named, R, Info, O.InputPath, Total);
    }, Out);
    if (R.Unplaced.empty()) return NestExitAllPlaced;
    Err << Leftovers << '\n';
    Err.flush();
    return NestExitPartial;
}

}  // namespace tess
