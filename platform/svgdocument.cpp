#include "platform/svgdocument.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include <pugixml.hpp>

#include "support/uFileWrite.h"

namespace tess {

namespace {

constexpr double MMPerInch = 25.4;
constexpr double PxPerInch = 96.0;
constexpr double MMPerPx = MMPerInch / PxPerInch;
// Text boxes are estimated from the font size: this much of it per character, and the default size.
constexpr double TextAdvancePerEm = 0.6;
constexpr double DefaultFontSizePx = 16.0;
// A page without width, height and viewBox is given the drawing's extent, but at least this (mm).
constexpr double MinimumPageMM = 1.0;
// Hairline stroke of shapes the host created itself (mm), for writing.
constexpr const char* SvgNamespace = "http://www.w3.org/2000/svg";
constexpr const char* InkscapeNamespace = "http://www.inkscape.org/namespaces/inkscape";
constexpr const char* XLinkNamespace = "http://www.w3.org/1999/xlink";
// A saved drawing whose content reaches beyond its page (the result layer stands to the right of the
// page) gets a canvas that shows all of it; this attribute keeps the page's own size in user units so
// that reading the file again gives back the same page.
constexpr const char* PageSizeAttribute = "data-tessarant-page";
// Relative difference below which the two axis scales of a viewBox count as one uniform scale.
constexpr double UniformScaleTolerance = 1e-9;

// ---------------------------------------------------------------- scanning

bool IsWsp(char C) { return C == ' ' || C == '\t' || C == '\n' || C == '\r' || C == '\f'; }
bool IsDigit(char C) { return C >= '0' && C <= '9'; }

std::string ElementName(const pugi::xml_node& N) {
    // Local name: an "svg:" style prefix does not change what an element is.
    const char* Name = N.name();
    const char* Colon = std::strchr(Name, ':');
    if (Colon && std::strncmp(Name, "svg:", 4) == 0) return Colon + 1;
    return Name;
}

std::string Describe(const pugi::xml_node& N) {
    std::string D = "<" + std::string(N.name());
    if (const char* Id = N.attribute("id").value(); *Id) D += " id=\"" + std::string(Id) + "\"";
    return D + ">";
}

// The SVG number and list grammar over one attribute value.
class TScanner {
public:
    TScanner(const char* Text, std::string Where) : FP(Text), FEnd(Text + std::strlen(Text)), FWhere(std::move(Where)) {}

    void SkipWsp() {
        while (FP < FEnd && IsWsp(*FP)) ++FP;
    }
    void SkipCommaWsp() {
        SkipWsp();
        if (FP < FEnd && *FP == ',') {
            ++FP;
            SkipWsp();
        }
    }
    bool AtEnd() {
        SkipWsp();
        return FP >= FEnd;
    }
    char Peek() const { return FP < FEnd ? *FP : '\0'; }
    void Advance() { ++FP; }
    bool StartsNumber() {
        SkipWsp();
        if (FP >= FEnd) return false;
        char C = *FP;
        return IsDigit(C) || C == '.' || C == '-' || C == '+';
    }

    // One number; raises for anything that is not a finite number in SVG's grammar.
    double Number() {
        SkipWsp();
        const char* Start = FP;
        const char* P = FP;
        if (P < FEnd && (*P == '+' || *P == '-')) ++P;
        const char* Digits = P;
        while (P < FEnd && IsDigit(*P)) ++P;
        bool Any = P > Digits;
        if (P < FEnd && *P == '.') {
            ++P;
            const char* Frac = P;
            while (P < FEnd && IsDigit(*P)) ++P;
            Any = Any || P > Frac;
        }
        if (!Any) Fail("a number was expected");
        if (P < FEnd && (*P == 'e' || *P == 'E')) {
            const char* E = P + 1;
            if (E < FEnd && (*E == '+' || *E == '-')) ++E;
            if (E < FEnd && IsDigit(*E)) {
                P = E;
                while (P < FEnd && IsDigit(*P)) ++P;
            }
        }
        const char* From = (*Start == '+') ? Start + 1 : Start;
        double Value = 0.0;
        auto [Ptr, Ec] = std::from_chars(From, P, Value);
        if (Ec != std::errc() || Ptr != P || !std::isfinite(Value)) Fail("number out of range");
        FP = P;
        return Value;
    }

    // An arc flag: a single 0 or 1, which need not be followed by a separator.
    bool Flag() {
        SkipWsp();
        if (FP < FEnd && (*FP == '0' || *FP == '1')) return *FP++ == '1';
        Fail("an arc flag (0 or 1) was expected");
    }

    // The unit after a length: the letters (or %) that follow at once.
    std::string Unit() {
        std::string U;
        while (FP < FEnd && ((*FP >= 'a' && *FP <= 'z') || (*FP >= 'A' && *FP <= 'Z') || *FP == '%')) U += *FP++;
        return U;
    }

    std::string Identifier() {
        SkipWsp();
        std::string Id;
        while (FP < FEnd && ((*FP >= 'a' && *FP <= 'z') || (*FP >= 'A' && *FP <= 'Z'))) Id += *FP++;
        return Id;
    }

    [[noreturn]] void Fail(const std::string& What) const {
        std::string Near(FP, std::min<std::size_t>(FEnd - FP, 20));
        throw ESvgError("SVG: " + FWhere + ": " + What + (Near.empty() ? " at the end" : " near \"" + Near + "\"") + ".");
    }

private:
    const char* FP;
    const char* FEnd;
    std::string FWhere;
};

// ---------------------------------------------------------------- lengths and transforms

// A length converted to user units (px). False when its unit cannot be resolved here (%, em, ex).
bool ParseLength(const char* Text, const std::string& Where, double& Value, std::string* UnitOut = nullptr) {
    TScanner S(Text, Where);
    Value = S.Number();
    std::string Unit = S.Unit();
    if (!S.AtEnd()) S.Fail("unexpected text after a length");
    std::string U;
    for (char C : Unit) U += static_cast<char>(C >= 'A' && C <= 'Z' ? C + 32 : C);
    if (UnitOut) *UnitOut = U;
    double Factor;
    if (U.empty() || U == "px") Factor = 1.0;
    else if (U == "mm") Factor = PxPerInch / MMPerInch;
    else if (U == "cm") Factor = 10.0 * PxPerInch / MMPerInch;
    else if (U == "in") Factor = PxPerInch;
    else if (U == "pt") Factor = PxPerInch / 72.0;
    else if (U == "pc") Factor = PxPerInch / 6.0;
    else if (U == "q") Factor = 0.25 * PxPerInch / MMPerInch;
    else if (U == "%" || U == "em" || U == "ex") return false;
    else S.Fail("unknown unit \"" + Unit + "\"");
    Value *= Factor;
    if (!std::isfinite(Value)) S.Fail("number out of range");
    return true;
}

TAffine ParseTransform(const char* Text, const std::string& Where) {
    TAffine Result;
    TScanner S(Text, Where + " transform");
    while (!S.AtEnd()) {
        std::string Name = S.Identifier();
        S.SkipWsp();
        if (Name.empty() || S.Peek() != '(') S.Fail("a transform function was expected");
        S.Advance();
        std::vector<double> Args;
        while (!S.AtEnd() && S.Peek() != ')') {
            if (Args.size() == 6) S.Fail("too many transform arguments");
            Args.push_back(S.Number());
            S.SkipCommaWsp();
        }
        if (S.Peek() != ')') S.Fail("')' was expected");
        S.Advance();
        std::size_t N = Args.size();
        TAffine M;
        if (Name == "matrix" && N == 6) M = TAffine{Args[0], Args[1], Args[2], Args[3], Args[4], Args[5]};
        else if (Name == "translate" && (N == 1 || N == 2)) M = TAffine::Translate(Args[0], N == 2 ? Args[1] : 0.0);
        else if (Name == "scale" && (N == 1 || N == 2)) M = TAffine::Scale(Args[0], N == 2 ? Args[1] : Args[0]);
        else if (Name == "rotate" && N == 1) M = TAffine::Rotate(Args[0]);
        else if (Name == "rotate" && N == 3) M = TAffine::Rotate(Args[0], Args[1], Args[2]);
        else if (Name == "skewX" && N == 1) M = TAffine{1, 0, std::tan(Args[0] * DegToRad), 1, 0, 0};
        else if (Name == "skewY" && N == 1) M = TAffine{1, std::tan(Args[0] * DegToRad), 0, 1, 0, 0};
        else S.Fail("unknown transform " + Name + " with " + std::to_string(N) + " arguments");
        Result = Compose(Result, M);
        if (!Result.IsFinite()) S.Fail("transform out of range");
        S.SkipCommaWsp();
    }
    return Result;
}

// ---------------------------------------------------------------- styles

bool IsStyleAttribute(const std::string& Name) {
    static const char* const Names[] = {
        "fill", "fill-opacity", "fill-rule", "stroke", "stroke-width", "stroke-opacity", "stroke-linecap",
        "stroke-linejoin", "stroke-miterlimit", "stroke-dasharray", "stroke-dashoffset", "opacity", "display",
        "visibility", "color", "filter", "clip-path", "clip-rule", "mask", "paint-order", "vector-effect",
        "mix-blend-mode", "marker", "marker-start", "marker-mid", "marker-end", "font-family", "font-size",
        "font-weight", "font-style", "text-anchor", "shape-rendering"};
    for (const char* N : Names)
        if (Name == N) return true;
    return false;
}

std::string Trim(const std::string& S) {
    std::size_t B = 0, E = S.size();
    while (B < E && IsWsp(S[B])) ++B;
    while (E > B && IsWsp(S[E - 1])) --E;
    return S.substr(B, E - B);
}

void SetProperty(std::vector<TStyleProperty>& Style, const std::string& Name, const std::string& Value) {
    for (TStyleProperty& P : Style)
        if (P.first == Name) {
            P.second = Value;
            return;
        }
    Style.emplace_back(Name, Value);
}

const std::string* FindProperty(const std::vector<TStyleProperty>& Style, const std::string& Name) {
    for (const TStyleProperty& P : Style)
        if (P.first == Name) return &P.second;
    return nullptr;
}

// Presentation attributes, then the style attribute's declarations (which win), then the class.
std::vector<TStyleProperty> DeclaredStyle(const pugi::xml_node& N) {
    std::vector<TStyleProperty> Style;
    for (const pugi::xml_attribute& A : N.attributes())
        if (IsStyleAttribute(A.name())) SetProperty(Style, A.name(), Trim(A.value()));
    std::string Text = N.attribute("style").value();
    std::size_t Pos = 0;
    while (Pos < Text.size()) {
        std::size_t End = Text.find(';', Pos);
        if (End == std::string::npos) End = Text.size();
        std::string Decl = Text.substr(Pos, End - Pos);
        std::size_t Colon = Decl.find(':');
        if (Colon != std::string::npos) {
            std::string Name = Trim(Decl.substr(0, Colon));
            std::string Value = Trim(Decl.substr(Colon + 1));
            if (!Name.empty()) SetProperty(Style, Name, Value);
        }
        Pos = End + 1;
    }
    if (const char* Class = N.attribute("class").value(); *Class) SetProperty(Style, "class", Class);
    return Style;
}

int EffectCountOf(const std::vector<TStyleProperty>& Style) {
    int Count = 0;
    for (const char* Name : {"filter", "clip-path", "mask"})
        if (const std::string* V = FindProperty(Style, Name); V && !V->empty() && *V != "none") ++Count;
    return Count;
}

// ---------------------------------------------------------------- reading

enum TElementKind { ekDrawing, ekContainer, ekPlaceholder, ekNonDrawing };

TElementKind KindOf(const pugi::xml_node& N) {
    std::string Name = ElementName(N);
    if (Name == "g") return ekContainer;
    if (Name == "rect" || Name == "circle" || Name == "ellipse" || Name == "line" || Name == "polyline" ||
        Name == "polygon" || Name == "path")
        return ekDrawing;
    static const char* const NonDrawing[] = {"defs", "style", "title", "desc", "metadata", "script", "clipPath",
                                             "mask", "pattern", "marker", "linearGradient", "radialGradient",
                                             "filter", "symbol", "font", "font-face", "cursor", "view"};
    for (const char* Skip : NonDrawing)
        if (Name == Skip) return ekNonDrawing;
    // Elements of other vocabularies (editor metadata such as sodipodi:namedview) draw nothing.
    if (Name.find(':') != std::string::npos) return ekNonDrawing;
    return ekPlaceholder;
}

class TSvgReader {
public:
    TSvgReader(const TSvgLimits& Limits) : FLimits(Limits) {}

    TSvgDrawing Read(const std::string& Text) {
        if (Text.size() > FLimits.MaxFileBytes)
            throw ESvgError("SVG: the file is larger than " + std::to_string(FLimits.MaxFileBytes) + " bytes.");
        pugi::xml_document Doc;
        // Default parsing: character references and the five predefined entities only; a DTD is
        // skipped, never expanded.
        pugi::xml_parse_result R = Doc.load_buffer(Text.data(), Text.size(), pugi::parse_default, pugi::encoding_utf8);
        if (!R)
            throw ESvgError(std::string("SVG: the XML cannot be read (") + R.description() + " at offset " +
                            std::to_string(R.offset) + ").");
        pugi::xml_node Root = Doc.document_element();
        if (!Root || ElementName(Root) != "svg") throw ESvgError("SVG: the document's root element is not <svg>.");
        CheckShape(Root);

        auto Extras = std::make_shared<pugi::xml_document>();
        FExtras = Extras.get();
        for (const pugi::xml_attribute& A : Root.attributes()) {
            std::string Name = A.name();
            // Namespace declarations and the root's own presentation, so that what they govern looks the same.
            if (Name.rfind("xmlns", 0) == 0 || Name == "style" || Name == "class" || IsStyleAttribute(Name))
                FDrawing.Extras.RootAttributes.emplace_back(Name, A.value());
        }

        TAffine RootMatrix = ReadViewport(Root);
        std::string RootRule = "nonzero";
        const std::vector<TStyleProperty> RootStyle = DeclaredStyle(Root);  // FindProperty points into it
        if (const std::string* V = FindProperty(RootStyle, "fill-rule")) RootRule = *V;
        THostLayer* Loose = nullptr;
        int LayerCount = 0;
        for (pugi::xml_node Child : Root.children()) {
            if (Child.type() != pugi::node_element) continue;
            TElementKind Kind = KindOf(Child);
            if (Kind == ekNonDrawing) {
                KeepExtra(Child);
            } else if (Kind == ekContainer) {
                ++LayerCount;
                THostLayer Layer;
                const char* Label = Child.attribute("inkscape:label").value();
                const char* Id = Child.attribute("id").value();
                Layer.Name = *Label ? Label : (*Id ? Id : "Layer " + std::to_string(LayerCount));
                Layer.SvgId = Id;
                Layer.Style = DeclaredStyle(Child);
                TAffine M = ElementMatrix(Child, RootMatrix);
                Layer.StyleScale = std::sqrt(std::fabs(M.Determinant()));
                std::string Rule = RuleOf(Layer.Style, RootRule);
                for (pugi::xml_node Item : Child.children())
                    if (Item.type() == pugi::node_element) ReadInto(Item, M, Rule, Layer.Shapes, 1);
                FDrawing.Page.Layers.push_back(std::move(Layer));
                Loose = nullptr;
            } else {
                // Drawing elements outside any g go to a layer of their own, in document order.
                if (!Loose) {
                    ++LayerCount;
                    THostLayer Layer;
                    Layer.Name = "Layer " + std::to_string(LayerCount);
                    FDrawing.Page.Layers.push_back(std::move(Layer));
                    Loose = &FDrawing.Page.Layers.back();
                }
                ReadInto(Child, RootMatrix, RootRule, Loose->Shapes, 1);
            }
        }
        if (FDrawing.Page.Layers.empty()) FDrawing.Page.Layers.push_back(THostLayer{0, "Layer 1", {}, {}, {}, 1.0});

        FinishPage();
        FDrawing.Extras.Elements = Extras;
        return std::move(FDrawing);
    }

private:
    // Element count and nesting depth, walked without recursion before anything else is read.
    void CheckShape(const pugi::xml_node& Root) {
        std::size_t Elements = 0;
        int Depth = 0;
        pugi::xml_node N = Root.first_child();
        while (N) {
            if (N.type() == pugi::node_element) {
                if (++Elements > FLimits.MaxElements)
                    throw ESvgError("SVG: more than " + std::to_string(FLimits.MaxElements) + " elements.");
            }
            if (N.first_child()) {
                if (++Depth > FLimits.MaxDepth)
                    throw ESvgError("SVG: elements nested deeper than " + std::to_string(FLimits.MaxDepth) + " levels.");
                N = N.first_child();
                continue;
            }
            while (N && !N.next_sibling() && N != Root) {
                N = N.parent();
                --Depth;
            }
            if (!N || N == Root) break;
            N = N.next_sibling();
        }
    }

    // Root matrix from user units to millimetres with y downwards; fills the page size and unit.
    TAffine ReadViewport(const pugi::xml_node& Root) {
        double W = 0, H = 0;
        std::string WUnit, HUnit;
        bool HasW = false, HasH = false;
        if (const char* T = Root.attribute("width").value(); *T) HasW = ParseLength(T, "<svg> width", W, &WUnit);
        if (const char* T = Root.attribute("height").value(); *T) HasH = ParseLength(T, "<svg> height", H, &HUnit);
        if ((HasW && W <= 0) || (HasH && H <= 0)) throw ESvgError("SVG: the width and height must be positive.");
        W *= MMPerPx;
        H *= MMPerPx;
        FDrawing.Unit = UnitCode(HasW ? WUnit : (HasH ? HUnit : std::string()));

        bool HasViewBox = false;
        double VB[4] = {0, 0, 0, 0};
        if (const char* T = Root.attribute("viewBox").value(); *T) {
            TScanner S(T, "<svg> viewBox");
            for (double& V : VB) {
                V = S.Number();
                S.SkipCommaWsp();
            }
            if (!S.AtEnd()) S.Fail("four numbers were expected");
            if (VB[2] <= 0 || VB[3] <= 0) throw ESvgError("SVG: the viewBox width and height must be positive.");
            HasViewBox = true;
        }
        if (HasViewBox) {
            if (!HasW && !HasH) {
                W = VB[2] * MMPerPx;
                H = VB[3] * MMPerPx;
            } else if (!HasW) {
                W = H * VB[2] / VB[3];
            } else if (!HasH) {
                H = W * VB[3] / VB[2];
            }
        }
        if (HasViewBox && HasW && HasH) {
            if (const char* T = Root.attribute(PageSizeAttribute).value(); *T) {
                TScanner S(T, PageSizeAttribute);
                const double PageW = S.Number();
                S.SkipCommaWsp();
                const double PageH = S.Number();
                if (!S.AtEnd()) S.Fail("two numbers were expected");
                if (!(PageW > 0) || !(PageH > 0))
                    throw ESvgError(std::string("SVG: the ") + PageSizeAttribute + " width and height must be positive.");
                double Scale = W / VB[2];
                // Our own files use millimetre user units; keep that scale exact despite the unit conversion.
                if (std::fabs(Scale - 1.0) <= UniformScaleTolerance) Scale = 1.0;
                if (std::fabs(H / VB[3] - Scale) <= UniformScaleTolerance * Scale) {
                    FPageWidth = PageW * Scale;
                    FPageHeight = PageH * Scale;
                    FSizeFromContent = FWidthFromContent = FHeightFromContent = false;
                    return TAffine::Scale(Scale, Scale);
                }
            }
        }
        FPageWidth = W;
        FPageHeight = H;
        FSizeFromContent = !HasViewBox && (!HasW || !HasH);
        FWidthFromContent = !HasViewBox && !HasW;
        FHeightFromContent = !HasViewBox && !HasH;
        if (!HasViewBox) return TAffine::Scale(MMPerPx, MMPerPx);

        double SX = W / VB[2], SY = H / VB[3], TX = 0, TY = 0;
        std::string Par = Trim(Root.attribute("preserveAspectRatio").value());
        if (Par.rfind("defer", 0) == 0) Par = Trim(Par.substr(5));
        if (Par != "none") {
            bool Slice = Par.find("slice") != std::string::npos;
            double S = Slice ? std::max(SX, SY) : std::min(SX, SY);
            std::string Align = Par.empty() ? "xMidYMid" : Par.substr(0, Par.find(' '));
            if (Align.size() != 8 || Align[0] != 'x' || Align[4] != 'Y') Align = "xMidYMid";
            auto Offset = [](const std::string& A, double Free) {
                return A == "Min" ? 0.0 : (A == "Max" ? Free : Free / 2.0);
            };
            TX = Offset(Align.substr(1, 3), W - VB[2] * S);
            TY = Offset(Align.substr(5, 3), H - VB[3] * S);
            SX = SY = S;
        }
        return TAffine{SX, 0, 0, SY, TX - VB[0] * SX, TY - VB[1] * SY};
    }

    static int UnitCode(const std::string& U) {
        if (U == "mm") return huMillimeter;
        if (U == "cm") return huCentimeter;
        if (U == "in") return huInch;
        if (U == "pt") return huPoint;
        if (U == "pc") return huPica;
        if (U.empty() || U == "px") return huPixel;
        return huMillimeter;
    }

    static std::string RuleOf(const std::vector<TStyleProperty>& Style, const std::string& Inherited) {
        const std::string* V = FindProperty(Style, "fill-rule");
        if (!V || *V == "inherit") return Inherited;
        return *V;
    }

    TAffine ElementMatrix(const pugi::xml_node& N, const TAffine& Parent) {
        const char* T = N.attribute("transform").value();
        if (!*T) return Parent;
        TAffine M = Compose(Parent, ParseTransform(T, Describe(N)));
        if (!M.IsFinite()) throw ESvgError("SVG: " + Describe(N) + ": transform out of range.");
        return M;
    }

    void KeepExtra(const pugi::xml_node& N) { FExtras->append_copy(N); }

    void CountNodes(std::size_t N) {
        FNodes += N;
        if (FNodes > FLimits.MaxNodes)
            throw ESvgError("SVG: the drawing has more than " + std::to_string(FLimits.MaxNodes) + " curve nodes.");
    }

    double Attr(const pugi::xml_node& N, const char* Name, double Default, bool& Resolved) {
        const char* T = N.attribute(Name).value();
        if (!*T) return Default;
        double V = 0;
        if (!ParseLength(T, Describe(N) + " " + Name, V)) Resolved = false;
        return V;
    }

    std::vector<TPointD> Points(const pugi::xml_node& N) {
        std::vector<TPointD> Pts;
        TScanner S(N.attribute("points").value(), Describe(N) + " points");
        while (!S.AtEnd()) {
            double X = S.Number();
            S.SkipCommaWsp();
            if (!S.StartsNumber()) S.Fail("an odd number of coordinates");
            double Y = S.Number();
            S.SkipCommaWsp();
            Pts.push_back(TPointD{X, Y});
            CountNodes(1);
        }
        return Pts;
    }

    static THostSegment LineSeg(const TPointD& A, const TPointD& B) {
        THostSegment S;
        S.P0 = A;
        S.P1 = A;
        S.P2 = B;
        S.P3 = B;
        return S;
    }

    THostCurve PathCurve(const pugi::xml_node& N);

    // One element (and what it holds) appended to Out as a shape, with M the parent's matrix.
    void ReadInto(const pugi::xml_node& N, const TAffine& Parent, const std::string& ParentRule,
                  std::vector<THostShape>& Out, int Depth) {
        TElementKind Kind = KindOf(N);
        if (Kind == ekNonDrawing) {
            KeepExtra(N);
            return;
        }
        THostShape S;
        S.SvgId = N.attribute("id").value();
        const char* Label = N.attribute("inkscape:label").value();
        S.Name = *Label ? Label : S.SvgId;
        S.Style = DeclaredStyle(N);
        S.EffectCount = EffectCountOf(S.Style);
        std::string Rule = RuleOf(S.Style, ParentRule);
        S.WindingFill = Rule != "evenodd";
        if (Kind == ekPlaceholder) {
            ReadPlaceholder(N, Parent, S);
            Out.push_back(std::move(S));
            return;
        }
        TAffine M = ElementMatrix(N, Parent);
        S.StyleScale = std::sqrt(std::fabs(M.Determinant()));
        if (Kind == ekContainer) {
            S.Type = hstGroup;
            for (pugi::xml_node Child : N.children())
                if (Child.type() == pugi::node_element) ReadInto(Child, M, Rule, S.Children, Depth + 1);
            Out.push_back(std::move(S));
            return;
        }
        std::string Name = ElementName(N);
        bool Resolved = true;
        bool Drawn = true;
        if (Name == "rect") {
            double X = Attr(N, "x", 0, Resolved), Y = Attr(N, "y", 0, Resolved);
            double W = Attr(N, "width", 0, Resolved), H = Attr(N, "height", 0, Resolved);
            bool HasRX = *N.attribute("rx").value(), HasRY = *N.attribute("ry").value();
            double RX = Attr(N, "rx", 0, Resolved), RY = Attr(N, "ry", 0, Resolved);
            if (HasRX && !HasRY) RY = RX;
            if (HasRY && !HasRX) RX = RY;
            Drawn = W > 0 && H > 0;
            if (Resolved && Drawn) {
                RX = std::clamp(RX, 0.0, W / 2);
                RY = std::clamp(RY, 0.0, H / 2);
                S.Type = hstRectangle;
                S.Primitive.X = X;
                S.Primitive.Y = Y;
                S.Primitive.Width = W;
                S.Primitive.Height = H;
                for (double& R : S.Primitive.Radius) R = RX;
                S.Primitive.RadiusY = (RX == RY) ? -1.0 : RY;
                S.Curve = RectangleCurve(X, Y, W, H, S.Primitive.Radius, S.Primitive.RadiusY);
            }
        } else if (Name == "circle" || Name == "ellipse") {
            double CX = Attr(N, "cx", 0, Resolved), CY = Attr(N, "cy", 0, Resolved);
            double RX, RY;
            if (Name == "circle") {
                RX = RY = Attr(N, "r", 0, Resolved);
            } else {
                bool HasRX = *N.attribute("rx").value(), HasRY = *N.attribute("ry").value();
                RX = Attr(N, "rx", 0, Resolved);
                RY = Attr(N, "ry", 0, Resolved);
                if (HasRX && !HasRY) RY = RX;
                if (HasRY && !HasRX) RX = RY;
            }
            Drawn = RX > 0 && RY > 0;
            if (Resolved && Drawn) {
                S.Type = hstEllipse;
                S.Primitive.CX = CX;
                S.Primitive.CY = CY;
                S.Primitive.RX = RX;
                S.Primitive.RY = RY;
                S.Curve = EllipseCurve(CX, CY, RX, RY, 0, 0, false);
            }
        } else if (Name == "line") {
            TPointD A{Attr(N, "x1", 0, Resolved), Attr(N, "y1", 0, Resolved)};
            TPointD B{Attr(N, "x2", 0, Resolved), Attr(N, "y2", 0, Resolved)};
            S.Type = hstCurve;
            THostSubPath P;
            P.Segments.push_back(LineSeg(A, B));
            S.Curve.SubPaths.push_back(P);
            CountNodes(2);
        } else if (Name == "polyline" || Name == "polygon") {
            std::vector<TPointD> Pts = Points(N);
            Drawn = Pts.size() >= 2;
            if (Drawn) {
                bool Polygon = Name == "polygon";
                bool EndsAtStart = Pts.back().X == Pts.front().X && Pts.back().Y == Pts.front().Y;
                THostSubPath P;
                for (std::size_t I = 0; I + 1 < Pts.size(); ++I) P.Segments.push_back(LineSeg(Pts[I], Pts[I + 1]));
                if (Polygon && !EndsAtStart) P.Segments.push_back(LineSeg(Pts.back(), Pts.front()));
                // A polyline is closed only when it comes back to its first point.
                P.Closed = Polygon || (EndsAtStart && Pts.size() > 2);
                S.Type = Polygon ? hstPolygon : hstCurve;
                S.Curve.SubPaths.push_back(std::move(P));
            }
        } else {  // path
            S.Type = hstCurve;
            S.Curve = PathCurve(N);
            Drawn = !S.Curve.SubPaths.empty();
        }
        if (!Resolved || !Drawn) {
            // Kept as it is: lengths this reader cannot resolve, or an element that draws nothing.
            S.Curve = THostCurve();
            S.Primitive = THostPrimitive();
            ReadPlaceholder(N, Parent, S);
            Out.push_back(std::move(S));
            return;
        }
        S.Matrix = M;
        TransformCurve(S.Curve, M);
        Out.push_back(std::move(S));
    }

    void ReadPlaceholder(const pugi::xml_node& N, const TAffine& Parent, THostShape& S) {
        std::string Name = ElementName(N);
        S.Type = Name == "text" ? hstText : (Name == "image" ? hstBitmap : hstCustom);
        auto Copy = std::make_shared<pugi::xml_document>();
        Copy->append_copy(N);
        S.Foreign = Copy;
        S.Matrix = Parent;
        S.StyleScale = std::sqrt(std::fabs(Parent.Determinant()));
        // The element's box in its own frame, as far as its attributes tell.
        double X = 0, Y = 0, W = 0, H = 0;
        auto Get = [&](const char* A) {
            const char* T = N.attribute(A).value();
            if (!*T) return 0.0;
            TScanner Sc(T, Describe(N) + " " + A);
            double V = Sc.Number();  // the first value of a list, units ignored for an estimate
            return V;
        };
        if (S.Type == hstText) {
            double Size = DefaultFontSizePx;
            if (const std::string* F = FindProperty(S.Style, "font-size")) {
                double V;
                try {
                    if (ParseLength(F->c_str(), Describe(N) + " font-size", V) && V > 0) Size = V;
                } catch (const ESvgError&) {
                }
            }
            std::string Text = N.text().get();
            for (pugi::xml_node Span : N.children())
                if (Span.type() == pugi::node_element) Text += Span.text().get();
            X = Get("x");
            Y = Get("y") - Size;
            W = Size * TextAdvancePerEm * static_cast<double>(Text.size());
            H = Size;
        } else {
            X = Get("x");
            Y = Get("y");
            W = std::max(0.0, Get("width"));
            H = std::max(0.0, Get("height"));
        }
        TAffine Own;
        if (const char* T = N.attribute("transform").value(); *T) Own = ParseTransform(T, Describe(N));
        TBoundsD Box;
        for (TPointD P : {TPointD{X, Y}, TPointD{X + W, Y}, TPointD{X + W, Y + H}, TPointD{X, Y + H}}) {
            TPointD Q = Own.Apply(P);
            UniteBounds(Box, TBoundsD{Q.X, Q.Y, Q.X, Q.Y, true});
        }
        S.ForeignBox = Box;
    }

    // Turns y upwards, sizes a page that had no size, checks every coordinate.
    void FinishPage() {
        if (FSizeFromContent) {
            TBoundsD B;
            for (const THostLayer& L : FDrawing.Page.Layers)
                for (const THostShape& S : L.Shapes) UniteBounds(B, ShapeBounds(S));
            if (FWidthFromContent) FPageWidth = std::max(MinimumPageMM, B.Valid ? B.MaxX : 0.0);
            if (FHeightFromContent) FPageHeight = std::max(MinimumPageMM, B.Valid ? B.MaxY : 0.0);
        }
        if (!std::isfinite(FPageWidth) || !std::isfinite(FPageHeight) || FPageWidth > FLimits.MaxCoordinateMM ||
            FPageHeight > FLimits.MaxCoordinateMM)
            throw ESvgError("SVG: the page is larger than the supported range.");
        FDrawing.Page.Width = FPageWidth;
        FDrawing.Page.Height = FPageHeight;
        TAffine Flip{1, 0, 0, -1, 0, FPageHeight};
        for (THostLayer& L : FDrawing.Page.Layers)
            for (THostShape& S : L.Shapes) {
                TransformShape(S, Flip);
                CheckRange(S);
            }
    }

    void CheckPoint(const TPointD& P) const {
        if (!std::isfinite(P.X) || !std::isfinite(P.Y) || std::fabs(P.X) > FLimits.MaxCoordinateMM ||
            std::fabs(P.Y) > FLimits.MaxCoordinateMM)
            throw ESvgError("SVG: a coordinate lies outside the supported range of ±" +
                            std::to_string(static_cast<long long>(FLimits.MaxCoordinateMM)) + " mm.");
    }

    void CheckRange(const THostShape& S) const {
        for (const THostSubPath& P : S.Curve.SubPaths)
            for (const THostSegment& G : P.Segments)
                for (const TPointD* Q : {&G.P0, &G.P1, &G.P2, &G.P3}) CheckPoint(*Q);
        if (!S.Matrix.IsFinite()) throw ESvgError("SVG: a transform lies outside the supported range.");
        TBoundsD B = ShapeBounds(S);
        if (B.Valid) {
            CheckPoint(TPointD{B.MinX, B.MinY});
            CheckPoint(TPointD{B.MaxX, B.MaxY});
        }
        for (const THostShape& C : S.Children) CheckRange(C);
    }

    TSvgLimits FLimits;
    TSvgDrawing FDrawing;
    pugi::xml_document* FExtras = nullptr;
    std::size_t FNodes = 0;
    double FPageWidth = 0, FPageHeight = 0;
    bool FSizeFromContent = false, FWidthFromContent = false, FHeightFromContent = false;
};

// Path data: every command, arcs as cubics, quadratics raised to cubics. Built in the element's
// user units; the caller applies the matrix.
THostCurve TSvgReader::PathCurve(const pugi::xml_node& N) {
    THostCurve C;
    TScanner S(N.attribute("d").value(), Describe(N) + " path data");
    THostSubPath Current;
    TPointD Cur{0, 0}, Start{0, 0}, LastControl{0, 0};
    char Cmd = 0, Prev = 0;
    bool Open = false;  // a sub-path has been started (by M or by drawing after Z)
    auto Flush = [&] {
        if (!Current.Segments.empty()) C.SubPaths.push_back(std::move(Current));
        Current = THostSubPath();
        Open = false;
    };
    auto Begin = [&] {
        if (!Open) {
            Current = THostSubPath();
            Open = true;
            CountNodes(1);
        }
    };
    auto AddSeg = [&](const THostSegment& G) {
        Begin();
        Current.Segments.push_back(G);
        CountNodes(1);
    };
    auto Cubic = [&](TPointD P1, TPointD P2, TPointD P3) {
        THostSegment G;
        G.Type = hsgCurve;
        G.P0 = Cur;
        G.P1 = P1;
        G.P2 = P2;
        G.P3 = P3;
        AddSeg(G);
    };
    while (!S.AtEnd()) {
        char Ch = S.Peek();
        if ((Ch >= 'a' && Ch <= 'z') || (Ch >= 'A' && Ch <= 'Z')) {
            Cmd = Ch;
            S.Advance();
        } else if (Cmd == 0) {
            S.Fail("path data must begin with a moveto");
        } else if (Cmd == 'M') {
            Cmd = 'L';
        } else if (Cmd == 'm') {
            Cmd = 'l';
        } else if (Cmd == 'Z' || Cmd == 'z') {
            S.Fail("a command was expected");
        }
        if (Prev == 0 && Cmd != 'M' && Cmd != 'm') S.Fail("path data must begin with a moveto");
        bool Rel = Cmd >= 'a' && Cmd <= 'z';
        char Up = static_cast<char>(Rel ? Cmd - 32 : Cmd);
        TPointD Base = Rel ? Cur : TPointD{0, 0};
        auto Pt = [&] {
            double X = S.Number();
            S.SkipCommaWsp();
            double Y = S.Number();
            S.SkipCommaWsp();
            return TPointD{Base.X + X, Base.Y + Y};
        };
        TPointD NewControl = Cur;
        bool KeepsControl = false;
        switch (Up) {
            case 'M': {
                Flush();
                Cur = Start = Pt();
                Begin();
                break;
            }
            case 'Z': {
                if (Open && !Current.Segments.empty()) {
                    if (Cur.X != Start.X || Cur.Y != Start.Y) AddSeg(LineSeg(Cur, Start));
                    Current.Closed = true;
                }
                Flush();
                Cur = Start;
                S.SkipCommaWsp();
                break;
            }
            case 'L': {
                if (!Open) Start = Cur;
                TPointD P = Pt();
                AddSeg(LineSeg(Cur, P));
                Cur = P;
                break;
            }
            case 'H':
            case 'V': {
                if (!Open) Start = Cur;
                double V = S.Number();
                S.SkipCommaWsp();
                TPointD P = Up == 'H' ? TPointD{(Rel ? Cur.X : 0) + V, Cur.Y} : TPointD{Cur.X, (Rel ? Cur.Y : 0) + V};
                AddSeg(LineSeg(Cur, P));
                Cur = P;
                break;
            }
            case 'C':
            case 'S': {
                if (!Open) Start = Cur;
                TPointD P1;
                if (Up == 'C') {
                    P1 = Pt();
                } else {
                    bool Smooth = Prev == 'C' || Prev == 'c' || Prev == 'S' || Prev == 's';
                    P1 = Smooth ? TPointD{2 * Cur.X - LastControl.X, 2 * Cur.Y - LastControl.Y} : Cur;
                }
                TPointD P2 = Pt();
                TPointD P3 = Pt();
                Cubic(P1, P2, P3);
                NewControl = P2;
                KeepsControl = true;
                Cur = P3;
                break;
            }
            case 'Q':
            case 'T': {
                if (!Open) Start = Cur;
                TPointD Q;
                if (Up == 'Q') {
                    Q = Pt();
                } else {
                    bool Smooth = Prev == 'Q' || Prev == 'q' || Prev == 'T' || Prev == 't';
                    Q = Smooth ? TPointD{2 * Cur.X - LastControl.X, 2 * Cur.Y - LastControl.Y} : Cur;
                }
                TPointD P3 = Pt();
                // The same curve as a cubic: controls two thirds of the way to the quadratic control.
                TPointD P1{Cur.X + 2.0 / 3.0 * (Q.X - Cur.X), Cur.Y + 2.0 / 3.0 * (Q.Y - Cur.Y)};
                TPointD P2{P3.X + 2.0 / 3.0 * (Q.X - P3.X), P3.Y + 2.0 / 3.0 * (Q.Y - P3.Y)};
                Cubic(P1, P2, P3);
                NewControl = Q;
                KeepsControl = true;
                Cur = P3;
                break;
            }
            case 'A': {
                if (!Open) Start = Cur;
                double RX = std::fabs(S.Number());
                S.SkipCommaWsp();
                double RY = std::fabs(S.Number());
                S.SkipCommaWsp();
                double Phi = S.Number();
                S.SkipCommaWsp();
                bool Large = S.Flag();
                S.SkipCommaWsp();
                bool Sweep = S.Flag();
                S.SkipCommaWsp();
                TPointD P = Pt();
                if (P.X == Cur.X && P.Y == Cur.Y) break;  // no arc at all
                if (RX == 0 || RY == 0) {
                    AddSeg(LineSeg(Cur, P));
                    Cur = P;
                    break;
                }
                // Endpoint to centre parameterisation.
                double Sn, Cs;
                SinCosDegrees(Phi, Sn, Cs);
                double DX = (Cur.X - P.X) / 2, DY = (Cur.Y - P.Y) / 2;
                double X1 = Cs * DX + Sn * DY, Y1 = -Sn * DX + Cs * DY;
                double Lambda = (X1 * X1) / (RX * RX) + (Y1 * Y1) / (RY * RY);
                if (Lambda > 1) {
                    double K = std::sqrt(Lambda);
                    RX *= K;
                    RY *= K;
                }
                double Num = RX * RX * RY * RY - RX * RX * Y1 * Y1 - RY * RY * X1 * X1;
                double Den = RX * RX * Y1 * Y1 + RY * RY * X1 * X1;
                double Coef = (Den > 0 && Num > 0) ? std::sqrt(Num / Den) : 0.0;
                if (Large == Sweep) Coef = -Coef;
                double CXp = Coef * RX * Y1 / RY, CYp = -Coef * RY * X1 / RX;
                double CX = Cs * CXp - Sn * CYp + (Cur.X + P.X) / 2;
                double CY = Sn * CXp + Cs * CYp + (Cur.Y + P.Y) / 2;
                double Theta1 = std::atan2((Y1 - CYp) / RY, (X1 - CXp) / RX) / DegToRad;
                double Theta2 = std::atan2((-Y1 - CYp) / RY, (-X1 - CXp) / RX) / DegToRad;
                double Delta = Theta2 - Theta1;
                if (Sweep && Delta < 0) Delta += 360;
                if (!Sweep && Delta > 0) Delta -= 360;
                // Ends too far apart overflow the radii; such an arc is out of any coordinate range.
                if (!std::isfinite(RX) || !std::isfinite(RY) || !std::isfinite(CX) || !std::isfinite(CY) ||
                    !std::isfinite(Theta1) || !std::isfinite(Delta))
                    S.Fail("number out of range");
                std::vector<THostSegment> Arc;
                AppendEllipticArc(Arc, 0, 0, RX, RY, Theta1, Theta1 + Delta,
                                  Compose(TAffine::Translate(CX, CY), TAffine::Rotate(Phi)));
                if (Arc.empty()) break;
                // The arc's ends are exactly the path's points, so sub-paths stay joined.
                Arc.front().P0 = Cur;
                Arc.back().P3 = P;
                for (const THostSegment& G : Arc) AddSeg(G);
                Cur = P;
                break;
            }
            default:
                S.Fail(std::string("unknown path command '") + Cmd + "'");
        }
        LastControl = KeepsControl ? NewControl : Cur;
        Prev = Cmd;
    }
    Flush();
    return C;
}

// ---------------------------------------------------------------- writing

std::string Num(double V) {
    if (V == 0) return "0";  // also turns -0 into 0
    char Buffer[64];
    auto [Ptr, Ec] = std::to_chars(Buffer, Buffer + sizeof Buffer, V);
    if (Ec != std::errc()) return "0";
    return std::string(Buffer, Ptr);
}

std::string MatrixText(const TAffine& M) {
    return "matrix(" + Num(M.A) + " " + Num(M.B) + " " + Num(M.C) + " " + Num(M.D) + " " + Num(M.E) + " " +
           Num(M.F) + ")";
}

class TSvgWriter {
public:
    TSvgWriter(const THostPage& Page) : FFlip{1, 0, 0, -1, 0, Page.Height} {}

    std::string PathData(const THostCurve& C) const {
        std::string D;
        for (const THostSubPath& P : C.SubPaths) {
            if (P.Segments.empty()) continue;
            TPointD S0 = Out(P.Segments.front().P0);
            D += (D.empty() ? "M " : " M ") + Num(S0.X) + " " + Num(S0.Y);
            std::size_t Count = P.Segments.size();
            for (std::size_t I = 0; I < Count; ++I) {
                const THostSegment& G = P.Segments[I];
                // The closing line of a closed sub-path is what Z draws.
                if (P.Closed && I + 1 == Count && G.Type == hsgLine && G.P3.X == P.Segments.front().P0.X &&
                    G.P3.Y == P.Segments.front().P0.Y)
                    break;
                TPointD E = Out(G.P3);
                if (G.Type == hsgCurve) {
                    TPointD A = Out(G.P1), B = Out(G.P2);
                    D += " C " + Num(A.X) + " " + Num(A.Y) + " " + Num(B.X) + " " + Num(B.Y) + " " + Num(E.X) + " " +
                         Num(E.Y);
                } else {
                    D += " L " + Num(E.X) + " " + Num(E.Y);
                }
            }
            if (P.Closed) D += " Z";
        }
        return D;
    }

    void WriteStyle(pugi::xml_node& E, const std::vector<TStyleProperty>& Style, double Scale, bool Baked,
                    const THostShape* Shape) const {
        std::string Text;
        std::string Class;
        for (const TStyleProperty& P : Style) {
            if (P.first == "class") {
                Class = P.second;
                continue;
            }
            // A shape's own rule is written from WindingFill below; a group keeps what it declared.
            if (P.first == "fill-rule" && Shape && Shape->Type != hstGroup) continue;
            std::string Value = P.second;
            if (P.first == "stroke-width" && Baked && Scale != 1.0) {
                double V;
                try {
                    if (ParseLength(Value.c_str(), "stroke-width", V)) Value = Num(V * Scale);
                } catch (const ESvgError&) {
                }
            }
            Text += (Text.empty() ? "" : ";") + P.first + ":" + Value;
        }
        if (Shape && Shape->Type != hstGroup && !Shape->Foreign)
            Text += std::string(Text.empty() ? "" : ";") + "fill-rule:" + (Shape->WindingFill ? "nonzero" : "evenodd");
        if (!Text.empty()) E.append_attribute("style") = Text.c_str();
        if (!Class.empty()) E.append_attribute("class") = Class.c_str();
    }

    void WriteNames(pugi::xml_node& E, const std::string& SvgId, const std::string& Name) const {
        if (!SvgId.empty()) E.append_attribute("id") = SvgId.c_str();
        if (!Name.empty() && Name != SvgId) E.append_attribute("inkscape:label") = Name.c_str();
    }

    void WriteShape(pugi::xml_node Parent, const THostShape& S) const {
        if (S.Foreign) {
            // Kept verbatim, with the frame it now sits in put in front of its own transform.
            for (pugi::xml_node N : S.Foreign->children()) {
                pugi::xml_node E = Parent.append_copy(N);
                TAffine M = Compose(FFlip, S.Matrix);
                std::string Own = E.attribute("transform").value();
                std::string Frame = M.IsIdentity() ? std::string() : MatrixText(M);
                std::string Text = Frame + (Frame.empty() || Own.empty() ? "" : " ") + Own;
                E.remove_attribute("transform");
                if (!Text.empty()) E.append_attribute("transform") = Text.c_str();
                std::string Id = E.attribute("id").value();
                E.remove_attribute("inkscape:label");
                if (!S.Name.empty() && S.Name != Id) E.append_attribute("inkscape:label") = S.Name.c_str();
            }
            return;
        }
        if (S.Type == hstGroup) {
            pugi::xml_node G = Parent.append_child("g");
            WriteNames(G, S.SvgId, S.Name);
            WriteStyle(G, S.Style, S.StyleScale, true, &S);
            for (const THostShape& C : S.Children) WriteShape(G, C);
            return;
        }
        TAffine M = Compose(FFlip, S.Matrix);
        const THostPrimitive& P = S.Primitive;
        bool EqualRadii = P.Radius[0] == P.Radius[1] && P.Radius[1] == P.Radius[2] && P.Radius[2] == P.Radius[3];
        if (S.Type == hstRectangle && EqualRadii && M.IsFinite() && M.Determinant() != 0) {
            pugi::xml_node E = Parent.append_child("rect");
            WriteNames(E, S.SvgId, S.Name);
            E.append_attribute("x") = Num(P.X).c_str();
            E.append_attribute("y") = Num(P.Y).c_str();
            E.append_attribute("width") = Num(P.Width).c_str();
            E.append_attribute("height") = Num(P.Height).c_str();
            if (P.Radius[0] > 0) {
                E.append_attribute("rx") = Num(P.Radius[0]).c_str();
                E.append_attribute("ry") = Num(P.RadiusY >= 0 ? P.RadiusY : P.Radius[0]).c_str();
            }
            if (!M.IsIdentity()) E.append_attribute("transform") = MatrixText(M).c_str();
            WriteStyle(E, S.Style, 1.0, false, &S);
            return;
        }
        if (S.Type == hstEllipse && P.StartAngle == P.EndAngle && M.IsFinite() && M.Determinant() != 0) {
            pugi::xml_node E = Parent.append_child("ellipse");
            WriteNames(E, S.SvgId, S.Name);
            E.append_attribute("cx") = Num(P.CX).c_str();
            E.append_attribute("cy") = Num(P.CY).c_str();
            E.append_attribute("rx") = Num(P.RX).c_str();
            E.append_attribute("ry") = Num(P.RY).c_str();
            if (!M.IsIdentity()) E.append_attribute("transform") = MatrixText(M).c_str();
            WriteStyle(E, S.Style, 1.0, false, &S);
            return;
        }
        if (S.Type == hstPolygon && S.Curve.SubPaths.size() == 1 && S.Curve.SubPaths[0].Closed) {
            const THostSubPath& Sp = S.Curve.SubPaths[0];
            bool AllLines = std::all_of(Sp.Segments.begin(), Sp.Segments.end(),
                                        [](const THostSegment& G) { return G.Type == hsgLine; });
            if (AllLines) {
                pugi::xml_node E = Parent.append_child("polygon");
                WriteNames(E, S.SvgId, S.Name);
                std::string Pts;
                std::size_t Count = Sp.Segments.size();
                for (std::size_t I = 0; I < Count; ++I) {
                    const THostSegment& G = Sp.Segments[I];
                    TPointD Q = Out(G.P0);
                    Pts += (Pts.empty() ? "" : " ") + Num(Q.X) + "," + Num(Q.Y);
                    // A last segment that does not end at the first node leaves its end point too.
                    if (I + 1 == Count && (G.P3.X != Sp.Segments[0].P0.X || G.P3.Y != Sp.Segments[0].P0.Y)) {
                        TPointD R = Out(G.P3);
                        Pts += " " + Num(R.X) + "," + Num(R.Y);
                    }
                }
                E.append_attribute("points") = Pts.c_str();
                WriteStyle(E, S.Style, S.StyleScale, true, &S);
                return;
            }
        }
        pugi::xml_node E = Parent.append_child("path");
        WriteNames(E, S.SvgId, S.Name);
        E.append_attribute("d") = PathData(S.Curve).c_str();
        WriteStyle(E, S.Style, S.StyleScale, true, &S);
    }

private:
    TPointD Out(const TPointD& P) const { return FFlip.Apply(P); }
    TAffine FFlip;
};

}  // namespace

TSvgDrawing ReadSvgText(const std::string& Text, const TSvgLimits& Limits) { return TSvgReader(Limits).Read(Text); }

TSvgDrawing ReadSvgFile(const std::string& Path, const TSvgLimits& Limits) {
    std::ifstream In(Path, std::ios::binary);
    if (!In) throw ESvgError("SVG: cannot open \"" + Path + "\".");
    In.seekg(0, std::ios::end);
    std::streamoff Size = In.tellg();
    if (Size < 0) throw ESvgError("SVG: cannot read \"" + Path + "\".");
    if (static_cast<unsigned long long>(Size) > Limits.MaxFileBytes)
        throw ESvgError("SVG: the file is larger than " + std::to_string(Limits.MaxFileBytes) + " bytes.");
    In.seekg(0, std::ios::beg);
    std::string Text(static_cast<std::size_t>(Size), '\0');
    if (Size > 0 && !In.read(Text.data(), Size)) throw ESvgError("SVG: cannot read \"" + Path + "\".");
    return ReadSvgText(Text, Limits);
}

std::string WriteSvgText(const THostPage& Page, int Unit, const TSvgExtras& Extras) {
    pugi::xml_document Doc;
    pugi::xml_node Decl = Doc.append_child(pugi::node_declaration);
    Decl.append_attribute("version") = "1.0";
    Decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node Root = Doc.append_child("svg");
    Root.append_attribute("xmlns") = SvgNamespace;
    bool HasInkscape = false, HasXLink = false;
    for (const TStyleProperty& A : Extras.RootAttributes) {
        if (A.first == "xmlns") continue;
        if (A.first == "xmlns:inkscape") HasInkscape = true;
        if (A.first == "xmlns:xlink") HasXLink = true;
        Root.append_attribute(A.first.c_str()) = A.second.c_str();
    }
    if (!HasInkscape) Root.append_attribute("xmlns:inkscape") = InkscapeNamespace;
    if (!HasXLink) Root.append_attribute("xmlns:xlink") = XLinkNamespace;
    double PerUnit = 1.0;
    const char* Suffix = "mm";
    switch (Unit) {
        case huInch: Suffix = "in"; break;
        case huCentimeter: Suffix = "cm"; break;
        case huPoint: Suffix = "pt"; break;
        case huPica: Suffix = "pc"; break;
        case huPixel: Suffix = "px"; break;
        default: Unit = huMillimeter; break;
    }
    UnitToMM(Unit, PerUnit);
    // The canvas is the page, widened to everything drawn outside it (user units are millimetres and
    // y runs down from the page's top edge).
    TBoundsD Canvas{0.0, 0.0, Page.Width, Page.Height, true};
    for (const THostLayer& L : Page.Layers)
        for (const THostShape& S : L.Shapes) UniteBounds(Canvas, ShapeBounds(S));
    const bool Widened = Canvas.MinX < 0.0 || Canvas.MinY < 0.0 || Canvas.MaxX > Page.Width || Canvas.MaxY > Page.Height;
    const double CanvasW = Canvas.MaxX - Canvas.MinX, CanvasH = Canvas.MaxY - Canvas.MinY;
    Root.append_attribute("width") = (Num(CanvasW / PerUnit) + Suffix).c_str();
    Root.append_attribute("height") = (Num(CanvasH / PerUnit) + Suffix).c_str();
    Root.append_attribute("viewBox") = (Num(Canvas.MinX) + " " + Num(Page.Height - Canvas.MaxY) + " " + Num(CanvasW) +
                                        " " + Num(CanvasH)).c_str();
    if (Widened)
        Root.append_attribute(PageSizeAttribute) = (Num(Page.Width) + " " + Num(Page.Height)).c_str();
    Root.append_attribute("version") = "1.1";
    if (Extras.Elements)
        for (pugi::xml_node N : Extras.Elements->children()) Root.append_copy(N);

    TSvgWriter W(Page);
    for (const THostLayer& L : Page.Layers) {
        pugi::xml_node G = Root.append_child("g");
        if (!L.SvgId.empty()) G.append_attribute("id") = L.SvgId.c_str();
        G.append_attribute("inkscape:groupmode") = "layer";
        G.append_attribute("inkscape:label") = L.Name.c_str();
        W.WriteStyle(G, L.Style, L.StyleScale, true, nullptr);
        for (const THostShape& S : L.Shapes) W.WriteShape(G, S);
    }
    std::ostringstream Out;
    Doc.save(Out, "  ", pugi::format_indent, pugi::encoding_utf8);
    return Out.str();
}

void WriteSvgFile(const std::string& Path, const THostPage& Page, int Unit, const TSvgExtras& Extras) {
    const std::string Text = WriteSvgText(Page, Unit, Extras);
    try {
        WriteFileSafely(Path, Text);
    } catch (const EFileWriteError& E) {
        throw ESvgError(E.what());
    }
}

}  // namespace tess
