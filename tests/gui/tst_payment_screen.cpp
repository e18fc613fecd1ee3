#include "sale_fixture.h"
#include "wheel_check.h"

#include "api/api_exception.h"
#include "api/invoices.h"
#include "format.h"
#include "screens/payment_screen.h"
#include "ui/bar_title.h"
#include "ui/colors.h"
#include "ui/elided_label.h"
#include "ui/empty_state.h"
#include "ui/info_row.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

// Receiving and paying the money still owed on an invoice, against a sandbox.
class PaymentScreenTest : public QObject
{
    Q_OBJECT

    SaleFixture m_fixture;
    std::unique_ptr<QWidget> m_host; // stands in for the invoice screen
    QPointer<PaymentScreen> m_screen;

    InvoiceDetail detail(qint64 id) { return waitTask(invoices::detail(*m_fixture.session, id)); }

    QString money(qint64 rials, bool withUnit = true) const
    {
        return format::money(rials, m_fixture.session->unit(), withUnit);
    }

    // Opens the screen over the invoice and waits until its open invoices are in.
    void open(const InvoiceDetail &invoice)
    {
        m_screen = new PaymentScreen(*m_fixture.session, invoice, m_host.get());
        m_screen->open();
        QVERIFY(QTest::qWaitForWindowExposed(m_screen));
        QTRY_VERIFY_WITH_TIMEOUT(shown(PaymentScreen::contactLineKey), 10000);
    }

    template <typename T = QWidget> T *shown(const QString &key) const
    {
        for (T *widget : m_screen->findChildren<T *>(key))
            if (widget->isVisible())
                return widget;
        return nullptr;
    }

    QString text(const QString &key) const
    {
        const auto *label = shown<QLabel>(key);
        return label ? label->text() : QString();
    }

    void click(const QString &key)
    {
        auto *button = shown<QAbstractButton>(key);
        QVERIFY2(button, qPrintable(key));
        QTest::mouseClick(button, Qt::LeftButton);
    }

    void typeAmount(const QString &digits)
    {
        auto *amount = shown<QLineEdit>(PaymentScreen::amountKey);
        QVERIFY(amount);
        amount->selectAll();
        typeText(amount, digits);
    }

    // The payments the till posted, in order.
    QList<json::Json> posted() const
    {
        QList<json::Json> bodies;
        const json::Json all = *json::parse(m_fixture.sandbox->requests());
        for (const json::Json &request : all.at("data"))
            if (request.value("method", "") == "POST"
                && request.value("path", "") == "/api/v1/payments")
                bodies << json::Json::parse(request.at("body").get<std::string>());
        return bodies;
    }

    static QDialog *result()
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(widget);
                dialog && dialog->objectName() == PaymentScreen::resultKey && dialog->isVisible())
                return dialog;
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        setUpApplication();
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
        if (QDialog *dialog = result())
            dialog->reject();
        m_host.reset();
        m_fixture.session.reset();
    }

    // A return of goods the customer was not paid for leaves money the shop owes them.
    void saleReturnIsPaidOut()
    {
        const InvoiceDetail sale = detail(2);
        const json::Json body = {{"client_key", "3f0c1a8e-6a51-4c1e-9d0e-5b7f2a9c4d11"},
            {"lines", json::Json::array({{{"line_id", sale.lines.front().lineId}, {"qty", "1"}}})},
            {"refund", false}};
        const auto reply = m_fixture.sandbox->send("POST", QStringLiteral("/invoices/2/return"),
            QByteArray::fromStdString(body.dump()), m_fixture.sandbox->signIn(SaleFixture::owner));
        QCOMPARE(reply.status, 200);
        const qint64 id = json::Json::parse(reply.body.toStdString()).at("invoice").at("id");
        const InvoiceDetail returned = detail(id);
        QCOMPARE(returned.summary.type, QStringLiteral("sale_return"));
        QVERIFY(returned.summary.remainingRial > 0);

        m_fixture.sandbox->clearRequests();
        open(returned);
        const auto *title = m_screen->findChild<ElidedLabel *>(QStringLiteral("bar-title"));
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("پرداخت به تأمین‌کننده"));
        QVERIFY(m_fixture.requests(QStringLiteral("/payments/open?direction=pay")).size() == 1);
        QTRY_COMPARE(text(PaymentScreen::shareKey + QString::number(id)),
            money(returned.summary.remainingRial));
        auto *save = shown<QAbstractButton>(PaymentScreen::saveKey);
        QVERIFY(save);
        QCOMPARE(
            save->text(), QStringLiteral("ثبت پرداخت — ") + money(returned.summary.remainingRial));
    }

    // Invoice 3 of the demo shop: a customer's sale, nothing paid yet.
    void moreThanOwedStaysOnAccount()
    {
        const InvoiceDetail invoice = detail(3);
        const qint64 owed = invoice.summary.remainingRial;
        QVERIFY(owed > 0);
        open(invoice);
        QTRY_COMPARE(shown<QLineEdit>(PaymentScreen::amountKey)->text(), money(owed, false));
        QTRY_COMPARE(QApplication::focusWidget(), shown(PaymentScreen::amountKey));
        int choices = 0;
        QCOMPARE(wheelMovedAChoice(m_screen.data(), &choices), QString());
        QVERIFY(choices > 0);

        // Cleared to nothing, the amount is refused before anything is sent.
        shown<QLineEdit>(PaymentScreen::amountKey)->selectAll();
        QTest::keyClick(shown(PaymentScreen::amountKey), Qt::Key_Backspace);
        m_fixture.sandbox->clearRequests();
        click(PaymentScreen::saveKey);
        QCOMPARE(text(PaymentScreen::errorKey), QStringLiteral("مبلغ را بنویسید."));
        QVERIFY(posted().isEmpty());
        click(PaymentScreen::fillKey);
        QCOMPARE(shown<QLineEdit>(PaymentScreen::amountKey)->text(), money(owed, false));
        QTRY_COMPARE(text(PaymentScreen::shareKey + QStringLiteral("3")), money(owed));
        QVERIFY(!shown(PaymentScreen::onAccountKey));

        // 1,000 more in the shown unit.
        const qint64 unitRials = m_fixture.session->unit() == format::toman ? 10 : 1;
        const qint64 more = owed + 1000 * unitRials;
        typeAmount(QString::number(more / unitRials));
        QTRY_VERIFY(shown(PaymentScreen::onAccountKey));
        QCOMPARE(text(PaymentScreen::shareKey + QStringLiteral("3")), money(owed));
        auto *onAccount = shown<InfoRow>(PaymentScreen::onAccountKey);
        QCOMPARE(onAccount->valueLabel()->text(), money(1000 * unitRials));
        saveScreenshot(m_screen, QStringLiteral("payment-screen"));

        QSignalSpy saved(m_screen.data(), &PaymentScreen::saved);
        QList<QPair<qint64, qint64>> moved; // what the drawer hears of
        m_screen->setCashHook([&moved](qint64 account, qint64 rials) {
            moved.append({account, rials});
        });
        m_fixture.sandbox->clearRequests();
        click(PaymentScreen::saveKey);
        QDialog *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = result()), 10000);
        const QList<json::Json> bodies = posted();
        QCOMPARE(bodies.size(), 1);
        QCOMPARE(bodies[0].at("amount_rial"), more);
        // Cash taken into a cash box counts in the drawer as soon as it is recorded.
        if (bodies[0].at("method") == "cash")
            QCOMPARE(moved,
                (QList<QPair<qint64, qint64>> {{bodies[0].at("account_id").get<qint64>(), more}}));
        else
            QVERIFY(moved.isEmpty());
        QCOMPARE(bodies[0].at("allocations"),
            json::Json::array({{{"invoice_id", 3}, {"amount_rial", owed}}}));
        auto *kept = dialog->findChild<InfoRow *>(PaymentScreen::onAccountKey);
        QVERIFY(kept);
        QCOMPARE(kept->valueLabel()->text(), money(1000 * unitRials));
        saveScreenshot(dialog, QStringLiteral("payment-result"));
        QCOMPARE(saved.count(), 0); // not before the dialog is closed
        QTest::mouseClick(
            dialog->findChild<QAbstractButton *>(PaymentScreen::resultOkKey), Qt::LeftButton);
        QTRY_COMPARE(saved.count(), 1);
        QTRY_VERIFY(!m_screen);
    }

    // The choices could not be loaded: the service's message, and a retry that brings the form.
    void failedLoadRetries()
    {
        QVERIFY(m_fixture.sandbox->failWith(
            QStringLiteral("/payments/setup"), 503, R"({"message": "سرویس در دسترس نیست."})", 1));
        m_screen = new PaymentScreen(*m_fixture.session, detail(3), m_host.get());
        m_screen->open();
        QTRY_VERIFY_WITH_TIMEOUT(shown(PaymentScreen::loadErrorKey), 10000);
        auto *failed = shown<EmptyState>(PaymentScreen::loadErrorKey);
        QCOMPARE(failed->messageLabel()->text(), QStringLiteral("سرویس در دسترس نیست."));
        QVERIFY(!m_screen->findChild<QWidget *>(PaymentScreen::saveKey));
        QTest::mouseClick(failed->retryButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(shown(PaymentScreen::saveKey), 10000);
        QVERIFY(!shown(PaymentScreen::loadErrorKey));
    }

    // A reply of the wrong shape is said as the general message, never left as a spinner or
    // a silent button; the payment's key is kept, so the service recognises a repeat.
    void unreadableRepliesAreSaid()
    {
        QVERIFY(m_fixture.sandbox->failWith(
            QStringLiteral("/payments/setup"), 200, R"({"methods": 5})", 1));
        m_screen = new PaymentScreen(*m_fixture.session, detail(3), m_host.get());
        m_screen->open();
        QTRY_VERIFY_WITH_TIMEOUT(shown(PaymentScreen::loadErrorKey), 10000);
        auto *failed = shown<EmptyState>(PaymentScreen::loadErrorKey);
        QCOMPARE(failed->messageLabel()->text(), ApiException::generalMessage());
        QTest::mouseClick(failed->retryButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(shown(PaymentScreen::contactLineKey), 10000);

        QVERIFY(m_fixture.sandbox->failWith(
            QStringLiteral("/payments"), 201, R"({"payment": 5})", 1, QStringLiteral("POST")));
        m_fixture.sandbox->clearRequests();
        click(PaymentScreen::saveKey);
        // Perhaps recorded: it waits under its key, and the screen says so under the message.
        QTRY_VERIFY_WITH_TIMEOUT(
            text(PaymentScreen::errorKey).startsWith(ApiException::generalMessage()), 10000);
        QVERIFY(text(PaymentScreen::errorKey)
                    .contains(QStringLiteral("دو بار ثبت نمی‌شود")));
        click(PaymentScreen::saveKey);
        QTRY_VERIFY_WITH_TIMEOUT(result(), 10000);
        const QList<json::Json> bodies = posted();
        QCOMPARE(bodies.size(), 2);
        QCOMPARE(bodies[0].at("client_key"), bodies[1].at("client_key"));
    }

    // Clicking into the cheque's fields and typing moves neither the page nor the field, so the
    // next click lands where the cashier aims; with the page at its top (the date field half
    // under the fold) and at its bottom.
    void chequeFieldsStayUnderTheMouse_data()
    {
        QTest::addColumn<bool>("atBottom");
        QTest::newRow("page at its top") << false;
        QTest::newRow("page at its bottom") << true;
    }
    void chequeFieldsStayUnderTheMouse()
    {
        QFETCH(bool, atBottom);
        open(detail(3));
        click(PaymentScreen::methodKey + QStringLiteral("cheque"));
        QTRY_VERIFY(shown(PaymentScreen::chequeSayadiKey));
        QScrollArea *page = nullptr;
        for (QScrollArea *scroller : m_screen->findChildren<QScrollArea *>())
            if (scroller->isVisible() && scroller->isAncestorOf(shown(PaymentScreen::chequeDueKey)))
                page = scroller;
        QVERIFY(page);
        QScrollBar *bar = page->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0); // the page is taller than the window
        QTest::qWait(0); // the page's layout settles
        bar->setValue(atBottom ? bar->maximum() : 0);
        const int scrolled = bar->value();
        const auto place = [this](const QString &key) {
            return shown(key)->mapTo(m_screen.data(), QPoint(0, 0));
        };
        for (const QString &key : {PaymentScreen::chequeDueKey, PaymentScreen::chequeSayadiKey,
                 PaymentScreen::chequeBankKey}) {
            const QPoint before = place(key);
            QWidget *field = shown(key);
            // Its middle, or its top edge when the rest is under the fold.
            const int y = std::min(field->height() / 2,
                field->mapFrom(page->viewport(), QPoint(0, page->viewport()->height() - 4)).y());
            if (y < 0)
                continue; // wholly under the fold
            QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() / 2, y));
            QCOMPARE(QApplication::focusWidget(), field);
            QTest::keyClicks(field, QStringLiteral("1405"));
            QCoreApplication::processEvents();
            QCOMPARE(bar->value(), scrolled);
            QCOMPARE(place(key), before);
        }
        QCOMPARE(shown<QLineEdit>(PaymentScreen::chequeDueKey)->text(), QStringLiteral("۱۴۰۵"));
    }

    // Invoice 20 of the demo shop: a purchase, half paid; here the shop keeps no cheque books.
    void chequeWithoutChequeBooks()
    {
        const json::Json setup = {{"methods",
                                      json::Json::array({{{"key", "cash"}, {"label", "نقدی"}},
                                          {{"key", "cheque"}, {"label", "چک"}}})},
            {"cash_accounts",
                json::Json::array({{{"id", 1}, {"name", "صندوق اصلی"}, {"is_default", true}}})},
            {"bank_accounts", json::Json::array()}, {"terminals", json::Json::array()},
            {"checkbooks", json::Json::array()}};
        QVERIFY(m_fixture.sandbox->failWith(
            QStringLiteral("/payments/setup"), 200, QByteArray::fromStdString(setup.dump()), -1));
        const InvoiceDetail invoice = detail(20);
        QCOMPARE(invoice.summary.type, QStringLiteral("purchase"));
        open(invoice);
        // One cash box: its name, nothing to choose.
        QVERIFY(shown<InfoRow>(PaymentScreen::destinationKey));

        click(PaymentScreen::methodKey + QStringLiteral("cheque"));
        QTRY_VERIFY(shown(PaymentScreen::noCheckbookKey));
        const auto *notice = shown<QLabel>(PaymentScreen::noCheckbookKey);
        // clang-format miscounts the width of Persian text and splits it anew on every run.
        // clang-format off
        QCOMPARE(notice->text(), QStringLiteral("دسته‌چک فعالی ثبت نشده. اول از پنل دسته‌چک را اضافه کنید."));
        // clang-format on
        QCOMPARE(notice->palette().color(QPalette::WindowText), QColor::fromRgb(colors::danger));
        QVERIFY(!shown(PaymentScreen::checkbookKey));
        QVERIFY(!shown(PaymentScreen::destinationKey));

        // Typed with Latin digits, shown in Persian ones under a label that stays; sent Latin.
        auto *due = shown<QLineEdit>(PaymentScreen::chequeDueKey);
        QTest::keyClicks(due, QStringLiteral("1405/09/30"));
        QCOMPARE(due->text(), QStringLiteral("۱۴۰۵/۰۹/۳۰"));
        for (const QString &key : {PaymentScreen::chequeDueKey, PaymentScreen::chequeSayadiKey}) {
            const auto *label = shown<QLabel>(key + QStringLiteral("-label"));
            QVERIFY2(label && !label->text().isEmpty(), qPrintable(key));
            QCOMPARE(label->buddy(), shown(key));
        }
        m_fixture.sandbox->clearRequests();
        click(PaymentScreen::saveKey);
        QTRY_VERIFY_WITH_TIMEOUT(result(), 10000);
        const json::Json body = posted().value(0);
        QCOMPARE(body.at("method"), "cheque");
        QCOMPARE(body.at("direction"), "pay");
        QCOMPARE(body.at("cheque_due_date"), "1405.09.30");
        QVERIFY(!body.contains("checkbook_id"));
        QVERIFY(!body.contains("account_id"));
    }
};

QTEST_MAIN(PaymentScreenTest)
#include "tst_payment_screen.moc"
