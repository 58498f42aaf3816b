// Internal helpers shared by the placement pass, the audit and the driver: the one position
// tolerance, a stopwatch, region moves and the audit's messages.
#pragma once

#include <chrono>

#include "geometry/uNestTypes.h"
#include "geometry/uPolygon.h"
#include "geometry/uPolygonValidation.h"

namespace tess {

// Slack of every position, score and border comparison of the pass and the audit (mm).
inline constexpr double PositionTolerance = GeometryEpsilon;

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

class TStopwatch {
public:
    TStopwatch() : FStart(std::chrono::steady_clock::now()) {}
    double Elapsed() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
    }

private:
    std::chrono::steady_clock::time_point FStart;
};

inline TPolygonRegion TranslateRegion(const TPolygonRegion& Region, const TPointD& Shift) {
    TPolygonRegion Result = Region;
    for (auto& C : Result.Contours)
        for (auto& P : C.Polygon.Points) {
            P.X += Shift.X;
            P.Y += Shift.Y;
        }
    return Result;
}

inline TPolygonRegion RebuildRegion(const TPolygonRegion& Region) { return BuildRegion(RegionToPolygons(Region)); }

}  // namespace tess
