/*
 * Tests InvoiceScreen against the sandbox held by SaleFixture: each test opens the screen for an
 * invoice id, waits for its detail, then checks which widgets are visible under the screen's
 * object-name keys. An invoice of a given shape is served by telling the sandbox to answer its
 * path with a body the test builds, so the screen parses exactly that JSON. FakeSharing is
 * provided as the platform Sharing in init and keeps each file handed to it, so the PDF test can
 * read back what was saved. Reloads are proved by clearing the sandbox's request log and counting
 * requests for the invoice path.
 */
#include "sale_fixture.h"

#include "api/api_exception.h"
#include "api/invoices.h"
#include "api/journal.h"
#include "format.h"
#include "platform/sharing.h"
#include "screens/invoice_screen.h"
#include "screens/payment_screen.h"
#include "screens/return_screen.h"
#include "screens/sale/dialogs/sale_done_dialog.h"
#include "screens/sale/receipt_pane.h"
#include "screens/sale/sale_screen.h"
#include "screens/void_sheet.h"
#include "ui/elided_label.h"
#include "ui/empty_state.h"
#include "ui/figure.h"
#include "ui/fit_line.h"
#include "ui/main_button.h"
#include "ui/sheet.h"
#include "ui/spinner.h"
#include "ui/status_chip.h"
#include "ui/tappable.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

// Hands nothing to the system; remembers what it was given.
class FakeSharing : public Sharing
{
public:
    // One record per share call, with the file's bytes read at the time of the call.
    struct Shared
    {
        QString path;
        QString type;
        QString subject;
        QByteArray content;
    };
    std::vector<Shared> shared;

    // Reads the whole file when called, so a later test sees its content even if the file is gone;
    // an unopened file yields empty content. Always reports success.
    QCoro::Task<bool> share(QString path, QString type, QString subject) override
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        shared.push_back({path, type, subject, file.readAll()});
        co_return true;
    }
};

// The invoice screen against a sandbox: its figures, when it offers to settle, reloading and
// sending the PDF.
class InvoiceScreenTest : public QObject
{
    Q_OBJECT

    SaleFixture m_fixture;
    // Kept here as well as in the platform so tests can read what was shared.
    std::shared_ptr<FakeSharing> m_sharing;
    std::unique_ptr<QWidget> m_window;
    // The screen deletes itself on close, so a QPointer goes null instead of dangling, and
    // cleanup's delete then does nothing.
    QPointer<InvoiceScreen> m_screen;
    // Built only by the sale-confirmation test.
    std::unique_ptr<SaleScreen> m_sale;

    // Builds a fresh window each time; wait is false for tests that expect the first load to fail
    // and so never get a detail.
    void open(qint64 id, bool wait = true)
    {
        m_window = std::make_unique<QWidget>();
        m_window->setLayoutDirection(Qt::RightToLeft);
        m_window->resize(1366, 768);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_screen = new InvoiceScreen(*m_fixture.session, id, m_window.get());
        // Combined with the QPointer, closing the screen destroys it and clears m_screen.
        m_screen->setAttribute(Qt::WA_DeleteOnClose);
        m_screen->open();
        QVERIFY(QTest::qWaitForWindowExposed(m_screen));
        // Waits up to 10 s for the detail, which arrives only after the request completes.
        if (wait)
            QTRY_VERIFY_WITH_TIMEOUT(m_screen->detail(), 10000);
    }

    template <typename T = QWidget> T *visible(const QString &key) const
    {
        // Several widgets can carry the same key, so only one that is visible is returned; null
        // when none is.
        for (T *widget : m_screen->findChildren<T *>(key))
            if (widget->isVisible())
                return widget;
        return nullptr;
    }

    InvoiceDetail fromSandbox(qint64 id) const
    {
        // Fetches the invoice straight from the sandbox as the owner, giving expected figures that
        // do not depend on the screen.
        const auto reply = m_fixture.sandbox->send("GET", QStringLiteral("/invoices/%1").arg(id),
            {}, m_fixture.sandbox->signIn(SaleFixture::owner));
        return InvoiceDetail::fromJson(json::Json::parse(reply.body.toStdString()));
    }

    QString figure(const QString &key) const
    {
        auto *shown = visible<Figure>(key);
        // An empty string when no Figure is visible, so the comparison fails instead of crashing.
        return shown ? shown->valueLine()->text() : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        setUpApplication();
        // The sandbox starts once for the whole test case.
        QVERIFY2(m_fixture.startSandbox(), qPrintable(m_fixture.sandbox->errorString()));
    }

    void init()
    {
        m_fixture.reset();
        m_sharing = std::make_shared<FakeSharing>();
        // Each test gets a new FakeSharing, so shared starts empty.
        platform::provide<Sharing>(m_sharing);
    }

    void cleanup()
    {
        // The screen goes first since it was built over the window and the session; if it already
        // closed, m_screen is null and delete does nothing.
        delete m_screen;
        m_sale.reset();
        m_window.reset();
        m_fixture.session.reset();
        platform::provide<Sharing>(nullptr);
    }

    // Opened to be paid, as "دریافت وجه" in the invoice list does: the payment page comes over
    // the invoice as soon as it is in; an invoice paid in full opens as it is.
    void openedToBePaid_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<bool>("paying");
        // Invoices 2 and 1 of the sandbox's data; aPartPaidSale checks that 2 is part paid.
        QTest::newRow("part paid") << qint64(2) << true;
        QTest::newRow("paid in full") << qint64(1) << false;
    }
    void openedToBePaid()
    {
        QFETCH(qint64, id);
        QFETCH(bool, paying);
        m_window = std::make_unique<QWidget>();
        m_window->resize(1366, 768);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // The returned task is awaited only at the end, after both pages have been rejected.
        auto shown = InvoiceScreen::show(*m_fixture.session, id, m_window.get(), {}, true);
        InvoiceScreen *invoice = nullptr;
        QTRY_VERIFY(invoice = m_window->findChild<InvoiceScreen *>());
        QTRY_VERIFY_WITH_TIMEOUT(invoice->detail(), 10000);
        if (paying) {
            PaymentScreen *payment = nullptr;
            // The payment page appears only once the detail is in, so this waits for it on top of
            // the invoice.
            QTRY_VERIFY((payment = invoice->findChild<PaymentScreen *>()) && payment->isVisible());
            payment->reject();
        } else {
            // Lets queued events run once before checking that no payment page was added.
            QApplication::processEvents();
            QVERIFY(!invoice->findChild<PaymentScreen *>());
        }
        invoice->reject();
        // Finishes the task show returned, now that the invoice is closed.
        waitTask(std::move(shown));
    }

    // A sale paid in part: what it is, what was paid, what is left, and the way to receive it.
    void aPartPaidSale()
    {
        const InvoiceDetail expected = fromSandbox(2);
        const InvoiceSummary &invoice = expected.summary;
        // Guards the premise: invoice 2 must have something paid, something left and a contact.
        QVERIFY(invoice.paidRial > 0 && invoice.remainingRial > 0 && invoice.contact);
        open(2);
        QTRY_VERIFY(visible(InvoiceScreen::totalKey));
        QCOMPARE(visible<FitLine>(InvoiceScreen::totalKey)->text(),
            format::money(invoice.totalRial, format::toman, false) + QStringLiteral(" تومان"));
        QCOMPARE(figure(InvoiceScreen::paidKey), format::money(invoice.paidRial, format::toman));
        QCOMPARE(figure(InvoiceScreen::remainingKey),
            format::money(invoice.remainingRial, format::toman));
        QCOMPARE(visible(InvoiceScreen::progressKey)->property("fraction").toDouble(),
            double(invoice.paidRial) / double(invoice.totalRial));
        QCOMPARE(visible<StatusChip>(InvoiceScreen::statusKey)->text(), invoice.statusLabel);
        // One payment widget per payment, counting hidden ones too.
        QCOMPARE(m_screen->findChildren<QWidget *>(InvoiceScreen::paymentKey).size(),
            qsizetype(expected.payments.size()));
        auto *settle = visible<MainButton>(InvoiceScreen::settleKey);
        QVERIFY(settle);
        QCOMPARE(settle->text(),
            QStringLiteral("دریافت پول · ") + format::money(invoice.remainingRial, format::toman));
        QVERIFY(visible(InvoiceScreen::settleShortcutKey));
        QVERIFY(visible(InvoiceScreen::pdfKey));
        QVERIFY(visible(InvoiceScreen::menuKey));
        saveScreenshot(m_screen, QStringLiteral("invoice-screen"));
    }

    // When the screen offers to settle, and which way; when it shows how much is paid.
    void settleAndProgress_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("status");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("paid");
        QTest::addColumn<bool>("contact");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("settle"); // empty: no settle controls
        QTest::addColumn<bool>("progress");

        const QString owner = SaleFixture::owner;
        const QString receive = QStringLiteral("دریافت پول");
        const QString pay = QStringLiteral("پرداخت پول");
        // The settle label follows the money's direction: a sale and a purchase return receive, a
        // sale return and a purchase pay.
        QTest::newRow("sale owing")
            << "sale"
            << "partial" << qint64(100000) << qint64(40000) << true << owner << receive << true;
        QTest::newRow("sale return owing")
            << "sale_return"
            << "unpaid" << qint64(100000) << qint64(0) << true << owner << pay << true;
        QTest::newRow("purchase owing")
            << "purchase"
            << "unpaid" << qint64(100000) << qint64(0) << true << owner << pay << true;
        QTest::newRow("purchase return owing")
            << "purchase_return"
            << "unpaid" << qint64(100000) << qint64(0) << true << owner << receive << true;
        // Nothing left to settle, so no settle controls, yet progress is still shown.
        QTest::newRow("fully paid")
            << "sale"
            << "paid" << qint64(100000) << qint64(100000) << true << owner << QString() << true;
        // With no contact, no settle controls are offered.
        QTest::newRow("walk-in") << "sale"
                                 << "unpaid" << qint64(100000) << qint64(0) << false << owner
                                 << QString() << true;
        QTest::newRow("another type")
            << "quote"
            << "unpaid" << qint64(100000) << qint64(0) << true << owner << QString() << true;
        // Signed in as a second user, whose rights do not allow settling.
        QTest::newRow("without the permission")
            << "sale"
            << "unpaid" << qint64(100000) << qint64(0) << true
            << QStringLiteral("viewer@zelvora.test") << QString() << true;
        // A void invoice keeps the receive controls here but shows neither progress nor what
        // remains.
        QTest::newRow("void") << "sale"
                              << "void" << qint64(100000) << qint64(0) << true << owner << receive
                              << false;
        // A zero total hides both the settle controls and progress.
        QTest::newRow("nothing to pay")
            << "sale"
            << "unpaid" << qint64(0) << qint64(0) << true << owner << QString() << false;
    }
    void settleAndProgress()
    {
        QFETCH(QString, type);
        QFETCH(QString, status);
        QFETCH(qint64, total);
        QFETCH(qint64, paid);
        QFETCH(bool, contact);
        QFETCH(QString, email);
        QFETCH(QString, settle);
        QFETCH(bool, progress);
        // Resets the fixture signed in as the row's user.
        m_fixture.reset(email);
        // E.g. the sale owing row leaves 100000 minus 40000, which is 60000.
        const qint64 remaining = total - paid;
        json::Json invoice = {{"id", 900}, {"number", "1900"}, {"type", json::toStd(type)},
            {"type_label", "فاکتور"}, {"status", json::toStd(status)}, {"status_label", "وضعیت"},
            {"total_rial", total}, {"paid_rial", paid}, {"remaining_rial", remaining},
            {"lines", json::Json::array()},
            {"actions", {{"can_pdf", true}, {"walk_in", !contact}}}};
        if (contact) {
            invoice["contact_id"] = 7;
            invoice["contact"] = "مریم احمدی";
        }
        // Status 200 makes the sandbox answer this path with the built JSON instead of its own
        // data.
        QVERIFY(m_fixture.sandbox->failWith(
            QStringLiteral("/invoices/900"), 200, QByteArray::fromStdString(invoice.dump()), -1));
        open(900);
        QTRY_VERIFY(visible(InvoiceScreen::totalKey));
        auto *footer = visible<MainButton>(InvoiceScreen::settleKey);
        QCOMPARE(bool(footer), !settle.isEmpty());
        if (footer)
            QVERIFY(footer->text().startsWith(settle + QStringLiteral(" · ")));
        auto *shortcut = visible(InvoiceScreen::settleShortcutKey);
        QCOMPARE(bool(shortcut), !settle.isEmpty());
        if (shortcut) {
            QCOMPARE(
                shortcut->findChild<QLabel *>(QStringLiteral("shortcut-label"))->text(), settle);
        }
        QCOMPARE(bool(visible(InvoiceScreen::progressKey)), progress);
        // The remaining figure shows and hides together with progress.
        QCOMPARE(bool(visible(InvoiceScreen::remainingKey)), progress);
        // A walk-in sale names the walk-in customer, not a dash.
        QCOMPARE(visible<ElidedLabel>(InvoiceScreen::contactKey)->text(),
            contact ? QStringLiteral("مریم احمدی") : QStringLiteral("مشتری متفرقه"));
    }

    // Every way to settle, return or void opens its screen over the invoice; once that screen
    // reports something recorded, the invoice is loaded again.
    void actionsOpenTheirScreens_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QByteArray>("recorded");
        // Shortcuts and the settle bar are clicked by key; the two menu rows name a menu action
        // instead.
        QTest::newRow("settle bar")
            << InvoiceScreen::settleKey << "PaymentScreen" << QByteArray("payment");
        QTest::newRow("settle shortcut")
            << InvoiceScreen::settleShortcutKey << "PaymentScreen" << QByteArray("payment");
        QTest::newRow("return shortcut")
            << InvoiceScreen::returnShortcutKey << "ReturnScreen" << QByteArray("return");
        QTest::newRow("void shortcut")
            << InvoiceScreen::voidShortcutKey << "VoidSheet" << QByteArray("voided");
        QTest::newRow("menu: return") << "return"
                                      << "ReturnScreen" << QByteArray("return");
        QTest::newRow("menu: void") << "void"
                                    << "VoidSheet" << QByteArray("voided");
    }
    void actionsOpenTheirScreens()
    {
        QFETCH(QString, control);
        QFETCH(QString, screen);
        QFETCH(QByteArray, recorded);
        // Invoice 3, whose menu and shortcuts this test needs.
        open(3);
        QTRY_VERIFY(visible(InvoiceScreen::menuKey));
        if (control == QLatin1String("return") || control == QLatin1String("void")) {
            QTest::mouseClick(visible<QToolButton>(InvoiceScreen::menuKey), Qt::LeftButton);
            QMenu *menu = nullptr;
            // The popup exists only after the menu button is clicked, so this waits for it by
            // name.
            QTRY_VERIFY(menu = m_screen->findChild<QMenu *>(QStringLiteral("invoice-menu-popup")));
            auto *action = menu->findChild<QAction *>(control);
            QVERIFY(action);
            action->trigger();
            // The popup is closed after triggering so it does not stay over the opened screen.
            menu->close();
        } else {
            QWidget *target = visible(control);
            QVERIFY(target);
            QTest::mouseClick(target, Qt::LeftButton);
        }
        QDialog *opened = nullptr;
        // Retried until a visible dialog whose class name matches the expected screen appears.
        QTRY_VERIFY(opened = [&]() -> QDialog * {
            for (QDialog *dialog : m_screen->findChildren<QDialog *>())
                if (dialog->isVisible()
                    && screen == QLatin1String(dialog->metaObject()->className()))
                    return dialog;
            return nullptr;
        }());
        // The void sheet is a sheet over the invoice, with its close button; the return and
        // payment pages cover the invoice page, inside the same window.
        const bool isSheet = screen == QLatin1String("VoidSheet");
        // Only the void sheet carries the sheet close button.
        QCOMPARE(bool(opened->findChild<QWidget *>(sheet::closeKey)), isSheet);
        if (!isSheet)
            QTRY_COMPARE(opened->geometry(), m_screen->geometry());
        // Cleared so the count below sees only the reload caused by what is recorded next.
        m_fixture.sandbox->clearRequests();
        if (recorded == "voided") {
            // Calls the sheet's voided member by name; invokeMethod fails if no invokable member
            // has that name.
            QVERIFY(QMetaObject::invokeMethod(opened, recorded.constData()));
        } else {
            // Returns and payments are answered through the journal, whoever sent them.
            JournalEntry entry;
            entry.key = QStringLiteral("k");
            entry.kind = QString::fromLatin1(recorded);
            entry.invoiceId = 3;
            // A successful journal answer for invoice 3 is what makes the screen reload.
            Q_EMIT m_fixture.session->journal().settled(
                entry, JournalAnswer {true, json::Json::object(), {}});
        }
        // Exactly one fetch of the invoice within 5 s proves a single reload.
        QTRY_COMPARE_WITH_TIMEOUT(
            m_fixture.requests(QStringLiteral("/invoices/3")).size(), 1, 5000);
        opened->reject();
    }

    // "دیدن فاکتور" in a sale's confirmation opens the invoice just recorded; closing it
    // gives the search field back to the cashier.
    void theSaleConfirmationOpensTheInvoice()
    {
        m_sale = std::make_unique<SaleScreen>(*m_fixture.session);
        m_sale->setLayoutDirection(Qt::RightToLeft);
        m_sale->resize(1366, 768);
        m_sale->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_sale.get()));
        SaleScreenState &state = m_sale->state();
        QVERIFY(SaleFixture::ready(state));
        state.pick(m_fixture.item(state, 42));
        // The sell button waits on a quote, so the test waits until one arrived and none is
        // pending.
        QTRY_VERIFY_WITH_TIMEOUT(state.till().quote() && !state.till().quoting(), 10000);
        QWidget *sell = nullptr;
        QTRY_VERIFY(
            (sell = m_sale->findChild<QWidget *>(ReceiptPane::sellKey)) && sell->isEnabled());
        QTest::mouseClick(sell, Qt::LeftButton);
        SaleDoneDialog *done = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(done = m_sale->findChild<SaleDoneDialog *>(), 10000);
        QTRY_VERIFY(done->isVisible());
        // The id to compare is read from the first of the shift's sales.
        const qint64 recorded = state.shift().sales().front().id;
        QTest::mouseClick(done->findChild<QWidget *>(SaleDoneDialog::invoiceKey), Qt::LeftButton);
        QTRY_VERIFY(m_screen = m_sale->findChild<InvoiceScreen *>());
        QTRY_VERIFY_WITH_TIMEOUT(m_screen->detail(), 10000);
        // The screen opened is the invoice of the sale just recorded, with its single line.
        QCOMPARE(m_screen->detail()->summary.id, recorded);
        QCOMPARE(m_screen->detail()->lines.size(), std::size_t(1));
        QTest::mouseClick(visible<QToolButton>(InvoiceScreen::backKey), Qt::LeftButton);
        // Back closes the screen; m_screen goes null once it is destroyed.
        QTRY_VERIFY(!m_screen);
        // Closing the invoice returns focus to the till's search field.
        QTRY_COMPARE(
            m_sale->focusWidget(), m_sale->findChild<QWidget *>(QStringLiteral("till-search")));
    }

    // The lines with what came back of them, the totals that apply, the payments and the notes.
    void linesTotalsPaymentsAndNotes()
    {
        const json::Json invoice = {{"id", 901}, {"number", "1901"}, {"type", "sale"},
            {"type_label", "فاکتور فروش"}, {"status", "partial"}, {"total_rial", 250000},
            {"paid_rial", 100000}, {"remaining_rial", 150000}, {"contact_id", 7},
            {"contact", "مریم احمدی"}, {"notes", "تحویل فردا"},
            {"lines",
                {{{"line_id", 11}, {"name", "برنج"}, {"unit", "کیلوگرم"}, {"qty", 3},
                     {"returned_qty", 1.5}, {"unit_price_rial", 80000}, {"total_rial", 240000}},
                    {{"line_id", 12}, {"name", "نمک"}, {"qty", 1}, {"unit_price_rial", 30000},
                        {"total_rial", 30000}},
                    {{"line_id", 13}, {"name", "ماست"}, {"unit", "سطل"}, {"qty", 1},
                        {"unit_price_rial", 430000}, {"total_rial", 442490}}}},
            {"totals", {{"subtotal_rial", 270000}, {"discount_rial", 20000}}},
            {"payments",
                {{{"method", "نقد"}, {"account", "صندوق ۱"}, {"amount_rial", 60000},
                     {"date", "1403/05/01"}},
                    {{"amount_rial", 40000}}}}};
        QVERIFY(m_fixture.sandbox->failWith(
            QStringLiteral("/invoices/901"), 200, QByteArray::fromStdString(invoice.dump()), -1));
        open(901);
        QTRY_VERIFY(visible(InvoiceScreen::totalKey));
        auto *returned = visible<StatusChip>(InvoiceScreen::returnedKey + QStringLiteral("11"));
        QVERIFY(returned);
        // The returned quantity is shown in Persian digits with the line's unit, in the danger
        // tone.
        QCOMPARE(returned->text(), QStringLiteral("برگشتی: ۱٫۵ کیلوگرم"));
        QCOMPARE(returned->tone(), Tone::danger);
        QVERIFY(!visible(InvoiceScreen::returnedKey + QStringLiteral("12")));
        // Only the line whose total is not its quantity times its price says why.
        QVERIFY(!visible(InvoiceScreen::lineNoteKey + QStringLiteral("11")));
        QVERIFY(!visible(InvoiceScreen::lineNoteKey + QStringLiteral("12")));
        QCOMPARE(visible<QLabel>(InvoiceScreen::lineNoteKey + QStringLiteral("13"))->text(),
            InvoiceScreen::lineNoteText);
        QStringList texts;
        for (QLabel *label : m_screen->findChildren<QLabel *>())
            if (label->isVisible())
                texts << label->text();
        // The unit price of 80000 rial shows as 8000 toman, with the quantity and unit before it.
        QVERIFY(texts.contains(QStringLiteral("۳ کیلوگرم × ۸٬۰۰۰ تومان")));
        // The discount is listed as a negative amount.
        QVERIFY(texts.contains(format::money(-20000, format::toman)));
        // Totals absent from the JSON get no row.
        QVERIFY(!texts.contains(QStringLiteral("مالیات بر ارزش افزوده")));
        QVERIFY(!texts.contains(QStringLiteral("هزینهٔ ارسال")));
        // A payment line joins method and account with a middle dot.
        QVERIFY(texts.contains(QStringLiteral("نقد · صندوق ۱")));
        const QList<QWidget *> payments
            = m_screen->findChildren<QWidget *>(InvoiceScreen::paymentKey);
        // Both payments get a widget, including one that gives only an amount.
        QCOMPARE(payments.size(), 2);
        QCOMPARE(visible<QLabel>(InvoiceScreen::notesKey)->text(), QStringLiteral("تحویل فردا"));
    }

    // Money paid back (a return's refund, a void's) is listed after what was received, and a
    // void invoice says what became of its money instead of claiming none was ever paid.
    void moneyGivenBack_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("paid");
        QTest::addColumn<bool>("refunded");
        QTest::addColumn<QString>("voidMoney");
        QTest::addColumn<QString>("said"); // the void line, empty when there is none
        const QString given = QStringLiteral("پولی که گرفته شده بود به مشتری پس داده شد");
        // A refunded return: the payment and the refund both listed, no void line.
        QTest::newRow("a return refunded") << "partial" << true << true << QString() << QString();
        QTest::newRow("void, given back")
            << "void" << false << true << given << QStringLiteral("فاکتور باطل شد؛ %1.").arg(given);
        QTest::newRow("void, nothing said")
            << "void" << false << false << QString()
            << QStringLiteral("فاکتور باطل شد؛ پولی به آن تعلق ندارد.");
    }
    void moneyGivenBack()
    {
        QFETCH(QString, status);
        QFETCH(bool, paid);
        QFETCH(bool, refunded);
        QFETCH(QString, voidMoney);
        QFETCH(QString, said);
        // The same entry serves as both payment and refund.
        const json::Json payment = {{"method", "نقد"}, {"account", "صندوق ۱"},
            {"amount_rial", 2335900}, {"date", "1405/09/26"}};
        json::Json invoice = {{"id", 902}, {"number", "1902"}, {"type", "sale"},
            {"type_label", "فاکتور فروش"}, {"status", json::toStd(status)}, {"total_rial", 2335900},
            {"paid_rial", paid ? 2335900 : 0}, {"remaining_rial", 0},
            {"lines", json::Json::array()},
            {"payments", paid ? json::Json::array({payment}) : json::Json::array()},
            {"refunds", refunded ? json::Json::array({payment}) : json::Json::array()}};
        if (!voidMoney.isEmpty())
            invoice["void_money"] = json::toStd(voidMoney);
        QVERIFY(m_fixture.sandbox->failWith(
            QStringLiteral("/invoices/902"), 200, QByteArray::fromStdString(invoice.dump()), -1));
        open(902);
        QTRY_VERIFY(visible(InvoiceScreen::totalKey));
        QCOMPARE(m_screen->findChildren<QWidget *>(InvoiceScreen::paymentKey).size(), paid ? 1 : 0);
        const QList<QWidget *> refunds
            = m_screen->findChildren<QWidget *>(InvoiceScreen::refundKey);
        QCOMPARE(refunds.size(), refunded ? 1 : 0);
        if (refunded) {
            QStringList texts;
            for (const QLabel *label : refunds.front()->findChildren<QLabel *>())
                texts << label->text();
            // The refund is shown as a negative amount in the session's unit.
            QVERIFY2(texts.contains(format::money(-2335900, m_fixture.session->unit())),
                qPrintable(texts.join(QLatin1Char('|'))));
            // The refund line puts a given-back label before the method and account.
            QVERIFY(texts.contains(QStringLiteral("پس داده شد · نقد · صندوق ۱")));
        }
        auto *line = visible<QLabel>(InvoiceScreen::voidMoneyKey);
        QCOMPARE(line ? line->text() : QString(), said);
        // The no-payments message never shows, not even on a void invoice with no payments.
        for (const QLabel *label : m_screen->findChildren<QLabel *>())
            QVERIFY(label->text() != QStringLiteral("هنوز پولی برای این فاکتور ثبت نشده است."));
    }

    // An invoice of a shape the till cannot read is a failed load, not a screen waiting for ever.
    void anUnreadableInvoiceCanBeTriedAgain()
    {
        QVERIFY(m_fixture.sandbox->failWith(
            QStringLiteral("/invoices/3"), 200, R"({"id": 3, "lines": "none"})", 1));
        // Not waiting, since this load is expected to fail.
        open(3, false);
        QTRY_VERIFY_WITH_TIMEOUT(visible(InvoiceScreen::failedKey), 10000);
        auto *failed = visible<EmptyState>(InvoiceScreen::failedKey);
        // A parse failure shows the general message, not a server one.
        QCOMPARE(failed->messageLabel()->text(), ApiException::generalMessage());
        QTest::mouseClick(failed->retryButton(), Qt::LeftButton);
        // Retrying loads a detail this time.
        QTRY_VERIFY_WITH_TIMEOUT(m_screen->detail(), 10000);
    }

    // Loading fails first: the message and a retry. A reload shows what changed meanwhile; a
    // reload that fails keeps the invoice and says nothing.
    void loadingAndReloading()
    {
        QVERIFY(m_fixture.sandbox->failWith(
            QStringLiteral("/invoices/3"), 503, R"({"message": "سرویس در دسترس نیست."})", 1));
        open(3, false);
        QTRY_VERIFY_WITH_TIMEOUT(visible(InvoiceScreen::failedKey), 10000);
        auto *failed = visible<EmptyState>(InvoiceScreen::failedKey);
        // A failed first load shows the server's message as it came.
        QCOMPARE(failed->messageLabel()->text(), QStringLiteral("سرویس در دسترس نیست."));
        QTest::mouseClick(failed->retryButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_screen->detail(), 10000);
        QVERIFY(visible(InvoiceScreen::settleKey));
        // Invoice 3 still owes money here, so settle and progress show.
        QVERIFY(visible(InvoiceScreen::progressKey));

        // Voids the invoice behind the screen's back, through the sandbox directly.
        const auto voided = m_fixture.sandbox->send("POST", QStringLiteral("/invoices/3/void"),
            R"({"reason": "test"})", m_fixture.sandbox->signIn(SaleFixture::owner));
        QCOMPARE(voided.status, 200);
        QTest::mouseClick(visible<QToolButton>(InvoiceScreen::reloadKey), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(
            visible<StatusChip>(InvoiceScreen::statusKey)->tone(), Tone::danger, 10000);
        // On this void invoice, settle and progress are gone.
        QVERIFY(!visible(InvoiceScreen::settleKey));
        QVERIFY(!visible(InvoiceScreen::progressKey));

        // F5 reloads too; this time the service fails and the invoice stays.
        m_fixture.sandbox->clearRequests();
        QVERIFY(m_fixture.sandbox->failWith(
            QStringLiteral("/invoices/3"), 503, R"({"message": "سرویس در دسترس نیست."})", 1));
        QTest::keyClick(m_screen, Qt::Key_F5);
        QTRY_COMPARE_WITH_TIMEOUT(
            m_fixture.requests(QStringLiteral("/invoices/3")).size(), 1, 5000);
        // Gives the failed reply time to reach the screen before checking it changed nothing.
        QTest::qWait(300);
        QVERIFY(m_screen->detail());
        QVERIFY(visible(InvoiceScreen::statusKey));
        QVERIFY(!visible(InvoiceScreen::failedKey));
    }

    // The PDF is saved under the invoice's type and number and handed over with its title;
    // while it comes, both share controls are inert.
    void sharingThePdf()
    {
        open(3);
        const InvoiceSummary invoice = m_screen->detail()->summary;
        // Delays the PDF reply by 600 ms so the busy state can be seen.
        QVERIFY(m_fixture.sandbox->delay(QStringLiteral("/invoices/3/pdf"), 600, 1));
        QTest::mouseClick(visible<QToolButton>(InvoiceScreen::pdfKey), Qt::LeftButton);
        QTRY_VERIFY(m_screen->sharing());
        QVERIFY(visible<Spinner>(InvoiceScreen::pdfKey));
        auto *shortcut = visible<Tappable>(InvoiceScreen::shareShortcutKey);
        // While sharing, the shortcut has no action, so tapping it does nothing.
        QVERIFY(shortcut && !shortcut->hasAction());
        QTRY_VERIFY_WITH_TIMEOUT(!m_screen->sharing(), 10000);
        QCOMPARE(m_sharing->shared.size(), std::size_t(1));
        const FakeSharing::Shared &shared = m_sharing->shared.front();
        QCOMPARE(
            QFileInfo(shared.path).fileName(), QStringLiteral("sale-%1.pdf").arg(*invoice.number));
        // In a folder of the user's own inside the temporary one.
        QCOMPARE(QFileInfo(QFileInfo(shared.path).absolutePath()).absolutePath(),
            QFileInfo(m_fixture.folders->temporary()).absoluteFilePath());
        // A PDF file starts with the %PDF header.
        QVERIFY(shared.content.startsWith("%PDF"));
        QCOMPARE(shared.type, QStringLiteral("application/pdf"));
        QCOMPARE(shared.subject,
            invoice.typeLabel + QLatin1Char(' ') + format::faDigits(*invoice.number));
        // The spinner gives way to the button again.
        QVERIFY(visible<QToolButton>(InvoiceScreen::pdfKey));

        // A refusal is said, and both controls work again.
        QVERIFY(m_fixture.sandbox->failWith(
            QStringLiteral("/invoices/3/pdf"), 401, R"({"message": "دسترسی ندارید."})", 1));
        QTest::mouseClick(visible<QToolButton>(InvoiceScreen::pdfKey), Qt::LeftButton);
        // The refusal message appears in the message bar.
        QTRY_VERIFY_WITH_TIMEOUT(
            m_screen->findChild<QLabel *>(QStringLiteral("message-bar-text")), 5000);
        QCOMPARE(m_screen->findChild<QLabel *>(QStringLiteral("message-bar-text"))->text(),
            QStringLiteral("دسترسی ندارید."));
        QTRY_VERIFY(!m_screen->sharing());
        QVERIFY(visible<Tappable>(InvoiceScreen::shareShortcutKey)->hasAction());
        // That 401 does not sign the session out.
        QCOMPARE(m_fixture.session->state(), SessionState::signedIn);
    }
};

// Creates the application and runs each private slot, with data slots feeding their tests.
QTEST_MAIN(InvoiceScreenTest)
#include "tst_invoice_screen.moc"
