#include "amount_display.h"

#include "ui/colors.h"
#include "ui/fit_line.h"
#include "ui/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

AmountDisplay::AmountDisplay(const Content &content, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 14, 18, 14);
    column->setSpacing(4);

    auto *top = new QHBoxLayout;
    auto *label = textLabel(content.label, TextStyle::label, colors::whiteAt(0.75), this);
    label->setObjectName(QStringLiteral("amount-label"));
    top->addWidget(label, 1);
    if (!content.note.isEmpty()) {
        auto *note = textLabel(content.note, TextStyle::small, colors::whiteAt(0.75), this);
        note->setObjectName(QStringLiteral("amount-note"));
        note->setWordWrap(false);
        top->addWidget(note, 0, Qt::AlignTrailing);
    }
    column->addLayout(top);

    if (!content.message.isEmpty()) {
        auto *message = textLabel(content.message, TextStyle::title, QColor(Qt::white), this);
        message->setObjectName(QStringLiteral("amount-message"));
        message->setFont(textFont(28, 700));
        column->addWidget(message);
        return;
    }
    QList<FitLine::Run> runs
        = {{content.amount.value_or(QStringLiteral("—")), textFont(40, 800), QColor(Qt::white)}};
    if (content.unit && !content.unit->isEmpty())
        runs.append({*content.unit, textFont(16, 400), colors::whiteAt(0.7)});
    auto *amount = new FitLine(runs, 8, FitLine::Anchor::start, this);
    amount->setObjectName(
        content.amountKey.isEmpty() ? QStringLiteral("amount-text") : content.amountKey);
    column->addWidget(amount);
}

void AmountDisplay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath block;
    block.addRoundedRect(QRectF(rect()), 16, 16);
    painter.fillPath(block, QColor::fromRgb(colors::ink));
}
