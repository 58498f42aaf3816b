// Internal to the SVG files (svgreader, svgwriter, svgstyles, svgpathdata): the units and names they
// share, the number and list scanner of attribute values, small text helpers and the fingerprints that
// tell the writer what changed since reading. Nothing outside those files includes it.
#pragma once

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include <pugixml.hpp>

#include "platform/svgdocument.h"
#include "platform/svgtexts.h"
#include "support/uText.h"

namespace tess::SvgInternal {

inline constexpr double MMPerInch = 25.4;
inline constexpr double PxPerInch = 96.0;
inline constexpr double MMPerPx = MMPerInch / PxPerInch;
// Inkscape before 0.92 drew this many pixels to the inch.
inline constexpr double LegacyInkscapePxPerInch = 90.0;
inline constexpr const char* InkscapeNamespace = "http://www.inkscape.org/namespaces/inkscape";
// A saved drawing whose content reaches beyond its page (the result layer stands to the right of the
// page) gets a canvas that shows all of it; this attribute keeps the page's own size in user units so
// that reading the file again gives back the same page.
inline constexpr const char* PageSizeAttribute = "data-tessarant-page";

// ---------------------------------------------------------------- scanning

inline bool IsWsp(char C) { return C == ' ' || C == '\t' || C == '\n' || C == '\r' || C == '\f'; }
inline bool IsDigit(char C) { return C >= '0' && C <= '9'; }

// The element's local name: an "svg:" prefix does not change what an element is.
std::string ElementName(const pugi::xml_node& N);

// S without SVG white space (IsWsp) at either end.
std::string TrimSvgSpace(const std::string& S);

// The first Stop at or after From that stands outside quoted text ('...' or "...") and outside
// Open ... Close brackets (none when Open is 0); Text.size() when there is none.
std::size_t FindUnquoted(const std::string& Text, std::size_t From, char Stop, char Open = 0, char Close = 0);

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
        if (!Any) Fail(ScanNumberExpected);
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
        if (Ec != std::errc() || Ptr != P || !std::isfinite(Value)) Fail(ScanNumberRange);
        FP = P;
        return Value;
    }

    // An arc flag: a single 0 or 1, which need not be followed by a separator.
    bool Flag() {
        SkipWsp();
        if (FP < FEnd && (*FP == '0' || *FP == '1')) return *FP++ == '1';
        Fail(ScanArcFlagExpected);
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
        throw ESvgError(Near.empty() ? FormatText(SvgScanFailAtEndFormat, FWhere.c_str(), What.c_str())
                                     : FormatText(SvgScanFailFormat, FWhere.c_str(), What.c_str(), Near.c_str()));
    }

private:
    const char* FP;
    const char* FEnd;
    std::string FWhere;
};

// A length converted to user units (px, UserUnitsPerInch to the inch). False when its unit cannot be
// resolved here (%, em, ex).
bool ParseLength(const char* Text, const std::string& Where, double& Value, std::string* UnitOut = nullptr,
                 double UserUnitsPerInch = PxPerInch);

// A straight segment from A to B.
THostSegment LineSeg(const TPointD& A, const TPointD& B);

// ---------------------------------------------------------------- fingerprints

// A shape or layer as it is, with everything it holds (ShapePrint, LayerPrint) or without (the Own
// prints): the reader stores them, the writer compares, and what still matches keeps its bytes.
std::uint64_t ShapeOwnPrint(const THostShape& S);
std::uint64_t ShapePrint(const THostShape& S);
std::uint64_t LayerOwnPrint(const THostLayer& L);
std::uint64_t LayerPrint(const THostLayer& L);

}  // namespace tess::SvgInternal
