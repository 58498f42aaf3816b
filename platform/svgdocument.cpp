/*
 * Turns SVG text into a page of layers and shapes in millimetres with y upwards, and turns such a
 * page back into SVG text. Reading checks the limits, parses the XML, notes where elements lie in
 * the source text, resolves their styles and matrices, flips the page and last takes fingerprints
 * of the result. Writing has two ways: a page that still has its source text is spliced, so parts
 * whose fingerprint still matches are copied byte for byte and the rest is rendered anew;
 * otherwise a new document is built. Fingerprints must be taken after the flip, because saving
 * compares them with shapes in page coordinates.
 */
#include "platform/svgdocument.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <system_error>

#include <pugixml.hpp>

#include "support/uFileWrite.h"

namespace tess {

namespace {

constexpr double MMPerInch = 25.4;
constexpr double PxPerInch = 96.0;
// Factor from user units to millimetres when nothing else sets a scale: 25.4 / 96 is about 0.2646,
// so a drawing 96 px wide is 25.4 mm wide.
constexpr double MMPerPx = MMPerInch / PxPerInch;
// Text boxes are estimated from the font size: this much of it per character, and the default size.
constexpr double TextAdvancePerEm = 0.6;
// Used when a text has no font size, or one that is not positive or cannot be resolved. With the
// advance above, ten bytes of text are estimated at 16 * 0.6 * 10 = 96 px wide.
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
// Compares against ASCII digits directly, so the result depends neither on the locale nor on
// whether char is signed; bytes of UTF-8 sequences are not digits.
bool IsDigit(char C) { return C >= '0' && C <= '9'; }

// Only the literal "svg:" prefix is cut: "svg:rect" becomes "rect", while "sodipodi:namedview"
// keeps its prefix. KindOf relies on that remaining colon to recognise elements of other
// vocabularies.
std::string ElementName(const pugi::xml_node& N) {
    // Local name: an "svg:" style prefix does not change what an element is.
    const char* Name = N.name();
    const char* Colon = std::strchr(Name, ':');
    if (Colon && std::strncmp(Name, "svg:", 4) == 0) return Colon + 1;
    return Name;
}

// Builds the element's name and id for error messages. pugixml returns an empty string for a
// missing attribute, so the first character can be tested without a null check; the attribute
// reads below use the same idiom.
std::string Describe(const pugi::xml_node& N) {
    std::string D = "<" + std::string(N.name());
    if (const char* Id = N.attribute("id").value(); *Id) D += " id=\"" + std::string(Id) + "\"";
    return D + ">";
}

// The SVG number and list grammar over one attribute value.
class TScanner {
public:
    // The scanner keeps pointers into Text and copies nothing of it, so the text must outlive the
    // scanner. Where is copied and opens the messages that Fail raises.
    TScanner(const char* Text, std::string Where) : FP(Text), FEnd(Text + std::strlen(Text)), FWhere(std::move(Where)) {}

    void SkipWsp() {
        while (FP < FEnd && IsWsp(*FP)) ++FP;
    }
    // Takes at most one comma. In "1,,2" the second comma stays in place, and the next Number call
    // then fails on it instead of reading an empty entry as zero.
    void SkipCommaWsp() {
        SkipWsp();
        if (FP < FEnd && *FP == ',') {
            ++FP;
            SkipWsp();
        }
    }
    // Also consumes the whitespace in front of the position, so after a false result Peek shows
    // the next meaningful character.
    bool AtEnd() {
        SkipWsp();
        return FP >= FEnd;
    }
    // Gives '\0' at the end of the text, which lets callers compare with a bracket or a letter
    // without a bounds check. Advance has no check of its own, so it may be called only after Peek
    // has shown a real character.
    char Peek() const { return FP < FEnd ? *FP : '\0'; }
    void Advance() { ++FP; }
    // Looks at one character only: "-" alone passes here and is then refused by Number. Points
    // uses it to tell a missing second coordinate from a malformed one.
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
        // The extent of the number is found by hand first, and only that range goes to from_chars,
        // which would otherwise accept words such as "inf". Reading stops where the grammar does,
        // so "10-5" gives 10 and then -5, and "1.5.5" gives 1.5 and then .5. FP stays put until
        // success, so an error quotes the number itself.
        const char* P = FP;
        if (P < FEnd && (*P == '+' || *P == '-')) ++P;
        const char* Digits = P;
        while (P < FEnd && IsDigit(*P)) ++P;
        // A digit is needed on at least one side of the point: "5." and ".5" are numbers, "." and
        // "-" are not.
        bool Any = P > Digits;
        if (P < FEnd && *P == '.') {
            ++P;
            const char* Frac = P;
            while (P < FEnd && IsDigit(*P)) ++P;
            Any = Any || P > Frac;
        }
        if (!Any) Fail("sayı bekleniyordu");
        // The 'e' counts as an exponent only when a digit follows it, with or without a sign.
        // "1e3" is 1000, but "2em" stops after the 2 and leaves "em" for Unit.
        if (P < FEnd && (*P == 'e' || *P == 'E')) {
            const char* E = P + 1;
            if (E < FEnd && (*E == '+' || *E == '-')) ++E;
            if (E < FEnd && IsDigit(*E)) {
                P = E;
                while (P < FEnd && IsDigit(*P)) ++P;
            }
        }
        // std::from_chars does not accept a leading plus sign, so it is stepped over here.
        const char* From = (*Start == '+') ? Start + 1 : Start;
        double Value = 0.0;
        auto [Ptr, Ec] = std::from_chars(From, P, Value);
        if (Ec != std::errc() || Ptr != P || !std::isfinite(Value)) Fail("sayı aralık dışında");
        FP = P;
        return Value;
    }

    // An arc flag: a single 0 or 1, which need not be followed by a separator.
    bool Flag() {
        SkipWsp();
        // Taking a single character is what lets packed arcs be read: in "A5 5 0 0110 10" the
        // flags are 0 and 1, and the end point is then 10, 10. Number would have swallowed "0110"
        // whole.
        if (FP < FEnd && (*FP == '0' || *FP == '1')) return *FP++ == '1';
        Fail("yay bayrağı (0 ya da 1) bekleniyordu");
    }

    // The unit after a length: the letters (or %) that follow at once.
    std::string Unit() {
        std::string U;
        while (FP < FEnd && ((*FP >= 'a' && *FP <= 'z') || (*FP >= 'A' && *FP <= 'Z') || *FP == '%')) U += *FP++;
        return U;
    }

    // Returns an empty string when no ASCII letter stands here; ParseTransform treats that as a
    // missing function name.
    std::string Identifier() {
        SkipWsp();
        std::string Id;
        while (FP < FEnd && ((*FP >= 'a' && *FP <= 'z') || (*FP >= 'A' && *FP <= 'Z'))) Id += *FP++;
        return Id;
    }

    // Quotes up to 20 bytes from the current position, or says that the text has ended. Being
    // noreturn, it may end a function that returns a value, as Flag does, and lets ParseLength
    // leave Factor unset on the failing branch.
    [[noreturn]] void Fail(const std::string& What) const {
        std::string Near(FP, std::min<std::size_t>(FEnd - FP, 20));
        throw ESvgError("SVG: " + FWhere + ": " + What + (Near.empty() ? " (metnin sonunda)" : " (\"" + Near + "\" yakınında)") + ".");
    }

private:
    const char* FP;
    const char* FEnd;
    std::string FWhere;
};

// ---------------------------------------------------------------- lengths and transforms

// A length converted to user units (px). False when its unit cannot be resolved here (%, em, ex).
bool ParseLength(const char* Text, const std::string& Where, double& Value, std::string* UnitOut = nullptr) {
    // When the result is false, Value still holds the bare number ("50%" leaves 50) and UnitOut
    // the unit, so a caller must look at the result before using Value as pixels.
    TScanner S(Text, Where);
    Value = S.Number();
    std::string Unit = S.Unit();
    // The unit has to touch the number: in "10 mm" no unit is read, the letters are left over and
    // the length is refused.
    if (!S.AtEnd()) S.Fail("uzunluktan sonra beklenmeyen metin");
    std::string U;
    for (char C : Unit) U += static_cast<char>(C >= 'A' && C <= 'Z' ? C + 32 : C);
    if (UnitOut) *UnitOut = U;
    // The factor turns the unit into pixels at 96 to the inch: "72pt" gives 72 * 96 / 72 = 96, and
    // "10mm" gives about 37.8.
    double Factor;
    if (U.empty() || U == "px") Factor = 1.0;
    else if (U == "mm") Factor = PxPerInch / MMPerInch;
    else if (U == "cm") Factor = 10.0 * PxPerInch / MMPerInch;
    else if (U == "in") Factor = PxPerInch;
    else if (U == "pt") Factor = PxPerInch / 72.0;
    else if (U == "pc") Factor = PxPerInch / 6.0;
    else if (U == "q") Factor = 0.25 * PxPerInch / MMPerInch;
    else if (U == "%" || U == "em" || U == "ex") return false;
    else S.Fail("bilinmeyen birim \"" + Unit + "\"");
    Value *= Factor;
    // A number that was finite on its own can overflow once multiplied by the factor, so it is
    // checked again.
    if (!std::isfinite(Value)) S.Fail("sayı aralık dışında");
    return true;
}

// Functions are composed from left to right with the new one on the right, so the last one written
// acts on a point first. "translate(10) scale(2)" takes (1, 0) to (2, 0) and then to (12, 0).
TAffine ParseTransform(const char* Text, const std::string& Where) {
    TAffine Result;
    TScanner S(Text, Where + " transform");
    while (!S.AtEnd()) {
        std::string Name = S.Identifier();
        S.SkipWsp();
        if (Name.empty() || S.Peek() != '(') S.Fail("dönüşüm işlevi bekleniyordu");
        S.Advance();
        std::vector<double> Args;
        while (!S.AtEnd() && S.Peek() != ')') {
            // No function takes more than six arguments; stopping here also keeps a very long list
            // from growing Args.
            if (Args.size() == 6) S.Fail("dönüşümde fazla argüman");
            Args.push_back(S.Number());
            S.SkipCommaWsp();
        }
        // The loop above ends either at the bracket or at the end of the text, and this tells the
        // two apart.
        if (S.Peek() != ')') S.Fail("')' bekleniyordu");
        S.Advance();
        std::size_t N = Args.size();
        TAffine M;
        // The name and the argument count must both fit, otherwise the chain falls through to the
        // error. Left-out arguments get their SVG defaults: translate(5) moves by (5, 0), scale(2)
        // scales both axes by 2.
        if (Name == "matrix" && N == 6) M = TAffine{Args[0], Args[1], Args[2], Args[3], Args[4], Args[5]};
        else if (Name == "translate" && (N == 1 || N == 2)) M = TAffine::Translate(Args[0], N == 2 ? Args[1] : 0.0);
        else if (Name == "scale" && (N == 1 || N == 2)) M = TAffine::Scale(Args[0], N == 2 ? Args[1] : Args[0]);
        else if (Name == "rotate" && N == 1) M = TAffine::Rotate(Args[0]);
        else if (Name == "rotate" && N == 3) M = TAffine::Rotate(Args[0], Args[1], Args[2]);
        else if (Name == "skewX" && N == 1) M = TAffine{1, 0, std::tan(Args[0] * DegToRad), 1, 0, 0};
        else if (Name == "skewY" && N == 1) M = TAffine{1, std::tan(Args[0] * DegToRad), 0, 1, 0, 0};
        else S.Fail("bilinmeyen dönüşüm: " + Name + ", " + std::to_string(N) + " argüman");
        Result = Compose(Result, M);
        // Checked after each function, so an overflow is reported near the function that caused it
        // and cannot spread into coordinates.
        if (!Result.IsFinite()) S.Fail("dönüşüm aralık dışında");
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

// Replaces a value in place or appends it, so a name occurs once and keeps the position of its
// first appearance. Calling it in order of rising priority is how ComputeStyle lets the stronger
// declaration win. The order of the list matters to the fingerprints too.
void SetProperty(std::vector<TStyleProperty>& Style, const std::string& Name, const std::string& Value) {
    for (TStyleProperty& P : Style)
        if (P.first == Name) {
            P.second = Value;
            return;
        }
    Style.emplace_back(Name, Value);
}

// The pointer leads into the vector and is good only until that vector changes; null means the
// property is not stated, which differs from an empty value.
const std::string* FindProperty(const std::vector<TStyleProperty>& Style, const std::string& Name) {
    for (const TStyleProperty& P : Style)
        if (P.first == Name) return &P.second;
    return nullptr;
}

// Gives 0 to 3. The reader passes the element's own declarations, so an effect set on a
// surrounding group is counted there and not again on its members.
int EffectCountOf(const std::vector<TStyleProperty>& Style) {
    int Count = 0;
    for (const char* Name : {"filter", "clip-path", "mask"})
        if (const std::string* V = FindProperty(Style, Name); V && !V->empty() && *V != "none") ++Count;
    return Count;
}

// ---------------------------------------------------------------- element spans

// Where every element lies in the source text, found in one pass over the markup: comments, CDATA
// sections, processing instructions and the document type are stepped over, quoted attribute values
// may hold any character.
struct TSpan {
    // Byte offsets, with each end one past the last byte. For "<g>ab</g>" they are 0, 3, 5 and 9.
    // For a self-closing element the last three are all the end of its tag.
    std::size_t Begin, InnerBegin, InnerEnd, End;
    bool SelfClosing;
};

// Spans are appended as start tags are met, so they come out sorted by Begin, which the binary
// search in FillSpan needs. End tags are paired by nesting alone, without comparing names; that
// works because Read calls this after pugixml has accepted the same text.
std::vector<TSpan> ElementSpans(const std::string& T) {
    std::vector<TSpan> Spans;
    std::vector<std::size_t> Open;  // indexes into Spans
    const std::size_t N = T.size();
    // A marker that is not found yields the end of the text, which ends the scan.
    auto SkipPast = [&](std::size_t From, const char* Marker) {
        std::size_t P = T.find(Marker, From);
        return P == std::string::npos ? N : P + std::strlen(Marker);
    };
    std::size_t I = 0;
    while (I < N) {
        std::size_t Lt = T.find('<', I);
        if (Lt == std::string::npos) break;
        // Comments and CDATA sections must be tested before the general "<!" case below, since
        // they begin with the same two characters and may hold any number of '<' and '>'.
        if (T.compare(Lt, 4, "<!--") == 0) {
            I = SkipPast(Lt + 4, "-->");
        } else if (T.compare(Lt, 9, "<![CDATA[") == 0) {
            I = SkipPast(Lt + 9, "]]>");
        } else if (T.compare(Lt, 2, "<?") == 0) {
            I = SkipPast(Lt + 2, "?>");
        } else if (T.compare(Lt, 2, "<!") == 0) {
            // Document type with an internal subset: brackets and quotes.
            std::size_t P = Lt + 2;
            // A '>' inside the brackets of the internal subset does not end the document type. In
            // "<!DOCTYPE svg [<!ENTITY a 'b'>]>" the first '>' is met at depth 1 and skipped, the
            // second at depth 0 ends it.
            int Depth = 0;
            char Quote = 0;
            for (; P < N; ++P) {
                char C = T[P];
                if (Quote) {
                    if (C == Quote) Quote = 0;
                } else if (C == '"' || C == '\'') {
                    Quote = C;
                } else if (C == '[') {
                    ++Depth;
                } else if (C == ']') {
                    --Depth;
                } else if (C == '>' && Depth <= 0) {
                    break;
                }
            }
            I = std::min(N, P + 1);
        } else if (T.compare(Lt, 2, "</") == 0) {
            std::size_t Gt = T.find('>', Lt);
            I = Gt == std::string::npos ? N : Gt + 1;
            // An end tag completes the element opened last: its content stops where the tag
            // begins, and the element stops after the tag.
            if (!Open.empty()) {
                TSpan& S = Spans[Open.back()];
                S.InnerEnd = Lt;
                S.End = I;
                Open.pop_back();
            }
        } else {
            // Quotes are followed so that a '>' within an attribute value, as in id="a>b", does
            // not end the tag early.
            std::size_t P = Lt + 1;
            char Quote = 0;
            for (; P < N; ++P) {
                char C = T[P];
                if (Quote) {
                    if (C == Quote) Quote = 0;
                } else if (C == '"' || C == '\'') {
                    Quote = C;
                } else if (C == '>') {
                    break;
                }
            }
            I = std::min(N, P + 1);
            const bool Self = P < N && P > Lt && T[P - 1] == '/';
            // The content starts out empty at the end of the tag. That is already right for a
            // self-closing element; for the others the matching end tag fills in the last two
            // offsets.
            Spans.push_back(TSpan{Lt, I, I, I, Self});
            if (!Self) Open.push_back(Spans.size() - 1);
        }
    }
    return Spans;
}

// ---------------------------------------------------------------- style sheets

bool IsInheritedProperty(const std::string& Name) {
    static const char* const Names[] = {
        "fill", "fill-opacity", "fill-rule", "stroke", "stroke-width", "stroke-opacity", "stroke-linecap",
        "stroke-linejoin", "stroke-miterlimit", "stroke-dasharray", "stroke-dashoffset", "visibility", "color",
        "clip-rule", "paint-order", "marker", "marker-start", "marker-mid", "marker-end", "font-family",
        "font-size", "font-weight", "font-style", "text-anchor", "shape-rendering"};
    for (const char* N : Names)
        if (Name == N) return true;
    return false;
}

struct TCssDeclaration {
    std::string Name, Value;
    // The marker is taken out of the value: "red !important" is kept as Value "red" with this flag
    // set.
    bool Important = false;
};

// Declarations of a style attribute or a rule's block; ';' inside parentheses or quotes does not end one.
std::vector<TCssDeclaration> ParseDeclarations(const std::string& Text) {
    std::vector<TCssDeclaration> Out;
    std::size_t Pos = 0;
    // The bound includes the size itself so that the last declaration needs no ';'. In
    // "fill:red;stroke:blue" the second piece ends at the end of the text, and Pos then becomes
    // one more than the size and ends the loop. Empty text gives one piece without a colon and so
    // no declaration.
    while (Pos <= Text.size()) {
        std::size_t End = Pos;
        int Paren = 0;
        char Quote = 0;
        for (; End < Text.size(); ++End) {
            char C = Text[End];
            if (Quote) {
                if (C == Quote) Quote = 0;
            } else if (C == '"' || C == '\'') {
                Quote = C;
            } else if (C == '(') {
                ++Paren;
            } else if (C == ')') {
                --Paren;
            } else if (C == ';' && Paren <= 0) {
                break;
            }
        }
        std::string Decl = Text.substr(Pos, End - Pos);
        // Only the first colon separates name and value; later ones, as in a url, belong to the
        // value.
        std::size_t Colon = Decl.find(':');
        if (Colon != std::string::npos) {
            TCssDeclaration D;
            D.Name = Trim(Decl.substr(0, Colon));
            // Names are lowered so that lookups can compare exactly. Values keep their case,
            // because they can hold ids, which are case-sensitive.
            for (char& C : D.Name)
                if (C >= 'A' && C <= 'Z') C = static_cast<char>(C + 32);
            D.Value = Trim(Decl.substr(Colon + 1));
            std::size_t Bang = D.Value.rfind('!');
            if (Bang != std::string::npos && Trim(D.Value.substr(Bang + 1)) == "important") {
                D.Important = true;
                D.Value = Trim(D.Value.substr(0, Bang));
            }
            if (!D.Name.empty() && !D.Value.empty()) Out.push_back(std::move(D));
        }
        Pos = End + 1;
    }
    return Out;
}

// One step of a selector. "g > rect.a" becomes two of them: type g with combinator 0, then type
// rect with class a and combinator '>'.
struct TCssCompound {
    std::string Type;  // empty or "*": any element
    std::string Id;
    std::vector<std::string> Classes;
    char Combinator = 0;  // towards the compound on its left: ' ' descendant, '>' child
};

struct TCssRule {
    std::vector<TCssCompound> Selector;  // left to right
    int Specificity = 0;                 // ids * 10000 + classes * 100 + types
    // Position among the rules of the whole sheet; of two rules with equal specificity the later
    // one wins.
    std::size_t Order = 0;
    std::vector<TCssDeclaration> Declarations;
};

bool IsNameChar(char C) {
    return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || IsDigit(C) || C == '-' || C == '_' ||
           static_cast<unsigned char>(C) >= 0x80;
}

// One selector of a list; false for what this reader does not match (attributes, pseudo-classes,
// sibling combinators), so that such a rule is left out rather than applied too widely.
bool ParseSelector(const std::string& Text, TCssRule& Rule) {
    // Rule is filled while the text is read, so after a false result it holds parts of a selector
    // and has to be thrown away. TStyleSheet::Add hands in a new one for each selector.
    std::size_t P = 0;
    const std::size_t N = Text.size();
    // The combinator seen since the last compound: 0 for none yet, ' ' for a descendant, '>' for a
    // child.
    char Pending = 0;
    while (true) {
        bool Space = false;
        while (P < N && IsWsp(Text[P])) {
            ++P;
            Space = true;
        }
        if (P >= N) break;
        if (Text[P] == '>') {
            // A '>' needs a compound on its left and may not follow another '>'.
            if (Rule.Selector.empty() || Pending == '>') return false;
            Pending = '>';
            ++P;
            continue;
        }
        if (!Rule.Selector.empty() && Pending == 0) {
            if (!Space) return false;
            // Whitespace alone means a descendant. Around a '>' it means nothing, since Pending is
            // then already set and this branch is not entered.
            Pending = ' ';
        }
        TCssCompound C;
        C.Combinator = Rule.Selector.empty() ? 0 : Pending;
        if (Rule.Selector.empty() && Pending) return false;
        Pending = 0;
        if (Text[P] == '*') {
            C.Type = "*";
            ++P;
        } else {
            std::size_t S = P;
            while (P < N && (IsNameChar(Text[P]) || Text[P] == '|')) ++P;
            C.Type = Text.substr(S, P - S);
            // A type adds 1 to the specificity and "*" adds nothing, so "g > rect.a" scores 1 + 1
            // + 100 = 102 and loses to any selector with an id.
            if (!C.Type.empty()) Rule.Specificity += 1;
        }
        while (P < N && (Text[P] == '#' || Text[P] == '.')) {
            char Kind = Text[P++];
            std::size_t S = P;
            while (P < N && IsNameChar(Text[P])) ++P;
            if (P == S) return false;
            if (Kind == '#') {
                C.Id = Text.substr(S, P - S);
                Rule.Specificity += 10000;
            } else {
                C.Classes.push_back(Text.substr(S, P - S));
                Rule.Specificity += 100;
            }
        }
        // Nothing was read, so an unsupported character such as '+', '~', '[' or ':' stands where
        // a compound should begin.
        if (C.Type.empty() && C.Id.empty() && C.Classes.empty()) return false;
        // A compound may be followed by whitespace, '>' or the end. This is where "rect:hover" and
        // "rect[x]" are turned down, right after their type was read.
        if (P < N && !IsWsp(Text[P]) && Text[P] != '>') return false;
        Rule.Selector.push_back(std::move(C));
    }
    // Refuses an empty selector and one that ends in '>', which leaves Pending set.
    return !Rule.Selector.empty() && Pending == 0;
}

// Compares whole words of the whitespace-separated list, with case: class="ab c" has the classes
// "ab" and "c" but not "a".
bool HasClass(const pugi::xml_node& E, const std::string& Class) {
    const std::string List = E.attribute("class").value();
    std::size_t P = 0;
    while (P < List.size()) {
        while (P < List.size() && IsWsp(List[P])) ++P;
        std::size_t S = P;
        while (P < List.size() && !IsWsp(List[P])) ++P;
        if (P > S && List.compare(S, P - S, Class) == 0 && P - S == Class.size()) return true;
    }
    return false;
}

// The type may match the local name or the name as written, so both spellings fit a prefixed
// element. Parts that the compound leaves empty match anything.
bool MatchesCompound(const pugi::xml_node& E, const TCssCompound& C) {
    if (!C.Type.empty() && C.Type != "*" && C.Type != ElementName(E) && C.Type != E.name()) return false;
    if (!C.Id.empty() && C.Id != E.attribute("id").value()) return false;
    for (const std::string& Class : C.Classes)
        if (!HasClass(E, Class)) return false;
    return true;
}

// Matches from the right: the element must fit compound Index, then some ancestor must fit the
// rest. For "svg g > rect" the rect's parent must be a g, and any ancestor of that g may be the
// svg. For a descendant a failed ancestor is no final answer, so the next one up is tried; the
// walk ends at the document node.
bool MatchesFrom(const pugi::xml_node& E, const std::vector<TCssCompound>& Sel, std::size_t Index) {
    if (!MatchesCompound(E, Sel[Index])) return false;
    if (Index == 0) return true;
    const char Comb = Sel[Index].Combinator;
    for (pugi::xml_node A = E.parent(); A && A.type() == pugi::node_element; A = A.parent()) {
        if (MatchesFrom(A, Sel, Index - 1)) return true;
        // For a child combinator the direct parent was the only candidate.
        if (Comb == '>') return false;
    }
    return false;
}

class TStyleSheet {
public:
    // Splits the text into rules and may be called several times; later calls continue the order
    // count. Matching hands out pointers into FRules, so sheets have to be added before any of
    // those are in use, as Read does.
    void Add(const std::string& Css) {
        std::string T;
        // Comments go first.
        for (std::size_t P = 0; P < Css.size();) {
            if (Css.compare(P, 2, "/*") == 0) {
                std::size_t E = Css.find("*/", P + 2);
                P = E == std::string::npos ? Css.size() : E + 2;
                // A comment leaves a space behind, so the words on both sides of it do not run
                // together. A comment without an end drops the rest of the sheet.
                T += ' ';
            } else {
                T += Css[P++];
            }
        }
        std::size_t P = 0;
        while (P < T.size()) {
            while (P < T.size() && IsWsp(T[P])) ++P;
            if (P >= T.size()) break;
            if (T[P] == '@') {
                // At-rules (@media, @font-face, @import ...) are not applied.
                std::size_t Semi = T.find(';', P), Brace = T.find('{', P);
                // An at-rule with a ';' before any '{', such as @import, ends at that ';'. Any
                // other is skipped with its whole block, nested rules included, so the contents of
                // @media do not leak out as ordinary rules.
                if (Brace == std::string::npos || (Semi != std::string::npos && Semi < Brace)) {
                    P = Semi == std::string::npos ? T.size() : Semi + 1;
                } else {
                    P = SkipBlock(T, Brace);
                }
                continue;
            }
            std::size_t Brace = T.find('{', P);
            if (Brace == std::string::npos) break;
            const std::string Selectors = T.substr(P, Brace - P);
            std::size_t Close = T.find('}', Brace);
            // A last block without its '}' runs to the end of the sheet.
            if (Close == std::string::npos) Close = T.size();
            const std::vector<TCssDeclaration> Decls = ParseDeclarations(T.substr(Brace + 1, Close - Brace - 1));
            P = Close + 1;
            std::size_t S = 0;
            // Selectors of a comma list become separate rules with their own specificity and a
            // copy of the declarations. In "rect, g:hover" the first is kept and the second
            // dropped without affecting the first.
            while (S <= Selectors.size()) {
                std::size_t Comma = Selectors.find(',', S);
                if (Comma == std::string::npos) Comma = Selectors.size();
                TCssRule Rule;
                if (ParseSelector(Selectors.substr(S, Comma - S), Rule)) {
                    Rule.Order = FRules.size();
                    Rule.Declarations = Decls;
                    FRules.push_back(std::move(Rule));
                }
                S = Comma + 1;
            }
        }
    }

    bool Empty() const { return FRules.empty(); }

    // The declarations for the element in cascade order: normal ones by specificity and order, then
    // the important ones the same way.
    void Matching(const pugi::xml_node& E, std::vector<const TCssRule*>& Out) const {
        // Sorted from weakest to strongest, so applying the rules in turn with SetProperty leaves
        // the strongest value. The split into normal and important declarations is made
        // afterwards, in ComputeStyle.
        Out.clear();
        for (const TCssRule& R : FRules)
            if (MatchesFrom(E, R.Selector, R.Selector.size() - 1)) Out.push_back(&R);
        std::stable_sort(Out.begin(), Out.end(), [](const TCssRule* A, const TCssRule* B) {
            return A->Specificity != B->Specificity ? A->Specificity < B->Specificity : A->Order < B->Order;
        });
    }

private:
    // Brace must be the position of a '{'. Braces are counted, so the result lies behind the one
    // that closes this block; an unclosed block gives the end of the text.
    static std::size_t SkipBlock(const std::string& T, std::size_t Brace) {
        int Depth = 0;
        for (std::size_t P = Brace; P < T.size(); ++P) {
            if (T[P] == '{') ++Depth;
            else if (T[P] == '}' && --Depth == 0) return P + 1;
        }
        return T.size();
    }

    std::vector<TCssRule> FRules;
};

// The cascaded and inherited values of one element.
using TComputedStyle = std::vector<TStyleProperty>;

// Combines four sources, weakest first: inherited values, presentation attributes, sheet rules and
// the style attribute. With fill="red", a rule "rect{fill:blue}" and style="fill:green" the result
// is green. Own, when given, receives what the element declares itself, apart from what it
// inherits.
TComputedStyle ComputeStyle(const pugi::xml_node& E, const TComputedStyle& Parent, const TStyleSheet& Sheet,
                            std::vector<TStyleProperty>* Own) {
    std::vector<TStyleProperty> Declared;
    for (const pugi::xml_attribute& A : E.attributes())
        if (IsStyleAttribute(A.name())) SetProperty(Declared, A.name(), Trim(A.value()));
    std::vector<const TCssRule*> Rules;
    if (!Sheet.Empty()) Sheet.Matching(E, Rules);
    const std::vector<TCssDeclaration> Inline = ParseDeclarations(E.attribute("style").value());
    // Two passes over the same declarations: important ones are set after all normal ones and so
    // win over them. If the blue rule in the case above were important, the second pass would put
    // blue over the inline green.
    for (bool Important : {false, true}) {
        for (const TCssRule* R : Rules)
            for (const TCssDeclaration& D : R->Declarations)
                if (D.Important == Important) SetProperty(Declared, D.Name, D.Value);
        for (const TCssDeclaration& D : Inline)
            if (D.Important == Important) SetProperty(Declared, D.Name, D.Value);
    }
    TComputedStyle Out;
    for (const TStyleProperty& P : Parent)
        if (IsInheritedProperty(P.first)) Out.push_back(P);
    for (const TStyleProperty& P : Declared) {
        if (P.second == "inherit") {
            // An explicit "inherit" takes the parent's value even for a property that does not
            // normally pass down, such as opacity. When the parent has none, nothing is set.
            if (const std::string* V = FindProperty(Parent, P.first)) SetProperty(Out, P.first, *V);
            continue;
        }
        SetProperty(Out, P.first, P.second);
    }
    if (Own) *Own = Declared;
    return Out;
}

// ---------------------------------------------------------------- fingerprints

class THasher {
public:
    // The hash depends on the order of the bytes, so fields must be fed in a fixed order. The
    // prints are compared only with others made by the same code in the same process.
    void Bytes(const void* Data, std::size_t Size) {
        const unsigned char* P = static_cast<const unsigned char*>(Data);
        for (std::size_t I = 0; I < Size; ++I) {
            FHash ^= P[I];
            FHash *= 1099511628211ull;
        }
    }
    // Hashes the bit pattern, so the smallest change of a coordinate counts as a change; there is
    // no tolerance.
    void Number(double V) { Bytes(&V, sizeof V); }
    void Integer(std::int64_t V) { Bytes(&V, sizeof V); }
    // The length goes in first, so that "ab" followed by "c" and "a" followed by "bc" hash
    // differently.
    void Text(const std::string& S) {
        Integer(static_cast<std::int64_t>(S.size()));
        Bytes(S.data(), S.size());
    }
    void Style(const std::vector<TStyleProperty>& Style) {
        Integer(static_cast<std::int64_t>(Style.size()));
        for (const TStyleProperty& P : Style) {
            Text(P.first);
            Text(P.second);
        }
    }
    void Affine(const TAffine& M) {
        for (double V : {M.A, M.B, M.C, M.D, M.E, M.F}) Number(V);
    }
    std::uint64_t Value() const { return FHash; }

private:
    std::uint64_t FHash = 1469598103934665603ull;
};

// Covers the shape itself but not its children, so a group whose members changed keeps this print
// and its start tag can be kept. A new field that affects the written element must be added here;
// otherwise a change to it would go unnoticed and the old source text would be saved.
std::uint64_t ShapeOwnPrint(const THostShape& S) {
    THasher H;
    H.Integer(S.Type);
    H.Text(S.Name);
    H.Text(S.SvgId);
    H.Style(S.Style);
    H.Number(S.StyleScale);
    H.Integer(S.WindingFill ? 1 : 0);
    H.Integer(S.EffectCount);
    H.Number(S.RotationAngle);
    H.Affine(S.Matrix);
    const THostPrimitive& P = S.Primitive;
    for (double V : {P.X, P.Y, P.Width, P.Height, P.Radius[0], P.Radius[1], P.Radius[2], P.Radius[3], P.RadiusY, P.CX,
                     P.CY, P.RX, P.RY, P.StartAngle, P.EndAngle})
        H.Number(V);
    H.Integer(P.Pie ? 1 : 0);
    // The kept XML is represented by its address, not its content: shapes sharing one document
    // print alike, and putting another document in its place counts as a change. This also ties
    // the print to the running process.
    H.Integer(static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(S.Foreign.get())));
    for (double V : {S.ForeignBox.MinX, S.ForeignBox.MinY, S.ForeignBox.MaxX, S.ForeignBox.MaxY}) H.Number(V);
    H.Integer(static_cast<std::int64_t>(S.Curve.SubPaths.size()));
    for (const THostSubPath& Sp : S.Curve.SubPaths) {
        H.Integer(Sp.Closed ? 1 : 0);
        H.Integer(static_cast<std::int64_t>(Sp.Segments.size()));
        for (const THostSegment& G : Sp.Segments) {
            H.Integer(G.Type);
            for (const TPointD* Q : {&G.P0, &G.P1, &G.P2, &G.P3}) {
                H.Number(Q->X);
                H.Number(Q->Y);
            }
        }
    }
    return H.Value();
}

// Adds the number of children and their full prints in order, so a change, a removal or a new
// order anywhere below alters the print of the groups above it.
std::uint64_t ShapePrint(const THostShape& S) {
    THasher H;
    H.Integer(static_cast<std::int64_t>(ShapeOwnPrint(S)));
    H.Integer(static_cast<std::int64_t>(S.Children.size()));
    for (const THostShape& C : S.Children) H.Integer(static_cast<std::int64_t>(ShapePrint(C)));
    return H.Value();
}

// Leaves the shapes out on purpose: with this print unchanged RenderLayer can keep the layer's
// start tag and splice only its content.
std::uint64_t LayerOwnPrint(const THostLayer& L) {
    THasher H;
    H.Text(L.Name);
    H.Text(L.SvgId);
    H.Style(L.Style);
    H.Number(L.StyleScale);
    return H.Value();
}

std::uint64_t LayerPrint(const THostLayer& L) {
    THasher H;
    H.Integer(static_cast<std::int64_t>(LayerOwnPrint(L)));
    H.Integer(static_cast<std::int64_t>(L.Shapes.size()));
    for (const THostShape& S : L.Shapes) H.Integer(static_cast<std::int64_t>(ShapePrint(S)));
    return H.Value();
}

// Works on its own copy and changes ASCII letters only, so UTF-8 text passes through intact.
std::string LowerAsciiText(std::string T) {
    for (char& C : T)
        if (C >= 'A' && C <= 'Z') C = static_cast<char>(C + 32);
    return T;
}

// Display is not inherited by ComputeStyle, so this sees the element's own setting. The callers
// have to stop at such an element for its descendants to vanish with it.
bool IsDisplayNone(const TComputedStyle& Style) {
    const std::string* V = FindProperty(Style, "display");
    return V && LowerAsciiText(*V) == "none";
}

// Unlike display, visibility is inherited and a descendant can turn itself visible again, so a
// hidden group must still be walked.
bool IsInvisible(const TComputedStyle& Style) {
    const std::string* V = FindProperty(Style, "visibility");
    if (!V) return false;
    const std::string T = LowerAsciiText(*V);
    return T == "hidden" || T == "collapse";
}

// What a shape carries for writing it anywhere: the inherited paint and stroke as resolved (current
// colour replaced by its value), and the effects the element declares itself. Drawing shapes state
// fill, stroke and fill rule even where they are the initial values, so that a copy among other
// rules still looks like its source.
std::vector<TStyleProperty> CarriedStyle(const TComputedStyle& Computed, const std::vector<TStyleProperty>& Own,
                                         bool Drawing) {
    std::vector<TStyleProperty> Out;
    const std::string* Color = FindProperty(Computed, "color");
    for (const TStyleProperty& P : Computed) {
        // Hidden shapes are not read, so visibility has nothing to say here; color is dropped
        // because its value replaces the keyword below.
        if (!IsInheritedProperty(P.first) || P.first == "visibility" || P.first == "color") continue;
        std::string Value = P.second;
        // With color "#ff0000" and fill "currentColor" the shape carries fill "#ff0000". Without a
        // color the keyword is left as it is.
        if (Color && LowerAsciiText(Value) == "currentcolor") Value = *Color;
        Out.emplace_back(P.first, Value);
    }
    // These come from the element's own declarations because they do not pass down; a group's
    // opacity stays on the group and is not copied to its members.
    for (const char* Name : {"opacity", "filter", "clip-path", "mask", "mix-blend-mode", "vector-effect"})
        if (const std::string* V = FindProperty(Own, Name)) Out.emplace_back(Name, *V);
    if (Drawing) {
        if (!FindProperty(Out, "fill")) Out.emplace_back("fill", "#000000");
        if (!FindProperty(Out, "stroke")) Out.emplace_back("stroke", "none");
        if (!FindProperty(Out, "fill-rule")) Out.emplace_back("fill-rule", "nonzero");
    }
    return Out;
}

// ---------------------------------------------------------------- reading

enum TElementKind { ekDrawing, ekContainer, ekPlaceholder, ekNonDrawing };

// Sorts elements by how they are read. Names that are neither shapes, groups nor in the list, such
// as text, image or use, become placeholders, which are kept as XML and written back as they were.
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
    // A reader is good for one document: Read moves the finished drawing out of it and leaves its
    // counters and sheet filled.
    TSvgReader(const TSvgLimits& Limits) : FLimits(Limits) {}

    TSvgDrawing Read(const std::string& Text) {
        if (Text.size() > FLimits.MaxFileBytes)
            throw ESvgError("SVG: dosya " + std::to_string(FLimits.MaxFileBytes) + " bayttan büyük.");
        pugi::xml_document Doc;
        // Default parsing: character references and the five predefined entities only; a DTD is
        // skipped, never expanded.
        pugi::xml_parse_result R = Doc.load_buffer(Text.data(), Text.size(), pugi::parse_default, pugi::encoding_utf8);
        if (!R)
            throw ESvgError(std::string("SVG: XML okunamadı (") + R.description() + ", konum " +
                            std::to_string(R.offset) + ").");
        pugi::xml_node Root = Doc.document_element();
        if (!Root || ElementName(Root) != "svg") throw ESvgError("SVG: belgenin kök öğesi <svg> değil.");
        // Limits element count and depth before the recursive functions below run, so their stack
        // use is bounded.
        CheckShape(Root);

        auto Source = std::make_shared<TSvgSourceDocument>();
        // The source keeps its own copy of the text, since the spans are offsets into it and
        // saving cuts from it long after the caller's string may be gone.
        Source->Text = Text;
        FText = &Source->Text;
        FSpans = ElementSpans(Source->Text);
        for (const pugi::xml_attribute& A : Root.attributes()) {
            std::string Name = A.name();
            if (Name == "xmlns:inkscape" && std::string(A.value()) == InkscapeNamespace) Source->DeclaresInkscape = true;
            // Keeps what a newly built root element needs again: namespace declarations and style.
            // Width, height and viewBox are left out because WriteSvgText works them out afresh.
            if (Name.rfind("xmlns", 0) == 0 || Name == "style" || Name == "class" || IsStyleAttribute(Name))
                FDrawing.Extras.RootAttributes.emplace_back(Name, A.value());
        }
        // Has to run before the first ComputeStyle call, which also covers a style element that
        // stands at the end of the file.
        ReadStyleSheets(Root);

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
        // The layer that collects neighbouring elements outside any layer. For a top-level rect,
        // group and circle the result is "Layer 1" with the rect, the group as a layer, and "Layer
        // 3" with the circle, so the drawing order is kept.
        THostLayer* Loose = nullptr;
        int LayerCount = 0;
        for (pugi::xml_node Child : Root.children()) {
            if (Child.type() != pugi::node_element || IsDisplayNone(RootStyle)) continue;
            TElementKind Kind = KindOf(Child);
            if (Kind == ekNonDrawing) continue;
            if (Kind == ekContainer && (!Marked || IsMarkedLayer(Child))) {
                // Counted before the display test, so a hidden layer still uses up a number for
                // generated names.
                ++LayerCount;
                std::vector<TStyleProperty> Own;
                const TComputedStyle Style = ComputeStyle(Child, RootStyle, FSheet, &Own);
                // It gets no entry among the root's children either, so a splice treats its text
                // as part of the gap between its neighbours and copies it.
                if (IsDisplayNone(Style)) continue;  // a hidden layer holds nothing of the page's
                THostLayer Layer;
                const char* Label = Child.attribute("inkscape:label").value();
                const char* Id = Child.attribute("id").value();
                Layer.Name = *Label ? Label : (*Id ? Id : "Layer " + std::to_string(LayerCount));
                Layer.SvgId = Id;
                for (const TStyleProperty& P : Own)
                    if (P.first != "display" && P.first != "visibility") Layer.Style.push_back(P);
                TAffine M = ElementMatrix(Child, RootMatrix);
                // The mean scale from the layer's user units to millimetres, used for lengths in
                // its style. With scale(2) in a pixel document it is 2 * 0.2646 = 0.529, so a
                // stroke width of 1 means 0.529 mm.
                Layer.StyleScale = std::sqrt(std::fabs(M.Determinant()));
                auto LayerSource = MakeSource(Child);
                LayerSource->Matrix = M;
                for (pugi::xml_node Item : Child.children())
                    if (Item.type() == pugi::node_element) ReadInto(Item, M, Style, Layer.Shapes, 1, *LayerSource);
                Layer.Source = LayerSource;
                RootSource.Children.push_back(LayerSource);
                FDrawing.Page.Layers.push_back(std::move(Layer));
                // Ends the current run of loose elements: one that follows this layer opens a new
                // layer, so it is drawn after it.
                Loose = nullptr;
            } else {
                // Drawing elements and plain groups outside any layer go to a layer of their own, in
                // document order.
                if (!Loose) {
                    ++LayerCount;
                    THostLayer Layer;
                    Layer.Name = "Layer " + std::to_string(LayerCount);
                    auto Virtual = std::make_shared<TSvgElementSource>();
                    // Marks a layer that has no element in the file. Its shapes hang on the root's
                    // source instead, because that is where they stand in the text.
                    Virtual->Virtual = true;
                    Layer.Source = Virtual;
                    FDrawing.Page.Layers.push_back(std::move(Layer));
                    Loose = &FDrawing.Page.Layers.back();
                }
                ReadInto(Child, RootMatrix, RootStyle, Loose->Shapes, 1, RootSource);
            }
        }
        if (FDrawing.Page.Layers.empty()) {
            // A drawing with nothing to show still gets one layer, so a page that was read has at
            // least one.
            THostLayer Layer{0, "Layer 1", {}, {}, {}, 1.0, nullptr};
            auto Virtual = std::make_shared<TSvgElementSource>();
            Virtual->Virtual = true;
            Layer.Source = Virtual;
            FDrawing.Page.Layers.push_back(std::move(Layer));
        }

        // Flips the coordinates and may set the page height, so the height saved with the source
        // and the fingerprints below must come after it.
        FinishPage();
        Source->PageHeight = FDrawing.Page.Height;
        // What was read is what saving compares with. The sources were made here and are changed only
        // now, before anything else can see them.
        for (THostLayer& L : FDrawing.Page.Layers) {
            for (THostShape& S : L.Shapes) Seal(S);
            if (L.Source && !L.Source->Virtual) {
                // The object was created non-const by make_shared in this reader, so casting the
                // const away is allowed. Both prints are stored because saving asks two questions:
                // has anything changed, and has the layer itself changed.
                auto* Mutable = const_cast<TSvgElementSource*>(L.Source.get());
                Mutable->Fingerprint = LayerPrint(L);
                Mutable->OwnFingerprint = LayerOwnPrint(L);
            }
        }
        FDrawing.Extras.Source = Source;
        // FDrawing is a member, so it would be copied without the explicit move.
        return std::move(FDrawing);
    }

private:
    static bool IsMarkedLayer(const pugi::xml_node& N) {
        return std::string(N.attribute("inkscape:groupmode").value()) == "layer";
    }

    // Every <style> element of the document (type text/css or none) feeds the one style sheet.
    void ReadStyleSheets(const pugi::xml_node& Root) {
        // Walks the tree in document order without recursion, so sheets inside defs or groups are
        // found too and rule order follows the file.
        pugi::xml_node N = Root;
        while (N) {
            if (N.type() == pugi::node_element && ElementName(N) == "style") {
                const std::string Type = Trim(N.attribute("type").value());
                if (Type.empty() || LowerAsciiText(Type) == "text/css") {
                    std::string Css;
                    // The CSS may be plain text, a CDATA section or a mixture of both; the pieces
                    // are joined before parsing because a rule may run across them.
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
        // pugixml reports where the element's name starts, which is one byte after its '<'. The
        // offsets agree with the spans because both come from the same bytes. Zero cannot occur
        // for a name, and a negative value means the position is unknown.
        const std::ptrdiff_t Offset = N.offset_debug();
        if (Offset <= 0) throw ESvgError("SVG: " + Describe(N) + ": öğenin dosyadaki yeri bulunamadı.");
        const std::size_t Begin = static_cast<std::size_t>(Offset) - 1;
        auto It = std::lower_bound(FSpans.begin(), FSpans.end(), Begin,
                                   [](const TSpan& S, std::size_t B) { return S.Begin < B; });
        // The start must match a span exactly and the span must have been closed inside the text.
        // A mismatch stops the read, since a wrong span would make saving cut the file in the
        // wrong place.
        if (It == FSpans.end() || It->Begin != Begin || It->End <= Begin || It->End > FText->size())
            throw ESvgError("SVG: " + Describe(N) + ": öğenin dosyadaki yeri bulunamadı.");
        Source.Begin = It->Begin;
        Source.End = It->End;
        Source.InnerBegin = It->SelfClosing ? It->End : It->InnerBegin;
        Source.InnerEnd = It->SelfClosing ? It->End : It->InnerEnd;
        Source.SelfClosing = It->SelfClosing;
    }

    std::shared_ptr<TSvgElementSource> MakeSource(const pugi::xml_node& N) const {
        auto Source = std::make_shared<TSvgElementSource>();
        FillSpan(N, *Source);
        return Source;
    }

    // Visits members first and then stores both prints of the shape. It must run on final
    // coordinates: any later change to a shape makes it differ from its print and be written anew.
    static void Seal(THostShape& S) {
        for (THostShape& C : S.Children) Seal(C);
        if (!S.Source) return;
        auto* Mutable = const_cast<TSvgElementSource*>(S.Source.get());
        Mutable->Fingerprint = ShapePrint(S);
        Mutable->OwnFingerprint = ShapeOwnPrint(S);
    }

    // Element count and nesting depth, walked without recursion before anything else is read.
    void CheckShape(const pugi::xml_node& Root) {
        // The root is not counted, and Depth is 0 for its direct children. Moving down to a first
        // child adds one level, and each step back up to a parent takes one away.
        std::size_t Elements = 0;
        int Depth = 0;
        pugi::xml_node N = Root.first_child();
        while (N) {
            if (N.type() == pugi::node_element) {
                if (++Elements > FLimits.MaxElements)
                    throw ESvgError("SVG: " + std::to_string(FLimits.MaxElements) + " öğeden fazla.");
            }
            if (N.first_child()) {
                if (++Depth > FLimits.MaxDepth)
                    throw ESvgError("SVG: öğeler " + std::to_string(FLimits.MaxDepth) + " düzeyden derin iç içe.");
                N = N.first_child();
                continue;
            }
            while (N && !N.next_sibling() && N != Root) {
                N = N.parent();
                --Depth;
            }
            // The climb has come back to the root, so the whole tree has been seen.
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
        // A size in percent leaves its flag false and is treated as missing, so only sizes that
        // were resolved are tested.
        if ((HasW && W <= 0) || (HasH && H <= 0)) throw ESvgError("SVG: genişlik ve yükseklik pozitif olmalıdır.");
        W *= MMPerPx;
        H *= MMPerPx;
        // The unit of the width wins, then that of the height; with neither the drawing counts as
        // being in pixels.
        FDrawing.Unit = UnitCode(HasW ? WUnit : (HasH ? HUnit : std::string()));

        bool HasViewBox = false;
        double VB[4] = {0, 0, 0, 0};
        if (const char* T = Root.attribute("viewBox").value(); *T) {
            TScanner S(T, "<svg> viewBox");
            for (double& V : VB) {
                V = S.Number();
                S.SkipCommaWsp();
            }
            if (!S.AtEnd()) S.Fail("dört sayı bekleniyordu");
            if (VB[2] <= 0 || VB[3] <= 0) throw ESvgError("SVG: viewBox genişliği ve yüksekliği pozitif olmalıdır.");
            HasViewBox = true;
        }
        if (HasViewBox) {
            if (!HasW && !HasH) {
                W = VB[2] * MMPerPx;
                H = VB[3] * MMPerPx;
            } else if (!HasW) {
                // The missing side follows the proportions of the viewBox: height 100 mm with a
                // viewBox of 200 by 50 gives a width of 100 * 200 / 50 = 400 mm.
                W = H * VB[2] / VB[3];
            } else if (!HasH) {
                H = W * VB[3] / VB[2];
            }
        }
        if (HasViewBox && HasW && HasH) {
            // Consulted only when width, height and viewBox are all present, as they are in the
            // files WriteSvgText builds.
            if (const char* T = Root.attribute(PageSizeAttribute).value(); *T) {
                TScanner S(T, PageSizeAttribute);
                const double PageW = S.Number();
                S.SkipCommaWsp();
                const double PageH = S.Number();
                if (!S.AtEnd()) S.Fail("iki sayı bekleniyordu");
                if (!(PageW > 0) || !(PageH > 0))
                    throw ESvgError(std::string("SVG: ") + PageSizeAttribute + " genişliği ve yüksekliği pozitif olmalıdır.");
                double Scale = W / VB[2];
                // Our own files use millimetre user units; keep that scale exact despite the unit conversion.
                if (std::fabs(Scale - 1.0) <= UniformScaleTolerance) Scale = 1.0;
                // The stored size is used only under one uniform scale. If the axes differ, the
                // attribute is ignored and the usual viewBox handling below applies.
                if (std::fabs(H / VB[3] - Scale) <= UniformScaleTolerance * Scale) {
                    FPageWidth = PageW * Scale;
                    FPageHeight = PageH * Scale;
                    FSizeFromContent = FWidthFromContent = FHeightFromContent = false;
                    // The viewBox origin is deliberately not subtracted: the writer puts the user
                    // origin at the page's top-left corner and lets the viewBox begin at negative
                    // numbers when content lies to the left or above.
                    return TAffine::Scale(Scale, Scale);
                }
            }
        }
        FPageWidth = W;
        FPageHeight = H;
        // A missing side cannot be settled yet, because it depends on shapes that have not been
        // read; FinishPage fills it in.
        FSizeFromContent = !HasViewBox && (!HasW || !HasH);
        FWidthFromContent = !HasViewBox && !HasW;
        FHeightFromContent = !HasViewBox && !HasH;
        if (!HasViewBox) return TAffine::Scale(MMPerPx, MMPerPx);

        double SX = W / VB[2], SY = H / VB[3], TX = 0, TY = 0;
        std::string Par = Trim(Root.attribute("preserveAspectRatio").value());
        if (Par.rfind("defer", 0) == 0) Par = Trim(Par.substr(5));
        if (Par != "none") {
            bool Slice = Par.find("slice") != std::string::npos;
            // Without "slice" the smaller scale is used, so the whole viewBox fits; with it the
            // larger, so the page is covered. A page of 200 by 100 mm with a viewBox of 100 by 100
            // has scales 2 and 1, takes 1, and centring the free 100 mm gives TX = 50.
            double S = Slice ? std::max(SX, SY) : std::min(SX, SY);
            std::string Align = Par.empty() ? "xMidYMid" : Par.substr(0, Par.find(' '));
            // The name must look like xMidYMid for the two substr calls below to pick out its
            // parts; anything else means centred, which is also the SVG default.
            if (Align.size() != 8 || Align[0] != 'x' || Align[4] != 'Y') Align = "xMidYMid";
            auto Offset = [](const std::string& A, double Free) {
                return A == "Min" ? 0.0 : (A == "Max" ? Free : Free / 2.0);
            };
            TX = Offset(Align.substr(1, 3), W - VB[2] * S);
            TY = Offset(Align.substr(5, 3), H - VB[3] * S);
            SX = SY = S;
        }
        // Maps the viewBox origin to the aligned corner. With "none" the two scales may differ and
        // the shifts stay zero.
        return TAffine{SX, 0, 0, SY, TX - VB[0] * SX, TY - VB[1] * SY};
    }

    // Units without a code here, such as "q", are reported as millimetres. That affects only the
    // unit shown or written, since sizes are already in millimetres.
    static int UnitCode(const std::string& U) {
        if (U == "mm") return huMillimeter;
        if (U == "cm") return huCentimeter;
        if (U == "in") return huInch;
        if (U == "pt") return huPoint;
        if (U == "pc") return huPica;
        if (U.empty() || U == "px") return huPixel;
        return huMillimeter;
    }

    TAffine ElementMatrix(const pugi::xml_node& N, const TAffine& Parent) {
        const char* T = N.attribute("transform").value();
        if (!*T) return Parent;
        // The element's own transform acts first and the parent's after it, so the result leads
        // from the element's user units all the way to millimetres.
        TAffine M = Compose(Parent, ParseTransform(T, Describe(N)));
        if (!M.IsFinite()) throw ESvgError("SVG: " + Describe(N) + ": dönüşüm aralık dışında.");
        return M;
    }

    // A running total for the whole document. It is called while points are produced, so an
    // oversized drawing stops early instead of after its curves were built.
    void CountNodes(std::size_t N) {
        FNodes += N;
        if (FNodes > FLimits.MaxNodes)
            throw ESvgError("SVG: çizimde " + std::to_string(FLimits.MaxNodes) + " eğri düğümünden fazlası var.");
    }

    // A missing attribute gives Default. Resolved is only ever cleared, so one flag can gather the
    // outcome of several calls.
    double Attr(const pugi::xml_node& N, const char* Name, double Default, bool& Resolved) {
        const char* T = N.attribute(Name).value();
        if (!*T) return Default;
        double V = 0;
        if (!ParseLength(T, Describe(N) + " " + Name, V)) Resolved = false;
        return V;
    }

    std::vector<TPointD> Points(const pugi::xml_node& N) {
        std::vector<TPointD> Pts;
        TScanner S(N.attribute("points").value(), Describe(N) + " noktaları (points)");
        while (!S.AtEnd()) {
            double X = S.Number();
            S.SkipCommaWsp();
            // Coordinates come in pairs: "0,0 10" ends after an x and is refused.
            if (!S.StartsNumber()) S.Fail("tek sayıda koordinat");
            double Y = S.Number();
            S.SkipCommaWsp();
            Pts.push_back(TPointD{X, Y});
            CountNodes(1);
        }
        return Pts;
    }

    // A line keeps its control points on its ends, so code that goes through all four points, such
    // as CheckRange, treats lines and curves alike. The type stays at its default.
    static THostSegment LineSeg(const TPointD& A, const TPointD& B) {
        THostSegment S;
        S.P0 = A;
        S.P1 = A;
        S.P2 = B;
        S.P3 = B;
        return S;
    }

    THostCurve PathCurve(const pugi::xml_node& N);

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
        // A hidden shape ends here, but a group goes on, since its members may switch visibility
        // back on.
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
        // Nonzero is the initial rule, so only an explicit evenodd turns it off.
        S.WindingFill = !(Rule && LowerAsciiText(*Rule) == "evenodd");
        auto Source = MakeSource(N);
        if (Kind == ekPlaceholder) {
            ReadPlaceholder(N, Parent, S);
            // The element's own transform stays inside the kept XML, so the frame recorded for a
            // placeholder is its parent's.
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
            for (pugi::xml_node Child : N.children())
                if (Child.type() == pugi::node_element) ReadInto(Child, M, Style, S.Children, Depth + 1, *Source);
            // A hidden group counts only through the members that show again.
            if (Invisible && S.Children.empty()) return;
            // Linked to the parent only now, so a hidden group that showed nothing stays out of
            // the tree and its text counts as gap.
            S.Source = Source;
            ParentSource.Children.push_back(Source);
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
            // One radius given alone stands for both, so presence is tested on the attribute text
            // and not on the value: rx="0" is a given radius.
            if (HasRX && !HasRY) RY = RX;
            if (HasRY && !HasRX) RX = RY;
            Drawn = W > 0 && H > 0;
            if (Resolved && Drawn) {
                // Radii are cut to half the side: width 10 with rx 8 gives 5, and a negative
                // radius becomes 0. The limits are in order because both sides are known to be
                // positive here.
                RX = std::clamp(RX, 0.0, W / 2);
                RY = std::clamp(RY, 0.0, H / 2);
                S.Type = hstRectangle;
                S.Primitive.X = X;
                S.Primitive.Y = Y;
                S.Primitive.Width = W;
                S.Primitive.Height = H;
                for (double& R : S.Primitive.Radius) R = RX;
                // A value of -1 says that the vertical radius equals the horizontal one;
                // WriteShape tests for it with RadiusY >= 0.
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
                // Equal start and end angles stand for the whole ellipse; WriteShape recognises a
                // full one in the same way.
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
                // A polygon gets its closing line only if its points do not already return to the
                // start. Points 0,0 10,0 0,10 give two lines and a third back; with 0,0 repeated
                // at the end the three lines are already there.
                if (Polygon && !EndsAtStart) P.Segments.push_back(LineSeg(Pts.back(), Pts.front()));
                // A polyline is closed only when it comes back to its first point.
                P.Closed = Polygon || (EndsAtStart && Pts.size() > 2);
                S.Type = Polygon ? hstPolygon : hstCurve;
                S.Curve.SubPaths.push_back(std::move(P));
            }
        } else {  // path
            S.Type = hstCurve;
            S.Curve = PathCurve(N);
            // A path that only moves, such as "M 5 5", has no sub-paths and so draws nothing.
            Drawn = !S.Curve.SubPaths.empty();
        }
        if (!Resolved || !Drawn) {
            // Kept as it is: lengths this reader cannot resolve, or an element that draws nothing.
            S.Curve = THostCurve();
            S.Primitive = THostPrimitive();
            ReadPlaceholder(N, Parent, S);
            Source->Matrix = Parent;
        } else {
            // Two views are kept from here on: Curve lies in page coordinates, while Primitive
            // stays in the element's own units with Matrix linking it to the page. Code that moves
            // a shape has to change both Curve and Matrix, or the written rect and the outline
            // part ways.
            S.Matrix = M;
            TransformCurve(S.Curve, M);
        }
        S.Source = Source;
        ParentSource.Children.push_back(Source);
        Out.push_back(std::move(S));
    }

    void ReadPlaceholder(const pugi::xml_node& N, const TAffine& Parent, THostShape& S) {
        std::string Name = ElementName(N);
        S.Type = Name == "text" ? hstText : (Name == "image" ? hstBitmap : hstCustom);
        auto Copy = std::make_shared<pugi::xml_document>();
        // A copy is needed because the parsed document ends with Read, while the shape lives on.
        Copy->append_copy(N);
        S.Foreign = Copy;
        // Matrix takes the parent's frame, and the element's own transform remains an attribute of
        // the copy. The writer puts the frame in front of that attribute, so applying it here as
        // well would count it twice.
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
                // The size serves only the estimate of the box, so a font size that cannot be read
                // leaves the default in place and does not stop the file from loading.
                try {
                    if (ParseLength(F->c_str(), Describe(N) + " font-size", V) && V > 0) Size = V;
                } catch (const ESvgError&) {
                }
            }
            std::string Text = N.text().get();
            // Adds the text of direct child elements such as tspan; anything nested deeper does
            // not count in the estimate.
            for (pugi::xml_node Span : N.children())
                if (Span.type() == pugi::node_element) Text += Span.text().get();
            X = Get("x");
            // The y of a text is its baseline and y runs downwards here, so the box begins one
            // font size above it: y 20 at size 16 spans 4 to 20.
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
        // All four corners go through the element's own transform, since under a rotation any of
        // them can become the extreme one. The resulting box is in the frame that Matrix
        // describes.
        for (TPointD P : {TPointD{X, Y}, TPointD{X + W, Y}, TPointD{X + W, Y + H}, TPointD{X, Y + H}}) {
            TPointD Q = Own.Apply(P);
            UniteBounds(Box, TBoundsD{Q.X, Q.Y, Q.X, Q.Y, true});
        }
        S.ForeignBox = Box;
    }

    // Turns y upwards, sizes a page that had no size, checks every coordinate.
    void FinishPage() {
        // Measured before the flip, while y still runs down from the top, so the largest y is the
        // height. The page begins at the origin: a shape from x = 10 to 30 mm gives a width of 30,
        // not 20.
        if (FSizeFromContent) {
            TBoundsD B;
            for (const THostLayer& L : FDrawing.Page.Layers)
                for (const THostShape& S : L.Shapes) UniteBounds(B, ShapeBounds(S));
            if (FWidthFromContent) FPageWidth = std::max(MinimumPageMM, B.Valid ? B.MaxX : 0.0);
            if (FHeightFromContent) FPageHeight = std::max(MinimumPageMM, B.Valid ? B.MaxY : 0.0);
        }
        // The finite test is needed besides the limit, because a comparison with NaN is false and
        // would let it pass.
        if (!std::isfinite(FPageWidth) || !std::isfinite(FPageHeight) || FPageWidth > FLimits.MaxCoordinateMM ||
            FPageHeight > FLimits.MaxCoordinateMM)
            throw ESvgError("SVG: sayfa desteklenen aralıktan büyük.");
        FDrawing.Page.Width = FPageWidth;
        FDrawing.Page.Height = FPageHeight;
        // Maps y to height - y: on a page 100 mm high, y = 30 becomes 70. It needs the final
        // height, so it follows the sizing above.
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
            throw ESvgError("SVG: bir koordinat desteklenen ±" +
                            std::to_string(static_cast<long long>(FLimits.MaxCoordinateMM)) + " mm aralığının dışında.");
    }

    void CheckRange(const THostShape& S) const {
        // Control points are tested as well as end points, since they can lie far outside a curve
        // whose ends are in range.
        for (const THostSubPath& P : S.Curve.SubPaths)
            for (const THostSegment& G : P.Segments)
                for (const TPointD* Q : {&G.P0, &G.P1, &G.P2, &G.P3}) CheckPoint(*Q);
        if (!S.Matrix.IsFinite()) throw ESvgError("SVG: bir dönüşüm desteklenen aralığın dışında.");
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
    // Sorted by Begin; FillSpan searches it by halving.
    std::vector<TSpan> FSpans;
    // Points to the text held by the source document that Read creates, not to the caller's
    // string.
    const std::string* FText = nullptr;
    std::size_t FNodes = 0;
    double FPageWidth = 0, FPageHeight = 0;
    bool FSizeFromContent = false, FWidthFromContent = false, FHeightFromContent = false;
};

// Path data: every command, arcs as cubics, quadratics raised to cubics. Built in the element's
// user units; the caller applies the matrix.
THostCurve TSvgReader::PathCurve(const pugi::xml_node& N) {
    THostCurve C;
    TScanner S(N.attribute("d").value(), Describe(N) + " yol verisi (d)");
    THostSubPath Current;
    // Start is where Z returns to, and LastControl is the control point that S and T mirror. All
    // of them are absolute, also after relative commands.
    TPointD Cur{0, 0}, Start{0, 0}, LastControl{0, 0};
    // Cmd stays set while further arguments repeat it. Prev is the command carried out last, and 0
    // means none has been yet.
    char Cmd = 0, Prev = 0;
    bool Open = false;  // a sub-path has been started (by M or by drawing after Z)
    auto Flush = [&] {
        // A sub-path without segments, from a moveto that nothing follows, is dropped here.
        // Current is rebuilt afterwards because its content has been moved away.
        if (!Current.Segments.empty()) C.SubPaths.push_back(std::move(Current));
        Current = THostSubPath();
        Open = false;
    };
    auto Begin = [&] {
        if (!Open) {
            Current = THostSubPath();
            Open = true;
            // Counts the starting node; each segment then adds its end node, so one line counts 2,
            // as it does for a line element.
            CountNodes(1);
        }
    };
    auto AddSeg = [&](const THostSegment& G) {
        // Opens a sub-path when none is open, so drawing right after a Z works without a new
        // moveto.
        Begin();
        Current.Segments.push_back(G);
        CountNodes(1);
    };
    auto Cubic = [&](TPointD P1, TPointD P2, TPointD P3) {
        THostSegment G;
        G.Type = hsgCurve;
        // The curve starts at the current point, so callers may move Cur only after this call.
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
            S.Fail("yol verisi bir moveto (M) komutuyla başlamalıdır");
        } else if (Cmd == 'M') {
            // Further pairs after a moveto are lines: "M 0 0 10 0 10 10" reads as one M and two L.
            // The relative form turns into relative lines.
            Cmd = 'L';
        } else if (Cmd == 'm') {
            Cmd = 'l';
        } else if (Cmd == 'Z' || Cmd == 'z') {
            // Z takes no arguments, so a number after it has no command to belong to.
            S.Fail("komut bekleniyordu");
        }
        if (Prev == 0 && Cmd != 'M' && Cmd != 'm') S.Fail("yol verisi bir moveto (M) komutuyla başlamalıdır");
        bool Rel = Cmd >= 'a' && Cmd <= 'z';
        char Up = static_cast<char>(Rel ? Cmd - 32 : Cmd);
        // Fixed once per command, so the three points of a relative c are offsets from the curve's
        // start and not from one another.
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
                // Flush comes first so that the previous sub-path is stored unclosed. A relative m
                // at the very start is offset from (0, 0) and so acts as an absolute one.
                Cur = Start = Pt();
                Begin();
                break;
            }
            case 'Z': {
                if (Open && !Current.Segments.empty()) {
                    // The closing line is added only when the pen is not already at the start, so
                    // a closed sub-path ends exactly on its first point. PathData relies on this
                    // exact match to leave that line to Z.
                    if (Cur.X != Start.X || Cur.Y != Start.Y) AddSeg(LineSeg(Cur, Start));
                    Current.Closed = true;
                }
                Flush();
                Cur = Start;
                S.SkipCommaWsp();
                break;
            }
            case 'L': {
                // After a Z the new sub-path begins at the current point, and a later Z must
                // return there.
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
                // The other coordinate stays as it is: "h 5" at (10, 20) leads to (15, 20), and "H
                // 5" leads to (5, 20).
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
                    // The first control mirrors the previous one about the current point: at (10,
                    // 0) with the last control (8, 5) it is (12, -5). After anything but a cubic
                    // there is nothing to mirror, and it falls on the current point.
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
                // Stores the quadratic control and not the raised cubic one, because a following T
                // has to mirror the former.
                NewControl = Q;
                KeepsControl = true;
                Cur = P3;
                break;
            }
            case 'A': {
                if (!Open) Start = Cur;
                // SVG ignores the sign of the radii.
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
                // With a radius of zero SVG asks for a straight line; it also keeps the divisions
                // below from dividing by zero.
                if (RX == 0 || RY == 0) {
                    AddSeg(LineSeg(Cur, P));
                    Cur = P;
                    break;
                }
                // Endpoint to centre parameterisation.
                double Sn, Cs;
                SinCosDegrees(Phi, Sn, Cs);
                // Half the distance between the ends, turned into the ellipse's own axes, where
                // the centre can be found without regard to the rotation.
                double DX = (Cur.X - P.X) / 2, DY = (Cur.Y - P.Y) / 2;
                double X1 = Cs * DX + Sn * DY, Y1 = -Sn * DX + Cs * DY;
                double Lambda = (X1 * X1) / (RX * RX) + (Y1 * Y1) / (RY * RY);
                // The radii are too small to reach both ends and are enlarged together until they
                // just do. From (0, 0) to (10, 0) with radius 2, Lambda is 25 / 4 = 6.25, K is 2.5
                // and both radii become 5.
                if (Lambda > 1) {
                    double K = std::sqrt(Lambda);
                    RX *= K;
                    RY *= K;
                }
                double Num = RX * RX * RY * RY - RX * RX * Y1 * Y1 - RY * RY * X1 * X1;
                double Den = RX * RX * Y1 * Y1 + RY * RY * X1 * X1;
                // After enlarging, Num should be zero but may come out slightly negative through
                // rounding; taking 0 then puts the centre midway between the ends and avoids the
                // root of a negative number.
                double Coef = (Den > 0 && Num > 0) ? std::sqrt(Num / Den) : 0.0;
                // Two ellipses pass through both ends; the sign chooses the centre that fits the
                // two flags.
                if (Large == Sweep) Coef = -Coef;
                double CXp = Coef * RX * Y1 / RY, CYp = -Coef * RY * X1 / RX;
                double CX = Cs * CXp - Sn * CYp + (Cur.X + P.X) / 2;
                double CY = Sn * CXp + Cs * CYp + (Cur.Y + P.Y) / 2;
                double Theta1 = std::atan2((Y1 - CYp) / RY, (X1 - CXp) / RX) / DegToRad;
                double Theta2 = std::atan2((-Y1 - CYp) / RY, (-X1 - CXp) / RX) / DegToRad;
                double Delta = Theta2 - Theta1;
                // Angles from atan2 do not tell which way round the arc goes, so a full turn is
                // added or taken off to match the sweep. From 180 to 0 degrees the difference is
                // -180, and with sweep set it becomes +180.
                if (Sweep && Delta < 0) Delta += 360;
                if (!Sweep && Delta > 0) Delta -= 360;
                // Ends too far apart overflow the radii; such an arc is out of any coordinate range.
                if (!std::isfinite(RX) || !std::isfinite(RY) || !std::isfinite(CX) || !std::isfinite(CY) ||
                    !std::isfinite(Theta1) || !std::isfinite(Delta))
                    S.Fail("number out of range");
                std::vector<THostSegment> Arc;
                // The arc is built around the origin with upright axes; the matrix then turns it
                // by Phi and moves it to its centre.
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
                S.Fail(std::string("bilinmeyen yol komutu '") + Cmd + "'");
        }
        // After a command without a control the current point takes its place, so an old control
        // cannot reach a later S or T.
        LastControl = KeepsControl ? NewControl : Cur;
        Prev = Cmd;
    }
    // A last sub-path that no Z ended is stored here as an open one.
    Flush();
    return C;
}

// ---------------------------------------------------------------- writing

// The shortest spelling within rounding noise of the value (a relative 1e-12), so that what the host
// computed is written as 20, not 19.999999999999975.
std::string Num(double V) {
    if (V == 0) return "0";  // also turns -0 into 0
    char Buffer[64];
    // The tolerance is relative above 1 and a fixed 1e-12 below it.
    const double Noise = 1e-12 * std::max(1.0, std::fabs(V));
    for (int Digits = 1; Digits <= 17; ++Digits) {
        // Tries one digit more each time until the text reads back within the tolerance:
        // 19.999999999999975 is accepted as 20 with the first digit, while 1/3 needs twelve.
        // to_chars ignores the locale, so the decimal separator is a point.
        auto [Ptr, Ec] = std::to_chars(Buffer, Buffer + sizeof Buffer, V, std::chars_format::general, Digits);
        if (Ec != std::errc()) break;
        double Back = 0;
        std::from_chars(Buffer, Ptr, Back);
        if (std::fabs(Back - V) <= Noise) {
            if (Back == 0) return "0";
            V = Back;  // written in its shortest form below (no exponent where none is needed)
            break;
        }
    }
    auto [Ptr, Ec] = std::to_chars(Buffer, Buffer + sizeof Buffer, V);
    if (Ec != std::errc()) return "0";
    return std::string(Buffer, Ptr);
}

std::string MatrixText(const TAffine& M) {
    return "matrix(" + Num(M.A) + " " + Num(M.B) + " " + Num(M.C) + " " + Num(M.D) + " " + Num(M.E) + " " +
           Num(M.F) + ")";
}

// Copies of drawing elements: the copy is written as its source element's text with one transform
// as long as nothing but moves changed it since it was made.
bool NearValue(double A, double B) { return std::fabs(A - B) <= 1e-6 * (1.0 + std::fabs(A) + std::fabs(B)); }
bool NearPoint(const TPointD& A, const TPointD& B) { return NearValue(A.X, B.X) && NearValue(A.Y, B.Y); }

// Compares segment by segment in order, so the same figure started from another node or drawn the
// other way round counts as different.
bool SameOutline(const THostCurve& A, const THostCurve& B) {
    if (A.SubPaths.size() != B.SubPaths.size()) return false;
    for (std::size_t I = 0; I < A.SubPaths.size(); ++I) {
        const THostSubPath& P = A.SubPaths[I];
        const THostSubPath& Q = B.SubPaths[I];
        if (P.Closed != Q.Closed || P.Segments.size() != Q.Segments.size()) return false;
        for (std::size_t K = 0; K < P.Segments.size(); ++K) {
            const THostSegment& G = P.Segments[K];
            const THostSegment& H = Q.Segments[K];
            if (G.Type != H.Type || !NearPoint(G.P0, H.P0) || !NearPoint(G.P1, H.P1) || !NearPoint(G.P2, H.P2) ||
                !NearPoint(G.P3, H.P3))
                return false;
        }
    }
    return true;
}

// Moves the base shape by the difference of the two frames and checks that this gives the shape as
// it is now. An edited node, a new colour or another name makes it false, and the shape is then
// written from its own data.
bool MovedCopyOnly(const THostShape& S) {
    if (!S.CopyXml || !S.CopyBase || !S.Children.empty() || S.Foreign) return false;
    const THostShape& Base = *S.CopyBase;
    if (S.Type != Base.Type || S.Name != Base.Name || S.Style != Base.Style || S.WindingFill != Base.WindingFill ||
        S.EffectCount != Base.EffectCount || !Base.Children.empty())
        return false;
    try {
        // Undoes the base's frame and applies the copy's, which is the move between them. A frame
        // that cannot be inverted raises EGeometryError, and the handler below answers with false.
        const TAffine Delta = Compose(S.CopyFrame, Invert(Base.CopyFrame));
        if (!Delta.IsFinite()) return false;
        THostShape Expected = Base;
        Expected.CopyXml.reset();
        TransformShape(Expected, Delta);
        const TAffine& M = Expected.Matrix;
        return SameOutline(Expected.Curve, S.Curve) && NearValue(M.A, S.Matrix.A) && NearValue(M.B, S.Matrix.B) &&
               NearValue(M.C, S.Matrix.C) && NearValue(M.D, S.Matrix.D) && NearValue(M.E, S.Matrix.E) &&
               NearValue(M.F, S.Matrix.F);
    } catch (const EGeometryError&) {
        return false;
    }
}

// Overwrites an attribute that exists and appends one that does not, so none appears twice.
void SetAttribute(pugi::xml_node& E, const char* Name, const std::string& Value) {
    pugi::xml_attribute A = E.attribute(Name);
    if (!A) A = E.append_attribute(Name);
    A = Value.c_str();
}

class TSvgWriter {
public:
    // Frame maps page millimetres (y up) to the user units of the element written into.
    explicit TSvgWriter(const TAffine& Frame)
        : FFlip(Frame), FFrameScale(std::sqrt(std::fabs(Frame.Determinant()))) {}

    // Writes absolute commands with the frame already applied, so the element needs no transform.
    // A closed triangle of three lines becomes M, two L and Z. Empty sub-paths are passed over.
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
            // The class travels in the style list as if it were a property; it is written as an
            // attribute of its own and not into the style text.
            if (P.first == "class") {
                Class = P.second;
                continue;
            }
            // A shape's own rule is written from WindingFill below; a group keeps what it declared.
            if (P.first == "fill-rule" && Shape && Shape->Type != hstGroup) continue;
            std::string Value = P.second;
            // Baked means that coordinates are written in the target's units without a transform,
            // so the stroke width must be scaled along: 2 px read at 0.2646 becomes 0.529 in a
            // millimetre file. With a transform on the element this is skipped, because the
            // transform already scales the stroke.
            if (P.first == "stroke-width" && Baked && Scale * FFrameScale != 1.0) {
                double V;
                try {
                    // A width in percent or em, or one that cannot be read, is passed on as its
                    // original text.
                    if (ParseLength(Value.c_str(), "stroke-width", V)) Value = Num(V * Scale * FFrameScale);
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
        // No label is written when it would repeat the id, since the reader takes the id as the
        // name when a label is missing.
        if (!Name.empty() && Name != SvgId) E.append_attribute("inkscape:label") = Name.c_str();
    }

    // The copy as its source element: the same markup (curves, arcs, attributes of any namespace),
    // one transform that puts it where the copy is, its own id and none below it (they would repeat
    // the source's), no data-* attributes (the object data stays with the source), the source's
    // label or id as its label, and the style it had where it was read.
    bool WriteElementCopy(pugi::xml_node Parent, const THostShape& S) const {
        // Each return of false comes before anything is added to Parent, so WriteShape can still
        // write the shape in another way without leaving a half-made element behind.
        pugi::xml_document Source;
        if (!Source.load_buffer(S.CopyXml->data(), S.CopyXml->size(), pugi::parse_default)) return false;
        pugi::xml_node Element = Source.first_child();
        while (Element && Element.type() != pugi::node_element) Element = Element.next_sibling();
        if (!Element) return false;
        // Leads from the source element's own coordinates to those of the element written into, so
        // it replaces the element's transform and is not added to it.
        const TAffine M = Compose(FFlip, S.CopyFrame);
        if (!M.IsFinite()) return false;
        pugi::xml_node E = Parent.append_copy(Element);
        for (pugi::xml_node N = E.first_child(); N; N = N.next_sibling())
            if (N.type() == pugi::node_element) {
                for (pugi::xpath_node D : N.select_nodes("descendant-or-self::*[@id]")) D.node().remove_attribute("id");
            }
        if (S.SvgId.empty()) E.remove_attribute("id");
        else SetAttribute(E, "id", S.SvgId);
        // A copy has no object data of its own (a data-copies on it would multiply the next nest).
        for (pugi::xml_attribute A = E.first_attribute(); A;) {
            // The next attribute is fetched first, because removing the current one makes it
            // useless for going on.
            const pugi::xml_attribute Next = A.next_attribute();
            if (std::strncmp(A.name(), "data-", 5) == 0) E.remove_attribute(A);
            A = Next;
        }
        if (!E.attribute("inkscape:label") && !S.Name.empty() && S.Name != S.SvgId)
            E.append_attribute("inkscape:label") = S.Name.c_str();
        std::string Style;
        for (const TStyleProperty& P : S.Style)
            if (P.first != "class" && P.first != "fill-rule") Style += (Style.empty() ? "" : ";") + P.first + ":" + P.second;
        // Stroke widths stay as they were declared, since the transform set below scales them.
        Style += std::string(Style.empty() ? "" : ";") + "fill-rule:" + (S.WindingFill ? "nonzero" : "evenodd");
        SetAttribute(E, "style", Style);
        SetAttribute(E, "transform", MatrixText(M));
        return true;
    }

    void WriteShape(pugi::xml_node Parent, const THostShape& S) const {
        if (MovedCopyOnly(S) && WriteElementCopy(Parent, S)) return;
        if (S.Foreign) {
            // Kept verbatim, with the frame it now sits in put in front of its own transform.
            for (pugi::xml_node N : S.Foreign->children()) {
                pugi::xml_node E = Parent.append_copy(N);
                TAffine M = Compose(FFlip, S.Matrix);
                std::string Own = E.attribute("transform").value();
                std::string Frame = M.IsIdentity() ? std::string() : MatrixText(M);
                // The leftmost function acts last, so the element's own transform still applies
                // first and the new frame after it. An identity frame adds nothing and leaves the
                // attribute as it was.
                std::string Text = Frame + (Frame.empty() || Own.empty() ? "" : " ") + Own;
                E.remove_attribute("transform");
                if (!Text.empty()) E.append_attribute("transform") = Text.c_str();
                std::string Id = E.attribute("id").value();
                // The shape's id takes precedence over the one in the kept XML, so a duplicate
                // that was given another id, or none, does not repeat the original's.
                if (Id != S.SvgId) {
                    E.remove_attribute("id");
                    if (!S.SvgId.empty()) E.append_attribute("id") = S.SvgId.c_str();
                    Id = S.SvgId;
                }
                E.remove_attribute("inkscape:label");
                if (!S.Name.empty() && S.Name != Id) E.append_attribute("inkscape:label") = S.Name.c_str();
                // The style it inherited where it was read goes with it (its own declarations are in it).
                if (!S.Style.empty()) {
                    std::string Text;
                    for (const TStyleProperty& P : S.Style) Text += (Text.empty() ? "" : ";") + P.first + ":" + P.second;
                    E.remove_attribute("style");
                    E.append_attribute("style") = Text.c_str();
                }
            }
            return;
        }
        if (S.Type == hstGroup) {
            pugi::xml_node G = Parent.append_child("g");
            WriteNames(G, S.SvgId, S.Name);
            // A group is written without a transform, so its stroke width is scaled like a drawing
            // shape's for the members that inherit it.
            WriteStyle(G, S.Style, S.StyleScale, true, &S);
            for (const THostShape& C : S.Children) WriteShape(G, C);
            return;
        }
        // Takes the primitive's own units to those of the element written into; it becomes the
        // transform of a rect or an ellipse.
        TAffine M = Compose(FFlip, S.Matrix);
        const THostPrimitive& P = S.Primitive;
        // A rect element has one pair of radii for its four corners, so a rectangle with differing
        // corners is written as a path.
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
        // Arcs and pies have differing angles and go on to the path at the end. A circle that was
        // read comes out here as an ellipse with equal radii, and a matrix with determinant zero
        // is sent to the path as well.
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
        // Only a single closed ring of straight lines fits a polygon element; with more rings or a
        // curve among its segments the shape is written as a path.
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
                    // The start of each segment is enough, because a segment starts where the one
                    // before it ends and the ring closes itself.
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
        // What is left is written from its outline with the frame applied, so it carries no
        // transform and its stroke width is scaled.
        pugi::xml_node E = Parent.append_child("path");
        WriteNames(E, S.SvgId, S.Name);
        E.append_attribute("d") = PathData(S.Curve).c_str();
        WriteStyle(E, S.Style, S.StyleScale, true, &S);
    }

    // Marked: with inkscape:groupmode="layer"; a drawing whose layers are plain groups gets a plain
    // group, so that its other groups stay layers when it is read again.
    void WriteLayer(pugi::xml_node Parent, const THostLayer& L, bool Marked = true) const {
        pugi::xml_node G = Parent.append_child("g");
        if (!L.SvgId.empty()) G.append_attribute("id") = L.SvgId.c_str();
        if (Marked) G.append_attribute("inkscape:groupmode") = "layer";
        G.append_attribute("inkscape:label") = L.Name.c_str();
        WriteStyle(G, L.Style, L.StyleScale, true, nullptr);
        for (const THostShape& S : L.Shapes) WriteShape(G, S);
    }

private:
    TPointD Out(const TPointD& P) const { return FFlip.Apply(P); }
    TAffine FFlip;
    double FFrameScale = 1.0;
};

// Searches a new fragment and everything in it; Print then declares the prefix on it if the file's
// root does not.
bool UsesInkscapePrefix(const pugi::xml_node& N) {
    for (const pugi::xml_attribute& A : N.attributes())
        if (std::strncmp(A.name(), "inkscape:", 9) == 0) return true;
    for (pugi::xml_node C : N.children())
        if (C.type() == pugi::node_element && UsesInkscapePrefix(C)) return true;
    return false;
}

// Writes a drawing that was read: its text, with every layer and shape that changed, and everything
// new, spliced in at the place of the element it came from.
class TSpliceWriter {
public:
    // Holds references to the page and the source, so both must outlive it. The flip uses the
    // height the page had when it was read, because the root's start tag with its viewBox is
    // copied from the source unchanged.
    TSpliceWriter(const THostPage& Page, const TSvgSourceDocument& Source)
        : FPage(Page), FSource(Source), FText(Source.Text), FFlipDown{1, 0, 0, -1, 0, Source.PageHeight} {}

    std::string Write() {
        const TSvgElementSource& Root = FSource.Root;
        std::map<const TSvgElementSource*, const THostLayer*> Layers;
        std::map<const TSvgElementSource*, const THostShape*> Loose;
        std::vector<const THostLayer*> NewLayers;
        std::vector<const THostShape*> NewLoose;
        std::set<const TSvgElementSource*> Known;
        for (const auto& C : Root.Children) Known.insert(C.get());
        // Pairs page layers with the elements they came from. A source can be claimed once: for a
        // duplicated layer that shares it, the second emplace fails and the duplicate is written
        // as a new layer.
        for (const THostLayer& L : FPage.Layers) {
            // Such a layer has no group in the file, so its shapes are matched one by one among
            // the root's children, and those without a place there are added directly under the
            // root.
            if (L.Source && L.Source->Virtual) {
                for (const THostShape& S : L.Shapes)
                    if (!(S.Source && Known.count(S.Source.get()) && Loose.emplace(S.Source.get(), &S).second))
                        NewLoose.push_back(&S);
            } else if (!(L.Source && Known.count(L.Source.get()) && Layers.emplace(L.Source.get(), &L).second)) {
                NewLayers.push_back(&L);
            }
        }
        std::string Out = FText.substr(0, Root.Begin) + StartTag(Root);
        std::size_t Pos = Root.InnerBegin;
        std::string Indent = "\n  ";
        for (const auto& Child : Root.Children) {
            // Text between elements is copied first, which preserves comments, defs and hidden
            // elements. A child found in neither map was removed from the page, and its own text
            // is left out.
            Gap(Out, Pos, Child->Begin, Indent);
            Pos = Child->End;
            if (auto L = Layers.find(Child.get()); L != Layers.end()) Out += RenderLayer(*L->second, *Child);
            else if (auto S = Loose.find(Child.get()); S != Loose.end()) Out += RenderShape(*S->second, Root, 1);
        }
        const TAffine Frame = FrameOf(Root);
        for (const THostShape* S : NewLoose) Out += Indent + Fresh(*S, Frame, 1);
        for (const THostLayer* L : NewLayers) Out += Indent + FreshLayer(*L, Frame);
        // New elements have been placed right after the last kept one; now follow the rest of the
        // root's content and its end tag.
        Out += EndOfContent(Root, Pos);
        if (Root.End < FText.size()) Out.append(FText, Root.End, std::string::npos);
        return Out;
    }

private:
    std::string StartTag(const TSvgElementSource& E) const {
        // A self-closing tag is opened so that it can take content: "<g id="a"/>" loses its last
        // two characters and gets a ">", and EndOfContent then adds "</g>".
        if (E.SelfClosing) return FText.substr(E.Begin, E.End - 2 - E.Begin) + ">";
        return FText.substr(E.Begin, E.InnerBegin - E.Begin);
    }
    std::string EndOfContent(const TSvgElementSource& E, std::size_t Pos) const {
        if (E.SelfClosing) return "</" + E.Name + ">";
        return FText.substr(Pos, E.End - Pos);
    }
    // The text between two elements; the indentation before the next one is remembered for new ones.
    void Gap(std::string& Out, std::size_t From, std::size_t To, std::string& Indent) const {
        // The subtraction below is unsigned, so a reversed range must not get that far.
        if (To < From) return;
        Out.append(FText, From, To - From);
        std::size_t NewLine = FText.rfind('\n', To == 0 ? 0 : To - 1);
        // The indentation counts only if the line break lies inside this gap and nothing but
        // whitespace follows it. New elements then line up with their neighbours in the file.
        if (NewLine != std::string::npos && NewLine >= From) {
            bool Blank = true;
            for (std::size_t I = NewLine + 1; I < To; ++I)
                if (!IsWsp(FText[I])) Blank = false;
            if (Blank) Indent = FText.substr(NewLine, To - NewLine);
        }
    }

    // Page millimetres (y up) to the user units of the element's content.
    TAffine FrameOf(const TSvgElementSource& E) const { return Compose(Invert(E.Matrix), FFlipDown); }
    // With a matrix such as scale(0) no page position can be expressed in the element's units;
    // such a group is not spliced into but written anew in the frame outside it.
    bool Invertible(const TSvgElementSource& E) const {
        return E.Matrix.IsFinite() && E.Matrix.Determinant() != 0 && Compose(Invert(E.Matrix), FFlipDown).IsFinite();
    }

    std::string Print(const pugi::xml_document& Doc, int Depth) const {
        std::string Out;
        for (pugi::xml_node N : Doc.children()) {
            if (N.type() != pugi::node_element) continue;
            // A fragment that uses the prefix would be invalid on its own in a file whose root
            // does not declare it, so it brings the declaration along.
            if (!FSource.DeclaresInkscape && UsesInkscapePrefix(N))
                N.prepend_attribute("xmlns:inkscape") = InkscapeNamespace;
            std::ostringstream Stream;
            N.print(Stream, "  ", pugi::format_indent, pugi::encoding_utf8, static_cast<unsigned>(Depth));
            std::string Text = Stream.str();
            std::size_t B = 0;
            while (B < Text.size() && (Text[B] == ' ' || Text[B] == '\t')) ++B;
            std::size_t E = Text.size();
            while (E > B && (Text[E - 1] == '\n' || Text[E - 1] == '\r')) --E;
            Out += Text.substr(B, E - B);
        }
        return Out;
    }

    // Renders the shape into an empty document of its own, so pugixml formats just this fragment.
    std::string Fresh(const THostShape& S, const TAffine& Frame, int Depth) const {
        pugi::xml_document Doc;
        TSvgWriter(Frame).WriteShape(Doc, S);
        return Print(Doc, Depth);
    }

    std::string FreshLayer(const THostLayer& L, const TAffine& Frame) const {
        pugi::xml_document Doc;
        TSvgWriter(Frame).WriteLayer(Doc, L, FSource.MarksLayers);
        return Print(Doc, 1);
    }

    std::string RenderLayer(const THostLayer& L, const TSvgElementSource& Source) const {
        // Three outcomes, from least to most rewriting: the original bytes, the original start tag
        // with spliced content, or a new group. Moving one rect changes the full print but not the
        // layer's own, so only that rect's text is replaced.
        if (LayerPrint(L) == Source.Fingerprint) return FText.substr(Source.Begin, Source.End - Source.Begin);
        if (LayerOwnPrint(L) == Source.OwnFingerprint && Invertible(Source))
            return StartTag(Source) + SpliceChildren(L.Shapes, Source, 2);
        // A new layer group has no transform of its own, so its content is written in the root's
        // units.
        return FreshLayer(L, FrameOf(FSource.Root));
    }

    // A shape in the element it was read from (Parent).
    std::string RenderShape(const THostShape& S, const TSvgElementSource& Parent, int Depth) const {
        // The source is present here, because callers find the shape through a map keyed by it.
        const TSvgElementSource& Source = *S.Source;
        if (ShapePrint(S) == Source.Fingerprint) return FText.substr(Source.Begin, Source.End - Source.Begin);
        // Only a group has content to splice; a changed drawing shape or placeholder is replaced
        // as a whole.
        if (S.Type == hstGroup && !S.Foreign && ShapeOwnPrint(S) == Source.OwnFingerprint && Invertible(Source))
            return StartTag(Source) + SpliceChildren(S.Children, Source, Depth + 1);
        return Fresh(S, FrameOf(Parent), Depth);
    }

    // The content of a kept element and its end tag: kept members in their places, changed ones
    // written anew there, removed ones left out, new ones after the last member.
    std::string SpliceChildren(const std::vector<THostShape>& Shapes, const TSvgElementSource& Container, int Depth) const {
        // Only members that came from this very container keep a place. A shape dragged in from
        // another group is unknown here and is written as new, while its old group, no longer
        // holding it, leaves its text out.
        std::set<const TSvgElementSource*> Known;
        for (const auto& C : Container.Children) Known.insert(C.get());
        std::map<const TSvgElementSource*, const THostShape*> Kept;
        std::vector<const THostShape*> New;
        for (const THostShape& S : Shapes)
            if (!(S.Source && Known.count(S.Source.get()) && Kept.emplace(S.Source.get(), &S).second)) New.push_back(&S);
        std::string Out;
        std::size_t Pos = Container.InnerBegin;
        // Two spaces per level serve until Gap has met the file's own indentation.
        std::string Indent = "\n" + std::string(2 * static_cast<std::size_t>(Depth), ' ');
        for (const auto& Child : Container.Children) {
            Gap(Out, Pos, Child->Begin, Indent);
            Pos = Child->End;
            if (auto K = Kept.find(Child.get()); K != Kept.end()) Out += RenderShape(*K->second, Container, Depth);
        }
        const TAffine Frame = FrameOf(Container);
        for (const THostShape* S : New) Out += Indent + Fresh(*S, Frame, Depth);
        return Out + EndOfContent(Container, Pos);
    }

    const THostPage& FPage;
    const TSvgSourceDocument& FSource;
    const std::string& FText;
    TAffine FFlipDown;
};

}  // namespace

// Takes a new reader for each text, since reading leaves one used up.
TSvgDrawing ReadSvgText(const std::string& Text, const TSvgLimits& Limits) { return TSvgReader(Limits).Read(Text); }

TSvgDrawing ReadSvgFile(const std::string& Path, const TSvgLimits& Limits) {
    // A folder or a special file opens as a stream here too; only a regular file is a drawing.
    std::error_code Ec;
    // The error_code form reports failures without throwing, so they end in the same kind of error
    // as the other cases here.
    const std::filesystem::file_status Status = std::filesystem::status(Path, Ec);
    if (!Ec && std::filesystem::is_directory(Status))
        throw ESvgError("SVG: \"" + Path + "\" bir klasör; bir SVG dosyası verin.");
    if (!Ec && std::filesystem::exists(Status) && !std::filesystem::is_regular_file(Status))
        throw ESvgError("SVG: \"" + Path + "\" normal bir dosya değil; bir SVG dosyası verin.");
    if (Ec || !std::filesystem::exists(Status)) throw ESvgError("SVG: \"" + Path + "\" bulunamadı.");
    std::ifstream In(Path, std::ios::binary);
    if (!In) throw ESvgError("SVG: \"" + Path + "\" açılamadı.");
    In.seekg(0, std::ios::end);
    std::streamoff Size = In.tellg();
    if (Size < 0) throw ESvgError("SVG: \"" + Path + "\" okunamadı.");
    // Tested before the buffer is allocated, so an oversized file costs no memory.
    if (static_cast<unsigned long long>(Size) > Limits.MaxFileBytes)
        throw ESvgError("SVG: dosya " + std::to_string(Limits.MaxFileBytes) + " bayttan büyük.");
    In.seekg(0, std::ios::beg);
    std::string Text(static_cast<std::size_t>(Size), '\0');
    // An empty file skips the read and reaches the parser as empty text, which then reports the
    // error.
    if (Size > 0 && !In.read(Text.data(), Size)) throw ESvgError("SVG: \"" + Path + "\" okunamadı.");
    return ReadSvgText(Text, Limits);
}

std::string WriteSvgText(const THostPage& Page, int Unit, const TSvgExtras& Extras) {
    // With the source text at hand the root element is kept as it was, so Unit and the remaining
    // extras play no part.
    if (Extras.Source) return TSpliceWriter(Page, *Extras.Source).Write();
    pugi::xml_document Doc;
    pugi::xml_node Decl = Doc.append_child(pugi::node_declaration);
    Decl.append_attribute("version") = "1.0";
    Decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node Root = Doc.append_child("svg");
    Root.append_attribute("xmlns") = SvgNamespace;
    bool HasInkscape = false, HasXLink = false;
    for (const TStyleProperty& A : Extras.RootAttributes) {
        // The default namespace was written above, and a repeated attribute would make the XML
        // invalid; the two flags avoid the same for the other prefixes.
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
        // Sets Unit as well as the suffix, so that the conversion below matches the "mm" written
        // after the numbers.
        default: Unit = huMillimeter; break;
    }
    UnitToMM(Unit, PerUnit);
    // The canvas is the page, widened to everything drawn outside it (user units are millimetres and
    // y runs down from the page's top edge).
    TBoundsD Canvas{0.0, 0.0, Page.Width, Page.Height, true};
    for (const THostLayer& L : Page.Layers)
        for (const THostShape& S : L.Shapes) UniteBounds(Canvas, ShapeBounds(S));
    // On a page of 200 by 100 mm with a shape reaching to x = 260 the canvas becomes 260 wide, the
    // viewBox "0 0 260 100", and the page attribute keeps "200 100".
    const bool Widened = Canvas.MinX < 0.0 || Canvas.MinY < 0.0 || Canvas.MaxX > Page.Width || Canvas.MaxY > Page.Height;
    const double CanvasW = Canvas.MaxX - Canvas.MinX, CanvasH = Canvas.MaxY - Canvas.MinY;
    // Only width and height use the drawing's unit: 254 mm is written as "10in", while the viewBox
    // and the coordinates stay in millimetres.
    Root.append_attribute("width") = (Num(CanvasW / PerUnit) + Suffix).c_str();
    Root.append_attribute("height") = (Num(CanvasH / PerUnit) + Suffix).c_str();
    // The viewBox counts y from the page's top edge downwards, so content reaching up to y = 120
    // on a page 100 high makes it begin at -20.
    Root.append_attribute("viewBox") = (Num(Canvas.MinX) + " " + Num(Page.Height - Canvas.MaxY) + " " + Num(CanvasW) +
                                        " " + Num(CanvasH)).c_str();
    if (Widened)
        Root.append_attribute(PageSizeAttribute) = (Num(Page.Width) + " " + Num(Page.Height)).c_str();
    Root.append_attribute("version") = "1.1";
    // Placed before the layers, so these elements stand ahead of the shapes in document order.
    if (Extras.Elements)
        for (pugi::xml_node N : Extras.Elements->children()) Root.append_copy(N);

    // User units are page millimetres with y turned over, so the frame's scale is 1 and stroke
    // widths are scaled by the shape's own StyleScale alone.
    TSvgWriter W(TAffine{1, 0, 0, -1, 0, Page.Height});
    for (const THostLayer& L : Page.Layers) W.WriteLayer(Root, L);
    std::ostringstream Out;
    Doc.save(Out, "  ", pugi::format_indent, pugi::encoding_utf8);
    return Out.str();
}

void WriteSvgFile(const std::string& Path, const THostPage& Page, int Unit, const TSvgExtras& Extras) {
    // The whole text is made before the file is touched, so an error while rendering leaves the
    // file on disk as it was.
    const std::string Text = WriteSvgText(Page, Unit, Extras);
    try {
        WriteFileSafely(Path, Text);
    } catch (const EFileWriteError& E) {
        // Callers then have to handle one error type for reading and writing alike.
        throw ESvgError(E.what());
    }
}

}  // namespace tess
