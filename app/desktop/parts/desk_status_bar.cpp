/*
 * Lays out the bottom bar. Each key name and label pair becomes a key cap followed by muted text,
 * all in one row. That row sits inside a clipping strip that takes the spare width, and the
 * trailing widgets follow at their natural sizes. paintEvent fills the bar white and draws a
 * one-pixel rule across the top.
 */
#include "desk_status_bar.h"

#include "key_cap.h"
#include "ui/colors.h"
#include "ui/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

// Holds a row at its natural width against the start side; what passes the far edge is cut.
class ClipStrip : public QWidget
{
public:
    ClipStrip(QWidget *row, QWidget *parent)
        : QWidget(parent)
        , m_row(row)
    {
        row->setParent(this);
        // The Ignored horizontal policy lets the layout give the strip less than its hint, so the
        // hints never push the trailing widgets off the bar.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    QSize sizeHint() const override { return m_row->sizeHint(); }
    QSize minimumSizeHint() const override { return {0, m_row->sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const QSize natural = m_row->sizeHint();
        // In right-to-left the row is aligned to the right edge, so any overflow passes the left
        // edge. For example, width 300 and natural width 420 give x = -120.
        const int x = layoutDirection() == Qt::RightToLeft ? width() - natural.width() : 0;
        m_row->setGeometry(x, (height() - natural.height()) / 2, natural.width(), natural.height());
    }

private:
    QWidget *m_row;
};

} // namespace

DeskStatusBar::DeskStatusBar(
    const QList<QPair<QString, QString>> &hints, const QList<QWidget *> &trailing, QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(36);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 1, 16, 0);
    row->setSpacing(12);

    auto *hintRow = new QWidget;
    hintRow->setObjectName(QStringLiteral("status-hints"));
    auto *line = new QHBoxLayout(hintRow);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    for (const auto &[key, label] : hints) {
        line->addWidget(new KeyCap(key, hintRow), 0, Qt::AlignVCenter);
        auto *text = textLabel(label, TextStyle::small, QColor::fromRgb(colors::muted), hintRow);
        // Word wrap is turned off so each label stays on one line, and the strip cuts it instead.
        text->setWordWrap(false);
        line->addWidget(text, 0, Qt::AlignVCenter);
        line->addSpacing(10);
    }
    row->addWidget(new ClipStrip(hintRow, this), 1);
    for (QWidget *element : trailing)
        row->addWidget(element, 0, Qt::AlignVCenter);
}

void DeskStatusBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.fillRect(QRect(0, 0, width(), 1), QColor::fromRgb(colors::line));
}
