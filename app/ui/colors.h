#pragma once

#include <QColor>

// The fixed colours that carry meaning; screens and the kit take them from here, never inline.
namespace colors {

inline constexpr QRgb brand = 0xFF178873;
inline constexpr QRgb darkBrand = 0xFF0F5E4F;
inline constexpr QRgb danger = 0xFFC8372D;
inline constexpr QRgb success = 0xFF15803D;
inline constexpr QRgb warning = 0xFFB45309;
inline constexpr QRgb ink = 0xFF0E1F1B;
inline constexpr QRgb muted = 0xFF56685F;
inline constexpr QRgb faint = 0xFF8D9B97;
inline constexpr QRgb softGrey = 0xFFEEF2F1;
inline constexpr QRgb line = 0xFFE2E8E6;
inline constexpr QRgb outline = 0xFFC9D3D0;
inline constexpr QRgb page = 0xFFF4F6F6;
inline constexpr QRgb brandSoft = 0xFFE6F4F1;
inline constexpr QRgb white = 0xFFFFFFFF;
inline constexpr QRgb footerShadow = 0x14001A14;

// White at the given opacity, for text and icons on dark or filled backgrounds.
inline QColor whiteAt(qreal opacity)
{
    QColor c(Qt::white);
    c.setAlphaF(float(opacity));
    return c;
}

} // namespace colors
