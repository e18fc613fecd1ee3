#pragma once

#include <QColor>
#include <QList>

// Colour tones chosen by meaning. Each carries a strong colour (text, icons, fills) and a soft
// tint of the same hue (backgrounds of chips, notices and unfilled tiles).
enum class Tone { brand, success, info, neutral, warning, danger };

struct ToneColors
{
    QColor strong;
    QColor soft;
};

ToneColors toneColors(Tone tone);
// "brand", "warning", …: the tone as the stylesheet selects it (property "zvTone").
const char *toneName(Tone tone);
const QList<Tone> &allTones();
inline QColor strongColor(Tone tone)
{
    return toneColors(tone).strong;
}
inline QColor softColor(Tone tone)
{
    return toneColors(tone).soft;
}
