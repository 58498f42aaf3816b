// Numbers and text as the program shows them: case-blind comparison, trimming, printf into a
// string, the user's decimal separator and the one fixed-point form of every shown number.
#pragma once

#include <string>
#include <string_view>

namespace tess {

// ASCII letters compared without regard to case; every other byte compared as it is.
bool SameText(std::string_view A, std::string_view B);
// Text with its ASCII capitals made small; every other byte as it is.
std::string LowerAscii(std::string Text);
// Text without the blanks and control characters (bytes up to ' ') at either end.
std::string Trim(const std::string& Text);

// printf's formatting into a string of any length.
std::string FormatText(const char* Format, ...) __attribute__((format(printf, 1, 2)));

// The decimal separator of the user's locale ('.' when it cannot be read); read once.
char UserDecimalSeparator();

// The one fixed-point form of every number the program shows: the value's shortest faithful decimal
// form (15 significant digits) rounded half away from zero at the last shown decimal, so 85.25 shows
// as 85.3 with one decimal; a value that rounds to zero has no sign; NaN and infinities as printf.
std::string FormatDecimalFixed(double Value, int Decimals, char Separator);
// FormatDecimalFixed with the decimal separator of the user's locale.
std::string FormatFixed(double Value, int Decimals);
// "0.000" with the decimal separator of the user's locale.
std::string FormatFloat3(double Value);
// Nine decimals ("%.9f") with the decimal separator of the user's locale, the value as it is (the
// check harness's lines read so).
std::string FormatFloat9(double Value);

}  // namespace tess
