// The texts the user sees in the window: captions, hints, status lines, messages and format strings,
// in Turkish. The tail of a settings field's number error (InvalidNumberText) is the one the headless
// nest uses, in corel/uCorelTexts.h.
#pragma once

#include "corel/uCorelTexts.h"

namespace tess {

// -------------------- Main window (ui/uMainForm.h).
inline constexpr const char* ApplicationTitle = "Tessarant Pro";
inline constexpr const char* MainWindowCaption = "Tessarant - Ordavin Yazılım";

inline constexpr const char* ReadyMessage =
    "Hazır. CorelDRAW’a bağlanın, seçimi okuyun ve Nesting Başlat düğmesini kullanın.";
// This prefix and the two below end in a colon and a space, so the text that follows can be joined
// on directly.
inline constexpr const char* StartupErrorPrefix = "Başlatma hatası: ";
inline constexpr const char* ErrorPrefix = "Hata: ";
inline constexpr const char* VersionPrefix = "Sürüm: ";
inline constexpr const char* BusyCloseMessage = "İşlem sürüyor. İptal düğmesini kullanıp işlemin bitmesini bekleyin.";
inline constexpr const char* CancelRequestedMessage = "İptal isteniyor…";
inline constexpr const char* NoSelectionText = "Henüz seçim okunmadı.";
// Takes a string, then two integers: the page and the object count. A rewording must keep these
// conversions in this order, because the arguments are matched by position.
inline constexpr const char* SelectionSummaryFormat = "%s / Sayfa %d / %d nesne";
inline constexpr const char* InitialStatusText = "Hazır";
inline constexpr const char* FirstNestStageText = "Geometri okunuyor";
// The precision .2 pads each number to two digits: 3 and 7 show as 03:07, while 100 and above
// appear in full.
inline constexpr const char* ElapsedFormat = "%s | Geçen: %.2d:%.2d";
// Starts with its own separator so that it can follow ElapsedFormat, as in "Geometri okunuyor |
// Geçen: 03:07 | Denenen: 40 / 200".
inline constexpr const char* TriedFormat = " | Denenen: %d / %d";
// Said after an export: where the drawing host wrote the changed drawing.
inline constexpr const char* DrawingSavedFormat = "Çizim kaydedildi: %s";

// The shape list's editable column: the copies of each shape to nest (default 1, or the drawing's
// data-copies).
inline constexpr const char* QuantityColumnCaption = "Adet";

// What a quantity that does not read belongs to: the column, the row, then the shape's name when it has one.
inline constexpr const char* QuantityRowFormat = "%s (satır %d";

// Hints of the settings fields (their labels are the headless nest's, corel/uCorelTexts.h).
inline constexpr const char* ClearanceHint = "Takım çapı dahil nihai parça mesafesi. Örnek: 4 mm takım + 9 mm boşluk = 13 mm.";
inline constexpr const char* SearchStepHint = "Yedek tarama adımı. 0 mm temas adaylarıyla arama yapar.";
inline constexpr const char* FlattenToleranceHint =
    "0 mm otomatik 0,005 mm kullanır. Toplam aralık 0,1 mm veya altındaysa tolerans en fazla 0,01 mm olur.";

// -------------------- Main window layout: captions, hints and progress messages (ui/uMainForm.cpp).
inline constexpr const char* TitleText = "Tessarant";
inline constexpr const char* SubtitleText = "Gerçek kontur yerleşimi / Önizleme / Özgün vektörlerle aktarım";
inline constexpr const char* OpenCaption = "Çizim Aç…";
inline constexpr const char* OpenDialogTitle = "Çizim Aç";
inline constexpr const char* OpenDialogFilter = "SVG çizimleri (*.svg);;Bütün dosyalar (*)";
inline constexpr const char* ConnectCaption = "CorelDRAW’a Bağlan";
inline constexpr const char* StartCorelCaption = "CorelDRAW kapalıysa başlat";
inline constexpr const char* ReadCaption = "Seçili Nesneleri Al";
inline constexpr const char* AllowInsideHolesCaption = "Delik içine yerleştir";
inline constexpr const char* ImproveCaption = "Kalan süreyle yerleşimi iyileştir";
inline constexpr const char* ImproveHint =
    "Her levhanın süresinin kalanı daha sıkı bir yerleşim aramaya harcanır: bütün parçalar sığdığında levha boyu "
    "kısaltılır, sığmadığında levhaya daha çok parça yerleştirilir.";
inline constexpr const char* StartCaption = "Nesting Başlat";
inline constexpr const char* ExportCaption = "Nesting Sonucunu Corel’e Aktar";
inline constexpr const char* CancelCaption = "İptal";
inline constexpr const char* ReportCaption = "Rapor…";
inline constexpr const char* ReportHint = "Son yerleşimin raporunu PDF olarak yazar: iş özeti, her levhanın resmi ve parçaları.";
inline constexpr const char* ReportDialogTitle = "Raporu Kaydet";
inline constexpr const char* ReportDialogFilter = "PDF raporu (*.pdf)";
inline constexpr const char* WorkflowText =
    "1. Seçimi oku. 2. Nesting başlat. 3. Önizlemeyi inceleyip aktar.\n"
    "Toplam aralık = takım çapı + ilave boşluk (4 + 9 = 13 mm). Gruplar birlikte tutulur. Aktarım sayfanın "
    "sağına yapılır.";
inline constexpr const char* UnitsText = "mm / Tekerlek: yakınlaştır / Sürükle: kaydır / Çift tık: tüm levhaları sığdır";

// These four are worded as work in progress, since a request's outcome arrives only later, as a
// worker reply.
inline constexpr const char* ConnectStartMessage = "CorelDRAW bağlantısı kuruluyor…";
inline constexpr const char* ReadStartMessage = "Seçili nesneler okunuyor…";
inline constexpr const char* NestStartMessage = "Eğriler alınıyor ve kontur nesting hesaplanıyor…";
inline constexpr const char* ExportStartMessage = "Nesting sonucu özgün vektör kopyalarıyla aktarılıyor…";

// An entry's position is its column number. QuantityColumn in ui/uMainForm.h is 9, the last of
// these ten, so a column added or removed before it means changing that constant too.
inline constexpr const char* ShapeColumns[] = {"ID",      "Ad",       "Tür",     "Katman",  "X (mm)",
                                               "Y (mm)",  "En (mm)",  "Boy (mm)", "Açı (°)", QuantityColumnCaption};

// The range repeats the limits that ReadCopies enforces, so both must change together.
inline constexpr const char* QuantityHint =
    "Bu nesneden kaç parça yerleştirileceği (1..10000). Çift tıklayıp değiştirin; çizimdeki data-copies "
    "değeri varsayılandır.";

// -------------------- Drawing files (ui/uDrawingFiles.h).
inline constexpr const char* DrawingOpenedFormat = "Çizim açıldı: %s (%d nesne seçili). Aktarım %s dosyasına yazılır.";
// Both conversions are strings, so swapped arguments would compile and print in the wrong places.
inline constexpr const char* DrawingOpenFailedFormat = "Çizim açılamadı: %s: %s";
inline constexpr const char* NoSampleDrawingMessage =
    "Örnek çizim bulunamadı. Bir SVG çizimini programa parametre olarak verin.";

// -------------------- Result preview (ui/uNestPreview.h).
inline constexpr const char* PreviewNoResultText = "Seçimi okuyup Nesting Başlat düğmesine basın.";
// Shown when the result has parts but no used sheet; with no parts at all the text above is shown.
inline constexpr const char* PreviewNothingPlacedText = "Hiçbir parça yerleştirilemedi.";
// SheetLabel passes one int, the sheet index plus 1, so the format needs exactly one %d and
// numbering starts at "Levha 1".
inline constexpr const char* PreviewSheetLabelFormat = "Levha %d";

}  // namespace tess
