#include "selftest/uCorelIntegrationDiagnostics.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "corel/uCorelConnection.h"
#include "corel/uCorelGeometry.h"
#include "corel/uCorelSelection.h"
#include "headless/uHeadlessNest.h"
#include "nesting/uNestJobFile.h"
#include "selftest/uTextOutput.h"
#include "geometry/uAffine.h"
#include "geometry/uPolygon.h"
#include "geometry/uPolygonCollision.h"
#include "nesting/uNestEngine.h"
#include "platform/drawhost.h"
#include "platform/registry.h"
#include "support/uText.h"

namespace tess {

namespace {

// Frames must sit where the export put them, in document millimetres.
constexpr double FramePlacementToleranceMM = 0.0001;
// Copies re-read from the host may differ from the preview by two flattenings plus this.
constexpr double CopyBoundsSlackMM = 0.00001;
// A copy's outline may touch the border-gap line within this.
constexpr double SheetBorderSlackMM = 0.000001;
// Shapes each fixture set puts in the selection.
constexpr std::size_t FixtureCount = 4;
// The sample drawing the benchmark opens when no host runs and no drawing is named.
constexpr const char* BenchmarkSampleDrawing = "samples/brackets.svg";
// Folders above the executable searched for it (the build folder usually sits in the source tree).
constexpr int SampleSearchLevels = 3;
// ---------------------------------------------------------------- log lines

void LogLine(const std::string& Text) {
    WriteLine(Text);
    FlushTextOutput();
}

// The line written for every exported copy: the placement, the sheet's corner and both bounds, every
// number "0.000" with the user's regional decimal separator.
std::string TransformLine(const std::string& Name, const TNestPlacement& P, const TNestPart& Part, double SheetLeft,
                          double PageBottom, const TBoundsD& Actual, const TBoundsD& Expected) {
    auto Pair = [](double X, double Y) { return FormatFloat3(X) + "," + FormatFloat3(Y); };
    auto Box = [](const TBoundsD& B) {
        return "[" + FormatFloat3(B.MinX) + " " + FormatFloat3(B.MinY) + " " + FormatFloat3(B.MaxX) + " " +
               FormatFloat3(B.MaxY) + "]";
    };
    return "Transform " + Name + ": angle " + FormatFloat3(P.Angle) + "; origin " +
           Pair(Part.OriginMM.X, Part.OriginMM.Y) + "; translation " + Pair(P.Translation.X, P.Translation.Y) +
           "; sheet " + Pair(SheetLeft, PageBottom) + "; actual " + Box(Actual) + "; expected " + Box(Expected);
}

// The check writer of this run: a counter of its own, PASS lines flushed at once, FAIL raised.
class TChecks {
public:
    void Check(bool Condition, const std::string& Name) {
        if (!Condition) throw Exception("FAIL: " + Name);
        ++FCount;
        LogLine("PASS: " + Name);
    }
    int Count() const { return FCount; }

private:
    int FCount = 0;
};

// ---------------------------------------------------------------- the host on this platform

// Where no drawing program is registered for automation, the built-in host stands in for it: its class
// is registered, so the connection finds it and starts it as it would start the desktop program.
void EnsureDrawHostRegistered() {
    bool HasGeneric = false;
    if (FindRegisteredVersions(HasGeneric).empty() && !HasGeneric)
        RegisterDrawHostClass(ComRuntime(), DrawHostDefaultVersion, true);
}

bool DrawHostRunning() {
    bool HasGeneric = false;
    std::vector<std::string> ProgIDs;
    for (int Version : FindRegisteredVersions(HasGeneric)) ProgIDs.push_back(CorelProgIDPrefix + std::to_string(Version));
    if (HasGeneric) ProgIDs.push_back(CorelGenericProgID);
    for (const std::string& ProgID : ProgIDs) {
        try {
            if (IsDispatch(GetActiveOleObject(ComRuntime(), ProgID))) return true;
        } catch (const EComError&) {
            // Not running under this name.
        }
    }
    return false;
}

// The drawing the benchmark opens in the built-in host: the first plain parameter after the log path,
// else the sample drawing beside the executable, in a folder above it, or below the current folder.
std::string BenchmarkDrawingPath(const TIntegrationOptions& Options) {
    if (!Options.BenchmarkDrawing.empty()) return Options.BenchmarkDrawing;
    namespace fs = std::filesystem;
    std::error_code Ec;
    fs::path Folder = fs::absolute(Options.ExecutableFolder, Ec);
    if (!Folder.has_filename()) Folder = Folder.parent_path();  // the folder's trailing separator
    for (int Level = 0; Level <= SampleSearchLevels && !Ec && !Folder.empty(); ++Level) {
        const fs::path Candidate = Folder / BenchmarkSampleDrawing;
        std::error_code Missing;  // a candidate that does not exist is no error
        if (fs::is_regular_file(Candidate, Missing)) return Candidate.string();
        Folder = Folder.parent_path();
    }
    std::error_code Missing;
    if (fs::is_regular_file(BenchmarkSampleDrawing, Missing)) return BenchmarkSampleDrawing;
    return std::string();
}

// A host this run started for the benchmark: running, with the drawing open and its first page
// selected, as the user would leave the desktop program. Taken out of the running-object table on
// every exit.
class TBenchmarkHost {
public:
    explicit TBenchmarkHost(const TIntegrationOptions& Options) {
        if (DrawHostRunning()) return;
        FHost = std::make_unique<TDrawHost>();
        FHost->Register(ComRuntime());
        const std::string Path = BenchmarkDrawingPath(Options);
        // Without a drawing the host runs with no document, and reading the selection says so.
        if (Path.empty()) return;
        const TVariant Document = FHost->OpenSvg(Path);
        SelectPageShapes(FHost->Application(), Document, std::string());
    }
    ~TBenchmarkHost() {
        if (FHost) FHost->Revoke();
    }
    TBenchmarkHost(const TBenchmarkHost&) = delete;
    TBenchmarkHost& operator=(const TBenchmarkHost&) = delete;

private:
    std::unique_ptr<TDrawHost> FHost;
};

// ---------------------------------------------------------------- automation helpers

int LayerCount(const TVariant& Page) { return Page.Get("Layers").Get("Count").AsInteger(); }

std::size_t ShapeCount(const TVariant& Layer) {
    return static_cast<std::size_t>(Layer.Get("Shapes").Get("Count").AsInteger());
}

TVariant CreateRectangle(const TVariant& Layer, int X, int Y, int Width, int Height) {
    return InvokeMethod(Layer, "CreateRectangle2", {X, Y, Width, Height, 0, 0, 0, 0});
}

TVariant FindLayerByName(const TVariant& Page, const std::string& Name) {
    const TVariant Layers = Page.Get("Layers");
    const int Count = Layers.Get("Count").AsInteger();
    for (int I = 1; I <= Count; ++I) {
        TVariant Layer = Layers.Get("Item", {I});
        if (Layer.Get("Name").AsString() == Name) return Layer;
    }
    return TVariant();
}

TVariant FindByName(const TVariant& Layer, const std::string& Name) { return Layer.Call("FindShape", {Name}); }

// Clean-up steps must not hide the error that ended the run, nor stop the steps after them.
template <class F>
void Quietly(F&& Step) {
    try {
        Step();
    } catch (const std::exception&) {
    }
}

// ---------------------------------------------------------------- the integration test

struct TVariants {
    bool Holes = false;
    bool MultiSheet = false;
    bool Rotate = false;
    bool Diagonal = false;
    explicit TVariants(const TIntegrationOptions& O)
        : Holes(O.HoleFixtures), MultiSheet(O.MultiSheetFixtures), Rotate(O.RotateFixtures),
          Diagonal(O.DiagonalFixtures) {}
};

TNestSettings IntegrationSettings(const TVariants& V) {
    TNestSettings S = DefaultNestSettings();
    S.SheetWidth = 100;
    S.SheetHeight = 100;
    S.Clearance = 2;
    S.BorderGap = 2;
    S.TimeLimitSeconds = 20;
    if (V.Holes) {
        S.SheetWidth = 84.2;
        S.SheetHeight = 84.2;
        S.AllowInsideHoles = true;
    }
    if (V.MultiSheet) {
        S.SheetWidth = 25;
        S.SheetHeight = 21;
        S.TimeLimitSeconds = 2;
    }
    return S;
}

// The four fixtures on Layer, named, in selection order (rectangle, rotated curve, ellipse, group).
std::vector<TVariant> CreateFixtures(const TVariant& App, const TVariant& Layer, const TVariants& V,
                                     std::int32_t& RotatedID) {
    TVariant Rect = CreateRectangle(Layer, 100, 50, 20, 10);
    Rect.Put("Name", "PHASE3_RECT");

    TVariant Rotated = CreateRectangle(Layer, 200, 150, 12, 8);
    Rotated.Call("ConvertToCurves");
    InvokeMethod(Rotated, "RotateEx", {23, 200, 150});
    Rotated.Put("Name", "PHASE3_ROTATED");
    RotatedID = Rotated.Get("StaticID").AsInteger();

    TVariant Ellipse = Layer.Call("CreateEllipse2", {50, 80, 5, 8, 90, 90, false});
    Ellipse.Put("Name", "PHASE3_ELLIPSE");

    TVariant Members = InvokeMethod(App, "CreateShapeRange");
    Members.Call("Add", {CreateRectangle(Layer, 300, 200, 5, 5)});
    Members.Call("Add", {CreateRectangle(Layer, 307, 200, 5, 5)});
    TVariant Group = InvokeMethod(Members, "Group");
    Group.Put("Name", "PHASE3_GROUP");

    if (V.Holes) {
        // An 80 x 80 square with a 60 x 60 hole (even-odd fill), a border 10 wide on every side.
        Rect.Call("Delete");
        TVariant Pair = InvokeMethod(App, "CreateShapeRange");
        Pair.Call("Add", {CreateRectangle(Layer, 100, 50, 80, 80)});
        Pair.Call("Add", {CreateRectangle(Layer, 110, 60, 60, 60)});
        Rect = InvokeMethod(Pair, "Combine");
        Rect.Get("Style").Get("Fill").Put("WindingFill", false);
        Rect.Put("Name", "PHASE3_RECT");
    }
    return {Rect, Rotated, Ellipse, Group};
}

// Turns the whole layout by Angle about the sheet origin and then shifts it, placement by placement.
void TurnLayout(TNestResult& R, double Angle, const TPointD& Shift) {
    const TSinCos Turn = SinCosDegrees(Angle);
    const double C = Turn.Cos, S = Turn.Sin;
    for (TNestPlacement& P : R.Placements) {
        const TPointD T = P.Translation;
        P.Angle += Angle;
        P.Translation = TPointD{Shift.X + T.X * C - T.Y * S, Shift.Y + T.X * S + T.Y * C};
        P.Geometry = TransformRegion(P.Geometry, Angle, Shift);
        P.CollisionGeometry = TransformRegion(P.CollisionGeometry, Angle, Shift);
    }
}

// What the run changed in the host and puts back on every exit, in this order: the selection is
// freed, the test document closed without saving, the user's document activated with its selection,
// the connection freed.
struct TIntegrationState {
    std::unique_ptr<TCorelConnection> Connection;
    std::unique_ptr<TCorelSelection> Selection;
    TVariant UserDocument;   // active before the run, or empty
    TVariant UserSelection;  // its selection then, or empty
    TVariant TestDocument;
    bool TestDocumentOpen = false;

    TIntegrationState() = default;
    TIntegrationState(const TIntegrationState&) = delete;
    TIntegrationState& operator=(const TIntegrationState&) = delete;
    ~TIntegrationState() {
        Selection.reset();
        if (TestDocumentOpen) {
            Quietly([&] { TestDocument.Put("Dirty", false); });
            Quietly([&] { TestDocument.Call("Close"); });
        }
        if (IsDispatch(UserDocument)) {
            Quietly([&] { UserDocument.Call("Activate"); });
            if (IsDispatch(UserSelection)) Quietly([&] { UserSelection.Call("CreateSelection"); });
        }
        Quietly([&] { Connection.reset(); });
    }
};

void RunIntegrationChain(TIntegrationState& State, TChecks& C, const TIntegrationOptions& Options) {
    const TVariants V(Options);
    LogLine("Connecting to CorelDRAW (STA)...");
    EnsureDrawHostRegistered();
    State.Connection = std::make_unique<TCorelConnection>();
    State.Selection = std::make_unique<TCorelSelection>(*State.Connection);
    TCorelConnection& Conn = *State.Connection;
    TCorelSelection& Sel = *State.Selection;
    Conn.Connect(true);
    const bool Connected = Conn.IsConnected();
    C.Check(Connected, "CorelDRAW connected: " + Conn.Version());

    const TVariant App = Conn.App();
    const int DocumentCount = App.Get("Documents").Get("Count").AsInteger();
    if (DocumentCount > 0) {
        State.UserDocument = App.Get("ActiveDocument");
        State.UserSelection = App.Get("ActiveSelectionRange");
    }

    const TVariant Doc = InvokeMethod(App, "CreateDocument");
    State.TestDocument = Doc;
    State.TestDocumentOpen = true;
    Doc.Put("Unit", UnitMillimetres);
    const TVariant Page = Doc.Get("ActivePage");
    const TVariant Layer = Doc.Get("ActiveLayer");
    std::int32_t RotatedID = 0;
    const std::vector<TVariant> Fixtures = CreateFixtures(App, Layer, V, RotatedID);
    const TVariant Range = InvokeMethod(App, "CreateShapeRange");
    for (const TVariant& F : Fixtures) Range.Call("Add", {F});
    Range.Call("CreateSelection");

    const TCorelSelectionInfo Info = Sel.ReadSelection();
    C.Check(Info.Shapes.size() == FixtureCount, "Captured rectangle, rotated curve, ellipse and group");

    const TNestSettings S = IntegrationSettings(V);
    const std::vector<TNestPart> Parts = Sel.ImportParts(S.EffectiveFlattenTolerance(), TNestCancel());
    C.Check(Parts.size() == FixtureCount, "DisplayCurve import completed");
    if (V.Holes) C.Check(Parts[0].Geometry.Contours.size() == 2, "Compound host imports with its hole");
    for (const TNestPart& P : Parts) C.Check(RegionArea(P.Geometry) > 0, "Imported part has material");

    TNestResult R;
    CalculateNest(R, Parts, S);
    ValidateNestResult(Parts, R);
    C.Check(R.Placements.size() == FixtureCount, "All imported parts placed");
    if (V.MultiSheet) C.Check(R.SheetCount > 1, "Overflow spans multiple sheets");

    if (V.Rotate || V.Diagonal) {
        if (V.Diagonal) TurnLayout(R, 45, TPointD{S.SheetWidth / 3, 2});
        else TurnLayout(R, 90, TPointD{S.SheetWidth, 0});
        ValidateNestResult(Parts, R);
        C.Check(true, "Fixture layout rotation validated");  // reached only when the audit passed
    }

    const int LayersBefore = LayerCount(Page);
    const double PageRight = Page.Get("RightX").AsDouble() + SheetFrameGapMM;
    const double PageBottom = Page.Get("BottomY").AsDouble();
    std::string LayerName;
    const int Copies = Sel.ExportNest(R, LayerName);
    C.Check(Copies == static_cast<int>(FixtureCount), "Original vectors exported as copies");
    C.Check(LayerCount(Page) == LayersBefore + 1, "One result layer created");
    const TVariant ResultLayer = FindLayerByName(Page, LayerName);
    C.Check(IsDispatch(ResultLayer), "Result layer found");
    C.Check(ShapeCount(ResultLayer) == static_cast<std::size_t>(R.SheetCount) + FixtureCount,
            "Sheet frames plus four parts");

    const double Pitch = S.SheetWidth + SheetFrameGapMM;
    for (int K = 0; K < R.SheetCount; ++K) {
        const TVariant Frame = FindByName(ResultLayer, SheetFramePrefix + std::to_string(K + 1));
        C.Check(IsDispatch(Frame), "Numbered sheet frame found");
        C.Check(std::fabs(Frame.Get("LeftX").AsDouble() - (PageRight + K * Pitch)) < FramePlacementToleranceMM &&
                    std::fabs(Frame.Get("BottomY").AsDouble() - PageBottom) < FramePlacementToleranceMM &&
                    std::fabs(Frame.Get("SizeWidth").AsDouble() - S.SheetWidth) < FramePlacementToleranceMM &&
                    std::fabs(Frame.Get("SizeHeight").AsDouble() - S.SheetHeight) < FramePlacementToleranceMM,
                "Frame position and dimensions match sheet");
    }

    const TVariant Rotated = FindByName(Layer, "PHASE3_ROTATED");
    C.Check(IsDispatch(Rotated) && Rotated.Get("StaticID").AsInteger() == RotatedID, "Source identity retained");
    C.Check(ShapeCount(Layer) == FixtureCount, "Source shapes and group retained");

    const double BoundsTolerance = 2 * S.FlattenTolerance + CopyBoundsSlackMM;
    std::vector<TPolygonRegion> Local(R.Placements.size());
    for (std::size_t I = 0; I < R.Placements.size(); ++I) {
        const TNestPlacement& P = R.Placements[I];
        const TNestPart& Part = Parts[static_cast<std::size_t>(P.PartIndex)];
        const TVariant Copy = FindByName(ResultLayer, Part.Name);
        C.Check(IsDispatch(Copy), "Copied shape found by fixture name");
        const TPolygonRegion Region = ReadShapeRegion(Copy, App, 1.0, S.FlattenTolerance, TNestCancel(), 0);
        if (V.Holes && P.PartIndex == 0)
            C.Check(Region.Contours.size() == 2, "Export preserves original compound hole");
        const double SheetLeft = PageRight + P.SheetIndex * Pitch;
        const TBoundsD Actual = RegionBounds(Region);
        const TBoundsD Expected = RegionBounds(TransformRegion(P.Geometry, 0, TPointD{SheetLeft, PageBottom}));
        LogLine(TransformLine(Part.Name, P, Part, SheetLeft, PageBottom, Actual, Expected));
        C.Check(Actual.Valid && std::fabs(Actual.MinX - Expected.MinX) <= BoundsTolerance &&
                    std::fabs(Actual.MinY - Expected.MinY) <= BoundsTolerance &&
                    std::fabs(Actual.MaxX - Expected.MaxX) <= BoundsTolerance &&
                    std::fabs(Actual.MaxY - Expected.MaxY) <= BoundsTolerance,
                "Export rotation/translation agrees with preview");
        TPolygonRegion L = TransformRegion(Region, 0, TPointD{-SheetLeft, -PageBottom});
        if (!S.AllowInsideHoles) L = SolidRegion(L);
        const TBoundsD B = RegionBounds(L);
        C.Check(B.MinX >= S.BorderGap - SheetBorderSlackMM && B.MinY >= S.BorderGap - SheetBorderSlackMM &&
                    B.MaxX <= S.SheetWidth - S.BorderGap + SheetBorderSlackMM &&
                    B.MaxY <= S.SheetHeight - S.BorderGap + SheetBorderSlackMM,
                "Actual copy remains inside sheet");
        Local[I] = std::move(L);
    }

    for (std::size_t I = 0; I < R.Placements.size(); ++I)
        for (std::size_t J = I + 1; J < R.Placements.size(); ++J)
            if (R.Placements[I].SheetIndex == R.Placements[J].SheetIndex)
                C.Check(!RegionsCollide(Local[I], Local[J], S.Clearance), "Actual exported contours retain clearance");

    Doc.Call("Undo", {1});
    C.Check(LayerCount(Page) == LayersBefore, "Single Undo removes frame and copies");
    C.Check(ShapeCount(Layer) == FixtureCount, "Undo preserves source layer");

    Fixtures[1].Get("Curve").Get("SubPaths").Get("Item", {1}).Put("Closed", false);
    bool Refused = false;
    try {
        std::string Ignored;
        Sel.ExportNest(R, Ignored);
    } catch (const Exception&) {
        Refused = true;
    }
    C.Check(Refused && LayerCount(Page) == LayersBefore, "Changed source topology rejected before mutation");

    Sel.Clear();
    Doc.Put("Dirty", false);
    Doc.Call("Close");
    State.TestDocumentOpen = false;
    C.Check(App.Get("Documents").Get("Count").AsInteger() == DocumentCount, "Only temporary test document closed");
    LogLine("SUCCESS: " + std::to_string(C.Count()) + " Corel integration checks passed.");
}

}  // namespace

void RunCorelIntegrationTest(const TIntegrationOptions& Options) {
    TChecks Checks;
    TIntegrationState State;
    RunIntegrationChain(State, Checks, Options);
}

void BenchmarkSelection(const TIntegrationOptions& Options) {
    EnsureDrawHostRegistered();
    TBenchmarkHost Host(Options);
    // Declared in this order so that the selection goes before the connection it uses.
    auto Connection = std::make_unique<TCorelConnection>();
    auto Selection = std::make_unique<TCorelSelection>(*Connection);
    Connection->Connect(true);
    const TCorelSelectionInfo Info = Selection->ReadSelection();
    LogLine("Read-only active selection: " + std::to_string(Info.Shapes.size()) + " shapes.");

    TNestSettings S = DefaultNestSettings();
    S.SheetWidth = 1350;
    S.SheetHeight = 2000;
    S.Clearance = 13;
    S.BorderGap = 3;
    S.RotationStep = 45;
    S.SearchStep = 10;
    S.TimeLimitSeconds = 60;
    S.FlattenTolerance = 0.1;

    const auto Started = std::chrono::steady_clock::now();
    auto Seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count(); };
    const std::vector<TNestPart> Parts = Selection->ImportParts(S.EffectiveFlattenTolerance(), TNestCancel());
    LogLine("Import seconds: " + FormatFloat3(Seconds()));

    SaveDiagnosticJob(Options.BenchmarkJobPath, Parts, S);

    TNestResult R;
    CalculateNestSheet(R, Parts, S, {.Progress = [](std::int32_t Done, std::int32_t Total) {
                           LogLine("Attempt: " + std::to_string(Done) + "/" + std::to_string(Total));
                       }});
    LogLine("Placed: " + std::to_string(R.Placements.size()) + "/" + std::to_string(Parts.size()));
    LogLine("Unplaced: " + std::to_string(R.Unplaced.size()));
    LogLine("Nesting seconds: " + FormatFloat3(R.ElapsedSeconds));
    LogLine("Usage percent: " + FormatFloat3(R.UsagePercent));
    LogLine("Total seconds: " + FormatFloat3(Seconds()));
    LogLine("Read-only benchmark complete; no shapes or documents modified.");
}

}  // namespace tess
