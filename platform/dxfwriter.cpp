// Writing a drawing as DXF R2000 text; the reading is in dxfdocument.cpp.
#include "platform/dxfdocument.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/dxfgeometry.h"
#include "support/uText.h"

namespace tess {

namespace {

// DXF R2000 text, group code by group code. Every object carries its handle (5) and its owner (330):
// table heads belong to no one, table records to their table, the blocks' BLOCK and ENDBLK and every
// entity to their block record, the dictionaries to the root dictionary. Readers that check the
// ownership (ezdxf's audit, AutoCAD's) then find nothing to mend.
class TDxfTextWriter {
public:
    void Str(int Code, const std::string& Value) {
        char B[16];
        std::snprintf(B, sizeof B, "%3d\n", Code);
        FText += B;
        // One value per line: a line end inside a name or a text would end the value early.
        for (char C : Value) FText += (C == '\n' || C == '\r') ? ' ' : C;
        FText += '\n';
    }
    void Int(int Code, long Value) { Str(Code, std::to_string(Value)); }
    void Real(int Code, double Value) {
        char B[64];
        std::snprintf(B, sizeof B, "%.12f", Value == 0.0 ? 0.0 : Value);
        std::string S = B;
        // Trailing zeros go, one digit after the point stays.
        const std::size_t Dot = S.find('.');
        if (Dot != std::string::npos) {
            std::size_t E = S.size();
            while (E > Dot + 2 && S[E - 1] == '0') --E;
            S.resize(E);
        }
        if (S == "-0.0") S = "0.0";
        Str(Code, S);
    }
    void Point(int Code, const TPointD& P) {
        Real(Code, P.X);
        Real(Code + 10, P.Y);
        Real(Code + 20, 0.0);
    }
    void Handle(int Code, unsigned long H) {
        char B[32];
        std::snprintf(B, sizeof B, "%lX", H);
        Str(Code, B);
    }
    // A new handle, written under Code.
    unsigned long NewHandle(int Code = 5) {
        const unsigned long H = FNext++;
        Handle(Code, H);
        return H;
    }
    unsigned long NextHandle() const { return FNext; }
    const std::string& Text() const { return FText; }

    // A table head; its records follow with TableRecord.
    unsigned long Table(const char* Name, int Count) {
        Str(0, "TABLE");
        Str(2, Name);
        const unsigned long H = NewHandle();
        Str(330, "0");
        Str(100, "AcDbSymbolTable");
        Int(70, Count);
        if (std::strcmp(Name, "DIMSTYLE") == 0) Str(100, "AcDbDimStyleTable");
        return H;
    }
    unsigned long TableRecord(const char* Type, unsigned long Table, const char* Subclass, const std::string& Name) {
        Str(0, Type);
        // DIMSTYLE records keep their handle under 105.
        const unsigned long H = NewHandle(std::strcmp(Type, "DIMSTYLE") == 0 ? 105 : 5);
        Handle(330, Table);
        Str(100, "AcDbSymbolTableRecord");
        Str(100, Subclass);
        Str(2, Name);
        Int(70, 0);
        return H;
    }

private:
    std::string FText;
    unsigned long FNext = 1;
};

// Characters a DXF symbol name (a layer's) may not hold.
constexpr const char* InvalidNameCharacters = "<>/\\\":;?*|,=`";

// Layer names as DXF takes them: characters a name may not hold become '_', an empty name is "0", and
// names that would then be the same (DXF compares them without letter case) get "_2", "_3", ...
class TLayerNames {
public:
    const std::string& Of(const std::string& Name) {
        if (auto It = FNames.find(Name); It != FNames.end()) return It->second;
        std::string Base = Name.empty() ? std::string("0") : Name;
        for (char& C : Base)
            if (std::strchr(InvalidNameCharacters, C) || static_cast<unsigned char>(C) < 0x20) C = '_';
        std::string Written = Base;
        for (int N = 2; !FTaken.insert(LowerAscii(Written)).second; ++N) Written = Base + "_" + std::to_string(N);
        return FNames.emplace(Name, Written).first->second;
    }

private:
    std::map<std::string, std::string> FNames;
    std::set<std::string> FTaken;
};

// A layer's colour as a LAYER record takes it: 1 to 255, negative for a layer that is off.
int LayerColor(int Color) {
    const int A = Color < 0 ? -Color : Color;
    return A >= 1 && A <= 255 ? Color : 7;
}

void WriteEntity(TDxfTextWriter& W, const TDxfEntity& E, const std::string& Layer, unsigned long ModelSpace) {
    static const char* const Types[] = {"LINE", "ARC", "CIRCLE", "ELLIPSE", "LWPOLYLINE", "SPLINE", "TEXT"};
    W.Str(0, Types[E.Kind]);
    W.NewHandle();
    W.Handle(330, ModelSpace);
    W.Str(100, "AcDbEntity");
    W.Str(8, Layer);
    if (E.Color >= 0 && E.Color < 256) W.Int(62, E.Color);
    switch (E.Kind) {
    case dkLine:
        W.Str(100, "AcDbLine");
        W.Point(10, E.P1);
        W.Point(11, E.P2);
        break;
    case dkCircle:
        W.Str(100, "AcDbCircle");
        W.Point(10, E.Center);
        W.Real(40, E.Radius);
        break;
    case dkArc:
        W.Str(100, "AcDbCircle");
        W.Point(10, E.Center);
        W.Real(40, E.Radius);
        W.Str(100, "AcDbArc");
        W.Real(50, E.StartAngle);
        W.Real(51, E.EndAngle);
        break;
    case dkEllipse:
        W.Str(100, "AcDbEllipse");
        W.Point(10, E.Center);
        W.Point(11, E.MajorAxis);
        W.Real(210, 0.0);
        W.Real(220, 0.0);
        W.Real(230, 1.0);
        W.Real(40, E.Ratio);
        W.Real(41, E.StartParam);
        W.Real(42, E.EndParam);
        break;
    case dkPolyline:
        W.Str(100, "AcDbPolyline");
        W.Int(90, static_cast<long>(E.Vertices.size()));
        W.Int(70, E.Closed ? 1 : 0);
        for (const TDxfVertex& V : E.Vertices) {
            W.Real(10, V.P.X);
            W.Real(20, V.P.Y);
            if (V.Bulge != 0.0) W.Real(42, V.Bulge);
        }
        break;
    case dkText:
        W.Str(100, "AcDbText");
        W.Point(10, E.P1);
        W.Real(40, E.Height);
        W.Str(1, E.Text);
        W.Real(50, E.TextAngle);
        W.Real(41, E.WidthFactor);
        W.Str(7, "Standard");
        W.Int(71, E.TextFlags);
        W.Int(72, E.HJustify);
        W.Point(11, E.P2);
        W.Str(100, "AcDbText");
        W.Int(73, E.VJustify);
        break;
    case dkSpline:
        // The weights of a rational spline go with their control points.
        W.Str(100, "AcDbSpline");
        W.Real(210, 0.0);
        W.Real(220, 0.0);
        W.Real(230, 1.0);
        W.Int(70, 8 | (E.Closed ? 1 : 0) | (E.Weights.empty() ? 0 : 4));
        W.Int(71, E.Degree);
        W.Int(72, static_cast<long>(E.Knots.size()));
        W.Int(73, static_cast<long>(E.ControlPoints.size()));
        W.Int(74, 0);
        W.Real(42, 0.0000001);
        W.Real(43, 0.0000001);
        for (double K : E.Knots) W.Real(40, K);
        for (std::size_t I = 0; I < E.ControlPoints.size(); ++I) {
            W.Point(10, E.ControlPoints[I]);
            if (!E.Weights.empty()) W.Real(41, E.Weights[I]);
        }
        break;
    }
}

}  // namespace

std::string WriteDxfText(const TDxfDrawing& Drawing) {
    // Every layer an entity uses, with its colour from the source; "0" always.
    TLayerNames Names;
    std::vector<std::pair<std::string, int>> Layers;  // written name, colour
    std::set<std::string> Listed;
    auto AddLayer = [&](const std::string& Name) {
        const std::string& Written = Names.Of(Name);
        if (!Listed.insert(Written).second) return;
        int Color = 7;
        for (const TDxfLayer& S : Drawing.Layers)
            if (S.Name == Name) Color = S.Color;
        Layers.emplace_back(Written, LayerColor(Color));
    };
    AddLayer("0");
    for (const TDxfLayer& L : Drawing.Layers) AddLayer(L.Name);
    for (const TDxfEntity& E : Drawing.Entities) AddLayer(E.Layer);

    // The sections after the header first: the header's $HANDSEED is the handle after the last one.
    TDxfTextWriter W;
    W.Str(0, "SECTION");
    W.Str(2, "CLASSES");
    W.Str(0, "ENDSEC");

    W.Str(0, "SECTION");
    W.Str(2, "TABLES");
    W.Table("VPORT", 0);
    W.Str(0, "ENDTAB");
    const unsigned long Linetypes = W.Table("LTYPE", 3);
    for (const char* Name : {"ByBlock", "ByLayer", "Continuous"}) {
        W.TableRecord("LTYPE", Linetypes, "AcDbLinetypeTableRecord", Name);
        W.Str(3, std::strcmp(Name, "Continuous") == 0 ? "Solid line" : "");
        W.Int(72, 65);
        W.Int(73, 0);
        W.Real(40, 0.0);
    }
    W.Str(0, "ENDTAB");
    const unsigned long LayerTable = W.Table("LAYER", static_cast<int>(Layers.size()));
    for (const auto& [Name, Color] : Layers) {
        W.TableRecord("LAYER", LayerTable, "AcDbLayerTableRecord", Name);
        W.Int(62, Color);
        W.Str(6, "Continuous");
    }
    W.Str(0, "ENDTAB");
    const unsigned long Styles = W.Table("STYLE", 1);
    W.TableRecord("STYLE", Styles, "AcDbTextStyleTableRecord", "Standard");
    W.Real(40, 0.0);
    W.Real(41, 1.0);
    W.Real(50, 0.0);
    W.Int(71, 0);
    W.Real(42, 2.5);
    W.Str(3, "txt");
    W.Str(4, "");
    W.Str(0, "ENDTAB");
    W.Table("VIEW", 0);
    W.Str(0, "ENDTAB");
    W.Table("UCS", 0);
    W.Str(0, "ENDTAB");
    const unsigned long Appids = W.Table("APPID", 1);
    W.TableRecord("APPID", Appids, "AcDbRegAppTableRecord", "ACAD");
    W.Str(0, "ENDTAB");
    const unsigned long DimStyles = W.Table("DIMSTYLE", 1);
    W.TableRecord("DIMSTYLE", DimStyles, "AcDbDimStyleTableRecord", "Standard");
    W.Str(0, "ENDTAB");
    const unsigned long BlockRecords = W.Table("BLOCK_RECORD", 2);
    W.Str(0, "BLOCK_RECORD");
    const unsigned long ModelSpace = W.NewHandle();
    W.Handle(330, BlockRecords);
    W.Str(100, "AcDbSymbolTableRecord");
    W.Str(100, "AcDbBlockTableRecord");
    W.Str(2, "*Model_Space");
    W.Str(0, "BLOCK_RECORD");
    const unsigned long PaperSpace = W.NewHandle();
    W.Handle(330, BlockRecords);
    W.Str(100, "AcDbSymbolTableRecord");
    W.Str(100, "AcDbBlockTableRecord");
    W.Str(2, "*Paper_Space");
    W.Str(0, "ENDTAB");
    W.Str(0, "ENDSEC");

    // The two layouts' blocks stay empty: their entities are in the ENTITIES section.
    W.Str(0, "SECTION");
    W.Str(2, "BLOCKS");
    for (const auto& [Name, Record] : {std::pair<const char*, unsigned long>{"*Model_Space", ModelSpace},
                                       std::pair<const char*, unsigned long>{"*Paper_Space", PaperSpace}}) {
        const bool Paper = Record == PaperSpace;
        W.Str(0, "BLOCK");
        W.NewHandle();
        W.Handle(330, Record);
        W.Str(100, "AcDbEntity");
        if (Paper) W.Int(67, 1);
        W.Str(8, "0");
        W.Str(100, "AcDbBlockBegin");
        W.Str(2, Name);
        W.Int(70, 0);
        W.Point(10, {0.0, 0.0});
        W.Str(3, Name);
        W.Str(1, "");
        W.Str(0, "ENDBLK");
        W.NewHandle();
        W.Handle(330, Record);
        W.Str(100, "AcDbEntity");
        if (Paper) W.Int(67, 1);
        W.Str(8, "0");
        W.Str(100, "AcDbBlockEnd");
    }
    W.Str(0, "ENDSEC");

    W.Str(0, "SECTION");
    W.Str(2, "ENTITIES");
    for (const TDxfEntity& E : Drawing.Entities) WriteEntity(W, E, Names.Of(E.Layer), ModelSpace);
    W.Str(0, "ENDSEC");

    // The root dictionary with the one entry every reader expects, the (empty) dictionary of groups.
    W.Str(0, "SECTION");
    W.Str(2, "OBJECTS");
    const unsigned long Root = W.NextHandle(), Groups = Root + 1;
    W.Str(0, "DICTIONARY");
    W.NewHandle();
    W.Str(330, "0");
    W.Str(100, "AcDbDictionary");
    W.Int(281, 1);
    W.Str(3, "ACAD_GROUP");
    W.Handle(350, Groups);
    W.Str(0, "DICTIONARY");
    W.NewHandle();
    W.Handle(330, Root);
    W.Str(100, "AcDbDictionary");
    W.Int(281, 1);
    W.Str(0, "ENDSEC");
    W.Str(0, "EOF");

    TDxfTextWriter H;
    H.Str(0, "SECTION");
    H.Str(2, "HEADER");
    H.Str(9, "$ACADVER");
    H.Str(1, "AC1015");
    H.Str(9, "$HANDSEED");
    H.Handle(5, W.NextHandle());
    H.Str(9, "$INSUNITS");
    H.Int(70, Drawing.InsUnits);
    H.Str(9, "$MEASUREMENT");
    H.Int(70, Drawing.InsUnits == 1 || Drawing.InsUnits == 2 ? 0 : 1);
    H.Str(0, "ENDSEC");
    return H.Text() + W.Text();
}

}  // namespace tess
