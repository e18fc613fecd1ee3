/*
 * Keeps two JSON documents in the app-support folder, the till's settings and the current drawer
 * shift's log, both going through JsonFile, which turns a missing folder, an unreadable file or
 * non-object JSON into "nothing stored". TillPrefs loads once, checks each stored member against
 * the values it accepts and falls back to defaults; change() edits the settings in memory,
 * signals, then writes the whole file. ShiftLog holds one shift's sales, refunds, cash moves,
 * drawer openings and note counts. Each mutating coroutine updates memory, emits changed() and
 * then rewrites the whole log, while totals are computed on demand with sums that stop at the
 * 64-bit ends. Until useOwner() switches to a per-owner file, saves go to the shared
 * "till-shift.json".
 */
#include "store.h"

#include "api/local_file.h"
#include "format.h"
#include "platform/clock.h"
#include "platform/folders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// True only for a stored number equal to wanted, so 58 and 58.0 both match, while the text "58" or
// a missing member do not. Callers use it to choose between two allowed values, with anything else
// giving the other one.
bool isNumber(const json::Json *value, double wanted)
{
    return value && value->is_number() && value->get<double>() == wanted;
}

QDateTime timeOrNow(const json::Json &object, std::string_view key)
{
    // When no time can be parsed from the member's text, the record takes the clock's current time
    // instead of failing.
    return localfile::parseIsoTime(json::textForm(object, key)).value_or(Clock::current().now());
}

// Amounts and counts come from a file and may lie anywhere in the 64-bit range: their sums stop
// at its ends instead of overflowing.
qint64 plus(qint64 a, qint64 b)
{
    constexpr qint64 largest = std::numeric_limits<qint64>::max();
    constexpr qint64 smallest = std::numeric_limits<qint64>::min();
    // Example: a = max - 10 and b = 20 gives a > max - 20, so the result is max rather than a
    // wrapped negative number.
    if (b > 0 && a > largest - b)
        return largest;
    // Each test subtracts b from an end only on the side where that subtraction cannot overflow
    // itself.
    if (b < 0 && a < smallest - b)
        return smallest;
    return a + b;
}

// A quantity read as an integer is written back as one; past the 64-bit range it is written as
// the nearest end, since converting it as it is would be undefined.
json::Json quantity(double qty, bool whole)
{
    // 2^63 is one past qint64's maximum, so every double at or above it would overflow the
    // conversion, while all doubles below it fit.
    constexpr double beyond = 0x1p63;
    // A quantity read as a float, and NaN, which has no integer form, are written back as doubles.
    if (!whole || std::isnan(qty))
        return json::Json(qty);
    if (qty >= beyond)
        return json::Json(std::numeric_limits<qint64>::max());
    // -2^63 equals qint64's minimum and converts exactly, so only values strictly below it are
    // clamped.
    if (qty < -beyond)
        return json::Json(std::numeric_limits<qint64>::min());
    // The conversion truncates toward zero, e.g. 3.7 becomes 3.
    return json::Json(qint64(qty));
}

// A limit from the file: a whole number above 0, else the default.
int positiveOr(const json::Json *value, int fallback)
{
    // Floats such as 500.0 are refused as well, since only integer-typed numbers pass.
    if (!value || !value->is_number_integer())
        return fallback;
    const qint64 number = value->get<qint64>();
    // Reading as qint64 first lets a value past the int range, such as 3000000000, fall back to
    // the default instead of being narrowed.
    return number > 0 && number <= std::numeric_limits<int>::max() ? int(number) : fallback;
}

} // namespace

// --- JsonFile

JsonFile::JsonFile(QString name, Folder folder)
    : m_name(std::move(name))
    , m_folder(std::move(folder))
{
}

std::optional<QString> JsonFile::appSupport()
{
    const QString folder = Folders::current().appSupport();
    // An empty path from the platform counts as no folder, so reads find nothing and writes are
    // skipped.
    return folder.isEmpty() ? std::nullopt : std::optional<QString>(folder);
}

std::optional<QString> JsonFile::_file() const
{
    // A JsonFile built with an empty Folder function has no path at all.
    const std::optional<QString> folder = m_folder ? m_folder() : std::nullopt;
    if (!folder)
        return std::nullopt;
    return QDir(*folder).filePath(m_name);
}

QCoro::Task<std::optional<json::Json>> JsonFile::read() const
{
    const std::optional<QString> path = _file();
    if (!path)
        co_return std::nullopt;
    const std::optional<QByteArray> bytes = localfile::read(*path);
    if (!bytes)
        co_return std::nullopt;
    std::optional<json::Json> value = json::parse(*bytes);
    // Valid JSON that is an array or a scalar also reads as nothing, so callers can look members
    // up on the result directly.
    if (!value || !value->is_object())
        co_return std::nullopt;
    co_return value;
}

QCoro::Task<> JsonFile::write(json::Json object) const
{
    // Without a path nothing is written; replace runs within this call, not after a suspension.
    if (const std::optional<QString> path = _file())
        localfile::replace(*path, json::dump(object));
    co_return;
}

// --- TillPrefs

json::Json TillSettings::toJson() const
{
    // Every field is written, defaults included, under the keys load() reads back, so a saved file
    // reloads to the same settings.
    json::Json object = json::Json::object();
    object["printer"] = json::orNull(printer);
    object["paper"] = paper;
    object["auto_print"] = autoPrint;
    object["copies"] = copies;
    object["footer"] = json::toStd(footer);
    object["show_change"] = showChange;
    object["offline_sales"] = offlineSales;
    object["offline_max_sales"] = offlineMaxSales;
    object["offline_max_hours"] = offlineMaxHours;
    object["escpos"] = escpos;
    object["escpos_link"] = json::toStd(escposLink);
    object["escpos_address"] = json::toStd(escposAddress);
    object["escpos_port"] = escposPort;
    object["escpos_dots"] = escposDots;
    object["drawer_on_cash"] = drawerOnCash;
    object["drawer_pin"] = drawerPin;
    object["drawer_on_ms"] = drawerOnMs;
    object["drawer_off_ms"] = drawerOffMs;
    object["drawer_queue"] = json::orNull(drawerQueue);
    json::Json noteList = json::Json::array();
    for (const qint64 note : notes)
        noteList.push_back(note);
    object["notes"] = std::move(noteList);
    return object;
}

std::vector<qint64> defaultNotes(const QString &unit)
{
    // The same money either way; a rial shop also counts the small coins a toman shop rounds
    // away.
    std::vector<qint64> notes {
        2'000'000, 1'000'000, 500'000, 200'000, 100'000, 50'000, 20'000, 10'000, 5'000, 2'000};
    // For the toman unit the list has ten entries ending at 2,000; for any other unit an eleventh,
    // 1,000, follows.
    if (unit != format::toman)
        notes.push_back(1'000);
    return notes;
}

TillPrefs::TillPrefs(QObject *parent)
    : QObject(parent)
    , m_file(QStringLiteral("till-settings.json"))
{
}

QCoro::Task<> TillPrefs::load()
{
    // The guard lets the coroutine see that the object was destroyed while the read was suspended;
    // touching members after that would use freed memory.
    QPointer<TillPrefs> self(this);
    const std::optional<json::Json> stored = co_await m_file.read();
    // Without a stored object nothing changes and no signal fires, so the current values stay.
    if (!self || !stored)
        co_return;
    // Starts from the defaults: any member not accepted below keeps TillSettings's default.
    TillSettings values;
    const json::Json *printer = json::member(*stored, "printer");
    // A printer name of another type says the file is not ours: take nothing from it.
    if (printer && !printer->is_string())
        co_return;
    if (printer)
        values.printer = json::toQString(printer->get<std::string>());
    // Only a stored 58 selects 58; anything else, missing included, gives 80.
    values.paper = isNumber(json::member(*stored, "paper"), 58) ? 58 : 80;
    values.autoPrint = json::flag(*stored, "auto_print");
    values.copies = isNumber(json::member(*stored, "copies"), 2) ? 2 : 1;
    values.footer = json::textForm(*stored, "footer");
    const json::Json *showChange = json::member(*stored, "show_change");
    // The change is shown unless stored as boolean false; a missing or non-boolean member leaves
    // it on.
    values.showChange = !(showChange && showChange->is_boolean() && !showChange->get<bool>());
    values.offlineSales = json::flag(*stored, "offline_sales");
    // Zero, negatives, floats and values past int all give the default, e.g. 0 or 12.5 gives 500.
    values.offlineMaxSales = positiveOr(json::member(*stored, "offline_max_sales"), 500);
    values.offlineMaxHours = positiveOr(json::member(*stored, "offline_max_hours"), 72);
    values.escpos = json::flag(*stored, "escpos");
    const QString link = json::textForm(*stored, "escpos_link");
    // Any other text, "network" included, keeps the default "network".
    if (link == QLatin1String("cups") || link == QLatin1String("device"))
        values.escposLink = link;
    values.escposAddress = json::textForm(*stored, "escpos_address");
    const int port = positiveOr(json::member(*stored, "escpos_port"), 9100);
    // positiveOr already refuses 0 and negatives; this adds the upper bound, so 70000 gives 9100.
    values.escposPort = port <= 65535 ? port : 9100;
    const int dots = positiveOr(json::member(*stored, "escpos_dots"), 576);
    // Only these three widths are accepted; any other, e.g. 600, gives 576.
    values.escposDots = dots == 384 || dots == 512 ? dots : 576;
    values.drawerOnCash = json::flag(*stored, "drawer_on_cash");
    values.drawerPin = isNumber(json::member(*stored, "drawer_pin"), 5) ? 5 : 2;
    const int on = positiveOr(json::member(*stored, "drawer_on_ms"), 50);
    // Both pulse times must lie in 2 to 510; 1 or 600 give the default.
    values.drawerOnMs = on >= 2 && on <= 510 ? on : 50;
    const int off = positiveOr(json::member(*stored, "drawer_off_ms"), 500);
    values.drawerOffMs = off >= 2 && off <= 510 ? off : 500;
    if (const json::Json *queue = json::member(*stored, "drawer_queue");
        queue && queue->is_string())
        values.drawerQueue = json::toQString(queue->get<std::string>());
    // A list of whole amounts above 0, or the default; anything else is not ours.
    if (const json::Json *notes = json::member(*stored, "notes"); notes && notes->is_array()) {
        for (const json::Json &note : *notes) {
            // One bad entry empties the whole list, so the default notes are used rather than a
            // list missing some of them.
            if (!note.is_number_integer() || note.get<qint64>() <= 0) {
                values.notes.clear();
                break;
            }
            values.notes.push_back(note.get<qint64>());
        }
    }
    // The old settings are replaced only after every member was checked; the early returns above
    // leave the previous values in place.
    m_values = std::move(values);
    Q_EMIT changed();
}

QCoro::Task<> TillPrefs::change(std::function<void(TillSettings &)> edit)
{
    // No checks run here: edit may store values that load() would later replace with defaults. The
    // signal fires before the write, so listeners see the change whether or not it reaches the
    // file.
    edit(m_values);
    Q_EMIT changed();
    co_await m_file.write(m_values.toJson());
}

// --- Shift log records

SoldLine SoldLine::fromJson(const json::Json &object)
{
    SoldLine line;
    line.variantId = json::integer(object, "v");
    line.name = json::textForm(object, "n");
    // A missing "q" leaves qty 0 but marks it whole, so it is written back as the integer 0; a
    // non-number throws FormatError, which ShiftLog::_take catches.
    if (const json::Json *qty = json::member(object, "q")) {
        if (!qty->is_number())
            throw json::FormatError("member \"q\" is not a number");
        line.qty = qty->get<double>();
        // 3 reads as whole while 3.0 or 2.5 do not, so each is written back in the form it was
        // read.
        line.wholeQty = !qty->is_number_float();
    } else {
        line.wholeQty = true;
    }
    line.total = json::integer(object, "t");
    line.unit = json::optText(object, "u");
    return line;
}

json::Json SoldLine::toJson() const
{
    json::Json object = json::Json::object();
    object["v"] = variantId;
    object["n"] = json::toStd(name);
    // quantity() keeps the integer or float form noted when the line was read.
    object["q"] = quantity(qty, wholeQty);
    object["t"] = total;
    object["u"] = json::orNull(unit);
    return object;
}

ShiftSale ShiftSale::fromJson(const json::Json &object)
{
    ShiftSale sale;
    sale.id = json::integer(object, "id");
    sale.number = json::optText(object, "no");
    sale.total = json::integer(object, "total");
    sale.method = json::textForm(object, "m");
    sale.methodLabel = json::textForm(object, "ml");
    sale.at = timeOrNow(object, "at");
    sale.lines = json::listOf(object, "lines", &SoldLine::fromJson);
    sale.key = json::optText(object, "key");
    // These members are absent for online sales, leaving them empty and "ack" false.
    sale.provisionalNumber = json::optInteger(object, "pno");
    sale.provisionalTotal = json::optInteger(object, "ptotal");
    sale.acknowledged = json::flag(object, "ack");
    sale.servedTotal = json::optInteger(object, "served");
    return sale;
}

json::Json ShiftSale::toJson() const
{
    json::Json lineList = json::Json::array();
    for (const SoldLine &line : lines)
        lineList.push_back(line.toJson());
    json::Json object = json::Json::object();
    object["id"] = id;
    object["no"] = json::orNull(number);
    object["total"] = total;
    object["m"] = json::toStd(method);
    object["ml"] = json::toStd(methodLabel);
    object["at"] = json::toStd(localfile::isoTime(at));
    object["lines"] = std::move(lineList);
    // Only a sale made without the service carries these, so a day of online sales is written
    // as before.
    if (key || provisionalNumber) {
        // The provisional total and "ack" are written even when null or false, while "served"
        // appears only once a served total exists, so reading back gives the same empty value.
        object["key"] = json::orNull(key);
        object["pno"] = json::orNull(provisionalNumber);
        object["ptotal"] = json::orNull(provisionalTotal);
        object["ack"] = acknowledged;
        if (servedTotal)
            object["served"] = *servedTotal;
    }
    return object;
}

SetAsideSale SetAsideSale::fromJson(const json::Json &object)
{
    SetAsideSale sale;
    sale.key = json::text(object, "key");
    sale.provisionalNumber = json::integer(object, "pno");
    sale.total = json::integer(object, "total");
    sale.reason = json::textForm(object, "reason");
    sale.refusal = json::textForm(object, "refusal");
    sale.at = timeOrNow(object, "at");
    sale.what = json::textForm(object, "what");
    return sale;
}

json::Json SetAsideSale::toJson() const
{
    json::Json object = json::Json::object();
    object["key"] = json::toStd(key);
    object["pno"] = provisionalNumber;
    object["total"] = total;
    object["reason"] = json::toStd(reason);
    object["refusal"] = json::toStd(refusal);
    object["at"] = json::toStd(localfile::isoTime(at));
    // Only a set-aside return or payment carries "what"; a plain sale's record has no such member.
    if (!what.isEmpty())
        object["what"] = json::toStd(what);
    return object;
}

DrawerMove DrawerMove::fromJson(const json::Json &object)
{
    DrawerMove move;
    move.at = timeOrNow(object, "at");
    move.user = json::textForm(object, "user");
    move.rial = json::integer(object, "rial");
    move.reason = json::textForm(object, "reason");
    return move;
}

json::Json DrawerMove::toJson() const
{
    json::Json object = json::Json::object();
    object["at"] = json::toStd(localfile::isoTime(at));
    object["user"] = json::toStd(user);
    object["rial"] = rial;
    object["reason"] = json::toStd(reason);
    return object;
}

DrawerOpening DrawerOpening::fromJson(const json::Json &object)
{
    DrawerOpening opening;
    opening.at = timeOrNow(object, "at");
    opening.user = json::textForm(object, "user");
    opening.reason = json::textForm(object, "reason");
    return opening;
}

json::Json DrawerOpening::toJson() const
{
    json::Json object = json::Json::object();
    object["at"] = json::toStd(localfile::isoTime(at));
    object["user"] = json::toStd(user);
    object["reason"] = json::toStd(reason);
    return object;
}

NoteCount NoteCount::fromJson(const json::Json &object)
{
    // Initialisers follow NoteCount's member order, worth first and then count.
    return {json::integer(object, "rial"), json::integer(object, "n")};
}

json::Json NoteCount::toJson() const
{
    json::Json object = json::Json::object();
    object["rial"] = rial;
    object["n"] = count;
    return object;
}

qint64 countedSum(const std::vector<NoteCount> &counts)
{
    qint64 sum = 0;
    for (const NoteCount &note : counts) {
        qint64 worth = 0;
        // The builtin returns true on overflow; the product's sign then picks the end, e.g. 10^12
        // rials times 10^8 gives max, and one negative factor gives min.
        if (__builtin_mul_overflow(note.rial, note.count, &worth))
            worth = (note.rial < 0) != (note.count < 0) ? std::numeric_limits<qint64>::min()
                                                        : std::numeric_limits<qint64>::max();
        // The running sum also stops at the ends, so many large notes cannot wrap it.
        sum = plus(sum, worth);
    }
    return sum;
}

ShiftRefund ShiftRefund::fromJson(const json::Json &object)
{
    ShiftRefund refund;
    refund.invoiceId = json::integer(object, "id");
    refund.kind = json::text(object, "kind");
    refund.amount = json::integer(object, "amount");
    refund.cash = json::integer(object, "cash");
    refund.at = timeOrNow(object, "at");
    refund.key = json::optText(object, "key");
    return refund;
}

json::Json ShiftRefund::toJson() const
{
    json::Json object = json::Json::object();
    object["id"] = invoiceId;
    object["kind"] = json::toStd(kind);
    object["amount"] = amount;
    object["cash"] = cash;
    object["at"] = json::toStd(localfile::isoTime(at));
    // The key is written even when null, for voids that carry none.
    object["key"] = json::orNull(key);
    return object;
}

// --- ShiftLog

ShiftLog::ShiftLog(QObject *parent)
    : QObject(parent)
    , m_file(QStringLiteral("till-shift.json"))
{
}

QDateTime ShiftLog::openedAt() const
{
    // m_openedAt is mutable so a const reader can fix the opening time the first time it is asked;
    // later calls give the same time until load, useOwner or close sets it again.
    if (!m_openedAt)
        m_openedAt = Clock::current().now();
    return *m_openedAt;
}

qint64 ShiftLog::picksOf(qint64 variantId) const
{
    // A linear search over a vector keeps picks in first-sold order.
    const auto found = std::find_if(m_picks.begin(), m_picks.end(),
        [variantId](const auto &pick) { return pick.first == variantId; });
    return found == m_picks.end() ? 0 : found->second;
}

QCoro::Task<> ShiftLog::load()
{
    QPointer<ShiftLog> self(this);
    // The name is taken before suspending because useOwner may replace m_file while the read is
    // pending, and that result would belong to the previous owner.
    const QString name = m_file.name();
    const std::optional<json::Json> stored = co_await m_file.read();
    // The log changed hands meanwhile: that file is no longer its own.
    if (!self || !stored || m_file.name() != name)
        co_return;
    // When _take fails partway, members read before the bad one have already changed, yet no
    // signal is sent.
    if (_take(*stored))
        Q_EMIT changed();
}

bool ShiftLog::_take(const json::Json &file)
{
    // Set before the try, so a file that fails later still keeps its opening time.
    m_openedAt = timeOrNow(file, "opened_at");
    try {
        m_float = json::integer(file, "float");
        // Clearing first means that if listOf throws, the sales list stays empty instead of
        // holding the previous log's sales.
        m_sales.clear();
        m_sales = json::listOf(file, "sales", &ShiftSale::fromJson);
        m_picks.clear();
        // Only plain decimal text with an optional minus passes, so "12abc", "+5" or " 7" throw;
        // toLongLong then refuses numbers too large for 64 bits, such as a 20-digit key.
        static const QRegularExpression decimal(QStringLiteral("^-?[0-9]+$"));
        std::vector<std::pair<qint64, qint64>> picks;
        for (const auto &[key, value] : json::object(file, "picks").items()) {
            const QString id = json::toQString(key);
            bool ok = decimal.match(id).hasMatch();
            const qint64 variantId = ok ? id.toLongLong(&ok) : 0;
            if (!ok)
                throw json::FormatError("a picks key is not a decimal integer");
            // Picks are built in a local vector and moved in only after every key parsed, so a bad
            // key leaves m_picks empty rather than half filled.
            picks.emplace_back(variantId, json::asInteger(value, "picks"));
        }
        m_picks = std::move(picks);
        // Absent from the files of earlier versions: none moved.
        m_cashIn = json::integer(file, "cash_in");
        m_cashOut = json::integer(file, "cash_out");
        m_setAside = json::listOf(file, "set_aside", &SetAsideSale::fromJson);
        m_moves = json::listOf(file, "moves", &DrawerMove::fromJson);
        m_openings = json::listOf(file, "openings", &DrawerOpening::fromJson);
        m_openCount = json::listOf(file, "open_count", &NoteCount::fromJson);
        m_closeCount = json::listOf(file, "close_count", &NoteCount::fromJson);
        m_refunds = json::listOf(file, "refunds", &ShiftRefund::fromJson);
    } catch (const json::FormatError &) {
        // What was read before the faulty member stays; the file is left for the next write.
        return false;
    }
    return true;
}

void ShiftLog::_forget()
{
    // Returns all shift state to that of a fresh log, leaving the owner fields alone; the reset
    // time means the next openedAt() fixes a new one.
    m_openedAt.reset();
    m_float = 0;
    m_sales.clear();
    m_picks.clear();
    m_cashIn = 0;
    m_cashOut = 0;
    m_setAside.clear();
    m_refunds.clear();
    m_moves.clear();
    m_openings.clear();
    m_openCount.clear();
    m_closeCount.clear();
}

QString ShiftLog::fileFor(const QString &email, const QString &shop)
{
    // The newline keeps the parts apart: ("a", "bc") hashes "a\nbc" and ("ab", "c") hashes
    // "ab\nc".
    const QByteArray owner = (email + QLatin1Char('\n') + shop).toUtf8();
    // The first 16 hex digits, eight bytes of the SHA-256 digest, name the file, so the same email
    // and shop always give the same name while neither appears in it.
    return QStringLiteral("till-shift-%1.json")
        .arg(QString::fromLatin1(
            QCryptographicHash::hash(owner, QCryptographicHash::Sha256).toHex().left(16)));
}

QCoro::Task<> ShiftLog::useOwner(QString email, QString shop)
{
    // An empty email, or the owner already in use, changes nothing and reads nothing.
    if (email.isEmpty() || (email == m_ownerEmail && shop == m_ownerShop))
        co_return;
    QPointer<ShiftLog> self(this);
    m_ownerEmail = email;
    m_ownerShop = shop;
    // The new file is set before clearing and signalling, so views show an empty log at once and
    // any save during the read goes to the owner's own file.
    m_file = JsonFile(fileFor(email, shop));
    _forget();
    Q_EMIT changed();
    // The read runs on a copy, so another useOwner replacing m_file meanwhile does not affect it.
    const JsonFile own = m_file;
    std::optional<json::Json> stored = co_await own.read();
    // Another useOwner call arrived while this read was suspended; its owner wins and this call
    // stops.
    if (!self || m_ownerEmail != email || m_ownerShop != shop)
        co_return;
    bool adopted = false;
    if (!stored) {
        // The one log of an earlier version: its sales are somebody's, so it goes to one owner.
        const JsonFile shared(QStringLiteral("till-shift.json"));
        stored = co_await shared.read();
        if (!self || m_ownerEmail != email || m_ownerShop != shop)
            co_return;
        try {
            // Adopted only when the "owner" member gives an empty object; a FormatError from it
            // leaves adopted false, so another owner's log is not taken.
            adopted = stored && json::object(*stored, "owner").empty();
        } catch (const json::FormatError &) {
        }
        if (!adopted)
            stored.reset();
    }
    if (stored && _take(*stored))
        Q_EMIT changed();
    if (!adopted)
        co_return;
    // The owner's own file is written first, and the shared file is removed only once that file
    // exists, so a failed write keeps the old log on disk.
    co_await _save();
    if (const std::optional<QString> folder = JsonFile::appSupport();
        folder && QFile::exists(QDir(*folder).filePath(fileFor(email, shop))))
        QFile::remove(QDir(*folder).filePath(QStringLiteral("till-shift.json")));
}

QCoro::Task<> ShiftLog::record(ShiftSale sale)
{
    // A sale counts as logged when its nonzero invoice id or its client key matches one already
    // logged; one with id 0 and no key always matches nothing.
    const bool logged
        = std::any_of(m_sales.begin(), m_sales.end(), [&sale](const ShiftSale &known) {
              return (sale.id != 0 && known.id == sale.id) || (sale.key && known.key == sale.key);
          });
    if (logged)
        co_return;
    // Each line adds one pick, so a variant on two lines of one sale adds 2; quantities are not
    // counted.
    for (const SoldLine &line : sale.lines) {
        const auto found = std::find_if(m_picks.begin(), m_picks.end(),
            [&line](const auto &pick) { return pick.first == line.variantId; });
        if (found != m_picks.end())
            found->second = plus(found->second, 1);
        else
            m_picks.emplace_back(line.variantId, 1);
    }
    m_sales.push_back(std::move(sale));
    Q_EMIT changed();
    co_await _save();
}

QCoro::Task<> ShiftLog::settle(QString key, qint64 id, std::optional<QString> number, qint64 total,
    std::optional<qint64> servedTotal)
{
    const auto found = std::find_if(
        m_sales.begin(), m_sales.end(), [&key](const ShiftSale &sale) { return sale.key == key; });
    // A sale without a key never equals the given key, so only offline sales can be settled.
    if (found == m_sales.end() || found->id != 0)
        co_return; // made in a shift that is closed, or settled already
    found->id = id;
    found->number = std::move(number);
    found->total = total;
    found->servedTotal = servedTotal;
    Q_EMIT changed();
    co_await _save();
}

QCoro::Task<> ShiftLog::acknowledge(QString key)
{
    const auto found = std::find_if(
        m_sales.begin(), m_sales.end(), [&key](const ShiftSale &sale) { return sale.key == key; });
    // Nothing is saved or signalled when no sale has that key or it was already acknowledged.
    if (found == m_sales.end() || found->acknowledged)
        co_return;
    found->acknowledged = true;
    Q_EMIT changed();
    co_await _save();
}

QCoro::Task<> ShiftLog::setAside(SetAsideSale sale)
{
    // A second sale with the same key is ignored.
    if (std::any_of(m_setAside.begin(), m_setAside.end(),
            [&sale](const SetAsideSale &known) { return known.key == sale.key; }))
        co_return;
    m_setAside.push_back(std::move(sale));
    Q_EMIT changed();
    co_await _save();
}

std::vector<SetAsideSale> ShiftLog::setAsideInShift() const
{
    std::vector<SetAsideSale> inShift;
    std::copy_if(m_setAside.begin(), m_setAside.end(), std::back_inserter(inShift),
        [this](const SetAsideSale &sale) { return sale.at >= openedAt(); });
    return inShift;
}

int ShiftLog::provisionalCount() const
{
    // Example: three provisional sales of which one was set aside give 2.
    return int(std::count_if(m_sales.begin(), m_sales.end(), [this](const ShiftSale &sale) {
        return sale.provisional()
            && std::none_of(m_setAside.begin(), m_setAside.end(),
                [&sale](const SetAsideSale &aside) { return aside.key == sale.key; });
    }));
}

std::vector<ShiftSale> ShiftLog::differences() const
{
    std::vector<ShiftSale> differ;
    std::copy_if(m_sales.begin(), m_sales.end(), std::back_inserter(differ),
        [](const ShiftSale &sale) { return sale.differs(); });
    return differ;
}

QCoro::Task<> ShiftLog::setFloat(qint64 rials)
{
    // The float is stored as given; no sign or range check runs.
    m_float = rials;
    Q_EMIT changed();
    co_await _save();
}

QCoro::Task<> ShiftLog::moveCash(qint64 rials)
{
    // In and out are kept as separate totals; an outflow adds its size, so -5,000 adds 5,000 to
    // m_cashOut. A zero neither signals nor saves.
    if (rials > 0)
        m_cashIn = plus(m_cashIn, rials);
    else if (rials < 0)
        m_cashOut = plus(m_cashOut, format::clampedMinus(0, rials));
    else
        co_return;
    Q_EMIT changed();
    co_await _save();
}

QCoro::Task<> ShiftLog::addMove(DrawerMove move)
{
    // A move of zero rials is dropped without a signal or a save.
    if (move.rial == 0)
        co_return;
    m_moves.push_back(std::move(move));
    Q_EMIT changed();
    co_await _save();
}

qint64 ShiftLog::movedIn() const
{
    qint64 sum = 0;
    for (const DrawerMove &move : m_moves)
        if (move.rial > 0)
            sum = plus(sum, move.rial);
    return sum;
}

qint64 ShiftLog::movedOut() const
{
    qint64 sum = 0;
    for (const DrawerMove &move : m_moves)
        if (move.rial < 0)
            sum = plus(sum, format::clampedMinus(0, move.rial));
    return sum;
}

QCoro::Task<> ShiftLog::addOpening(DrawerOpening opening)
{
    // Openings are not deduplicated; every call adds one.
    m_openings.push_back(std::move(opening));
    Q_EMIT changed();
    co_await _save();
}

QCoro::Task<> ShiftLog::setCount(bool closing, std::vector<NoteCount> counts)
{
    (closing ? m_closeCount : m_openCount) = std::move(counts);
    Q_EMIT changed();
    co_await _save();
}

QCoro::Task<> ShiftLog::close()
{
    // Picks and the owner stay across the close; everything else of the shift is zeroed, and the
    // opening time becomes now.
    m_sales.clear();
    m_float = 0;
    m_cashIn = 0;
    m_cashOut = 0;
    m_moves.clear();
    m_openings.clear();
    m_openCount.clear();
    m_closeCount.clear();
    m_refunds.clear();
    // Sales set aside stay on record past the shift: their money was taken.
    m_openedAt = Clock::current().now();
    Q_EMIT changed();
    co_await _save();
}

json::Json ShiftLog::toJson() const
{
    json::Json sales = json::Json::array();
    for (const ShiftSale &sale : m_sales)
        sales.push_back(sale.toJson());
    json::Json picks = json::Json::object();
    for (const auto &[variantId, count] : m_picks)
        picks[std::to_string(variantId)] = count;
    json::Json object = json::Json::object();
    // openedAt() fixes the time when none is set, so writing can set it.
    object["opened_at"] = json::toStd(localfile::isoTime(openedAt()));
    object["float"] = m_float;
    object["sales"] = std::move(sales);
    object["picks"] = std::move(picks);
    object["cash_in"] = m_cashIn;
    object["cash_out"] = m_cashOut;
    // "set_aside" is left out when there are none.
    if (!m_setAside.empty()) {
        json::Json setAside = json::Json::array();
        for (const SetAsideSale &sale : m_setAside)
            setAside.push_back(sale.toJson());
        object["set_aside"] = std::move(setAside);
    }
    // Written only when there is something: a shift without them is written as before.
    const auto put = [&object](const char *key, const auto &records) {
        if (records.empty())
            return;
        json::Json list = json::Json::array();
        for (const auto &record : records)
            list.push_back(record.toJson());
        object[key] = std::move(list);
    };
    put("moves", m_moves);
    put("openings", m_openings);
    put("open_count", m_openCount);
    put("close_count", m_closeCount);
    put("refunds", m_refunds);
    // The owner is written only once useOwner set one; useOwner adopts a shared file only when it
    // has no owner.
    if (owned())
        object["owner"]
            = {{"email", json::toStd(m_ownerEmail)}, {"shop", json::toStd(m_ownerShop)}};
    return object;
}

QCoro::Task<> ShiftLog::_save()
{
    // Each change rewrites the whole log; there is no partial update.
    co_await m_file.write(toJson());
}

qint64 ShiftLog::total() const
{
    qint64 sum = 0;
    for (const ShiftSale &sale : m_sales)
        sum = plus(sum, sale.total);
    // The shift's sales less every refund, both sums stopping at the 64-bit ends.
    return format::clampedMinus(sum, refunded());
}

const ShiftSale *ShiftLog::saleOf(qint64 invoiceId) const
{
    // Provisional sales have id 0, so id 0 never finds a sale.
    if (invoiceId == 0)
        return nullptr;
    const auto found = std::find_if(m_sales.begin(), m_sales.end(),
        [invoiceId](const ShiftSale &sale) { return sale.id == invoiceId; });
    return found == m_sales.end() ? nullptr : &*found;
}

QCoro::Task<> ShiftLog::refund(ShiftRefund refund)
{
    const ShiftSale *sale = saleOf(refund.invoiceId);
    // A void is a duplicate when the invoice already has one; a return is a duplicate only when it
    // has a key matching an earlier refund's key on the same invoice, so a keyless return is never
    // one.
    const bool known = std::any_of(m_refunds.begin(), m_refunds.end(), [&refund](const auto &had) {
        return had.invoiceId == refund.invoiceId
            && (refund.kind == ShiftRefund::voided ? had.kind == refund.kind
                                                   : refund.key && had.key == refund.key);
    });
    // A refund for a sale not in this shift, or with a negative amount or cash, is ignored.
    if (!sale || known || refund.amount < 0 || refund.cash < 0)
        co_return;
    // A void takes back what returns left of the sale.
    if (refund.kind == ShiftRefund::voided)
        refund.amount
            = std::max<qint64>(0, format::clampedMinus(sale->total, _refundedOn(sale->id)));
    // Cash handed back cannot exceed the amount: amount 70,000 with cash 90,000 stores 70,000.
    refund.cash = std::min(refund.cash, refund.amount);
    m_refunds.push_back(std::move(refund));
    Q_EMIT changed();
    co_await _save();
}

qint64 ShiftLog::_refundedOn(qint64 invoiceId) const
{
    qint64 sum = 0;
    for (const ShiftRefund &refund : m_refunds)
        if (refund.invoiceId == invoiceId)
            sum = plus(sum, refund.amount);
    return sum;
}

qint64 ShiftLog::refunded() const
{
    qint64 sum = 0;
    for (const ShiftRefund &refund : m_refunds)
        sum = plus(sum, refund.amount);
    return sum;
}

qint64 ShiftLog::cashRefunded() const
{
    qint64 sum = 0;
    for (const ShiftRefund &refund : m_refunds)
        sum = plus(sum, refund.cash);
    return sum;
}

qint64 ShiftLog::average() const
{
    // An empty shift averages 0, avoiding division by zero.
    if (m_sales.empty())
        return 0;
    // In integers: a real division loses the last digits of large totals, and rounding a real
    // past the 64-bit range gives no defined result.
    const auto count = qint64(m_sales.size());
    const qint64 sum = total();
    // Division truncates toward zero and the remainder keeps the sum's sign.
    const qint64 mean = sum / count;
    const qint64 rest = sum % count;
    // Halves round away from zero: 7 over 2 gives mean 3, rest 1, so 4; -7 over 2 gives -3, rest
    // -1, so -4.
    if (2 * std::abs(rest) >= count)
        return sum < 0 ? mean - 1 : mean + 1;
    return mean;
}

qint64 ShiftLog::cashSales() const
{
    qint64 sum = 0;
    for (const ShiftSale &sale : m_sales) {
        // Only sales paid by "cash" count, but every refund's cash part is subtracted.
        if (sale.method == QLatin1String("cash"))
            sum = plus(sum, sale.total);
    }
    return format::clampedMinus(sum, cashRefunded());
}

qint64 ShiftLog::expectedCash() const
{
    // Float, cash sales, cash received and cash moved in, less cash paid out and cash moved out,
    // each step stopping at the 64-bit ends.
    const qint64 in = plus(plus(plus(m_float, cashSales()), m_cashIn), movedIn());
    return format::clampedMinus(in, plus(m_cashOut, movedOut()));
}

std::vector<MethodTotal> ShiftLog::byMethod() const
{
    std::vector<MethodTotal> groups; // in order of each method's first sale
    for (const ShiftSale &sale : m_sales) {
        auto group = std::find_if(groups.begin(), groups.end(),
            [&sale](const MethodTotal &known) { return known.key == sale.method; });
        // Groups appear in order of each method's first sale; the label is taken from the latest
        // sale of that method.
        if (group == groups.end())
            group = groups.insert(groups.end(), MethodTotal {0, sale.method, {}, 0});
        ++group->count;
        group->label = sale.methodLabel;
        // Each sale counts net of its own refunds; provisional sales have id 0 and no refunds, so
        // they count in full.
        group->total = plus(group->total, format::clampedMinus(sale.total, _refundedOn(sale.id)));
    }
    // A stable sort keeps first-sale order among equal totals.
    std::stable_sort(groups.begin(), groups.end(),
        [](const MethodTotal &a, const MethodTotal &b) { return a.total > b.total; });
    return groups;
}

std::vector<TopItem> ShiftLog::top() const
{
    std::vector<std::pair<qint64, TopItem>> groups; // in order of first sight
    for (const ShiftSale &sale : m_sales) {
        for (const SoldLine &line : sale.lines) {
            // Lines are grouped by variant with the name of the last line seen; refunds are not
            // subtracted here.
            auto group = std::find_if(groups.begin(), groups.end(),
                [&line](const auto &known) { return known.first == line.variantId; });
            if (group == groups.end())
                group = groups.insert(groups.end(), {line.variantId, TopItem {}});
            group->second.name = line.name;
            group->second.qty += line.qty;
            group->second.total = plus(group->second.total, line.total);
        }
    }
    std::stable_sort(groups.begin(), groups.end(),
        [](const auto &a, const auto &b) { return a.second.total > b.second.total; });
    std::vector<TopItem> best;
    // At most five items, highest total first.
    for (size_t i = 0; i < groups.size() && i < 5; ++i)
        best.push_back(groups[i].second);
    return best;
}
