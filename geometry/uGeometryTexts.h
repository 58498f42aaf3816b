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

}  // namespace tess
