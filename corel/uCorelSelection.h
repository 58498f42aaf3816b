// The snapshot of the shapes selected on the drawing host's active page, and the three operations on
// it: import of the shapes as nesting parts, a copy of the shapes to a new layer, and the export of a
// nesting result. Every operation first proves that the document, the page and every shape are still
// as they were read; the source shapes are only read or copied, never changed.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "corel/uCorelConnection.h"
#include "corel/uCorelGeometry.h"
#include "corel/uCorelModels.h"
#include "corel/uCorelTexts.h"
#include "geometry/uLinework.h"
#include "nesting/uNestModels.h"
#include "platform/automation.h"

namespace tess {

// Distance between the page's right edge and the first sheet frame, and between sheet frames (mm).
inline constexpr double SheetFrameGapMM = 20.0;
// The host's unit code of millimetres.
inline constexpr int UnitMillimetres = 3;
// Reference point of SetPositionEx: the bottom-left corner.
inline constexpr int ReferenceBottomLeft = 5;

inline constexpr const char* CopyLayerBaseName = "TESSARANT_PHASE1";
inline constexpr const char* ResultLayerPrefix = "YERLESTIRME_";
inline constexpr const char* SheetFramePrefix = "LEVHA_";
// Line ends and nodes of an SVG drawing closer than this meet unless join= says otherwise (mm):
// coordinates written rounded to a few decimals of a pixel leave gaps of a few hundredths.
inline constexpr double DefaultSvgJoinToleranceMM = 0.05;

// How the selected shapes are read: Auto takes shapes drawn as strokes without fill as cut lines and
// filled shapes as one part each; Shapes and Lines force either reading for every shape.
enum class TShapeReading { Auto, Shapes, Lines };

// What the last import found besides its parts, for the summary.
struct TImportSummary {
    int FilledShapes = 0;    // shapes read as one part each
    int LineShapes = 0;      // shapes read as cut lines
    int LineParts = 0;       // parts the cut lines enclose
    int ShapesRepaired = 0;  // shapes and parts that lost a defect below the tolerances
    int FillRuleShapes = 0;  // shapes crossing themselves, taken as their fill rule draws them
    int Duplicates = 0;      // lines drawn twice, left out
    int TextsCarried = 0;    // texts travelling with the part they stand on
    std::map<std::string, int> TextsLeftOut;  // texts on no part, by layer
    int OthersLeftOut = 0;   // pictures and other elements without an outline
    std::map<std::string, int> LinesLeftOut;  // open lines on no part, by layer
};

// Faces of a linework named in one refusal; the rest are counted.
inline constexpr std::size_t MaxNamedOffenders = 20;

// The refusal of a linework with faces that cannot become parts: every one by its layer (of its first
// piece) and place in millimetres, up to MaxNamedOffenders, the rest counted.
std::string LineworkFaultsMessage(const std::vector<TLineworkFault>& Faults,
                                  const std::function<std::string(int Piece)>& LayerOfPiece);

// What is drawn for one part on export: copies of drawn elements, and contours drawn anew (page
// millimetres) with the pen of StyleFrom.
struct TPartDrawing {
    std::vector<TVariant> Copies;
    std::vector<TPolygonD> Outline;
    TVariant StyleFrom;
    bool Group = false;  // the elements of each placed copy are grouped
};

// A selected shape that does not import, for a report that names every one of them.
struct TShapeImportFailure {
    int Position = 0;  // 1-based, in the selection
    std::int32_t StaticID = 0;
    std::string Name;  // the shape's name (the drawing's label or id)
    std::string LayerName;
    std::string Message;
};

class TCorelSelection {
public:
    // Connection is not owned; it must outlive the object. Starts without a snapshot.
    explicit TCorelSelection(TCorelConnection& Connection);
    ~TCorelSelection();
    TCorelSelection(const TCorelSelection&) = delete;
    TCorelSelection& operator=(const TCorelSelection&) = delete;

    // Drops the snapshot and the imported parts (the last tolerance stays).
    void Clear();
    bool HasSelection() const;
    // Takes a new snapshot of the active page's selection; a failure leaves no snapshot.
    TCorelSelectionInfo ReadSelection();
    // Checks the snapshot and imports every shape as a part whose geometry's box starts at (0, 0),
    // as many times as Copies() says: the copies of a shape follow each other and share its SourceIndex.
    // With holes drawn as shapes, a shape lying in another's material is that part's hole instead
    // (HoleShapeOwners); the part's SourceIndex is its outer shape, whose quantity counts.
    std::vector<TNestPart> ImportParts(double Tolerance, const TNestCancel& Cancel);
    // When set, ImportParts takes shapes drawn over a part as its holes, and ExportNest copies them
    // with the part. Off by default: every shape is a part.
    void SetHolesFromShapes(bool On) { FHolesFromShapes = On; }
    // The reading of the shapes (Shapes by default), the distance within which line ends and nodes meet
    // (mm), and whether an outline crossing itself beyond repair is taken as its fill rule draws it.
    void SetReading(TShapeReading Reading) { FReading = Reading; }
    void SetJoinTolerance(double MM) { FJoinTolerance = MM; }
    void SetTakeFillRuleRegion(bool On) { FTakeFillRuleRegion = On; }
    // Flattened points one import takes (MaxImportPoints unless set; the fuzz targets set less).
    void SetMaxImportPoints(std::size_t Points) { FMaxImportPoints = Points; }
    const TImportSummary& ImportSummary() const { return FSummary; }
    // The copies of each snapshot shape that ImportParts makes; empty: the drawing's own quantities
    // (TCorelShapeInfo::Copies). Raises EQuantityError when the count of entries does not match the
    // snapshot or a quantity or the total is out of range. A new snapshot forgets them.
    void SetCopies(std::vector<std::int32_t> Copies);
    std::vector<std::int32_t> Copies() const;
    // Reads every shape of the snapshot on its own and returns each one that does not import, with
    // its cause; nothing is kept. For a report of all offenders after ImportParts refused the first.
    std::vector<TShapeImportFailure> ImportFailures(double Tolerance, const TNestCancel& Cancel);
    // When set, ExportNest draws the sheets to the right of everything on the page, not only of the
    // page itself, so that a second result never lands on an earlier one.
    void SetResultBesideDrawing(bool Beside) { FResultBesideDrawing = Beside; }
    // Checks the snapshot and copies its shapes to a new layer in one undo step; returns the number
    // of copies. A failure removes the new layer again.
    int CopyToNewLayer(std::string& LayerName);
    // Proves that the sources still have the nested geometry, then, in one undo step, draws the sheet
    // frames to the right of the page on a new layer and a rotated, moved copy of the source for every
    // placement; returns the number of copies. A failure removes the new layer again.
    int ExportNest(const TNestResult& R, std::string& LayerName);

    const TCorelSelectionInfo& Info() const { return FInfo; }
    const std::vector<TNestPart>& Parts() const { return FParts; }
    double Tolerance() const { return FTolerance; }

private:
    enum class TShapeClass { Filled, Lines, Text, LeftOut };
    TShapeClass ClassifyShape(std::size_t Index, double Scale, double Tolerance, const TNestCancel& Cancel,
                              std::vector<TShapeLeaf>& Leaves);
    // How this import reads outlines: the document's millimetres per unit and the settings above.
    TShapeReadOptions ReadOptions(double Tolerance) const;
    TVariant DrawOutline(const TVariant& Layer, const TPartDrawing& Drawing, double UnitsPerMM);
    TCorelShapeInfo ReadShapeInfo(const TVariant& Shape, const TVariant& Document);
    void VerifySnapshot();
    std::string NewLayerName();

    TCorelConnection& FConnection;
    TVariant FDocument;
    TVariant FPage;
    TVariant FRange;
    TCorelSelectionInfo FInfo;
    std::vector<TNestPart> FParts;
    std::vector<std::int32_t> FCopies;
    // What is drawn for each part the last import found, and per imported part (copies included)
    // its entry there.
    std::vector<TPartDrawing> FDrawings;
    std::vector<int> FPartDrawing;
    TImportSummary FSummary;
    // The drawing host's own reading by default: every shape is a part, whatever its fill (CorelDRAW
    // draws new shapes without one). The headless nest and the Inkscape effect ask for Auto.
    TShapeReading FReading = TShapeReading::Shapes;
    double FJoinTolerance = DefaultSvgJoinToleranceMM;
    std::size_t FMaxImportPoints = MaxImportPoints;
    bool FTakeFillRuleRegion = false;
    double FTolerance = 0.0;
    bool FHolesFromShapes = false;
    bool FResultBesideDrawing = false;
};

}  // namespace tess
