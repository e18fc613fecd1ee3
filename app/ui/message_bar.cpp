/*
 * Shows a short message as a dark rounded bar over the bottom of a window, outside any layout.
 * showMessageBar deletes any bar already on that window, found by its object name, then builds a
 * new one that sizes and places itself in its constructor. Each bar is deleted by its own
 * single-shot timer.
 */
#include "message_bar.h"

#include "colors.h"
#include "text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWidget>

namespace {

const QString barKey = QStringLiteral("message-bar");
constexpr int shownMs = 4000;

class MessageBar : public QWidget
{
public:
    MessageBar(const QString &text, QWidget *window)
        : QWidget(window)
    {
        setObjectName(barKey);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(18, 12, 18, 12);
        auto *label = textLabel(text, TextStyle::body, QColor(Qt::white), this);
        label->setObjectName(QStringLiteral("message-bar-text"));
        row->addWidget(label);
        // The window's width less 16 on each side, capped at 560 and never under 120; a 400-wide
        // window gives 368.
        const int width = std::min(window->width() - 32, 560);
        setFixedWidth(std::max(width, 120));
        adjustSize();
        // Centred across and 16 above the bottom edge, worked out only here from the window's size
        // at that moment.
        move((window->width() - this->width()) / 2, window->height() - height() - 16);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(shape, QColor::fromRgb(colors::ink));
    }
};

} // namespace

void showMessageBar(QWidget *context, const QString &text)
{
    QWidget *window = context->window();
    // Only direct children with the bar's name are deleted, so a new message replaces the old one
    // instead of stacking.
    for (QWidget *showing : window->findChildren<QWidget *>(barKey, Qt::FindDirectChildrenOnly))
        delete showing;
    auto *bar = new MessageBar(text, window);
    bar->show();
    bar->raise();
    // Parented to the bar, so a bar deleted early for a newer message takes its timer with it.
    auto *timer = new QTimer(bar);
    timer->setObjectName(QStringLiteral("message-bar-timer"));
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, bar, &QObject::deleteLater);
    timer->start(shownMs);
}
