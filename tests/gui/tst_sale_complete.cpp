#include "sale_fixture.h"

#include "format.h"
#include "screens/sale/dialogs/sale_done_dialog.h"
#include "screens/sale/dialogs/tender_dialog.h"
#include "screens/sale/receipt_pane.h"
#include "screens/sale/sale_screen.h"
#include "support/fake_printing.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

// Completing a sale on the desktop layout against a sandbox: the amount handed over, the
// recording, the shift log and the confirmation.
class SaleCompleteTest : public QObject
{
    Q_OBJECT

    SaleFixture m_fixture;
    std::unique_ptr<SaleScreen> m_screen;

    SaleScreenState &state() const { return m_screen->state(); }
    template <typename T = QWidget> T *visible(const QString &key) const
    {
        return visibleChild<T>(m_screen.get(), key);
    }
    QString text(const QString &key) const
    {
        const auto *label = visible<QLabel>(key);
        return label ? label->text() : QString();
    }
    static SaleDoneDialog *confirmation() { return shownWindow<SaleDoneDialog>(); }
    static QString row(SaleDoneDialog *dialog, const QString &key)
    {
        const auto *label = dialog->findChild<QLabel *>(key);
        return label ? label->text() : QString();
    }

    void openReady()
    {
        m_screen = std::make_unique<SaleScreen>(*m_fixture.session);
        m_screen->setLayoutDirection(Qt::RightToLeft);
        m_screen->resize(1366, 768);
        m_screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
        QVERIFY(SaleFixture::ready(state()));
        m_fixture.sandbox->clearRequests();
    }

    // The service prices every cart at 1,234,000 rials.
    void quoteAt1234000()
    {
        QVERIFY(m_fixture.sandbox->failWith(QStringLiteral("/pos/quote"), 200,
            R"({"subtotal_rial": 1234000, "extra_rial": 0, "vat_rial": 0, "total_rial": 1234000})",
            -1));
        state().pick(m_fixture.item(state(), 42));
        QTRY_VERIFY(state().till().quote() && visible(ReceiptPane::tenderOtherKey));
    }

    // The ids of the sale invoices above `after`.
    QList<qint64> salesAfter(qint64 after) const
    {
        const auto reply = m_fixture.sandbox->send("GET", QStringLiteral("/invoices?type=sale"), {},
            m_fixture.sandbox->signIn(SaleFixture::owner));
        QList<qint64> ids;
        const json::Json list = json::Json::parse(reply.body.toStdString());
        for (const json::Json &invoice : list.at("data"))
            if (invoice.at("id").get<qint64>() > after)
                ids << invoice.at("id").get<qint64>();
        return ids;
    }

    QStringList saleKeys() const
    {
        QStringList keys;
        const json::Json all = *json::parse(m_fixture.sandbox->requests());
        for (const json::Json &request : all.at("data"))
            if (request.value("path", "") == "/api/v1/pos/sales")
                keys << QString::fromStdString(
                    json::Json::parse(request.at("body").get<std::string>())
                        .at("client_key")
                        .get<std::string>());
        return keys;
    }

private Q_SLOTS:
    void initTestCase()
    {
        setUpApplication();
        QVERIFY2(m_fixture.startSandbox(), qPrintable(m_fixture.sandbox->errorString()));
    }

    void init() { m_fixture.reset(); }

    void cleanup()
    {
        if (SaleDoneDialog *dialog = confirmation())
            dialog->reject();
        m_screen.reset();
        m_fixture.session.reset();
        platform::provide<Printing>(nullptr);
    }

    void tenderGuesses_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QList<qint64>>("guesses");
        QTest::newRow("toman") << qint64(1234000) << format::toman
                               << QList<qint64> {1500000, 2000000};
        // 150,000 toman is a multiple of two steps: the next of each, once.
        QTest::newRow("on a step")
            << qint64(1500000) << format::toman << QList<qint64> {2000000, 5000000};
        // 123,400.5 toman is 123,401 to hand over.
        QTest::newRow("part of a toman")
            << qint64(1234005) << format::toman << QList<qint64> {1500000, 2000000};
        QTest::newRow("rial") << qint64(1234000) << format::rial
                              << QList<qint64> {1250000, 1300000};
        // Near the 64-bit limit no larger amount exists: no guess instead of an overflow.
        QTest::newRow("at the limit")
            << std::numeric_limits<qint64>::max() << format::toman << QList<qint64> {};
    }
    void tenderGuesses()
    {
        QFETCH(qint64, total);
        QFETCH(QString, unit);
        QFETCH(QList<qint64>, guesses);
        const std::vector<qint64> found = SaleScreenState::tenderGuesses(total, unit);
        QCOMPARE(QList<qint64>(found.begin(), found.end()), guesses);
    }

    // The keys of a cash sale of 1,234,000 rials in toman; the pane's change line and the
    // confirmation's rows for the amount taken.
    void tenderAndConfirmation_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("typed"); // into "مبلغ دیگر" when not empty
        QTest::addColumn<QString>("pane"); // the change, or what is still missing
        QTest::addColumn<qint64>("remaining");
        QTest::addColumn<QString>("change"); // the confirmation's change row, empty: none
        QTest::newRow("200,000") << QStringLiteral("tender-2") << QString()
                                 << QStringLiteral("۷۶٬۶۰۰ تومان") << qint64(0)
                                 << QStringLiteral("۷۶٬۶۰۰ تومان");
        QTest::newRow("exact, part paid")
            << QStringLiteral("tender-0") << QString() << QStringLiteral("۰ تومان") << qint64(34000)
            << QString();
        // Less handed over than the total is not recorded: the sale button says what is missing.
        QTest::newRow("typed, short")
            << ReceiptPane::tenderOtherKey << QStringLiteral("۱۲۰۰۰۰")
            << QStringLiteral("هنوز ۳٬۴۰۰ تومان کم است") << qint64(0) << QString();
    }
    void tenderAndConfirmation()
    {
        QFETCH(QString, key);
        QFETCH(QString, typed);
        QFETCH(QString, pane);
        QFETCH(qint64, remaining);
        QFETCH(QString, change);
        openReady();
        quoteAt1234000();
        QCOMPARE(visible<QAbstractButton>(QStringLiteral("tender-0"))->text(),
            QStringLiteral("همان مبلغ"));
        QCOMPARE(visible<QAbstractButton>(QStringLiteral("tender-1"))->text(),
            QStringLiteral("۱۵۰٬۰۰۰"));
        QCOMPARE(visible<QAbstractButton>(QStringLiteral("tender-2"))->text(),
            QStringLiteral("۲۰۰٬۰۰۰"));

        QTest::mouseClick(visible(key), Qt::LeftButton);
        if (!typed.isEmpty()) {
            TenderDialog *dialog = nullptr;
            QTRY_VERIFY((dialog = m_screen->findChild<TenderDialog *>()) && dialog->isVisible());
            auto *input = dialog->findChild<QLineEdit *>(TenderDialog::inputKey);
            QTRY_VERIFY(input->hasFocus());
            typeText(input, typed);
            QCOMPARE(input->text(), QStringLiteral("۱۲۰٬۰۰۰")); // grouped as typed
            QTest::keyClick(input, Qt::Key_Return);
        }
        const QString shown = key == ReceiptPane::tenderOtherKey ? ReceiptPane::tenderShortKey
                                                                 : ReceiptPane::changeKey;
        QTRY_COMPARE(text(shown), pane);
        if (shown == ReceiptPane::tenderShortKey) {
            auto *sell = visible<QAbstractButton>(ReceiptPane::sellKey);
            QCOMPARE(sell->text(), pane);
            QVERIFY(!sell->isEnabled());
            m_fixture.sandbox->clearRequests();
            waitTask(state().sell(m_screen.get()));
            QVERIFY(m_fixture.requests(QStringLiteral("/pos/sales")).isEmpty());
            QVERIFY(state().shift().sales().empty());
            return;
        }

        // The service's answer, with what is left unpaid.
        const qint64 id = 9001;
        QVERIFY(m_fixture.sandbox->failWith(QStringLiteral("/pos/sales"), 200,
            QStringLiteral(R"({"invoice": {"id": %1, "number": "1042", "total_rial": 1234000,
                "paid_rial": %2, "remaining_rial": %3}, "message": "فاکتور ۱۰۴۲ ثبت شد."})")
                .arg(id)
                .arg(1234000 - remaining)
                .arg(remaining)
                .toUtf8()));
        QTest::mouseClick(visible(ReceiptPane::sellKey), Qt::LeftButton);
        SaleDoneDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = confirmation()));
        QCOMPARE(row(dialog, SaleDoneDialog::numberKey), QStringLiteral("۱۰۴۲"));
        QCOMPARE(row(dialog, SaleDoneDialog::totalKey), QStringLiteral("۱۲۳٬۴۰۰ تومان"));
        QCOMPARE(row(dialog, SaleDoneDialog::changeKey), change);
        QCOMPARE(row(dialog, SaleDoneDialog::remainingKey),
            remaining ? format::money(remaining, format::toman) : QString());
        QVERIFY(dialog->findChild<QWidget *>(SaleDoneDialog::printKey));
        // Logged before the confirmation shows; the amount taken is gone with the sale.
        QCOMPARE(state().shift().sales().size(), size_t(1));
        QCOMPARE(state().shift().sales().front().id, id);
        QCOMPARE(state().shift().sales().front().total, qint64(1234000));
        QVERIFY(!state().tendered());
        if (QTest::currentDataTag() == QByteArrayLiteral("200,000")) {
            // The confirmation over the screen, centred as a window manager puts it.
            QPixmap shot = m_screen->grab();
            QPainter painter(&shot);
            const QPixmap over = dialog->grab();
            painter.fillRect(shot.rect(), QColor(0, 0, 0, 60));
            painter.drawPixmap(
                (shot.width() - over.width()) / 2, (shot.height() - over.height()) / 2, over);
            painter.end();
            const QString folder
                = QDir(qEnvironmentVariable("ZELVORA_BUILD_DIR", QDir::currentPath()))
                      .filePath(QStringLiteral("screenshots"));
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(shot.save(QDir(folder).filePath(QStringLiteral("sale-confirmation.png"))));
        }
        QTest::mouseClick(dialog->findChild<QWidget *>(SaleDoneDialog::nextKey), Qt::LeftButton);
        QTRY_VERIFY(!confirmation());
        // The window's focus goes back to the search field (offscreen the window itself is not
        // activated again).
        QTRY_COMPARE(m_screen->focusWidget(), visible(QStringLiteral("till-search")));
    }

    // The sale is on the books before anything prints: the automatic print goes out while the
    // confirmation shows, and the confirmation's print button sends the receipt once more.
    void theReceiptPrints_data()
    {
        QTest::addColumn<bool>("autoPrint");
        QTest::newRow("printed at once") << true;
        QTest::newRow("printed on request") << false;
    }
    void theReceiptPrints()
    {
        QFETCH(bool, autoPrint);
        auto printing = std::make_shared<FakePrinting>();
        printing->installed = {{QStringLiteral("XP-80C"), QStringLiteral("xp80")}};
        platform::provide<Printing>(printing);
        openReady();
        waitTask(state().prefs().change([&](TillSettings &settings) {
            settings.printer = QStringLiteral("XP-80C");
            settings.autoPrint = autoPrint;
        }));
        quoteAt1234000();
        QVERIFY(m_fixture.sandbox->failWith(QStringLiteral("/pos/sales"), 200,
            R"({"invoice": {"id": 9002, "number": "1043", "total_rial": 1234000,
                "paid_rial": 1234000, "remaining_rial": 0}, "message": "ثبت شد."})"));
        QTest::mouseClick(visible(ReceiptPane::sellKey), Qt::LeftButton);
        SaleDoneDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = confirmation()));
        QTRY_COMPARE(int(printing->jobs.size()), autoPrint ? 1 : 0);
        QTest::mouseClick(dialog->findChild<QWidget *>(SaleDoneDialog::printKey), Qt::LeftButton);
        QTRY_COMPARE(int(printing->jobs.size()), autoPrint ? 2 : 1);
        for (const FakePrinting::Job &job : printing->jobs) {
            QCOMPARE(job.printer, QStringLiteral("XP-80C"));
            QCOMPARE(job.name, QStringLiteral("receipt-1043"));
            QVERIFY(job.pdf.startsWith("%PDF"));
        }
    }

    void aMethodChangeClearsTheTender()
    {
        openReady();
        quoteAt1234000();
        QTest::mouseClick(visible(QStringLiteral("tender-1")), Qt::LeftButton);
        QTRY_VERIFY(visible(ReceiptPane::changeKey));
        state().setMethod(QStringLiteral("card"));
        QVERIFY(!state().tendered());
        QTRY_VERIFY(!visible(ReceiptPane::tenderOtherKey));
        state().setMethod(QStringLiteral("cash"));
        QTRY_VERIFY(visible(ReceiptPane::tenderOtherKey));
        QVERIFY(!visible(ReceiptPane::changeKey));
    }

    // Pressed within the quarter second after the first good, before any quote went out.
    void aSaleBeforeTheFirstQuote()
    {
        openReady();
        state().pick(m_fixture.item(state(), 42));
        QVERIFY(!state().till().quote() && !state().till().quoting());
        spawn(state().sell(m_screen->view()));
        SaleDoneDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = confirmation()));
        QCOMPARE(m_fixture.requests(QStringLiteral("/pos/quote")).size(), 0);
        QCOMPARE(state().shift().sales().size(), size_t(1));
        const ShiftSale sale = state().shift().sales().front();
        QCOMPARE(QList<qint64> {sale.id}, salesAfter(0).mid(0, 1));
        QCOMPARE(row(dialog, SaleDoneDialog::totalKey), format::money(sale.total, format::toman));
        QCOMPARE(sale.method, QStringLiteral("cash"));
        QCOMPARE(sale.lines.size(), size_t(1));
        QCOMPARE(sale.lines.front().variantId, qint64(42));
        QCOMPARE(sale.lines.front().total, m_fixture.item(state(), 42).priceRial);
    }

    // The service recorded the sale but its answer never came: the cart stays with its key
    // until the connection is back, when the journal's re-send records nothing new.
    void aTimedOutSaleIsSentAgainWithItsKey()
    {
        openReady();
        state().pick(m_fixture.item(state(), 42));
        QTRY_VERIFY(state().till().quote() && !state().till().quoting());
        const qint64 before = salesAfter(0).front();
        // The network stack sends a dropped request once more: it stays dropped.
        QVERIFY(m_fixture.sandbox->dropAfterCommit(QStringLiteral("/pos/sales"), -1));
        QTest::mouseClick(visible(ReceiptPane::sellKey), Qt::LeftButton);
        QTRY_VERIFY(state().offline());
        QVERIFY(state().till().inDoubt());
        QVERIFY(state().notice()->contains(QStringLiteral("دوباره «ثبت فروش» را بزنید. فروش دو بار "
                                                          "ثبت نمی‌شود.")));
        QVERIFY(state().notice()->endsWith(saleInDoubtText));
        const QList<qint64> recorded = salesAfter(before);
        QCOMPARE(recorded.size(), 1);

        // Until the connection is back, an edit would renew the key: the cart takes none.
        state().step(state().till().lines().front(), +1);
        QCOMPARE(state().till().lines().front().qty, 1.0);
        QVERIFY(m_fixture.sandbox->clearFaults());
        waitTask(state().knock());
        QVERIFY(!state().offline());
        // Back online the journal sends the same sale again by itself; nothing new is recorded.
        QTRY_VERIFY(!state().till().inDoubt());
        const QStringList keys = saleKeys();
        QVERIFY(keys.size() >= 2);
        QCOMPARE(keys.count(keys.front()), keys.size());
        QCOMPARE(salesAfter(before), recorded);
        QVERIFY(state().till().lines().empty());
        QVERIFY(state().notice()->startsWith(QStringLiteral("فروش در انتظار ثبت شد")));
        QTRY_COMPARE(state().shift().sales().size(), size_t(1));
        QCOMPARE(state().shift().sales().front().id, recorded.front());
    }
};

QTEST_MAIN(SaleCompleteTest)
#include "tst_sale_complete.moc"
