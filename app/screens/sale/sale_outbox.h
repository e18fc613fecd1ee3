#pragma once

#include "api/api_exception.h"
#include "api/journal.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>

#include <optional>

class QWidget;
class Session;
class ShiftLog;
struct TillSettings;

// A waiting entry as a person knows it: "فروش م-۳", "برگشت فاکتور ۱۲".
QString waitingName(const JournalEntry &entry);

// Selling through an outage, beside the sale screen's state: the user's sales waiting in the
// journal's outbox, their limits, their posting when the service answers again, and the outbox
// page's actions on a refused sale.
class SaleOutbox : public QObject
{
    Q_OBJECT
public:
    SaleOutbox(Session &session, ShiftLog &shift, QObject *parent = nullptr);

    // The user's sales waiting, and how many of them, with the returns and payments waiting
    // beside them, the service refused; read again after every change of the journal.
    int count() const { return m_counts.outbox; }
    int refused() const { return m_counts.refused + m_counts.refusedOther; }
    // Why selling offline stopped at one of the limits; none below them.
    std::optional<QString> full(const TillSettings &limits) const;
    // The notice for a sale, return or payment the service refused.
    static QString refusedNotice(const JournalEntry &entry);

    struct Posted
    {
        bool reached = false; // the service answered
        bool fewer = false; // fewer sales wait than before
    };
    // Sends the outbox and whatever else waits; none while a send is out already.
    QCoro::Task<std::optional<Posted>> post();
    // Sends a refused sale again; the failure when it was not recorded and still waits (or the
    // service could not be reached: status 0).
    QCoro::Task<std::optional<ApiException>> resend(QString key);
    // Sets a waiting sale, or a refused return or payment, aside with a reason: false, and
    // nothing changed, without one or while the entry is out (its answer may yet record it).
    bool setAside(const QString &key, const QString &reason);
    // Asks the reason over `over`; what to tell the cashier when it could not be set aside.
    QCoro::Task<std::optional<QString>> askSetAside(QString key, QWidget *over);
    // A recorded total that differs from the one shown has been seen.
    void acknowledge(const QString &key);

Q_SIGNALS:
    // The counts changed.
    void changed();

private:
    void _count();

    Session &m_session;
    ShiftLog &m_shift;
    Journal::Counts m_counts;
    bool m_posting = false;
};
