#pragma once

#include <QScrollArea>

#include <functional>

class QLabel;
class QPushButton;

// A centred icon and message on a scrollable page, with a retry button when an action is given.
class EmptyState : public QScrollArea
{
    Q_OBJECT
public:
    EmptyState(const QString &icon, const QString &message, std::function<void()> onRetry = {},
        const QString &retryLabel = {}, QWidget *parent = nullptr);

    QLabel *messageLabel() const { return m_message; }
    QPushButton *retryButton() const { return m_retry; } // none without an action

private:
    QLabel *m_message;
    QPushButton *m_retry = nullptr;
};
