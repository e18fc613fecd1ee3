/*
 * Draws a rounded dark panel with a label, a note and a large amount with its unit, or a message
 * in place of the amount. While a price is being worked out it also shows a spinner and, after a
 * delay, a working text. Every change goes through setContent. It ignores content equal to the
 * last, and otherwise sets each child's text, visibility and object name. The single-shot timer is
 * the only other actor: started when work begins, it swaps the note for the working text.
 */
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
    , m_label(textLabel(QString(), TextStyle::label, colors::whiteAt(0.75), this))
    , m_note(textLabel(QString(), TextStyle::small, colors::whiteAt(0.75), this))
    , m_saying(textLabel(workingText, TextStyle::small, colors::whiteAt(0.75), this))
    , m_message(textLabel(QString(), TextStyle::title, QColor(Qt::white), this))
    , m_amount(new FitLine({}, 8, FitLine::Anchor::start, this))
    , m_spinner(new Spinner(QColor(Qt::white), 28, this))
    , m_sayLater(new QTimer(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 14, 18, 14);
    column->setSpacing(4);

    auto *top = new QHBoxLayout;
    m_label->setObjectName(QStringLiteral("amount-label"));
    top->addWidget(m_label, 1);
    m_note->setWordWrap(false);
    top->addWidget(m_note, 0, Qt::AlignTrailing);
    m_saying->setObjectName(workingTextKey);
    m_saying->setWordWrap(false);
    top->addWidget(m_saying, 0, Qt::AlignTrailing);
    column->addLayout(top);

    m_message->setFont(textFont(28, 700));
    column->addWidget(m_message);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(m_amount, 1);
    m_spinner->setObjectName(workingKey);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    column->addLayout(row);

    m_sayLater->setSingleShot(true);
    m_sayLater->setInterval(workingTextDelayMs);
    connect(m_sayLater, &QTimer::timeout, this, [this] {
        m_note->hide();
        m_saying->show();
    });
    m_content.working = !content.working; // so that the first content is shown whole
    setContent(content);
}

void AmountDisplay::setContent(const Content &content)
{
    if (content == m_content)
        return;
    // True only on the change from not working to working, so staying busy does not restart the
    // timer.
    const bool startsWorking = content.working && !m_content.working;
    m_content = content;
    m_label->setText(content.label);
    m_note->setText(content.note);
    m_note->setObjectName(content.note.isEmpty() ? QString() : QStringLiteral("amount-note"));
    if (startsWorking || !content.working) {
        // While the price is worked out the line says so after a second, in its own room, so
        // that the line does not move when it speaks.
        m_sayLater->stop();
        m_saying->hide();
        QSizePolicy keep = m_saying->sizePolicy();
        // Room for the hidden text is kept only while working, so the top row does not shift when
        // the text appears. When idle it takes no room.
        keep.setRetainSizeWhenHidden(content.working);
        m_saying->setSizePolicy(keep);
        m_note->setVisible(!content.note.isEmpty());
        if (content.working)
            m_sayLater->start();
    } else if (!m_saying->isVisible()) {
        // Reached only while work goes on. The note follows its text until the timer shows the
        // working text, and after that it stays hidden until work ends.
        m_note->setVisible(!content.note.isEmpty());
    }
    const bool message = !content.message.isEmpty();
    m_message->setText(content.message);
    m_message->setVisible(message);
    m_message->setObjectName(message ? QStringLiteral("amount-message") : QString());
    QList<FitLine::Run> runs
        = {{content.amount.value_or(QStringLiteral("—")), textFont(40, 800), QColor(Qt::white)}};
    if (content.unit && !content.unit->isEmpty())
        runs.append({*content.unit, textFont(16, 400), colors::whiteAt(0.7)});
    m_amount->setRuns(std::move(runs));
    // Without a message the amount shows; a hidden one keeps no name another could be taken for.
    m_amount->setVisible(!message);
    m_amount->setObjectName(message       ? QString()
            : content.amountKey.isEmpty() ? QStringLiteral("amount-text")
                                          : content.amountKey);
    // A message takes the place of both the amount and the spinner.
    m_spinner->setVisible(!message && content.working);
    m_spinner->setObjectName(!message && content.working ? workingKey : QString());
    m_saying->setObjectName(content.working ? workingTextKey : QString());
}

void AmountDisplay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath block;
    // The whole widget rectangle is filled as one block with 16-pixel rounded corners in the ink
    // colour; the children draw themselves on top.
    block.addRoundedRect(QRectF(rect()), 16, 16);
    painter.fillPath(block, QColor::fromRgb(colors::ink));
}
