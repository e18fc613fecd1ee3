/*
 * Keeps a file on this computer of the money operations (sales, returns, payments) meant for the
 * service, so each one is on disk before it is posted and outlives failures and restarts. The file
 * is read once, on first use, by _load; a damaged file is salvaged entry by entry, and an older
 * file of sales in doubt is taken in. An entry belongs to the user whose email it carries, or,
 * before that is known, to the token whose hash it carries. _send posts an entry: a definite
 * answer either removes it and emits settled, or marks it refused; any other failure leaves it
 * waiting. m_texts caches each entry's saved text by key, so every change to an entry must also
 * remove its key there, or _save writes the old text.
 */
#include "journal.h"

#include "local_file.h"
#include "models.h"
#include "payments.h"
#include "platform/clock.h"
#include "receipt_price.h"
#include "session.h"
#include "till.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace {

// A refusal the service meant: it looked at the operation and said no. A 401 turned the token
// away, 408 and 429 turned the request away; none of them says anything of the operation.
bool refusal(int status)
{
    // For example 404 and 422 are refusals, while 401, 408, 429, any 5xx, 200 and the 0 or -1 this
    // file uses for its own errors are not, so those entries stay to be sent again.
    return status >= 400 && status <= 499 && status != 401 && status != 408 && status != 429;
}

// Numbers of this computer stay far below where counting on could overflow.
constexpr qint64 maxNumber = 1'000'000'000'000'000;

// Only a JSON integer from 1 to maxNumber is accepted. A float, a string, 0 or a negative gives
// nullopt, and so does a FormatError from json::asInteger, which is caught here.
std::optional<qint64> usableNumber(const json::Json &value)
{
    if (!value.is_number_integer() && !value.is_number_unsigned())
        return std::nullopt;
    try {
        const qint64 number = json::asInteger(value, "next_number");
        if (number >= 1 && number <= maxNumber)
            return number;
    } catch (const json::FormatError &) {
    }
    return std::nullopt;
}

// Only entries with a provisional number count. Each number is clamped to maxNumber, so the +1 in
// _load cannot overflow.
qint64 highestNumber(const std::vector<JournalEntry> &entries)
{
    qint64 highest = 0;
    for (const JournalEntry &entry : entries)
        if (entry.provisional)
            highest = std::max(highest, std::min(entry.provisional->number, maxNumber));
    return highest;
}

// The objects that open two levels down (the entries, inside the file's object and its list
// or object of entries), each as its own text. Strings are skipped, so a brace inside one counts
// for nothing; an object cut off by the end of the file is left out.
std::vector<QByteArray> entryTexts(const QByteArray &bytes)
{
    // Trace for {"entries":[{"a":{"b":1}},…]}: the outer brace takes depth to 1 and the bracket to
    // 2. The entry's brace at depth 2 records start, and the inner object goes 3→4→3. The entry's
    // closing brace brings depth back to 2, so bytes from start to there are taken. Depth never
    // goes below 0 on stray closers. A '[' opened at depth 2 is never taken as an entry.
    std::vector<QByteArray> texts;
    int depth = 0;
    bool inText = false;
    bool escaped = false;
    qsizetype start = -1;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (inText) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inText = false;
        } else if (c == '"') {
            inText = true;
        } else if (c == '{' || c == '[') {
            if (depth == 2 && c == '{')
                start = i;
            ++depth;
        } else if (c == '}' || c == ']') {
            depth = std::max(0, depth - 1);
            if (depth == 2 && start >= 0 && c == '}') {
                texts.push_back(bytes.mid(start, i - start + 1));
                start = -1;
            }
        }
    }
    return texts;
}

// Status -1 is not a refusal, so a caller that gets this treats the operation as not done rather
// than refused.
ApiException notKept()
{
    return ApiException(QStringLiteral("روی این کامپیوتر نوشته نشد، پس فرستاده هم نشد. "
                                       "دوباره امتحان کنید."),
        -1);
}

} // namespace

// Only "number" is required; its absence throws json::FormatError. "tendered_rial" stays empty
// when absent or null.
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

// Writes the same members fromJson reads, with an absent tendered amount as null, so a saved entry
// reads back the same.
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

// A missing key or kind, a path not starting with '/', or a body that is not an object throws
// json::FormatError. In _load that makes the file not whole and sends it to salvage; in _salvage
// it skips just this entry. An unreadable "at" becomes an invalid QDateTime, and an empty
// "provisional" object leaves provisional unset.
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
    entry.invoiceNumber = json::optText(object, "invoice_no");
    entry.amount = json::optInteger(object, "amount_rial");
    entry.servedTotal = json::optInteger(object, "served_total");
    return entry;
}

// Every member is written, as null when absent, except served_total, which appears only when set.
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
    object["invoice_no"] = json::orNull(invoiceNumber);
    object["amount_rial"] = json::orNull(amount);
    if (servedTotal)
        object["served_total"] = *servedTotal;
    return object;
}

Journal::Journal(Session &session, QObject *parent)
    : QObject(parent)
    , m_session(session)
{
    // Each change of the session may bring a profile and token that can claim ownerless entries.
    connect(&m_session, &Session::changed, this, &Journal::_claim);
}

// The SHA-256 of the token's UTF-8 bytes, as 64 hexadecimal characters; the same token always
// gives the same mark.
QString Journal::tokenMarkOf(const QString &token)
{
    // Enough to know the token again, never enough to use it.
    return QString::fromLatin1(
        QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// A reply counts as an answer only if it has the shape its kind needs: a sale needs a readable
// "invoice", and a payment a "payment" member and a readable receipt. A return needs either a
// readable invoice or a non-blank message. Other kinds always pass. A FormatError while reading
// gives false.
bool Journal::readable(const QString &kind, const json::Json &reply)
{
    try {
        if (kind == sale) {
            if (!json::member(reply, "invoice"))
                return false;
            InvoiceSummary::fromJson(json::object(reply, "invoice"));
        } else if (kind == payment) {
            if (!json::member(reply, "payment"))
                return false;
            PaymentReceipt::fromJson(reply);
        } else if (kind == returned) {
            // The return's invoice when the service gives it; its word that it was done at least.
            if (json::member(reply, "invoice"))
                InvoiceSummary::fromJson(json::object(reply, "invoice"));
            else if (json::text(reply, "message").trimmed().isEmpty())
                return false;
        }
        return true;
    } catch (const json::FormatError &) {
        return false;
    }
}

// m_entries is set before anything is read, so a load that goes wrong leaves an empty list and is
// never tried again. The members change although the method is const.
void Journal::_load() const
{
    if (m_entries)
        return;
    m_entries.emplace();
    if (const std::optional<QString> path = localfile::path(fileName);
        path && QFile::exists(*path)) {
        const std::optional<QByteArray> bytes = localfile::read(*path);
        // True only when every entry parsed and next_number was usable or absent; anything else
        // sends the bytes to _salvage.
        bool whole = false;
        try {
            const std::optional<json::Json> stored = bytes ? json::parse(*bytes) : std::nullopt;
            if (stored && stored->is_object()) {
                std::vector<JournalEntry> read;
                for (const json::Json &object : json::list(*stored, "entries"))
                    read.push_back(JournalEntry::fromJson(object));
                const json::Json *next = json::member(*stored, "next_number");
                // An absent next_number starts numbering at 1; a present but unusable one makes
                // the file not whole.
                const std::optional<qint64> number = next ? usableNumber(*next) : 1;
                if (number) {
                    *m_entries = std::move(read);
                    m_nextNumber = *number;
                    whole = true;
                }
            }
        } catch (const json::FormatError &) {
        }
        // The file exists but its bytes could not be read: freezing stops _save from replacing it.
        if (!bytes) {
            // There, but unreadable: whatever it holds must not be written over.
            m_frozen = true;
            // clang-format off
            m_damage = QStringLiteral("فایل پول‌های این کامپیوتر («%1») خوانده نشد. تا خوانده نشود، روی آن چیزی نوشته نمی‌شود و فروش، برگشت و دریافت ثبت نمی‌شود.").arg(*path);
            // clang-format on
        } else if (!whole) {
            _salvage(*path, *bytes);
        }
    }
    // Example: the file says next_number 5 but an entry holds provisional number 7, so the next
    // number given is 8.
    m_nextNumber = std::max(m_nextNumber, highestNumber(*m_entries) + 1);
    // Runs after the journal's own entries are in, so old sales whose key is already there are
    // skipped.
    _adoptOldDoubts();
}

void Journal::_salvage(const QString &path, const QByteArray &bytes) const
{
    // Each fragment is parsed on its own; a fragment that does not parse or read as an entry is
    // skipped, and a key already taken is not added twice.
    for (const QByteArray &text : entryTexts(bytes)) {
        try {
            const std::optional<json::Json> object = json::parse(text);
            if (!object)
                continue;
            JournalEntry entry = JournalEntry::fromJson(*object);
            const bool known = std::any_of(m_entries->begin(), m_entries->end(),
                [&entry](const JournalEntry &kept) { return kept.key == entry.key; });
            if (!known)
                m_entries->push_back(std::move(entry));
        } catch (const json::FormatError &) {
            // Not an entry we could send as it was; it stays in the copy kept aside.
        }
    }
    // Numbers seen anywhere in the file, also in an entry cut off: none of them is given again.
    static const QRegularExpression numbers(
        QStringLiteral("\"(next_)?number\"\\s*:\\s*([0-9]{1,16})"));
    // Example: "number": 41 raises the next number to at least 42, and "next_number": 50 to at
    // least 50. At most 16 digits are read, which stays below maxNumber.
    const QString text = QString::fromLatin1(bytes);
    for (QRegularExpressionMatchIterator found = numbers.globalMatch(text); found.hasNext();) {
        const QRegularExpressionMatch match = found.next();
        const qint64 number = match.captured(2).toLongLong();
        if (number >= 1 && number <= maxNumber)
            m_nextNumber
                = std::max(m_nextNumber, match.captured(1).isEmpty() ? number + 1 : number);
    }

    // The bytes as they were, beside the file, under a name nothing else uses.
    const QFileInfo file(path);
    // The first name tried has no suffix; if it exists, "-2", "-3" and so on are added until a
    // free name is found.
    const QString stamp = Clock::current().now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside;
    for (int n = 1; aside.isEmpty() || QFile::exists(aside); ++n)
        aside = file.dir().filePath(
            QStringLiteral("till-journal.damaged-%1%2.json")
                .arg(stamp, n > 1 ? QStringLiteral("-%1").arg(n) : QString()));
    const QString count = QString::number(m_entries->size());
    // Without a copy aside, _save would write over the only record of what could not be read, so
    // the journal freezes instead.
    if (!localfile::replace(aside, bytes)) {
        m_frozen = true;
        // clang-format off
        m_damage = QStringLiteral("فایل پول‌های این کامپیوتر («%1») کامل خوانده نشد و نسخه‌ای از آن هم کنار گذاشته نشد (شاید دیسک پر است). %2 مورد از آن خوانده شد و فرستاده می‌شود؛ تا جای نوشتن باز نشود، روی فایل چیزی نوشته نمی‌شود و فروش، برگشت و دریافت تازه ثبت نمی‌شود.").arg(path, count);
        // clang-format on
        return;
    }
    // clang-format off
    m_damage = QStringLiteral("فایل پول‌های این کامپیوتر کامل خوانده نشد. %1 مورد از آن خوانده و نگه داشته شد و فرستاده می‌شود. خود فایل، همان‌طور که بود، در «%2» کنار گذاشته شد.").arg(count, aside);
    // clang-format on
    _save();
}

// Each record in the old file becomes a sale entry posted to /pos/sales. Its body is rebuilt from
// the kept cart, and it is tied to the record's email. An unreadable file leaves everything as it
// is.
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
    // When "sales" is missing or not a list, this loops over nothing, and allTaken is already
    // false, so the old file stays.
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
            // One unusable record keeps the old file, but the others are still taken. On a later
            // run they are skipped by key.
            allTaken = false;
        }
    }
    // The old file goes only once all its sales are safely in the journal.
    if (_save() && allTaken)
        QFile::remove(*path);
}

// Returns false, writing nothing, when frozen or when there is no path. The text is assembled by
// hand so that cached entry texts can be pasted in as they are.
bool Journal::_save() const
{
    const std::optional<QString> path = localfile::path(fileName);
    if (!path || m_frozen)
        return false;
    // Each entry is written as it was last time unless it changed: a long outbox is saved after
    // every answer, and its entries need not be turned into text each time.
    QByteArray file = QByteArrayLiteral("{\"entries\":[");
    // Serves both to know whether a comma is needed and as the set of live keys, so that cached
    // texts of entries gone since are dropped.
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

// Entries of this user are counted. One out of the outbox adds to refusedOther only if refused.
// One in the outbox adds to outbox, and to refused if refused. oldest is the time of the first
// such entry in list order.
Journal::Counts Journal::counts() const
{
    _load();
    Counts counts;
    for (const JournalEntry &entry : *m_entries) {
        if (!entry.inOutbox()) {
            if (entry.refusal && _isMine(entry))
                ++counts.refusedOther;
            continue;
        }
        if (!_isMine(entry))
            continue;
        ++counts.outbox;
        if (entry.refusal)
            ++counts.refused;
        if (!counts.oldest)
            counts.oldest = entry.at;
    }
    return counts;
}

// An entry with an email belongs only to a signed-in profile with that same non-empty email. One
// without is matched by token mark. An entry with neither belongs to nobody until _claim takes it.
bool Journal::_isMine(const JournalEntry &entry) const
{
    const std::optional<Profile> &profile = m_session.profile();
    if (entry.email)
        return profile && !profile->email.isEmpty() && *entry.email == profile->email;
    const std::optional<QString> &token = m_session.api().token();
    return token && entry.tokenMark == tokenMarkOf(*token);
}

// Needs a profile with an email and a token, or it does nothing. Entries with an email stay as
// they are. Ownerless entries are adopted and counted in m_adopted. Entries marked with this token
// are claimed, and entries marked with another token are left alone.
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
        if (entry.email)
            continue;
        if (!entry.tokenMark)
            ++m_adopted; // left behind by a user who signed out before their profile was known
        else if (entry.tokenMark != mark)
            continue;
        entry.email = profile->email;
        entry.tokenMark.reset();
        m_texts.remove(entry.key);
        claimed = true;
    }
    if (claimed) {
        _save();
        Q_EMIT changed();
    }
}

// The token's unclaimed entries lose their mark, which makes them ownerless; the next signed-in
// user's _claim adopts them.
void Journal::release(const QString &token)
{
    _load();
    const QString mark = tokenMarkOf(token);
    bool released = false;
    for (JournalEntry &entry : *m_entries) {
        if (!entry.email && entry.tokenMark == mark) {
            entry.tokenMark.reset();
            m_texts.remove(entry.key);
            released = true;
        }
    }
    if (released) {
        _save();
        Q_EMIT changed();
    }
}

// Reports how many ownerless entries were adopted since the last call, and resets the count to 0.
int Journal::takeAdopted()
{
    return std::exchange(m_adopted, 0);
}

std::optional<QString> Journal::damage() const
{
    _load();
    return m_damage;
}

// Copies of this user's entries, in the order they are kept.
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

// The pointer is into m_entries and holds only until the list next gains or loses an entry.
JournalEntry *Journal::_find(const QString &key) const
{
    _load();
    const auto found = std::find_if(m_entries->begin(), m_entries->end(),
        [&key](const JournalEntry &entry) { return entry.key == key; });
    return found == m_entries->end() ? nullptr : &*found;
}

// The first of this user's entries of that kind for that invoice.
std::optional<JournalEntry> Journal::waitingFor(const QString &kind, qint64 invoiceId) const
{
    for (JournalEntry &entry : mine())
        if (entry.kind == kind && entry.invoiceId == invoiceId)
            return std::move(entry);
    return std::nullopt;
}

// Looks at every user's returns and payments, not sales, matching the invoice id or any allocation
// in the body. A body whose allocations cannot be read is passed over.
std::optional<JournalEntry> Journal::waitingOn(qint64 invoiceId) const
{
    _load();
    for (const JournalEntry &entry : *m_entries) {
        if (entry.kind == sale)
            continue;
        if (entry.invoiceId == invoiceId)
            return entry;
        try {
            for (const json::Json &share : json::list(entry.body, "allocations"))
                if (json::integer(share, "invoice_id") == invoiceId)
                    return entry;
        } catch (const json::FormatError &) {
        }
    }
    return std::nullopt;
}

std::vector<JournalEntry> Journal::refusedOthers() const
{
    std::vector<JournalEntry> refused = mine();
    std::erase_if(
        refused, [](const JournalEntry &entry) { return entry.inOutbox() || !entry.refusal; });
    return refused;
}

// keep saves the entry before _send posts it, so when keep throws, nothing was sent. A key already
// held is sent again rather than kept twice.
QCoro::Task<json::Json> Journal::submit(JournalEntry entry)
{
    _load();
    _claim();
    if (holds(entry.key))
        co_return co_await resend(entry.key);
    entry.provisional.reset(); // a sale sent now is no outbox sale
    co_return co_await _send(keep(std::move(entry)), false);
}

// The entry is tied to the profile's email when known, otherwise to the token's mark, otherwise to
// no one. A number is used only when the entry has a provisional one.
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
    // Kept so that a failed save gives back the number it took.
    const qint64 number = m_nextNumber;
    if (entry.provisional) {
        entry.provisional->number = number;
        ++m_nextNumber;
    }
    m_entries->push_back(entry);
    // On a failed save the list, the cache and the number go back to how they were, and the caller
    // gets notKept.
    if (!_save()) {
        m_entries->pop_back();
        m_texts.remove(entry.key);
        m_nextNumber = number;
        throw notKept();
    }
    Q_EMIT changed();
    return entry;
}

// Only a kept sale can be moved into the outbox. Moving it again returns the number it already
// has, without taking a new one.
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

// An entry being sent cannot be dropped. If the save fails, the entry is put back at the end of
// the list and false is returned.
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

// An unknown key gives a general error with status -1, and a key being sent gives a wait message.
QCoro::Task<json::Json> Journal::resend(QString key)
{
    std::optional<JournalEntry> kept = entry(key);
    if (!kept)
        throw ApiException(ApiException::generalMessage(), -1);
    if (out(key))
        throw ApiException(QStringLiteral("در حال ثبت است؛ کمی صبر کنید."), -1);
    co_return co_await _send(std::move(*kept), true);
}

// The keys are taken first because each _send removes or changes entries. Refused entries are not
// sent again. Returns false only when there was no connection; a destroyed journal ends the loop
// with true.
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
            co_await _send(*kept, true);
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

// key is in m_out while the post is under way, which blocks drop and another resend. A readable
// reply, or a refusal status, is definite. An unreadable reply is turned into an error with status
// 200, and any other exception leaves definite false, so the entry stays to be sent again.
QCoro::Task<json::Json> Journal::_send(JournalEntry entry, bool again)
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
    // The journal is gone: nothing of it is touched, and the outcome passes straight to the
    // caller.
    if (!self) {
        if (failure)
            std::rethrow_exception(failure);
        co_return std::move(*reply);
    }
    m_out.remove(entry.key);
    // Its money was taken: a refused outbox sale waits for a person, never just goes. So does a
    // return or payment refused when sent again: the cash may have changed hands at the first.
    if (definite && failure && (entry.inOutbox() || (again && entry.kind != sale))) {
        // _find rather than the copy: the stored entry must carry the refusal for it to be saved.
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

// path and body are copied into the lambda, so it does not depend on the caller's entry.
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

// Asks the service to price the cart through the session's call, so a rejected sign-in ends the
// session here too.
QCoro::Task<Quote> quoteOf(Session &session, json::Json cart)
{
    const auto post
        = [cart](ApiClient &api) { return api.post(QStringLiteral("/pos/quote"), cart); };
    const json::Json reply = co_await session.call(post);
    co_return Quote::fromJson(reply);
}

} // namespace

// Before an outbox sale goes, its cart is priced again so the sale keeps the total that was shown.
// A changed body and served total are saved before posting, and the caller's copy is updated to
// match.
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
        // The total printed on the provisional receipt is the price to keep.
        honoured = co_await honourShown(sold, entry.provisional->total, quote);
    } catch (const ApiException &error) {
        // No answer: the sale waits as it is. A quote refused: the sale itself goes, and the
        // service says in its own words what it thinks of it.
        if (!refusal(error.status))
            throw;
    } catch (const json::FormatError &) {
    }
    // The journal went away while waiting: status 0 is no refusal, so the sale stays to be sent
    // later.
    if (!self)
        throw ApiException(ApiException::connectionMessage(), 0);
    json::Json body = honoured ? std::move(honoured->body) : std::move(sold);
    const std::optional<qint64> served = honoured ? std::optional(honoured->served) : std::nullopt;
    // Nothing changed, so there is nothing to write.
    if (body == entry.body && served == entry.servedTotal)
        co_return;
    JournalEntry *kept = _find(entry.key);
    if (!kept)
        throw notKept();
    // What goes out is on disk first; the key is the same, so the service records it once.
    std::swap(kept->body, body);
    const std::optional<qint64> before = std::exchange(kept->servedTotal, served);
    m_texts.remove(entry.key);
    // After the swap, body holds the old body, so a failed save restores it and the old served
    // total.
    if (!_save()) {
        kept->body = std::move(body);
        kept->servedTotal = before;
        m_texts.remove(entry.key);
        throw notKept();
    }
    // The caller's copy now matches the disk, so _post sends what was written.
    entry.body = kept->body;
    entry.servedTotal = served;
}
