#include "sale_fixture.h"

#include "api/docs.h"
#include "api/invoices.h"
#include "api/journal.h"
#include "api/local_file.h"
#include "api/payments.h"
#include "api/till.h"
#include "desktop/offline_lines.h"
#include "desktop/shift_desk.h"
#include "screens/payment_screen.h"
#include "screens/return_screen.h"
#include "screens/void_sheet.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>

// Money goes through the journal against a sandbox that loses answers: every sale, return and
// payment is recorded once, whatever happens to the till between the request and its answer.
class JournalTest : public QObject
{
    Q_OBJECT

    SaleFixture m_fixture;
    std::unique_ptr<QWidget> m_host; // stands in for the invoice screen

    SandboxRunner &sandbox() const { return *m_fixture.sandbox; }
    Journal &journal() { return m_fixture.session->journal(); }
    InvoiceDetail detail(qint64 id) { return waitTask(invoices::detail(*m_fixture.session, id)); }

    json::Json books() const
    {
        return json::Json::parse(
            sandbox().control("GET", QStringLiteral("/books")).body.toStdString())
            .at("data");
    }
    int invoicesOf(const std::string &type, std::optional<qint64> parent = {}) const
    {
        int count = 0;
        for (const json::Json &invoice : books())
            if (invoice.at("type") == type
                && (!parent || invoice.at("parent_id") == json::Json(*parent)))
                ++count;
        return count;
    }
    bool loseAnswers(bool lose)
    {
        if (!lose)
            return sandbox().clearFaults();
        return sandbox().dropAfterCommit(QStringLiteral("/pos/sales"), -1)
            && sandbox().dropAfterCommit(QStringLiteral("/invoices/4/return"), -1)
            && sandbox().dropAfterCommit(QStringLiteral("/payments"), -1);
    }
    template <typename T = QWidget> static T *shown(QWidget *root, const QString &key)
    {
        T *found = root->findChild<T *>(key);
        return found && found->isVisible() ? found : nullptr;
    }
    // A payment of 10,000 rials on invoice 3 whose answer never came: it waits in the journal.
    QString paymentWithoutAnswer()
    {
        const InvoiceSummary invoice = detail(3).summary;
        PaymentDraft payment(*m_fixture.session,
            Option {invoice.contactId.value_or(0), invoice.contact.value_or(QString()), false},
            QStringLiteral("receive"), 3);
        waitTask(payment.load());
        payment.setAmount(10000);
        // Every time: the network stack sends a POST again by itself on a closed connection.
        if (!sandbox().closeWithoutReply(QStringLiteral("/payments"), -1))
            return {};
        try {
            waitTask(payment.save());
        } catch (const ApiException &) {
        }
        return sandbox().clearFaults() && payment.waiting() ? payment.key() : QString();
    }
    // An outbox sale of this user, as the journal writes it.
    static json::Json outboxEntry(const QString &key, qint64 number)
    {
        JournalEntry entry;
        entry.key = key;
        entry.kind = Journal::sale;
        entry.email = SaleFixture::owner;
        entry.at = QDateTime::currentDateTime();
        entry.path = QStringLiteral("/pos/sales");
        entry.body = {{"client_key", json::toStd(key)}};
        entry.provisional = Provisional {number, 1000, 0, 0, 1000, std::nullopt};
        return entry.toJson();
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
        m_host.reset();
        m_fixture.session.reset();
    }

    // A sale, a return and a payment whose answers were lost wait in the journal through a
    // sign-out and a restart; once the connection is back they are recorded once each.
    void waitingMoneyOutlivesSignOutAndRestart()
    {
        const int sales = invoicesOf("sale");
        const qint64 owed = detail(3).summary.remainingRial;
        QVERIFY(loseAnswers(true));
        {
            Till till(*m_fixture.session);
            waitTask(till.load());
            till.add(waitTask(till.find(SaleFixture::code42)).front());
            QVERIFY_THROWS_EXCEPTION(ApiException, waitTask(till.sell()));
            QVERIFY(till.inDoubt());
            till.dispose();
        }
        ReturnDraft returned(detail(4));
        returned.setQuantity(returned.lines().front().lineId, QStringLiteral("1"));
        QVERIFY_THROWS_EXCEPTION(ApiException, waitTask(journal().submit(*returned.entry(4))));
        {
            const InvoiceSummary invoice = detail(3).summary;
            PaymentDraft payment(*m_fixture.session,
                Option {*invoice.contactId, *invoice.contact, false}, QStringLiteral("receive"), 3);
            waitTask(payment.load());
            payment.setAmount(1000);
            QVERIFY_THROWS_EXCEPTION(ApiException, waitTask(payment.save()));
            QVERIFY(payment.waiting());
        }
        QCOMPARE(journal().mine().size(), size_t(3));

        waitTask(m_fixture.session->signOut());
        QVERIFY(journal().mine().empty()); // nobody's now
        m_fixture.session.reset(); // the till closes
        QVERIFY(loseAnswers(false));
        m_fixture.session = std::make_unique<Session>(sandbox().baseUrl());
        waitTask(m_fixture.session->signIn(SaleFixture::owner, SandboxRunner::defaultPassword()));
        QCOMPARE(journal().mine().size(), size_t(3));
        waitTask(journal().resendMine());
        QVERIFY(journal().mine().empty());

        QCOMPARE(invoicesOf("sale"), sales + 1);
        QCOMPARE(invoicesOf("sale_return", 4), 1);
        QCOMPARE(detail(3).summary.remainingRial, owed - 1000);
        for (const QString &path : {QStringLiteral("/pos/sales"),
                 QStringLiteral("/invoices/4/return"), QStringLiteral("/payments")}) {
            const QStringList keys = m_fixture.keysPosted(path);
            QVERIFY2(keys.size() >= 2, qPrintable(path));
            QCOMPARE(keys.count(keys.front()), keys.size());
        }
    }

    // A sale made before the user's profile was known (restored while /me failed) is kept under
    // the token's user, and becomes theirs once the profile comes.
    void anEntryWithoutAProfileIsClaimedByItsUser()
    {
        const QString token = QString::fromUtf8(sandbox().signIn(SaleFixture::owner));
        m_fixture.store->values.insert(Session::tokenKey, token);
        QVERIFY(sandbox().failWith(QStringLiteral("/me"), 500, "{}"));
        Session restored(sandbox().baseUrl());
        waitTask(restored.restore());
        QCOMPARE(restored.state(), SessionState::signedIn);
        QVERIFY(!restored.profile());
        QVERIFY(sandbox().dropAfterCommit(QStringLiteral("/pos/sales"), -1));
        Till till(restored);
        waitTask(till.load());
        till.add(waitTask(till.find(SaleFixture::code42)).front());
        QVERIFY_THROWS_EXCEPTION(ApiException, waitTask(till.sell()));
        till.dispose();
        QCOMPARE(restored.journal().mine().size(), size_t(1));
        QVERIFY(!restored.journal().mine().front().email);
        QVERIFY(sandbox().clearFaults());

        // Nobody else sees it; once the profile is known, it is its user's by e-mail.
        Session viewer(sandbox().baseUrl());
        waitTask(
            viewer.signIn(QStringLiteral("viewer@zelvora.test"), SandboxRunner::defaultPassword()));
        QVERIFY(viewer.journal().mine().empty());
        m_fixture.store->values.insert(Session::tokenKey, token); // the viewer's took its place
        waitTask(restored.restore()); // the next start, with /me answering
        QVERIFY(restored.profile());
        QCOMPARE(restored.journal().mine().size(), size_t(1));
        QCOMPARE(restored.journal().mine().front().email, std::optional(SaleFixture::owner));
        Session later(sandbox().baseUrl());
        waitTask(later.signIn(SaleFixture::owner, SandboxRunner::defaultPassword()));
        QCOMPARE(later.journal().mine().size(), size_t(1));
    }

    // A return closed while it is out, then opened again after its answer was lost: the same
    // return is offered, under the same key and unchangeable, and recorded once.
    void aReturnClosedWhileOutIsOfferedAgain()
    {
        // The invoice screen shows the invoice as it was read; no answer came to reload it.
        const InvoiceDetail invoice = detail(4);
        QVERIFY(loseAnswers(true));
        auto *screen = new ReturnScreen(*m_fixture.session, invoice, m_host.get());
        screen->open();
        QVERIFY(QTest::qWaitForWindowExposed(screen));
        const qint64 line = invoice.lines.front().lineId;
        auto *qty = screen->findChild<QLineEdit *>(ReturnScreen::qtyKey + QString::number(line));
        typeText(qty, QStringLiteral("۱"));
        QTest::mouseClick(shown<QAbstractButton>(screen, ReturnScreen::saveKey), Qt::LeftButton);
        QTRY_VERIFY(!journal().mine().empty());
        screen->reject(); // the back button, while "در حال ثبت…" shows
        QTRY_VERIFY(!journal().anyOut());
        QCOMPARE(journal().mine().size(), size_t(1));
        const QString key = journal().mine().front().key;

        QPointer<ReturnScreen> again = new ReturnScreen(*m_fixture.session, invoice, m_host.get());
        again->open();
        QVERIFY(QTest::qWaitForWindowExposed(again));
        auto *kept = again->findChild<QLineEdit *>(ReturnScreen::qtyKey + QString::number(line));
        QCOMPARE(kept->text(), QStringLiteral("۱")); // kept as typed, shown in Persian digits
        QVERIFY(kept->isReadOnly());
        QVERIFY(shown<QLabel>(again, ReturnScreen::errorKey));
        saveScreenshot(again, QStringLiteral("return-waiting"));
        QVERIFY(loseAnswers(false));
        QTest::mouseClick(shown<QAbstractButton>(again, ReturnScreen::saveKey), Qt::LeftButton);
        QTRY_VERIFY(journal().mine().empty());
        QCOMPARE(invoicesOf("sale_return", 4), 1);
        const QStringList keys = m_fixture.keysPosted(QStringLiteral("/invoices/4/return"));
        QCOMPARE(keys.count(key), keys.size());
    }

    // A payment whose answer never came, for an invoice then voided elsewhere: sent again, the
    // service refuses it. It stays for a person with the service's words, the sale screen says
    // so at once, and set aside with a reason it reaches the shift report. While it waits, this
    // till refuses to void the invoice.
    void aRefusedWaitingPaymentWaitsForAPerson()
    {
        SaleScreenState state(*m_fixture.session);
        state.start();
        QVERIFY(SaleFixture::ready(state));
        const QString key = paymentWithoutAnswer();
        QVERIFY(!key.isEmpty());

        const InvoiceDetail invoice = detail(3);
        QPointer<VoidSheet> sheet = new VoidSheet(*m_fixture.session, invoice, m_host.get());
        sheet->open();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        sandbox().clearRequests();
        typeText(sheet->findChild<QLineEdit *>(VoidSheet::reasonKey), QStringLiteral("اشتباه"));
        std::optional<QString> handling;
        if (!invoice.actions.voidHandling.empty()) {
            handling = invoice.actions.voidHandling.front().key;
            auto *choice = sheet->findChild<QRadioButton *>(VoidSheet::handlingKey + *handling);
            QTest::mouseClick(choice, Qt::LeftButton, {}, QPoint(choice->width() - 10, 10));
        }
        QTest::mouseClick(sheet->findChild<QWidget *>(VoidSheet::confirmKey), Qt::LeftButton);
        QTRY_VERIFY(shown<QLabel>(sheet, VoidSheet::errorKey));
        QCOMPARE(
            shown<QLabel>(sheet, VoidSheet::errorKey)->text(), *Docs::voidWaiting(journal(), 3));
        QVERIFY(m_fixture.keysPosted(QStringLiteral("/invoices/3/void")).isEmpty());
        QCOMPARE(detail(3).summary.status, invoice.summary.status);
        sheet->reject();

        Docs elsewhere(m_fixture.session->api()); // the web panel, say
        waitTask(elsewhere.voidInvoice(3, handling, QStringLiteral("اشتباه")));
        waitTask(journal().resendMine());
        QCOMPARE(journal().mine().size(), size_t(1));
        const JournalEntry refused = journal().mine().front();
        QCOMPARE(refused.key, key);
        QVERIFY(refused.refusal && !refused.refusal->isEmpty());
        QCOMPARE(refused.amount, std::optional<qint64>(10000));
        QVERIFY(state.notice() && state.notice()->contains(*refused.refusal));
        QCOMPARE(state.refusedCount(), 1);
        waitTask(journal().resendMine()); // waits for a person, not for the next reconnection
        QCOMPARE(m_fixture.keysPosted(QStringLiteral("/payments")).size(), 1);

        QVERIFY(!state.setAside(key, QStringLiteral("  ")));
        QVERIFY(state.setAside(key, QStringLiteral("پول به مشتری پس داده شد")));
        QVERIFY(journal().mine().empty());
        QTRY_COMPARE(state.shift().setAsideInShift().size(), size_t(1));
        QCOMPARE(state.shift().setAsideInShift().front().total, 10000);
        QStringList said;
        for (const auto &[label, value] : offlineSaleLines(state.shift(), state.unit()))
            said << label << value;
        QVERIFY2(
            said.contains(QStringLiteral("پول به مشتری پس داده شد")), qPrintable(said.join('|')));
    }

    // A sale in doubt made before the profile was known, then a sign-out: the next user who
    // signs in on this computer is offered it, it is sent under its key and recorded once.
    void anOwnerlessEntryGoesToTheNextUser()
    {
        const int sales = invoicesOf("sale");
        const QString token = QString::fromUtf8(sandbox().signIn(SaleFixture::owner));
        m_fixture.store->values.insert(Session::tokenKey, token);
        QVERIFY(sandbox().failWith(QStringLiteral("/me"), 500, "{}", -1));
        {
            Session restored(sandbox().baseUrl());
            waitTask(restored.restore());
            QVERIFY(!restored.profile());
            QVERIFY(sandbox().closeWithoutReply(QStringLiteral("/pos/sales"), -1));
            Till till(restored);
            waitTask(till.load());
            till.add(waitTask(till.find(SaleFixture::code42)).front());
            QVERIFY_THROWS_EXCEPTION(ApiException, waitTask(till.sell()));
            QVERIFY(till.inDoubt());
            till.dispose();
            waitTask(restored.signOut());
        }
        QVERIFY(sandbox().clearFaults());

        Session next(sandbox().baseUrl());
        waitTask(
            next.signIn(QStringLiteral("rial@zelvora.test"), SandboxRunner::defaultPassword()));
        QCOMPARE(next.journal().mine().size(), size_t(1));
        SaleScreenState state(next);
        state.start();
        QVERIFY(state.notice() && state.notice()->contains(QStringLiteral("به نام شما")));
        QTRY_VERIFY_WITH_TIMEOUT(next.journal().mine().empty(), 15000);
        QCOMPARE(invoicesOf("sale"), sales + 1);
        const QStringList keys = m_fixture.keysPosted(QStringLiteral("/pos/sales"));
        QCOMPARE(keys.count(keys.front()), keys.size());
    }

    // A success whose body is not a return's or a payment's is no answer: the entry stays and
    // is sent again, and the service records it once.
    void anUnexpectedSuccessKeepsTheEntry_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("body");
        for (const QString &kind : {Journal::payment, Journal::returned}) {
            const QByteArray name = kind.toUtf8() + ": ";
            QTest::newRow((name + "ok").constData()) << kind << QByteArray(R"({"ok":true})");
            QTest::newRow((name + "empty").constData()) << kind << QByteArray("{}");
            QTest::newRow((name + "message only blank").constData())
                << kind << QByteArray(R"({"message":" "})");
            QTest::newRow((name + "message a number").constData())
                << kind << QByteArray(R"({"message":5})");
        }
        QTest::newRow("payment: null") << Journal::payment << QByteArray(R"({"payment":null})");
        QTest::newRow("payment: a list") << Journal::payment << QByteArray(R"({"payment":[1]})");
        QTest::newRow("payment: amount as text")
            << Journal::payment << QByteArray(R"({"payment":{"amount_rial":"x"}})");
        QTest::newRow("return: invoice unreadable")
            << Journal::returned << QByteArray(R"({"message":"ثبت شد","invoice":{"id":"x"}})");
    }
    void anUnexpectedSuccessKeepsTheEntry()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, body);
        const bool payment = kind == Journal::payment;
        const QString path = payment ? QStringLiteral("/payments") : ReturnDraft::path(4);
        const qint64 owed = detail(3).summary.remainingRial;
        QVERIFY(sandbox().failWith(path, 200, body));
        QString key;
        if (payment) {
            const InvoiceSummary invoice = detail(3).summary;
            PaymentDraft draft(*m_fixture.session,
                Option {invoice.contactId.value_or(0), invoice.contact.value_or(QString()), false},
                QStringLiteral("receive"), 3);
            waitTask(draft.load());
            draft.setAmount(1000);
            key = draft.key();
            QVERIFY_THROWS_EXCEPTION(ApiException, waitTask(draft.save()));
            QVERIFY(draft.waiting());
        } else {
            ReturnDraft draft(detail(4));
            draft.setQuantity(draft.lines().front().lineId, QStringLiteral("1"));
            key = draft.key();
            QVERIFY_THROWS_EXCEPTION(ApiException, waitTask(journal().submit(*draft.entry(4))));
        }
        QVERIFY(journal().holds(key));
        QVERIFY(waitTask(journal().resendMine()));
        QVERIFY(!journal().holds(key));
        if (payment)
            QCOMPARE(detail(3).summary.remainingRial, owed - 1000);
        else
            QCOMPARE(invoicesOf("sale_return", 4), 1);
    }

    // A journal that cannot be read whole: every entry that can be read is taken in, the file's
    // bytes are kept beside it untouched, the next number lies above every number seen, and the
    // cashier is told. No member of any type stops the start.
    void aDamagedJournalKeepsWhatCanBeRead_data()
    {
        const QByteArray a = json::dump(outboxEntry(QStringLiteral("a"), 5));
        const QByteArray b = json::dump(outboxEntry(QStringLiteral("b"), 6));
        const QByteArray c = json::dump(outboxEntry(QStringLiteral("c"), 7));
        const QByteArray entries = a + ',' + b + ',' + c;
        const QByteArray whole = "{\"entries\":[" + entries + "],\"next_number\":8}";
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("kept");
        QTest::newRow("trailing bytes") << whole + "}}x" << 3;
        QTest::newRow("NUL tail") << whole + QByteArray(512, '\0') << 3;
        QTest::newRow("cut end") << whole.left(whole.size() - 30) << 2;
        QTest::newRow("entries as an object")
            << "{\"entries\":{\"1\":" + a + ",\"2\":" + b + ",\"3\":" + c + "},\"next_number\":8}"
            << 3;
        for (const char *next : {"\"x\"", "true", "[]", "1e300", "-4", "9223372036854775807"})
            QTest::newRow((QByteArray("next_number ") + next).constData())
                << "{\"entries\":[" + entries + "],\"next_number\":" + next + "}" << 3;
        QTest::newRow("an unreadable entry")
            << "{\"entries\":[" + entries + ",{\"key\":5}],\"next_number\":8}" << 3;
    }
    void aDamagedJournalKeepsWhatCanBeRead()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, kept);
        const QString path = *localfile::path(Journal::fileName);
        QVERIFY(localfile::replace(path, file));
        Session later(sandbox().baseUrl());
        waitTask(later.signIn(SaleFixture::owner, SandboxRunner::defaultPassword()));
        Journal &journal = later.journal();
        QCOMPARE(int(journal.outbox().size()), kept);
        QCOMPARE(journal.counts().outbox, kept);
        QVERIFY(journal.damage());

        const QStringList aside = QDir(QFileInfo(path).absolutePath())
                                      .entryList({QStringLiteral("till-journal.damaged-*")});
        QCOMPARE(aside.size(), 1);
        QVERIFY(journal.damage()->contains(aside.front()));
        QCOMPARE(*localfile::read(QFileInfo(path).dir().filePath(aside.front())), file);

        JournalEntry next;
        next.key = QStringLiteral("d");
        next.kind = Journal::sale;
        next.path = QStringLiteral("/pos/sales");
        next.body = {{"client_key", "d"}};
        next.provisional = Provisional {};
        QVERIFY(journal.keep(next).provisional->number >= 8);
        // Written again whole, it reads back with no word of damage.
        Session again(sandbox().baseUrl());
        waitTask(again.signIn(SaleFixture::owner, SandboxRunner::defaultPassword()));
        QCOMPARE(int(again.journal().outbox().size()), kept + 1);
        QVERIFY(!again.journal().damage());
    }

    // A payment is saved only once the contact's open invoices are in: its allocations come
    // from them, and without them the whole amount would stay on the contact's account.
    void aPaymentWaitsForTheOpenInvoices()
    {
        QVERIFY(sandbox().delay(QStringLiteral("/payments/open"), 1500));
        QPointer<PaymentScreen> screen
            = new PaymentScreen(*m_fixture.session, detail(3), m_host.get());
        screen->open();
        QVERIFY(QTest::qWaitForWindowExposed(screen));
        QAbstractButton *save = nullptr;
        QTRY_VERIFY((save = shown<QAbstractButton>(screen, PaymentScreen::saveKey)));
        QVERIFY(!save->isEnabled());
        sandbox().clearRequests();
        QTest::mouseClick(save, Qt::LeftButton);
        QTest::qWait(200);
        QVERIFY(m_fixture.keysPosted(QStringLiteral("/payments")).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(save->isEnabled(), 5000);
        QVERIFY(sandbox().clearFaults());
        QTest::mouseClick(save, Qt::LeftButton);
        QTRY_COMPARE(m_fixture.keysPosted(QStringLiteral("/payments")).size(), 1);
        const json::Json all = *json::parse(sandbox().requests());
        for (const json::Json &request : all.at("data"))
            if (request.value("path", "") == "/api/v1/payments")
                QVERIFY(!json::Json::parse(request.at("body").get<std::string>())
                             .at("allocations")
                             .empty());
        delete screen;
    }

    // A void or a shift's open and close have no key: when the answer is lost (and the network
    // stack sends the POST again, to meet a 409), the state read back says it was done.
    void keylessWorkIsReadBack()
    {
        Docs docs(m_fixture.session->api());
        QVERIFY(sandbox().dropAfterCommit(QStringLiteral("/invoices/1/void"), -1));
        QCOMPARE(waitTask(docs.voidInvoice(
                     1, QStringLiteral("keep_on_account"), QStringLiteral("اشتباه"))),
            QStringLiteral("فاکتور باطل شد."));
        QCOMPARE(detail(1).summary.status, QStringLiteral("void"));
        QVERIFY(sandbox().clearFaults());
        // Still refused when the state says it was not done.
        QVERIFY(sandbox().failWith(QStringLiteral("/invoices/2/void"), 502, "{}"));
        QVERIFY_THROWS_EXCEPTION(ApiException,
            waitTask(docs.voidInvoice(2, QStringLiteral("keep_on_account"), QStringLiteral("x"))));

        QVERIFY(sandbox().setSwitch(QStringLiteral("shifts"), true));
        ShiftDesk desk(m_fixture.session->api());
        waitTask(desk.refresh());
        QVERIFY(desk.served());
        QVERIFY(sandbox().dropAfterCommit(QStringLiteral("/pos/shift/open"), -1));
        QCOMPARE(waitTask(desk.openWith(500000)), std::nullopt);
        QVERIFY(desk.current());
        const qint64 expected = desk.current()->expectedCashRial;
        QVERIFY(sandbox().clearFaults());
        QVERIFY(sandbox().dropAfterCommit(QStringLiteral("/pos/shift/close"), -1));
        const ShiftDesk::Closing closing = waitTask(desk.closeWith(expected + 700));
        QVERIFY(!closing.message);
        QVERIFY(closing.closed);
        QCOMPARE(closing.closed->differenceRial, std::optional<qint64>(700));
        QVERIFY(!desk.current());
        desk.dispose();
    }
};

QTEST_MAIN(JournalTest)
#include "tst_journal.moc"
