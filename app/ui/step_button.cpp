/*
 * A small square button that paints its own colours and cross-fades between the primary and plain
 * looks. setPrimary restarts a 0-to-1 animation, and paintEvent mixes the previous look into the
 * current one by its value. A disabled button ignores the fade and draws in flat grey.
 */
#include "step_button.h"

#include "colors.h"
#include "icons.h"

#include <QPainter>
#include <QPainterPath>

namespace {

QColor background(bool primary)
{
    return QColor::fromRgb(primary ? colors::brand : colors::softGrey);
}

QColor foreground(bool primary)
{
    return primary ? QColor(Qt::white) : QColor::fromRgb(colors::muted);
}

// A straight blend per channel, t 0 giving from and 1 giving to; red 0.2 to 0.8 at t 0.5 gives
// 0.5. Alpha is not blended.
QColor mix(const QColor &from, const QColor &to, qreal t)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
        float(from.greenF() + (to.greenF() - from.greenF()) * t),
        float(from.blueF() + (to.blueF() - from.blueF()) * t));
}

} // namespace

_StepButton::_StepButton(QString icon, std::function<void()> onTap, bool primary, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(std::move(icon))
    , m_primary(primary)
{
    setFixedSize(34, 34);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // Without an action the button is disabled and nothing is connected to its click.
    setEnabled(bool(onTap));
    if (onTap)
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
    m_fade.setDuration(200);
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    // Starting at the end means the first paint shows the settled look instead of fading in.
    m_fade.setCurrentTime(200);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void _StepButton::setPrimary(bool primary)
{
    if (primary == m_primary)
        return;
    m_primary = primary;
    // Stopping first makes a fade already running start again from 0.
    m_fade.stop();
    m_fade.start();
}

void _StepButton::setIcon(const QString &icon)
{
    if (icon == m_icon)
        return;
    m_icon = icon;
    update();
}

void _StepButton::paintEvent(QPaintEvent *)
{
    const qreal t = m_fade.currentValue().toReal();
    // At t 0 this is the look of the other state, at t 1 the current one.
    QColor fill = mix(background(!m_primary), background(m_primary), t);
    QColor glyph = mix(foreground(!m_primary), foreground(m_primary), t);
    if (!isEnabled()) {
        // A line that cannot change (its cart is out for sale) must not look as if it could.
        fill = QColor::fromRgb(colors::softGrey);
        glyph = QColor::fromRgb(colors::faint);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    // A press darkens the fill by a tenth.
    painter.fillPath(shape, isDown() ? fill.darker(110) : fill);
    // An 18-pixel glyph at offset 8 sits centred in 34: 8 + 18 + 8.
    painter.drawPixmap(QPointF(8, 8), icons::pixmap(m_icon, glyph, 18, devicePixelRatioF()));
}
