// Quantities: how copies= and data-copies="N" are read and refused, how they resolve to the copies of
// each shape, and whole headless runs that nest the copies, spill them to further sheets, write one
// copy of the source per placement and count what was left over.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "corel/uCorelGeometry.h"
#include "corel/uCorelSelection.h"
#include "headless/uHeadlessNest.h"
#include "corel/uPartQuantities.h"
#include "geometry/uPolygon.h"
#include "geometry/uPolygonCollision.h"
#include "geometry/uPolygonOperations.h"
#include "nesting/uNestModels.h"
#include "platform/drawhost.h"

using namespace tess;
namespace fs = std::filesystem;

namespace {

// A file that can't be opened yields an empty string instead of an error, so a missing output
// shows up as failed occurrence counts in the calling test.
std::string ReadFile(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
}

// Replaces any earlier content. The stream closes when the function returns, so the text is
// flushed before the host opens the file.
void WriteFile(const std::string& Path, const std::string& Text) {
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out << Text;
}

// A trailing newline adds no empty last entry: "a\nb\n" gives two lines. Empty text gives an empty
// vector, which has no [0] and no back() to read.
std::vector<std::string> Lines(const std::string& Text) {
    std::vector<std::string> Out;
    std::stringstream S(Text);
    for (std::string L; std::getline(S, L);) Out.push_back(L);
    return Out;
}

// The search resumes one character after each hit, so overlapping hits count too. That matters for
// pieces that begin and end with a newline: two such lines in a row share the newline between
// them, and both are still found.
std::size_t Occurrences(const std::string& Text, const std::string& Piece) {
    std::size_t N = 0;
    for (std::size_t P = Text.find(Piece); P != std::string::npos; P = Text.find(Piece, P + 1)) ++N;
    return N;
}

// A 200 mm page with Body in one layer "Cut".
std::string Drawing(const std::string& Body) {
    // The viewBox spans 200 units over 200 mm, so one unit in Body is one millimetre and the
    // coordinates in the tests compare directly with sheet, gap and border settings.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\""
           " width=\"200mm\" height=\"200mm\" viewBox=\"0 0 200 200\">"
           "<g id=\"Cut\" inkscape:groupmode=\"layer\" inkscape:label=\"Cut\">" +
           Body + "</g></svg>";
}

// Puts the class name before the message, so one comparison pins both. A body that doesn't throw
// gives "no error", which matches none of the expected refusals. An exception not derived from
// Exception passes through and fails the test.
std::string ErrorOf(const std::function<void()>& Body) {
    try {
        Body();
    } catch (const Exception& E) {
        return E.ClassName() + ": " + E.Message();
    }
    return "no error";
}

// The sentence that closes each message about a bad number. Held as a std::string so that it can
// be joined with + to the quoted value.
const std::string Rule = QuantityRuleText;

}  // namespace

// ---------------------------------------------------------------- reading a quantity

TEST(PartQuantities, AQuantityIsAWholeNumberFromOneToTheLimit) {
    // Blanks around the digits are dropped and leading zeros carry no weight, so a long run of
    // zeros before a 3 still reads as 3: the length of the text says nothing about its size. The
    // limit itself, 10000, is accepted.
    const std::vector<std::pair<std::string, std::int32_t>> Good = {
        {"1", 1}, {"5", 5}, {" 12 ", 12}, {"\t7", 7}, {"007", 7}, {"10000", MaxPartCopies}, {"0000000000000000003", 3}};
    for (const auto& [Text, Want] : Good) {
        // Starts from a value no quantity can have, so a call that returns true without storing a
        // result is caught by the next comparison.
        std::int32_t Got = -1;
        EXPECT_TRUE(TryParseQuantity(Text, Got)) << Text;
        EXPECT_EQ(Got, Want) << Text;
    }
    // Zero, negatives, fractions in either spelling, exponents, signs, words, grouping, non-ASCII
    // digits, and numbers past the limit up to ones that overflow every integer type.
    for (const std::string Text : {"", "  ", "0", "000", "-1", "-0", "+3", "2.5", "2,5", "2.0", "1e3", "0x10", "abc",
                                   "5 5", "1 000", "1.000", "\xd9\xa3", "10001", "4294967297", "18446744073709551617",
                                   "99999999999999999999999999999"}) {
        // A refusal must leave the caller's variable as it was, hence the check that -1 survives.
        // 4294967297 is 2^32 + 1 and 18446744073709551617 is 2^64 + 1: a parser that let them wrap
        // would see 1, a legal quantity, and accept them.
        std::int32_t Got = -1;
        EXPECT_FALSE(TryParseQuantity(Text, Got)) << Text;
        EXPECT_EQ(Got, -1) << Text;
        // The throwing form refuses the same texts. It puts the caller's label first and quotes
        // the text untrimmed, so two blanks appear as two blanks between the quotes.
        EXPECT_EQ(ErrorOf([&] { ParseQuantity(Text, "Adet"); }),
                  "EQuantityError: Adet: \"" + Text + "\" geçersiz. " + Rule)
            << Text;
    }
}

// A lone number without a colon sets the quantity for the whole job; anything else is cut at
// commas into KEY:QUANTITY entries. The two forms exclude each other.
TEST(PartQuantities, TheCommandLineValueReadsInBothFormsAndEveryBadEntryIsNamed) {
    TQuantityRequest All = ParseQuantityRequest(" 4 ");
    EXPECT_TRUE(All.ForEveryPart);
    EXPECT_EQ(All.Copies, 4);
    EXPECT_TRUE(All.Entries.empty());

    // Keys keep their spelling; a key may hold a colon (split at the last one); blanks around go.
    TQuantityRequest Some = ParseQuantityRequest("plate:3, Flanş büyük : 2,ns:part:7");
    EXPECT_FALSE(Some.ForEveryPart);
    // An assertion, not an expectation, because the lines below index the entries. They stay in
    // the order in which they were written.
    ASSERT_EQ(Some.Entries.size(), 3u);
    EXPECT_EQ(Some.Entries[0].Key, "plate");
    EXPECT_EQ(Some.Entries[0].Copies, 3);
    EXPECT_EQ(Some.Entries[1].Key, "Flanş büyük");
    EXPECT_EQ(Some.Entries[1].Copies, 2);
    EXPECT_EQ(Some.Entries[2].Key, "ns:part");
    EXPECT_EQ(Some.Entries[2].Copies, 7);

    const std::string Q = "EQuantityError: copies";
    // Once an entry has a key, a bad number is reported with that key in brackets. "a:2,5" is cut
    // at the comma into "a:2" and "5", so the complaint is about a "5" without a key, while
    // "a:2.5" stays one entry and fails as a number. A comma at the end counts as an empty entry.
    const std::vector<std::pair<std::string, std::string>> Refused = {
        {"", Q + " için bir adet (copies=5) ya da KİMLİK:ADET listesi (copies=plaka:5,flanş:2) gerekiyor."},
        {"0", Q + ": \"0\" geçersiz. " + Rule},
        {"-2", Q + ": \"-2\" geçersiz. " + Rule},
        {"1.5", Q + ": \"1.5\" geçersiz. " + Rule},
        {"12345678901234567890", Q + ": \"12345678901234567890\" geçersiz. " + Rule},
        {"a:0", Q + " (a): \"0\" geçersiz. " + Rule},
        {"a:-1", Q + " (a): \"-1\" geçersiz. " + Rule},
        {"a:2,5", Q + ": \"5\" KİMLİK:ADET biçiminde değil; bir adet bütün parçalar için tek başına verilir (copies=5)."},
        {"a:2.5", Q + " (a): \"2.5\" geçersiz. " + Rule},
        {"a:", Q + " (a): \"\" geçersiz. " + Rule},
        {"a:x", Q + " (a): \"x\" geçersiz. " + Rule},
        {"a:99999999999", Q + " (a): \"99999999999\" geçersiz. " + Rule},
        {":3", Q + ": \":3\" içinde kimlik yok."},
        {"a:1,,b:2", Q + ": boş bir giriş var; girişler KİMLİK:ADET biçiminde, virgülle ayrılmış olmalıdır."},
        {"a:1,", Q + ": boş bir giriş var; girişler KİMLİK:ADET biçiminde, virgülle ayrılmış olmalıdır."},
        {"a:1,b:2,a:1", Q + ": \"a\" iki kez verildi."},
    };
    for (const auto& [Value, Want] : Refused) EXPECT_EQ(ErrorOf([&] { ParseQuantityRequest(Value); }), Want) << Value;
}

// Each subject pairs the names a shape answers to with the quantity the drawing gave it. The
// result has one number per subject, in the same order. The last subject has no name, so a key
// can't reach it, but a bare number does.
TEST(PartQuantities, KeysResolveByNameOrIdAndTheCommandLineWinsOverTheDrawing) {
    // plate: label "Plate" over id "p1"; two shapes share the label "washer"; "bolt" asks for 4 itself.
    const std::vector<TQuantitySubject> Parts = {
        {{"Plate", "p1"}, 1}, {{"washer", "w1"}, 1}, {{"washer", "w2"}, 1}, {{"bolt"}, 4}, {{}, 2}};
    struct TCase {
        const char* Value;  // nullptr: no copies= at all
        std::vector<std::int32_t> Want;
    };
    // A bare number replaces every quantity, including the 4 and the 2 from the drawing. A keyed
    // list touches just the subjects it names, and a key shared by two shapes sets both. "bolt:1"
    // turns 4 into 1: the command line replaces the drawing's value and doesn't add to it or take
    // the larger.
    const TCase Cases[] = {
        {nullptr, {1, 1, 1, 4, 2}},
        {"3", {3, 3, 3, 3, 3}},
        {"Plate:5", {5, 1, 1, 4, 2}},
        {"p1:5", {5, 1, 1, 4, 2}},
        {"p1:5,Plate:5", {5, 1, 1, 4, 2}},  // two keys of one part that agree
        {"washer:6", {1, 6, 6, 4, 2}},
        {"w2:6", {1, 1, 6, 4, 2}},
        {"bolt:1", {1, 1, 1, 1, 2}},
    };
    for (const TCase& C : Cases) {
        // A default-constructed request stands for a run without copies= and leaves each subject
        // its own quantity.
        const TQuantityRequest R = C.Value ? ParseQuantityRequest(C.Value) : TQuantityRequest();
        EXPECT_EQ(ResolveQuantities(R, Parts), C.Want) << (C.Value ? C.Value : "(none)");
    }
    const std::string Q = "EQuantityError: copies: ";
    // Keys are matched with their case: "plate" doesn't find "Plate". An unmatched key stops the
    // job, so a typing error can't silently leave a part at its old quantity.
    EXPECT_EQ(ErrorOf([&] { ResolveQuantities(ParseQuantityRequest("plate:2"), Parts); }),
              Q + "\"plate\" hiçbir parçanın adı ya da kimliği değil.");
    // Two keys that reach one part with different numbers are refused, so the order of the entries
    // can't decide the outcome. The message quotes both keys, then the part by its first name.
    EXPECT_EQ(ErrorOf([&] { ResolveQuantities(ParseQuantityRequest("Plate:2,p1:3"), Parts); }),
              Q + "\"Plate\" ve \"p1\" aynı parçayı (\"Plate\") farklı adetlerle adlandırıyor.");
    // The clash may concern one member of a group: "washer" covers w1 and w2, and "w1" disagrees
    // on the first of them alone.
    EXPECT_EQ(ErrorOf([&] { ResolveQuantities(ParseQuantityRequest("washer:2,w1:3"), Parts); }),
              Q + "\"washer\" ve \"w1\" aynı parçayı (\"washer\") farklı adetlerle adlandırıyor.");
    // One job holds at most MaxJobCopies parts, whichever way they were asked for.
    EXPECT_EQ(ResolveQuantities(ParseQuantityRequest("2000"), Parts), std::vector<std::int32_t>(5, 2000));
    // Each quantity here is legal by itself; the sum is what counts. Five parts at 2000 make
    // exactly 10000 and pass, five at 2001 make 10005 and fail.
    EXPECT_EQ(ErrorOf([&] { ResolveQuantities(ParseQuantityRequest("2001"), Parts); }),
              "EQuantityError: Toplam adet 10005; bir işte en fazla 10000 parça yerleştirilebilir.");
    // The same cap holds for quantities that come from the drawing, since this request is empty:
    // 10000 + 1 is one too many.
    EXPECT_EQ(ErrorOf([&] { ResolveQuantities(TQuantityRequest(), {{{"a"}, 10000}, {{"b"}, 1}}); }),
              "EQuantityError: Toplam adet 10001; bir işte en fazla 10000 parça yerleştirilebilir.");
}

// Expansion repeats each part in place, so copies of one source stand next to each other. With
// quantities 3 and 2, positions 0 to 2 belong to a and 3 to 4 to b. Placements and leftovers refer
// to these positions, while SourceIndex leads back to the shape.
TEST(PartQuantities, CopiesAreSeparatePartsOfTheirSourceAndTheTallyCountsPerSource) {
    TNestPart A, B;
    A.SourceIndex = 0;
    A.Name = "a";
    B.SourceIndex = 1;
    B.Name = "b";
    const std::vector<TNestPart> Parts = ExpandCopies({A, B}, {3, 2});
    ASSERT_EQ(Parts.size(), 5u);
    const std::vector<std::int32_t> Sources = {Parts[0].SourceIndex, Parts[1].SourceIndex, Parts[2].SourceIndex,
                                               Parts[3].SourceIndex, Parts[4].SourceIndex};
    EXPECT_EQ(Sources, (std::vector<std::int32_t>{0, 0, 0, 1, 1}));
    // The quantities must pair one to one with the parts; a shorter list is refused before it can
    // be read past its end.
    EXPECT_EQ(ErrorOf([&] { ExpandCopies({A, B}, {3}); }),
              "EQuantityError: Adet listesi seçimle eşleşmiyor (1 adet, 2 nesne). Seçimi yeniden okuyun.");
    // Quantities are checked again here, so a zero that didn't come through the parser can't make
    // a part vanish from the job.
    EXPECT_EQ(ErrorOf([&] { ExpandCopies({A, B}, {3, 0}); }), "EQuantityError: Adet: \"0\" geçersiz. " + Rule);

    // Two of a's three copies and none of b's were placed.
    TNestResult R;
    // Positions 0 and 2 are copies of a. The leftovers 1, 3 and 4 are its remaining copy and both
    // of b's.
    for (const std::int32_t Index : {0, 2}) {
        TNestPlacement P;
        P.PartIndex = Index;
        R.Placements.push_back(P);
    }
    R.Unplaced = {1, 3, 4};
    const std::vector<TPartTally> T = TallyCopies(Parts, R);
    ASSERT_EQ(T.size(), 2u);
    EXPECT_EQ(T[0].Wanted, 3);
    EXPECT_EQ(T[0].Placed, 2);
    EXPECT_EQ(T[1].Wanted, 2);
    EXPECT_EQ(T[1].Placed, 0);
    // The callback is given a source index, not a position in the expanded list, so it is asked
    // for 0 and 1 though there are five parts.
    const auto Name = [](std::int32_t Source) { return Source == 0 ? std::string("\"a\"") : std::string("\"b\""); };
    // Lines are joined by a newline with none after the last, so the caller has to end the text
    // itself.
    EXPECT_EQ(LeftoverTallyLines(Parts, R, Name),
              "  \"a\": 2 / 3 adet yerleşti, 1 adet yerleşmedi.\n  \"b\": 0 / 2 adet yerleşti, 2 adet yerleşmedi.");
    // With each copy placed the text is empty, not a list of complete parts, so a full success
    // prints no tally.
    R.Placements.clear();
    for (std::int32_t I = 0; I < 5; ++I) {
        TNestPlacement P;
        P.PartIndex = I;
        R.Placements.push_back(P);
    }
    R.Unplaced.clear();
    EXPECT_EQ(LeftoverTallyLines(Parts, R, Name), "");
}

// ---------------------------------------------------------------- the drawing's own quantity

TEST(PartQuantities, TheHostGivesTheIdAndTheDataAttributesAsObjectDataAndCopiesCarryNone) {
    // The process id keeps test processes that run at the same time out of each other's directory.
    const fs::path Dir = fs::temp_directory_path() / ("tessarant-quantities-" + std::to_string(::getpid()));
    fs::create_directories(Dir);
    const std::string In = (Dir / "in.svg").string();
    WriteFile(In, Drawing("<rect id=\"p1\" inkscape:label=\"Plate\" data-copies=\"5\" data-note=\"x\" width=\"10\" "
                          "height=\"10\"/><rect width=\"5\" height=\"5\"/>"));
    TDrawHost Host;
    TVariant Doc = Host.OpenSvg(In, (Dir / "out.svg").string());
    // Collections of the host count from 1, so this is the layer "Cut" and, below, its first
    // shape.
    TVariant Layer = Doc.Get("ActivePage").Get("Layers").Get("Item", {1});
    TVariant Plate = Layer.Get("Shapes").Get("Item", {1});
    const auto Data = ReadObjectData(Plate);
    // The id comes first, then the data attributes under their full names in the order of the
    // markup. The label isn't among them; the shape carries it as its name.
    const std::vector<std::pair<std::string, std::string>> Want = {{"id", "p1"}, {"data-copies", "5"}, {"data-note", "x"}};
    EXPECT_EQ(Data, Want);
    EXPECT_EQ(Plate.Get("ObjectData").Get("Item", {"data-copies"}).Get("Value").AsString(), "5");
    // Lookup needs the whole attribute name. An absent entry throws instead of giving an empty
    // value.
    EXPECT_THROW(Plate.Get("ObjectData").Get("Item", {"copies"}), EComError);
    EXPECT_TRUE(ReadObjectData(Layer.Get("Shapes").Get("Item", {2})).empty());

    // The label already serves as the name here, so the id goes to OtherNames. This is what lets a
    // key on the command line reach the shape by either one.
    TCorelShapeInfo Info;
    Info.Name = "Plate";
    ApplyShapeObjectData(Info, Data, 1);
    EXPECT_EQ(Info.Copies, 5);
    EXPECT_EQ(Info.OtherNames, std::vector<std::string>{"p1"});

    // A copy stands for one piece: no id, no quantity of its own.
    TVariant Copy = Plate.Call("CopyToLayer", {Layer});
    EXPECT_TRUE(ReadObjectData(Copy).empty());
    fs::remove_all(Dir);
}

// ---------------------------------------------------------------- whole headless runs

namespace {

// Gives each test its own directory and runs the whole headless nest in-process, with captured
// streams in place of the console.
class QuantityRunTest : public ::testing::Test {
protected:
    // The directory name holds the process id and the test name. It is cleared first as well as
    // afterwards, because an interrupted run may have left files that a later process with the
    // same id would find.
    void SetUp() override {
        Dir = fs::temp_directory_path() /
              ("tessarant-quantity-run-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    void TearDown() override { fs::remove_all(Dir); }

    std::string Path(const std::string& Name) const { return (Dir / Name).string(); }

    // Rewrites the input and empties both streams, so Out and Err describe the latest run alone.
    // It doesn't delete an earlier out.svg; a test that checks for its absence must remove it
    // first. Extra must not repeat improve or time, since a setting given twice is refused.
    int Run(const std::string& Body, std::vector<std::string> Extra) {
        WriteFile(Path("in.svg"), Drawing(Body));
        std::vector<std::string> Params = {"-nest", Path("in.svg"), Path("out.svg"), "improve=no", "time=1"};
        Params.insert(Params.end(), Extra.begin(), Extra.end());
        Out.str("");
        Err.str("");
        return RunHeadlessNest(Params, Out, Err);
    }

    // The copies in OUT's result layer, by name, each as its region in the frame of the first sheet.
    std::map<std::string, std::vector<TPolygonRegion>> ResultCopies(int& Sheets) {
        TDrawHost Host;
        TVariant Doc = Host.OpenSvg(Path("out.svg"), Path("again.svg"));
        TVariant Layers = Doc.Get("ActivePage").Get("Layers");
        // The result layer is the last one in the document, which the prefix check confirms before
        // its shapes are trusted as copies.
        TVariant Result = Layers.Get("Item", {Layers.Get("Count").AsInteger()});
        EXPECT_EQ(Result.Get("Name").AsString().rfind(ResultLayerPrefix, 0), 0u);
        TVariant Frame = Result.Call("FindShape", {"LEVHA_1"});
        // An expectation, since gtest's fatal assertions work only in functions returning void,
        // and this one returns a map.
        EXPECT_TRUE(IsDispatch(Frame));
        // The lower left corner of the first frame becomes the origin. If the frame stands at X
        // 250, a copy at 253 reads as 3, so tests can compare with the border directly. Copies on
        // further sheets keep their larger X.
        const double Left = Frame.Get("LeftX").AsDouble(), Bottom = Frame.Get("BottomY").AsDouble();
        std::map<std::string, std::vector<TPolygonRegion>> Copies;
        Sheets = 0;
        // Refilling Sources is a side effect: the field is empty until this method has run and
        // then belongs to the output just read. Shapes that share a name overwrite one another, so
        // a test that uses it needs distinct names.
        Sources.clear();
        TVariant Drawn = Layers.Get("Item", {1}).Get("Shapes");
        for (int I = 1; I <= Drawn.Get("Count").AsInteger(); ++I) {
            TVariant S = Drawn.Get("Item", {I});
            Sources[S.Get("Name").AsString()] = ReadShapeRegion(S, Host.Application(), 1.0, 0.1, TNestCancel(), 0);
        }
        TVariant Shapes = Result.Get("Shapes");
        for (int I = 1; I <= Shapes.Get("Count").AsInteger(); ++I) {
            TVariant S = Shapes.Get("Item", {I});
            const std::string Name = S.Get("Name").AsString();
            // Frames and copies share the layer and are told apart by name prefix. A frame raises
            // the sheet count and is left out of the copies.
            if (Name.rfind(SheetFramePrefix, 0) == 0) {
                ++Sheets;
                continue;
            }
            // Several copies carry one name, hence a list per name; its length is the number
            // placed.
            Copies[Name].push_back(TransformRegion(
                ReadShapeRegion(S, Host.Application(), 1.0, 0.1, TNestCancel(), 0), 0, TPointD{-Left, -Bottom}));
        }
        return Copies;
    }

    fs::path Dir;
    std::ostringstream Out, Err;
    std::map<std::string, TPolygonRegion> Sources;  // the drawn shapes of OUT's first layer, by name
};

// The source's outline turned by a quarter turn (some number of them) and moved onto Copy: the copy
// is its source, moved and turned, with nothing added or lost.
bool IsTurnedCopyOf(const TPolygonRegion& Copy, const TPolygonRegion& Source) {
    // Turning moves the outline, so each turned version is shifted until its lower left bounds
    // corner meets the copy's. After that just the shape can differ, not the position.
    const TBoundsD CB = RegionBounds(Copy);
    for (const double Angle : {0.0, 90.0, 180.0, 270.0}) {
        TPolygonRegion Turned = TransformRegion(Source, Angle, TPointD{});
        const TBoundsD TB = RegionBounds(Turned);
        Turned = TransformRegion(Turned, 0, TPointD{CB.MinX - TB.MinX, CB.MinY - TB.MinY});
        // Both differences are needed: the first finds material the copy lacks, the second
        // material it has gained. A one-sided check would accept a copy that is too large.
        const double Lost = RegionArea(RegionDifference(Turned, Copy)) + RegionArea(RegionDifference(Copy, Turned));
        // The area allows for rounding in the outlines. The contour count catches an extra or lost
        // contour whose area is too small to exceed that allowance.
        if (Lost < 0.01 && Turned.Contours.size() == Copy.Contours.size()) return true;
    }
    return false;
}

// An L bracket (not symmetric, so a wrong turn shows) and a plate with a bore.
const std::string LBracket =
    "<path id=\"bracket\" d=\"M 10 10 H 50 V 20 H 20 V 40 H 10 Z\"/>";
// Even-odd filling makes the inner square a hole whichever way it is drawn: 30 x 30 less 10 x 10
// leaves 800 square mm in two contours. The bracket covers 600, so the two can't be mistaken for
// each other.
const std::string Flange =
    "<path id=\"f1\" inkscape:label=\"Flange\" fill-rule=\"evenodd\" "
    "d=\"M 100 10 H 130 V 40 H 100 Z M 110 20 H 120 V 30 H 110 Z\"/>";

}  // namespace

TEST_F(QuantityRunTest, CopiesForEveryPartAreNestedAndEachPlacementIsACopyOfItsSource) {
    // Two shapes at three copies make six parts. The run is asserted because the checks below read
    // the file it writes.
    ASSERT_EQ(Run(LBracket + Flange, {"copies=3", "sheet=300x300", "gap=4", "border=3"}), NestExitAllPlaced) << Err.str();
    EXPECT_EQ(Lines(Out.str())[0].rfind("6 / 6 parça 1 levhaya yerleşti. Yerleşmeyen: 0.", 0), 0u) << Out.str();
    EXPECT_EQ(Lines(Out.str())[1].rfind("Levha doluluğu: ", 0), 0u) << Out.str();
    EXPECT_EQ(Lines(Out.str())[2].rfind("6 vektör kopyası 1 levhayla ", 0), 0u) << Out.str();
    // The count of objects is taken before expansion: two shapes were read, though six parts are
    // nested.
    EXPECT_EQ(Lines(Err.str())[0], "2 nesne okundu.");

    int Sheets = 0;
    const auto Copies = ResultCopies(Sheets);
    EXPECT_EQ(Sheets, 1);
    // A shape without a label goes by its id, so the copies are found under "bracket" and
    // "Flange", not "f1".
    ASSERT_EQ(Copies.size(), 2u);
    ASSERT_EQ(Copies.at("bracket").size(), 3u);
    ASSERT_EQ(Copies.at("Flange").size(), 3u);
    ASSERT_EQ(Sources.size(), 2u);
    EXPECT_EQ(Sources.at("Flange").Contours.size(), 2u);
    // Gathers the copies of both shapes, so the pair check covers copies of one shape as well as
    // mixed pairs: 15 pairs for six parts. The distance tested is 4 - 0.2 = 3.8, the gap less 0.1
    // for each region, the same figure they were read with.
    std::vector<TPolygonRegion> All;
    for (const auto& [Name, List] : Copies)
        for (const TPolygonRegion& R : List) {
            EXPECT_TRUE(IsTurnedCopyOf(R, Sources.at(Name))) << Name;
            EXPECT_FALSE(IsTurnedCopyOf(R, Sources.at(Name == "bracket" ? "Flange" : "bracket"))) << Name;
            const TBoundsD B = RegionBounds(R);
            // A border of 3 on a 300 mm sheet leaves 3 to 297 in both directions. The small term
            // absorbs floating-point rounding.
            EXPECT_GE(B.MinX, 3 - 1e-6) << Name;
            EXPECT_GE(B.MinY, 3 - 1e-6) << Name;
            EXPECT_LE(B.MaxX, 297 + 1e-6) << Name;
            EXPECT_LE(B.MaxY, 297 + 1e-6) << Name;
            All.push_back(R);
        }
    // Copies of one shape keep the gap to each other as much as to any other part.
    for (std::size_t I = 0; I < All.size(); ++I)
        for (std::size_t J = I + 1; J < All.size(); ++J)
            EXPECT_FALSE(RegionsCollide(All[I], All[J], 4 - 2 * 0.1)) << I << " / " << J;

    // The sources are written back as they were, and no copy claims the source's id or quantity.
    const std::string Text = ReadFile(Path("out.svg"));
    EXPECT_EQ(Occurrences(Text, "id=\"bracket\""), 1u);
    EXPECT_EQ(Occurrences(Text, "id=\"f1\""), 1u);
    // One label on the source and one on each of its three copies make four; the ids above stay at
    // one because copies have none.
    EXPECT_EQ(Occurrences(Text, "inkscape:label=\"Flange\""), 4u);
}

TEST_F(QuantityRunTest, TheDrawingsQuantityCountsUnlessTheCommandLineNamesThePart) {
    const std::string Body = "<rect id=\"a\" data-copies=\"4\" width=\"10\" height=\"10\"/>"
                             "<rect id=\"b\" inkscape:label=\"Bee\" data-copies=\" 2 \" x=\"20\" width=\"10\" height=\"10\"/>"
                             "<rect id=\"c\" x=\"40\" width=\"10\" height=\"10\"/>";
    struct TCase {
        std::vector<std::string> Args;
        std::map<std::string, std::size_t> Want;  // copies by name in OUT
    };
    // "b:1" reaches the shape by its id, yet its copies are counted under the label "Bee". A bare
    // 2 lowers a from 4 to 2, while a keyed list leaves a at the 4 from its attribute.
    const TCase Cases[] = {
        {{}, {{"a", 4}, {"Bee", 2}, {"c", 1}}},
        {{"copies=Bee:5"}, {{"a", 4}, {"Bee", 5}, {"c", 1}}},
        {{"copies=b:1,c:3"}, {{"a", 4}, {"Bee", 1}, {"c", 3}}},
        {{"copies=2"}, {{"a", 2}, {"Bee", 2}, {"c", 2}}},
    };
    for (const TCase& C : Cases) {
        std::vector<std::string> Args = C.Args;
        Args.push_back("sheet=150x150");
        const std::string Label = C.Args.empty() ? "(none)" : C.Args[0];
        ASSERT_EQ(Run(Body, Args), NestExitAllPlaced) << Label << ": " << Err.str();
        int Sheets = 0;
        std::map<std::string, std::size_t> Got;
        for (const auto& [Name, List] : ResultCopies(Sheets)) Got[Name] = List.size();
        // Comparing whole maps also catches a name that shouldn't be in the output, not just a
        // wrong count.
        EXPECT_EQ(Got, C.Want) << Label;
    }
}

// Nine 40 mm squares: four fit a 100 mm sheet with 5 mm gaps, so the copies go on to a second and a
// third sheet.
TEST_F(QuantityRunTest, CopiesThatDoNotFitOneSheetSpillToFurtherSheets) {
    // The border leaves 90 mm. Two squares and a gap take 40 + 5 + 40 = 85, three would take 130,
    // so a sheet holds two by two.
    ASSERT_EQ(Run("<rect id=\"sq\" width=\"40\" height=\"40\"/>", {"copies=sq:9", "sheet=100x100", "gap=5", "border=5"}),
              NestExitAllPlaced)
        << Err.str();
    EXPECT_EQ(Lines(Out.str())[0].rfind("9 / 9 parça 3 levhaya yerleşti.", 0), 0u) << Out.str();
    int Sheets = 0;
    const auto Copies = ResultCopies(Sheets);
    EXPECT_EQ(Sheets, 3);
    ASSERT_EQ(Copies.at("sq").size(), 9u);
    // Every sheet holds at most four, each inside its own frame (sheets stand 20 mm apart).
    std::map<int, int> PerSheet;
    for (const TPolygonRegion& R : Copies.at("sq")) {
        const TBoundsD B = RegionBounds(R);
        // Sheets repeat every 100 + 20 = 120 mm. A copy whose left edge is at 125 gives floor(125
        // / 120) = 1, the second sheet, and lies 5 mm inside it. The border keeps left edges well
        // away from multiples of 120, so rounding can't shift a copy to the wrong sheet.
        const int Sheet = static_cast<int>(std::floor(B.MinX / 120.0));
        EXPECT_GE(B.MinX - Sheet * 120.0, 5 - 1e-6);
        EXPECT_LE(B.MaxX - Sheet * 120.0, 95 + 1e-6);
        ++PerSheet[Sheet];
    }
    // Stricter than at most four: the first two sheets must be full before the third takes the
    // ninth square.
    EXPECT_EQ(PerSheet, (std::map<int, int>{{0, 4}, {1, 4}, {2, 1}}));
}

TEST_F(QuantityRunTest, CopiesLeftOverAreCountedPerPartAndExitTwo) {
    const std::string Body = "<rect id=\"small\" width=\"10\" height=\"10\"/>"
                             "<rect id=\"big\" inkscape:label=\"Big plate\" data-copies=\"3\" x=\"20\" width=\"150\" "
                             "height=\"150\"/>"
                             "<rect id=\"long\" x=\"20\" y=\"160\" width=\"120\" height=\"20\"/>";
    // The quantities come from three places: 2 from the command line, 3 from the drawing and 1 by
    // default, six in all. The plate and the long strip exceed the 100 mm sheet side, so just the
    // two small squares are placed.
    ASSERT_EQ(Run(Body, {"copies=small:2", "sheet=100x100"}), NestExitPartial) << Err.str();
    const std::vector<std::string> L = Lines(Out.str());
    // Asserted because the checks below index up to L[5].
    ASSERT_EQ(L.size(), 6u) << Out.str();
    EXPECT_EQ(L[0].rfind("2 / 6 parça 1 levhaya yerleşti. Yerleşmeyen: 4.", 0), 0u) << L[0];
    EXPECT_EQ(L[1].rfind("Levha doluluğu: ", 0), 0u) << L[1];
    EXPECT_EQ(L[2], "  \"Big plate\" (katman Cut): 0 / 3 adet yerleşti, 3 adet yerleşmedi.");
    EXPECT_EQ(L[3], "  \"long\" (katman Cut): 0 / 1 adet yerleşti, 1 adet yerleşmedi.");
    EXPECT_EQ(L[5], Path("out.svg"));
    // Standard error names each leftover shape once, with its count when more than one was wanted.
    const std::string E = Err.str();
    // The heading counts pieces, 3 + 1 = 4, while the list below it has one line per shape.
    EXPECT_NE(E.find("Yerleşmeyen parçalar (4):\n"), std::string::npos) << E;
    EXPECT_EQ(Occurrences(E, "\n  \"Big plate\" (katman Cut): 3 adet\n"), 1u) << E;
    EXPECT_EQ(Occurrences(E, "\n  \"long\" (katman Cut)\n"), 1u) << E;
    EXPECT_EQ(E.find("\"small\""), std::string::npos) << E;
    int Sheets = 0;
    // A partial result is still written: the output holds the two copies that fitted.
    EXPECT_EQ(ResultCopies(Sheets).at("small").size(), 2u);
}

TEST_F(QuantityRunTest, BadQuantitiesAreRefusedWithTheEntryNamedAndNothingWritten) {
    const std::string Two = "<rect id=\"a\" width=\"10\" height=\"10\"/><rect id=\"b\" x=\"20\" width=\"10\" height=\"10\"/>";
    // Puts the faulty value on the second shape, so the expected message must give position 2 and
    // the label, not the id.
    auto WithAttribute = [](const std::string& Value) {
        return "<rect id=\"a\" width=\"10\" height=\"10\"/><rect id=\"b\" inkscape:label=\"Bee\" data-copies=\"" + Value +
               "\" x=\"20\" width=\"10\" height=\"10\"/>";
    };
    struct TCase {
        std::string Body;
        std::string Arg;  // empty: none
        std::string Message;
    };
    const std::string Bad = " geçersiz. " + Rule;
    // With two shapes, copies=9000 passes the limit for one part and fails on the sum, 18000. The
    // cases cover both sources of a quantity: the setting and the attribute.
    const std::vector<TCase> Cases = {
        {Two, "copies=0", "Hata: copies: \"0\"" + Bad},
        {Two, "copies=-2", "Hata: copies: \"-2\"" + Bad},
        {Two, "copies=2.5", "Hata: copies: \"2.5\"" + Bad},
        {Two, "copies=1e2", "Hata: copies: \"1e2\"" + Bad},
        {Two, "copies=99999999999999999999", "Hata: copies: \"99999999999999999999\"" + Bad},
        {Two, "copies=b:abc", "Hata: copies (b): \"abc\"" + Bad},
        {Two, "copies=nope:2", "Hata: copies: \"nope\" hiçbir parçanın adı ya da kimliği değil."},
        {Two, "copies=a:2,a:3", "Hata: copies: \"a\" iki kez verildi."},
        {Two, "copies=9000", "Hata: Toplam adet 18000; bir işte en fazla 10000 parça yerleştirilebilir."},
        {WithAttribute("0"), "", "Hata: Nesne 2 (\"Bee\", katman Cut): data-copies=\"0\"" + Bad},
        {WithAttribute("-1"), "", "Hata: Nesne 2 (\"Bee\", katman Cut): data-copies=\"-1\"" + Bad},
        {WithAttribute("2.5"), "", "Hata: Nesne 2 (\"Bee\", katman Cut): data-copies=\"2.5\"" + Bad},
        {WithAttribute("many"), "", "Hata: Nesne 2 (\"Bee\", katman Cut): data-copies=\"many\"" + Bad},
        {WithAttribute(""), "", "Hata: Nesne 2 (\"Bee\", katman Cut): data-copies=\"\"" + Bad},
        {WithAttribute("10001"), "", "Hata: Nesne 2 (\"Bee\", katman Cut): data-copies=\"10001\"" + Bad},
        // A bad value in the drawing is refused even where the command line would have set the part.
        {WithAttribute("x"), "copies=3", "Hata: Nesne 2 (\"Bee\", katman Cut): data-copies=\"x\"" + Bad},
    };
    for (const TCase& C : Cases) {
        // Removed before each case, so the existence checks below speak for this run and not for a
        // file left by another.
        fs::remove(Path("out.svg"));
        std::vector<std::string> Args;
        if (!C.Arg.empty()) Args.push_back(C.Arg);
        EXPECT_EQ(Run(C.Body, Args), NestExitRefused) << C.Arg << " " << C.Message;
        // Takes the last line because progress text may stand before it on standard error.
        EXPECT_EQ(Lines(Err.str()).back(), C.Message) << C.Arg;
        EXPECT_EQ(Out.str(), "") << C.Arg;
        EXPECT_FALSE(fs::exists(Path("out.svg"))) << C.Arg;
        // The partial file is checked too, so a refused run leaves neither a finished nor a
        // half-written output.
        EXPECT_FALSE(fs::exists(Path("out.svg.partial"))) << C.Arg;
    }
    // copies= is a setting like the others: given twice, it is refused before anything is read.
    EXPECT_EQ(Run(Two, {"copies=2", "COPIES=3"}), NestExitRefused);
    EXPECT_EQ(Err.str(), "Hata: Ayar iki kez verildi: copies.\n");
}
