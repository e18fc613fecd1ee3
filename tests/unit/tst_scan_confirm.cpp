/*
 * Drives ScanConfirm through timed camera readings and checks which ones it accepts. Each data row
 * pairs readings, given as millisecond offsets, with the code each one should yield. sequences
 * pins a TestClock to each offset before it feeds the reading, so the timing rules are checked
 * without real waiting. init installs a fresh clock and cleanup removes it, so every row starts
 * from its own clock and its own ScanConfirm.
 */
#include "api/scan_confirm.h"
#include "platform/registry.h"
#include "support/test_folders.h"

#include <QTest>

// One reading of the camera: when, what, and whether it was a QR code.
struct Reading
{
    // Added to the clock's starting time in sequences; each row keeps these offsets in ascending
    // order.
    qint64 at; // ms from the start
    QString code;
    bool qr = false;
};
Q_DECLARE_METATYPE(QList<Reading>)

class ScanConfirmTest : public QObject
{
    Q_OBJECT

    std::shared_ptr<TestClock> m_clock;

private Q_SLOTS:
    void init()
    {
        m_clock = std::make_shared<TestClock>();
        platform::provide<Clock>(m_clock);
    }
    void cleanup() { platform::provide<Clock>(nullptr); }

    // Each reading gives back the accepted code, or "" when it gives none.
    void sequences_data()
    {
        QTest::addColumn<QList<Reading>>("readings");
        QTest::addColumn<QStringList>("accepted");
        // a and b are two different barcodes; q is fed with qr set, and the rows show it is
        // accepted on its first sight.
        const QString a = QStringLiteral("6261000000429"), b = QStringLiteral("6260009999994");
        const QString q = QStringLiteral("https://zelvora.test/p/42");

        QTest::newRow("a barcode read once") << QList<Reading> {{0, a}} << QStringList {""};
        // Boundary case: a second sight exactly 1500 ms later confirms. In the next row, at 1501
        // ms, it does not; the third sight there comes 499 ms after the second and confirms
        // instead.
        QTest::newRow("read again within 1.5 s")
            << QList<Reading> {{0, a}, {1500, a}} << QStringList {"", a};
        QTest::newRow("read again just too late")
            << QList<Reading> {{0, a}, {1501, a}, {2000, a}} << QStringList {"", "", a};
        QTest::newRow("a QR code at once") << QList<Reading> {{0, q, true}} << QStringList {q};
        QTest::newRow("held in view every second") << QList<Reading> {{0, a}, {1000, a}, {2000, a},
            {3000, a}, {4000, a}, {5000, a}} << QStringList {"", a, "", "", "", ""};
        // A sight 2499 ms after the last one keeps the code held, so it is not accepted again. The
        // next row shows that a 2500 ms gap lets the same code be confirmed anew.
        QTest::newRow("seen again 2.499 s after the last sight") << QList<Reading> {
            {0, a}, {1000, a}, {3499, a}, {5998, a}, {6200, a}} << QStringList {"", a, "", "", ""};
        QTest::newRow("out of view 2.5 s, then confirmed again") << QList<Reading> {
            {0, a}, {1000, a}, {3500, a}, {4000, a}} << QStringList {"", a, "", a};
        QTest::newRow("a QR code held in view, then shown again") << QList<Reading> {{0, q, true},
            {1000, q, true}, {3499, q, true}, {6000, q, true}} << QStringList {q, "", "", q};
        QTest::newRow("two codes in turn are never confirmed") << QList<Reading> {
            {0, a}, {300, b}, {600, a}, {900, b}, {1200, a}} << QStringList {"", "", "", "", ""};
        QTest::newRow("another code after an accepted one") << QList<Reading> {{0, a}, {100, a},
            {200, b}, {300, b}, {400, a}, {500, a}} << QStringList {"", a, "", b, "", a};
    }
    void sequences()
    {
        QFETCH(QList<Reading>, readings);
        QFETCH(QStringList, accepted);
        const QDateTime start = m_clock->now();
        ScanConfirm confirm;
        QStringList got;
        for (const Reading &reading : readings) {
            // The clock is set from start rather than advanced, so each reading sits exactly at
            // its stated offset.
            m_clock->set(start.addMSecs(reading.at));
            // An empty string stands for "no acceptance", which matches the "" entries in the
            // data.
            got << confirm.feed(reading.code, reading.qr).value_or(QString());
        }
        QCOMPARE(got, accepted);
    }
};

QTEST_GUILESS_MAIN(ScanConfirmTest)
#include "tst_scan_confirm.moc"
