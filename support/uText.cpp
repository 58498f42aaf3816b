/*
 * Turns numbers into the text the program shows and does the small ASCII text work around it. For
 * the rounded form, printf gives the decimal digits, which are then rounded as text and joined
 * with a separator. The user's separator is read from the locale once and shared by later calls.
 */
#include "support/uText.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <locale>

namespace tess {

namespace {

// Significant digits of the decimal form a displayed number is rounded from.
constexpr int DecimalSignificantDigits = 15;

}  // namespace

// Other bytes must match exactly, so UTF-8 letters outside ASCII stay case-sensitive.
bool SameText(std::string_view A, std::string_view B) {
    if (A.size() != B.size()) return false;
    for (std::size_t I = 0; I < A.size(); ++I) {
        char X = A[I], Y = B[I];
        if (X >= 'A' && X <= 'Z') X = static_cast<char>(X - 'A' + 'a');
        if (Y >= 'A' && Y <= 'Z') Y = static_cast<char>(Y - 'A' + 'a');
        if (X != Y) return false;
    }
    return true;
}

std::string LowerAscii(std::string Text) {
    for (char& C : Text)
        if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
    return Text;
}

// The unsigned cast keeps UTF-8 bytes from counting as negative, and so as blanks.
std::string Trim(const std::string& Text) {
    std::size_t B = 0, E = Text.size();
    while (B < E && static_cast<unsigned char>(Text[B]) <= ' ') ++B;
    while (E > B && static_cast<unsigned char>(Text[E - 1]) <= ' ') --E;
    return Text.substr(B, E - B);
}

std::string FormatText(const char* Format, ...) {
    va_list Args, Copy;
    va_start(Args, Format);
    // The measuring pass uses up its argument list, so it gets a copy.
    va_copy(Copy, Args);
    const int Size = std::vsnprintf(nullptr, 0, Format, Copy);
    va_end(Copy);
    // One extra byte takes vsnprintf's closing null and is cut off below; a failed measurement
    // gives an empty text.
    std::string Out(static_cast<std::size_t>(Size > 0 ? Size : 0) + 1, '\0');
    std::vsnprintf(Out.data(), Out.size(), Format, Args);
    va_end(Args);
    Out.resize(Out.size() - 1);
    return Out;
}

char UserDecimalSeparator() {
    static const char Separator = [] {
        try {
            const std::locale User("");
            return std::use_facet<std::numpunct<char>>(User).decimal_point();
        } catch (const std::exception&) {
            return '.';
        }
    }();
    return Separator;
}

std::string FormatDecimalFixed(double Value, int Decimals, char DecimalSeparator) {
    if (Decimals < 0) Decimals = 0;
    if (!std::isfinite(Value)) return FormatText("%f", Value);
    // The value's shortest faithful decimal form (15 significant digits), rounded half away from zero
    // at the last shown decimal: 85.25 shows as 85.3 and 1.005 as 1.01, as a person would round them,
    // not as the binary value's exact expansion would.
    const std::string Scientific = FormatText("%.*e", DecimalSignificantDigits - 1, std::fabs(Value));
    std::string Digits;
    for (char Ch : Scientific.substr(0, Scientific.find('e')))
        if (Ch != '.') Digits += Ch;
    const int Exponent = std::atoi(Scientific.c_str() + Scientific.find('e') + 1);
    // |Value| = 0.Digits x 10^(Exponent + 1); Keep digits make up round(|Value| x 10^Decimals).
    const int Keep = Exponent + 1 + Decimals;
    std::string Kept;
    bool RoundUp = false;
    // A negative Keep means the value is below half of the last shown place: 0.001 with one
    // decimal gives -1 and ends as 0.0.
    if (Keep >= 0) {
        const std::size_t K = static_cast<std::size_t>(Keep);
        Kept = Digits.substr(0, std::min(K, Digits.size()));
        if (Kept.size() < K) Kept.append(K - Kept.size(), '0');
        // The first dropped digit decides: 85.25 with one decimal has Exponent 1, keeps "852" and
        // drops a 5, so it rounds up to 85.3.
        RoundUp = K < Digits.size() && Digits[K] >= '5';
    }
    if (RoundUp) {
        // Nines carry to the left: 9.96 with one decimal keeps "99", which becomes "00" and then
        // "100", shown as 10.0.
        std::size_t I = Kept.size();
        while (I > 0 && Kept[I - 1] == '9') Kept[--I] = '0';
        if (I == 0)
            Kept.insert(Kept.begin(), '1');
        else
            ++Kept[I - 1];
    }
    const std::size_t Fraction = static_cast<std::size_t>(Decimals);
    // Small values need zeros in front, so that one whole digit remains: 0.05 with two decimals
    // keeps "5", padded to "005".
    if (Kept.size() < Fraction + 1) Kept.insert(0, Fraction + 1 - Kept.size(), '0');
    std::string Whole = Kept.substr(0, Kept.size() - Fraction);
    while (Whole.size() > 1 && Whole[0] == '0') Whole.erase(0, 1);
    std::string Text = Whole;
    if (Fraction > 0) Text += DecimalSeparator + Kept.substr(Kept.size() - Fraction);
    // A value that rounds to zero shows without a sign.
    if (Value < 0 && Kept.find_first_not_of('0') != std::string::npos) Text.insert(Text.begin(), '-');
    return Text;
}

std::string FormatFixed(double Value, int Decimals) { return FormatDecimalFixed(Value, Decimals, UserDecimalSeparator()); }

std::string FormatFloat3(double Value) { return FormatFixed(Value, 3); }

std::string FormatFloat9(double Value) {
    const char Separator = UserDecimalSeparator();
    std::string Text = FormatText("%.9f", Value);
    if (Separator != '.')
        for (char& C : Text)
            if (C == '.') C = Separator;
    return Text;
}

}  // namespace tess
