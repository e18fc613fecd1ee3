/*
 * Builds a row of segment buttons over a rounded grey tray. Each button compares its value with
 * selected to decide whether it sits on white, and a tap hands that value to onSelect. With fill,
 * the buttons share the width equally. Without it, they keep their natural widths, the whole
 * control takes a fixed size, and a trailing stretch follows.
 */
#include "segmented.h"

#include "ui/colors.h"
#include "ui/tappable.h"
#include "ui/text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {

class SegmentButton : public Tappable
{
public:
    SegmentButton(const QString &label, bool selected, std::function<void()> onTap, QWidget *parent)
        : Tappable(std::move(onTap), parent)
        , m_selected(selected)
    {
        setText(label);
        setFont(textFont(13, 700));
        setCheckable(false);
        setProperty("selected", selected);
    }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 28, 34}; }

protected:
    Look look() const override
    {
        return {m_selected ? QColor(Qt::white) : QColor(Qt::transparent), Qt::transparent, 8};
    }
    void paintEvent(QPaintEvent *event) override
    {
        Tappable::paintEvent(event);
        QPainter painter(this);
        painter.setPen(QColor::fromRgb(m_selected ? colors::brand : colors::muted));
        // The label is elided with 4 pixels to spare on each side, in case the layout gives less
        // width than the hint.
        painter.drawText(
            rect(), Qt::AlignCenter, fontMetrics().elidedText(text(), Qt::ElideRight, width() - 8));
    }

private:
    bool m_selected;
};

} // namespace

Segmented::Segmented(const QList<Segment> &segments, const QVariant &selected,
    std::function<void(QVariant)> onSelect, bool fill, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(2);
    for (const auto &[value, label] : segments) {
        auto *segment = new SegmentButton(
            label, value == selected,
            [onSelect, value = value] {
                // An empty onSelect makes taps do nothing.
                if (onSelect)
                    onSelect(value);
            },
            this);
        segment->setSizePolicy(
            fill ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(segment, fill ? 1 : 0);
    }
    if (!fill)
        row->addStretch(0);
    // The control's own policy follows fill, so when not filling it keeps the size its buttons ask
    // for.
    setSizePolicy(fill ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Segmented::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tray;
    tray.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(tray, QColor::fromRgb(colors::softGrey));
}
