/*
 * Turns the headless nest's parameters into one THeadlessNestOptions, and builds the usage text.
 * The parser first separates switches from plain parameters, takes the first two plain ones as
 * input and output paths, and hands the rest one by one to the function that applies a single
 * name=value setting. Numeric settings pass through one strict number reader. Checks that need the
 * finished options, such as ranges, equal paths and per-sheet output, come after the last setting,
 * so settings may stand in any order. Refusals leave as exceptions, and no partly filled options
 * are returned.
 */
#include "headless/uHeadlessNestOptions.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <set>

#include "corel/uCorelTexts.h"
#include "support/uFileWrite.h"
#include "support/uProgramSwitches.h"
#include "support/uText.h"

namespace tess {

namespace {

// Only "-" marks another switch here: a parameter starting with "/" is an absolute path.
bool IsSwitch(const std::string& Param) { return Param.size() > 1 && Param[0] == '-'; }

// Must be asked before IsSwitch, which also matches "-nest" and would have it refused as unknown.
bool IsNestSwitch(const std::string& Param) { return HasSwitch({Param}, "nest"); }

// Value is written only when the word is recognised; on false it keeps what it had, and the caller
// raises its own message. "HAYIR" lowers to "hayir", which is why that spelling stands beside the
// one with the dotless ı.
bool ParseYesNo(const std::string& Text, bool& Value) {
    const std::string T = LowerAscii(Trim(Text));
    if (T == "yes" || T == "evet" || T == "true" || T == "on" || T == "1") {
        Value = true;
        return true;
    }
    if (T == "no" || T == "hayır" || T == "hayir" || T == "false" || T == "off" || T == "0") {
        Value = false;
        return true;
    }
    return false;
}

}  // namespace

// Checks the form by hand, then lets from_chars convert. Commas become points first, so "2,5"
// gives 2.5 and "1.250,5" is refused for its two points, but "1,250" reads as 1.25.
double ParseSettingNumber(const std::string& Text, const std::string& Label) {
    std::string T = Trim(Text);
    for (char& C : T)
        if (C == ',') C = '.';
    // Sign, digits with at most one decimal point (at least one digit), optional exponent; nothing else,
    // so "inf", "nan", hexadecimal forms and thousands separators are refused.
    std::size_t I = 0;
    if (I < T.size() && (T[I] == '+' || T[I] == '-')) ++I;
    // The conversion starts after the sign because from_chars does not accept a leading "+"; a
    // minus is put back afterwards.
    const std::size_t NumberStart = I;
    int Digits = 0, Points = 0;
    while (I < T.size() && (std::isdigit(static_cast<unsigned char>(T[I])) || T[I] == '.')) {
        if (T[I] == '.') ++Points;
        else ++Digits;
        ++I;
    }
    // "5." and ".5" pass, a lone "." does not.
    bool Ok = Digits > 0 && Points <= 1;
    if (Ok && I < T.size() && (T[I] == 'e' || T[I] == 'E')) {
        ++I;
        if (I < T.size() && (T[I] == '+' || T[I] == '-')) ++I;
        int ExpDigits = 0;
        while (I < T.size() && std::isdigit(static_cast<unsigned char>(T[I]))) {
            ++ExpDigits;
            ++I;
        }
        Ok = ExpDigits > 0;
    }
    double Value = 0.0;
    // Anything left after the number, as in "3 mm", is refused here.
    if (Ok && I == T.size()) {
        const char* First = T.data() + NumberStart;
        const char* Last = T.data() + T.size();
        auto [Ptr, Ec] = std::from_chars(First, Last, Value);
        // A well-formed number beyond double range, such as 1e999, fails through Ec.
        Ok = Ec == std::errc() && Ptr == Last;
        if (T[0] == '-') Value = -Value;
    } else {
        Ok = false;
    }
    if (!Ok) throw ESettingsError(Label + InvalidNumberText);
    return Value;
}

// Splits at the first "=", so a value may itself contain one. Apart from join, ranges are not
// checked here: the caller must run Settings.Validate() after the last argument. The Inkscape
// effect uses this too, with arguments it rebuilds from its own "--name=value" form.
void ApplyNestArgument(const std::string& Argument, THeadlessNestOptions& Options) {
    const std::size_t Eq = Argument.find('=');
    if (Eq == std::string::npos)
        throw EHeadlessNestError(FormatText(SettingFormMessageFormat, Argument.c_str(), SettingNames));
    const std::string Name = LowerAscii(Trim(Argument.substr(0, Eq)));
    const std::string Value = Argument.substr(Eq + 1);
    TNestSettings& S = Options.Settings;
    if (Name == "sheet") {
        // Exactly one x is allowed: "1000x500" gives width 1000 and height 500, while "1000x500x3"
        // is refused.
        const std::size_t X = Value.find_first_of("xX");
        if (X == std::string::npos || Value.find_first_of("xX", X + 1) != std::string::npos)
            throw EHeadlessNestError(SheetFormMessage);
        S.SheetWidth = ParseSettingNumber(Value.substr(0, X), SheetWidthFieldLabel);
        S.SheetHeight = ParseSettingNumber(Value.substr(X + 1), SheetHeightFieldLabel);
    } else if (Name == "gap") {
        S.Clearance = ParseSettingNumber(Value, ClearanceFieldLabel);
    } else if (Name == "border") {
        S.BorderGap = ParseSettingNumber(Value, BorderGapFieldLabel);
    } else if (Name == "rotation") {
        S.RotationStep = ParseSettingNumber(Value, RotationStepFieldLabel);
    } else if (Name == "search") {
        S.SearchStep = ParseSettingNumber(Value, SearchStepFieldLabel);
    } else if (Name == "time") {
        S.TimeLimitSeconds = ParseSettingNumber(Value, TimeLimitFieldLabel);
    } else if (Name == "tolerance") {
        S.FlattenTolerance = ParseSettingNumber(Value, FlattenToleranceFieldLabel);
    } else if (Name == "holes") {
        // auto: parts go into holes, and shapes drawn over a part are its holes.
        Options.HolesFromShapes = LowerAscii(Trim(Value)) == "auto";
        // "auto" is no yes/no word, so it must be handled before ParseYesNo sees it.
        if (Options.HolesFromShapes)
            S.AllowInsideHoles = true;
        else if (!ParseYesNo(Value, S.AllowInsideHoles))
            throw EHeadlessNestError(std::string(AllowInsideHolesLabel) + YesNoAutoSuffix);
    } else if (Name == "improve") {
        if (!ParseYesNo(Value, S.Improve)) throw EHeadlessNestError(std::string(ImproveLabel) + YesNoSuffix);
    } else if (Name == "join") {
        Options.JoinTolerance = ParseSettingNumber(Value, JoinToleranceLabel);
        // JoinTolerance lies outside TNestSettings, so Validate cannot check it; 0 and 1 are both
        // accepted.
        if (!(Options.JoinTolerance >= 0.0 && Options.JoinTolerance <= 1.0))
            throw ESettingsError(std::string(JoinToleranceLabel) + JoinRangeSuffix);
        Options.JoinGiven = true;
    } else if (Name == "read") {
        const std::string V = LowerAscii(Trim(Value));
        if (V == "auto") Options.Reading = TShapeReading::Auto;
        else if (V == "shapes") Options.Reading = TShapeReading::Shapes;
        else if (V == "lines") Options.Reading = TShapeReading::Lines;
        else throw EHeadlessNestError(ReadingValueMessage);
    } else if (Name == "repair") {
        if (!ParseYesNo(Value, Options.TakeFillRuleRegion)) throw EHeadlessNestError(RepairValueMessage);
    } else if (Name == "per-sheet") {
        if (!ParseYesNo(Value, Options.PerSheet)) throw EHeadlessNestError(std::string("per-sheet") + YesNoSuffix);
    } else if (Name == "layer") {
        // The name is kept untrimmed, because layers are matched by exact name.
        if (Value.empty()) throw EHeadlessNestError(LayerNameNeededMessage);
        Options.LayerName = Value;
    } else if (Name == "report") {
        // Trimming serves only the emptiness test; the path is stored as typed.
        if (Trim(Value).empty()) throw EHeadlessNestError(ReportPathNeededMessage);
        Options.ReportPath = Value;
    } else if (Name == "copies") {
        Options.Copies = ParseQuantityRequest(Value);
    } else {
        throw EHeadlessNestError(FormatText(UnknownSettingNamesFormat, Argument.substr(0, Eq).c_str(), SettingNames));
    }
}

THeadlessNestOptions ParseHeadlessNestCommandLine(const std::vector<std::string>& Params) {
    THeadlessNestOptions O;
    std::vector<std::string> Plain;
    for (const std::string& P : Params) {
        if (IsNestSwitch(P)) continue;
        if (IsSwitch(P)) throw EHeadlessNestError(FormatText(UnknownSwitchFormat, P.c_str(), HeadlessUsageMessage));
        Plain.push_back(P);
    }
    // A setting in the place of a path, as in "in.svg gap=2", gets the usage. It follows that
    // neither path may contain "=".
    if (Plain.size() < 2 || Plain[0].find('=') != std::string::npos || Plain[1].find('=') != std::string::npos)
        throw EHeadlessNestError(HeadlessUsageMessage);
    O.InputPath = Plain[0];
    O.OutputPath = Plain[1];
    std::set<std::string> Given;
    for (std::size_t I = 2; I < Plain.size(); ++I) {
        const std::size_t Eq = Plain[I].find('=');
        const std::string Name = LowerAscii(Trim(Plain[I].substr(0, Eq)));
        // Names are compared trimmed and lowercased, so "GAP=1 gap=2" is refused instead of the
        // last one winning. An argument without "=" is not recorded; ApplyNestArgument refuses it.
        if (Eq != std::string::npos && !Given.insert(Name).second)
            throw EHeadlessNestError(FormatText(RepeatedSettingFormat, Name.c_str()));
        ApplyNestArgument(Plain[I], O);
    }
    O.Settings.Validate();
    if (SameFilePath(O.InputPath, O.OutputPath)) throw EHeadlessNestError(SameOutputMessage);
    // One file per sheet exists only for DXF; an SVG result is one drawing, and a user who asked for
    // separate files must not find one file and think the others went missing.
    if (O.PerSheet && !IsDxfPath(O.OutputPath)) throw EHeadlessNestError(PerSheetSvgMessage);
    return O;
}

bool IsDxfPath(const std::string& Path) {
    // The length test comes first because size() - 4 would wrap around on a shorter path.
    return Path.size() >= 4 && LowerAscii(Path.substr(Path.size() - 4)) == ".dxf";
}

// Compares whole parameters at any position, so "layer=-h" does not count as a request for help.
bool IsHelpRequest(const std::vector<std::string>& Params) {
    for (const std::string& P : Params) {
        const std::string L = LowerAscii(P);
        if (L == "--help" || L == "-help" || L == "/help" || L == "-h" || L == "/h" || L == "-?" || L == "/?")
            return true;
    }
    return false;
}

// Defaults and limits are formatted from the settings and constants themselves, so the text
// follows when they change.
std::string UsageText() {
    const TNestSettings D = DefaultNestSettings();
    std::string T = UsageModesText;
    T += FormatText(UsageSheetFormat, D.SheetWidth, D.SheetHeight, MaxSheetSideMM);
    T += FormatText(UsageGapFormat, D.Clearance, MaxClearanceMM);
    T += FormatText(UsageBorderFormat, D.BorderGap);
    T += FormatText(UsageRotationFormat, D.RotationStep, MinRotationStepDeg, MaxRotationStepDeg);
    T += FormatText(UsageSearchFormat, D.SearchStep, MinSearchStepMM, MaxSearchStepMM);
    T += FormatText(UsageTimeFormat, D.TimeLimitSeconds, MinTimeLimitSeconds, MaxTimeLimitSeconds);
    T += FormatText(UsageToleranceFormat, D.FlattenTolerance, MinFlattenToleranceMM, MaxFlattenToleranceMM);
    T += FormatText(UsageHolesFormat, D.AllowInsideHoles ? "yes" : "no");
    // Taken from ProductSettings, not D, because the headless nest switches Improve on over the
    // shared defaults.
    T += FormatText(UsageImproveFormat, THeadlessNestOptions::ProductSettings().Improve ? "yes" : "no");
    T += UsageLayerCopiesText;
    T += FormatText(UsageCopiesRangeFormat, MaxPartCopies, static_cast<long long>(MaxJobCopies));
    T += UsageCopiesByIdText;
    return T;
}

}  // namespace tess
