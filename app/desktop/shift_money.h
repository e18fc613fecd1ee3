#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <optional>

class Session;
class ShiftDesk;
class ShiftLog;
class Till;
struct JournalAnswer;
struct JournalEntry;

// Keeps the shift log in step with money that moves outside a sale, from one place: a payment
// or a return when the journal gets its answer (sent from a page, or again by the journal), and
// a void when the service voided it, whichever screen is open. It also gives the log its owner
// and holds back a shift's close while sales of that shift still wait.
class ShiftMoney : public QObject
{
    Q_OBJECT
public:
    ShiftMoney(
        Session &session, Till &till, ShiftLog &log, ShiftDesk &desk, QObject *parent = nullptr);

    // Posts what waits when the service can be reached; then why the shift may not close yet:
    // sales of it that still wait or were refused. None when it may.
    QCoro::Task<std::optional<QString>> closeCheck();

private:
    void _settled(const JournalEntry &entry, const JournalAnswer &answer);
    void _voided(qint64 invoiceId, const std::optional<QString> &handling);
    void _own();
    // The account is one of this till's cash boxes.
    bool _drawer(std::optional<qint64> accountId) const;

    Session &m_session;
    Till &m_till;
    QPointer<ShiftLog> m_log;
};
