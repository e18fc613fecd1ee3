/*
 * Builds a tight column of elided labels: the title in the title or subtitle style chosen by
 * `large`, then a small subtitle only when one is given.
 */
#include "bar_title.h"

#include "elided_label.h"
#include "text.h"

#include <QVBoxLayout>

BarTitle::BarTitle(const QString &title, const QString &subtitle, bool large, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_title = new ElidedLabel(title, this);
    m_title->setObjectName(QStringLiteral("bar-title"));
    applyText(m_title, large ? TextStyle::title : TextStyle::subtitle);
    column->addWidget(m_title);
    // With an empty subtitle m_subtitle stays null, which is what subtitleLabel() then returns.
    if (!subtitle.isEmpty()) {
        m_subtitle = new ElidedLabel(subtitle, this);
        m_subtitle->setObjectName(QStringLiteral("bar-subtitle"));
        applyText(m_subtitle, TextStyle::small);
        column->addWidget(m_subtitle);
    }
}
