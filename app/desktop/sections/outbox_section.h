#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class Journal;
class ShiftLog;
class QVBoxLayout;

// The sales made without the service: those waiting to be sent, those the service refused (to
// send again or set aside), and those it recorded at another total than their temporary receipt
// showed (to acknowledge). It follows the journal and the shift log; while a long outbox is
// sent it draws at most its first rows, so that each answer costs little.
class OutboxSection : public QWidget
{
    Q_OBJECT
public:
    static inline const QString emptyKey = QStringLiteral("outbox-empty");
    static inline const QString waitingKey = QStringLiteral("outbox-waiting-");
    static inline const QString resendKey = QStringLiteral("outbox-resend-");
    static inline const QString setAsideKey = QStringLiteral("outbox-set-aside-");
    static inline const QString differenceKey = QStringLiteral("outbox-difference-");
    static inline const QString acknowledgeKey = QStringLiteral("outbox-acknowledge-");
    static inline const QString honouredKey = QStringLiteral("outbox-honoured-");
    static constexpr int shownRows = 20;

    struct Actions
    {
        std::function<void(const QString &key)> resend;
        std::function<void(const QString &key)> setAside;
        std::function<void(const QString &key)> acknowledge;
    };

    OutboxSection(Journal &journal, ShiftLog &shift, QString unit, Actions actions,
        QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void _render();
    QWidget *_list();
    // The shift's sales the service priced above their temporary receipt, recorded at the
    // receipt's total with a discount; none when there are none.
    QWidget *_honoured(QWidget *page);

    Journal &m_journal;
    ShiftLog &m_shift;
    QString m_unit;
    Actions m_actions;
    QVBoxLayout *m_column;
    QWidget *m_body = nullptr;
    bool m_stale = false;
    // While a long outbox is posted the journal changes with every answer: one drawing for many.
    QTimer m_later;
};
