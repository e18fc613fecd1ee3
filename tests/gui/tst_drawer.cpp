/*
 * Runs the sale screen against the sandbox through SaleFixture, with a PrinterListener on a
 * loopback port recording drawer pulses. Each test calls openReady, which builds the screen, waits
 * for SaleFixture::ready, points the till's ESC/POS settings at a given port with drawerOnCash
 * set, and clears the sandbox's request log; sell then picks good 42, waits for a quote and clicks
 * the sell button. Pulse counts are checked against the shift's log of drawer openings, cash moves
 * and note counts kept in SaleScreenState. cleanup closes any confirmation, drops the screen and
 * session, and restores the 8 s printer patience that the gone-printer test shortens.
 */
#include "sale_fixture.h"

#include "desktop/cash_move_dialog.h"
#include "desktop/note_count_dialog.h"
#include "desktop/parts/key_cap.h"
#include "desktop/printing.h"
#include "desktop/sections/report_section.h"
#include "printing/qt_printing.h"
#include "screens/sale/dialogs/sale_done_dialog.h"
#include "screens/sale/receipt_pane.h"
#include "screens/sale/sale_screen.h"
#include "support/printer_listener.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

using namespace std::chrono_literals;

// The drawer at the sale screen, against a sandbox and a counter printer on a loopback port:
// its pulse after a recorded cash sale only, F7, cash in and out, and a printer that is gone.
class DrawerTest : public QObject
{
    Q_OBJECT

    SaleFixture m_fixture;
    // Built per test by openReady and destroyed in cleanup once the confirmation has been
    // rejected.
    std::unique_ptr<SaleScreen> m_screen;
    // A new listener per test, made in init, so each test counts its pulses from zero.
    std::unique_ptr<PrinterListener> m_printer;

    SaleScreenState &state() const { return m_screen->state(); }
    template <typename T = QWidget> T *visible(const QString &key) const
    {
        return visibleChild<T>(m_screen.get(), key);
    }
    // The sale confirmation as a shown top-level window, or null when none is up.
    static SaleDoneDialog *confirmation() { return shownWindow<SaleDoneDialog>(); }
    QString barText() const
    {
        // Reads the last message bar found under the screen, or gives an empty text when there is
        // none.
        const auto bars = m_screen->findChildren<QWidget *>(QStringLiteral("message-bar"));
        if (bars.isEmpty())
            return {};
        return named<QLabel>(bars.constLast(), QStringLiteral("message-bar-text"))->text();
    }

    void openReady(quint16 port, bool autoPrint = false)
    {
        m_screen = std::make_unique<SaleScreen>(*m_fixture.session);
        m_screen->setLayoutDirection(Qt::RightToLeft);
        m_screen->resize(1366, 768);
        m_screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
        QVERIFY(SaleFixture::ready(state()));
        // Waited on, so the printer settings are in force before any sale or key press.
        waitTask(state().prefs().change([port, autoPrint](TillSettings &settings) {
            settings.escpos = true;
            settings.escposAddress = QStringLiteral("127.0.0.1");
            settings.escposPort = port;
            settings.drawerOnCash = true;
            settings.autoPrint = autoPrint;
        }));
        // Cleared after setup, so keysPosted sees only the requests a test itself causes.
        m_fixture.sandbox->clearRequests();
    }

    void press(Qt::Key key)
    {
        // Keys go to the focused child when there is one, and only after the screen is confirmed
        // active.
        m_screen->activateWindow();
        QTRY_VERIFY(m_screen->isActiveWindow());
        QTest::keyClick(m_screen->focusWidget() ? m_screen->focusWidget() : m_screen.get(), key);
    }

    // Sells good 42 by the method; true when the confirmation showed.
    bool sell(const QString &method)
    {
        state().setMethod(method);
        state().pick(m_fixture.item(state(), 42));
        // Waits for a quote that is no longer being refreshed, so the sell button acts on the
        // current basket.
        if (!QTest::qWaitFor(
                [this] { return state().till().quote() && !state().till().quoting(); }))
            return false;
        QTest::mouseClick(visible(ReceiptPane::sellKey), Qt::LeftButton);
        return QTest::qWaitFor([] { return confirmation() != nullptr; }, 10000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        setUpApplication();
        platform::provide<Printing>(std::make_shared<QtPrinting>());
        QVERIFY2(m_fixture.startSandbox(), qPrintable(m_fixture.sandbox->errorString()));
    }

    void init()
    {
        // A fresh shop, keyring and folders and a new sign-in before every test.
        m_fixture.reset();
        m_printer = std::make_unique<PrinterListener>();
    }

    void cleanup()
    {
        if (SaleDoneDialog *dialog = confirmation())
            dialog->reject();
        m_screen.reset();
        m_fixture.session.reset();
        setPrinterPatience(8s);
    }

    // The pulse follows a recorded cash sale only; every opening is in the shift log.
    void pulseAfterSale_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<int>("pulses");
        QTest::newRow("cash") << QStringLiteral("cash") << false << 1;
        QTest::newRow("card") << QStringLiteral("card") << false << 0;
        // A cash sale the service refuses with 422 must not open the drawer.
        QTest::newRow("cash, refused by the service") << QStringLiteral("cash") << true << 0;
    }
    void pulseAfterSale()
    {
        QFETCH(QString, method);
        QFETCH(bool, fails);
        QFETCH(int, pulses);
        openReady(m_printer->port());
        if (fails)
            QVERIFY(m_fixture.sandbox->failWith(
                QStringLiteral("/pos/sales"), 422, R"({"message": "موجودی کافی نیست."})"));
        const bool confirmed = sell(method);
        QCOMPARE(confirmed, !fails);
        if (fails) {
            QTRY_VERIFY(state().notice());
            // A refused sale leaves a notice on screen and no sale in the shift.
            QCOMPARE(state().shift().sales().size(), size_t(0));
        } else {
            QTRY_COMPARE(int(state().shift().openings().size()), pulses);
        }
        QTRY_COMPARE(m_printer->pulses(), pulses);
        QTest::qWait(100); // nothing more arrives
        QCOMPARE(m_printer->pulses(), pulses);
        if (pulses) {
            // The one opening is logged with the cash-sale reason and the signed-in user's profile
            // name.
            QCOMPARE(state().shift().openings().front().reason, DrawerOpening::cashSale);
            QCOMPARE(state().shift().openings().front().user, m_fixture.session->profile()->name);
        }
    }

    // F7, shown in the status bar, opens the drawer and logs it; F3 puts cash in or takes it out
    // with a reason, counts it in the expected cash and opens the drawer.
    void keysOpenAndMove()
    {
        openReady(m_printer->port());
        bool shown = false;
        // The F7 key cap must be visible somewhere on the screen.
        for (KeyCap *key : m_screen->findChildren<KeyCap *>())
            shown = shown || (key->isVisible() && key->keyName() == QStringLiteral("F7"));
        QVERIFY(shown);

        press(Qt::Key_F7);
        QTRY_COMPARE(m_printer->pulses(), 1);
        QTRY_COMPARE(int(state().shift().openings().size()), 1);
        QCOMPARE(state().shift().openings().front().reason, DrawerOpening::key);

        const qint64 before = state().shift().expectedCash();
        press(Qt::Key_F3);
        CashMoveDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = m_screen->findChild<CashMoveDialog *>()) && dialog->isVisible());
        auto *amount = dialog->findChild<QLineEdit *>(CashMoveDialog::amountKey);
        // The amount is typed in Persian digits, one key at a time through typeText.
        typeText(amount, QStringLiteral("۵۰۰۰۰"));
        // No reason, no record.
        QTest::mouseClick(dialog->findChild<QWidget *>(CashMoveDialog::applyKey), Qt::LeftButton);
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->findChild<QLabel *>(CashMoveDialog::errorKey)->isVisible());
        typeText(dialog->findChild<QLineEdit *>(CashMoveDialog::reasonKey),
            QStringLiteral("واریز به بانک"));
        QTest::mouseClick(dialog->findChild<QWidget *>(CashMoveDialog::applyKey), Qt::LeftButton);
        QTRY_COMPARE(int(state().shift().moves().size()), 1);
        // The amount typed in toman is recorded in rial, ten times larger, and negative for cash
        // taken out.
        const DrawerMove move = state().shift().moves().front();
        QCOMPARE(move.rial, qint64(-500000)); // 50,000 toman out
        QCOMPARE(move.reason, QStringLiteral("واریز به بانک"));
        QCOMPARE(state().shift().expectedCash(), before - 500000);
        // The cash move opens the drawer a second time, logged with the move reason.
        QTRY_COMPARE(m_printer->pulses(), 2);
        QTRY_COMPARE(int(state().shift().openings().size()), 2);
        QCOMPARE(state().shift().openings().back().reason, DrawerOpening::move);
    }

    // The drawer counted note by note at the open and at the close: the sum is the amount typed,
    // and the counts stay in the shift log.
    void countingByNote()
    {
        openReady(m_printer->port());
        state().go(TillSection::report);
        const auto count = [this](const QString &button, const QList<QPair<qint64, QString>> &typed,
                               const QString &sum) {
            QTRY_VERIFY(visible(button));
            QTest::mouseClick(visible(button), Qt::LeftButton);
            NoteCountDialog *dialog = nullptr;
            QTRY_VERIFY((dialog = m_screen->findChild<NoteCountDialog *>()) && dialog->isVisible());
            // Each count field is keyed by its note's value in rial.
            for (const auto &[note, times] : typed)
                typeText(dialog->findChild<QLineEdit *>(
                             NoteCountDialog::countKey + QString::number(note)),
                    times);
            QCOMPARE(dialog->findChild<QLabel *>(NoteCountDialog::sumKey)->text(), sum);
            QTest::mouseClick(
                dialog->findChild<QWidget *>(NoteCountDialog::applyKey), Qt::LeftButton);
            QTRY_VERIFY(!m_screen->findChild<NoteCountDialog *>());
        };

        // 2 × 200,000 + 5 × 100,000 toman opens the shift with 900,000 toman.
        count(ReportSection::openNotesKey,
            {{2000000, QStringLiteral("۲")}, {1000000, QStringLiteral("5")}},
            QStringLiteral("جمع: ۹۰۰٬۰۰۰ تومان"));
        // Applying the note count fills the opening field with its sum.
        QCOMPARE(visible<QLineEdit>(ReportSection::openingKey)->text(), QStringLiteral("۹۰۰٬۰۰۰"));
        QTest::mouseClick(visible(ReportSection::openKey), Qt::LeftButton);
        // 900,000 toman is held as 9,000,000 rial.
        QTRY_COMPARE(state().shift().floatRial(), qint64(9000000));
        const std::vector<NoteCount> opened {{2000000, 2}, {1000000, 5}};
        QTRY_VERIFY(state().shift().openCount() == opened);

        // 9 × 100,000 + 1 × 2,000 toman gives 902,000 toman at the close.
        count(ReportSection::countNotesKey,
            {{1000000, QStringLiteral("۹")}, {20000, QStringLiteral("1")}},
            QStringLiteral("جمع: ۹۰۲٬۰۰۰ تومان"));
        QCOMPARE(visible<QLineEdit>(ReportSection::countedKey)->text(), QStringLiteral("۹۰۲٬۰۰۰"));
        const std::vector<NoteCount> closing {{1000000, 9}, {20000, 1}};
        QTRY_VERIFY(state().shift().closeCount() == closing);
        // With a counted amount set, the difference from the expected cash is shown.
        QTRY_VERIFY(visible(ReportSection::differenceKey));
    }

    // A printer that refuses, and one that never reads: the sale is on the books once, the
    // cashier reads why nothing printed, and the screen answered all along.
    void aGonePrinterNeverUndoesTheSale_data()
    {
        QTest::addColumn<bool>("deaf");
        QTest::newRow("refused") << false;
        QTest::newRow("never reads") << true;
    }
    void aGonePrinterNeverUndoesTheSale()
    {
        QFETCH(bool, deaf);
        DeafPort silent;
        // The deaf case uses a port that never reads; otherwise closedPort gives one that refuses.
        const quint16 port = deaf ? silent.port() : closedPort();
        // 500 ms patience bounds each wait on the printer; cleanup puts back 8 s.
        setPrinterPatience(500ms);
        openReady(port, true);
        // A 10 ms timer counts ticks during the sale and printing; at least one tick shows the
        // event loop kept turning.
        int ticks = 0;
        QTimer beat;
        connect(&beat, &QTimer::timeout, this, [&ticks] { ++ticks; });
        beat.start(10);
        QVERIFY(sell(QStringLiteral("cash")));
        // The message bar must show one of the two printer or drawer failure texts within 10 s.
        QTRY_VERIFY_WITH_TIMEOUT(barText().startsWith(QStringLiteral("چاپگر رسید"))
                || barText().startsWith(QStringLiteral("کشو باز نشد")),
            10000);
        QVERIFY(ticks > 0);
        // Exactly one POST reached /pos/sales, so the failed printing did not send the sale again.
        QCOMPARE(m_fixture.keysPosted(QStringLiteral("/pos/sales")).size(), 1);
        QCOMPARE(state().shift().sales().size(), size_t(1));
        QVERIFY(confirmation());
        // The basket is emptied even though nothing printed.
        QVERIFY(state().till().lines().empty());
    }
};

QTEST_MAIN(DrawerTest)
#include "tst_drawer.moc"
