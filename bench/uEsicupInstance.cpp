/*
 * Loads a strip-packing instance from JSON and derives from it what a nesting run needs: parts,
 * settings and total area. ReadEsicupInstance reads the whole text, lets a recursive-descent
 * reader build a value tree and copies the fields it needs into a TEsicupInstance, throwing when a
 * required one is missing or malformed. The later functions work from that struct alone and leave
 * it unchanged, so they can be called in any order.
 */
#include "bench/uEsicupInstance.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "geometry/uPolygon.h"
#include "geometry/uPolygonValidation.h"

namespace tess::bench {

namespace {

// A just-large-enough JSON reader: the instance files use objects, arrays, numbers and strings.
struct TJson {
    enum TKind { jkNull, jkBool, jkNumber, jkString, jkArray, jkObject } Kind = jkNull;
    bool Bool = false;
    double Number = 0;
    std::string Text;
    std::vector<TJson> Elements;
    std::map<std::string, TJson> Members;

    // The pointer leads into this tree and is valid only while the tree lives. A value that is not
    // an object has no members, so it gives null too and callers need not check Kind first.
    const TJson* Find(const std::string& Key) const {
        const auto It = Members.find(Key);
        return It == Members.end() ? nullptr : &It->second;
    }
};

// FPos is the single cursor: each read method leaves it just behind what it consumed. It never
// moves back, so one reader serves one document.
class TJsonReader {
public:
    TJsonReader(const std::string& Text, const std::string& Source) : FText(Text), FSource(Source) {}

    TJson ReadDocument() {
        TJson Value = ReadValue();
        SkipSpace();
        if (FPos != FText.size()) Fail("trailing text");
        return Value;
    }

private:
    [[noreturn]] void Fail(const std::string& What) const {
        throw Exception(FSource + ": JSON " + What + " at offset " + std::to_string(FPos));
    }

    void SkipSpace() {
        while (FPos < FText.size() && std::isspace(static_cast<unsigned char>(FText[FPos]))) ++FPos;
    }

    bool Accept(char C) {
        SkipSpace();
        if (FPos < FText.size() && FText[FPos] == C) {
            ++FPos;
            return true;
        }
        return false;
    }

    void Expect(char C) {
        if (!Accept(C)) Fail(std::string("expected '") + C + "'");
    }

    TJson ReadValue() {
        SkipSpace();
        if (FPos >= FText.size()) Fail("unexpected end");
        TJson Value;
        const char C = FText[FPos];
        if (C == '{') {
            ++FPos;
            Value.Kind = TJson::jkObject;
            // The loop below insists on at least one key, so an empty object has to leave here.
            // For the same reason a trailing comma before the closing brace is refused.
            if (Accept('}')) return Value;
            do {
                SkipSpace();
                const std::string Key = ReadString();
                Expect(':');
                // A repeated key overwrites the earlier value, so the last one counts.
                Value.Members[Key] = ReadValue();
            } while (Accept(','));
            Expect('}');
        } else if (C == '[') {
            ++FPos;
            Value.Kind = TJson::jkArray;
            if (Accept(']')) return Value;
            do Value.Elements.push_back(ReadValue());
            while (Accept(','));
            Expect(']');
        } else if (C == '"') {
            Value.Kind = TJson::jkString;
            Value.Text = ReadString();
        } else if (FText.compare(FPos, 4, "true") == 0) {
            FPos += 4;
            Value.Kind = TJson::jkBool;
            Value.Bool = true;
        } else if (FText.compare(FPos, 5, "false") == 0) {
            FPos += 5;
            Value.Kind = TJson::jkBool;
        } else if (FText.compare(FPos, 4, "null") == 0) {
            FPos += 4;
        } else {
            const char* Start = FText.c_str() + FPos;
            char* End = nullptr;
            Value.Kind = TJson::jkNumber;
            // strtod finds the end of the number itself: for 12.5 followed by a comma, End lies 4
            // characters on. It also takes inf and nan, which NumberOf turns away.
            Value.Number = std::strtod(Start, &End);
            if (End == Start) Fail("unexpected character");
            FPos += static_cast<std::size_t>(End - Start);
        }
        return Value;
    }

    std::string ReadString() {
        if (FPos >= FText.size() || FText[FPos] != '"') Fail("expected a string");
        ++FPos;
        std::string Result;
        while (FPos < FText.size() && FText[FPos] != '"') {
            char C = FText[FPos++];
            if (C == '\\') {
                if (FPos >= FText.size()) Fail("unfinished escape");
                C = FText[FPos++];
                switch (C) {
                    case 'n': C = '\n'; break;
                    case 't': C = '\t'; break;
                    case 'r': C = '\r'; break;
                    case 'b': C = '\b'; break;
                    case 'f': C = '\f'; break;
                    case 'u': Fail("unicode escapes are not supported");
                    default: break;  // \" \\ \/
                }
            }
            Result += C;
        }
        if (FPos >= FText.size()) Fail("unfinished string");
        ++FPos;
        return Result;
    }

    // Held by reference, so the text must outlive the reader; the finished tree has its own copies
    // of the strings.
    const std::string& FText;
    std::string FSource;
    std::size_t FPos = 0;
};

double NumberOf(const TJson* Value, const std::string& What, const std::string& Source) {
    if (!Value || Value->Kind != TJson::jkNumber || !std::isfinite(Value->Number))
        throw Exception(Source + ": " + What + " must be a finite number");
    return Value->Number;
}

// Angles that agree this closely are the same orientation.
constexpr double OrientationToleranceDeg = 1e-9;

// Free length above the densest imaginable layout: every copy stacked along the strip.
double StackedLength(const TEsicupInstance& Instance) {
    // The longer box side is used so that a quarter turn is covered too: 3 copies with a 40 by 100
    // box add 300.
    double Length = 0;
    for (const TEsicupItem& Item : Instance.Items) {
        const TBoundsD B = PolygonBounds(MakePolygon(Item.Points, true));
        Length += Item.Demand * std::max(B.MaxX - B.MinX, B.MaxY - B.MinY);
    }
    return Length;
}

}  // namespace

TEsicupInstance ReadEsicupInstance(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    if (!In) throw Exception(Path + ": cannot be opened");
    std::stringstream Buffer;
    Buffer << In.rdbuf();
    const std::string Text = Buffer.str();
    const TJson Root = TJsonReader(Text, Path).ReadDocument();
    if (Root.Kind != TJson::jkObject) throw Exception(Path + ": the document is not an object");

    TEsicupInstance Instance;
    const TJson* Name = Root.Find("name");
    Instance.Name = (Name && Name->Kind == TJson::jkString) ? Name->Text : Path;
    Instance.StripHeight = NumberOf(Root.Find("strip_height"), "strip_height", Path);
    // Zero must be refused as well because RunPeerNest divides by this height to get its grid
    // scale.
    if (Instance.StripHeight <= 0) throw Exception(Path + ": strip_height must be positive");
    const TJson* Items = Root.Find("items");
    if (!Items || Items->Kind != TJson::jkArray) throw Exception(Path + ": items must be an array");
    for (const TJson& ItemJson : Items->Elements) {
        TEsicupItem Item;
        Item.Id = static_cast<int>(NumberOf(ItemJson.Find("id"), "id", Path));
        Item.Demand = static_cast<int>(NumberOf(ItemJson.Find("demand"), "demand", Path));
        if (Item.Demand < 0) throw Exception(Path + ": negative demand of item " + std::to_string(Item.Id));
        // A missing or non-array entry leaves the list empty, which stands for any angle; the file
        // still loads, but RotationStepFor will throw for it.
        if (const TJson* Angles = ItemJson.Find("allowed_orientations"); Angles && Angles->Kind == TJson::jkArray)
            for (const TJson& A : Angles->Elements) Item.Orientations.push_back(NumberOf(&A, "orientation", Path));
        const TJson* Shape = ItemJson.Find("shape");
        const TJson* Type = Shape ? Shape->Find("type") : nullptr;
        if (!Type || Type->Kind != TJson::jkString || Type->Text != "simple_polygon")
            throw Exception(Path + ": item " + std::to_string(Item.Id) + " is not a simple_polygon");
        const TJson* Data = Shape->Find("data");
        if (!Data || Data->Kind != TJson::jkArray) throw Exception(Path + ": shape data must be an array");
        for (const TJson& Vertex : Data->Elements) {
            if (Vertex.Kind != TJson::jkArray || Vertex.Elements.size() != 2)
                throw Exception(Path + ": a vertex must be [x, y]");
            Item.Points.push_back(
                MakePointD(NumberOf(&Vertex.Elements[0], "x", Path), NumberOf(&Vertex.Elements[1], "y", Path)));
        }
        // A ring written with its first vertex repeated loses the duplicate, matched exactly. This
        // has to precede the count below: A, B, A shrinks to two points and is refused.
        if (Item.Points.size() > 1 && Item.Points.front().X == Item.Points.back().X &&
            Item.Points.front().Y == Item.Points.back().Y)
            Item.Points.pop_back();
        if (Item.Points.size() < 3) throw Exception(Path + ": item " + std::to_string(Item.Id) + " has too few vertices");
        Instance.Items.push_back(std::move(Item));
    }
    return Instance;
}

// Brings the angles into one turn, sorts them, merges duplicates and tests whether the n that
// remain are the multiples of 360 / n. {270, 0, 180, 90} gives 90; {0, 90} suggests 180, but its
// second angle is 90, so it throws.
double RotationStepFor(const std::vector<double>& Orientations) {
    if (Orientations.empty()) throw Exception("any orientation allowed: no fixed rotation step expresses that");
    std::vector<double> Angles;
    for (double A : Orientations) {
        // fmod keeps the sign, so -90 stays -90 and needs a full turn added to become 270, while
        // 360 becomes 0.
        A = std::fmod(A, 360.0);
        if (A < 0) A += 360.0;
        Angles.push_back(A);
    }
    std::sort(Angles.begin(), Angles.end());
    // unique only compares neighbours, which is why the sort comes first. Without the merge {0,
    // 180, 360} would count three angles and be tested against a step of 120.
    Angles.erase(std::unique(Angles.begin(), Angles.end(),
                             [](double A, double B) { return std::fabs(A - B) <= OrientationToleranceDeg; }),
                 Angles.end());
    const double Step = 360.0 / static_cast<double>(Angles.size());
    for (std::size_t K = 0; K < Angles.size(); ++K)
        if (std::fabs(Angles[K] - K * Step) > OrientationToleranceDeg)
            throw Exception("orientations are not the multiples of one step below 360");
    return Step;
}

std::vector<TNestPart> EsicupParts(const TEsicupInstance& Instance) {
    std::vector<TNestPart> Parts;
    int SourceIndex = 0;
    for (const TEsicupItem& Item : Instance.Items) {
        const TBoundsD B = PolygonBounds(MakePolygon(Item.Points, true));
        TNestPart Part;
        // The index counts items, not copies: all copies share it, and an item with no demand
        // still uses one up.
        Part.SourceIndex = SourceIndex++;
        Part.SourceShapeID = Item.Id;
        Part.Name = Instance.Name + "#" + std::to_string(Item.Id);
        // Keeps the corner that the next line subtracts, so the original position can be
        // recovered: a box starting at (10, 5) is moved by (-10, -5) and OriginMM is (10, 5).
        Part.OriginMM = MakePointD(B.MinX, B.MinY);
        Part.Geometry = BuildRegion({TranslatePolygon(MakePolygon(Item.Points, true), -B.MinX, -B.MinY)});
        Part.LinearContours = true;  // the instances are polygons: exact outlines
        for (int K = 0; K < Item.Demand; ++K) Parts.push_back(Part);
    }
    return Parts;
}

double EsicupRotationStep(const TEsicupInstance& Instance) {
    double Step = 360.0;
    // Keeps the first item from being compared with the initial 360, which is there as the answer
    // for an instance without items.
    bool First = true;
    for (const TEsicupItem& Item : Instance.Items) {
        const double ItemStep = RotationStepFor(Item.Orientations);
        if (!First && std::fabs(ItemStep - Step) > OrientationToleranceDeg)
            throw Exception(Instance.Name + ": items allow different rotations; one step cannot express them");
        Step = ItemStep;
        First = false;
    }
    return Step;
}

TNestSettings EsicupSettings(const TEsicupInstance& Instance, double TimeLimitSeconds) {
    const double Step = EsicupRotationStep(Instance);
    TNestSettings Settings = DefaultNestSettings();
    // The strip's fixed side lies along X and its length grows along Y, the frame CheckStripLayout
    // also assumes.
    Settings.SheetWidth = Instance.StripHeight;
    // At least two strip heights, at most MaxSheetSideMM: for a strip of 100, a stacked length of
    // 150 gives 200 and one of 900 gives 900, if the cap allows.
    Settings.SheetHeight = std::min(MaxSheetSideMM, std::max(2 * Instance.StripHeight, StackedLength(Instance)));
    Settings.Clearance = 0;
    Settings.BorderGap = 0;
    Settings.SearchStep = 0;
    Settings.RotationStep = Step;
    Settings.TimeLimitSeconds = TimeLimitSeconds;
    return Settings;
}

double EsicupTotalArea(const TEsicupInstance& Instance) {
    double Area = 0;
    // The sign of the area follows the vertex direction; without fabs, outlines listed in opposite
    // directions would cancel out.
    for (const TEsicupItem& Item : Instance.Items)
        Area += Item.Demand * std::fabs(PolygonSignedArea(MakePolygon(Item.Points, true)));
    return Area;
}

}  // namespace tess::bench
