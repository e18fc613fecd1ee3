#pragma once

#include <QFont>
#include <QPalette>
#include <QString>

class QApplication;

// The application theme: the Vazirmatn font, a light palette from the colour table, and one
// stylesheet for the stock widgets (inputs, buttons, menus, scroll bars). Kit elements paint
// themselves from the same colours.
struct Theme
{
    QFont font;
    QPalette palette;
    QString styleSheet;
};

// Registers the Vazirmatn faces from the resources; true when all of them loaded.
bool loadFonts();

Theme zvTheme();

// Loads the fonts and applies the theme to the whole application.
void applyTheme(QApplication &application);

// Button looks of the stylesheet, set as the "zvButton" property of a QPushButton.
namespace buttonLook {
inline constexpr auto filled = "filled";
inline constexpr auto outlined = "outlined";
inline constexpr auto text = "text";
} // namespace buttonLook

// Re-applies the stylesheet after a property that it selects on has changed.
void repolish(class QWidget *widget);
