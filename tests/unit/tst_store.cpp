/*
 * Tests the till's local storage. JsonFile reads and writes JSON objects in the app support
 * folder, through a temporary copy. privatefiles narrows who may read that folder. TillPrefs loads
 * and saves settings with per-member fallbacks. ShiftLog records the shift's sales, cash moves,
 * refunds and counts, writes itself after each change, and computes the drawer figures with
 * saturating sums. init installs new TestFolders and a TestClock set to start, so stored times are
 * predictable. Tests write raw bytes with put and read them with contents to check the exact
 * stored form, and waitTask runs each asynchronous call to completion.
 */
#include "desktop/store.h"
#include "platform/private_files.h"
#include "platform/registry.h"
#include "support/file_mode.h"
#include "support/test_folders.h"
#include "support/wait_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <limits>

using json::Json;

namespace {

// The clock begins here, and sale() stamps sale n at n minutes after it.
const QDateTime start(QDate(2026, 12, 16), QTime(9, 5));

// One sold line. qty defaults to 1 and the name to a fixed word; the boolean and the unit are the
// same for every line.
SoldLine line(
    qint64 variant, qint64 total, double qty = 1, const QString &name = QStringLiteral("چای"))
{
    return SoldLine {variant, name, qty, false, total, QStringLiteral("عدد")};
}

// Builds sale id with number F-<id>, method label method + "-label", and time start + id minutes;
// the byMethod checks compare against these labels.
ShiftSale sale(qint64 id, qint64 total, const QString &method = QStringLiteral("cash"),
    std::vector<SoldLine> lines = {})
{
    return ShiftSale {id, QStringLiteral("F-%1").arg(id), total, method,
        method + QStringLiteral("-label"), start.addSecs(id * 60), std::move(lines)};
}

} // namespace

class StoreTest : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<TestFolders> m_folders;
    std::shared_ptr<TestClock> m_clock;

    // Names are resolved relative to appSupport, so "../tmp/other" reaches the same file as
    // temporary()/other, as writesAreItsUsersAlone relies on.
    QString pathOf(const QString &name) const
    {
        return QDir(m_folders->appSupport()).filePath(name);
    }

    void put(const QString &name, const QByteArray &bytes) const
    {
        QFile file(pathOf(name));
        // If the open fails, QVERIFY records the failure and returns from put alone; the caller
        // carries on with nothing written.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QByteArray contents(const QString &name) const
    {
        QFile file(pathOf(name));
        // A missing or unreadable file reads as empty bytes, exactly like an empty file.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private Q_SLOTS:
    void init()
    {
        m_folders = std::make_shared<TestFolders>();
        // The clock starts at start, so any time ShiftLog takes from it is a fixed offset from
        // that moment.
        m_clock = std::make_shared<TestClock>(start);
        platform::provide<Folders>(m_folders);
        platform::provide<Clock>(m_clock);
    }

    void jsonFileReadsOnlyObjects_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("isObject");
        QTest::newRow("object") << QByteArray(R"({"a":1})") << true;
        QTest::newRow("list") << QByteArray("[1,2]") << false;
        QTest::newRow("number") << QByteArray("5") << false;
        QTest::newRow("broken") << QByteArray("{") << false;
        // Invalid UTF-8 bytes inside a string also make the whole object unreadable.
        QTest::newRow("not utf-8") << QByteArray("{\"a\":\"\xff\"}") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }

    void jsonFileReadsOnlyObjects()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, isObject);
        put(QStringLiteral("doc.json"), stored);
        // read() yields a value only for a JSON object; lists, numbers, broken text and empty
        // files all give nothing.
        QCOMPARE(waitTask(JsonFile(QStringLiteral("doc.json")).read()).has_value(), isObject);
    }

    void jsonFileWritesCompactUtf8AndReplaces()
    {
        const JsonFile file(QStringLiteral("doc.json"));
        // Before any write there is no file, so read gives nothing.
        QVERIFY(!waitTask(file.read()).has_value());
        waitTask(file.write(Json {{"name", "چای سبز"}, {"n", 2}}));
        waitTask(file.write(Json {{"name", "قهوه"}, {"a", 1.0}}));
        // The second write replaces the first entirely. The output is compact UTF-8 without
        // escapes, with members in the given order and 1.0 kept as a real number.
        QCOMPARE(contents(QStringLiteral("doc.json")), QByteArray(R"({"name":"قهوه","a":1.0})"));
        // Writes go through doc.json.tmp, and that copy is gone once the write completes.
        QVERIFY(!QFile::exists(pathOf(QStringLiteral("doc.json.tmp"))));

        // No folder: nothing read, nothing written, no error.
        const JsonFile nowhere(QStringLiteral("doc.json"), [] { return std::optional<QString>(); });
        QVERIFY(!waitTask(nowhere.read()).has_value());
        waitTask(nowhere.write(Json::object()));

        // A folder that cannot be written: the write is dropped quietly.
        const JsonFile missing(QStringLiteral("doc.json"), [this] {
            return std::optional<QString>(m_folders->root() + QStringLiteral("/absent/folder"));
        });
        // The failed write does not throw, and afterwards there is nothing to read.
        waitTask(missing.write(Json::object()));
        QVERIFY(!waitTask(missing.read()).has_value());
    }

    void jsonFileLeavesNoCopyWhenTheMoveFails()
    {
        // A folder where the file should be: the copy is written but cannot be moved in.
        QVERIFY(QDir(m_folders->appSupport()).mkpath(QStringLiteral("doc.json/inside")));
        const JsonFile file(QStringLiteral("doc.json"));
        waitTask(file.write(Json {{"name", "چای"}}));
        // After the failed move the copy is removed and the directory is left in place; read then
        // gives nothing, because a directory is not a readable object file.
        QVERIFY(!QFile::exists(pathOf(QStringLiteral("doc.json.tmp"))));
        QVERIFY(QFileInfo(pathOf(QStringLiteral("doc.json/inside"))).isDir());
        QVERIFY(!waitTask(file.read()).has_value());
    }

    // The till's files are its user's alone, whatever was at their names before.
    void writesAreItsUsersAlone_data()
    {
        // The four starting states: nothing; a world-readable doc.json; a world-readable leftover
        // doc.json.tmp; or a symlink at doc.json.tmp pointing to a file outside the folder.
        QTest::addColumn<QString>("before"); // what is at the names first
        QTest::newRow("nothing") << "";
        QTest::newRow("an older file open to all") << "file";
        QTest::newRow("an older copy open to all") << "copy";
        QTest::newRow("a link at the copy's name") << "link";
    }

    void writesAreItsUsersAlone()
    {
        QFETCH(QString, before);
        const QString path = pathOf(QStringLiteral("doc.json"));
        const QString outside = QDir(m_folders->temporary()).filePath(QStringLiteral("other"));
        // The file outside the folder; its contents and its 0604 mode must come through the write
        // unchanged.
        put(QStringLiteral("../tmp/other"), "kept");
        QVERIFY(QFile::setPermissions(
            outside, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        const auto open
            = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        if (before == QLatin1String("file")) {
            put(QStringLiteral("doc.json"), "{}");
            QVERIFY(QFile::setPermissions(path, open));
        } else if (before == QLatin1String("copy")) {
            put(QStringLiteral("doc.json.tmp"), QByteArray(100, ' '));
            QVERIFY(QFile::setPermissions(path + QStringLiteral(".tmp"), open));
        } else if (before == QLatin1String("link")) {
            // The link sits exactly where the write would place its copy.
            QVERIFY(QFile::link(outside, path + QStringLiteral(".tmp")));
        }
        QCOMPARE(fileMode(m_folders->appSupport()), 0755); // as a program makes it

        waitTask(JsonFile(QStringLiteral("doc.json")).write(Json {{"a", 1}}));
        // A write narrows the folder to 0700 and its file to 0600, whatever was there before.
        QCOMPARE(fileMode(m_folders->appSupport()), 0700);
        QCOMPARE(contents(QStringLiteral("../tmp/other")), QByteArray("kept"));
        QCOMPARE(fileMode(outside), 0604);
        // Whatever occupied the copy's name, a link included, is removed rather than written
        // through.
        QVERIFY(!QFile::exists(path + QStringLiteral(".tmp")));
        if (before == QLatin1String("link")) {
            // Never written through: the write is dropped, as any failed write is.
            QVERIFY(!QFile::exists(path));
            return;
        }
        QCOMPARE(contents(QStringLiteral("doc.json")), QByteArray(R"({"a":1})"));
        QCOMPARE(fileMode(path), 0600);
    }

    // Folders and files an older version left open to everyone are narrowed at start; a link
    // is left as it is, and so is what it leads to.
    void olderFilesAreNarrowed()
    {
        const QString root = m_folders->appSupport();
        // Builds a nested tree, a file outside the folder, and a link inside the folder pointing
        // to that file, with everything opened to group and others.
        QVERIFY(QDir(root).mkpath(QStringLiteral("inner/deeper")));
        put(QStringLiteral("till-journal.json"), "{}");
        put(QStringLiteral("inner/deeper/a.json"), "{}");
        put(QStringLiteral("../tmp/outside"), "x");
        const QString outside = QDir(m_folders->temporary()).filePath(QStringLiteral("outside"));
        QVERIFY(QFile::link(outside, pathOf(QStringLiteral("link"))));
        const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
            | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        for (const QString name : {"inner", "inner/deeper"})
            QVERIFY(QFile::setPermissions(pathOf(name), all));
        for (const QString name : {"till-journal.json", "inner/deeper/a.json", "../tmp/outside"})
            QVERIFY(QFile::setPermissions(pathOf(name),
                QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));

        // narrowFolder sets each folder down the tree to 0700 and each file to 0600. It does not
        // follow the link, so the outside file keeps 0644 and the link stays a link.
        privatefiles::narrowFolder(root);
        // QString() names the root folder itself.
        const QList<QPair<QString, int>> expected {{QString(), 0700}, {"inner", 0700},
            {"inner/deeper", 0700}, {"till-journal.json", 0600}, {"inner/deeper/a.json", 0600},
            {"../tmp/outside", 0644}};
        for (const auto &[name, mode] : expected)
            QVERIFY2(fileMode(pathOf(name)) == mode, qPrintable(name));
        QVERIFY(QFileInfo(pathOf(QStringLiteral("link"))).isSymLink());
    }

    void prefsFromStoredFile_data()
    {
        QTest::addColumn<QByteArray>("stored");
        // notifications is the number of changed signals load emits. It is 0 when no object is
        // read and 1 when an object is read, even if every member falls back, except where the
        // printer member has the wrong type.
        QTest::addColumn<TillSettings>("expected");
        QTest::addColumn<int>("notifications");

        const TillSettings defaults;
        // Returns a copy of the defaults with one edit applied, so each row states only what
        // differs.
        auto with = [&defaults](auto edit) {
            TillSettings values = defaults;
            edit(values);
            return values;
        };
        QTest::newRow("no file") << QByteArray() << defaults << 0;
        QTest::newRow("a list") << QByteArray("[1]") << defaults << 0;
        QTest::newRow("broken") << QByteArray("{") << defaults << 0;
        // paper accepts 58, and 58.0 counts as 58. Text or 57 falls back to the default, though
        // the load still emits changed.
        QTest::newRow("paper 58 alone")
            << QByteArray(R"({"paper":58})") << with([](TillSettings &v) { v.paper = 58; }) << 1;
        QTest::newRow("paper 58.0")
            << QByteArray(R"({"paper":58.0})") << with([](TillSettings &v) { v.paper = 58; }) << 1;
        QTest::newRow("paper as text") << QByteArray(R"({"paper":"58"})") << defaults << 1;
        QTest::newRow("paper 57") << QByteArray(R"({"paper":57})") << defaults << 1;
        // A null member keeps its default.
        QTest::newRow("two copies, change null")
            << QByteArray(R"({"copies":2,"show_change":null})")
            << with([](TillSettings &v) { v.copies = 2; }) << 1;
        QTest::newRow("copies 3") << QByteArray(R"({"copies":3})") << defaults << 1;
        QTest::newRow("auto print as text")
            << QByteArray(R"({"auto_print":"true"})") << defaults << 1;
        // A printer of the wrong type drops the whole file: paper 58 is lost as well, and no
        // changed signal is emitted.
        QTest::newRow("printer of a wrong type")
            << QByteArray(R"({"paper":58,"printer":5})") << defaults << 0;
        // A numeric footer is taken as its text.
        QTest::newRow("footer number")
            << QByteArray(R"({"footer":12})")
            << with([](TillSettings &v) { v.footer = QStringLiteral("12"); }) << 1;
        QTest::newRow("selling offline, with its limits")
            << QByteArray(R"({"offline_sales":true,"offline_max_sales":20,"offline_max_hours":8})")
            << with([](TillSettings &v) {
                   v.offlineSales = true;
                   v.offlineMaxSales = 20;
                   v.offlineMaxHours = 8;
               })
            << 1;
        // A non-boolean offline_sales and limits of zero or below each fall back to their
        // defaults.
        QTest::newRow("limits that are no limits")
            << QByteArray(R"({"offline_sales":1,"offline_max_sales":0,"offline_max_hours":-5})")
            << defaults << 1;
        QTest::newRow("a counter printer and its drawer") << QByteArray(
            R"({"escpos":true,"escpos_link":"device","escpos_address":"/dev/usb/lp0",)"
            R"("escpos_port":9101,"escpos_dots":384,"drawer_on_cash":true,"drawer_pin":5,)"
            R"("drawer_on_ms":100,"drawer_off_ms":200,"drawer_queue":"raw","notes":[500000,10000]})")
                                                          << with([](TillSettings &v) {
                                                                 v.escpos = true;
                                                                 v.escposLink
                                                                     = QStringLiteral("device");
                                                                 v.escposAddress = QStringLiteral(
                                                                     "/dev/usb/lp0");
                                                                 v.escposPort = 9101;
                                                                 v.escposDots = 384;
                                                                 v.drawerOnCash = true;
                                                                 v.drawerPin = 5;
                                                                 v.drawerOnMs = 100;
                                                                 v.drawerOffMs = 200;
                                                                 v.drawerQueue
                                                                     = QStringLiteral("raw");
                                                                 v.notes = {500000, 10000};
                                                             })
                                                          << 1;
        // Values no printer or drawer takes fall back, one by one.
        QTest::newRow("a counter printer out of range") << QByteArray(
            R"({"escpos":"yes","escpos_link":"usb","escpos_port":70000,"escpos_dots":600,)"
            R"("drawer_pin":3,"drawer_on_ms":1000,"drawer_off_ms":0,"drawer_queue":4,"notes":[1000,-5]})")
                                                        << defaults << 1;
        // Paper 80 and one copy match the defaults, so only four members need an edit.
        QTest::newRow("a whole file") << QByteArray(
            R"({"printer":"XP-80","paper":80,"auto_print":true,"copies":1,"footer":"ممنون","show_change":false})")
                                      << with([](TillSettings &v) {
                                             v.printer = QStringLiteral("XP-80");
                                             v.autoPrint = true;
                                             v.footer = QStringLiteral("ممنون");
                                             v.showChange = false;
                                         })
                                      << 1;
    }

    void prefsFromStoredFile()
    {
        QFETCH(QByteArray, stored);
        QFETCH(TillSettings, expected);
        QFETCH(int, notifications);
        // An empty stored value writes no file, so the "no file" row loads from a missing file.
        if (!stored.isEmpty())
            put(QStringLiteral("till-settings.json"), stored);
        TillPrefs prefs;
        QSignalSpy changed(&prefs, &TillPrefs::changed);
        waitTask(prefs.load());
        QVERIFY(prefs.values() == expected);
        QCOMPARE(changed.size(), notifications);
    }

    void prefsChangeWritesEveryMember()
    {
        put(QStringLiteral("till-settings.json"), R"({"copies":2})");
        TillPrefs prefs;
        waitTask(prefs.load());
        QSignalSpy changed(&prefs, &TillPrefs::changed);
        // change applies the edit, emits changed once, and writes the whole settings object again.
        waitTask(prefs.change([](TillSettings &v) { v.paper = 58; }));
        QCOMPARE(changed.size(), 1);
        // Every member is written in a fixed order, defaults included, which shows the defaults:
        // no printer, 500 offline sales over 72 hours, port 9100, 576 dots, drawer pin 2, 50 ms on
        // and 500 ms off.
        QCOMPARE(contents(QStringLiteral("till-settings.json")),
            QByteArray(
                R"({"printer":null,"paper":58,"auto_print":false,"copies":2,"footer":"","show_change":true,"offline_sales":false,"offline_max_sales":500,"offline_max_hours":72,)"
                R"("escpos":false,"escpos_link":"network","escpos_address":"","escpos_port":9100,"escpos_dots":576,)"
                R"("drawer_on_cash":false,"drawer_pin":2,"drawer_on_ms":50,"drawer_off_ms":500,"drawer_queue":null,"notes":[]})"));
        QVERIFY(!QFile::exists(pathOf(QStringLiteral("till-settings.json.tmp"))));

        // A fresh TillPrefs that loads the written file gets the same values, so writing and
        // loading agree.
        TillPrefs again;
        waitTask(again.load());
        QVERIFY(again.values() == prefs.values());
    }

    void shiftLogRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("file");
        // Each row is a file exactly as ShiftLog writes it, so loading and then dumping must
        // reproduce it byte for byte.
        QTest::newRow("empty log") << QByteArray(
            R"({"opened_at":"2026-12-16T09:05:00.000","float":0,"sales":[],"picks":{},"cash_in":0,"cash_out":0})");
        // Whole quantities are written as given (2, and 2.0 kept as 2.0), and real ones with a
        // point (1.5). Picks keep the order of first sale, negative variant ids included.
        QTest::newRow("sales, whole and real quantities, picks in first-sold order") << QByteArray(
            R"({"opened_at":"2026-12-16T08:15:02.123","float":500000,"sales":[)"
            R"({"id":12,"no":"F-12","total":45000,"m":"cash","ml":"نقد","at":"2026-12-16T09:06:00.250","lines":[)"
            R"({"v":9,"n":"چای","q":2,"t":30000,"u":"بسته"},{"v":3,"n":"قند","q":1.5,"t":15000,"u":null}]},)"
            R"({"id":13,"no":null,"total":7000,"m":"card","ml":"کارت","at":"2026-12-16T10:00:00.000","lines":[)"
            R"({"v":3,"n":"قند","q":2.0,"t":7000,"u":null}]}],"picks":{"9":1,"3":2,"-4":7},"cash_in":500000,"cash_out":120000})");
        // An offline sale has id 0 and a null number. key, pno, ptotal, ack and set_aside are left
        // out when there are none, as the other rows show.
        QTest::newRow("a sale made offline, one recorded from it, one set aside") << QByteArray(
            R"({"opened_at":"2026-12-16T08:15:02.123","float":0,"sales":[)"
            R"({"id":0,"no":null,"total":9000,"m":"cash","ml":"نقد","at":"2026-12-16T09:06:00.250","lines":[],)"
            R"("key":"k-1","pno":12,"ptotal":9000,"ack":false},)"
            R"({"id":40,"no":"1030","total":9270,"m":"cash","ml":"نقد","at":"2026-12-16T09:07:00.000","lines":[],)"
            R"("key":"k-2","pno":13,"ptotal":9000,"ack":true}],"picks":{},"cash_in":0,"cash_out":0,)"
            R"("set_aside":[{"key":"k-3","pno":14,"total":500,"reason":"پس داده شد","refusal":"ناموجود","at":"2026-12-16T10:00:00.000"}]})");
        // moves, openings, open_count and close_count are likewise written only when not empty;
        // count entries with n 0 are kept.
        QTest::newRow("cash in and out by hand, openings, counts by note") << QByteArray(
            R"({"opened_at":"2026-12-16T08:15:02.123","float":0,"sales":[],"picks":{},"cash_in":0,"cash_out":0,)"
            R"("moves":[{"at":"2026-12-16T09:00:00.000","user":"مینا","rial":-500000,"reason":"واریز به بانک"},)"
            R"({"at":"2026-12-16T09:30:00.500","user":"","rial":20000,"reason":"پول خرد"}],)"
            R"("openings":[{"at":"2026-12-16T09:00:00.000","user":"مینا","reason":"move"},)"
            R"({"at":"2026-12-16T09:01:00.000","user":"مینا","reason":"key"}],)"
            R"("open_count":[{"rial":1000000,"n":3},{"rial":50000,"n":0}],"close_count":[{"rial":100000,"n":12}]})");
        // The 64-bit extremes and 1e+300 survive the round trip unchanged.
        QTest::newRow("numbers at the 64-bit limits") << QByteArray(
            R"({"opened_at":"2026-12-16T08:15:02.123","float":9223372036854775807,"sales":[)"
            R"({"id":-9223372036854775808,"no":null,"total":-9223372036854775808,"m":"cash","ml":"نقد","at":"2026-12-16T09:06:00.250","lines":[)"
            R"({"v":9223372036854775807,"n":"چای","q":9223372036854775807,"t":9223372036854775807,"u":null},)"
            R"({"v":3,"n":"قند","q":-9223372036854775808,"t":-9223372036854775808,"u":null},)"
            R"({"v":4,"n":"نمک","q":1e+300,"t":0,"u":null}]}],"picks":{"9223372036854775807":9223372036854775807},)"
            R"("cash_in":9223372036854775807,"cash_out":-9223372036854775808})");
    }

    void shiftLogRoundTrip()
    {
        QFETCH(QByteArray, file);
        put(QStringLiteral("till-shift.json"), file);
        ShiftLog log;
        QSignalSpy changed(&log, &ShiftLog::changed);
        waitTask(log.load());
        QCOMPARE(changed.size(), 1);
        // The load emits changed once, and dumping the log gives back the file byte for byte.
        QCOMPARE(json::dump(log.toJson()), file);

        // What the log writes reads back to the same log.
        waitTask(log.setFloat(log.floatRial()));
        ShiftLog again;
        waitTask(again.load());
        QVERIFY(again.sales() == log.sales());
        QVERIFY(again.picks() == log.picks());
        QCOMPARE(again.openedAt(), log.openedAt());
        QCOMPARE(again.floatRial(), log.floatRial());
        QCOMPARE(again.cashIn(), log.cashIn());
        QCOMPARE(again.cashOut(), log.cashOut());
        QVERIFY(again.setAside() == log.setAside());
        QVERIFY(again.moves() == log.moves());
        QVERIFY(again.openings() == log.openings());
        QVERIFY(again.openCount() == log.openCount());
        QVERIFY(again.closeCount() == log.closeCount());
    }

    // The drawer's expected cash: the float, cash sales, cash taken or paid for invoices and
    // returns, and cash put in or taken out by hand.
    void expectedCash_data()
    {
        QTest::addColumn<qint64>("floatRial");
        QTest::addColumn<QList<qint64>>("cashSales");
        QTest::addColumn<QList<qint64>>("cardSales");
        QTest::addColumn<QList<qint64>>("forInvoices"); // moveCash
        QTest::addColumn<QList<qint64>>("byHand"); // addMove
        QTest::addColumn<qint64>("movedIn");
        QTest::addColumn<qint64>("movedOut");
        QTest::addColumn<qint64>("expected");

        QTest::newRow("the float alone")
            << qint64(1000000) << QList<qint64> {} << QList<qint64> {} << QList<qint64> {}
            << QList<qint64> {} << qint64(0) << qint64(0) << qint64(1000000);
        // 1000000 + 300000 + 200000 - 500000 = 1000000. The card sale does not count, and the
        // -500000 move by hand shows as movedOut 500000.
        QTest::newRow("a cash out after two sales")
            << qint64(1000000) << QList<qint64> {300000, 200000} << QList<qint64> {900000}
            << QList<qint64> {} << QList<qint64> {-500000} << qint64(0) << qint64(500000)
            << qint64(1000000);
        // 0 + 120000 - 20000 + 50000 - 30000 + 10000 = 130000. movedIn 60000 and movedOut 30000
        // sum only the moves by hand, not moveCash.
        QTest::newRow("in and out, with a refund")
            << qint64(0) << QList<qint64> {120000} << QList<qint64> {} << QList<qint64> {-20000}
            << QList<qint64> {50000, -30000, 10000} << qint64(60000) << qint64(30000)
            << qint64(130000);
        // A zero move is not stored, which is why the moves().size() check counts only non-zero
        // amounts.
        QTest::newRow("nothing moved by hand counts nothing")
            << qint64(5000) << QList<qint64> {} << QList<qint64> {} << QList<qint64> {}
            << QList<qint64> {0} << qint64(0) << qint64(0) << qint64(5000);
        // Expected cash can go below zero.
        QTest::newRow("more out than in")
            << qint64(0) << QList<qint64> {} << QList<qint64> {} << QList<qint64> {}
            << QList<qint64> {-70000} << qint64(0) << qint64(70000) << qint64(-70000);
    }
    void expectedCash()
    {
        QFETCH(qint64, floatRial);
        QFETCH(QList<qint64>, cashSales);
        QFETCH(QList<qint64>, cardSales);
        QFETCH(QList<qint64>, forInvoices);
        QFETCH(QList<qint64>, byHand);
        QFETCH(qint64, movedIn);
        QFETCH(qint64, movedOut);
        QFETCH(qint64, expected);
        ShiftLog log;
        waitTask(log.setFloat(floatRial));
        // Cash sales take ids first and card sales the ids after them, so every id is distinct and
        // no sale is dropped as a repeat.
        qint64 id = 0;
        for (const qint64 total : cashSales)
            waitTask(log.record(sale(++id, total, QStringLiteral("cash"))));
        for (const qint64 total : cardSales)
            waitTask(log.record(sale(++id, total, QStringLiteral("card"))));
        for (const qint64 rials : forInvoices)
            waitTask(log.moveCash(rials));
        for (const qint64 rials : byHand)
            waitTask(log.addMove({start, QStringLiteral("مینا"), rials, QStringLiteral("دلیل")}));
        QCOMPARE(log.movedIn(), movedIn);
        QCOMPARE(log.movedOut(), movedOut);
        QCOMPARE(log.expectedCash(), expected);
        QCOMPARE(log.moves().size(),
            size_t(std::count_if(byHand.begin(), byHand.end(), [](qint64 r) { return r != 0; })));

        // The close starts the next shift without them.
        waitTask(log.addOpening({start, QStringLiteral("مینا"), DrawerOpening::key}));
        waitTask(log.setCount(true, {{100000, 2}}));
        // close empties the moves, openings and counts and resets the float as well, so expected
        // cash falls to 0.
        waitTask(log.close());
        QVERIFY(log.moves().empty() && log.openings().empty() && log.closeCount().empty());
        QCOMPARE(log.expectedCash(), 0);
    }

    void countedSums_data()
    {
        QTest::addColumn<QList<qint64>>("pairs"); // worth, count, worth, count…
        QTest::addColumn<qint64>("sum");
        QTest::newRow("none") << QList<qint64> {} << qint64(0);
        QTest::newRow("notes and coins")
            << QList<qint64> {1000000, 3, 100000, 12, 5000, 1} << qint64(4205000);
        // The sum saturates: the largest value times two stops at the qint64 maximum, and adding
        // 1000 more does not wrap it.
        QTest::newRow("past the range stops at its end")
            << QList<qint64> {std::numeric_limits<qint64>::max(), 2, 1000, 1}
            << std::numeric_limits<qint64>::max();
    }
    void countedSums()
    {
        QFETCH(QList<qint64>, pairs);
        QFETCH(qint64, sum);
        std::vector<NoteCount> counts;
        // An odd trailing value has no count and is skipped.
        for (int i = 0; i + 1 < pairs.size(); i += 2)
            counts.push_back({pairs[i], pairs[i + 1]});
        QCOMPARE(countedSum(counts), sum);
    }

    // Cash taken or paid out at this till for invoices and returns counts in the drawer; a file
    // written before the log kept it reads as none, and the close empties it with the sales.
    void shiftLogCountsCashBesideSales()
    {
        put(QStringLiteral("till-shift.json"),
            R"({"opened_at":"2026-12-16T09:05:00.000","float":1000,"sales":[],"picks":{}})");
        ShiftLog log;
        waitTask(log.load());
        // A file without cash_in and cash_out reads both as 0.
        QCOMPARE(log.cashIn(), 0);
        QCOMPARE(log.expectedCash(), 1000);
        waitTask(log.record(sale(1, 300, QStringLiteral("cash"))));
        waitTask(log.moveCash(500000)); // received for an old invoice
        waitTask(log.moveCash(-140000)); // a return's refund
        waitTask(log.moveCash(-1000));
        // Positive moveCash amounts add to cash_in; negative ones add their size to cash_out. Here
        // that is 500000 in and 140000 + 1000 = 141000 out.
        QCOMPARE(log.expectedCash(), 1000 + 300 + 500000 - 141000);
        QVERIFY(contents(QStringLiteral("till-shift.json"))
                    .endsWith(R"("picks":{},"cash_in":500000,"cash_out":141000})"));
        ShiftLog again;
        waitTask(again.load());
        QCOMPARE(again.expectedCash(), log.expectedCash());
        waitTask(log.close());
        QCOMPARE(log.expectedCash(), 0);
        QCOMPARE(log.cashOut(), 0);
    }

    // Voids and returns of the shift's own sales come off its sales, per method and in cash;
    // one of another shift's sale, or the same return twice, changes nothing; they outlive a
    // restart and end with the shift.
    void shiftLogNetsVoidsAndReturns()
    {
        ShiftLog log;
        waitTask(log.setFloat(1000));
        waitTask(log.record(sale(1, 94600, QStringLiteral("cash"))));
        waitTask(log.record(sale(2, 500000, QStringLiteral("cash"))));
        waitTask(log.record(sale(3, 300000, QStringLiteral("card"))));
        const QDateTime at = start.addSecs(3600);
        // The void's amount is not taken from the call: it covers what is left of sale 1, as the
        // refunds().front() check shows.
        waitTask(log.refund({1, ShiftRefund::voided, 0, 94600, at, std::nullopt}));
        waitTask(log.refund({2, ShiftRefund::returned, 233590, 233590, at, QStringLiteral("r1")}));
        // The same return (same sale, same key r1) a second time is ignored.
        waitTask(log.refund({2, ShiftRefund::returned, 233590, 233590, at, QStringLiteral("r1")}));
        waitTask(log.refund({3, ShiftRefund::returned, 100000, 0, at, QStringLiteral("r2")}));
        // Sale 99 is not in this shift, so its void is ignored, and so is the second void of sale
        // 1; three refunds remain.
        waitTask(log.refund({99, ShiftRefund::voided, 0, 5000, at, std::nullopt}));
        waitTask(log.refund({1, ShiftRefund::voided, 0, 94600, at, std::nullopt}));
        QCOMPARE(log.refunds().size(), size_t(3));
        QCOMPARE(log.refunds().front().amount, 94600); // a void takes what is left of the sale
        // 894600 sold less 94600 + 233590 + 100000 = 428190 refunded gives a net of 466410.
        const qint64 net = 94600 + 500000 + 300000 - 94600 - 233590 - 100000;
        QCOMPARE(log.total(), net);
        // Sale 1 is voided entirely and 233590 of sale 2 is returned, leaving 500000 - 233590 =
        // 266410 in cash. The card return reduces only the card total, 300000 - 100000 = 200000.
        QCOMPARE(log.cashSales(), 500000 - 233590);
        QCOMPARE(log.expectedCash(), 1000 + 500000 - 233590);
        const std::vector<MethodTotal> methods = log.byMethod();
        QCOMPARE(methods.size(), size_t(2));
        QCOMPARE(methods[0].total, 500000 - 233590);
        QCOMPARE(methods[1].total, 200000);

        ShiftLog again;
        waitTask(again.load());
        // Refunds are saved with the log, read back by a new one, and cleared by close.
        QCOMPARE(again.refunds(), log.refunds());
        QCOMPARE(again.total(), net);
        waitTask(again.close());
        QVERIFY(again.refunds().empty());
    }

    // Each user and shop keeps a log of its own; the one log of an earlier version goes to the
    // first owner who opens it, and to nobody else after.
    void shiftLogBelongsToItsOwner()
    {
        // An older log at the shared file name, holding one cash sale.
        put(QStringLiteral("till-shift.json"),
            R"({"opened_at":"2026-12-16T09:05:00.000","float":7,"sales":[{"id":5,"total":7425000,"m":"cash"}],"picks":{}})");
        ShiftLog log;
        waitTask(log.load());
        QCOMPARE(log.total(), 7425000);
        const QString owner = QStringLiteral("owner@zelvora.test");
        const QString rial = QStringLiteral("rial@zelvora.test");
        // The first owner and shop take over the shared file, which is then removed, and they keep
        // its sales.
        waitTask(log.useOwner(owner, QStringLiteral("فروشگاه یک")));
        QCOMPARE(log.total(), 7425000); // the older log, taken by its first owner
        QVERIFY(!QFile::exists(pathOf(QStringLiteral("till-shift.json"))));
        waitTask(log.record(sale(6, 1000)));

        // A different owner or a different shop starts from an empty log with float 0.
        waitTask(log.useOwner(rial, QStringLiteral("فروشگاه دو")));
        QVERIFY(log.sales().empty());
        QCOMPARE(log.floatRial(), 0);
        waitTask(log.record(sale(7, 20)));
        waitTask(log.useOwner(owner, QStringLiteral("فروشگاه دو"))); // the same user, another shop
        QVERIFY(log.sales().empty());

        ShiftLog later;
        // New logs find each owner's own record: the older sale plus sale 6 for the first owner
        // and shop, and only sale 7 for the second owner.
        waitTask(later.useOwner(owner, QStringLiteral("فروشگاه یک")));
        QCOMPARE(later.total(), 7425000 + 1000);
        waitTask(later.useOwner(rial, QStringLiteral("فروشگاه دو")));
        QCOMPARE(later.total(), 20);
    }

    void shiftLogStopsAtFaultyMember_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<qint64>("floatRial");
        QTest::addColumn<int>("sales");
        QTest::addColumn<int>("picks");

        // A well-formed one-line sale of variant 5, used to show which parts a faulty file leaves
        // behind.
        const QByteArray good
            = R"({"id":1,"total":10,"m":"cash","ml":"نقد","lines":[{"v":5,"n":"x","q":1,"t":10}]})";
        // When a member is faulty, the load stops there. Members before it come from the file, the
        // faulty one ends empty or 0, and members after it keep what the log held. No changed
        // signal is emitted and the file is left untouched.
        QTest::newRow("float as text: nothing after it")
            << QByteArray(R"({"float":"100","sales":[)" + good + R"(],"picks":{"5":1}})")
            << qint64(0) << 1 << 1;
        QTest::newRow("a sale that is not an object")
            << QByteArray(R"({"float":100,"sales":[)" + good + R"(,7],"picks":{"5":1}})")
            << qint64(100) << 0 << 1;
        // A sale number given as a number instead of text is faulty.
        QTest::newRow("number as a number")
            << QByteArray(R"({"float":100,"sales":[{"id":2,"no":12}],"picks":{"5":1}})")
            << qint64(100) << 0 << 1;
        QTest::newRow("unit as a number")
            << QByteArray(R"({"float":100,"sales":[{"id":2,"lines":[{"u":3}]}]})") << qint64(100)
            << 0 << 1;
        QTest::newRow("picks value null")
            << QByteArray(R"({"float":100,"sales":[)" + good + R"(],"picks":{"5":null}})")
            << qint64(100) << 1 << 0;
        // Pick keys must be decimal variant ids.
        QTest::newRow("picks key not decimal")
            << QByteArray(R"({"float":100,"sales":[)" + good + R"(],"picks":{"x5":1}})")
            << qint64(100) << 1 << 0;
    }

    void shiftLogStopsAtFaultyMember()
    {
        QFETCH(QByteArray, file);
        QFETCH(qint64, floatRial);
        QFETCH(int, sales);
        QFETCH(int, picks);
        ShiftLog log;
        // The log starts with one sale of its own, so what the faulty load leaves is visible.
        waitTask(log.record(sale(1, 10, QStringLiteral("cash"), {line(5, 10)})));
        put(QStringLiteral("till-shift.json"), file);
        QSignalSpy changed(&log, &ShiftLog::changed);
        waitTask(log.load());
        QCOMPARE(changed.size(), 0);
        QCOMPARE(log.floatRial(), floatRial);
        QCOMPARE(int(log.sales().size()), sales);
        QCOMPARE(int(log.picks().size()), picks);
        QCOMPARE(contents(QStringLiteral("till-shift.json")), file);
    }

    void shiftLogLoadDefaults()
    {
        // A sale with an unreadable time and no other members.
        put(QStringLiteral("till-shift.json"), R"({"sales":[{"at":"yesterday"}]})");
        // A missing opened_at and an unreadable sale time both take the clock's current time, an
        // hour after start here; a missing method reads as empty.
        m_clock->advance(3600);
        ShiftLog log;
        waitTask(log.load());
        QCOMPARE(log.openedAt(), start.addSecs(3600));
        QCOMPARE(log.floatRial(), 0);
        QCOMPARE(log.sales().front().at, start.addSecs(3600));
        QCOMPARE(log.sales().front().method, QString());

        put(QStringLiteral("till-shift.json"), R"({"opened_at":"2025-03-01T08:15:02.123456"})");
        waitTask(log.load());
        // Fractions of a second beyond milliseconds are cut off: .123456 becomes 123 ms.
        QCOMPARE(log.openedAt(), QDateTime(QDate(2025, 3, 1), QTime(8, 15, 2, 123)));

        ShiftLog untouched;
        // A list instead of an object loads nothing, so the new log stays empty.
        put(QStringLiteral("till-shift.json"), "[]");
        waitTask(untouched.load());
        QVERIFY(untouched.sales().empty());
    }

    void recordIgnoresRepeatsAndCountsPicks()
    {
        ShiftLog log;
        // Two lines of variant 5 count as two picks, and a line with a zero total still counts as
        // a pick.
        waitTask(log.record(
            sale(1, 100, QStringLiteral("cash"), {line(5, 50), line(5, 50), line(6, 0)})));
        const QByteArray written = contents(QStringLiteral("till-shift.json"));
        QSignalSpy changed(&log, &ShiftLog::changed);
        // A sale whose id is already recorded is ignored entirely: no signal, no write, and the
        // first sale is kept.
        waitTask(log.record(sale(1, 999)));
        QCOMPARE(changed.size(), 0);
        QCOMPARE(log.sales().size(), size_t(1));
        QCOMPARE(contents(QStringLiteral("till-shift.json")), written);
        QCOMPARE(log.picksOf(5), 2);
        QCOMPARE(log.picksOf(6), 1);

        m_clock->advance(600);
        waitTask(log.setFloat(2000));
        // close clears the sales and float and reopens at the clock's current time, ten minutes
        // after start, but keeps the pick counts for the next shift.
        waitTask(log.close());
        QVERIFY(log.sales().empty());
        QCOMPARE(log.floatRial(), 0);
        QCOMPARE(log.openedAt(), start.addSecs(600));
        QCOMPARE(log.picksOf(5), 2);
        QVERIFY(
            contents(QStringLiteral("till-shift.json"))
                .startsWith(
                    R"({"opened_at":"2026-12-16T09:15:00.000","float":0,"sales":[],"picks":{"5":2,"6":1},"cash_in":0,"cash_out":0})"));
    }

    void figures()
    {
        ShiftLog log;
        QCOMPARE(log.average(), 0);
        waitTask(log.record(sale(1, 10)));
        waitTask(log.record(sale(2, 15)));
        // The average is the total over the sale count, rounded: 25 / 2 = 12.5 gives 13, and later
        // 31 / 3 gives 10.
        QCOMPARE(log.average(), 13);
        waitTask(log.close());
        // After a close, ids 1 and 2 can be recorded again; repeats are checked only within the
        // current shift.
        for (qint64 id : {1, 2})
            waitTask(log.record(sale(id, 10)));
        waitTask(log.record(sale(3, 11)));
        QCOMPARE(log.average(), 10);

        waitTask(log.close());
        waitTask(log.setFloat(1000));
        waitTask(log.record(sale(1, 500, QStringLiteral("card"))));
        waitTask(log.record(sale(2, 300, QStringLiteral("cash"))));
        waitTask(log.record(sale(3, 300, QStringLiteral("cash"))));
        // Method keys match exactly, so "Cash" and "cash " are separate methods and neither counts
        // as cash: expected cash is 1000 + 300 + 300 = 1600.
        waitTask(log.record(sale(4, 70, QStringLiteral("Cash"))));
        waitTask(log.record(sale(5, 70, QStringLiteral("cash "))));
        QCOMPARE(log.total(), 1240);
        QCOMPARE(log.cashSales(), 600);
        QCOMPARE(log.expectedCash(), 1600);
        const auto methods = log.byMethod();
        QCOMPARE(methods.size(), size_t(4));
        // byMethod puts the largest total first.
        QCOMPARE(methods[0],
            (MethodTotal {2, QStringLiteral("cash"), QStringLiteral("cash-label"), 600}));
        QCOMPARE(methods[1].key, QStringLiteral("card"));
        QCOMPARE(methods[2].key, QStringLiteral("Cash")); // equal totals: the one sold first
        QCOMPARE(methods[3].key, QStringLiteral("cash "));
    }

    void figuresStopAtTheLimits_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("cash");
        QTest::addColumn<qint64>("expectedCash");
        QTest::addColumn<qint64>("average");
        QTest::addColumn<QList<qint64>>("methods");
        QTest::addColumn<QList<qint64>>("top");

        constexpr qint64 largest = std::numeric_limits<qint64>::max();
        constexpr qint64 smallest = std::numeric_limits<qint64>::min();
        // A log of one-line sales: (total, method, variant) each.
        const auto log
            = [](qint64 floatRial, std::vector<std::tuple<qint64, const char *, int>> sales) {
                  Json list = Json::array();
                  for (const auto &[total, method, variant] : sales) {
                      const Json line = {{"v", variant}, {"n", "x"}, {"q", 1}, {"t", total}};
                      list.push_back({{"id", list.size() + 1}, {"total", total}, {"m", method},
                          {"ml", method}, {"lines", Json::array({line})}});
                  }
                  return json::dump(Json {{"float", floatRial}, {"sales", std::move(list)}});
              };
        // The float plus cash passes the largest value, so expectedCash stops there; the total is
        // 10 - 10 = 0 and the average 0.
        QTest::newRow("float and cash past the largest")
            << log(largest, {{10, "cash", 1}, {-10, "card", 2}}) << qint64(0) << qint64(10)
            << largest << qint64(0) << QList<qint64> {10, -10} << QList<qint64> {10, -10};
        // Cash of largest + 1 stops at the largest, while the total largest + smallest + 1 is
        // exactly 0, giving an average of 0 / 3 = 0.
        QTest::newRow("one method past the largest")
            << log(0, {{largest, "cash", 1}, {smallest, "card", 2}, {1, "cash", 1}}) << qint64(0)
            << largest << largest << qint64(0) << QList<qint64> {largest, smallest}
            << QList<qint64> {largest, smallest};
        QTest::newRow("one sale of the largest")
            << log(0, {{largest, "cash", 1}}) << largest << largest << largest << largest
            << QList<qint64> {largest} << QList<qint64> {largest};
        // -5 + smallest - 1 stops at the smallest value, and the average is that saturated total
        // over two sales.
        QTest::newRow("below the smallest")
            << log(-5, {{smallest, "cash", 1}, {-1, "cash", 1}}) << smallest << smallest << smallest
            << smallest / 2 << QList<qint64> {smallest} << QList<qint64> {smallest};
    }

    void figuresStopAtTheLimits()
    {
        QFETCH(QByteArray, file);
        QFETCH(qint64, total);
        QFETCH(qint64, cash);
        QFETCH(qint64, expectedCash);
        QFETCH(qint64, average);
        QFETCH(QList<qint64>, methods);
        QFETCH(QList<qint64>, top);
        put(QStringLiteral("till-shift.json"), file);
        ShiftLog log;
        waitTask(log.load());
        QCOMPARE(log.total(), total);
        QCOMPARE(log.cashSales(), cash);
        QCOMPARE(log.expectedCash(), expectedCash);
        QCOMPARE(log.average(), average);
        QList<qint64> methodTotals;
        for (const MethodTotal &method : log.byMethod())
            methodTotals.append(method.total);
        QCOMPARE(methodTotals, methods);
        QList<qint64> topTotals;
        for (const TopItem &item : log.top())
            topTotals.append(item.total);
        QCOMPARE(topTotals, top);
    }

    void pickCountStopsAtTheLargest()
    {
        // The stored pick count is already the largest value, so one more sale of variant 7 leaves
        // it there instead of wrapping.
        put(QStringLiteral("till-shift.json"), R"({"picks":{"7":9223372036854775807}})");
        ShiftLog log;
        waitTask(log.load());
        waitTask(log.record(sale(1, 0, QStringLiteral("cash"), {line(7, 0)})));
        QCOMPARE(log.picksOf(7), std::numeric_limits<qint64>::max());
    }

    void topItems()
    {
        ShiftLog log;
        // Variant 1's two lines add up to quantity 0.5 + 1.25 = 1.75 and total 100 + 250 = 350,
        // under the name from the later sale.
        waitTask(log.record(sale(1, 0, QStringLiteral("cash"),
            {line(1, 100, 0.5, QStringLiteral("old name")), line(2, 300),
                line(3, 50, 1, QStringLiteral("c")), line(4, 50, 1, QStringLiteral("d")),
                line(5, 10), line(6, 5)})));
        waitTask(log.record(sale(2, 0, QStringLiteral("cash"),
            {line(1, 250, 1.25, QStringLiteral("نان")), line(7, 50, 1, QStringLiteral("g"))})));
        const auto best = log.top();
        // Only the top five of the seven variants are returned, so variants 5 (total 10) and 6
        // (total 5) drop out.
        QCOMPARE(best.size(), size_t(5));
        QCOMPARE(best[0], (TopItem {QStringLiteral("نان"), 1.75, 350}));
        QCOMPARE(best[1].total, 300);
        // Equal totals keep the order in which the variants were first sold.
        QCOMPARE(best[2].name, QStringLiteral("c"));
        QCOMPARE(best[3].name, QStringLiteral("d"));
        QCOMPARE(best[4].name, QStringLiteral("g"));
    }
};

QTEST_GUILESS_MAIN(StoreTest)
#include "tst_store.moc"
