// What the SVG reader, writer, styles and path data share (platform/svgshared.h): text helpers, lengths,
// and the fingerprints of shapes and layers.
#include "platform/svgshared.h"

#include "platform/svgtexts.h"
#include "support/uText.h"

namespace tess::SvgInternal {

// Gives the SVG code its shared text helpers, length conversion and 64-bit fingerprints.
// ParseLength runs a TScanner over one attribute value and scales the number by its unit;
// malformed text leaves through the scanner's Fail as an ESvgError. The fingerprints feed fields
// in a fixed order into one running hash, and the whole prints build on the Own prints, adding
// what a shape or layer holds. Two prints compare meaningfully only when made by the same
// function.
std::string ElementName(const pugi::xml_node& N) {
    const char* Name = N.name();
    const char* Colon = std::strchr(Name, ':');
    // Only the exact prefix "svg:" is dropped: "svg:path" becomes "path", while another prefix
    // stays in the name, so a foreign element is not taken for an SVG one.
    if (Colon && std::strncmp(Name, "svg:", 4) == 0) return Colon + 1;
    return Name;
}

// Text of nothing but white space brings B up to E and yields an empty string.
std::string TrimSvgSpace(const std::string& S) {
    std::size_t B = 0, E = S.size();
    while (B < E && IsWsp(S[B])) ++B;
    while (E > B && IsWsp(S[E - 1])) --E;
    return S.substr(B, E - B);
}

// Brackets inside quotes are not counted, and a quote ends only at the same character that opened
// it. With Stop ';' and brackets '(' and ')', "url(a;b);c" gives 8, the second semicolon. A quote
// left open runs to the end, giving Text.size().
std::size_t FindUnquoted(const std::string& Text, std::size_t From, char Stop, char Open, char Close) {
    int Depth = 0;
    char Quote = 0;
    for (std::size_t P = From; P < Text.size(); ++P) {
        const char C = Text[P];
        if (Quote) {
            if (C == Quote) Quote = 0;
        } else if (C == '"' || C == '\'') {
            Quote = C;
        } else if (Open && C == Open) {
            ++Depth;
        } else if (Open && C == Close) {
            --Depth;
        } else if (C == Stop && Depth <= 0) {
            return P;
        }
    }
    return Text.size();
}

// With 96 units to the inch, "10mm" gives 10 * 96 / 25.4, about 37.8. On a false return Value
// holds the bare number and UnitOut the unit, so a caller can still resolve a percentage itself.
bool ParseLength(const char* Text, const std::string& Where, double& Value, std::string* UnitOut,
                 double UserUnitsPerInch) {
    TScanner S(Text, Where);
    Value = S.Number();
    std::string Unit = S.Unit();
    // Unit skips no white space, so "10 mm" fails here while "10mm " passes.
    if (!S.AtEnd()) S.Fail(ScanTextAfterLength);
    std::string U;
    for (char C : Unit) U += static_cast<char>(C >= 'A' && C <= 'Z' ? C + 32 : C);
    if (UnitOut) *UnitOut = U;
    double Factor;
    if (U.empty() || U == "px") Factor = 1.0;
    else if (U == "mm") Factor = UserUnitsPerInch / MMPerInch;
    else if (U == "cm") Factor = 10.0 * UserUnitsPerInch / MMPerInch;
    else if (U == "in") Factor = UserUnitsPerInch;
    else if (U == "pt") Factor = UserUnitsPerInch / 72.0;
    else if (U == "pc") Factor = UserUnitsPerInch / 6.0;
    else if (U == "q") Factor = 0.25 * UserUnitsPerInch / MMPerInch;
    else if (U == "%" || U == "em" || U == "ex") return false;
    else S.Fail(FormatText(ScanUnknownUnitFormat, Unit.c_str()));
    Value *= Factor;
    // A finite number can still overflow once multiplied by its factor.
    if (!std::isfinite(Value)) S.Fail(ScanNumberRange);
    return true;
}

// The control points lie on the end points, which makes the cubic a straight line.
THostSegment LineSeg(const TPointD& A, const TPointD& B) {
    THostSegment S;
    S.P0 = A;
    S.P1 = A;
    S.P2 = B;
    S.P3 = B;
    return S;
}

// ---------------------------------------------------------------- fingerprints

namespace {

class THasher {
public:
    void Bytes(const void* Data, std::size_t Size) {
        const unsigned char* P = static_cast<const unsigned char*>(Data);
        for (std::size_t I = 0; I < Size; ++I) {
            FHash ^= P[I];
            FHash *= 1099511628211ull;
        }
    }
    void Number(double V) { Bytes(&V, sizeof V); }
    void Integer(std::int64_t V) { Bytes(&V, sizeof V); }
    // The length goes in first, so "ab" then "c" does not feed the same bytes as "a" then "bc".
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

}  // namespace

// Children are left out. A field that is not fed in here can change without changing the print,
// and the writer would then keep the old bytes.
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
    // The address stands for the foreign content, so prints hold only within one run and an equal
    // copy elsewhere prints differently.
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

// Recursion carries a change in any descendant up to every ancestor's print, while their own
// prints stay the same. Reordering children counts as a change too.
std::uint64_t ShapePrint(const THostShape& S) {
    THasher H;
    H.Integer(static_cast<std::int64_t>(ShapeOwnPrint(S)));
    H.Integer(static_cast<std::int64_t>(S.Children.size()));
    for (const THostShape& C : S.Children) H.Integer(static_cast<std::int64_t>(ShapePrint(C)));
    return H.Value();
}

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

}  // namespace tess::SvgInternal
