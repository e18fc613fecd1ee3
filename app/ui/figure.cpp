/*
 * Stacks a small caption over a one-run FitLine value with no spacing; alignEnd moves both to the
 * trailing side, and onDark turns both white.
 */
#include "figure.h"

#include "colors.h"
#include "fit_line.h"
#include "text.h"

#include <QLabel>
#include <QVBoxLayout>

Figure::Figure(const QString &caption, const QString &value, const QColor &colour, bool alignEnd,
    bool onDark, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // On dark the caption is 70% white; otherwise nullopt leaves textLabel's own colour.
    m_caption = textLabel(caption, TextStyle::small,
        onDark ? std::optional(colors::whiteAt(0.7)) : std::nullopt, this);
    m_caption->setObjectName(QStringLiteral("figure-caption"));
    m_caption->setAlignment((alignEnd ? Qt::AlignTrailing : Qt::AlignLeading) | Qt::AlignVCenter);
    column->addWidget(m_caption);
    m_value
        = new FitLine({{value, textFont(TextStyle::subtitle), onDark ? QColor(Qt::white) : colour}},
            0, alignEnd ? FitLine::Anchor::end : FitLine::Anchor::start, this);
    m_value->setObjectName(QStringLiteral("figure-value"));
    column->addWidget(m_value);
}
