// The texts the user sees from SVG reading and the built-in host's saving: why a drawing cannot be
// read or saved, in Turkish. Each begins with "SVG: ".
#pragma once

namespace tess {

// -------------------- Opening a drawing (platform/svgreader.cpp); each names the file.
inline constexpr const char* SvgIsFolderFormat = "SVG: \"%s\" bir klasör; bir SVG dosyası verin.";
inline constexpr const char* SvgNotRegularFormat = "SVG: \"%s\" normal bir dosya değil; bir SVG dosyası verin.";
inline constexpr const char* SvgNotFoundFormat = "SVG: \"%s\" bulunamadı.";
inline constexpr const char* SvgOpenFailedFormat = "SVG: \"%s\" açılamadı.";
inline constexpr const char* SvgReadFailedFormat = "SVG: \"%s\" okunamadı.";
// The limits of one drawing.
inline constexpr const char* SvgFileTooLargeFormat = "SVG: dosya %zu bayttan büyük.";
inline constexpr const char* SvgTooManyElementsFormat = "SVG: %zu öğeden fazla.";
inline constexpr const char* SvgTooDeepFormat = "SVG: öğeler %d düzeyden derin iç içe.";
inline constexpr const char* SvgTooManyNodesFormat = "SVG: çizimde %zu eğri düğümünden fazlası var.";
inline constexpr const char* SvgPageTooLargeMessage = "SVG: sayfa desteklenen aralıktan büyük.";
inline constexpr const char* SvgCoordinateRangeFormat = "SVG: bir koordinat desteklenen ±%lld mm aralığının dışında.";
inline constexpr const char* SvgTransformRangeMessage = "SVG: bir dönüşüm desteklenen aralığın dışında.";
// The document itself: pugixml's description and the byte offset of an XML error.
inline constexpr const char* SvgXmlErrorFormat = "SVG: XML okunamadı (%s, konum %td).";
inline constexpr const char* SvgRootMessage = "SVG: belgenin kök öğesi <svg> değil.";
inline constexpr const char* SvgSizeMessage = "SVG: genişlik ve yükseklik pozitif olmalıdır.";
inline constexpr const char* SvgViewBoxSizeMessage = "SVG: viewBox genişliği ve yüksekliği pozitif olmalıdır.";
inline constexpr const char* SvgPageSizeFormat = "SVG: %s genişliği ve yüksekliği pozitif olmalıdır.";  // the attribute
// An element, described: where its source text lies, its transform.
inline constexpr const char* SvgElementSpanFormat = "SVG: %s: öğenin dosyadaki yeri bulunamadı.";
inline constexpr const char* SvgElementTransformFormat = "SVG: %s: dönüşüm aralık dışında.";
inline constexpr const char* SvgPointsWhereFormat = "%s noktaları (points)";

// -------------------- Attribute values that do not read (platform/svgshared.h): "SVG: where: what"
// and the text near the fault, or the end of the text.
inline constexpr const char* SvgScanFailFormat = "SVG: %s: %s (\"%s\" yakınında).";
inline constexpr const char* SvgScanFailAtEndFormat = "SVG: %s: %s (metnin sonunda).";
inline constexpr const char* ScanNumberExpected = "sayı bekleniyordu";
inline constexpr const char* ScanNumberRange = "sayı aralık dışında";
inline constexpr const char* ScanArcFlagExpected = "yay bayrağı (0 ya da 1) bekleniyordu";
inline constexpr const char* ScanUnknownUnitFormat = "bilinmeyen birim \"%s\"";
inline constexpr const char* ScanTransformExpected = "dönüşüm işlevi bekleniyordu";
inline constexpr const char* ScanTooManyArguments = "dönüşümde fazla argüman";
inline constexpr const char* ScanUnknownTransformFormat = "bilinmeyen dönüşüm: %s, %zu argüman";
inline constexpr const char* ScanTransformRange = "dönüşüm aralık dışında";
inline constexpr const char* ScanFourNumbersExpected = "dört sayı bekleniyordu";
inline constexpr const char* ScanTwoNumbersExpected = "iki sayı bekleniyordu";
inline constexpr const char* ScanOddCoordinates = "tek sayıda koordinat";
inline constexpr const char* ScanCommandExpected = "komut bekleniyordu";
inline constexpr const char* ScanUnknownCommandFormat = "bilinmeyen yol komutu '%c'";
inline constexpr const char* ScanTextAfterLength = "uzunluktan sonra beklenmeyen metin";
inline constexpr const char* ScanCloseParenExpected = "')' bekleniyordu";
inline constexpr const char* ScanMoveToFirst = "yol verisi bir moveto (M) komutuyla başlamalıdır";

// -------------------- Saving beside the original (platform/drawhoststate.cpp).
// The original's path, its stem and the last numbered name tried.
inline constexpr const char* SvgNoSaveNameFormat = "SVG: \"%s\" için boş bir kayıt adı bulunamadı (%s.nested-%d.svg dahil hepsi var).";
inline constexpr const char* SvgOverwriteOriginalMessage = "SVG: çizim, açıldığı dosyanın üzerine yazılmaz.";

}  // namespace tess
