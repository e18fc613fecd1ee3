#include "amount_display.h"

#include "ui/colors.h"
#include "ui/fit_line.h"
#include "ui/spinner.h"
#include "ui/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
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
    QLabel *note = nullptr;
    if (!content.note.isEmpty()) {
        note = textLabel(content.note, TextStyle::small, colors::whiteAt(0.75), this);
        note->setObjectName(QStringLiteral("amount-note"));
        note->setWordWrap(false);
        top->addWidget(note, 0, Qt::AlignTrailing);
    }
    if (content.working) {
        auto *saying = textLabel(workingText, TextStyle::small, colors::whiteAt(0.75), this);
        saying->setObjectName(workingTextKey);
        saying->setWordWrap(false);
        // Kept in its place while hidden, so that the line does not move when it speaks.
        QSizePolicy keep = saying->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        saying->setSizePolicy(keep);
        saying->hide();
        top->addWidget(saying, 0, Qt::AlignTrailing);
        QTimer::singleShot(workingTextDelayMs, saying, [saying, note] {
            if (note)
                note->hide();
            saying->show();
        });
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
    if (!content.working) {
        column->addWidget(amount);
        return;
    }
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(amount, 1);
    auto *spinner = new Spinner(QColor(Qt::white), 28, this);
    spinner->setObjectName(workingKey);
    row->addWidget(spinner, 0, Qt::AlignVCenter);
    column->addLayout(row);
}

void AmountDisplay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath block;
    block.addRoundedRect(QRectF(rect()), 16, 16);
    painter.fillPath(block, QColor::fromRgb(colors::ink));
}
