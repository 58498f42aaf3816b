/*
 * Turns host type codes and selected shapes into display text for messages and reports, falling
 * back to the numeric code or the position in the selection where no name exists.
 */
#include "corel/uCorelModels.h"

#include "corel/uCorelTexts.h"
#include "support/uText.h"

namespace tess {

std::string ShapeTypeName(int ShapeType) {
    switch (ShapeType) {
        case ShapeTypeRectangle: return RectangleTypeName;
        case ShapeTypeEllipse: return EllipseTypeName;
        case ShapeTypeCurve: return CurveTypeName;
        case ShapeTypePolygon: return PolygonTypeName;
        case ShapeTypeBitmap: return BitmapTypeName;
        case ShapeTypeText: return TextTypeName;
        case ShapeTypeGroup: return GroupTypeName;
        default: return FormatText(OtherTypeNameFormat, ShapeType);
    }
}

std::string ShapeReportName(const std::string& Name, const std::string& LayerName, int Position) {
    // A given name is quoted, and the layer is appended only when its name is not empty.
    std::string Text = Name.empty() ? FormatText(UnnamedShapeFormat, Position) : "\"" + Name + "\"";
    if (!LayerName.empty()) Text += FormatText(ShapeLayerFormat, LayerName.c_str());
    return Text;
}

}  // namespace tess
