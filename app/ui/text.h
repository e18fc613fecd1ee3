#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

class QLabel;
class QWidget;

// The steps of the text scale: size / weight / line height and the colour a step defaults to.
enum class TextStyle { heading, title, subtitle, strongBody, body, small, label, caption, amount };

struct TextSpec
{
    int size;
    int weight;
    int lineHeight;
    QRgb colour;
};

TextSpec textSpec(TextStyle style);
QFont textFont(TextStyle style);
QFont textFont(int pixelSize, int weight);

// Gives a widget the step's font and a text colour (the step's own unless one is given).
void applyText(QWidget *widget, TextStyle style, std::optional<QColor> colour = std::nullopt);
void setTextColour(QWidget *widget, const QColor &colour);

// A wrapping label in the given step.
QLabel *textLabel(const QString &text, TextStyle style, std::optional<QColor> colour = std::nullopt,
    QWidget *parent = nullptr);
