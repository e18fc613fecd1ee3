/*
 * Builds a BigAmount as a two-run FitLine with a 6-pixel gap: the amount in the chosen style, then
 * the unit in body text.
 */
#include "big_amount.h"

#include "colors.h"

namespace {

QList<FitLine::Run> runs(
    const QString &amount, const QString &unit, const QColor &colour, TextStyle style)
{
    // On white text the unit fades to 70% white; on any other colour it takes the muted colour.
    const QColor unitColour
        = colour == QColor(Qt::white) ? colors::whiteAt(0.7) : QColor::fromRgb(colors::muted);
    return {{amount, textFont(style), colour}, {unit, textFont(TextStyle::body), unitColour}};
}

} // namespace

BigAmount::BigAmount(const QString &amount, const QString &unit, const QColor &colour,
    TextStyle style, QWidget *parent)
    : FitLine(runs(amount, unit, colour, style), 6, Anchor::start, parent)
{
}
