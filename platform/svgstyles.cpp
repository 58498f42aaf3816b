// Styles of SVG drawings (platform/svgstyles.h): the cascade of presentation attributes, style sheets
// and style attributes, inheritance, and the style a shape carries.
#include "platform/svgstyles.h"

#include <algorithm>

#include "platform/svgshared.h"

namespace tess::SvgInternal {

// Resolves the style of an SVG element into a flat list of name and value pairs. TStyleSheet::Add
// turns CSS text into rules, and ComputeStyle lays presentation attributes, matching rules and the
// style attribute over one another with SetProperty, so what is set last wins. It starts from the
// parent's computed style, so elements have to be resolved from the root downwards. CarriedStyle
// then reduces the computed and the declared list to what a shape keeps.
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

// Overwrites in place, so a list built through here holds a name once, at the position of its
// first declaration.
void SetProperty(std::vector<TStyleProperty>& Style, const std::string& Name, const std::string& Value) {
    for (TStyleProperty& P : Style)
        if (P.first == Name) {
            P.second = Value;
            return;
        }
    Style.emplace_back(Name, Value);
}

// The pointer leads into Style and may dangle after the next change to that vector; null means
// absent, which is not the same as an empty value.
const std::string* FindProperty(const std::vector<TStyleProperty>& Style, const std::string& Name) {
    for (const TStyleProperty& P : Style)
        if (P.first == Name) return &P.second;
    return nullptr;
}

int EffectCountOf(const std::vector<TStyleProperty>& Style) {
    int Count = 0;
    for (const char* Name : {"filter", "clip-path", "mask"})
        if (const std::string* V = FindProperty(Style, Name); V && !V->empty() && *V != "none") ++Count;
    return Count;
}

// The names IsStyleAttribute accepts, less opacity, display, filter, clip-path, mask,
// vector-effect and mix-blend-mode, which stay with the element that declares them. Passing
// opacity down would apply it twice: a group at 0.5 would show its children at 0.25.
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

namespace {

// Declarations of a style attribute or a rule's block; ';' inside parentheses or quotes does not end one.
std::vector<TCssDeclaration> ParseDeclarations(const std::string& Text) {
    std::vector<TCssDeclaration> Out;
    std::size_t Pos = 0;
    while (Pos <= Text.size()) {
        const std::size_t End = FindUnquoted(Text, Pos, ';', '(', ')');
        std::string Decl = Text.substr(Pos, End - Pos);
        std::size_t Colon = Decl.find(':');
        if (Colon != std::string::npos) {
            TCssDeclaration D;
            D.Name = TrimSvgSpace(Decl.substr(0, Colon));
            // Names are compared byte by byte later on, so FILL has to become fill here; values
            // keep their case.
            for (char& C : D.Name)
                if (C >= 'A' && C <= 'Z') C = static_cast<char>(C + 32);
            D.Value = TrimSvgSpace(Decl.substr(Colon + 1));
            // The last '!' counts: "red ! important" gives the value "red" with Important set,
            // while other text after it leaves the value whole.
            std::size_t Bang = D.Value.rfind('!');
            if (Bang != std::string::npos && TrimSvgSpace(D.Value.substr(Bang + 1)) == "important") {
                D.Important = true;
                D.Value = TrimSvgSpace(D.Value.substr(0, Bang));
            }
            // An empty value is dropped so that "fill:" cannot wipe out a value set earlier in the
            // cascade.
            if (!D.Name.empty() && !D.Value.empty()) Out.push_back(std::move(D));
        }
        Pos = End + 1;
    }
    return Out;
}

bool IsNameChar(char C) {
    return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || IsDigit(C) || C == '-' || C == '_' ||
           static_cast<unsigned char>(C) >= 0x80;
}

// One selector of a list; false for what this reader does not match (attributes, pseudo-classes,
// sibling combinators), so that such a rule is left out rather than applied too widely.
bool ParseSelector(const std::string& Text, TCssRule& Rule) {
    // Reads one compound a round, with Pending holding the combinator seen since the last one. For
    // "g > .a.b" the rounds give g (specificity 1), then '>', then a compound with two classes
    // (200 more), 201 in total. Rule may be half filled when false comes back, so the caller has
    // to discard it.
    std::size_t P = 0;
    const std::size_t N = Text.size();
    char Pending = 0;
    while (true) {
        bool Space = false;
        while (P < N && IsWsp(Text[P])) {
            ++P;
            Space = true;
        }
        if (P >= N) break;
        if (Text[P] == '>') {
            if (Rule.Selector.empty() || Pending == '>') return false;
            Pending = '>';
            ++P;
            continue;
        }
        if (!Rule.Selector.empty() && Pending == 0) {
            if (!Space) return false;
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
        // Nothing was read, because the text goes on with a character such as '+', '~', ':' or
        // '['. The next test catches the same characters directly behind a compound, as in
        // a:hover.
        if (C.Type.empty() && C.Id.empty() && C.Classes.empty()) return false;
        if (P < N && !IsWsp(Text[P]) && Text[P] != '>') return false;
        Rule.Selector.push_back(std::move(C));
    }
    return !Rule.Selector.empty() && Pending == 0;
}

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

bool MatchesCompound(const pugi::xml_node& E, const TCssCompound& C) {
    if (!C.Type.empty() && C.Type != "*" && C.Type != ElementName(E) && C.Type != E.name()) return false;
    if (!C.Id.empty() && C.Id != E.attribute("id").value()) return false;
    for (const std::string& Class : C.Classes)
        if (!HasClass(E, Class)) return false;
    return true;
}

// Matches right to left: E has to fit compound Index, then an ancestor has to fit the ones before
// it. For ' ' the search goes on upwards after a failure, so in "a > b c" a near b whose parent is
// no a does not hide a farther b that qualifies; for '>' the parent is the one candidate. Sel must
// not be empty.
bool MatchesFrom(const pugi::xml_node& E, const std::vector<TCssCompound>& Sel, std::size_t Index) {
    if (!MatchesCompound(E, Sel[Index])) return false;
    if (Index == 0) return true;
    const char Comb = Sel[Index].Combinator;
    for (pugi::xml_node A = E.parent(); A && A.type() == pugi::node_element; A = A.parent()) {
        if (MatchesFrom(A, Sel, Index - 1)) return true;
        if (Comb == '>') return false;
    }
    return false;
}

}  // namespace

// May be called for several sheets: rules are appended and Order runs on, so at equal specificity
// a later sheet wins.
void TStyleSheet::Add(const std::string& Css) {
    std::string T;
    // Comments go first.
    for (std::size_t P = 0; P < Css.size();) {
        if (Css.compare(P, 2, "/*") == 0) {
            std::size_t E = Css.find("*/", P + 2);
            P = E == std::string::npos ? Css.size() : E + 2;
            // The space keeps the texts on both sides apart; an unclosed comment swallows the
            // rest.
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
            // A ';' before the first '{' ends a statement such as @import. Otherwise the block is
            // skipped with its nested braces, as @media holds whole rules.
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
        if (Close == std::string::npos) Close = T.size();
        const std::vector<TCssDeclaration> Decls = ParseDeclarations(T.substr(Brace + 1, Close - Brace - 1));
        P = Close + 1;
        std::size_t S = 0;
        // Selectors of a list become rules of their own with a copy of the declarations, because
        // their specificities differ: "g, #a" gives 1 and 10000.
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

// Out points into FRules, so the pointers hold until the next Add. Ascending order lets the
// strongest rule be applied last; importance plays no part here, as ComputeStyle makes a pass for
// it. ParseSelector accepts no empty selector, which keeps size() - 1 from wrapping.
void TStyleSheet::Matching(const pugi::xml_node& E, std::vector<const TCssRule*>& Out) const {
    Out.clear();
    for (const TCssRule& R : FRules)
        if (MatchesFrom(E, R.Selector, R.Selector.size() - 1)) Out.push_back(&R);
    std::stable_sort(Out.begin(), Out.end(), [](const TCssRule* A, const TCssRule* B) {
        return A->Specificity != B->Specificity ? A->Specificity < B->Specificity : A->Order < B->Order;
    });
}

// Brace must be the index of the opening '{'; the result is the index after its partner, or the
// size of the text when it is unclosed.
std::size_t TStyleSheet::SkipBlock(const std::string& T, std::size_t Brace) {
    int Depth = 0;
    for (std::size_t P = Brace; P < T.size(); ++P) {
        if (T[P] == '{') ++Depth;
        else if (T[P] == '}' && --Depth == 0) return P + 1;
    }
    return T.size();
}

TComputedStyle ComputeStyle(const pugi::xml_node& E, const TComputedStyle& Parent, const TStyleSheet& Sheet,
                            std::vector<TStyleProperty>* Own) {
    std::vector<TStyleProperty> Declared;
    for (const pugi::xml_attribute& A : E.attributes())
        if (IsStyleAttribute(A.name())) SetProperty(Declared, A.name(), TrimSvgSpace(A.value()));
    std::vector<const TCssRule*> Rules;
    if (!Sheet.Empty()) Sheet.Matching(E, Rules);
    const std::vector<TCssDeclaration> Inline = ParseDeclarations(E.attribute("style").value());
    // Four layers over the attributes, weakest first: normal rules, normal style attribute,
    // important rules, important style attribute. With the attribute fill at red, a rule
    // "fill:blue !important" and a style attribute "fill:green", fill goes from red to green to
    // blue.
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
        // The parent's value is taken even for a property that does not pass down by itself; where
        // the parent has none, nothing is set.
        if (P.second == "inherit") {
            if (const std::string* V = FindProperty(Parent, P.first)) SetProperty(Out, P.first, *V);
            continue;
        }
        SetProperty(Out, P.first, P.second);
    }
    if (Own) *Own = Declared;
    return Out;
}

bool IsDisplayNone(const TComputedStyle& Style) {
    const std::string* V = FindProperty(Style, "display");
    return V && LowerAscii(*V) == "none";
}

// visibility is inherited, so a child of a hidden group counts as hidden until it declares another
// value; display is not, so IsDisplayNone says nothing of the ancestors.
bool IsInvisible(const TComputedStyle& Style) {
    const std::string* V = FindProperty(Style, "visibility");
    if (!V) return false;
    const std::string T = LowerAscii(*V);
    return T == "hidden" || T == "collapse";
}

std::vector<TStyleProperty> CarriedStyle(const TComputedStyle& Computed, const std::vector<TStyleProperty>& Own,
                                         bool Drawing) {
    std::vector<TStyleProperty> Out;
    const std::string* Color = FindProperty(Computed, "color");
    for (const TStyleProperty& P : Computed) {
        // color is not needed once currentColor has been replaced: fill:currentColor under
        // color:#ff0000 becomes fill:#ff0000. Without a color the keyword stays.
        if (!IsInheritedProperty(P.first) || P.first == "visibility" || P.first == "color") continue;
        std::string Value = P.second;
        if (Color && LowerAscii(Value) == "currentcolor") Value = *Color;
        Out.emplace_back(P.first, Value);
    }
    // Taken from Own, so an ancestor's effect is left to the ancestor. None of these names is in
    // the inherited list, hence no duplicates arise.
    for (const char* Name : {"opacity", "filter", "clip-path", "mask", "mix-blend-mode", "vector-effect"})
        if (const std::string* V = FindProperty(Own, Name)) Out.emplace_back(Name, *V);
    if (Drawing) {
        if (!FindProperty(Out, "fill")) Out.emplace_back("fill", "#000000");
        if (!FindProperty(Out, "stroke")) Out.emplace_back("stroke", "none");
        if (!FindProperty(Out, "fill-rule")) Out.emplace_back("fill-rule", "nonzero");
    }
    return Out;
}

}  // namespace tess::SvgInternal
