/*
 * Lays out a Tappable as a 52-pixel icon tile centred above a wrapping small caption, muted, or in
 * the danger colour for the danger tone.
 */
#include "shortcut.h"

#include "colors.h"
#include "icon_tile.h"
#include "text.h"

#include <QLabel>
#include <QVBoxLayout>

Shortcut::Shortcut(const QString &icon, const QString &label, std::function<void()> onTap,
    Tone tone, bool filled, QWidget *parent)
    : Tappable(std::move(onTap), parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(6);
    column->addWidget(new IconTile(icon, tone, 52, filled, this), 0, Qt::AlignHCenter);
    auto *caption = textLabel(label, TextStyle::small,
        QColor::fromRgb(tone == Tone::danger ? colors::danger : colors::muted), this);
    caption->setObjectName(QStringLiteral("shortcut-label"));
    caption->setAlignment(Qt::AlignCenter);
    column->addWidget(caption);
    // Fixed vertically: the shortcut keeps its hinted height instead of sharing spare room in a
    // column.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}
