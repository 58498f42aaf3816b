// The texts the user sees from the DXF reader, in Turkish: why a drawing cannot be read, what an entity
// holds that cannot be drawn, and the limits of the work one drawing may take. The limits follow the
// description of the entity that crossed them ("INSERT (katman K, blok A, 0, 0)") and a colon.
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


// -------------------- Reading a DXF (platform/dxfdocument.cpp); the file's path comes last.
inline constexpr const char* DxfOpenFailedFormat = "DXF dosyası açılamadı: %s";
inline constexpr const char* DxfTooLargeFormat = "DXF dosyası okunamayacak kadar büyük: %s";
inline constexpr const char* DxfReadFailedFormat = "DXF dosyası okunamadı: %s";
inline constexpr const char* DxfBinaryFormat = "İkili (binary) DXF okunamaz; çizimi ASCII DXF olarak kaydedin: %s";
inline constexpr const char* DxfUnreadableFormat = "DXF okunamadı: %s";
inline constexpr const char* DxfUnreadableBecauseFormat = "DXF okunamadı (%s): %s";  // the reader's reason
inline constexpr const char* DxfGroupCodeExpectedFormat = "DXF okunamadı: %ld. satırda grup kodu bekleniyordu: %s";
inline constexpr const char* DxfCutShortFormat = "DXF okunamadı: dosya %ld. satırda yarım kalmış: %s";
inline constexpr const char* DxfNoSectionFormat = "DXF okunamadı: dosya bir DXF bölümüyle başlamıyor: %s";
inline constexpr const char* DxfEmptyFormat = "DXF okunamadı: dosya boş: %s";
inline constexpr const char* DxfNoEntitiesFormat = "DXF okunamadı: ENTITIES bölümü yok: %s";
inline constexpr const char* DxfNoEofFormat = "DXF okunamadı: dosya yarım (EOF yok): %s";
inline constexpr const char* DxfVersionFormat =
    "DXF sürümü desteklenmiyor (%s); R12 ile 2018 arasındaki bir sürümle kaydedin: %s";
inline constexpr const char* DxfUnitFormat = "Çizim birimi desteklenmiyor ($INSUNITS = %d); inç, feet, mm, cm ya da m olarak kaydedin.";

// Where an entity lies, after its type: its layer (and block) and its position.
inline constexpr const char* DxfLayerPlaceFormat = " (katman %s, %s, %s)";
inline constexpr const char* DxfLayerBlockPlaceFormat = " (katman %s, blok %s, %s, %s)";
inline constexpr const char* DxfEntityWord = "nesne";  // an entity without a type name

// Names of the drawing units for the summary.
inline constexpr const char* DxfInchName = "inç";
inline constexpr const char* DxfFeetName = "feet";
inline constexpr const char* DxfNoUnitName = "birimsiz";

// An insert, described ("INSERT (katman K, blok A, 0, 0)"), then what is wrong with it.
inline constexpr const char* DxfBlockMissingFormat = "%s: blok bulunamadı: %s.";
inline constexpr const char* DxfBlockRecursiveFormat = "%s: blok %s kendini içeriyor.";
inline constexpr const char* DxfInsertScaleFormat = "%s: ölçek sıfır ya da sonlu değil.";
inline constexpr const char* DxfInsertArrayFormat = "%s: dizi çok büyük.";

// Entity values that cannot be drawn; each follows the entity's description and a colon.
inline constexpr const char* DxfSplineFitOnlyText = "yalnız uydurma noktalarıyla verilmiş eğri okunamaz; kontrol noktalarıyla kaydedin.";
inline constexpr const char* DxfSplineNoControlText = "kontrol noktası yok.";
inline constexpr const char* DxfCoordinateText = "koordinat sonlu ve makul bir sayı değil.";
inline constexpr const char* DxfRadiusText = "yarıçap pozitif olmalıdır.";
inline constexpr const char* DxfAngleText = "açı sonlu bir sayı değil.";
inline constexpr const char* DxfMajorAxisText = "elipsin büyük ekseni sıfır.";
inline constexpr const char* DxfAxisRatioText = "elipsin eksen oranı 0 ile 1 arasında olmalıdır.";
inline constexpr const char* DxfNoVerticesText = "köşesi yok.";
inline constexpr const char* DxfBulgeText = "yay değeri (bulge) geçersiz.";
inline constexpr const char* DxfTextHeightText = "yazı yüksekliği geçersiz.";
inline constexpr const char* DxfDegreeText = "derece 1..25 olmalıdır.";
inline constexpr const char* DxfFewControlPointsText = "kontrol noktası dereceden az.";
inline constexpr const char* DxfKnotCountText = "düğüm sayısı kontrol noktası sayısı + derece + 1 olmalıdır.";
inline constexpr const char* DxfKnotOrderText = "düğümler artan sırada değil.";
inline constexpr const char* DxfKnotSpanText = "düğüm aralığı boş.";
inline constexpr const char* DxfWeightsText = "ağırlıklar pozitif olmalıdır.";

// Keys of the summary's entities that are not drawn flat: after the entity type.
inline constexpr const char* DxfTiltedSuffix = " (eğik düzlemde)";
inline constexpr const char* DxfThreeDSuffix = " (3B";      // closed by ")" or by DxfMeshSuffix
inline constexpr const char* DxfMeshSuffix = " ağ)";
inline constexpr const char* DxfPolyfaceKey = "POLYLINE (çok yüzlü ağ)";

}  // namespace tess
