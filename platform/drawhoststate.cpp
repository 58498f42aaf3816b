/*
 * Keeps drawings in memory and runs the application object that holds them: documents are created
 * or read from SVG, edited with undo, and written back as SVG. An edit calls BeginChange before it
 * alters Content, and Touch or Appended after it when the structure changes. FGeneration counts
 * structural changes, and the shape index is trusted only while its own count matches, since it
 * holds raw pointers into Content. Command groups turn many edits into one undo step and one save.
 * Closed documents and a stopped application stay as objects, but their checks raise COM style
 * errors.
 */
#include "platform/drawhoststate.h"

#include <filesystem>

#include "platform/registry.h"
#include "platform/svgtexts.h"
#include "support/uText.h"

namespace tess {

namespace {

// Undo steps kept per document, and the curve nodes they may hold together (each step is a copy of
// the content); beyond either the oldest steps go, but the newest always stays.
constexpr std::size_t MaxUndoSteps = 100;
constexpr std::size_t MaxUndoNodes = 5000000;
constexpr const char* HostSource = "DrawHost";
// Names tried for the file beside an opened drawing: NAME.nested.svg, NAME.nested-2.svg, ...
constexpr int MaxNestedSaveNames = 10000;

[[noreturn]] void Fail(const std::string& Text, THResult Code = hrFail) { throw EComError(Text, Code, HostSource); }

// Compares the files meant rather than the spelling, so relative paths, dot segments and links are
// resolved. The weak form accepts a path whose last parts do not exist yet, as with a save target.
// If either path cannot be resolved, the texts decide.
bool SamePath(const std::string& A, const std::string& B) {
    std::error_code Ec1, Ec2;
    auto PA = std::filesystem::weakly_canonical(std::filesystem::absolute(A), Ec1);
    auto PB = std::filesystem::weakly_canonical(std::filesystem::absolute(B), Ec2);
    if (Ec1 || Ec2) return A == B;
    return PA == PB;
}

}  // namespace

// For "a/plan.svg" this tries "a/plan.nested.svg", then "a/plan.nested-2.svg" and so on. It only
// picks a name; no file is created here.
std::string NestedSavePath(const std::string& Path) {
    std::filesystem::path P(Path);
    const std::string Stem = P.stem().string();
    // An earlier export is never overwritten: the next free name is taken.
    for (int K = 1; K <= MaxNestedSaveNames; ++K) {
        const std::string Name = K == 1 ? Stem + ".nested.svg" : Stem + ".nested-" + std::to_string(K) + ".svg";
        const std::filesystem::path Candidate = P.parent_path() / Name;
        std::error_code Ec;
        // The link itself is examined, not its target, so a dangling link counts as taken. An
        // error other than "not found" also leaves the name unused.
        if (std::filesystem::symlink_status(Candidate, Ec).type() == std::filesystem::file_type::not_found)
            return Candidate.string();
    }
    throw ESvgError(FormatText(SvgNoSaveNameFormat, Path.c_str(), Stem.c_str(), MaxNestedSaveNames));
}

// ---------------------------------------------------------------- document

void THostDocument::CheckOpen() const {
    if (Closed) Fail("The document has been closed.", hrObjectDisconnected);
}

// Enters a shape and everything nested in it. The stored addresses point into the lists of
// Content, so they go stale when such a list grows, shrinks or is replaced.
void THostDocument::IndexShape(THostShape& S, int PageIndex, THostLayer* Layer, THostShape* Parent) {
    FIndex[S.StaticID] = TLocation{&S, PageIndex, Layer, Parent};
    for (THostShape& C : S.Children) IndexShape(C, PageIndex, Layer, &S);
}

void THostDocument::RebuildIndex() {
    FIndex.clear();
    for (std::size_t P = 0; P < Content.Pages.size(); ++P)
        for (THostLayer& L : Content.Pages[P].Layers)
            for (THostShape& S : L.Shapes) IndexShape(S, static_cast<int>(P), &L, nullptr);
    FIndexGeneration = FGeneration;
}

// Cheaper counterpart to a full rebuild, for when one shape has just been added at the end of
// Layer.Shapes. Layer must be the object inside Content, because its page is found by address; for
// a copy the index simply stays out of date.
void THostDocument::Appended(THostLayer& Layer) {
    // Must be read before the count goes up, or the index would always look out of date here.
    const bool Current = FIndexGeneration == FGeneration;
    ++FGeneration;
    // An index that was already out of date is left so, and the next Locate rebuilds it whole.
    if (!Current || Layer.Shapes.empty()) return;
    int PageIndex = -1;
    for (std::size_t P = 0; P < Content.Pages.size() && PageIndex < 0; ++P)
        for (const THostLayer& L : Content.Pages[P].Layers)
            if (&L == &Layer) PageIndex = static_cast<int>(P);
    if (PageIndex < 0) return;
    // Unless the layer's list moved when it grew, the shapes before the new one stay where the
    // index has them; if it moved, the layer's shapes are indexed again (a list that doubles when
    // it moves keeps this linear over many appends).
    const THostShape& First = Layer.Shapes.front();
    const auto It = FIndex.find(First.StaticID);
    // List elements move together, so checking the first shape's address is enough. If a fifth
    // shape forces a list of four to move, all five are entered again; if there was room, only the
    // fifth is. With a single shape there is nothing older to check.
    const bool Moved = Layer.Shapes.size() > 1 && (It == FIndex.end() || It->second.Shape != &First);
    if (Moved)
        for (THostShape& S : Layer.Shapes) IndexShape(S, PageIndex, &Layer, nullptr);
    else
        IndexShape(Layer.Shapes.back(), PageIndex, &Layer, nullptr);
    FIndexGeneration = FGeneration;
}

// Rebuilds the index first if the structure has changed since. Where is written only on success,
// and its pointers hold only until the next structural change.
bool THostDocument::Locate(std::int32_t StaticID, TLocation& Where) {
    if (FIndexGeneration != FGeneration) RebuildIndex();
    auto It = FIndex.find(StaticID);
    if (It == FIndex.end()) return false;
    Where = It->second;
    return true;
}

THostDocument::TLocation THostDocument::Require(std::int32_t StaticID) {
    CheckOpen();
    TLocation Where;
    if (!Locate(StaticID, Where)) Fail("The shape no longer exists (ID " + std::to_string(StaticID) + ").");
    return Where;
}

// Index may be null and is written only when the page is found.
THostPage* THostDocument::FindPage(std::int32_t PageID, int* Index) {
    for (std::size_t I = 0; I < Content.Pages.size(); ++I)
        if (Content.Pages[I].PageID == PageID) {
            if (Index) *Index = static_cast<int>(I);
            return &Content.Pages[I];
        }
    return nullptr;
}

THostLayer* THostDocument::FindLayer(std::int32_t LayerID, int* PageIndex) {
    for (std::size_t P = 0; P < Content.Pages.size(); ++P)
        for (THostLayer& L : Content.Pages[P].Layers)
            if (L.LayerID == LayerID) {
                if (PageIndex) *PageIndex = static_cast<int>(P);
                return &L;
            }
    return nullptr;
}

THostPage& THostDocument::RequirePage(std::int32_t PageID, int* Index) {
    CheckOpen();
    THostPage* P = FindPage(PageID, Index);
    if (!P) Fail("The page no longer exists.");
    return *P;
}

THostLayer& THostDocument::RequireLayer(std::int32_t LayerID, int* PageIndex) {
    CheckOpen();
    THostLayer* L = FindLayer(LayerID, PageIndex);
    if (!L) Fail("The layer no longer exists.");
    return *L;
}

THostPage& THostDocument::ActivePage() {
    CheckOpen();
    if (Content.Pages.empty()) Fail("The document has no page.");
    // An index out of range is corrected to the first page instead of failing.
    if (Content.ActivePage < 0 || Content.ActivePage >= static_cast<int>(Content.Pages.size())) Content.ActivePage = 0;
    return Content.Pages[static_cast<std::size_t>(Content.ActivePage)];
}

// Can change the document: a page without layers is given one, as an edit of its own that can be
// undone. If the remembered layer is not on the active page, the first layer takes over and is
// remembered.
THostLayer& THostDocument::ActiveLayer() {
    THostPage& Page = ActivePage();
    for (THostLayer& L : Page.Layers)
        if (L.LayerID == Content.ActiveLayerID) return L;
    if (Page.Layers.empty()) {
        BeginChange();
        THostLayer L;
        L.LayerID = NewLayerID();
        L.Name = "Layer 1";
        Page.Layers.push_back(L);
        Touch();
    }
    Content.ActiveLayerID = Page.Layers.front().LayerID;
    return Page.Layers.front();
}

namespace {

std::size_t ShapeNodes(const THostShape& S) {
    // The extra one counts the shape itself, so groups and shapes without a curve also weigh on
    // the undo limit.
    std::size_t N = CurveNodeCount(S.Curve) + 1;
    for (const THostShape& C : S.Children) N += ShapeNodes(C);
    return N;
}

std::size_t ContentNodes(const THostContent& C) {
    std::size_t N = 0;
    for (const THostPage& P : C.Pages)
        for (const THostLayer& L : P.Layers)
            for (const THostShape& S : L.Shapes) N += ShapeNodes(S);
    return N;
}

}  // namespace

// Must run before the change, since the copy is the state that Undo returns to.
void THostDocument::PushUndo() {
    FUndo.push_back(Content);
    FUndoNodes.push_back(ContentNodes(Content));
    std::size_t Total = 0;
    for (std::size_t N : FUndoNodes) Total += N;
    // With steps of 1 and 6 million nodes the total of 7 million is over the limit, so the older
    // goes; the loop then stops at one step, although 6 million is still too many.
    while (FUndo.size() > 1 && (FUndo.size() > MaxUndoSteps || Total > MaxUndoNodes)) {
        Total -= FUndoNodes.front();
        FUndo.erase(FUndo.begin());
        FUndoNodes.erase(FUndoNodes.begin());
    }
}

void THostDocument::BeginChange() {
    CheckOpen();
    // Inside a group the copy taken when the group was opened already covers this edit.
    if (FGroupDepth == 0) PushUndo();
    Dirty = true;
    // The structure is as it was: an edit that changes it calls Touch or Appended after it.
}

// Groups may nest. Only the outermost one takes an undo copy and sets the caption; inner captions
// are ignored.
void THostDocument::BeginCommandGroup(const std::string& Caption) {
    CheckOpen();
    if (FGroupDepth == 0) {
        PushUndo();
        FGroupCaption = Caption;
    }
    ++FGroupDepth;
}

void THostDocument::EndCommandGroup() {
    CheckOpen();
    if (FGroupDepth == 0) Fail("No command group is open.");
    // Closing an inner group, say from depth 2 to 1, saves nothing. The depth is already 0 when
    // the save runs, so a failing save still leaves the group closed.
    if (--FGroupDepth == 0) {
        FGroupCaption.clear();
        SaveToSavePath();
    }
}

void THostDocument::Undo(int Levels) {
    CheckOpen();
    if (FGroupDepth > 0) Fail("Undo is not possible while a command group is open.");
    if (Levels < 0) Fail("Invalid number of undo levels.", hrInvalidArg);
    if (Levels > static_cast<int>(FUndo.size())) Fail("There is nothing more to undo.");
    if (Levels == 0) return;
    // With 5 steps kept and Levels 2, step 3 counted from 0 becomes the content and steps 0 to 2
    // remain. The state being left is not kept, so there is no redo.
    Content = FUndo[FUndo.size() - static_cast<std::size_t>(Levels)];
    FUndo.resize(FUndo.size() - static_cast<std::size_t>(Levels));
    FUndoNodes.resize(FUndo.size());
    Dirty = true;
    // The whole content was replaced, so every address in the index is out of date.
    ++FGeneration;
    SaveToSavePath();
}

void THostDocument::SaveToSavePath() {
    if (SavePath.empty()) return;
    SaveAs(SavePath);
}

// Writes the first page only, whichever page is active. An SVG error is turned into the host's own
// error type, so callers meet one kind.
void THostDocument::SaveAs(const std::string& Path) {
    CheckOpen();
    if (!FullFileName.empty() && SamePath(Path, FullFileName))
        Fail("The drawing is never written over the file it was opened from.", hrAccessDenied);
    if (Content.Pages.empty()) Fail("The document has no page.");
    try {
        WriteSvgFile(Path, Content.Pages.front(), Unit, Extras);
    } catch (const ESvgError& E) {
        Fail(E.Message());
    }
}

double THostDocument::ToMM(double Value) const {
    double MM = 1.0;
    UnitToMM(Unit, MM);
    return Value * MM;
}

double THostDocument::FromMM(double Value) const {
    double MM = 1.0;
    UnitToMM(Unit, MM);
    return Value / MM;
}

// ---------------------------------------------------------------- application

THostApp::THostApp(int Major) : VersionMajor(Major) { VersionText = std::to_string(Major) + ".0.0.0"; }

void THostApp::CheckAlive() const {
    if (!Alive) Fail("The RPC server is unavailable.", hrServerUnavailable);
}

// Throws for the first rule that matches and is due. An empty text or a zero ShapeID in a rule
// matches anything. ObjectName is called last, and only for a rule that names an object.
void THostApp::CheckFailure(const char* ClassName, const std::string& Member, std::int32_t ShapeID,
                            const std::function<std::string()>& ObjectName) {
    for (TRule& R : FFailures) {
        const TDrawHostFailure& F = R.Failure;
        if (!F.ClassName.empty() && !SameMemberName(F.ClassName, ClassName)) continue;
        if (!F.Member.empty() && !SameMemberName(F.Member, Member)) continue;
        if (F.ShapeID != 0 && F.ShapeID != ShapeID) continue;
        if (!F.ObjectName.empty() && (!ObjectName || ObjectName() != F.ObjectName)) continue;
        // With Skip 2 and Times 1 the first two matching calls pass, the third throws and later
        // ones pass. A negative Times never runs out. A used-up rule stays listed until it is
        // removed.
        if (R.Failure.Skip > 0) {
            --R.Failure.Skip;
            continue;
        }
        if (R.Failure.Times == 0) continue;
        if (R.Failure.Times > 0) --R.Failure.Times;
        throw EComError(F.Text, F.Code, HostSource);
    }
}

int THostApp::AddFailure(const TDrawHostFailure& Failure) {
    FFailures.push_back(TRule{FNextFailureID, Failure});
    return FNextFailureID++;
}

void THostApp::RemoveFailure(int ID) {
    for (auto It = FFailures.begin(); It != FFailures.end(); ++It)
        if (It->ID == ID) {
            FFailures.erase(It);
            return;
        }
}

void THostApp::ClearFailures() { FFailures.clear(); }

THostDocumentRef THostApp::CreateDocument() {
    auto Doc = std::make_shared<THostDocument>(this);
    Doc->Name = "Untitled-" + std::to_string(FNextUntitled++);
    THostPage Page;
    Page.PageID = Doc->NewPageID();
    Page.Name = "Page 1";
    THostLayer Layer;
    Layer.LayerID = Doc->NewLayerID();
    Layer.Name = "Layer 1";
    Page.Layers.push_back(Layer);
    Doc->Content.Pages.push_back(Page);
    Doc->Content.ActiveLayerID = Layer.LayerID;
    Documents.push_back(Doc);
    Active = Doc;
    return Doc;
}

namespace {

// The index is keyed by StaticID, so nested shapes need their own numbers as well.
void NumberShapes(THostShape& S, THostDocument& Doc) {
    S.StaticID = Doc.NewStaticID();
    for (THostShape& C : S.Children) NumberShapes(C, Doc);
}

}  // namespace

// The target is settled and compared with the source before anything is read. The document joins
// the list only at the end, so a failed read leaves the application as it was.
THostDocumentRef THostApp::OpenSvg(const std::string& Path, const std::string& SavePath) {
    std::string Target = SavePath.empty() ? NestedSavePath(Path) : SavePath;
    if (SamePath(Target, Path)) throw ESvgError(SvgOverwriteOriginalMessage);
    TSvgDrawing Drawing = ReadSvgFile(Path, Limits);
    auto Doc = std::make_shared<THostDocument>(this);
    std::error_code Ec;
    std::filesystem::path Full = std::filesystem::absolute(Path, Ec);
    // Stored as an absolute path, so the check in SaveAs still holds if the working directory
    // changes later.
    Doc->FullFileName = Ec ? Path : Full.lexically_normal().string();
    Doc->Name = std::filesystem::path(Path).filename().string();
    Doc->SavePath = Target;
    Doc->Unit = Drawing.Unit;
    Doc->Extras = Drawing.Extras;
    Doc->LegacyInkscapeVersion = Drawing.LegacyInkscapeVersion;
    THostPage Page = std::move(Drawing.Page);
    Page.PageID = Doc->NewPageID();
    Page.Name = "Page 1";
    for (THostLayer& L : Page.Layers) {
        L.LayerID = Doc->NewLayerID();
        for (THostShape& S : L.Shapes) NumberShapes(S, *Doc);
    }
    Doc->Content.Pages.push_back(std::move(Page));
    Doc->Content.ActiveLayerID = Doc->Content.Pages.front().Layers.front().LayerID;
    Documents.push_back(Doc);
    Active = Doc;
    return Doc;
}

// Nothing is saved here. Whoever still holds the document gets an error from CheckOpen. If it was
// the active one, the last document in the list takes its place.
void THostApp::Close(const THostDocumentRef& Doc) {
    for (auto It = Documents.begin(); It != Documents.end(); ++It)
        if (*It == Doc) {
            Documents.erase(It);
            break;
        }
    Doc->Closed = true;
    if (Active == Doc) Active = Documents.empty() ? nullptr : Documents.back();
}

void THostApp::Activate(const THostDocumentRef& Doc) {
    Doc->CheckOpen();
    Active = Doc;
}

// Positions count from 1; 0 means the document is not in the list, for example after Close.
int THostApp::IndexOf(const THostDocument* Doc) const {
    for (std::size_t I = 0; I < Documents.size(); ++I)
        if (Documents[I].get() == Doc) return static_cast<int>(I) + 1;
    return 0;
}

void THostApp::Quit() {
    Alive = false;
    // Others may still hold these documents after the list is cleared, so each is marked closed
    // first.
    for (const THostDocumentRef& D : Documents) D->Closed = true;
    Documents.clear();
    Active.reset();
    if (Runtime && RunningCookie) Runtime->RevokeActiveObject(RunningCookie);
    // Zero means not registered, so a second Quit does not revoke again.
    RunningCookie = 0;
}

}  // namespace tess
