#include "store.h"

#include "api/local_file.h"
#include "format.h"
#include "platform/clock.h"
#include "platform/folders.h"

#include <QDir>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool isNumber(const json::Json *value, double wanted)
{
    return value && value->is_number() && value->get<double>() == wanted;
}

QDateTime timeOrNow(const json::Json &object, std::string_view key)
{
    return localfile::parseIsoTime(json::textForm(object, key)).value_or(Clock::current().now());
}

// Amounts and counts come from a file and may lie anywhere in the 64-bit range: their sums stop
// at its ends instead of overflowing.
qint64 plus(qint64 a, qint64 b)
{
    constexpr qint64 largest = std::numeric_limits<qint64>::max();
    constexpr qint64 smallest = std::numeric_limits<qint64>::min();
    if (b > 0 && a > largest - b)
        return largest;
    if (b < 0 && a < smallest - b)
        return smallest;
    return a + b;
}

// A quantity read as an integer is written back as one; past the 64-bit range it is written as
// the nearest end, since converting it as it is would be undefined.
json::Json quantity(double qty, bool whole)
{
    constexpr double beyond = 0x1p63;
    if (!whole || std::isnan(qty))
        return json::Json(qty);
    if (qty >= beyond)
        return json::Json(std::numeric_limits<qint64>::max());
    if (qty < -beyond)
        return json::Json(std::numeric_limits<qint64>::min());
    return json::Json(qint64(qty));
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
    return folder.isEmpty() ? std::nullopt : std::optional<QString>(folder);
}

std::optional<QString> JsonFile::_file() const
{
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
    if (!value || !value->is_object())
        co_return std::nullopt;
    co_return value;
}

QCoro::Task<> JsonFile::write(json::Json object) const
{
    if (const std::optional<QString> path = _file())
        localfile::replace(*path, json::dump(object));
    co_return;
}

// --- TillPrefs

json::Json TillSettings::toJson() const
{
    json::Json object = json::Json::object();
    object["printer"] = json::orNull(printer);
    object["paper"] = paper;
    object["auto_print"] = autoPrint;
    object["copies"] = copies;
    object["footer"] = json::toStd(footer);
    object["show_change"] = showChange;
    return object;
}

TillPrefs::TillPrefs(QObject *parent)
    : QObject(parent)
    , m_file(QStringLiteral("till-settings.json"))
{
}

QCoro::Task<> TillPrefs::load()
{
    QPointer<TillPrefs> self(this);
    const std::optional<json::Json> stored = co_await m_file.read();
    if (!self || !stored)
        co_return;
    TillSettings values;
    const json::Json *printer = json::member(*stored, "printer");
    // A printer name of another type says the file is not ours: take nothing from it.
    if (printer && !printer->is_string())
        co_return;
    if (printer)
        values.printer = json::toQString(printer->get<std::string>());
    values.paper = isNumber(json::member(*stored, "paper"), 58) ? 58 : 80;
    values.autoPrint = json::flag(*stored, "auto_print");
    values.copies = isNumber(json::member(*stored, "copies"), 2) ? 2 : 1;
    values.footer = json::textForm(*stored, "footer");
    const json::Json *showChange = json::member(*stored, "show_change");
    values.showChange = !(showChange && showChange->is_boolean() && !showChange->get<bool>());
    m_values = std::move(values);
    Q_EMIT changed();
}

QCoro::Task<> TillPrefs::change(std::function<void(TillSettings &)> edit)
{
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
    if (const json::Json *qty = json::member(object, "q")) {
        if (!qty->is_number())
            throw json::FormatError("member \"q\" is not a number");
        line.qty = qty->get<double>();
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
    if (!m_openedAt)
        m_openedAt = Clock::current().now();
    return *m_openedAt;
}

qint64 ShiftLog::picksOf(qint64 variantId) const
{
    const auto found = std::find_if(m_picks.begin(), m_picks.end(),
        [variantId](const auto &pick) { return pick.first == variantId; });
    return found == m_picks.end() ? 0 : found->second;
}

QCoro::Task<> ShiftLog::load()
{
    QPointer<ShiftLog> self(this);
    const std::optional<json::Json> stored = co_await m_file.read();
    if (!self || !stored)
        co_return;
    const json::Json &file = *stored;
    m_openedAt = timeOrNow(file, "opened_at");
    try {
        m_float = json::integer(file, "float");
        m_sales.clear();
        m_sales = json::listOf(file, "sales", &ShiftSale::fromJson);
        m_picks.clear();
        static const QRegularExpression decimal(QStringLiteral("^-?[0-9]+$"));
        std::vector<std::pair<qint64, qint64>> picks;
        for (const auto &[key, value] : json::object(file, "picks").items()) {
            const QString id = json::toQString(key);
            bool ok = decimal.match(id).hasMatch();
            const qint64 variantId = ok ? id.toLongLong(&ok) : 0;
            if (!ok)
                throw json::FormatError("a picks key is not a decimal integer");
            picks.emplace_back(variantId, json::asInteger(value, "picks"));
        }
        m_picks = std::move(picks);
        // Absent from the files of earlier versions: none moved.
        m_cashIn = json::integer(file, "cash_in");
        m_cashOut = json::integer(file, "cash_out");
    } catch (const json::FormatError &) {
        // What was read before the faulty member stays; the file is left for the next write.
        co_return;
    }
    Q_EMIT changed();
}

QCoro::Task<> ShiftLog::record(ShiftSale sale)
{
    const bool logged = std::any_of(m_sales.begin(), m_sales.end(),
        [&sale](const ShiftSale &known) { return known.id == sale.id; });
    if (logged)
        co_return;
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

QCoro::Task<> ShiftLog::setFloat(qint64 rials)
{
    m_float = rials;
    Q_EMIT changed();
    co_await _save();
}

QCoro::Task<> ShiftLog::moveCash(qint64 rials)
{
    if (rials > 0)
        m_cashIn = plus(m_cashIn, rials);
    else if (rials < 0)
        m_cashOut = plus(m_cashOut, format::clampedMinus(0, rials));
    else
        co_return;
    Q_EMIT changed();
    co_await _save();
}

QCoro::Task<> ShiftLog::close()
{
    m_sales.clear();
    m_float = 0;
    m_cashIn = 0;
    m_cashOut = 0;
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
    object["opened_at"] = json::toStd(localfile::isoTime(openedAt()));
    object["float"] = m_float;
    object["sales"] = std::move(sales);
    object["picks"] = std::move(picks);
    object["cash_in"] = m_cashIn;
    object["cash_out"] = m_cashOut;
    return object;
}

QCoro::Task<> ShiftLog::_save()
{
    co_await m_file.write(toJson());
}

qint64 ShiftLog::total() const
{
    qint64 sum = 0;
    for (const ShiftSale &sale : m_sales)
        sum = plus(sum, sale.total);
    return sum;
}

qint64 ShiftLog::average() const
{
    if (m_sales.empty())
        return 0;
    // In integers: a real division loses the last digits of large totals, and rounding a real
    // past the 64-bit range gives no defined result.
    const auto count = qint64(m_sales.size());
    const qint64 sum = total();
    const qint64 mean = sum / count;
    const qint64 rest = sum % count;
    if (2 * std::abs(rest) >= count)
        return sum < 0 ? mean - 1 : mean + 1;
    return mean;
}

qint64 ShiftLog::cashSales() const
{
    qint64 sum = 0;
    for (const ShiftSale &sale : m_sales) {
        if (sale.method == QLatin1String("cash"))
            sum = plus(sum, sale.total);
    }
    return sum;
}

qint64 ShiftLog::expectedCash() const
{
    return format::clampedMinus(plus(plus(m_float, cashSales()), m_cashIn), m_cashOut);
}

std::vector<MethodTotal> ShiftLog::byMethod() const
{
    std::vector<MethodTotal> groups; // in order of each method's first sale
    for (const ShiftSale &sale : m_sales) {
        auto group = std::find_if(groups.begin(), groups.end(),
            [&sale](const MethodTotal &known) { return known.key == sale.method; });
        if (group == groups.end())
            group = groups.insert(groups.end(), MethodTotal {0, sale.method, {}, 0});
        ++group->count;
        group->label = sale.methodLabel;
        group->total = plus(group->total, sale.total);
    }
    std::stable_sort(groups.begin(), groups.end(),
        [](const MethodTotal &a, const MethodTotal &b) { return a.total > b.total; });
    return groups;
}

std::vector<TopItem> ShiftLog::top() const
{
    std::vector<std::pair<qint64, TopItem>> groups; // in order of first sight
    for (const ShiftSale &sale : m_sales) {
        for (const SoldLine &line : sale.lines) {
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
    for (size_t i = 0; i < groups.size() && i < 5; ++i)
        best.push_back(groups[i].second);
    return best;
}
