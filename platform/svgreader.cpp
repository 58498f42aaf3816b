// Reading SVG drawings (ReadSvgText, ReadSvgFile of platform/svgdocument.h): transforms, where each
// element lies in the text, layers and shapes, placeholders for what the host cannot edit, the page and
// its limits.
#include "platform/svgdocument.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <pugixml.hpp>

#include "geometry/uTolerances.h"
#include "platform/svgpathdata.h"
#include "platform/svgshared.h"
#include "platform/svgstyles.h"
#include "platform/svgtexts.h"
#include "support/uText.h"

namespace tess {

namespace SvgInternal {

namespace {

// Text boxes are estimated from the font size: this much of it per character, and the default size.
constexpr double TextAdvancePerEm = 0.6;
constexpr double DefaultFontSizePx = 16.0;
// A page without width, height and viewBox is given the drawing's extent, but at least this (mm).
constexpr double MinimumPageMM = 1.0;

// The version of Inkscape that wrote a drawing (its root's inkscape:version, "0.48.4 r9939") as
// "major.minor" when it is older than 0.92, which drew 90 px to the inch; empty for 0.92 and later,
// and for a missing or unreadable version (those are read as drawn today, 96 px to the inch).
std::string LegacyInkscapeVersion(const char* Text) {
    const char* P = Text;
    while (IsWsp(*P)) ++P;
    // Reads one to six digits and fails if a seventh follows, so Value cannot overflow a long. P
    // stays behind the last digit read.
    auto Digits = [&P](long& Value) {
        const char* Start = P;
        Value = 0;
        while (IsDigit(*P) && P - Start < 6) Value = Value * 10 + (*P++ - '0');
        return P > Start && !IsDigit(*P);
    };
    long Major = 0, Minor = 0;
    const char* Begin = P;
    if (!Digits(Major) || *P != '.') return {};
    ++P;
    if (!Digits(Minor)) return {};
    // "0.48.4 r9939" gives 0 and 48 and passes; "0.92" and "1.2" stop here.
    if (Major > 0 || Minor >= 92) return {};
    // P stands right after the minor number, so "0.48.4 r9939" is returned as "0.48".
    return std::string(Begin, P);
}

// No unit, px and relative units all answer false, which lets ReadViewport take the user units for
// pixels.
bool IsPhysicalUnit(const std::string& U) {
    return U == "mm" || U == "cm" || U == "in" || U == "pt" || U == "pc" || U == "q";
}

// Names an element in error messages, as in <path id="a">. pugixml gives an empty string, not
// null, for a missing attribute, so the value can be dereferenced.
std::string Describe(const pugi::xml_node& N) {
    std::string D = "<" + std::string(N.name());
    if (const char* Id = N.attribute("id").value(); *Id) D += " id=\"" + std::string(Id) + "\"";
    return D + ">";
}

// ---------------------------------------------------------------- transforms

TAffine ParseTransform(const char* Text, const std::string& Where) {
    TAffine Result;
    TScanner S(Text, Where + " transform");
    while (!S.AtEnd()) {
        std::string Name = S.Identifier();
        S.SkipWsp();
        if (Name.empty() || S.Peek() != '(') S.Fail(ScanTransformExpected);
        S.Advance();
        std::vector<double> Args;
        while (!S.AtEnd() && S.Peek() != ')') {
            // Six is what matrix takes, the longest of the functions; a seventh argument is
            // refused before it is read, which also bounds the list.
            if (Args.size() == 6) S.Fail(ScanTooManyArguments);
            Args.push_back(S.Number());
            S.SkipCommaWsp();
        }
        if (S.Peek() != ')') S.Fail(ScanCloseParenExpected);
        S.Advance();
        std::size_t N = Args.size();
        TAffine M;
        // Name and argument count must both fit, so rotate with two arguments ends in the error at
        // the end of this chain.
        if (Name == "matrix" && N == 6) M = TAffine{Args[0], Args[1], Args[2], Args[3], Args[4], Args[5]};
        else if (Name == "translate" && (N == 1 || N == 2)) M = TAffine::Translate(Args[0], N == 2 ? Args[1] : 0.0);
        else if (Name == "scale" && (N == 1 || N == 2)) M = TAffine::Scale(Args[0], N == 2 ? Args[1] : Args[0]);
        else if (Name == "rotate" && N == 1) M = TAffine::Rotate(Args[0]);
        else if (Name == "rotate" && N == 3) M = TAffine::Rotate(Args[0], Args[1], Args[2]);
        else if (Name == "skewX" && N == 1) M = TAffine{1, 0, std::tan(Args[0] * DegToRad), 1, 0, 0};
        else if (Name == "skewY" && N == 1) M = TAffine{1, std::tan(Args[0] * DegToRad), 0, 1, 0, 0};
        else S.Fail(FormatText(ScanUnknownTransformFormat, Name.c_str(), N));
        // Functions are joined from left to right, so the last one written acts on a point first:
        // "translate(10) scale(2)" takes x = 1 to 12.
        Result = Compose(Result, M);
        // Tested after each function, since finite arguments can still overflow in the product;
        // the message then points near the function that did it.
        if (!Result.IsFinite()) S.Fail(ScanTransformRange);
        S.SkipCommaWsp();
    }
    return Result;
}

// ---------------------------------------------------------------- element spans

// Where every element lies in the source text, found in one pass over the markup: comments, CDATA
// sections, processing instructions and the document type are stepped over, quoted attribute values
// may hold any character.
struct TSpan {
    // Byte offsets: Begin is the '<' of the start tag, End is one past the '>' that ends the
    // element, and the inner pair encloses its content.
    std::size_t Begin, InnerBegin, InnerEnd, End;
    bool SelfClosing;
};

// Spans are added as start tags are met, so they are sorted by Begin, which the binary search in
// FillSpan needs. "<g><a/></g>" gives 0, 3, 7, 11 for g and 3, 7, 7, 7 for a.
std::vector<TSpan> ElementSpans(const std::string& T) {
    std::vector<TSpan> Spans;
    // Indexes stay good when Spans grows and moves its storage; pointers would not.
    std::vector<std::size_t> Open;  // indexes into Spans
    const std::size_t N = T.size();
    // A marker that is not found gives the end of the text, which ends the scan.
    auto SkipPast = [&](std::size_t From, const char* Marker) {
        std::size_t P = T.find(Marker, From);
        return P == std::string::npos ? N : P + std::strlen(Marker);
    };
    std::size_t I = 0;
    while (I < N) {
        std::size_t Lt = T.find('<', I);
        if (Lt == std::string::npos) break;
        // Comments and CDATA must be tested before the plain "<!" below, which matches their
        // openings too.
        if (T.compare(Lt, 4, "<!--") == 0) {
            I = SkipPast(Lt + 4, "-->");
        } else if (T.compare(Lt, 9, "<![CDATA[") == 0) {
            I = SkipPast(Lt + 9, "]]>");
        } else if (T.compare(Lt, 2, "<?") == 0) {
            I = SkipPast(Lt + 2, "?>");
        } else if (T.compare(Lt, 2, "<!") == 0) {
            // Document type with an internal subset: brackets and quotes.
            const std::size_t P = FindUnquoted(T, Lt + 2, '>', '[', ']');
            I = std::min(N, P + 1);
        } else if (T.compare(Lt, 2, "</") == 0) {
            std::size_t Gt = T.find('>', Lt);
            I = Gt == std::string::npos ? N : Gt + 1;
            // An end tag closes the innermost open element. Names need not be compared, because
            // pugixml has already refused a text whose tags do not match.
            if (!Open.empty()) {
                TSpan& S = Spans[Open.back()];
                S.InnerEnd = Lt;
                S.End = I;
                Open.pop_back();
            }
        } else {
            const std::size_t P = FindUnquoted(T, Lt + 1, '>');
            I = std::min(N, P + 1);
            const bool Self = P < N && P > Lt && T[P - 1] == '/';
            // For an element with content, InnerEnd and End are provisional until its end tag is
            // met.
            Spans.push_back(TSpan{Lt, I, I, I, Self});
            if (!Self) Open.push_back(Spans.size() - 1);
        }
    }
    return Spans;
}

// ---------------------------------------------------------------- reading

enum TElementKind { ekDrawing, ekContainer, ekPlaceholder, ekNonDrawing };

TElementKind KindOf(const pugi::xml_node& N) {
    std::string Name = ElementName(N);
    if (Name == "g") return ekContainer;
    if (Name == "rect" || Name == "circle" || Name == "ellipse" || Name == "line" || Name == "polyline" ||
        Name == "polygon" || Name == "path")
        return ekDrawing;
    // Definitions and descriptions put nothing on the page themselves, and the shape readers do
    // not go into them; ReadStyleSheets looks for style elements on its own.
    static const char* const NonDrawing[] = {"defs", "style", "title", "desc", "metadata", "script", "clipPath",
                                             "mask", "pattern", "marker", "linearGradient", "radialGradient",
                                             "filter", "symbol", "font", "font-face", "cursor", "view"};
    for (const char* Skip : NonDrawing)
        if (Name == Skip) return ekNonDrawing;
    // Elements of other vocabularies (editor metadata such as sodipodi:namedview) draw nothing.
    if (Name.find(':') != std::string::npos) return ekNonDrawing;
    // What is left, such as text, image or use, is shown as a placeholder.
    return ekPlaceholder;
}

// Reads one drawing and is then spent, since Read moves FDrawing out. The order in Read matters:
// size, element count and depth are checked first, then style sheets and viewport are read because
// the shapes need both, then layers and shapes are built in millimetres with y downwards.
// FinishPage turns y upwards at the end, and the fingerprints are taken from the finished shapes.
class TSvgReader {
public:
    // One node counter serves the whole drawing, so the limit holds for the sum of its paths,
    // lines and point lists.
    TSvgReader(const TSvgLimits& Limits) : FLimits(Limits), FNodes(Limits.MaxNodes) {}

    TSvgDrawing Read(const std::string& Text) {
        // Checked before the parser makes a copy and a tree of the text.
        if (Text.size() > FLimits.MaxFileBytes)
            throw ESvgError(FormatText(SvgFileTooLargeFormat, FLimits.MaxFileBytes));
        // pugixml parses a copy of its own, and with UTF-8 named it converts nothing, so its node
        // offsets are byte offsets into Text. FillSpan relies on that.
        pugi::xml_document Doc;
        // Default parsing: character references and the five predefined entities only; a DTD is
        // skipped, never expanded.
        pugi::xml_parse_result R = Doc.load_buffer(Text.data(), Text.size(), pugi::parse_default, pugi::encoding_utf8);
        if (!R)
            throw ESvgError(FormatText(SvgXmlErrorFormat, R.description(), static_cast<std::ptrdiff_t>(R.offset)));
        pugi::xml_node Root = Doc.document_element();
        if (!Root || ElementName(Root) != "svg") throw ESvgError(SvgRootMessage);
        // ReadInto, Seal and CheckRange call themselves for nested elements, so the depth must be
        // bounded before they run.
        CheckShape(Root);

        auto Source = std::make_shared<TSvgSourceDocument>();
        Source->Text = Text;
        // Points at the copy inside Source, which the spans refer to and which outlives this call
        // with the drawing.
        FText = &Source->Text;
        FSpans = ElementSpans(Source->Text);
        for (const pugi::xml_attribute& A : Root.attributes()) {
            std::string Name = A.name();
            if (Name == "xmlns:inkscape" && std::string(A.value()) == InkscapeNamespace) Source->DeclaresInkscape = true;
            // A prefix test: both xmlns itself and declarations such as xmlns:inkscape are kept.
            if (Name.rfind("xmlns", 0) == 0 || Name == "style" || Name == "class" || IsStyleAttribute(Name))
                FDrawing.Extras.RootAttributes.emplace_back(Name, A.value());
        }
        // Must come before the first ComputeStyle, because a style element may stand behind the
        // shapes it styles.
        ReadStyleSheets(Root);

        // Also settles FPxPerInch, which lengths in the shapes are read with, so it has to come
        // before them.
        TAffine RootMatrix = ReadViewport(Root);
        TSvgElementSource& RootSource = Source->Root;
        FillSpan(Root, RootSource);
        RootSource.Matrix = RootMatrix;
        const TComputedStyle RootStyle = ComputeStyle(Root, TComputedStyle(), FSheet, nullptr);
        // Groups marked as layers are the layers; a drawing that marks none has its top-level groups as layers.
        bool Marked = false;
        for (pugi::xml_node Child : Root.children())
            if (Child.type() == pugi::node_element && KindOf(Child) == ekContainer && IsMarkedLayer(Child)) Marked = true;
        Source->MarksLayers = Marked;
        // Points into the layer list. Adding another layer can move that list's storage, so the
        // pointer is cleared whenever a group becomes a layer.
        THostLayer* Loose = nullptr;
        int LayerCount = 0;
        for (pugi::xml_node Child : Root.children()) {
            if (Child.type() != pugi::node_element || IsDisplayNone(RootStyle)) continue;
            TElementKind Kind = KindOf(Child);
            if (Kind == ekNonDrawing) continue;
            // Once a layer is marked, an unmarked top-level group is an ordinary group and goes to
            // a loose layer instead.
            if (Kind == ekContainer && (!Marked || IsMarkedLayer(Child))) {
                // Counted before the test for hidden layers, so numbers do not shift: an unnamed
                // second group is "Layer 2" even when the first is hidden.
                ++LayerCount;
                std::vector<TStyleProperty> Own;
                const TComputedStyle Style = ComputeStyle(Child, RootStyle, FSheet, &Own);
                if (IsDisplayNone(Style)) continue;  // a hidden layer holds nothing of the page's
                THostLayer Layer;
                const char* Label = Child.attribute("inkscape:label").value();
                const char* Id = Child.attribute("id").value();
                // The label comes first, then the id, then a name made from the number.
                Layer.Name = *Label ? Label : (*Id ? Id : "Layer " + std::to_string(LayerCount));
                Layer.SvgId = Id;
                // display and visibility are left out of the layer's own style; they have already
                // acted through the computed style that is handed to the shapes.
                for (const TStyleProperty& P : Own)
                    if (P.first != "display" && P.first != "visibility") Layer.Style.push_back(P);
                TAffine M = ElementMatrix(Child, RootMatrix);
                // The root of the determinant is the mean scale of both axes: for scale(2, 8) it
                // is 4. The absolute value allows for mirrored matrices.
                Layer.StyleScale = std::sqrt(std::fabs(M.Determinant()));
                auto LayerSource = MakeSource(Child);
                LayerSource->Matrix = M;
                for (pugi::xml_node Item : Child.children())
                    if (Item.type() == pugi::node_element) ReadInto(Item, M, Style, Layer.Shapes, 1, *LayerSource);
                Layer.Source = LayerSource;
                RootSource.Children.push_back(LayerSource);
                FDrawing.Page.Layers.push_back(std::move(Layer));
                Loose = nullptr;
            } else {
                // Drawing elements and plain groups outside any layer go to a layer of their own, in
                // document order.
                if (!Loose) {
                    ++LayerCount;
                    THostLayer Layer;
                    Layer.Name = "Layer " + std::to_string(LayerCount);
                    // A virtual source has no element in the text behind it, so it gets no span
                    // and no fingerprint.
                    auto Virtual = std::make_shared<TSvgElementSource>();
                    Virtual->Virtual = true;
                    Layer.Source = Virtual;
                    FDrawing.Page.Layers.push_back(std::move(Layer));
                    Loose = &FDrawing.Page.Layers.back();
                }
                // In the text these elements lie directly in the root, so their sources join the
                // root's children and not the virtual layer's.
                ReadInto(Child, RootMatrix, RootStyle, Loose->Shapes, 1, RootSource);
            }
        }
        // A drawing without visible content still gets one layer, so callers can count on there
        // being at least one.
        if (FDrawing.Page.Layers.empty()) {
            THostLayer Layer{0, "Layer 1", {}, {}, {}, 1.0, nullptr};
            auto Virtual = std::make_shared<TSvgElementSource>();
            Virtual->Virtual = true;
            Layer.Source = Virtual;
            FDrawing.Page.Layers.push_back(std::move(Layer));
        }

        // Must run before the fingerprints are taken, because it changes the coordinates of the
        // shapes.
        FinishPage();
        Source->PageHeight = FDrawing.Page.Height;
        // What was read is what saving compares with. The sources were made here and are changed only
        // now, before anything else can see them.
        for (THostLayer& L : FDrawing.Page.Layers) {
            for (THostShape& S : L.Shapes) Seal(S);
            if (L.Source && !L.Source->Virtual) {
                auto* Mutable = const_cast<TSvgElementSource*>(L.Source.get());
                Mutable->Fingerprint = LayerPrint(L);
                Mutable->OwnFingerprint = LayerOwnPrint(L);
            }
        }
        FDrawing.Extras.Source = Source;
        // FDrawing is a member, so without the move the return would copy the whole drawing.
        return std::move(FDrawing);
    }

private:
    static bool IsMarkedLayer(const pugi::xml_node& N) {
        return std::string(N.attribute("inkscape:groupmode").value()) == "layer";
    }

    // Every <style> element of the document (type text/css or none) feeds the one style sheet.
    void ReadStyleSheets(const pugi::xml_node& Root) {
        // Visits the tree in document order without recursion: down to the first child, else on to
        // the next sibling, else up until a node has one.
        pugi::xml_node N = Root;
        while (N) {
            if (N.type() == pugi::node_element && ElementName(N) == "style") {
                const std::string Type = TrimSvgSpace(N.attribute("type").value());
                if (Type.empty() || LowerAscii(Type) == "text/css") {
                    std::string Css;
                    // The rules may stand as plain text, in CDATA sections or in pieces of both,
                    // broken up by comments; all pieces are joined before they are parsed.
                    for (pugi::xml_node T : N.children())
                        if (T.type() == pugi::node_pcdata || T.type() == pugi::node_cdata) Css += T.value();
                    FSheet.Add(Css);
                }
            }
            if (N.first_child()) {
                N = N.first_child();
                continue;
            }
            while (N && !N.next_sibling() && N != Root) N = N.parent();
            if (!N || N == Root) break;
            N = N.next_sibling();
        }
    }

    void FillSpan(const pugi::xml_node& N, TSvgElementSource& Source) const {
        Source.Name = N.name();
        // pugixml reports where the element's name begins, one byte behind its '<', and a negative
        // number when it cannot tell.
        const std::ptrdiff_t Offset = N.offset_debug();
        if (Offset <= 0) throw ESvgError(FormatText(SvgElementSpanFormat, Describe(N).c_str()));
        const std::size_t Begin = static_cast<std::size_t>(Offset) - 1;
        auto It = std::lower_bound(FSpans.begin(), FSpans.end(), Begin,
                                   [](const TSpan& S, std::size_t B) { return S.Begin < B; });
        // The start must match exactly. An element whose place is not certain is an error, because
        // a wrong span would tie the shape to some other piece of the text.
        if (It == FSpans.end() || It->Begin != Begin || It->End <= Begin || It->End > FText->size())
            throw ESvgError(FormatText(SvgElementSpanFormat, Describe(N).c_str()));
        Source.Begin = It->Begin;
        Source.End = It->End;
        // A self-closing element has no inside, so both inner offsets are set to its end.
        Source.InnerBegin = It->SelfClosing ? It->End : It->InnerBegin;
        Source.InnerEnd = It->SelfClosing ? It->End : It->InnerEnd;
        Source.SelfClosing = It->SelfClosing;
    }

    std::shared_ptr<TSvgElementSource> MakeSource(const pugi::xml_node& N) const {
        auto Source = std::make_shared<TSvgElementSource>();
        FillSpan(N, *Source);
        return Source;
    }

    // Walks the shape and all it holds. The cast is legal because the sources were created as
    // non-const objects and only the shapes' pointers to them are const.
    static void Seal(THostShape& S) {
        for (THostShape& C : S.Children) Seal(C);
        if (!S.Source) return;
        auto* Mutable = const_cast<TSvgElementSource*>(S.Source.get());
        Mutable->Fingerprint = ShapePrint(S);
        Mutable->OwnFingerprint = ShapeOwnPrint(S);
    }

    // Element count and nesting depth, walked without recursion before anything else is read.
    void CheckShape(const pugi::xml_node& Root) {
        // The root itself is not counted, and its direct children are at depth 0: a rect inside a
        // top-level g is at depth 1. Text inside an element adds a level just as an element does.
        std::size_t Elements = 0;
        int Depth = 0;
        pugi::xml_node N = Root.first_child();
        while (N) {
            if (N.type() == pugi::node_element) {
                if (++Elements > FLimits.MaxElements)
                    throw ESvgError(FormatText(SvgTooManyElementsFormat, FLimits.MaxElements));
            }
            if (N.first_child()) {
                if (++Depth > FLimits.MaxDepth)
                    throw ESvgError(FormatText(SvgTooDeepFormat, FLimits.MaxDepth));
                N = N.first_child();
                continue;
            }
            // Climbs until a node with a next sibling is found and takes back one level for each
            // step, so Depth stays in line with N.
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
        const char* WText = Root.attribute("width").value();
        const char* HText = Root.attribute("height").value();
        // A length that cannot be resolved leaves HasW false, and the width is then treated like a
        // missing one.
        if (*WText) HasW = ParseLength(WText, "<svg> width", W, &WUnit);
        if (*HText) HasH = ParseLength(HText, "<svg> height", H, &HUnit);
        // Zero is refused as well as negative sizes, so a size that was given is above zero when
        // the scales are worked out.
        if ((HasW && W <= 0) || (HasH && H <= 0)) throw ESvgError(SvgSizeMessage);
        FDrawing.Unit = UnitCode(HasW ? WUnit : (HasH ? HUnit : std::string()));

        bool HasViewBox = false;
        double VB[4] = {0, 0, 0, 0};
        if (const char* T = Root.attribute("viewBox").value(); *T) {
            TScanner S(T, "<svg> viewBox");
            for (double& V : VB) {
                V = S.Number();
                S.SkipCommaWsp();
            }
            if (!S.AtEnd()) S.Fail(ScanFourNumbersExpected);
            // Both sizes are divisors in the scales below.
            if (VB[2] <= 0 || VB[3] <= 0) throw ESvgError(SvgViewBoxSizeMessage);
            HasViewBox = true;
        }
        // The user units are pixels unless a viewBox maps them onto a page measured in a physical unit.
        // Inkscape before 0.92 drew such pixels at 90 to the inch, and so does every length of the
        // drawing that names a physical unit.
        const bool PixelUserUnits = !HasViewBox || (!HasW && !HasH) || (HasW && !IsPhysicalUnit(WUnit)) ||
                                    (HasH && !IsPhysicalUnit(HUnit));
        if (PixelUserUnits) {
            FDrawing.LegacyInkscapeVersion = LegacyInkscapeVersion(Root.attribute("inkscape:version").value());
            if (!FDrawing.LegacyInkscapeVersion.empty()) {
                FPxPerInch = LegacyInkscapePxPerInch;
                // The first pass used the modern density, so the lengths are read again with the
                // older one; their units are already known.
                if (HasW) ParseLength(WText, "<svg> width", W, nullptr, FPxPerInch);
                if (HasH) ParseLength(HText, "<svg> height", H, nullptr, FPxPerInch);
            }
        }
        // Lengths are in pixels up to here. The same density is used both ways, so one inch at 90
        // px is 90 and comes back as 25.4 mm.
        const double MMPerUserPx = MMPerInch / FPxPerInch;
        W *= MMPerUserPx;
        H *= MMPerUserPx;
        if (HasViewBox) {
            // What is missing is taken from the viewBox: without both sizes its numbers count as
            // pixels, and with one the other follows its proportions. A height of 50 mm with a
            // viewBox of 200 by 100 gives a width of 100 mm.
            if (!HasW && !HasH) {
                W = VB[2] * MMPerUserPx;
                H = VB[3] * MMPerUserPx;
            } else if (!HasW) {
                W = H * VB[2] / VB[3];
            } else if (!HasH) {
                H = W * VB[3] / VB[2];
            }
        }
        if (HasViewBox && HasW && HasH) {
            // The attribute holds the page's size in user units. It is used only when both axes
            // have the same scale; the matrix is then that scale alone, and the origin of the
            // viewBox plays no part. Otherwise the usual mapping below applies.
            if (const char* T = Root.attribute(PageSizeAttribute).value(); *T) {
                TScanner S(T, PageSizeAttribute);
                const double PageW = S.Number();
                S.SkipCommaWsp();
                const double PageH = S.Number();
                if (!S.AtEnd()) S.Fail(ScanTwoNumbersExpected);
                // Written as a negated comparison so that NaN is refused too.
                if (!(PageW > 0) || !(PageH > 0))
                    throw ESvgError(FormatText(SvgPageSizeFormat, PageSizeAttribute));
                double Scale = W / VB[2];
                // Our own files use millimetre user units; keep that scale exact despite the unit conversion.
                if (std::fabs(Scale - 1.0) <= RelativeEpsilon) Scale = 1.0;
                // Axis scales this close to each other are one uniform scale.
                if (std::fabs(H / VB[3] - Scale) <= RelativeEpsilon * Scale) {
                    FPageWidth = PageW * Scale;
                    FPageHeight = PageH * Scale;
                    FSizeFromContent = FWidthFromContent = FHeightFromContent = false;
                    return TAffine::Scale(Scale, Scale);
                }
            }
        }
        FPageWidth = W;
        FPageHeight = H;
        // With a viewBox the size is known by now. Without one, a missing side is still 0 here and
        // is measured from the shapes in FinishPage.
        FSizeFromContent = !HasViewBox && (!HasW || !HasH);
        FWidthFromContent = !HasViewBox && !HasW;
        FHeightFromContent = !HasViewBox && !HasH;
        if (!HasViewBox) return TAffine::Scale(MMPerUserPx, MMPerUserPx);

        double SX = W / VB[2], SY = H / VB[3], TX = 0, TY = 0;
        std::string Par = TrimSvgSpace(Root.attribute("preserveAspectRatio").value());
        // "defer" is stepped over, and the alignment behind it is used.
        if (Par.rfind("defer", 0) == 0) Par = TrimSvgSpace(Par.substr(5));
        if (Par != "none") {
            bool Slice = Par.find("slice") != std::string::npos;
            // The smaller scale shows the whole viewBox, the larger one fills the page. A viewBox
            // of 100 by 100 on 200 by 100 mm has scales 2 and 1: fitted it uses 1, sliced it uses
            // 2.
            double S = Slice ? std::max(SX, SY) : std::min(SX, SY);
            std::string Align = Par.empty() ? "xMidYMid" : Par.substr(0, Par.find(' '));
            // The two words are cut out by position, so the text must have the shape of
            // "xMidYMid"; anything else is centred.
            if (Align.size() != 8 || Align[0] != 'x' || Align[4] != 'Y') Align = "xMidYMid";
            auto Offset = [](const std::string& A, double Free) {
                return A == "Min" ? 0.0 : (A == "Max" ? Free : Free / 2.0);
            };
            // W - VB[2] * S is the room left over: a 100 mm wide picture on a 200 mm page moves by
            // 0, 50 or 100 for Min, Mid and Max. When slicing it is negative or zero.
            TX = Offset(Align.substr(1, 3), W - VB[2] * S);
            TY = Offset(Align.substr(5, 3), H - VB[3] * S);
            SX = SY = S;
        }
        // The offsets take the viewBox's corner to (TX, TY), since SX * VB[0] cancels out there.
        return TAffine{SX, 0, 0, SY, TX - VB[0] * SX, TY - VB[1] * SY};
    }

    // A size without a unit is in pixels; a unit that is not listed falls back to millimetres.
    static int UnitCode(const std::string& U) {
        if (U == "mm") return huMillimeter;
        if (U == "cm") return huCentimeter;
        if (U == "in") return huInch;
        if (U == "pt") return huPoint;
        if (U == "pc") return huPica;
        if (U.empty() || U == "px") return huPixel;
        return huMillimeter;
    }

    // The element's own transform acts first and the parent's after it. Two finite matrices can
    // still overflow when joined, hence the second test.
    TAffine ElementMatrix(const pugi::xml_node& N, const TAffine& Parent) {
        const char* T = N.attribute("transform").value();
        if (!*T) return Parent;
        TAffine M = Compose(Parent, ParseTransform(T, Describe(N)));
        if (!M.IsFinite()) throw ESvgError(FormatText(SvgElementTransformFormat, Describe(N).c_str()));
        return M;
    }

    void CountNodes(std::size_t N) { FNodes.Add(N); }

    // Clears Resolved on failure and never sets it, so one flag can gather the result of several
    // calls. A missing attribute gives the default and leaves the flag alone.
    double Attr(const pugi::xml_node& N, const char* Name, double Default, bool& Resolved) {
        const char* T = N.attribute(Name).value();
        if (!*T) return Default;
        double V = 0;
        if (!ParseLength(T, Describe(N) + " " + Name, V, nullptr, FPxPerInch)) Resolved = false;
        return V;
    }

    std::vector<TPointD> Points(const pugi::xml_node& N) {
        std::vector<TPointD> Pts;
        TScanner S(N.attribute("points").value(), FormatText(SvgPointsWhereFormat, Describe(N).c_str()));
        while (!S.AtEnd()) {
            double X = S.Number();
            S.SkipCommaWsp();
            // An x without its y, as in "0,0 10", is reported as an odd number of coordinates and
            // not as a bad number.
            if (!S.StartsNumber()) S.Fail(ScanOddCoordinates);
            double Y = S.Number();
            S.SkipCommaWsp();
            Pts.push_back(TPointD{X, Y});
            CountNodes(1);
        }
        return Pts;
    }

    // Path data: every command, arcs as cubics, quadratics raised to cubics. Built in the element's
    // user units; the caller applies the matrix.
    THostCurve PathCurve(const pugi::xml_node& N) {
        return ParseSvgPathData(N.attribute("d").value(), Describe(N), FNodes);
    }

    // One element (and what it holds) appended to Out as a shape, with Parent the parent's matrix and
    // ParentStyle its computed style; its source joins ParentSource's children.
    void ReadInto(const pugi::xml_node& N, const TAffine& Parent, const TComputedStyle& ParentStyle,
                  std::vector<THostShape>& Out, int Depth, TSvgElementSource& ParentSource) {
        TElementKind Kind = KindOf(N);
        if (Kind == ekNonDrawing) return;
        std::vector<TStyleProperty> Own;
        const TComputedStyle Style = ComputeStyle(N, ParentStyle, FSheet, &Own);
        if (IsDisplayNone(Style)) return;  // hidden with everything it holds
        const bool Invisible = IsInvisible(Style);
        // A member can make itself visible again inside an invisible group, so groups are still
        // entered. With display none that is not possible, and the whole branch has ended above.
        if (Invisible && Kind != ekContainer) return;
        THostShape S;
        S.SvgId = N.attribute("id").value();
        const char* Label = N.attribute("inkscape:label").value();
        S.Name = *Label ? Label : S.SvgId;
        for (pugi::xml_attribute A : N.attributes())
            if (std::strncmp(A.name(), "data-", 5) == 0) S.Data.emplace_back(A.name(), A.value());
        S.Style = CarriedStyle(Style, Own, Kind == ekDrawing);
        S.EffectCount = EffectCountOf(Own);
        const std::string* Rule = FindProperty(Style, "fill-rule");
        // Winding is the default in SVG; only evenodd turns it off.
        S.WindingFill = !(Rule && LowerAscii(*Rule) == "evenodd");
        auto Source = MakeSource(N);
        if (Kind == ekPlaceholder) {
            ReadPlaceholder(N, Parent, S);
            // The copied element keeps its own transform attribute, so the matrix here is the
            // parent's alone and the transform does not count twice.
            Source->Matrix = Parent;
            S.Source = Source;
            ParentSource.Children.push_back(Source);
            Out.push_back(std::move(S));
            return;
        }
        TAffine M = ElementMatrix(N, Parent);
        Source->Matrix = M;
        S.StyleScale = std::sqrt(std::fabs(M.Determinant()));
        if (Kind == ekContainer) {
            S.Type = hstGroup;
            // The members go into this group's own list, and the group is added to Out only after
            // them, complete.
            for (pugi::xml_node Child : N.children())
                if (Child.type() == pugi::node_element) ReadInto(Child, M, Style, S.Children, Depth + 1, *Source);
            // A hidden group counts only through the members that show again.
            if (Invisible && S.Children.empty()) return;
            S.Source = Source;
            ParentSource.Children.push_back(Source);
            Out.push_back(std::move(S));
            return;
        }
        std::string Name = ElementName(N);
        // Resolved turns false when a length cannot be worked out, Drawn when the element has no
        // extent. Either one leads to the placeholder branch at the end.
        bool Resolved = true;
        bool Drawn = true;
        if (Name == "rect") {
            double X = Attr(N, "x", 0, Resolved), Y = Attr(N, "y", 0, Resolved);
            double W = Attr(N, "width", 0, Resolved), H = Attr(N, "height", 0, Resolved);
            bool HasRX = *N.attribute("rx").value(), HasRY = *N.attribute("ry").value();
            double RX = Attr(N, "rx", 0, Resolved), RY = Attr(N, "ry", 0, Resolved);
            // A single corner radius counts for both axes.
            if (HasRX && !HasRY) RY = RX;
            if (HasRY && !HasRX) RX = RY;
            Drawn = W > 0 && H > 0;
            if (Resolved && Drawn) {
                // Corners may not pass the middle of a side: rx 30 on a width of 40 becomes 20.
                // The clamp needs a range that is not reversed, which the positive sizes ensure.
                RX = std::clamp(RX, 0.0, W / 2);
                RY = std::clamp(RY, 0.0, H / 2);
                S.Type = hstRectangle;
                S.Primitive.X = X;
                S.Primitive.Y = Y;
                S.Primitive.Width = W;
                S.Primitive.Height = H;
                for (double& R : S.Primitive.Radius) R = RX;
                // -1 says that the corner is circular and the value in Radius holds for both
                // directions.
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
            // An ellipse with a radius of zero draws nothing and is kept as a placeholder.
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
            // Two ends, just as a path would count its start and one segment.
            CountNodes(2);
        } else if (Name == "polyline" || Name == "polygon") {
            std::vector<TPointD> Pts = Points(N);
            // A single point makes no segment.
            Drawn = Pts.size() >= 2;
            if (Drawn) {
                bool Polygon = Name == "polygon";
                bool EndsAtStart = Pts.back().X == Pts.front().X && Pts.back().Y == Pts.front().Y;
                THostSubPath P;
                for (std::size_t I = 0; I + 1 < Pts.size(); ++I) P.Segments.push_back(LineSeg(Pts[I], Pts[I + 1]));
                // The closing side is added only if the list does not already end at its first
                // point; three different points give two sides above and the third one here.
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
            // Clears whatever the branches above have filled in, so that the placeholder carries
            // no half-built geometry.
            S.Primitive = THostPrimitive();
            ReadPlaceholder(N, Parent, S);
            Source->Matrix = Parent;
        } else {
            S.Matrix = M;
            // The curve goes over to millimetres, while Primitive keeps the element's own units
            // and S.Matrix connects the two.
            TransformCurve(S.Curve, M);
        }
        S.Source = Source;
        ParentSource.Children.push_back(Source);
        Out.push_back(std::move(S));
    }

    void ReadPlaceholder(const pugi::xml_node& N, const TAffine& Parent, THostShape& S) {
        std::string Name = ElementName(N);
        S.Type = Name == "text" ? hstText : (Name == "image" ? hstBitmap : hstCustom);
        // The node belongs to the document that Read destroys when it returns, so the placeholder
        // needs a copy in a document of its own.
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
                // The size serves an estimate only, so a font-size that cannot be read leaves the
                // default in place and does not refuse the drawing.
                double V;
                try {
                    if (ParseLength(F->c_str(), Describe(N) + " font-size", V, nullptr, FPxPerInch) && V > 0) Size = V;
                } catch (const ESvgError&) {
                }
            }
            // Takes the element's own text and that of its direct children, such as tspan.
            std::string Text = N.text().get();
            for (pugi::xml_node Span : N.children())
                if (Span.type() == pugi::node_element) Text += Span.text().get();
            X = Get("x");
            // In SVG the y of a text is its baseline, so the box begins one font size above it.
            Y = Get("y") - Size;
            // Five characters at size 16 give 5 * 16 * 0.6 = 48.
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
        // A transform may turn the box, so all four corners are moved and the upright box around
        // them is kept. The parent's matrix is not in it; S.Matrix holds that.
        for (TPointD P : {TPointD{X, Y}, TPointD{X + W, Y}, TPointD{X + W, Y + H}, TPointD{X, Y + H}}) {
            TPointD Q = Own.Apply(P);
            Box.Include(Q);
        }
        S.ForeignBox = Box;
    }

    // Turns y upwards, sizes a page that had no size, checks every coordinate.
    void FinishPage() {
        // Measured while y still points downwards, so the largest y is the height the content
        // needs. Content left of or above the origin does not enlarge the page.
        if (FSizeFromContent) {
            TBoundsD B;
            for (const THostLayer& L : FDrawing.Page.Layers)
                for (const THostShape& S : L.Shapes) B.Unite(ShapeBounds(S));
            if (FWidthFromContent) FPageWidth = std::max(MinimumPageMM, B.Valid ? B.MaxX : 0.0);
            if (FHeightFromContent) FPageHeight = std::max(MinimumPageMM, B.Valid ? B.MaxY : 0.0);
        }
        if (!std::isfinite(FPageWidth) || !std::isfinite(FPageHeight) || FPageWidth > FLimits.MaxCoordinateMM ||
            FPageHeight > FLimits.MaxCoordinateMM)
            throw ESvgError(SvgPageTooLargeMessage);
        FDrawing.Page.Width = FPageWidth;
        FDrawing.Page.Height = FPageHeight;
        // y becomes height minus y: on a page 100 high, 30 turns into 70. The height must
        // therefore be final before this line.
        TAffine Flip{1, 0, 0, -1, 0, FPageHeight};
        for (THostLayer& L : FDrawing.Page.Layers)
            for (THostShape& S : L.Shapes) {
                TransformShape(S, Flip);
                CheckRange(S);
            }
    }

    void CheckPoint(const TPointD& P) const {
        // NaN compares false with any limit, so it needs the test for finite values.
        if (!std::isfinite(P.X) || !std::isfinite(P.Y) || std::fabs(P.X) > FLimits.MaxCoordinateMM ||
            std::fabs(P.Y) > FLimits.MaxCoordinateMM)
            throw ESvgError(FormatText(SvgCoordinateRangeFormat, static_cast<long long>(FLimits.MaxCoordinateMM)));
    }

    // Control points are tested too, not just the ends, then the bounds, then the members of a
    // group in the same way.
    void CheckRange(const THostShape& S) const {
        for (const THostSubPath& P : S.Curve.SubPaths)
            for (const THostSegment& G : P.Segments)
                for (const TPointD* Q : {&G.P0, &G.P1, &G.P2, &G.P3}) CheckPoint(*Q);
        if (!S.Matrix.IsFinite()) throw ESvgError(SvgTransformRangeMessage);
        TBoundsD B = ShapeBounds(S);
        if (B.Valid) {
            CheckPoint(TPointD{B.MinX, B.MinY});
            CheckPoint(TPointD{B.MaxX, B.MaxY});
        }
        for (const THostShape& C : S.Children) CheckRange(C);
    }

    TSvgLimits FLimits;
    TSvgDrawing FDrawing;
    TStyleSheet FSheet;
    // In order of Begin, as ElementSpans leaves them.
    std::vector<TSpan> FSpans;
    const std::string* FText = nullptr;
    TSvgNodeCounter FNodes;
    double FPageWidth = 0, FPageHeight = 0;
    double FPxPerInch = PxPerInch;  // user units (px) to the inch
    // The first is set when either side must be measured; the other two say which.
    bool FSizeFromContent = false, FWidthFromContent = false, FHeightFromContent = false;
};

}  // namespace

}  // namespace SvgInternal

TSvgDrawing ReadSvgText(const std::string& Text, const TSvgLimits& Limits) {
    // Each call makes a new reader, so no styles, counts or page settings pass from one drawing to
    // the next.
    return SvgInternal::TSvgReader(Limits).Read(Text);
}

TSvgDrawing ReadSvgFile(const std::string& Path, const TSvgLimits& Limits) {
    // A folder or a special file opens as a stream here too; only a regular file is a drawing.
    std::error_code Ec;
    // This overload reports failure through Ec and does not throw, so file system trouble reaches
    // the caller as an ESvgError like the rest.
    const std::filesystem::file_status Status = std::filesystem::status(Path, Ec);
    if (!Ec && std::filesystem::is_directory(Status))
        throw ESvgError(FormatText(SvgIsFolderFormat, Path.c_str()));
    if (!Ec && std::filesystem::exists(Status) && !std::filesystem::is_regular_file(Status))
        throw ESvgError(FormatText(SvgNotRegularFormat, Path.c_str()));
    if (Ec || !std::filesystem::exists(Status)) throw ESvgError(FormatText(SvgNotFoundFormat, Path.c_str()));
    std::ifstream In(Path, std::ios::binary);
    if (!In) throw ESvgError(FormatText(SvgOpenFailedFormat, Path.c_str()));
    In.seekg(0, std::ios::end);
    // The position at the end is the size in bytes, which needs binary mode to be exact; a failed
    // seek gives -1.
    std::streamoff Size = In.tellg();
    if (Size < 0) throw ESvgError(FormatText(SvgReadFailedFormat, Path.c_str()));
    // Tested before the buffer is allocated, so a huge file costs no memory.
    if (static_cast<unsigned long long>(Size) > Limits.MaxFileBytes)
        throw ESvgError(FormatText(SvgFileTooLargeFormat, Limits.MaxFileBytes));
    In.seekg(0, std::ios::beg);
    std::string Text(static_cast<std::size_t>(Size), '\0');
    // Fails when fewer bytes arrive than were measured, so a file cut short in the meantime is not
    // read as a partial drawing. An empty file passes on to the parser, which reports it.
    if (Size > 0 && !In.read(Text.data(), Size)) throw ESvgError(FormatText(SvgReadFailedFormat, Path.c_str()));
    return ReadSvgText(Text, Limits);
}

}  // namespace tess
