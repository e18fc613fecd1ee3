/*
 * Builds a frameless scroll page whose content column holds a 72-pixel brand icon tile, a centred
 * muted message and, when a callback is given, a filled retry button; the final stretch keeps them
 * near the top.
 */
#include "empty_state.h"

#include "colors.h"
#include "icon_tile.h"
#include "text.h"
#include "theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

EmptyState::EmptyState(const QString &icon, const QString &message, std::function<void()> onRetry,
    const QString &retryLabel, QWidget *parent)
    : QScrollArea(parent)
{
    // The content follows the viewport's width, so the centred items stay centred as the page
    // resizes.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(0);
    column->addSpacing(60);
    column->addWidget(new IconTile(icon, Tone::brand, 72, false, content), 0, Qt::AlignHCenter);
    column->addSpacing(16);
    m_message = textLabel(message, TextStyle::body, QColor::fromRgb(colors::muted), content);
    m_message->setObjectName(QStringLiteral("empty-state-message"));
    m_message->setAlignment(Qt::AlignCenter);
    column->addWidget(m_message);
    // An empty std::function means no action: neither the spacing nor the button is added, and
    // retryButton() stays null.
    if (onRetry) {
        column->addSpacing(20);
        m_retry = new QPushButton(
            retryLabel.isEmpty() ? QStringLiteral("تلاش دوباره") : retryLabel, content);
        m_retry->setObjectName(QStringLiteral("empty-state-action"));
        m_retry->setProperty("zvButton", buttonLook::filled);
        m_retry->setCursor(Qt::PointingHandCursor);
        connect(
            m_retry, &QPushButton::clicked, this, [onRetry = std::move(onRetry)] { onRetry(); });
        column->addWidget(m_retry, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    setWidget(content);
}
