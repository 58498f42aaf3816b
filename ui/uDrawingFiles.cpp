/*
 * Finds a sample drawing to start with and opens drawings in the host. SampleFolders gives the
 * search order, and FindSampleDrawing takes the first usable .svg from it. OpenDrawings then hands
 * each path to the host, activates the document and has SelectFirstPageShapes select what lies on
 * its first page. Failures are gathered as log lines instead of being thrown, so one bad file does
 * not stop the rest.
 */
#include "ui/uDrawingFiles.h"
#include "support/uText.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace tess {

namespace {

namespace fs = std::filesystem;

bool EndsWith(const std::string& Text, const std::string& Suffix) {
    return Text.size() >= Suffix.size() && Text.compare(Text.size() - Suffix.size(), Suffix.size(), Suffix) == 0;
}

// NAME.nested.svg or NAME.nested-N.svg: a file the host wrote beside an opened drawing.
bool IsHostOutput(const std::string& Lower) {
    if (EndsWith(Lower, NestedDrawingSuffix)) return true;
    // For "part.nested-12.svg" the mark is at 4, so the number starts at 12 and has 18 - 4 - 4 - 8
    // = 2 characters, "12". With no digits, as in "part.nested-.svg", the name counts as an
    // ordinary drawing.
    const std::size_t Mark = Lower.rfind(".nested-");
    if (Mark == std::string::npos || !EndsWith(Lower, ".svg")) return false;
    const std::string Number = Lower.substr(Mark + 8, Lower.size() - 4 - Mark - 8);
    return !Number.empty() && Number.find_first_not_of("0123456789") == std::string::npos;
}

// The source tree this file was compiled from (its folder's parent), when the compiler gave a full path.
std::string BuiltFromSourceTree() {
    const fs::path Source(__FILE__);
    if (!Source.is_absolute()) return std::string();
    return Source.parent_path().parent_path().string();
}

}  // namespace

std::vector<std::string> SampleFolders(const std::string& ExecutableDir) {
    std::vector<std::string> Folders;
    auto Add = [&](const fs::path& Folder) {
        if (Folder.empty()) return;
        const std::string Text = (Folder / SampleFolderName).lexically_normal().string();
        // Paths are compared as normalized text, so a folder reached by two routes is listed once,
        // at its earlier place in the order.
        if (std::find(Folders.begin(), Folders.end(), Text) == Folders.end()) Folders.push_back(Text);
    };
    if (!ExecutableDir.empty()) {
        Add(fs::path(ExecutableDir));
        Add(fs::path(ExecutableDir).parent_path());
    }
    const std::string Tree = BuiltFromSourceTree();
    if (!Tree.empty()) Add(fs::path(Tree));
    std::error_code Ec;
    const fs::path Current = fs::current_path(Ec);
    if (!Ec) Add(Current);
    return Folders;
}

std::string FindSampleDrawing(const std::vector<std::string>& Folders) {
    for (const std::string& Folder : Folders) {
        std::error_code Ec;
        if (!fs::is_directory(Folder, Ec)) continue;
        std::vector<std::string> Names;
        // The error code forms keep an unreadable folder from throwing; the walk just ends, and
        // the names found so far still count.
        for (fs::directory_iterator It(Folder, Ec), End; !Ec && It != End; It.increment(Ec)) {
            if (!It->is_regular_file(Ec)) continue;
            const std::string Name = It->path().filename().string();
            // The lower-case copy serves the tests only; the name itself is kept as the disk
            // spells it, for sorting and for the returned path.
            const std::string Lower = LowerAscii(Name);
            if (EndsWith(Lower, ".svg") && !IsHostOutput(Lower)) Names.push_back(Name);
        }
        if (Names.empty()) continue;
        std::sort(Names.begin(), Names.end());
        return (fs::path(Folder) / Names.front()).string();
    }
    return std::string();
}

int SelectFirstPageShapes(const TVariant& Application, const TVariant& Document) {
    // The host's collections count from 1, here and in the loops below.
    const TVariant Page = Document.Get("Pages").Get("Item", {TVariant(1)});
    Page.Call("Activate");
    const TVariant Range = Application.Call("CreateShapeRange");
    const TVariant Layers = Page.Get("Layers");
    const int LayerCount = Layers.Get("Count").AsInteger();
    for (int L = 1; L <= LayerCount; ++L) {
        const TVariant Shapes = Layers.Get("Item", {TVariant(L)}).Get("Shapes");
        const int Count = Shapes.Get("Count").AsInteger();
        for (int I = 1; I <= Count; ++I) Range.Call("Add", {Shapes.Get("Item", {TVariant(I)})});
    }
    const int Selected = Range.Get("Count").AsInteger();
    // With an empty range no selection is made, and the caller gets 0.
    if (Selected > 0) Range.Call("CreateSelection");
    return Selected;
}

TOpenedDrawings OpenDrawings(TDrawHost& Host, const std::vector<std::string>& Paths) {
    TOpenedDrawings Out;
    TVariant First;
    for (const std::string& Path : Paths) {
        try {
            const TVariant Document = Host.OpenSvg(Path);
            Document.Call("Activate");
            const int Count = SelectFirstPageShapes(Host.Application(), Document);
            const std::string SavePath = Host.SavePathOf(Document);
            Out.LogLines.push_back(FormatText(DrawingOpenedFormat, Path.c_str(), Count, SavePath.c_str()));
            // SavePath and First come from the same drawing, the first one that got through every
            // step above.
            if (Out.OpenedCount == 0) {
                First = Document;
                Out.SavePath = SavePath;
            }
            ++Out.OpenedCount;
        } catch (const Exception& E) {
            Out.LogLines.push_back(FormatText(DrawingOpenFailedFormat, Path.c_str(), E.Message().c_str()));
        } catch (const std::exception& E) {
            Out.LogLines.push_back(FormatText(DrawingOpenFailedFormat, Path.c_str(), E.what()));
        }
    }
    // Each drawing was activated as it opened, so the first is brought forward again to agree with
    // SavePath.
    if (Out.OpenedCount > 1) First.Call("Activate");
    return Out;
}

}  // namespace tess
