/*
 * A base for custom-drawn tap targets. Subclasses give fill, border and radius through look(), and
 * paintEvent adds the chosen, pressed or hover overlay. Without an action it takes no focus, hover
 * or mouse events.
 */
#include "tappable.h"

#include "colors.h"

#include <QPainter>
#include <QPainterPath>

Tappable::Tappable(std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent)
    , m_onTap(std::move(onTap))
{
    if (m_onTap) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        connect(this, &QAbstractButton::clicked, this, [this] { m_onTap(); });
    } else {
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Hover events make entering and leaving repaint, so the underMouse() shade appears and goes.
    setAttribute(Qt::WA_Hover, bool(m_onTap));
}

void Tappable::setChosen(bool chosen)
{
    if (m_chosen == chosen)
        return;
    m_chosen = chosen;
    update();
}

void Tappable::paintEvent(QPaintEvent *)
{
    const Look shape = look();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(area, shape.radius, shape.radius);
    painter.fillPath(path, shape.fill);
    if (shape.border.alpha() > 0) {
        painter.setPen(QPen(shape.border, 1));
        painter.drawPath(path);
    }
    // An inert target shows only its base shape.
    if (!m_onTap)
        return;
    // Chosen outranks pressed and hovered: a faint brand tint and outline, then nothing else.
    if (m_chosen) {
        QColor tint = QColor::fromRgb(colors::brand);
        tint.setAlphaF(0.10f);
        painter.fillPath(path, tint);
        painter.setPen(QPen(QColor::fromRgb(colors::brand), 2));
        QPainterPath edge;
        // Inset by 1 so the 2-pixel pen lies wholly inside the widget.
        const QRectF inner = QRectF(rect()).adjusted(1, 1, -1, -1);
        edge.addRoundedRect(inner, shape.radius, shape.radius);
        painter.drawPath(edge);
        return;
    }
    QColor shade = QColor::fromRgb(colors::ink);
    // Pressed adds 8% ink; hover, or focus reached by keyboard, adds 4%. Focus from a click alone
    // adds nothing, since the window has WA_KeyboardFocusChange only after keyboard navigation.
    if (isDown())
        shade.setAlphaF(0.08f);
    else if (underMouse() || (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)))
        shade.setAlphaF(0.04f);
    else
        return;
    painter.fillPath(path, shade);
}
