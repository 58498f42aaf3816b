// The drawing host's application and document state behind its automation objects: documents with
// their content, undo steps and command groups, shape lookup by StaticID, units, saving beside the
// original file, and the failures a test asks for. Every access happens under the application's lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/automation.h"
#include "platform/drawmodel.h"
#include "platform/svgdocument.h"

namespace tess {

class TComRuntime;

// A failure a test injects: calls matching every given filter raise EComError(Code, Text).
struct TDrawHostFailure {
    std::string ClassName;   // "Application", "Document", "Page", "Layer", "Shape", "ShapeRange", "Curve",
                             // "SubPaths", "SubPath", "Segments", "Segment", "Nodes", "Node", "Shapes",
                             // "Layers", "Pages", "Documents", "Effects", "Fill", "Style"; empty = any
    std::string Member;      // member name (any case); empty = any
    std::int32_t ShapeID = 0;  // only objects of this shape (its curve, fill, ...); 0 = any
    std::string ObjectName;  // only shapes or layers with this Name; empty = any
    int Skip = 0;            // matching calls that still succeed first
    int Times = -1;          // failures after that; -1 = every matching call
    THResult Code = hrFail;
    std::string Text = "The operation failed.";
};

class THostApp;

class THostDocument {
public:
    explicit THostDocument(THostApp* App) : FApp(App) {}

    struct TLocation {
        THostShape* Shape = nullptr;
        int PageIndex = -1;
        THostLayer* Layer = nullptr;
        THostShape* Parent = nullptr;  // the group holding it, or null on the layer itself
    };

    THostApp* App() const { return FApp; }

    // Raises hrObjectDisconnected once the document is closed.
    void CheckOpen() const;

    // Pointers stay valid until the next change of the content.
    bool Locate(std::int32_t StaticID, TLocation& Where);
    TLocation Require(std::int32_t StaticID);  // raises when the shape is gone
    THostPage* FindPage(std::int32_t PageID, int* Index = nullptr);
    THostLayer* FindLayer(std::int32_t LayerID, int* PageIndex = nullptr);
    THostPage& RequirePage(std::int32_t PageID, int* Index = nullptr);
    THostLayer& RequireLayer(std::int32_t LayerID, int* PageIndex = nullptr);
    THostPage& ActivePage();
    // The active layer (the first layer of the active page when none is set).
    THostLayer& ActiveLayer();

    // Call before changing the content: an undo step of its own unless a command group is open, and
    // the document becomes dirty. Call Touch after a change of the structure.
    void BeginChange();
    void Touch() { ++FGeneration; }
    // Call after appending one shape to the end of Layer's shapes: the same as Touch, but the
    // index of the shapes is brought up to date at once instead of rebuilt on the next lookup.
    void Appended(THostLayer& Layer);

    void BeginCommandGroup(const std::string& Caption);
    void EndCommandGroup();
    void Undo(int Levels);
    int UndoCount() const { return static_cast<int>(FUndo.size()); }
    int CommandGroupDepth() const { return FGroupDepth; }

    // Writes the first page to SavePath when one is set (documents opened from a file).
    void SaveToSavePath();
    void SaveAs(const std::string& Path);

    double ToMM(double Value) const;
    double FromMM(double Value) const;

    std::int32_t NewStaticID() { return FNextStaticID++; }
    std::int32_t& NextStaticID() { return FNextStaticID; }
    std::int32_t NewLayerID() { return FNextLayerID++; }
    std::int32_t NewPageID() { return FNextPageID++; }

    THostContent Content;
    std::vector<std::int32_t> Selection;  // StaticIDs in selection order
    std::string Name;
    std::string FullFileName;  // the file it was opened from; empty for a new document
    std::string SavePath;      // where changes are written; empty = nowhere
    int Unit = huMillimeter;
    bool Dirty = false;
    bool Closed = false;
    TSvgExtras Extras;
    // The Inkscape version ("0.48") of a drawing read at its 90 px to the inch; empty otherwise.
    std::string LegacyInkscapeVersion;

private:
    void PushUndo();
    void RebuildIndex();
    void IndexShape(THostShape& S, int PageIndex, THostLayer* Layer, THostShape* Parent);

    THostApp* FApp;
    std::vector<THostContent> FUndo;
    std::vector<std::size_t> FUndoNodes;  // curve nodes held by each undo step
    std::string FGroupCaption;
    int FGroupDepth = 0;
    std::int32_t FNextStaticID = 1;
    std::int32_t FNextLayerID = 1;
    std::int32_t FNextPageID = 1;
    std::uint64_t FGeneration = 1;
    std::uint64_t FIndexGeneration = 0;
    std::unordered_map<std::int32_t, TLocation> FIndex;
};

using THostDocumentRef = std::shared_ptr<THostDocument>;

class THostApp : public std::enable_shared_from_this<THostApp> {
public:
    explicit THostApp(int VersionMajor);

    std::recursive_mutex Lock;

    int VersionMajor;
    int VersionMinor = 0;
    std::string VersionText;
    bool Visible = false;
    bool Alive = true;
    std::vector<THostDocumentRef> Documents;
    THostDocumentRef Active;
    TSvgLimits Limits;
    TPointD MoveError{0, 0};  // millimetres added to every SetPositionEx and Move

    // Raises hrServerUnavailable once the application has been closed.
    void CheckAlive() const;
    // Raises the first matching injected failure. ObjectName is asked only when a rule needs it.
    void CheckFailure(const char* ClassName, const std::string& Member, std::int32_t ShapeID,
                      const std::function<std::string()>& ObjectName);
    int AddFailure(const TDrawHostFailure& Failure);
    void RemoveFailure(int ID);
    void ClearFailures();

    THostDocumentRef CreateDocument();
    // Opens an SVG file; SavePath empty means the next free NestedSavePath beside it. Raises ESvgError.
    THostDocumentRef OpenSvg(const std::string& Path, const std::string& SavePath);
    void Close(const THostDocumentRef& Doc);
    void Activate(const THostDocumentRef& Doc);
    int IndexOf(const THostDocument* Doc) const;  // 1-based; 0 when not open

    // The user closes the application: every reference fails from now on and the running entry goes.
    void Quit();

    // Where the application is registered as running.
    TComRuntime* Runtime = nullptr;
    std::uint32_t RunningCookie = 0;

private:
    struct TRule {
        int ID;
        TDrawHostFailure Failure;
    };
    std::vector<TRule> FFailures;
    int FNextFailureID = 1;
    int FNextUntitled = 1;
};

using THostAppRef = std::shared_ptr<THostApp>;

// The file a document opened from Path is written to: NAME.nested.svg beside it, or NAME.nested-2.svg,
// NAME.nested-3.svg, ... when that exists already, so that an earlier export is never overwritten.
std::string NestedSavePath(const std::string& Path);

}  // namespace tess
