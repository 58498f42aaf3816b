// Records exchanged by the drawing-host integration and the window: the selection snapshot's shape
// and selection descriptions, the worker's command set and reply, and the display names of the
// host's shape types.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "corel/uCorelTexts.h"
#include "nesting/uNestModels.h"

namespace tess {

// The host's shape type codes (a shape's Type).
inline constexpr int ShapeTypeRectangle = 1;
inline constexpr int ShapeTypeEllipse = 2;
inline constexpr int ShapeTypeCurve = 3;
inline constexpr int ShapeTypePolygon = 4;
inline constexpr int ShapeTypeBitmap = 5;
inline constexpr int ShapeTypeText = 6;
inline constexpr int ShapeTypeGroup = 7;

// Display name of a shape type code: "Dikdörtgen", "Elips", "Eğri", "Çokgen", "Bitmap", "Metin",
// "Grup", or "Diğer (n)" for any other code n.
std::string ShapeTypeName(int ShapeType);

// "name (katman LAYER)" for reports: the shape's label or id, else its place in the selection.
std::string ShapeReportName(const std::string& Name, const std::string& LayerName, int Position);

// One selected shape as it was read for the snapshot. Positions and sizes are millimetres whatever
// the document's unit is; the rotation is the host's own value in degrees.
struct TCorelShapeInfo {
    std::int32_t StaticID = 0;
    std::string Name;
    std::int32_t ShapeType = 0;
    std::string LayerName;
    double LeftMM = 0.0;
    double BottomMM = 0.0;
    double WidthMM = 0.0;
    double HeightMM = 0.0;
    double Rotation = 0.0;
    // From the shape's object data (corel/uPartQuantities.h): further names it answers to as a key of
    // copies= (its SVG id when a label names it), and the number of copies the drawing asks for.
    std::vector<std::string> OtherNames;
    std::int32_t Copies = 1;
};

// The document, page and shapes of a snapshot, the shapes in the order of the user's selection.
struct TCorelSelectionInfo {
    std::string DocumentName;
    std::string PageName;
    std::int32_t PageIndex = 0;
    std::vector<TCorelShapeInfo> Shapes;
};

// What the worker thread is asked to do.
enum TCorelCommand : std::uint8_t {
    ccConnect = 0,        // connect to the host
    ccReadSelection = 1,  // take a snapshot of the selected shapes
    ccCopySelection = 2,  // copy the snapshot's shapes to a new layer
    ccNest = 3,           // import the snapshot's geometry and run the nesting engine
    ccExportNest = 4      // export the last nesting result into the document
};

// The worker's answer to one request, or an interim progress report (IsProgress true; then only the
// two counters or MessageText carry anything, and Command reads as ccConnect).
struct TCorelReply {
    TCorelCommand Command = ccConnect;
    bool Success = false;
    bool Connected = false;
    bool HasSelection = false;
    std::string Version;
    std::string MessageText;
    // ccNest: one line per source shape with copies left over (placed / wanted, left over), else empty.
    std::string LeftoverText;
    // ccNest: the job's figures (each sheet's usage, the last sheet's used length), else empty.
    std::string JobText;
    std::string LayerName;
    std::int32_t CopiedCount = 0;
    TCorelSelectionInfo Selection;
    TNestResult NestResult;
    // ccNest: the parts the result places (for the report) and the seconds of import and nest.
    std::vector<TNestPart> NestParts;
    double NestSeconds = 0.0;
    bool IsProgress = false;
    std::int32_t ProgressDone = 0;
    std::int32_t ProgressTotal = 0;
};

// Receives every reply of the worker, on the main thread.
using TCorelCompletedEvent = std::function<void(const TCorelReply& Reply)>;

}  // namespace tess
