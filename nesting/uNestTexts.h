// The texts the user sees from the nesting layer: the settings' captions, their range messages, the
// engine's and the audit's messages, in Turkish. The job file reader's messages are in English: they
// are diagnostics of a file written for replaying a run.
#pragma once

namespace tess {

// -------------------- Settings and engine (nesting/uNestModels.h).
// Captions of the settings fields as they appear in finiteness messages.
inline constexpr const char* SheetWidthCaption = "Levha eni";
inline constexpr const char* SheetHeightCaption = "Levha boyu";
inline constexpr const char* ClearanceCaption = "Parça aralığı";
inline constexpr const char* BorderGapCaption = "Kenar boşluğu";
inline constexpr const char* RotationStepCaption = "Dönüş adımı";
inline constexpr const char* SearchStepCaption = "Arama adımı";
inline constexpr const char* TimeLimitCaption = "Süre";
inline constexpr const char* FlattenToleranceCaption = "Eğri toleransı";

// Range messages of TNestSettings::Validate.
inline constexpr const char* SheetSizeMessage = "Levha ölçüleri 0..100.000 mm aralığında olmalıdır.";
inline constexpr const char* GapMessage = "Parça/kenar boşluğu levha için geçersiz.";
inline constexpr const char* RotationStepMessage = "Dönüş adımı 1..360 derece olmalıdır (360: döndürme kapalı).";
inline constexpr const char* SearchStepMessage = "Arama adımı 0 (temas adayları) veya 0,01..1000 mm olmalıdır.";
inline constexpr const char* TimeLimitMessage = "Süre 1..3600 saniye olmalıdır.";
inline constexpr const char* FlattenToleranceMessage =
    "Eğri toleransı 0 (otomatik hassas) veya 0,005..0,25 mm olmalıdır.";

// Message of a cancelled engine run.
inline constexpr const char* NestCancelledMessage = "Nesting iptal edildi.";

// -------------------- Placement pass and audit (nesting/uNestCommon.h).
// Messages of the empty-part refusal and of the audit.
inline constexpr const char* EmptyPartMessage = "Boş parça yerleştirilemez.";
inline constexpr const char* SheetCountMessage = "Sonuç levha sayısı geçersiz.";
inline constexpr const char* TotalCountMessage = "Sonuç parça sayısı geçersiz.";
inline constexpr const char* SheetIndexMessage = "Sonuç levha indeksi geçersiz.";
inline constexpr const char* PartIndexMessage = "Sonuç parça indeksi geçersiz.";
inline constexpr const char* PlacedTwiceMessage = "Parça iki kez yerleştirilmiş.";
inline constexpr const char* BorderMessage = "Parça levha sınırını aşıyor.";
inline constexpr const char* OverlapMessage = "Sonuçta çakışma veya yetersiz parça aralığı var.";
inline constexpr const char* EmptySheetMessage = "Sonuçta boş levha var.";
inline constexpr const char* UnplacedIndexMessage = "Yerleşmeyen parça indeksi geçersiz.";
inline constexpr const char* DuplicatePartMessage = "Sonuçta yinelenen parça var.";
inline constexpr const char* MissingPartMessage = "Sonuçta eksik parça var.";

// -------------------- Contact candidates (nesting/uNestContacts.h).
// Caption of the candidate tolerance in its finiteness message.
inline constexpr const char* CandidateToleranceCaption = "NFP aday toleransı";
inline constexpr const char* CandidateToleranceMessage = "NFP aday toleransı pozitif olmalıdır.";

// -------------------- Job files (nesting/uNestJobFile.h).
// Caption of ContourTolerance in its finiteness message.
inline constexpr const char* ContourToleranceCaption = "Poligonlaştırma toleransı";

// Reader messages.
inline constexpr const char* InvalidPropertyValueMessage = "Invalid property value";
inline constexpr const char* StreamReadErrorMessage = "Stream read error";
inline constexpr const char* StreamWriteErrorMessage = "Stream write error";
inline constexpr const char* InvalidJobHeaderMessage = "Invalid diagnostic job header";
inline constexpr const char* InvalidJobCountMessage = "Invalid diagnostic job count";
inline constexpr const char* JobTooLargeMessage = "Diagnostic job too large";
// A job file that cannot be opened or created: the path, then the operating system's reason.
inline constexpr const char* CannotOpenFileFormat = "Cannot open file \"%s\". ";
inline constexpr const char* CannotCreateFileFormat = "Cannot create file \"%s\". ";
inline constexpr const char* InvalidContourToleranceMessage = "Invalid diagnostic contour tolerance";

}  // namespace tess
