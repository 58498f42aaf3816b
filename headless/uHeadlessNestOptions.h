// The headless nest's command line: its settings by short name, their parsing and validation, the
// usage text, the exit codes and the texts the headless nest and the DXF nest share. The run itself is
// in headless/uHeadlessNest.h.
#pragma once

#include <string>
#include <vector>

#include "corel/uCorelSelection.h"
#include "corel/uCorelTexts.h"
#include "corel/uPartQuantities.h"
#include "geometry/uLinework.h"
#include "nesting/uNestModels.h"
#include "report/uNestReport.h"

namespace tess {

// A command line the headless nest cannot use: missing paths, an unknown or repeated setting name,
// OUT naming the same file as IN; also the run's own refusals (an output folder that does not exist,
// a drawing with nothing to nest). Setting values that do not read as numbers raise ESettingsError and
// settings out of range EGeometryError (the settings validation), with the window's messages; a
// copies= value that does not read raises EQuantityError.
class EHeadlessNestError : public ESettingsError {
public:
    using ESettingsError::ESettingsError;
    std::string ClassName() const override { return "EHeadlessNestError"; }
};

// Exit codes of the headless nest.
inline constexpr int NestExitAllPlaced = 0;
inline constexpr int NestExitRefused = 1;
inline constexpr int NestExitPartial = 2;
// Shapes named in one refusal; more are counted.
inline constexpr int MaxReportedShapes = 20;

struct THeadlessNestOptions {
    std::string InputPath;
    std::string OutputPath;
    std::string LayerName;  // empty: every shape of the first page
    TQuantityRequest Copies;  // empty: the drawing's own quantities (data-copies), else one each
    double JoinTolerance = DefaultJoinToleranceMM;  // mm: line ends this close meet (join=)
    bool JoinGiven = false;       // join= was given; else DXF takes 0.01 mm and SVG 0.05 mm
    TShapeReading Reading = TShapeReading::Auto;  // SVG: read=auto|shapes|lines
    bool TakeFillRuleRegion = false;  // SVG: repair=yes takes a self-crossing outline as its fill rule draws it
    bool PerSheet = false;        // DXF: one file per sheet (per-sheet=yes)
    bool HolesFromShapes = false; // SVG: shapes drawn over a part are its holes (holes=auto)
    std::string ReportPath;       // report=FILE.pdf: the nest report, written after OUT
    TNestReportWriter WriteReport;  // the program body's report writer; absent: report= is refused
    TNestSettings Settings = ProductSettings();
    // The product spends each sheet's whole time limit on the layout (improve=yes|no).
    static TNestSettings ProductSettings() {
        TNestSettings S = DefaultNestSettings();
        S.Improve = true;
        return S;
    }
};

// Reads one number as the window reads a settings field. Raises ESettingsError Label + InvalidNumberText
// for anything else (also for an empty text, a thousands separator, or a value beyond double range).
double ParseSettingNumber(const std::string& Text, const std::string& Label);

// Applies one "name=value" argument to Options (settings or layer). Raises EHeadlessNestError for an
// unknown name or a text without "=", ESettingsError for a value that does not read.
void ApplyNestArgument(const std::string& Argument, THeadlessNestOptions& Options);

// The options of a command line (the parameters after the executable; the "-nest" switch may stand
// anywhere). Reads every setting, then validates the settings (TNestSettings::Validate) and refuses an
// OUT that names the same file as IN.
THeadlessNestOptions ParseHeadlessNestCommandLine(const std::vector<std::string>& Params);

// True for a path ending in ".dxf" (any letter case): the DXF nest reads or writes it.
bool IsDxfPath(const std::string& Path);

// True when the parameters ask for the usage (--help, -help, -h, /h, /?).
bool IsHelpRequest(const std::vector<std::string>& Params);
// The usage of every mode, with the headless nest's settings: units, defaults and ranges.
std::string UsageText();

}  // namespace tess
