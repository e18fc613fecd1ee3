/*
 * Builds a 64-pixel header row whose text column takes all the spare width, so the action and
 * trailing widgets keep their natural sizes at the end side. paintEvent fills the bar white and
 * draws a one-pixel rule along its bottom edge.
 */
#include "desk_page_bar.h"

#include "ui/colors.h"
#include "ui/elided_label.h"
#include "ui/text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

DeskPageBar::DeskPageBar(const QString &title, const QString &subtitle,
    const QList<QWidget *> &actions, const QList<QWidget *> &trailing, QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(64);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 8, 20, 9);
    row->setSpacing(10);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *titleLabel = new ElidedLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("page-title"));
    titleLabel->setFont(textFont(20, 700));
    setTextColour(titleLabel, QColor::fromRgb(colors::ink));
    texts->addWidget(titleLabel);
    auto *subtitleLabel = new ElidedLabel(subtitle, this);
    subtitleLabel->setObjectName(QStringLiteral("page-subtitle"));
    subtitleLabel->setFont(textFont(12, 400));
    setTextColour(subtitleLabel, QColor::fromRgb(colors::muted));
    texts->addWidget(subtitleLabel);
    // Stretch 1 on the text column pushes the actions to the end side, and the elided labels
    // shorten a long title instead of widening the bar.
    row->addLayout(texts, 1);

    for (QWidget *action : actions)
        row->addWidget(action, 0, Qt::AlignVCenter);
    for (QWidget *element : trailing)
        row->addWidget(element, 0, Qt::AlignVCenter);
}

void DeskPageBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // The rule sits on the last pixel row, at y = height() - 1.
    painter.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgb(colors::line));
}
