/*
 * Maps each text style to a pixel size, weight, line height and default colour. Fonts, colours and
 * labels are built from that map, so a change to textSpec reaches every label made here.
 */
#include "text.h"

#include "colors.h"

#include <QLabel>

TextSpec textSpec(TextStyle style)
{
    // Weights are on the 100–900 scale: 400 regular, 700 bold, 800 extra bold.
    switch (style) {
    case TextStyle::heading:
        return {28, 800, 40, colors::ink};
    case TextStyle::title:
        return {20, 700, 30, colors::ink};
    case TextStyle::subtitle:
        return {16, 700, 24, colors::ink};
    case TextStyle::strongBody:
        return {14, 700, 22, colors::ink};
    case TextStyle::body:
        return {14, 400, 22, colors::ink};
    case TextStyle::small:
        return {12, 400, 18, colors::faint};
    case TextStyle::label:
        return {13, 700, 20, colors::muted};
    case TextStyle::caption:
        return {11, 400, 16, colors::faint};
    case TextStyle::amount:
        return {26, 800, 36, colors::ink};
    }
    // Reached only by a value outside the enum, which falls back to body.
    return {14, 400, 22, colors::ink};
}

QFont textFont(int pixelSize, int weight)
{
    QFont font(QStringLiteral("Vazirmatn"));
    font.setPixelSize(pixelSize);
    // The number casts straight to QFont::Weight, where 700 is Bold and 800 ExtraBold.
    font.setWeight(QFont::Weight(weight));
    return font;
}

QFont textFont(TextStyle style)
{
    const TextSpec metrics = textSpec(style);
    return textFont(metrics.size, metrics.weight);
}

void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    // Both roles are set: labels draw with WindowText, editable fields with Text.
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

void applyText(QWidget *widget, TextStyle style, std::optional<QColor> colour)
{
    widget->setFont(textFont(style));
    setTextColour(widget, colour.value_or(QColor::fromRgb(textSpec(style).colour)));
}

QLabel *textLabel(
    const QString &text, TextStyle style, std::optional<QColor> colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Plain text, so markup characters in the data are shown as they are.
    label->setTextFormat(Qt::PlainText);
    applyText(label, style, colour);
    return label;
}
