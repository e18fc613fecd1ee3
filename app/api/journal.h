#pragma once

#include "json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class Session;

// What a sale made without the service showed the customer, in rials, under a number of this
// computer's own. Such a sale waits in the journal's outbox until the service records it.
struct Provisional
{
    qint64 number = 0;
    qint64 subtotal = 0;
    qint64 discount = 0;
    qint64 vat = 0;
    qint64 total = 0;
    std::optional<qint64> tendered;

    static Provisional fromJson(const json::Json &object);
    json::Json toJson() const;
};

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
    std::optional<Provisional> provisional; // a sale of the outbox
    // An outbox sale, or a re-sent return or payment, that the service refused, in its words.
    std::optional<QString> refusal;
    // What a person is shown of a return or payment: its invoice's number and its amount.
    std::optional<QString> invoiceNumber;
    std::optional<qint64> amount;
    // An outbox sale the service priced above its temporary receipt: the service's total, while
    // `body` carries the discount that brings it back to the receipt's.
    std::optional<qint64> servedTotal;

    bool inOutbox() const { return provisional.has_value(); }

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
    // The user's sales made without the service (or moved there from doubt), oldest first.
    std::vector<JournalEntry> outbox() const;
    struct Counts
    {
        int outbox = 0;
        int refused = 0;
        int refusedOther = 0; // returns and payments that wait for a person
        std::optional<QDateTime> oldest; // when the oldest waiting sale was made
    };
    // The same, counted without copying a sale.
    Counts counts() const;
    // The user's waiting entry of this kind for an invoice (a return, a payment).
    std::optional<JournalEntry> waitingFor(const QString &kind, qint64 invoiceId) const;
    // Any return or payment on this computer, whoever made it, that still waits and touches the
    // invoice (made from it, or sharing out money to it).
    std::optional<JournalEntry> waitingOn(qint64 invoiceId) const;
    // The user's returns and payments that the service refused on a re-send, oldest first.
    std::vector<JournalEntry> refusedOthers() const;
    // Said once: the file could not be read whole, what was kept and where the rest lies.
    std::optional<QString> damage() const;
    // How many entries left by a signed-out user became the present user's; read once.
    int takeAdopted();
    // The token was signed out or turned away: entries made under it without a profile belong to
    // nobody now, and the next user who signs in on this computer takes them.
    void release(const QString &token);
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
    // Keeps an outbox sale without sending it; it gets the next number of this computer's
    // sequence. The entry as kept; an ApiException of status -1 when it cannot be written.
    JournalEntry keep(JournalEntry entry);
    // Moves a kept sale (in doubt) into the outbox with what its receipt shows; its number.
    std::optional<qint64> toOutbox(const QString &key, Provisional provisional);
    // Takes an entry out for good (an outbox sale a person set aside); false when not written.
    bool drop(const QString &key);
    // Sends the signed-in user's kept entries again, one at a time, oldest first, except the
    // refused sales of the outbox, which wait for a person. Stops at the first that gets no
    // definite answer; false when that was for want of a connection. Never throws a service
    // error.
    QCoro::Task<bool> resendMine();

    // Whether a reply of this kind is one the till can read.
    static bool readable(const QString &kind, const json::Json &reply);
    static QString tokenMarkOf(const QString &token);

    // A void carries no key and so is not the journal's; its answer is told here all the same,
    // so that the drawer follows it wherever the void was made.
    void tellVoided(qint64 invoiceId, std::optional<QString> handling)
    {
        Q_EMIT voided(invoiceId, handling);
    }

Q_SIGNALS:
    void changed();
    // A kept entry got its definite answer.
    void settled(const JournalEntry &entry, const JournalAnswer &answer);
    // The service refused an outbox sale; it stays, with the refusal, for a person.
    void refused(const JournalEntry &entry);
    // The service voided an invoice at this till; `handling` is what became of its money.
    void voided(qint64 invoiceId, const std::optional<QString> &handling);

private:
    void _load() const;
    // Takes in what can be read of a file that cannot be read whole; its bytes are kept beside it.
    void _salvage(const QString &path, const QByteArray &bytes) const;
    void _adoptOldDoubts() const;
    bool _save() const;
    bool _isMine(const JournalEntry &entry) const;
    void _claim();
    JournalEntry *_find(const QString &key) const;
    // `again`: the entry was sent before without an answer, so its money may have moved.
    QCoro::Task<json::Json> _send(JournalEntry entry, bool again);
    QCoro::Task<json::Json> _post(const JournalEntry &entry);
    // Before an outbox sale goes out, the service prices its cart: above the temporary receipt,
    // the request takes the discount that honours the receipt, and is written before it is sent.
    QCoro::Task<> _honourShown(JournalEntry &entry);

    Session &m_session;
    mutable std::optional<std::vector<JournalEntry>> m_entries;
    mutable qint64 m_nextNumber = 1;
    mutable QHash<QString, QByteArray> m_texts; // each entry as last written, by its key
    QSet<QString> m_out;
    mutable std::optional<QString> m_damage;
    // The file could not be read whole and its bytes could not be kept aside: it is not written.
    mutable bool m_frozen = false;
    int m_adopted = 0;
};
