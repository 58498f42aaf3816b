// The texts of the nest report: page titles, captions, table headings and messages, in Turkish.
#pragma once

namespace tess {

// Supplies the wording of the nest report as narrow string constants; being inline constexpr, each
// can be included by several source files without duplicate definitions. Plain captions stand as
// they are, while texts holding % signs are printf-style formats. For those, the number, order and
// type of the placeholders are a contract with the calling code, so a rewording that moves or
// retypes one needs the matching change in its arguments. The Turkish letters and signs such as °
// and ² lie outside ASCII, so the file's encoding must survive editing.
inline constexpr const char* ReportTitle = "Yerleştirme raporu";
inline constexpr const char* ReportCreator = "Tessarant";
// Every page's foot: the creator and the title.
inline constexpr const char* ReportFooterFormat = "%s · %s";
// Page number first, then the page total, so the total must be known before any page is labelled:
// 2 and 5 give "Sayfa 2 / 5".
inline constexpr const char* ReportPageFormat = "Sayfa %d / %d";

// -------------------- The job page.
inline constexpr const char* JobHeading = "İş";
inline constexpr const char* JobDateCaption = "Tarih";
inline constexpr const char* JobDrawingCaption = "Çizim";
inline constexpr const char* JobSettingsHeading = "Ayarlar";
inline constexpr const char* JobSheetCaption = "Levha";
inline constexpr const char* JobGapCaption = "Toplam aralık";
inline constexpr const char* JobBorderCaption = "Kenar boşluğu";
inline constexpr const char* JobRotationCaption = "Dönüş adımı";
inline constexpr const char* JobTimeCaption = "Levha süresi";
inline constexpr const char* JobImproveCaption = "Kalan süreyle iyileştirme";
inline constexpr const char* JobHolesCaption = "Delik içine yerleştirme";
inline constexpr const char* JobResultHeading = "Sonuç";
inline constexpr const char* JobSheetsCaption = "Kullanılan levha";
inline constexpr const char* JobPlacedCaption = "Yerleşen parça";
inline constexpr const char* JobLeftCaption = "Yerleşmeyen parça";
inline constexpr const char* JobUsageCaption = "Ortalama doluluk";
inline constexpr const char* JobLastLengthCaption = "Son levhanın kullanılan boyu";
inline constexpr const char* JobNestTimeCaption = "Hesap süresi";
inline constexpr const char* JobTotalTimeCaption = "Toplam süre";
inline constexpr const char* JobTimeLimitNote = "En az bir levhada arama süre sınırına ulaştı.";
inline constexpr const char* YesText = "evet";
inline constexpr const char* NoText = "hayır";
// Reads "no rotation", a wording for the rotation step where a number of degrees would say
// nothing.
inline constexpr const char* NoRotationText = "döndürme yok";
inline constexpr const char* DegreeUnit = "°";
// The leading space is part of the unit, unlike the degree sign: 20 becomes "20 sn", but 45
// becomes "45°".
inline constexpr const char* SecondsUnit = " sn";
inline constexpr const char* UnsavedDrawingText = "(kaydedilmemiş çizim)";

// -------------------- A sheet's page.
inline constexpr const char* SheetHeadingFormat = "Levha %d / %d";
// Both dimensions and the usage are %s, so they arrive as finished number text and their decimals
// are settled beforehand; only the part count is an integer. The doubled %% prints one sign:
// "1350", "2000", 12 and "81.5" give "1350 x 2000 mm, 12 parça, doluluk 81.5%".
inline constexpr const char* SheetSizeFormat = "%s x %s mm, %d parça, doluluk %s%%";
inline constexpr const char* SheetUsedLengthFormat = "Kullanılan boy: %s mm";
inline constexpr const char* SheetTableHeading = "Levhadaki parçalar";

// -------------------- The parts page.
inline constexpr const char* PartsHeading = "Parçalar";
// Starts with a space so that it joins straight onto a heading, as in "Parçalar (devam)".
inline constexpr const char* ContinuedSuffix = " (devam)";

// Table headings.
inline constexpr const char* KeyColumn = "Kod";
inline constexpr const char* NameColumn = "Ad / kimlik";
inline constexpr const char* LayerColumn = "Katman";
inline constexpr const char* AngleColumn = "Açı (°)";
inline constexpr const char* CountColumn = "Adet";
inline constexpr const char* WantedColumn = "İstenen";
inline constexpr const char* PlacedColumn = "Yerleşen";
inline constexpr const char* LeftColumn = "Yerleşmeyen";
inline constexpr const char* AreaColumn = "Alan (mm²)";
inline constexpr const char* SheetsColumn = "Levhalar";

// -------------------- Messages.
inline constexpr const char* ReportPathMessage = "Rapor dosyasının adı .pdf ile bitmelidir: %s";
inline constexpr const char* ReportWriteFailedFormat = "Rapor yazılamadı: %s";
inline constexpr const char* ReportPaintFailedMessage = "Rapor sayfaları çizilemedi.";
inline constexpr const char* ReportSameFileFormat = "Rapor çizimin ya da sonucun yerine yazılamaz: %s";
inline constexpr const char* ReportNotBuiltMessage = "Bu Tessarant yapısı rapor yazamıyor (Qt olmadan derlenmiş).";
inline constexpr const char* ReportFolderFormat = "Rapor yolu bir klasör; bir dosya adı verin: %s";
// Takes the part number, then the sheet number. Both are %d, so swapped arguments would still
// compile and name the wrong pair.
inline constexpr const char* ReportUnknownPlacementFormat =
    "Yerleşim raporun parça ya da levha listesinde yok (parça %d, levha %d).";
inline constexpr const char* ReportEmptyMessage = "Raporu yazılacak bir yerleşim yok.";
inline constexpr const char* ReportWrittenFormat = "Rapor yazıldı: %s";

}  // namespace tess
