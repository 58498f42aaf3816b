// The texts the user sees from the DXF reader when a drawing is larger than the work one drawing may
// take. Each follows the description of the entity that crossed the limit ("INSERT (katman K, blok
// A, 0, 0)") and a colon.
#pragma once

namespace tess {

// Copies of blocks, entities and their points after every block is expanded (platform/dxfdocument.cpp).
inline constexpr const char* DxfExpansionBudgetFormat =
    "bloklar açılırken çizim %s birimlik açılım sınırını aşıyor (her blok kopyası, her nesne ve her köşe ya "
    "da kontrol noktası bir birim); çizim okunamaz. Blok dizilerini (INSERT satır ve sütunları) küçültün.";
// Points of the flattened curves of one drawing (platform/dxfgeometry.cpp).
inline constexpr const char* DxfPointBudgetFormat =
    "eğriler düzleştirilirken çizim %s noktalık sınırı aşıyor; çizim okunamaz. Daha büyük bir düzleştirme "
    "toleransı verin ya da eğrileri daha az ayrıntıyla çizin.";
// Where an entity reaches, checked when it is read (platform/dxfdocument.cpp).
inline constexpr const char* DxfRangeMessage = "koordinat ±1.000.000 mm sınırının dışında.";

}  // namespace tess
