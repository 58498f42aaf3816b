// Copies of drawing elements in a drawing that was read: a copy that was only moved or turned is
// written as its source element's markup with one transform; a copy changed in any other way is
// written from its outline, so that the change is what the file shows.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <pugixml.hpp>

#include "platform/drawhost.h"
#include "platform/svgdocument.h"

using namespace tess;
namespace fs = std::filesystem;

namespace {

// Reads in binary mode so that line endings reach the string unchanged. A file that cannot be
// opened gives an empty string, which the XML parse in the tests then rejects.
std::string ReadFile(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
}

// Returns the first shape directly on the layer with this name, or null; children of groups are
// not searched. The pointer refers into L.Shapes, so it holds only while the drawing that owns the
// layer lives and that list is unchanged.
const THostShape* Named(const THostLayer& L, const std::string& Name) {
    for (const THostShape& S : L.Shapes)
        if (S.Name == Name) return &S;
    return nullptr;
}

}  // namespace

TEST(ElementCopies, CopiesChangedBeyondAMoveAreWrittenFromTheirOutline) {
    // The process id keeps runs at the same time apart, and the other test uses a different
    // prefix, so both can run in one process. An old directory left under the same id is cleared
    // first.
    const fs::path Dir = fs::temp_directory_path() / ("tessarant-element-copies-" + std::to_string(::getpid()));
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    const std::string In = (Dir / "in.svg").string(), Saved = (Dir / "saved.svg").string();
    {
        // The enclosing block closes the stream, and so flushes it, before the host opens the
        // file.
        std::ofstream Out(In);
        // The viewBox maps 400 x 200 units onto 200 x 100 mm, so one unit is 0.5 mm. With the
        // group's shift of 10 the outline spans x 30 to 100 (the arc reaches 30 past x = 70) and y
        // 20 to 80. With y up from the page's lower edge that is 15 to 50 mm by 60 to 90 mm.
        Out << "<svg xmlns='http://www.w3.org/2000/svg' xmlns:shop='http://example.com/shop' width='200mm' "
               "height='100mm' viewBox='0 0 400 200'><g id='cut' transform='translate(10,0)'>"
               "<path id='dee' shop:material='S235' style='fill:#cc6633' d='m 20,20 h 40 a 30,30 0 0 1 0,60 h -40 z'/>"
               "</g></svg>";
    }
    TDrawHost Host;
    TVariant Doc = Host.OpenSvg(In, Saved);
    TVariant Page = Doc.Get("Pages").Get("Item", {1});
    TVariant Source = Page.Get("Layers").Get("Item", {1}).Get("Shapes").Get("Item", {1});
    const double Left = Source.Get("LeftX").AsDouble(), Bottom = Source.Get("BottomY").AsDouble();
    TVariant Layer = Page.Call("CreateLayer", {TVariant("copies")});
    Doc.Call("BeginCommandGroup", {TVariant("copies")});
    TVariant Moved = Source.Call("CopyToLayer", {Layer});
    // The turn comes before the move because its centre is the source's corner, where the copy
    // still lies. About (15, 60) the copy turns to x -15 to 15 and y 60 to 95; the move then takes
    // it to x 85 to 115 and y 65 to 100. Moved first, it would swing round a distant point and end
    // elsewhere.
    Moved.Call("RotateEx", {TVariant(90.0), TVariant(Left), TVariant(Bottom)});
    Moved.Call("Move", {TVariant(100.0), TVariant(5.0)});
    Moved.Put("Name", TVariant("moved"));
    TVariant Unfilled = Source.Call("CopyToLayer", {Layer});
    Unfilled.Get("Fill").Call("ApplyNoFill");
    Unfilled.Put("Name", TVariant("unfilled"));
    Doc.Call("EndCommandGroup");

    // No save is called for: the file is read straight after the command group ends, so ending the
    // group must have written it.
    const std::string Text = ReadFile(Saved);
    pugi::xml_document Xml;
    ASSERT_TRUE(Xml.load_string(Text.c_str())) << Text;
    // pugixml compares the prefixed name as plain text, so the query needs no namespace set up.
    const pugi::xml_node M = Xml.select_node("//*[@inkscape:label='moved']").node();
    const pugi::xml_node U = Xml.select_node("//*[@inkscape:label='unfilled']").node();
    ASSERT_TRUE(M && U) << Text;
    // The renamed copy is not a moved-only copy either: it keeps its outline but is written anew.
    EXPECT_STRNE(M.attribute("d").value(), "m 20,20 h 40 a 30,30 0 0 1 0,60 h -40 z");
    EXPECT_NE(std::string(U.attribute("style").value()).find("fill:none"), std::string::npos) << Text;

    // Read back, every copy lies where the host put it.
    const TSvgDrawing D = ReadSvgText(Text);
    const THostLayer* Copies = nullptr;
    for (const THostLayer& L : D.Page.Layers)
        if (L.Name == "copies") Copies = &L;
    ASSERT_NE(Copies, nullptr);
    ASSERT_NE(Named(*Copies, "moved"), nullptr);
    const TBoundsD B = ShapeBounds(*Named(*Copies, "moved"));
    EXPECT_NEAR(B.MinX, Left - 30.0 + 100.0, 1e-6);  // a quarter turn about the lower-left corner
    EXPECT_NEAR(B.MinY, Bottom + 5.0, 1e-6);
    fs::remove_all(Dir);
}

TEST(ElementCopies, OnlyMovedCopyIsTheSourceMarkupWithOneTransform) {
    const fs::path Dir = fs::temp_directory_path() / ("tessarant-element-copies2-" + std::to_string(::getpid()));
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    const std::string In = (Dir / "in.svg").string(), Saved = (Dir / "saved.svg").string();
    {
        std::ofstream Out(In);
        Out << "<svg xmlns='http://www.w3.org/2000/svg' xmlns:shop='http://example.com/shop' width='200mm' "
               "height='100mm' viewBox='0 0 400 200'><g id='cut' transform='translate(10,0)'>"
               "<path id='dee' shop:material='S235' style='fill:#cc6633' d='m 20,20 h 40 a 30,30 0 0 1 0,60 h -40 z'/>"
               "</g></svg>";
    }
    TDrawHost Host;
    TVariant Doc = Host.OpenSvg(In, Saved);
    TVariant Page = Doc.Get("Pages").Get("Item", {1});
    TVariant Source = Page.Get("Layers").Get("Item", {1}).Get("Shapes").Get("Item", {1});
    // Taken before anything is copied; the values follow the order MinX, MinY, MaxX, MaxY, Valid.
    const TBoundsD Before{Source.Get("LeftX").AsDouble(), Source.Get("BottomY").AsDouble(),
                          Source.Get("RightX").AsDouble(), Source.Get("TopY").AsDouble(), true};
    TVariant Layer = Page.Call("CreateLayer", {TVariant("copies")});
    Doc.Call("BeginCommandGroup", {TVariant("copies")});
    TVariant Moved = Source.Call("CopyToLayer", {Layer});
    Moved.Call("RotateEx", {TVariant(90.0), TVariant(Before.MinX), TVariant(Before.MinY)});
    Moved.Call("Move", {TVariant(100.0), TVariant(5.0)});
    Doc.Call("EndCommandGroup");

    const std::string Text = ReadFile(Saved);
    pugi::xml_document Xml;
    ASSERT_TRUE(Xml.load_string(Text.c_str())) << Text;
    // The copy is found through its layer, not by a name of its own, because renaming it would
    // make it more than a moved copy.
    const pugi::xml_node C = Xml.select_node("//*[@inkscape:label='copies']/*").node();
    ASSERT_TRUE(C) << Text;
    EXPECT_STREQ(C.name(), "path");
    // The path data must match character for character, relative commands included, so the new
    // position can only come from the transform.
    EXPECT_STREQ(C.attribute("d").value(), "m 20,20 h 40 a 30,30 0 0 1 0,60 h -40 z");
    EXPECT_STREQ(C.attribute("shop:material").value(), "S235");
    // The source has an id but no label. The copy drops the id, and the name it took from there is
    // written as its label.
    EXPECT_STREQ(C.attribute("inkscape:label").value(), "dee");
    EXPECT_FALSE(C.attribute("id")) << "a copy must not repeat its source's id";
    const TSvgDrawing D = ReadSvgText(Text);
    for (const THostLayer& L : D.Page.Layers) {
        if (L.Name != "copies") continue;
        ASSERT_EQ(L.Shapes.size(), 1u);
        const TBoundsD B = ShapeBounds(L.Shapes[0]);
        EXPECT_NEAR(B.MinX, Before.MinX - (Before.MaxY - Before.MinY) + 100.0, 1e-6);
        EXPECT_NEAR(B.MinY, Before.MinY + 5.0, 1e-6);
        // A quarter turn swaps the sides: 35 x 30 mm becomes 30 x 35 mm.
        EXPECT_NEAR(B.MaxX - B.MinX, Before.MaxY - Before.MinY, 1e-6);
        EXPECT_NEAR(B.MaxY - B.MinY, Before.MaxX - Before.MinX, 1e-6);
    }
    fs::remove_all(Dir);
}
