/*
 * Maps each Tone to its pair of strong and soft colours and to the name the stylesheet selects on.
 * It also keeps one shared list of all six tones.
 */
#include "tone.h"

#include "colors.h"

ToneColors toneColors(Tone tone)
{
    switch (tone) {
    case Tone::brand:
        return {QColor::fromRgb(colors::brand), QColor::fromRgb(colors::brandSoft)};
    case Tone::success:
        return {QColor::fromRgb(colors::success), QColor::fromRgb(0xFFE3F4E8)};
    case Tone::info:
        return {QColor::fromRgb(0xFF1D5FB8), QColor::fromRgb(0xFFE5EEFA)};
    case Tone::neutral:
        return {QColor::fromRgb(colors::muted), QColor::fromRgb(colors::softGrey)};
    case Tone::warning:
        return {QColor::fromRgb(colors::warning), QColor::fromRgb(0xFFFDF0DF)};
    case Tone::danger:
        return {QColor::fromRgb(colors::danger), QColor::fromRgb(0xFFFBE8E6)};
    }
    // Reached only for a value outside the enum, such as one cast from an integer; it falls back
    // to the brand pair, as toneName falls back to "brand".
    return {QColor::fromRgb(colors::brand), QColor::fromRgb(colors::brandSoft)};
}

const char *toneName(Tone tone)
{
    switch (tone) {
    case Tone::brand:
        return "brand";
    case Tone::success:
        return "success";
    case Tone::info:
        return "info";
    case Tone::neutral:
        return "neutral";
    case Tone::warning:
        return "warning";
    case Tone::danger:
        return "danger";
    }
    return "brand";
}

const QList<Tone> &allTones()
{
    // Built once on the first call. The returned reference stays valid for the rest of the
    // program, and the order follows the enum's declaration.
    static const QList<Tone> all
        = {Tone::brand, Tone::success, Tone::info, Tone::neutral, Tone::warning, Tone::danger};
    return all;
}
