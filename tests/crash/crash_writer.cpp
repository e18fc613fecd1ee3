// Writes one local file again and again through the till's own classes, and prints the number
// of every write that returned. tst_crash_files kills it at random moments.
//
//   zelvora-crash-writer FOLDER settings|shift|catalogue FIRST COUNT
//
// Write n leaves: the settings with the footer "write n"; the shift log with the sales 1..n
// (each run loads the log the last one left and adds to it); the price list with its fixed goods
// all priced n rials.

#include "api/catalogue.h"
#include "desktop/store.h"
#include "fixed_folders.h"
#include "platform/folders.h"
#include "platform/registry.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>
#include <unistd.h>

namespace {

constexpr int catalogueGoods = 2000;

// Straight to the pipe, so that a line printed is a write done even when killed right after.
void say(const QByteArray &line)
{
    const QByteArray bytes = line + '\n';
    [[maybe_unused]] const ssize_t written
        = ::write(STDOUT_FILENO, bytes.constData(), size_t(bytes.size()));
}

std::vector<PosItem> goods(qint64 price)
{
    std::vector<PosItem> items;
    items.reserve(catalogueGoods);
    for (int i = 1; i <= catalogueGoods; ++i) {
        PosItem item;
        item.variantId = i;
        item.name = QStringLiteral("کالای آزمایشی %1").arg(i);
        item.sku = QStringLiteral("SKU-%1").arg(i);
        item.addCode(QStringLiteral("62%1").arg(i, 11, 10, QLatin1Char('0')));
        item.unit = QStringLiteral("عدد");
        item.priceRial = price;
        item.stock = 12.5;
        items.push_back(std::move(item));
    }
    return items;
}

QCoro::Task<> writeSettings(qint64 first, qint64 count)
{
    TillPrefs prefs;
    co_await prefs.load();
    say("ready");
    for (qint64 n = first; n < first + count; ++n) {
        co_await prefs.change(
            [n](TillSettings &values) { values.footer = QStringLiteral("write %1").arg(n); });
        say(QByteArray::number(n));
    }
}

QCoro::Task<> writeShift(qint64 first, qint64 count)
{
    ShiftLog log;
    co_await log.load();
    say("ready");
    for (qint64 n = first; n < first + count; ++n) {
        ShiftSale sale {n, QStringLiteral("F-%1").arg(n), 1000 * n, QStringLiteral("cash"),
            QStringLiteral("نقد"), QDateTime::currentDateTime(),
            {SoldLine {n % 7, QStringLiteral("چای"), 2, true, 1000 * n, QStringLiteral("عدد")}}};
        co_await log.record(std::move(sale));
        say(QByteArray::number(n));
    }
}

QCoro::Task<> writeCatalogue(qint64 first, qint64 count)
{
    Catalogue catalogue;
    co_await catalogue.open();
    catalogue.useWarehouse(1);
    say("ready");
    for (qint64 n = first; n < first + count; ++n) {
        catalogue.remember(1, goods(n));
        co_await catalogue.save();
        say(QByteArray::number(n));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fputs(
            "usage: zelvora-crash-writer FOLDER settings|shift|catalogue FIRST COUNT\n", stderr);
        return 2;
    }
    platform::provide<Folders>(std::make_shared<FixedFolders>(args[1]));
    const QString &kind = args[2];
    const qint64 first = args[3].toLongLong();
    const qint64 count = args[4].toLongLong();
    if (kind == QLatin1String("settings"))
        QCoro::waitFor(writeSettings(first, count));
    else if (kind == QLatin1String("shift"))
        QCoro::waitFor(writeShift(first, count));
    else if (kind == QLatin1String("catalogue"))
        QCoro::waitFor(writeCatalogue(first, count));
    else
        return 2;
    return 0;
}
