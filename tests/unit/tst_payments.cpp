/*
 * Tests PaymentDraft against a FakeService that returns canned replies and records each request.
 * init registers fresh test folders through platform::provide and starts a new service with
 * replies for the setup, open-invoice and posting routes. It then opens a Session on the service's
 * URL. Each test builds a draft for contact 5 started from invoice 77, awaits load() (setup and
 * open invoices) before editing, then awaits save() and inspects the body the fake received.
 * spread(), the client_key renewal rules, the loading and saving flags seen on changed, and the
 * error paths are covered too.
 */
#include "api/payments.h"
#include "api/session.h"
#include "platform/registry.h"
#include "support/fake_service.h"
#include "support/test_folders.h"
#include "support/wait_task.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>

using json::Json;

namespace {

using Edit = std::function<void(PaymentDraft &)>;

// Invoice 76 owes 50000 and 77 owes 300000, 350000 in all. 76 has a numeric number, so it must be
// read as the text "1020".
Json openInvoices()
{
    return Json {{"invoices",
                     Json::array({Json {{"id", 76}, {"number", 1020}, {"remaining_rial", 50000}},
                         Json {{"id", 77}, {"number", "1023"}, {"remaining_rial", 300000}}})},
        {"due_rial", 350000}};
}

// Cash box 2 is marked default while banks have no default. Checkbooks 8 and 9 belong to banks 21
// and 22, and payment cheques rely on that link.
Json fullSetup()
{
    return Json {{"methods",
                     Json::array({Json {{"key", "cash"}, {"label", "نقد"}},
                         Json {{"key", "cheque"}, {"label", "چک"}}})},
        {"cash_accounts",
            Json::array({Json {{"id", 1}, {"name", "صندوق ۱"}},
                Json {{"id", 2}, {"name", "صندوق ۲"}, {"is_default", true}}})},
        {"bank_accounts",
            Json::array({Json {{"id", 21}, {"name", "ملت"}}, Json {{"id", 22}, {"name", "ملی"}}})},
        {"terminals", Json::array({Json {{"id", 31}, {"name", "پوز"}}})},
        {"checkbooks",
            Json::array({Json {{"id", 8}, {"bank_account_id", 21}, {"name", "دسته ۱"}},
                Json {{"id", 9}, {"bank_account_id", 22}, {"name", "دسته ۲"}}})}};
}

// Takes the object by value, so the shared fixture stays whole while a row drops one setup list.
Json without(Json object, const char *key)
{
    object.erase(key);
    return object;
}

} // namespace

// These declarations let the types serve as QTest data columns and be read back by QFETCH.
Q_DECLARE_METATYPE(Json)
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(std::vector<OpenInvoice>)
Q_DECLARE_METATYPE(std::vector<Allocation>)

class PaymentsTest : public QObject
{
    Q_OBJECT

    std::shared_ptr<TestFolders> m_folders;
    // Replaced in every init, so each test starts with only the default replies and an empty
    // request log.
    std::unique_ptr<FakeService> m_service;
    std::unique_ptr<Session> m_session;

    // The last argument is the invoice the draft starts from; load chooses it and takes its
    // remaining amount.
    std::unique_ptr<PaymentDraft> draft(const QString &direction = QStringLiteral("receive"))
    {
        return std::make_unique<PaymentDraft>(
            *m_session, Option {5, QStringLiteral("علی"), false}, direction, 77);
    }

private Q_SLOTS:
    void init()
    {
        m_folders = std::make_shared<TestFolders>(); // the journal's file lives there
        platform::provide<Folders>(m_folders);
        m_service = std::make_unique<FakeService>();
        m_session = std::make_unique<Session>(m_service->baseUrl());
        // A test that calls on() again for a route gets its own reply in place of these.
        m_service->on("GET", "/payments/setup", {CannedReply::of(200, fullSetup())});
        m_service->on("GET", "/payments/open", {CannedReply::of(200, openInvoices())});
        // The receipt number comes back as the number 501 and must be read as "501".
        m_service->on("POST", "/payments",
            {CannedReply::of(201,
                Json {{"message", "ثبت شد."},
                    {"payment",
                        {{"number", 501}, {"amount_rial", 300000},
                            {"allocations",
                                Json::array(
                                    {Json {{"amount_rial", 300000}, {"number", "1023"}}})}}}})});
    }

    void spreads_data()
    {
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<QList<qint64>>("remaining");
        // Each positive share becomes one allocation with that invoice's id.
        QTest::addColumn<QList<qint64>>("shares"); // per invoice, in order; 0: none
        // 100 covers 60 and 30 in full, and the 10 left goes to the third invoice.
        QTest::newRow("over three")
            << qint64(100) << QList<qint64> {60, 30, 50} << QList<qint64> {60, 30, 10};
        QTest::newRow("first only")
            << qint64(50) << QList<qint64> {60, 30, 50} << QList<qint64> {50, 0, 0};
        // Shares are capped at what each invoice owes, and the surplus of 410 is not allocated.
        QTest::newRow("more than owed")
            << qint64(500) << QList<qint64> {60, 30} << QList<qint64> {60, 30};
        QTest::newRow("nothing to spread")
            << qint64(0) << QList<qint64> {60, 30} << QList<qint64> {0, 0};
        QTest::newRow("no invoices") << qint64(100) << QList<qint64> {} << QList<qint64> {};
        // Invoices owing zero or less are skipped, so 100 pays 60 and then 40 to the last invoice.
        QTest::newRow("settled invoice between")
            << qint64(100) << QList<qint64> {60, 0, -5, 50} << QList<qint64> {60, 0, 0, 40};
    }

    void spreads()
    {
        QFETCH(qint64, amount);
        QFETCH(QList<qint64>, remaining);
        QFETCH(QList<qint64>, shares);
        std::vector<OpenInvoice> invoices;
        std::vector<Allocation> expected;
        for (qsizetype i = 0; i < remaining.size(); ++i) {
            // Ids are 100 + i; only the remaining amount matters to spread.
            invoices.push_back(OpenInvoice {100 + i, {}, {}, {}, remaining[i]});
            // No zero allocations are expected, so spread must leave out invoices that get
            // nothing.
            if (shares[i] > 0)
                expected.push_back({shares[i], 100 + i});
        }
        QCOMPARE(spread(amount, invoices), expected);
    }

    void loads()
    {
        auto payment = draft();
        const QString key = payment->key();
        QList<bool> loading;
        // Records loadingOpen at every notification to show the flag rising and falling.
        connect(payment.get(), &PaymentDraft::changed, this,
            [&] { loading.append(payment->loadingOpen()); });
        waitTask(payment->load());
        QCOMPARE(payment->cashAccountId(), std::optional<qint64>(2)); // the default
        QCOMPARE(payment->bankAccountId(), std::optional<qint64>(21)); // else the first
        QCOMPARE(payment->terminalId(), std::optional<qint64>(31));
        QCOMPARE(payment->method(), QStringLiteral("cash"));
        QCOMPARE(payment->dueRial(), 350000);
        QCOMPARE(payment->openInvoices().size(), size_t(2));
        QCOMPARE(payment->openInvoices()[0].number, QStringLiteral("1020"));
        QCOMPARE(payment->amountRial(), 300000); // what the started-from invoice still owes
        QCOMPARE(payment->chosen().size(), size_t(1));
        QCOMPARE(payment->chosen()[0].id, 77);
        QVERIFY(payment->key() != key); // the amount was set
        // The first notification comes while open invoices are not loading, then the flag rises,
        // and it is cleared by the last one.
        QCOMPARE(loading.first(), false);
        QVERIFY(loading.contains(true));
        QCOMPARE(loading.last(), false);
        // Contact 5 from the draft and its direction are sent as query parameters in this order.
        QCOMPARE(m_service->requestsTo("/payments/open")[0].query(),
            QStringLiteral("direction=receive&contact_id=5"));
    }

    void loadKeepsAGivenAmountAndAnOfferedMethod()
    {
        // The setup offers only a card method and no cash boxes.
        m_service->on("GET", "/payments/setup",
            {CannedReply::of(200, Json {{"methods", Json::array({Json {{"key", "card"}}})}})});
        auto payment = draft();
        // An amount set before load must survive load; the key is taken after this edit so that
        // load alone can be compared.
        payment->setAmount(1000);
        const QString key = payment->key();
        waitTask(payment->load());
        QCOMPARE(payment->amountRial(), 1000);
        QCOMPARE(payment->method(), QStringLiteral("card")); // "cash" is not offered
        QCOMPARE(payment->cashAccountId(), std::nullopt);
        QCOMPARE(payment->key(), key); // loading alone changes no key
    }

    void startedInvoiceNotOpen()
    {
        // Invoice 77 is missing from the open list, so nothing is chosen, the amount stays 0, and
        // with no due_rial the due reads as 0.
        m_service->on("GET", "/payments/open",
            {CannedReply::of(200,
                Json {{"invoices", Json::array({Json {{"id", 76}, {"remaining_rial", 9}}})}})});
        auto payment = draft();
        waitTask(payment->load());
        QCOMPARE(payment->amountRial(), 0);
        QVERIFY(payment->chosen().empty());
        QCOMPARE(payment->dueRial(), 0);
        waitTask(payment->save());
        // With nothing chosen the save still sends an allocations member, as an empty list.
        QCOMPARE(m_service->requestsTo("/payments")[0].json()["allocations"], Json::array());
    }

    void bodies_data()
    {
        QTest::addColumn<QString>("direction");
        QTest::addColumn<Json>("setup");
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QByteArray>("body"); // without the leading client_key
        // Every row keeps the loaded amount of 300000 and its single allocation to invoice 77, so
        // only the middle differs.
        const QByteArray head = R"("contact_id":5,"amount_rial":300000,)";
        const QByteArray tail
            = R"("mode":"invoices","allocations":[{"invoice_id":77,"amount_rial":300000}]})";
        // method(key) builds an Edit that only switches the method.
        const auto method
            = [](const char *key) { return [key](PaymentDraft &d) { d.setMethod(key); }; };
        const Json setup = fullSetup();

        // Cash uses the default cash box 2 as account_id.
        QTest::newRow("cash") << "receive" << setup << Edit([](PaymentDraft &) {
        }) << R"({"direction":"receive",)" + head + R"("method":"cash","account_id":2,)" + tail;
        // With no cash boxes, account_id is sent as null, not left out.
        QTest::newRow("cash, no cash boxes")
            << "receive" << without(setup, "cash_accounts") << Edit([](PaymentDraft &) {})
            << R"({"direction":"receive",)" + head + R"("method":"cash","account_id":null,)" + tail;
        // Card goes to the first bank account, 21, since banks have no default.
        QTest::newRow("card") << "receive" << setup << Edit(method("card"))
                              << R"({"direction":"receive",)" + head
                + R"("method":"card","account_id":21,)" + tail;
        // The second setDestination argument picks bank 22 for the transfer.
        QTest::newRow("bank transfer to a chosen account")
            << "pay" << setup << Edit([](PaymentDraft &d) {
                   d.setMethod("bank_transfer");
                   d.setDestination(std::nullopt, 22, std::nullopt);
               })
            << R"({"direction":"pay",)" + head + R"("method":"bank_transfer","account_id":22,)"
                + tail;
        // A card terminal payment sends terminal_id instead of account_id, null when no terminal
        // exists.
        QTest::newRow("pos") << "receive" << setup << Edit(method("pos"))
                             << R"({"direction":"receive",)" + head
                + R"("method":"pos","terminal_id":31,)" + tail;
        QTest::newRow("pos, no terminals")
            << "receive" << without(setup, "terminals") << Edit(method("pos"))
            << R"({"direction":"receive",)" + head + R"("method":"pos","terminal_id":null,)" + tail;
        // A method the draft does not treat specially sends neither an account nor a terminal.
        QTest::newRow("another method")
            << "receive" << setup << Edit(method("credit"))
            << R"({"direction":"receive",)" + head + R"("method":"credit",)" + tail;
        // For a received cheque the due date is trimmed, its digits become ASCII and slashes
        // become dots. The sayadi digits are converted and the bank trimmed, and checkbook 9 is
        // not sent when receiving.
        QTest::newRow("received cheque") << "receive" << setup << Edit([](PaymentDraft &d) {
            d.setMethod("cheque");
            d.setCheque(QStringLiteral(" ۱۴۰۵/۰۹/۳۰ "), QStringLiteral("۱۲۳۴۵۶۷۸۹۰۱۲۳۴۵۶"),
                QStringLiteral(" ملت "), 9);
        })
                                         << R"({"direction":"receive",)" + head
                + R"("method":"cheque","cheque_due_date":"1405.09.30","cheque_sayadi":"1234567890123456",)"
                + R"("cheque_bank":"ملت",)" + tail;
        // A sayadi or bank that is blank after trimming is left out.
        QTest::newRow("received cheque, no bank or sayadi")
            << "receive" << setup << Edit([](PaymentDraft &d) {
                   d.setMethod("cheque");
                   d.setCheque(QStringLiteral("1405/10/01"), QStringLiteral("  "),
                       QStringLiteral("  "), std::nullopt);
               })
            << R"({"direction":"receive",)" + head
                + R"("method":"cheque","cheque_due_date":"1405.10.01",)" + tail;
        // When paying, the chosen book 9 is sent with its own bank 22 as account_id, and the bank
        // text is not sent.
        QTest::newRow("paid cheque from a chosen book")
            << "pay" << setup << Edit([](PaymentDraft &d) {
                   d.setMethod("cheque");
                   d.setCheque(QStringLiteral("1405/10/01"), QString(), QStringLiteral("ملت"), 9);
               })
            << R"({"direction":"pay",)" + head
                + R"("method":"cheque","cheque_due_date":"1405.10.01","checkbook_id":9,"account_id":22,)"
                + tail;
        // The unknown book 404 falls back to the first book, 8, and its bank, 21.
        QTest::newRow("paid cheque, the first book") << "pay" << setup << Edit([](PaymentDraft &d) {
            d.setMethod("cheque");
            d.setCheque(QStringLiteral("1405/10/01"), std::nullopt, std::nullopt, 404);
        })
                                                     << R"({"direction":"pay",)" + head
                + R"("method":"cheque","cheque_due_date":"1405.10.01","checkbook_id":8,"account_id":21,)"
                + tail;
        // Without checkbooks, neither checkbook_id nor account_id is sent.
        QTest::newRow("paid cheque without books")
            << "pay" << without(setup, "checkbooks") << Edit([](PaymentDraft &d) {
                   d.setMethod("cheque");
                   d.setCheque(QStringLiteral("1405/10/01"), std::nullopt, QStringLiteral("ملت"),
                       std::nullopt);
               })
            << R"({"direction":"pay",)" + head
                + R"("method":"cheque","cheque_due_date":"1405.10.01",)" + tail;
        // An amount above what is owed still allocates only 300000, and the trimmed reference is
        // appended last.
        QTest::newRow("more than owed, with a reference")
            << "receive" << setup << Edit([](PaymentDraft &d) {
                   d.setAmount(450000);
                   d.setReference(QStringLiteral("  بابت قسط  "));
               })
            << QByteArray(
                   R"({"direction":"receive","contact_id":5,"amount_rial":450000,"method":"cash",)"
                   R"("account_id":2,"mode":"invoices",)"
                   R"("allocations":[{"invoice_id":77,"amount_rial":300000}],"reference":"بابت قسط"})");
    }

    void bodies()
    {
        QFETCH(QString, direction);
        QFETCH(Json, setup);
        QFETCH(Edit, edit);
        QFETCH(QByteArray, body);
        // Set before the draft is built so that load reads this row's setup.
        m_service->on("GET", "/payments/setup", {CannedReply::of(200, setup)});
        auto payment = draft(direction);
        waitTask(payment->load());
        // Edits come after load so that the defaults load chooses do not overwrite them.
        edit(*payment);
        const QString key = payment->key();
        waitTask(payment->save());
        Json sent = m_service->requestsTo("/payments")[0].json();
        QCOMPARE(QString::fromStdString(sent["client_key"].get<std::string>()), key);
        // client_key must be the first member; it is removed so the rest can be compared byte for
        // byte.
        QCOMPARE(sent.begin().key(), std::string("client_key"));
        sent.erase("client_key");
        QCOMPARE(json::dump(sent), body);
    }

    void keys()
    {
        auto payment = draft();
        waitTask(payment->load());
        // Counts notifications, to show which edits announce themselves.
        QSignalSpy changed(payment.get(), &PaymentDraft::changed);
        QSet<QString> seen {payment->key()};
        const auto fresh = [&] {
            const bool isNew = !seen.contains(payment->key());
            seen.insert(payment->key());
            return isNew;
        };
        payment->setMethod(QStringLiteral("card"));
        QVERIFY(fresh());
        // Even a destination edit that clears every choice renews the key.
        payment->setDestination(std::nullopt, std::nullopt, std::nullopt);
        QVERIFY(fresh());
        payment->setCheque(std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        QVERIFY(fresh());
        QCOMPARE(changed.size(), 3);
        payment->setReference(QStringLiteral("x"));
        QVERIFY(fresh());
        QCOMPARE(changed.size(), 3); // the description renews the key without a notification

        // A refused save keeps the key, so sending again unchanged is recognised as a repeat.
        m_service->on("POST", "/payments",
            {CannedReply::of(422, Json {{"message", "حساب را انتخاب کنید."}}),
                CannedReply::of(
                    201, Json {{"message", "ثبت شد."}, {"payment", {{"number", "502"}}}})});
        // A refused save throws ApiException, keeps the key and clears the saving flag.
        QVERIFY_THROWS_EXCEPTION(ApiException, waitTask(payment->save()));
        QVERIFY(!fresh());
        QVERIFY(!payment->saving());
        const PaymentReceipt receipt = waitTask(payment->save());
        QCOMPARE(receipt.number, QStringLiteral("502"));
        QVERIFY(fresh()); // renewed after the success
        const auto posted = m_service->requestsTo("/payments");
        // Both posts carry the same client_key, so the service can tell the second is a repeat of
        // the first.
        QCOMPARE(posted[0].json()["client_key"], posted[1].json()["client_key"]);
        waitTask(payment->save());
        QVERIFY(fresh()); // two saves in a row use different keys
    }

    void readsTheReceipt()
    {
        auto payment = draft();
        waitTask(payment->load());
        QList<bool> saving;
        connect(
            payment.get(), &PaymentDraft::changed, this, [&] { saving.append(payment->saving()); });
        const PaymentReceipt receipt = waitTask(payment->save());
        // A save emits exactly two notifications, saving first and then done.
        QCOMPARE(saving, (QList<bool> {true, false}));
        QCOMPARE(receipt.message, QStringLiteral("ثبت شد."));
        QCOMPARE(receipt.number, QStringLiteral("501"));
        QCOMPARE(receipt.amountRial, 300000);
        // The reply has no on-account field, and the receipt reads it as 0.
        QCOMPARE(receipt.onAccountRial, 0);
        QCOMPARE(receipt.allocations.size(), size_t(1));
        QCOMPARE(receipt.allocations[0].number, QStringLiteral("1023"));
    }

    void oddMessageInASuccessStaysASuccess()
    {
        // Recorded already: a number where the text was expected still reads as a success.
        m_service->on("POST", "/payments",
            {CannedReply::of(201, Json {{"message", 7}, {"payment", {{"number", 502}}}})});
        auto payment = draft();
        waitTask(payment->load());
        const PaymentReceipt receipt = waitTask(payment->save());
        // The numeric message 7 is read as the text "7" rather than failing the save.
        QCOMPARE(receipt.message, QStringLiteral("7"));
        QCOMPARE(receipt.number, QStringLiteral("502"));
    }

    void failedOpenLoadClearsLoading()
    {
        // A server error on the open-invoice route makes load throw after setup has been read.
        m_service->on("GET", "/payments/open", {CannedReply::of(500, Json::object())});
        auto payment = draft();
        QVERIFY_THROWS_EXCEPTION(ApiException, waitTask(payment->load()));
        // The loading flag must be cleared even when load throws, and the setup read before the
        // failure is kept.
        QVERIFY(!payment->loadingOpen());
        QVERIFY(payment->setup());

        m_service->on("GET", "/payments/open",
            {CannedReply::of(200, Json {{"invoices", Json::array({Json {{"id", "77"}}})}})});
        QVERIFY_THROWS_EXCEPTION(json::FormatError, waitTask(payment->loadOpen()));
        QVERIFY(!payment->loadingOpen());
        // The failed read leaves no partial invoice list behind.
        QVERIFY(payment->openInvoices().empty());
    }
};

QTEST_GUILESS_MAIN(PaymentsTest)
#include "tst_payments.moc"
