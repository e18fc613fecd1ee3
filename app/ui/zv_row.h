#pragma once

#include "tappable.h"

class IconTile;
class StatusChip;

// A list row: the leading tile, the title over an optional subtitle, an optional trailing text
// over a chip, and a chevron towards the end side. The whole row is the tap target.
class ZvRow : public Tappable
{
    Q_OBJECT
public:
    struct Options
    {
        QString subtitle;
        QString trailing;
        StatusChip *chip = nullptr;
        std::function<void()> onTap;
        bool chevron = false;
    };

    ZvRow(IconTile *leading, const QString &title, Options options, QWidget *parent = nullptr);

    QSize sizeHint() const override;
};
