#include "headless/uInkscapeEffect.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <iostream>
#include <mutex>
#include <set>

#include <pugixml.hpp>

#include "corel/uCorelConnection.h"
#include "corel/uCorelSelection.h"
#include "corel/uCorelWorker.h"
#include "corel/uNestReportJob.h"
#include "nesting/uNestEngine.h"
#include "platform/drawhost.h"
#include "platform/drawhostdispatch.h"
#include "platform/registry.h"
#include "platform/svgdocument.h"
#include "support/uText.h"

namespace tess {

namespace {

constexpr const char* IdPrefix = "--id=";
// Inkscape adds this when the node tool has nodes selected; the effect works on whole objects.
constexpr const char* SelectedNodesPrefix = "--selected-nodes=";

bool StartsWith(const std::string& Text, const char* Prefix) { return Text.rfind(Prefix, 0) == 0; }

std::string JoinNames(const std::vector<std::string>& Names) {
    std::string Text;
    const std::size_t Shown = std::min<std::size_t>(Names.size(), static_cast<std::size_t>(MaxReportedShapes));
    for (std::size_t I = 0; I < Shown; ++I) Text += (I ? ", " : "") + Names[I];
    if (Names.size() > Shown) Text += FormatText(MoreNamesFormat, Names.size() - Shown);
    return Text;
}

const THostShape* FindBySvgId(const std::vector<THostShape>& Shapes, const std::string& Id) {
    for (const THostShape& S : Shapes) {
        if (S.SvgId == Id) return &S;
        if (const THostShape* F = FindBySvgId(S.Children, Id)) return F;
    }
    return nullptr;
}

// Every id the document holds, so that the new elements get ids of their own.
void CollectIds(const pugi::xml_node& Node, std::set<std::string>& Ids) {
    for (pugi::xml_node N = Node.first_child(); N; N = N.next_sibling()) {
        if (N.type() != pugi::node_element) continue;
        if (const pugi::xml_attribute A = N.attribute("id")) Ids.insert(A.value());
        CollectIds(N, Ids);
    }
}

void CollectModelIds(const std::vector<THostShape>& Shapes, std::set<std::string>& Ids) {
    for (const THostShape& S : Shapes) {
        if (!S.SvgId.empty()) Ids.insert(S.SvgId);
        CollectModelIds(S.Children, Ids);
    }
}

std::string UniqueId(const std::string& Base, std::set<std::string>& Taken) {
    std::string Id = Base;
    for (int K = 2; !Taken.insert(Id).second; ++K) Id = Base + "-" + std::to_string(K);
    return Id;
}

// The result layer, its frames and its copies get ids no other element of the document has: the layer
// its own name, a frame the layer's name and its own, a copy its source's id with the copy's number.
void NameResultElements(THostDocument& Doc, const std::string& LayerName, const TNestResult& R,
                        const std::vector<TNestPart>& Parts, const std::vector<std::string>& SourceIds) {
    std::set<std::string> Taken;
    if (Doc.Extras.Source) {
        pugi::xml_document Xml;
        if (Xml.load_buffer(Doc.Extras.Source->Text.data(), Doc.Extras.Source->Text.size())) CollectIds(Xml, Taken);
    }
    THostPage& Page = Doc.Content.Pages.front();
    THostLayer* Result = nullptr;
    for (THostLayer& L : Page.Layers) {
        if (!L.SvgId.empty()) Taken.insert(L.SvgId);
        CollectModelIds(L.Shapes, Taken);
        if (L.Name == LayerName && !L.Source) Result = &L;
    }
    // The layer holds the frames first, then one copy per placement in placement order.
    if (!Result || Result->Shapes.size() != static_cast<std::size_t>(R.SheetCount) + R.Placements.size()) return;
    Result->SvgId = UniqueId(LayerName, Taken);
    const std::size_t Frames = static_cast<std::size_t>(R.SheetCount);
    std::vector<int> CopiesOf(SourceIds.size(), 0);
    for (std::size_t I = 0; I < Result->Shapes.size(); ++I) {
        THostShape& S = Result->Shapes[I];
        if (I < Frames) {
            S.SvgId = UniqueId(LayerName + "_" + S.Name, Taken);
            continue;
        }
        const std::size_t P = I - Frames;
        if (P >= R.Placements.size()) break;
        const std::size_t Source =
            static_cast<std::size_t>(Parts[static_cast<std::size_t>(R.Placements[P].PartIndex)].SourceIndex);
        const std::string Base = Source < SourceIds.size() ? SourceIds[Source] : std::string("parca");
        const int Number = Source < CopiesOf.size() ? ++CopiesOf[Source] : static_cast<int>(P) + 1;
        S.SvgId = UniqueId(Base + "-yerlesim" + std::to_string(Number), Taken);
    }
}

}  // namespace

bool IsInkscapeEffectRequest(const std::vector<std::string>& Params) {
    const std::string Switch = InkscapeEffectSwitch;
    for (const std::string& P : Params)
        if (P == Switch || StartsWith(P, (Switch + "=").c_str())) return true;
    return false;
}

TInkscapeEffectOptions ParseInkscapeEffectCommandLine(const std::vector<std::string>& Params) {
    TInkscapeEffectOptions O;
    THeadlessNestOptions Nest;
    std::set<std::string> Given, Ids;
    std::string Width, Height;
    bool HaveWidth = false, HaveHeight = false, DrawnHoles = false;
    const std::string Switch = InkscapeEffectSwitch;
    for (std::size_t I = 0; I < Params.size(); ++I) {
        const std::string& P = Params[I];
        if (P == Switch || StartsWith(P, (Switch + "=").c_str()) || StartsWith(P, SelectedNodesPrefix)) continue;
        if (StartsWith(P, IdPrefix)) {
            const std::string Id = P.substr(std::char_traits<char>::length(IdPrefix));
            if (!Id.empty() && Ids.insert(Id).second) O.Ids.push_back(Id);
            continue;
        }
        if (P.size() > 2 && P[0] == '-' && P[1] == '-') {
            const std::size_t Eq = P.find('=');
            if (Eq == std::string::npos)
                throw EHeadlessNestError(FormatText(EffectSettingFormFormat, P.c_str()));
            const std::string Name = P.substr(2, Eq - 2);
            const std::string Value = P.substr(Eq + 1);
            if (!Given.insert(Name).second) throw EHeadlessNestError(FormatText(RepeatedSettingFormat, Name.c_str()));
            if (Name == "sheet_width") {
                Width = Value;
                HaveWidth = true;
            } else if (Name == "sheet_height") {
                Height = Value;
                HaveHeight = true;
            } else if (Name == "drawn_holes") {
                // The dialog's own switch for holes=auto's reading of shapes drawn over a part; it
                // leaves the placing inside holes to the holes switch.
                if (Value != "true" && Value != "false")
                    throw EHeadlessNestError(std::string("drawn_holes") + TrueFalseSuffix);
                DrawnHoles = Value == "true";
            } else if (Name == "report") {
                // The dialog's report switch: the report goes beside the drawing (DOCUMENT_PATH).
                if (Value != "true" && Value != "false") throw EHeadlessNestError(std::string("report") + TrueFalseSuffix);
                O.Report = Value == "true";
            } else if (Name == "layer" || Name == "sheet") {
                // The effect works on the selection, and the sheet comes as two fields.
                throw EHeadlessNestError(FormatText(EffectUnknownSettingFormat, Name.c_str()));
            } else {
                ApplyNestArgument(Name + "=" + Value, Nest);
            }
            continue;
        }
        // The document: a plain parameter, and the last one.
        if (I + 1 != Params.size() || P.empty()) throw EHeadlessNestError(FormatText(EffectUnexpectedParameterFormat, P.c_str()));
        O.DocumentPath = P;
    }
    if (HaveWidth) Nest.Settings.SheetWidth = ParseSettingNumber(Width, SheetWidthFieldLabel);
    if (HaveHeight) Nest.Settings.SheetHeight = ParseSettingNumber(Height, SheetHeightFieldLabel);
    if (O.DocumentPath.empty()) throw EHeadlessNestError(EffectNoDocumentMessage);
    Nest.Settings.Validate();
    O.Settings = Nest.Settings;
    O.HolesFromShapes = Nest.HolesFromShapes || DrawnHoles;
    return O;
}

namespace {

// The chain on valid options; returns the new document's text, and in Notes what the user must read.
std::string RunEffectChain(const TInkscapeEffectOptions& O, const TNestReportWriter& WriteReport, std::string& Notes) {
    // A runtime of this run's own: the built-in host is the only one registered and running in it.
    TComRuntime Runtime;
    TDrawHost Host;
    Host.Register(Runtime);
    TVariant Document = Host.OpenSvg(O.DocumentPath);
    THostDocumentRef Doc = DocumentOf(Document);
    {
        // The new document goes to standard output only; the host writes no file beside Inkscape's.
        std::lock_guard<std::recursive_mutex> Guard(Host.State()->Lock);
        Doc->SavePath.clear();
    }
    if (O.Ids.empty()) throw EHeadlessNestError(EffectNoSelectionMessage);

    // The selection by id, in Inkscape's order; ids that are no drawn shape (hidden objects, layers,
    // definitions) are left out and named.
    std::vector<std::int32_t> StaticIDs;
    std::vector<std::string> SourceIds, Skipped;
    {
        std::lock_guard<std::recursive_mutex> Guard(Host.State()->Lock);
        const THostPage& Page = Doc->Content.Pages.front();
        for (const std::string& Id : O.Ids) {
            const THostShape* Found = nullptr;
            for (const THostLayer& L : Page.Layers)
                if ((Found = FindBySvgId(L.Shapes, Id))) break;
            if (Found) {
                StaticIDs.push_back(Found->StaticID);
                SourceIds.push_back(Id);
            } else {
                Skipped.push_back(Id);
            }
        }
    }
    if (StaticIDs.empty()) throw EHeadlessNestError(FormatText(EffectNothingDrawnFormat, JoinNames(Skipped).c_str()));
    if (!Skipped.empty())
        Notes += FormatText(EffectSkippedFormat, static_cast<int>(Skipped.size()), JoinNames(Skipped).c_str()) + "\n";

    const TVariant App = Host.Application();
    Document.Call("Activate");
    TVariant Page = Document.Get("Pages").Get("Item", {1});
    Page.Call("Activate");
    TVariant Range = InvokeMethod(App, "CreateShapeRange");
    for (const std::int32_t ID : StaticIDs)
        Range.Call("Add", {Page.Call("FindShape", {TVariant(""), TVariant(0), TVariant(ID), TVariant(true)})});
    Range.Call("CreateSelection");

    TCorelConnection Connection(Runtime);
    Connection.Connect(false);
    TCorelSelection Selection(Connection);
    Selection.SetHolesFromShapes(O.HolesFromShapes);
    // Inkscape drawings are read as the headless nest reads them: strokes without fill are cut lines.
    Selection.SetReading(TShapeReading::Auto);
    Selection.SetJoinTolerance(DefaultSvgJoinToleranceMM);
    const TCorelSelectionInfo Info = Selection.ReadSelection();
    const double Tolerance = O.Settings.EffectiveFlattenTolerance();
    std::vector<TNestPart> Parts;
    try {
        Parts = Selection.ImportParts(Tolerance, TNestCancel());
    } catch (const ECorelError&) {
        const std::vector<TShapeImportFailure> Failures = Selection.ImportFailures(Tolerance, TNestCancel());
        if (Failures.empty()) throw;
        throw EHeadlessNestError(ImportFailuresMessage(Failures));
    }

    const auto Started = std::chrono::steady_clock::now();
    TNestResult R;
    CalculateNest(R, Parts, O.Settings, TNestCancel(), TNestProgress(), TNestStageNotify(), TNestImproveOptions());
    const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count();

    std::string Unplaced;
    if (!R.Unplaced.empty()) {
        Unplaced = FormatText(UnplacedHeaderFormat, static_cast<int>(R.Unplaced.size()));
        for (const std::int32_t Index : R.Unplaced) {
            const TNestPart& Part = Parts[static_cast<std::size_t>(Index)];
            const std::size_t Source = static_cast<std::size_t>(Part.SourceIndex);
            const std::string Layer = Source < Info.Shapes.size() ? Info.Shapes[Source].LayerName : std::string();
            Unplaced += "\n  " + ShapeReportName(Part.Name, Layer, Part.SourceIndex + 1);
        }
    }
    if (R.Placements.empty()) throw EHeadlessNestError(std::string(EffectNothingFitsMessage) + "\n" + Unplaced);

    std::string LayerName;
    Selection.SetResultBesideDrawing(true);
    Selection.ExportNest(R, LayerName);
    if (!Unplaced.empty()) Notes += std::string(EffectUnplacedNote) + "\n" + Unplaced + "\n";
    // The report is asked for beside the drawing; the nest stands whether or not it can be written.
    // A written report is not announced: Inkscape would hold the result behind a message box for
    // it. One that could not be written is said.
    if (O.Report) {
        try {
            if (O.DrawingPath.empty()) throw EReportError(EffectReportUnsavedMessage);
            const std::string Path = ReportPathBeside(O.DrawingPath);
            CheckReportTarget(Path, {O.DrawingPath});
            std::ostringstream Said;
            WriteRequestedReport(WriteReport, Path, [&] { return NestReportInput(Parts, R, Info, O.DrawingPath, Seconds); },
                                 Said);
        } catch (...) {
            Notes += std::string(EffectReportFailedPrefix) + CurrentFailureMessage() + "\n";
        }
    }

    std::lock_guard<std::recursive_mutex> Guard(Host.State()->Lock);
    NameResultElements(*Doc, LayerName, R, Parts, SourceIds);
    // In Inkscape the result is a layer also in a drawing that has none of its own (the host keeps
    // such a drawing's top-level groups as its layers and would write a plain group).
    if (Doc->Extras.Source && !Doc->Extras.Source->MarksLayers) {
        auto Marked = std::make_shared<TSvgSourceDocument>(*Doc->Extras.Source);
        Marked->MarksLayers = true;
        Doc->Extras.Source = Marked;
    }
    return WriteSvgText(Doc->Content.Pages.front(), Doc->Unit, Doc->Extras);
}

}  // namespace

int RunInkscapeEffect(const std::vector<std::string>& Params, std::ostream& Out, std::ostream& Err,
                      const TNestReportWriter& WriteReport) {
    try {
        TInkscapeEffectOptions O = ParseInkscapeEffectCommandLine(Params);
        // Inkscape names the drawing it works on here (empty for one never saved); the document
        // parameter is its temporary copy.
        if (const char* Drawing = std::getenv("DOCUMENT_PATH")) O.DrawingPath = Drawing;
        std::string Notes;
        const std::string Text = RunEffectChain(O, WriteReport, Notes);
        Out.write(Text.data(), static_cast<std::streamsize>(Text.size()));
        Out.flush();
        if (!Out) throw EHeadlessNestError(EffectOutputFailedMessage);
        if (!Notes.empty()) {
            Err << EffectMessagePrefix << Notes;
            Err.flush();
        }
        return EffectExitDone;
    } catch (...) {
        Err << EffectMessagePrefix << CurrentFailureMessage() << '\n';
    }
    Err.flush();
    return EffectExitRefused;
}

int RunInkscapeEffect(const std::vector<std::string>& Params, const TNestReportWriter& WriteReport) {
    return RunInkscapeEffect(Params, std::cout, std::cerr, WriteReport);
}

}  // namespace tess
