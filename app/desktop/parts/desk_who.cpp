/*
 * Builds a row that starts with a connection chip. When a non-empty name is given, a column
 * follows with that name and, if it is also non-empty, the place beneath it in small muted text.
 */
#include "desk_who.h"

#include "ui/colors.h"
#include "ui/status_chip.h"
#include "ui/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

DeskWho::DeskWho(
    std::optional<QString> name, std::optional<QString> place, bool offline, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *chip = offline ? new StatusChip(QStringLiteral("اینترنت قطع است"), Tone::danger, this)
                         : new StatusChip(QStringLiteral("وصل به سرور"), Tone::success, this);
    chip->setObjectName(QStringLiteral("till-connection"));
    row->addWidget(chip, 0, Qt::AlignVCenter);

    // Without a name, the place is not shown either, even when one is given.
    if (!name || name->isEmpty())
        return;
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *who = textLabel(*name, TextStyle::strongBody, std::nullopt, this);
    who->setObjectName(QStringLiteral("who-name"));
    // Word wrap is turned off so a long name stays on one line beside the chip.
    who->setWordWrap(false);
    texts->addWidget(who);
    if (place && !place->isEmpty()) {
        auto *where = textLabel(*place, TextStyle::small, QColor::fromRgb(colors::muted), this);
        where->setObjectName(QStringLiteral("who-place"));
        where->setWordWrap(false);
        texts->addWidget(where);
    }
    row->addLayout(texts);
}
