// The snapshot of the shapes selected on the drawing host's active page, and the three operations on
// it: import of the shapes as nesting parts, a copy of the shapes to a new layer, and the export of a
// nesting result. Every operation first proves that the document, the page and every shape are still
// as they were read; the source shapes are only read or copied, never changed.
#pragma once

#include <string>
#include <vector>

#include "corel/uCorelConnection.h"
#include "corel/uCorelModels.h"
#include "corel/uCorelTexts.h"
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
    // Per snapshot shape, the shapes that the last import took as its holes.
    std::vector<std::vector<std::int32_t>> FHoleShapes;
    double FTolerance = 0.0;
    bool FHolesFromShapes = false;
    bool FResultBesideDrawing = false;
};

}  // namespace tess
