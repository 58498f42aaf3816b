// The headless nest: `tessarant -nest IN.svg OUT.svg [name=value ...]` runs the window's whole chain
// without a window, on the calling thread. It opens IN in the built-in drawing host, selects every shape
// of its first page (or of one layer), reads the selection, imports it, nests it, exports the result
// into the drawing and saves the drawing to OUT; IN itself is never written.
//
// Settings by short name, each at most once, starting from the window's defaults:
//   sheet=WIDTHxHEIGHT  gap=  border=  rotation=  search=  time=  tolerance=  holes=yes|no  improve=yes|no
//   layer=NAME  copies=N|KEY:N,KEY:N,... (corel/uPartQuantities.h)  join=  per-sheet=yes|no (the DXF
//   nest, see uDxfNest)
// Numbers are read as the window reads its fields: blanks around them are ignored and a comma or a
// point is the decimal separator. Progress goes to standard error; the completion messages and the
// path of OUT go to standard output. Layers holding an earlier result (YERLESTIRME_...) and the layer
// of selection copies are left out unless layer= names one; the result goes to the right of
// everything already drawn.
//
// Exit codes: 0 every part placed; 2 some parts left over (OUT is written, the summary counts the copies
// placed and left over of every such shape, and every leftover is named by its label or id and layer on
// standard error); 1 refused or failed (nothing written): "Hata: " and
// the message, and shapes that do not import are all named (up to MaxReportedShapes).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "corel/uPartQuantities.h"
#include "nesting/uNestModels.h"
#include "platform/automation.h"

namespace tess {

struct TShapeImportFailure;

// A command line the headless nest cannot use: missing paths, an unknown or repeated setting name,
// OUT naming the same file as IN. Setting values that do not read as numbers, and settings out of
// range, raise EGeometryError instead, with the window's messages; a copies= value that does not read
// raises EQuantityError.
class EHeadlessNestError : public Exception {
public:
    using Exception::Exception;
    std::string ClassName() const override { return "EHeadlessNestError"; }
};

// The window's labels of the eight settings fields, in TNestSettings field order.
inline constexpr const char* SheetWidthFieldLabel = "Levha eni (mm)";
inline constexpr const char* SheetHeightFieldLabel = "Levha boyu (mm)";
inline constexpr const char* ClearanceFieldLabel = "Toplam aralık (mm)";
inline constexpr const char* BorderGapFieldLabel = "Kenar boşluğu (mm)";
inline constexpr const char* RotationStepFieldLabel = "Dönüş adımı (°)";
inline constexpr const char* SearchStepFieldLabel = "Arama adımı (mm)";
inline constexpr const char* TimeLimitFieldLabel = "Levha süresi (sn)";
inline constexpr const char* FlattenToleranceFieldLabel = "Eğri toleransı (mm)";
inline constexpr const char* AllowInsideHolesLabel = "Delik içine yerleştir";
inline constexpr const char* PerSheetSvgMessage =
    "per-sheet=yes yalnız DXF çıktısı için geçerlidir; SVG sonucu tüm levhaları tek çizimde tutar.";
// Appended to a field's label when its text is not a number.
inline constexpr const char* InvalidNumberText = ": geçerli bir sayı girin.";

inline constexpr const char* HeadlessUsageMessage =
    "Kullanım: tessarant -nest GIRIS.svg CIKIS.svg [sheet=GENISLIKxYUKSEKLIK] [gap=] [border=] [rotation=] "
    "[search=] [time=] [tolerance=] [holes=yes|no] [improve=yes|no] [layer=KATMAN] [copies=ADET|KİMLİK:ADET,...] "
    "[join=] [per-sheet=yes|no]; GIRIS ve CIKIS .dxf de olabilir";
inline constexpr const char* SameOutputMessage =
    "Çıktı dosyası girdi çizimiyle aynı olamaz; girdi çiziminin üzerine yazılmaz. Başka bir çıktı yolu verin.";

// Exit codes of the headless nest.
inline constexpr int NestExitAllPlaced = 0;
inline constexpr int NestExitRefused = 1;
inline constexpr int NestExitPartial = 2;
// Shapes named in one refusal; more are counted.
inline constexpr int MaxReportedShapes = 20;

inline constexpr const char* UnplacedHeaderFormat = "Yerleşmeyen parçalar (%d):";
inline constexpr const char* ImportFailuresHeaderFormat = "%d nesne okunamadı:";
inline constexpr const char* MoreShapesFormat = "  … ve %d nesne daha.";

struct THeadlessNestOptions {
    std::string InputPath;
    std::string OutputPath;
    std::string LayerName;  // empty: every shape of the first page
    TQuantityRequest Copies;  // empty: the drawing's own quantities (data-copies), else one each
    double JoinTolerance = 0.01;  // mm: DXF ends this close meet (join=)
    bool PerSheet = false;        // DXF: one file per sheet (per-sheet=yes)
    bool HolesFromShapes = false; // SVG: shapes drawn over a part are its holes (holes=auto)
    TNestSettings Settings = ProductSettings();
    // The product spends each sheet's whole time limit on the layout (improve=yes|no).
    static TNestSettings ProductSettings() {
        TNestSettings S = DefaultNestSettings();
        S.Improve = true;
        return S;
    }
};

// Reads one number as the window reads a settings field. Raises EGeometryError Label + InvalidNumberText
// for anything else (also for an empty text, a thousands separator, or a value beyond double range).
double ParseSettingNumber(const std::string& Text, const std::string& Label);

// Applies one "name=value" argument to Options (settings or layer). Raises EHeadlessNestError for an
// unknown name or a text without "=", EGeometryError for a value that does not read.
void ApplyNestArgument(const std::string& Argument, THeadlessNestOptions& Options);

// The options of a command line (the parameters after the executable; the "-nest" switch may stand
// anywhere). Reads every setting, then validates the settings (TNestSettings::Validate) and refuses an
// OUT that names the same file as IN.
THeadlessNestOptions ParseHeadlessNestCommandLine(const std::vector<std::string>& Params);

// True when the two paths name the same file (also through links or different spellings).
bool SameFilePath(const std::string& A, const std::string& B);

// Selects, in the drawing host, every top-level shape of the document's first page in layer order
// (bottom first), or of the one layer named LayerName (exact name) when it is not empty, and makes that
// page the active one. Returns the number of shapes selected; raises EHeadlessNestError when the layer
// does not exist or holds nothing.
int SelectPageShapes(const TVariant& Application, const TVariant& Document, const std::string& LayerName);

// True for a layer that holds an earlier result or the selection copies.
bool IsResultOrCopyLayer(const std::string& Name);


// One refusal naming every shape that does not import (up to MaxReportedShapes, the rest counted).
std::string ImportFailuresMessage(const std::vector<TShapeImportFailure>& Failures);

// True when the parameters ask for the usage (--help, -help, -h, /h, /?).
bool IsHelpRequest(const std::vector<std::string>& Params);
// The usage of every mode, with the headless nest's settings: units, defaults and ranges.
std::string UsageText();

// The whole run on the given command-line parameters (without the executable); returns the exit code.
int RunHeadlessNest(const std::vector<std::string>& Params, std::ostream& Out, std::ostream& Err);
// The same with standard output and standard error; Ctrl+C stops the run as a cancel.
int RunHeadlessNest(const std::vector<std::string>& Params);

}  // namespace tess
