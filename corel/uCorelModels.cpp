#include "corel/uCorelModels.h"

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

}  // namespace tess
