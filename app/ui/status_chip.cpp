/*
 * Paints a pill whose size follows its text. sizeHint adds fixed padding to the text's metrics,
 * and set() asks the layout again only when the text changes.
 */
#include "status_chip.h"

#include "text.h"

#include <QPainter>
#include <QPainterPath>

namespace {
// Padding in pixels: across on each side, down above and below.
constexpr int across = 10;
constexpr int down = 2;
} // namespace

StatusChip::StatusChip(QString text, Tone tone, QWidget *parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_tone(tone)
{
    QFont font = textFont(TextStyle::small);
    font.setWeight(QFont::Bold);
    setFont(font);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Clicks pass through to whatever lies under the chip.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StatusChip::set(const QString &text, Tone tone)
{
    if (text == m_text && tone == m_tone)
        return;
    // A new tone alone keeps the same size, so only a repaint is needed.
    const bool resized = text != m_text;
    m_text = text;
    m_tone = tone;
    if (resized)
        updateGeometry();
    update();
}

QSize StatusChip::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // Text 40 wide in a 18-high line gives 60 × 22.
    return {metrics.horizontalAdvance(m_text) + 2 * across, metrics.height() + 2 * down};
}

void StatusChip::paintEvent(QPaintEvent *)
{
    const ToneColors colours = toneColors(m_tone);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    const QRectF area = rect();
    // A radius of half the height makes both ends fully round.
    pill.addRoundedRect(area, area.height() / 2, area.height() / 2);
    painter.fillPath(pill, colours.soft);
    painter.setPen(colours.strong);
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}
