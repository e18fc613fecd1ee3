/*
 * Voids and returns demo-shop invoices through the till's VoidSheet and ReturnScreen against a
 * sandbox service that SaleFixture starts once per test case and resets before each test. Each
 * test fetches an invoice's detail through the till's session, drives the sheet or screen hosted
 * on m_host, and then checks both what the till posted, read back from the sandbox's request log,
 * and the service's own record fetched as the owner. Dialogs such as the return's done box are
 * top-level windows and are found by object name.
 */
#include "sale_fixture.h"
#include "wheel_check.h"

#include "api/invoices.h"
#include "format.h"
#include "screens/return_screen.h"
#include "screens/void_sheet.h"
#include "ui/info_row.h"
#include "ui/zv_switch.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>

// Voiding an invoice and returning goods of it against a sandbox.
class VoidReturnTest : public QObject
{
    Q_OBJECT

    SaleFixture m_fixture;
    std::unique_ptr<QWidget> m_host; // stands in for the invoice screen

    // Fetches through the till's own session and waits for the result.
    InvoiceDetail detail(qint64 id) { return waitTask(invoices::detail(*m_fixture.session, id)); }

    // The service's own record of an invoice.
    json::Json record(qint64 id) const
    {
        // Goes to the sandbox directly as the owner, not through the till, so the check does not
        // rely on the till's view of the invoice.
        const auto reply = m_fixture.sandbox->send("GET", QStringLiteral("/invoices/%1").arg(id),
            {}, m_fixture.sandbox->signIn(SaleFixture::owner));
        return json::Json::parse(reply.body.toStdString());
    }

    // The bodies the till posted to one path, in order.
    QList<json::Json> posted(const QString &path) const
    {
        QList<json::Json> bodies;
        // The sandbox logs every request; only POSTs to /api/v1 followed by the path are kept, and
        // each body is parsed from its string.
        const json::Json all = *json::parse(m_fixture.sandbox->requests());
        for (const json::Json &request : all.at("data"))
            if (request.value("method", "") == "POST"
                && request.value("path", "") == "/api/v1" + path.toStdString())
                bodies << json::Json::parse(request.at("body").get<std::string>());
        return bodies;
    }

    static QString text(const QWidget *root, const QString &key)
    {
        const auto *label = root->findChild<QLabel *>(key);
        // A missing or hidden label reads as an empty string, so an error line that is silent
        // counts as empty.
        return label && label->isVisible() ? label->text() : QString();
    }

    static void click(QWidget *root, const QString &key)
    {
        auto *button = root->findChild<QAbstractButton *>(key);
        QVERIFY2(button && button->isVisible(), qPrintable(key));
        QTest::mouseClick(button, Qt::LeftButton);
    }

    static QLineEdit *field(QWidget *root, const QString &key)
    {
        return root->findChild<QLineEdit *>(key);
    }

    static QDialog *shownDialog(const QString &key)
    {
        // Dialogs may be top-level windows rather than children of m_host, so they are searched
        // among all top-level widgets by name and visibility.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(widget);
                dialog && dialog->objectName() == key && dialog->isVisible())
                return dialog;
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        setUpApplication();
        // The sandbox is started once for the whole test case; init() only resets the fixture's
        // state before each test.
        QVERIFY2(m_fixture.startSandbox(), qPrintable(m_fixture.sandbox->errorString()));
    }

    void init()
    {
        m_fixture.reset();
        m_host = std::make_unique<QWidget>();
        m_host->resize(1366, 768);
        m_host->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
    }

    void cleanup()
    {
        m_host.reset();
        // The session goes after the host so no open screen outlives it.
        m_fixture.session.reset();
    }

    // Invoice 1 of the demo shop: a customer's sale, paid in full.
    void voidWithHandling()
    {
        const InvoiceDetail invoice = detail(1);
        // The demo invoice offers two ways to handle the money it was paid.
        QCOMPARE(invoice.actions.voidHandling.size(), size_t(2));
        QPointer<VoidSheet> sheet = new VoidSheet(*m_fixture.session, invoice, m_host.get());
        QSignalSpy voided(sheet.data(), &VoidSheet::voided);
        sheet->open();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        // The request log is cleared so posted() sees only what this sheet sends.
        m_fixture.sandbox->clearRequests();

        QLineEdit *reason = field(sheet, VoidSheet::reasonKey);
        QVERIFY(reason);
        // Spaces only count as no reason; the first confirm must fail on the reason.
        typeText(reason, QStringLiteral("   "));
        // The error line's place is kept while it is silent: nothing moves when it speaks.
        QWidget *confirm = named(sheet, VoidSheet::confirmKey);
        // The confirm button's position and the sheet's size are taken before the error appears,
        // to prove the error line's space was already reserved.
        const QPoint confirmAt = confirm->mapTo(sheet, QPoint());
        const QSize sheetSize = sheet->size();
        click(sheet, VoidSheet::confirmKey);
        QCOMPARE(text(sheet, VoidSheet::errorKey), QStringLiteral("دلیل ابطال را بنویسید."));
        QApplication::processEvents();
        QCOMPARE(confirm->mapTo(sheet, QPoint()), confirmAt);
        QCOMPARE(sheet->size(), sheetSize);
        // The trailing space is trimmed before sending: the posted reason has none.
        typeText(reason, QStringLiteral("مشتری پشیمان شد "));
        click(sheet, VoidSheet::confirmKey);
        QCOMPARE(text(sheet, VoidSheet::errorKey),
            QStringLiteral("یکی از گزینه‌های پول را انتخاب کنید."));
        // Neither refusal posted anything.
        QVERIFY(posted(QStringLiteral("/invoices/1/void")).isEmpty());
        saveScreenshot(sheet, QStringLiteral("void-sheet"));

        auto *keep = sheet->findChild<QRadioButton *>(
            VoidSheet::handlingKey + QStringLiteral("keep_on_account"));
        QVERIFY(keep);
        // On its circle, at the start side.
        QTest::mouseClick(keep, Qt::LeftButton, {}, QPoint(keep->width() - 10, keep->height() / 2));
        click(sheet, VoidSheet::confirmKey);
        // The void goes through the sandbox, so the wait allows up to 10 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(voided.count(), 1, 10000);
        // The sheet deletes itself after voiding, which turns the guarded pointer null.
        QTRY_VERIFY(!sheet);

        const QList<json::Json> bodies = posted(QStringLiteral("/invoices/1/void"));
        QCOMPARE(bodies.size(), 1);
        QCOMPARE(bodies[0],
            json::Json({{"reason", "مشتری پشیمان شد"}, {"payment_handling", "keep_on_account"}}));
        QCOMPARE(record(1).at("status"), "void");
        // The invoice says what became of the money it had been paid.
        QVERIFY(detail(1).voidMoney.value_or(QString()).contains(QStringLiteral("در حساب مشتری")));
        const auto *bar = m_host->findChild<QLabel *>(QStringLiteral("message-bar-text"));
        QVERIFY(bar);
        QVERIFY2(bar->text().contains(QStringLiteral("باطل شد")), qPrintable(bar->text()));

        // Voided, the invoice comes back with the service's refusal, and the sheet says only that.
        sheet = new VoidSheet(*m_fixture.session, detail(1), m_host.get());
        sheet->open();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QCOMPARE(
            text(sheet, VoidSheet::refusalKey), QStringLiteral("این فاکتور قبلاً باطل شده است."));
        QVERIFY(!field(sheet, VoidSheet::reasonKey));
        QVERIFY(!sheet->findChild<QWidget *>(VoidSheet::confirmKey));
        sheet->reject();

        // Nothing of a voided invoice goes back: the return screen says so and offers no save.
        QPointer<ReturnScreen> screen
            = new ReturnScreen(*m_fixture.session, detail(1), m_host.get());
        screen->open();
        QVERIFY(QTest::qWaitForWindowExposed(screen));
        QVERIFY(screen->findChild<QWidget *>(ReturnScreen::emptyKey)->isVisible());
        QVERIFY(!screen->findChild<QWidget *>(ReturnScreen::saveKey));
        screen->reject();
    }

    // Invoice 4 of the demo shop: a walk-in customer's sale of four lines.
    void walkInReturn()
    {
        const InvoiceDetail invoice = detail(4);
        QVERIFY(invoice.actions.walkIn);
        // The first line with at least two returnable units is picked, so that one plus the
        // returnable quantity is an over-return.
        const InvoiceLineView *two = nullptr;
        for (const InvoiceLineView &line : invoice.lines)
            if (!two && line.returnableQty >= 2)
                two = &line;
        QVERIFY(two);
        // Each quantity field's key is the base key followed by the line id.
        const QString qtyKey = ReturnScreen::qtyKey + QString::number(two->lineId);

        QPointer<ReturnScreen> screen = new ReturnScreen(*m_fixture.session, invoice, m_host.get());
        QSignalSpy returned(screen.data(), &ReturnScreen::returned);
        screen->open();
        QVERIFY(QTest::qWaitForWindowExposed(screen));
        // Quantities in Persian digits, as given and as typed.
        QLineEdit *qty = field(screen, qtyKey);
        QVERIFY(qty);
        const QString given = qty->text();
        // The field's given quantity must contain no ASCII digits.
        QVERIFY2(!given.contains(QRegularExpression(QStringLiteral("[0-9]"))), qPrintable(given));
        qty->selectAll();
        // Typed ASCII digits "12" appear as Persian digits.
        QTest::keyClicks(qty, QStringLiteral("12"));
        QCOMPARE(qty->text(), QStringLiteral("۱۲"));
        qty->selectAll();
        // The field is restored to its given value: an empty one is cleared with backspace,
        // otherwise the given value is retyped in ASCII digits.
        if (given.isEmpty())
            QTest::keyClick(qty, Qt::Key_Backspace);
        else
            QTest::keyClicks(qty, format::latinDigits(given));
        QCOMPARE(qty->text(), given);
        auto *refund = screen->findChild<ZvSwitch *>(ReturnScreen::refundKey);
        QVERIFY(refund);
        // For a walk-in customer the refund is forced on: the switch is checked, disabled, and a
        // click leaves it checked.
        QVERIFY(refund->isChecked());
        QVERIFY(!refund->isEnabled());
        QTest::mouseClick(refund, Qt::LeftButton);
        QVERIFY(refund->isChecked());
        auto *account = screen->findChild<QComboBox *>(ReturnScreen::accountKey);
        QVERIFY(account && account->isVisible());
        QVERIFY(!account->currentText().isEmpty());
        // The wheel over the refund's cash box leaves it as it was.
        int choices = 0;
        QCOMPARE(wheelMovedAChoice(screen, &choices), QString());
        QVERIFY(choices > 0);
        saveScreenshot(screen, QStringLiteral("return-screen"));

        // More than the line still holds: the service refuses, the screen says why.
        m_fixture.sandbox->clearRequests();
        // One more than the line still holds; the till sends it, the service refuses, and the
        // error names the line's goods.
        typeText(field(screen, qtyKey), format::faDigits(QString::number(two->returnableQty + 1)));
        click(screen, ReturnScreen::saveKey);
        QTRY_VERIFY_WITH_TIMEOUT(!text(screen, ReturnScreen::errorKey).isEmpty(), 10000);
        QVERIFY2(text(screen, ReturnScreen::errorKey).contains(two->name),
            qPrintable(text(screen, ReturnScreen::errorKey)));
        QCOMPARE(posted(QStringLiteral("/invoices/4/return")).size(), 1);

        // One and a half, typed in Persian digits with the Persian decimal separator.
        field(screen, qtyKey)->clear();
        // The Persian decimal separator (U+066B) with Persian digits must be posted as the string
        // "1.5".
        typeText(field(screen, qtyKey), QStringLiteral("۱٫۵"));
        click(screen, ReturnScreen::saveKey);
        QDialog *done = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((done = shownDialog(ReturnScreen::doneKey)), 10000);
        const QList<json::Json> bodies = posted(QStringLiteral("/invoices/4/return"));
        QCOMPARE(bodies.size(), 2);
        QCOMPARE(
            bodies[1].at("lines"), json::Json::array({{{"line_id", two->lineId}, {"qty", "1.5"}}}));
        QCOMPARE(bodies[1].at("refund"), true);
        QCOMPARE(bodies[1].at("account_id"), account->currentData().toLongLong());
        // Each save carries its own client key, so the retry after a refusal is not taken for the
        // same request.
        QVERIFY(bodies[0].at("client_key") != bodies[1].at("client_key"));
        QCOMPARE(returned.count(), 0); // not before the dialog is closed
        click(done, ReturnScreen::doneOkKey);
        QTRY_COMPARE(returned.count(), 1);
        QTRY_VERIFY(!screen);

        const json::Json after = record(4); // the loop below walks a member of it
        for (const json::Json &line : after.at("lines"))
            if (line.at("line_id") == two->lineId)
                QCOMPARE(line.at("returned_qty").get<double>(), 1.5);
    }

    // The screen says how much money goes back, before and after saving, and refuses a quantity
    // whose separator is no decimal point ("1,5" was sent as 15). The drawer hears of the refund.
    void returnShowsItsRefund()
    {
        const InvoiceDetail invoice = detail(4);
        const InvoiceLineView *two = nullptr;
        for (const InvoiceLineView &line : invoice.lines)
            if (!two && line.returnableQty >= 2)
                two = &line;
        QVERIFY(two);
        const QString qtyKey = ReturnScreen::qtyKey + QString::number(two->lineId);
        const QString unit = m_fixture.session->unit();

        QPointer<ReturnScreen> screen = new ReturnScreen(*m_fixture.session, invoice, m_host.get());
        QList<QPair<qint64, qint64>> moved;
        screen->setCashHook([&moved](qint64 account, qint64 rials) {
            moved.append({account, rials});
        });
        screen->open();
        QVERIFY(QTest::qWaitForWindowExposed(screen));
        QCOMPARE(text(screen, ReturnScreen::amountKey),
            QStringLiteral("مبلغ برگشت: ") + format::money(0, unit));

        m_fixture.sandbox->clearRequests();
        // A comma is no decimal point here: the screen refuses the quantity itself and nothing is
        // posted.
        typeText(field(screen, qtyKey), QStringLiteral("1,5"));
        click(screen, ReturnScreen::saveKey);
        QVERIFY2(text(screen, ReturnScreen::errorKey).contains(QStringLiteral("«") + two->name),
            qPrintable(text(screen, ReturnScreen::errorKey)));
        QVERIFY(posted(QStringLiteral("/invoices/4/return")).isEmpty());

        field(screen, qtyKey)->clear();
        typeText(field(screen, qtyKey), QStringLiteral("۱"));
        // The refund for one unit is the line total divided by its quantity, rounded: a total of
        // 30000 over 4 units gives 7500.
        const qint64 refund = qRound64(double(two->totalRial) / two->qty);
        const QString shown = format::money(refund, unit);
        QCOMPARE(text(screen, ReturnScreen::amountKey), QStringLiteral("مبلغ برگشت: ") + shown);
        QVERIFY(
            screen->findChild<QAbstractButton *>(ReturnScreen::saveKey)->text().endsWith(shown));
        const qint64 account
            = screen->findChild<QComboBox *>(ReturnScreen::accountKey)->currentData().toLongLong();

        click(screen, ReturnScreen::saveKey);
        QDialog *done = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((done = shownDialog(ReturnScreen::doneKey)), 10000);
        const auto *row = done->findChild<InfoRow *>(ReturnScreen::doneAmountKey);
        QVERIFY(row);
        QCOMPARE(row->valueLabel()->text(), shown);
        // The cash hook hears the refund once, as a negative amount on the chosen account.
        QCOMPARE(moved, (QList<QPair<qint64, qint64>> {{account, -refund}}));
        click(done, ReturnScreen::doneOkKey);
        QTRY_VERIFY(!screen);
        // The sale's own invoice lists the money paid back for it.
        const std::vector<InvoicePayment> back = detail(4).refunds;
        QCOMPARE(back.size(), size_t(1));
        QCOMPARE(back.front().amountRial, refund);
    }
};

QTEST_MAIN(VoidReturnTest)
#include "tst_void_return.moc"
