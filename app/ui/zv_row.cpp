/*
 * Builds a tappable list row from its options: a leading tile, an elided title over an optional
 * subtitle, an optional trailing text over an optional chip, and a chevron that follows the layout
 * direction. The tap callback goes to Tappable.
 */
#include "zv_row.h"

#include "colors.h"
#include "elided_label.h"
#include "icon_tile.h"
#include "icons.h"
#include "status_chip.h"
#include "text.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// Only onTap is moved out of options; the other fields are read afterwards, and they are still
// intact.
ZvRow::ZvRow(IconTile *leading, const QString &title, Options options, QWidget *parent)
    : Tappable(std::move(options.onTap), parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    row->addWidget(leading, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *titleLabel = new ElidedLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("row-title"));
    applyText(titleLabel, TextStyle::strongBody);
    texts->addWidget(titleLabel);
    if (!options.subtitle.isEmpty()) {
        auto *subtitle = new ElidedLabel(options.subtitle, this);
        subtitle->setObjectName(QStringLiteral("row-subtitle"));
        applyText(subtitle, TextStyle::small);
        texts->addWidget(subtitle);
    }
    // Stretch 1 gives the text column all the spare width. The trailing column and the chevron
    // keep their natural size, and a long title elides instead of pushing them out.
    row->addLayout(texts, 1);

    // The end column is made only when there is a trailing text or a chip to put in it.
    if (!options.trailing.isEmpty() || options.chip) {
        auto *end = new QVBoxLayout;
        end->setSpacing(4);
        if (!options.trailing.isEmpty()) {
            auto *trailing = textLabel(options.trailing, TextStyle::strongBody, std::nullopt, this);
            trailing->setObjectName(QStringLiteral("row-trailing"));
            // Kept on one line, so a long amount never wraps and grows the row's fixed height.
            trailing->setWordWrap(false);
            trailing->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
            end->addWidget(trailing, 0, Qt::AlignTrailing);
        }
        if (options.chip)
            end->addWidget(options.chip, 0, Qt::AlignTrailing);
        row->addLayout(end);
    }
    if (options.chevron) {
        auto *chevron = new QLabel(this);
        chevron->setObjectName(QStringLiteral("row-chevron"));
        // Forward points to the end side: left in a right-to-left layout.
        const bool rtl = QApplication::layoutDirection() == Qt::RightToLeft;
        chevron->setPixmap(
            icons::pixmap(rtl ? QStringLiteral("chevron_left") : QStringLiteral("chevron_right"),
                QColor::fromRgb(colors::faint), 20));
        row->addWidget(chevron, 0, Qt::AlignVCenter);
    }
    // Fixed vertically, so the row keeps its hinted height in a list while its width follows the
    // list.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize ZvRow::sizeHint() const
{
    // The height comes from the tallest column plus the 12 + 12 vertical margins.
    return layout()->sizeHint();
}
