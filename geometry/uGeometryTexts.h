// The texts the user sees from the geometry layer: captions and messages of its failures. The
// clipping engine's messages are in English, as the engine's own diagnostics; the rest are Turkish.
#pragma once

namespace tess::Clipper2 {

// -------------------- Clipping engine (geometry/uClipper2.h): messages of EClipper2Error.
inline constexpr const char* PrecisionErrorMessage = "Precision exceeds the permitted range";
inline constexpr const char* RangeErrorMessage = "Values exceed permitted range";
inline constexpr const char* ClippingErrorMessage = "Clipping operation failed";

}  // namespace tess::Clipper2

namespace tess {

// -------------------- Region operations (geometry/uPolygonOperations.h).
inline constexpr const char* OffsetCaption = "Offset";
inline constexpr const char* OffsetArcToleranceCaption = "Offset yay toleransı";
inline constexpr const char* OffsetRangeMessage = "Offset desteklenen aralığın dışında.";
inline constexpr const char* OffsetArcToleranceMessage = "Offset yay toleransı pozitif olmalıdır.";
// Outlines too many and too long, one beside the other, to be made one region in reasonable time: the
// contours, their points, the work and its limit.
inline constexpr const char* RegionWorkFormat =
    "Şekil tek bir bölge olarak okunamayacak kadar karmaşık: %d kontur, %zu köşe yan yana (%zu birim iş; "
    "sınır %zu). Şekli parçalarına ayırın ya da grubu çözün.";

// -------------------- Region simplification (geometry/uRegionSimplify.h).
inline constexpr const char* SimplifyToleranceCaption = "Sadeleştirme toleransı";
inline constexpr const char* SimplifyToleranceMessage = "Sadeleştirme toleransı pozitif olmalıdır.";

// -------------------- Numeric guards (geometry/uGeometryTypes.h).
// EnsureFinite: the caption, then this.
inline constexpr const char* NotFiniteSuffix = ": sonlu bir sayı gerekiyor.";
inline constexpr const char* CoordinateRangeMessage = "Koordinat desteklenen ±1.000.000 mm aralığı dışında.";
// Caption of a rotation angle (geometry/uPolygon.h).
inline constexpr const char* AngleCaption = "Açı";

// -------------------- Contour validation (geometry/uPolygonValidation.h).
inline constexpr const char* OpenContourMessage = "Açık eğri kapalı bir parça olarak kullanılamaz.";
inline constexpr const char* TooFewVerticesMessage = "Kontur en az üç köşe içermelidir.";
inline constexpr const char* ZeroLengthEdgeFormat = "Sıfır uzunluklu kenar: %d.";  // the edge's index
inline constexpr const char* FoldedEdgeMessage = "Konturda geriye katlanan kenar var.";
inline constexpr const char* SelfContactFormat = "Kontur kendiyle kesişiyor veya temas ediyor: kenar %d / %d.";
inline constexpr const char* ZeroAreaMessage = "Konturun alanı sıfır veya sayısal toleransın altında.";
inline constexpr const char* ContoursContactFormat = "Konturlar kesişiyor veya temas ediyor: %d / %d.";
inline constexpr const char* CyclicTopologyMessage = "Döngüsel kontur topolojisi.";

// -------------------- Bézier flattening (geometry/uBezierFlatten.h).
inline constexpr const char* FlattenVertexLimitMessage = "Poligonlaştırma köşe sınırı aşıldı; toleransı artırın.";
inline constexpr const char* FlattenDepthLimitMessage = "İstenen Bézier toleransı derinlik sınırında sağlanamadı.";
inline constexpr const char* BezierToleranceCaption = "Poligonlaştırma toleransı";
inline constexpr const char* BezierToleranceMessage = "Poligonlaştırma toleransı pozitif olmalıdır.";
inline constexpr const char* EmptyCurveMessage = "Eğri boş.";
inline constexpr const char* CurveNotJoinedMessage = "Eğri açık veya segmentler birbirine bağlı değil.";

// -------------------- Collision (geometry/uPolygonCollision.h).
inline constexpr const char* CollisionTreeDepthMessage = "Çarpışma ağacı beklenenden derin.";
inline constexpr const char* CollisionClearanceCaption = "Parça aralığı";
inline constexpr const char* CollisionClearanceRangeMessage = "Parça aralığı 0..1.000.000 mm aralığında olmalıdır.";

// -------------------- Linework of loose pieces (geometry/uLinework.h).
inline constexpr const char* GeosStartFailedMessage = "GEOS başlatılamadı.";
inline constexpr const char* PolygonizeFailedMessage = "Çizgiler bölgelere ayrılamadı (GEOS).";
inline constexpr const char* LineworkJoinToleranceMessage = "Birleştirme toleransı 0 ile 1 mm arasında olmalıdır.";
inline constexpr const char* DefectSizeMessage = "Kusur boyu sıfır ya da pozitif olmalıdır.";

}  // namespace tess
