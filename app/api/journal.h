#pragma once

#include "json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class Session;

// One operation that moves money, as it is kept on this computer: the exact request that goes to
// the service under its client key, and what the till needs to show it again.
struct JournalEntry
{
    QString key;
    QString kind; // Journal::sale, Journal::returned or Journal::payment
    std::optional<QString> email; // the user's; none until their profile is known
    std::optional<QString> tokenMark; // who made it while no profile was known
    QDateTime at;
    QString path;
    json::Json body;
    json::Json cart; // a sale's cart and choices; null for the others
    std::optional<qint64> invoiceId; // the invoice a return or payment belongs to

    static JournalEntry fromJson(const json::Json &object);
    json::Json toJson() const;
};

// The definite answer an entry got.
struct JournalAnswer
{
    bool recorded = false;
    json::Json reply; // the service's reply when recorded
    QString message; // the service's message: what it recorded, or why it refused
};

// Every sale, return and payment of this computer goes through here. Its entry is written to
// "till-journal.json" before the request leaves, and leaves the file only on a definite answer:
// a readable success, or a refusal the service meant. No answer, a 5xx, 401, 408, 429 or a
// success that cannot be read keep it, and it is sent again as it is, under the same key, until
// the service answers. One process owns the file (the till's instance lock); its entries stay in
// memory and the file is rewritten whole after each change.
class Journal : public QObject
{
    Q_OBJECT
public:
    static inline const QString fileName = QStringLiteral("till-journal.json");
    // The file that sales whose answer never came lived in before the journal.
    static inline const QString oldDoubtsName = QStringLiteral("till-sales-in-doubt.json");
    static inline const QString sale = QStringLiteral("sale");
    static inline const QString returned = QStringLiteral("return");
    static inline const QString payment = QStringLiteral("payment");

    explicit Journal(Session &session, QObject *parent = nullptr);

    // The entries of the signed-in user (made under their profile, or under their token before
    // the profile was known), oldest first.
    std::vector<JournalEntry> mine() const;
    std::optional<JournalEntry> entry(const QString &key) const;
    // The user's waiting entry of this kind for an invoice (a return, a payment).
    std::optional<JournalEntry> waitingFor(const QString &kind, qint64 invoiceId) const;
    // The entry is kept: sent and not answered, or out now.
    bool holds(const QString &key) const { return entry(key).has_value(); }
    bool out(const QString &key) const { return m_out.contains(key); }
    // Some request of the journal is out now.
    bool anyOut() const { return !m_out.isEmpty(); }

    // Keeps the entry, then sends it. The reply on a definite success; an ApiException
    // otherwise, after which `holds` tells whether the operation may still be on the books.
    // An entry that cannot be written is not sent (an ApiException of status -1).
    QCoro::Task<json::Json> submit(JournalEntry entry);
    // Sends a kept entry again, exactly as it was; ApiException as for `submit`. An entry that is
    // out already is awaited rather than sent twice.
    QCoro::Task<json::Json> resend(QString key);
    // Sends the signed-in user's kept entries again, one at a time, oldest first; stops at the
    // first that gets no answer. Never throws a service error.
    QCoro::Task<> resendMine();

    // Whether a reply of this kind is one the till can read.
    static bool readable(const QString &kind, const json::Json &reply);
    static QString tokenMarkOf(const QString &token);

Q_SIGNALS:
    void changed();
    // A kept entry got its definite answer.
    void settled(const JournalEntry &entry, const JournalAnswer &answer);

private:
    void _load() const;
    void _adoptOldDoubts() const;
    bool _save() const;
    bool _isMine(const JournalEntry &entry) const;
    void _claim();
    QCoro::Task<json::Json> _send(JournalEntry entry);
    QCoro::Task<json::Json> _post(const JournalEntry &entry);

    Session &m_session;
    mutable std::optional<std::vector<JournalEntry>> m_entries;
    QSet<QString> m_out;
};
