/*
 * Builds the Turkish display texts for shapes from a type code, or from a name, layer and
 * position, using no state and no host calls.
 */
#include "corel/uCorelModels.h"

#include "support/uText.h"

namespace tess {

std::string ShapeTypeName(int ShapeType) {
    switch (ShapeType) {
        case ShapeTypeRectangle: return "Dikdörtgen";
        case ShapeTypeEllipse: return "Elips";
        case ShapeTypeCurve: return "Eğri";
        case ShapeTypePolygon: return "Çokgen";
        case ShapeTypeBitmap: return "Bitmap";
        case ShapeTypeText: return "Metin";
        case ShapeTypeGroup: return "Grup";
        default: return "Diğer (" + std::to_string(ShapeType) + ")";
    }
}

std::string ShapeReportName(const std::string& Name, const std::string& LayerName, int Position) {
    // Only a real name is quoted: A on layer K1 gives "A" (katman K1), and an empty layer drops
    // the bracket.
    std::string Text = Name.empty() ? FormatText(UnnamedShapeFormat, Position) : "\"" + Name + "\"";
    if (!LayerName.empty()) Text += " (katman " + LayerName + ")";
    return Text;
}

}  // namespace tess
