#include "journal.h"

#include "local_file.h"
#include "models.h"
#include "payments.h"
#include "platform/clock.h"
#include "receipt_price.h"
#include "session.h"
#include "till.h"

#include <QCryptographicHash>
#include <QPointer>

#include <algorithm>

namespace {

// A refusal the service meant: it looked at the operation and said no. A 401 turned the token
// away, 408 and 429 turned the request away; none of them says anything of the operation.
bool refusal(int status)
{
    return status >= 400 && status <= 499 && status != 401 && status != 408 && status != 429;
}

ApiException notKept()
{
    return ApiException(QStringLiteral("روی این کامپیوتر نوشته نشد، پس فرستاده هم نشد. "
                                       "دوباره امتحان کنید."),
        -1);
}

} // namespace

Provisional Provisional::fromJson(const json::Json &object)
{
    Provisional shown;
    shown.number = json::requiredInteger(object, "number");
    shown.subtotal = json::integer(object, "subtotal_rial");
    shown.discount = json::integer(object, "discount_rial");
    shown.vat = json::integer(object, "vat_rial");
    shown.total = json::integer(object, "total_rial");
    shown.tendered = json::optInteger(object, "tendered_rial");
    return shown;
}

json::Json Provisional::toJson() const
{
    json::Json object = json::Json::object();
    object["number"] = number;
    object["subtotal_rial"] = subtotal;
    object["discount_rial"] = discount;
    object["vat_rial"] = vat;
    object["total_rial"] = total;
    object["tendered_rial"] = json::orNull(tendered);
    return object;
}

JournalEntry JournalEntry::fromJson(const json::Json &object)
{
    JournalEntry entry;
    entry.key = json::text(object, "key");
    entry.kind = json::text(object, "kind");
    entry.path = json::text(object, "path");
    if (entry.key.isEmpty() || entry.kind.isEmpty() || !entry.path.startsWith(QLatin1Char('/')))
        throw json::FormatError("a journal entry without its key, kind or path");
    entry.email = json::optText(object, "email");
    entry.tokenMark = json::optText(object, "token");
    entry.at = localfile::parseIsoTime(json::text(object, "at")).value_or(QDateTime());
    const json::Json *body = json::member(object, "body");
    if (!body || !body->is_object())
        throw json::FormatError("a journal entry without its body");
    entry.body = *body;
    if (const json::Json *cart = json::member(object, "cart"))
        entry.cart = *cart;
    entry.invoiceId = json::optInteger(object, "invoice_id");
    if (const json::Json &shown = json::object(object, "provisional"); !shown.empty())
        entry.provisional = Provisional::fromJson(shown);
    entry.refusal = json::optText(object, "refusal");
    entry.servedTotal = json::optInteger(object, "served_total");
    return entry;
}

json::Json JournalEntry::toJson() const
{
    json::Json object = json::Json::object();
    object["key"] = json::toStd(key);
    object["kind"] = json::toStd(kind);
    object["email"] = json::orNull(email);
    object["token"] = json::orNull(tokenMark);
    object["at"] = json::toStd(localfile::isoTime(at));
    object["path"] = json::toStd(path);
    object["body"] = body;
    object["cart"] = cart;
    object["invoice_id"] = json::orNull(invoiceId);
    object["provisional"] = provisional ? provisional->toJson() : json::Json(nullptr);
    object["refusal"] = json::orNull(refusal);
    if (servedTotal)
        object["served_total"] = *servedTotal;
    return object;
}

Journal::Journal(Session &session, QObject *parent)
    : QObject(parent)
    , m_session(session)
{
    connect(&m_session, &Session::changed, this, &Journal::_claim);
}

QString Journal::tokenMarkOf(const QString &token)
{
    // Enough to know the token again, never enough to use it.
    return QString::fromLatin1(
        QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool Journal::readable(const QString &kind, const json::Json &reply)
{
    try {
        if (kind == sale) {
            if (!json::member(reply, "invoice"))
                return false;
            InvoiceSummary::fromJson(json::object(reply, "invoice"));
        } else if (kind == payment) {
            PaymentReceipt::fromJson(reply);
        }
        return true;
    } catch (const json::FormatError &) {
        return false;
    }
}

void Journal::_load() const
{
    if (m_entries)
        return;
    m_entries.emplace();
    if (const std::optional<QString> path = localfile::path(fileName)) {
        if (const std::optional<QByteArray> bytes = localfile::read(*path)) {
            const std::optional<json::Json> stored = json::parse(*bytes);
            const json::Json *kept
                = stored && stored->is_object() ? json::member(*stored, "entries") : nullptr;
            if (stored && stored->is_object())
                m_nextNumber = std::max<qint64>(1, json::integer(*stored, "next_number"));
            if (kept && kept->is_array()) {
                for (const json::Json &object : *kept) {
                    try {
                        m_entries->push_back(JournalEntry::fromJson(object));
                    } catch (const json::FormatError &) {
                        // An entry we cannot send as it was is no entry; the others stand.
                    }
                }
            }
        }
    }
    _adoptOldDoubts();
}

void Journal::_adoptOldDoubts() const
{
    const std::optional<QString> path = localfile::path(oldDoubtsName);
    if (!path)
        return;
    const std::optional<QByteArray> bytes = localfile::read(*path);
    if (!bytes)
        return;
    const std::optional<json::Json> stored = json::parse(*bytes);
    const json::Json *sales
        = stored && stored->is_object() ? json::member(*stored, "sales") : nullptr;
    // A record that cannot be taken in keeps the old file, as it was, beside the journal.
    bool allTaken = sales && sales->is_array();
    for (const json::Json &old : allTaken ? *sales : json::Json::array()) {
        try {
            if (!old.is_object())
                throw json::FormatError("a sale in doubt that is no record");
            const json::Json &cart = json::object(old, "sale");
            JournalEntry entry;
            entry.key = json::text(cart, "client_key");
            if (entry.key.isEmpty())
                throw json::FormatError("a sale in doubt without its key");
            entry.kind = sale;
            entry.email = json::text(old, "email");
            if (entry.email->isEmpty())
                throw json::FormatError("a sale in doubt without its user");
            entry.path = QStringLiteral("/pos/sales");
            entry.body = Till::bodyOf(cart);
            entry.cart = cart;
            const bool known = std::any_of(m_entries->begin(), m_entries->end(),
                [&entry](const JournalEntry &kept) { return kept.key == entry.key; });
            if (!known)
                m_entries->push_back(std::move(entry));
        } catch (const json::FormatError &) {
            allTaken = false;
        }
    }
    // The old file goes only once all its sales are safely in the journal.
    if (_save() && allTaken)
        QFile::remove(*path);
}

bool Journal::_save() const
{
    const std::optional<QString> path = localfile::path(fileName);
    if (!path)
        return false;
    // Each entry is written as it was last time unless it changed: a long outbox is saved after
    // every answer, and its entries need not be turned into text each time.
    QByteArray file = QByteArrayLiteral("{\"entries\":[");
    QSet<QString> kept;
    for (const JournalEntry &entry : *m_entries) {
        auto text = m_texts.find(entry.key);
        if (text == m_texts.end())
            text = m_texts.insert(entry.key, json::dump(entry.toJson()));
        if (!kept.isEmpty())
            file += ',';
        file += *text;
        kept.insert(entry.key);
    }
    file += QByteArrayLiteral("],\"next_number\":") + QByteArray::number(m_nextNumber) + '}';
    m_texts.removeIf([&kept](const auto &text) { return !kept.contains(text.key()); });
    return localfile::replace(*path, file);
}

Journal::Counts Journal::counts() const
{
    _load();
    Counts counts;
    for (const JournalEntry &entry : *m_entries) {
        if (!entry.inOutbox() || !_isMine(entry))
            continue;
        ++counts.outbox;
        if (entry.refusal)
            ++counts.refused;
        if (!counts.oldest)
            counts.oldest = entry.at;
    }
    return counts;
}

bool Journal::_isMine(const JournalEntry &entry) const
{
    const std::optional<Profile> &profile = m_session.profile();
    if (entry.email)
        return profile && !profile->email.isEmpty() && *entry.email == profile->email;
    const std::optional<QString> &token = m_session.api().token();
    return token && entry.tokenMark == tokenMarkOf(*token);
}

void Journal::_claim()
{
    const std::optional<Profile> &profile = m_session.profile();
    const std::optional<QString> &token = m_session.api().token();
    if (!profile || profile->email.isEmpty() || !token)
        return;
    _load();
    const QString mark = tokenMarkOf(*token);
    bool claimed = false;
    for (JournalEntry &entry : *m_entries) {
        if (!entry.email && entry.tokenMark == mark) {
            entry.email = profile->email;
            entry.tokenMark.reset();
            m_texts.remove(entry.key);
            claimed = true;
        }
    }
    if (claimed)
        _save();
}

std::vector<JournalEntry> Journal::mine() const
{
    _load();
    std::vector<JournalEntry> kept;
    std::copy_if(m_entries->begin(), m_entries->end(), std::back_inserter(kept),
        [this](const JournalEntry &entry) { return _isMine(entry); });
    return kept;
}

std::optional<JournalEntry> Journal::entry(const QString &key) const
{
    const JournalEntry *found = _find(key);
    return found ? std::optional(*found) : std::nullopt;
}

std::vector<JournalEntry> Journal::outbox() const
{
    std::vector<JournalEntry> waiting = mine();
    std::erase_if(waiting, [](const JournalEntry &entry) { return !entry.inOutbox(); });
    return waiting;
}

JournalEntry *Journal::_find(const QString &key) const
{
    _load();
    const auto found = std::find_if(m_entries->begin(), m_entries->end(),
        [&key](const JournalEntry &entry) { return entry.key == key; });
    return found == m_entries->end() ? nullptr : &*found;
}

std::optional<JournalEntry> Journal::waitingFor(const QString &kind, qint64 invoiceId) const
{
    for (JournalEntry &entry : mine())
        if (entry.kind == kind && entry.invoiceId == invoiceId)
            return std::move(entry);
    return std::nullopt;
}

QCoro::Task<json::Json> Journal::submit(JournalEntry entry)
{
    _load();
    _claim();
    if (holds(entry.key))
        co_return co_await resend(entry.key);
    entry.provisional.reset(); // a sale sent now is no outbox sale
    co_return co_await _send(keep(std::move(entry)));
}

JournalEntry Journal::keep(JournalEntry entry)
{
    _load();
    _claim();
    const std::optional<Profile> &profile = m_session.profile();
    if (profile && !profile->email.isEmpty()) {
        entry.email = profile->email;
    } else if (const std::optional<QString> &token = m_session.api().token()) {
        entry.tokenMark = tokenMarkOf(*token);
    }
    if (!entry.at.isValid())
        entry.at = Clock::current().now();
    const qint64 number = m_nextNumber;
    if (entry.provisional) {
        entry.provisional->number = number;
        ++m_nextNumber;
    }
    m_entries->push_back(entry);
    if (!_save()) {
        m_entries->pop_back();
        m_texts.remove(entry.key);
        m_nextNumber = number;
        throw notKept();
    }
    Q_EMIT changed();
    return entry;
}

std::optional<qint64> Journal::toOutbox(const QString &key, Provisional provisional)
{
    JournalEntry *kept = _find(key);
    if (!kept || kept->kind != sale)
        return std::nullopt;
    if (kept->provisional)
        return kept->provisional->number;
    provisional.number = m_nextNumber++;
    kept->provisional = provisional;
    m_texts.remove(key);
    // Unwritten, it would come back as a sale in doubt after a restart: still sent once.
    _save();
    Q_EMIT changed();
    return provisional.number;
}

bool Journal::drop(const QString &key)
{
    _load();
    const auto found = std::find_if(m_entries->begin(), m_entries->end(),
        [&key](const JournalEntry &entry) { return entry.key == key; });
    if (found == m_entries->end() || out(key))
        return false;
    JournalEntry taken = std::move(*found);
    m_entries->erase(found);
    if (!_save()) {
        m_entries->push_back(std::move(taken)); // order matters less than keeping it
        return false;
    }
    Q_EMIT changed();
    return true;
}

QCoro::Task<json::Json> Journal::resend(QString key)
{
    std::optional<JournalEntry> kept = entry(key);
    if (!kept)
        throw ApiException(ApiException::generalMessage(), -1);
    if (out(key))
        throw ApiException(QStringLiteral("در حال ثبت است؛ کمی صبر کنید."), -1);
    co_return co_await _send(std::move(*kept));
}

QCoro::Task<bool> Journal::resendMine()
{
    QPointer<Journal> self(this);
    std::vector<QString> keys;
    for (const JournalEntry &entry : mine())
        if (!entry.refusal)
            keys.push_back(entry.key);
    for (const QString &key : keys) {
        if (!self)
            co_return true;
        const std::optional<JournalEntry> kept = entry(key);
        if (!kept || kept->refusal || out(key))
            continue;
        try {
            co_await _send(*kept);
        } catch (const ApiException &error) {
            if (error.status == 0)
                co_return false; // no connection: the rest would fare no better
            // The order the sales were made in holds: a sale without an answer goes first.
            if (self && holds(key) && !entry(key)->refusal)
                co_return true;
        }
    }
    co_return true;
}

QCoro::Task<json::Json> Journal::_send(JournalEntry entry)
{
    QPointer<Journal> self(this);
    m_out.insert(entry.key);
    Q_EMIT changed();
    std::optional<json::Json> reply;
    std::exception_ptr failure;
    bool definite = false;
    JournalAnswer answer;
    try {
        if (entry.kind == sale && entry.inOutbox())
            co_await _honourShown(entry);
        reply = co_await _post(entry);
        definite = readable(entry.kind, *reply);
        if (!definite)
            throw ApiException(ApiException::generalMessage(), 200);
    } catch (const ApiException &error) {
        failure = std::current_exception();
        definite = refusal(error.status);
        answer.message = error.message;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        if (failure)
            std::rethrow_exception(failure);
        co_return std::move(*reply);
    }
    m_out.remove(entry.key);
    if (definite && failure && entry.inOutbox()) {
        // Its money was taken: a refused outbox sale waits for a person, never just goes.
        if (JournalEntry *kept = _find(entry.key)) {
            kept->refusal = answer.message;
            m_texts.remove(entry.key);
            _save();
            Q_EMIT refused(*kept);
        }
    } else if (definite) {
        std::erase_if(
            *m_entries, [&entry](const JournalEntry &kept) { return kept.key == entry.key; });
        _save();
        answer.recorded = !failure;
        if (answer.recorded) {
            answer.reply = *reply;
            answer.message = json::textForm(*reply, "message");
        }
        Q_EMIT settled(entry, answer);
    }
    Q_EMIT changed();
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*reply);
}

QCoro::Task<json::Json> Journal::_post(const JournalEntry &entry)
{
    const QString path = entry.path;
    const json::Json body = entry.body;
    // A return answers a rejected sign-in with a message; the others end the session.
    if (entry.kind == returned)
        co_return co_await m_session.api().postRecord(path, body);
    const auto post = [path, body](ApiClient &api) { return api.postRecord(path, body); };
    co_return co_await m_session.call(post);
}

namespace {

QCoro::Task<Quote> quoteOf(Session &session, json::Json cart)
{
    const auto post
        = [cart](ApiClient &api) { return api.post(QStringLiteral("/pos/quote"), cart); };
    const json::Json reply = co_await session.call(post);
    co_return Quote::fromJson(reply);
}

} // namespace

QCoro::Task<> Journal::_honourShown(JournalEntry &entry)
{
    QPointer<Journal> self(this);
    json::Json sold;
    try {
        sold = Till::bodyOf(entry.cart);
    } catch (const json::FormatError &) {
        co_return; // a cart it cannot read again goes as it was kept
    }
    Session &session = m_session;
    const QuoteCall quote
        = [&session](json::Json cart) { return quoteOf(session, std::move(cart)); };
    std::optional<HonouredPrice> honoured;
    try {
        honoured = co_await honourShown(sold, entry.provisional->total, quote);
    } catch (const ApiException &error) {
        // No answer: the sale waits as it is. A quote refused: the sale itself goes, and the
        // service says in its own words what it thinks of it.
        if (!refusal(error.status))
            throw;
    } catch (const json::FormatError &) {
    }
    if (!self)
        throw ApiException(ApiException::connectionMessage(), 0);
    json::Json body = honoured ? std::move(honoured->body) : std::move(sold);
    const std::optional<qint64> served = honoured ? std::optional(honoured->served) : std::nullopt;
    if (body == entry.body && served == entry.servedTotal)
        co_return;
    JournalEntry *kept = _find(entry.key);
    if (!kept)
        throw notKept();
    // What goes out is on disk first; the key is the same, so the service records it once.
    std::swap(kept->body, body);
    const std::optional<qint64> before = std::exchange(kept->servedTotal, served);
    m_texts.remove(entry.key);
    if (!_save()) {
        kept->body = std::move(body);
        kept->servedTotal = before;
        m_texts.remove(entry.key);
        throw notKept();
    }
    entry.body = kept->body;
    entry.servedTotal = served;
}
