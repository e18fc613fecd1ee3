/*
 * Tests the invoice actions of Docs and ReturnDraft against a FakeService: voiding an invoice,
 * building the JSON body of a return from typed quantities and refund choices, saving an invoice
 * PDF, and the pure checks for settling and voiding. init runs before every test function, so each
 * test gets a fresh FakeService and an ApiClient aimed at its base URL. A test registers canned
 * replies with on, calls Docs, then reads back the requests the service recorded. The return tests
 * build an InvoiceDetail from the invoice helper, apply a list of Edit values in order, and
 * compare the body the draft would send, byte for byte, without its client_key.
 */
#include "api/api_client.h"
#include "api/docs.h"
#include "platform/registry.h"
#include "support/fake_service.h"
#include "support/file_mode.h"
#include "support/test_folders.h"
#include "support/wait_task.h"

#include <QDir>
#include <QFile>
#include <QTest>

using json::Json;

namespace {

// A sale of three lines, two of them returnable.
Json invoice(const Json &actions, const std::string &type = "sale")
{
    return Json {{"id", 77}, {"number", "1023"}, {"type", type}, {"contact_id", 5},
        {"remaining_rial", 0},
        {"lines",
            Json::array({Json {{"line_id", 11}, {"returnable_qty", 2}},
                Json {{"line_id", 12}, {"returnable_qty", 0}},
                Json {{"line_id", 13}, {"returnable_qty", 1.5}}})},
        {"actions", actions}};
}

Json accounts()
{
    // Account 4 carries is_default, so the refund rows that pick no account expect account_id 4 in
    // the body.
    return Json::array({Json {{"id", 3}, {"name", "صندوق"}},
        Json {{"id", 4}, {"name", "بانک"}, {"is_default", true}}});
}

// One edit of the return screen.
struct Edit
{
    // kind chooses which other fields returnBodies reads: line and text for quantity, on for
    // refund, accountId for account; the rest keep their defaults.
    enum Kind { quantity, refund, account } kind = quantity;
    qint64 line = 0;
    QString text;
    bool on = false;
    std::optional<qint64> accountId;

    static Edit qty(qint64 line, const char *text)
    {
        Edit edit;
        edit.line = line;
        edit.text = QString::fromUtf8(text);
        return edit;
    }
    static Edit refundOn(bool on)
    {
        Edit edit;
        edit.kind = refund;
        edit.on = on;
        return edit;
    }
    static Edit through(qint64 id)
    {
        Edit edit;
        edit.kind = account;
        edit.accountId = id;
        return edit;
    }
};

} // namespace

// Without these declarations QTest::addColumn and QFETCH cannot hold Json or a list of Edit values
// in a data row.
Q_DECLARE_METATYPE(Json)
Q_DECLARE_METATYPE(QList<Edit>)

class DocsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeService> m_service;
    // Both members are replaced in init before every test function, so canned replies and recorded
    // requests never carry over from one test to the next.
    std::unique_ptr<ApiClient> m_api;

private Q_SLOTS:
    void init()
    {
        m_service = std::make_unique<FakeService>();
        m_api = std::make_unique<ApiClient>(m_service->baseUrl());
    }

    void voidBodies_data()
    {
        QTest::addColumn<std::optional<QString>>("handling");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QByteArray>("body");
        // The reason is sent trimmed of its surrounding blanks, and with no handling chosen the
        // body has no payment_handling member at all rather than a null one.
        QTest::newRow("no handling chosen") << std::optional<QString>() << "  مشتری پشیمان شد "
                                            << QByteArray(R"({"reason":"مشتری پشیمان شد"})");
        QTest::newRow("handling chosen")
            << std::optional<QString>("refund") << "اشتباه"
            << QByteArray(R"({"reason":"اشتباه","payment_handling":"refund"})");
    }

    void voidBodies()
    {
        QFETCH(std::optional<QString>, handling);
        QFETCH(QString, reason);
        QFETCH(QByteArray, body);
        m_service->on("POST", "/invoices/77/void",
            {CannedReply::of(200, Json {{"message", "فاکتور باطل شد."}})});
        // The text voidInvoice yields is the message member of the 200 reply.
        const QString message = waitTask(Docs(*m_api).voidInvoice(77, handling, reason));
        QCOMPARE(message, QStringLiteral("فاکتور باطل شد."));
        QCOMPARE(m_service->requests().size(), 1);
        // The body is compared as raw bytes, so member order and spacing in the sent JSON matter,
        // not only its content.
        QCOMPARE(m_service->requests()[0].body, body);
    }

    void returnBodies_data()
    {
        QTest::addColumn<Json>("actions");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QList<Edit>>("edits");
        QTest::addColumn<QByteArray>("body"); // without "client_key"; empty: nothing to send
        const Json plain = Json {{"refund_accounts", accounts()}};
        // A pointer to the static factory lets the rows read qty(11, "...") for quantity edits.
        const auto qty = &Edit::qty;

        // Persian digits and the Persian decimal mark become a Latin "1.5"; quantities are sent as
        // JSON strings, and refund is always present, false unless something turns it on.
        QTest::newRow("Persian digits and decimal mark")
            << plain << "sale" << QList<Edit> {qty(11, "۱٫۵")}
            << QByteArray(R"({"lines":[{"line_id":11,"qty":"1.5"}],"refund":false})");
        QTest::newRow("zero, empty and letters are left out")
            << plain << "sale"
            << QList<Edit> {qty(11, "۰"), qty(13, "abc"), qty(11, "0.0"), qty(13, "2")}
            << QByteArray(R"({"lines":[{"line_id":13,"qty":"2"}],"refund":false})");
        // An empty text, a negative and an exponent each leave the line out; with no line left,
        // body() returns nothing.
        QTest::newRow("nothing readable: nothing to send")
            << plain << "sale" << QList<Edit> {qty(11, ""), qty(13, "-1"), qty(11, "1e3")}
            << QByteArray();
        // Refund turned on without choosing an account sends the account flagged is_default, id 4.
        QTest::newRow("refund through the default account")
            << plain << "sale" << QList<Edit> {qty(11, "2"), qty(13, "1"), Edit::refundOn(true)}
            << QByteArray(R"({"lines":[{"line_id":11,"qty":"2"},{"line_id":13,"qty":"1"}],)"
                          R"("refund":true,"account_id":4})");
        QTest::newRow("refund through a chosen account")
            << plain << "sale" << QList<Edit> {qty(11, "2"), Edit::refundOn(true), Edit::through(3)}
            << QByteArray(R"({"lines":[{"line_id":11,"qty":"2"}],"refund":true,"account_id":3})");
        // refund_by_default turns refund on with no edit; with no refund_accounts at all,
        // account_id is still sent, as null.
        QTest::newRow("refund with no accounts")
            << Json {{"refund_by_default", true}} << "purchase" << QList<Edit> {qty(11, "1")}
            << QByteArray(
                   R"({"lines":[{"line_id":11,"qty":"1"}],"refund":true,"account_id":null})");
        // An explicit refundOn(false) overrides refund_by_default, and with refund off no
        // account_id member is sent.
        QTest::newRow("refund by default can be switched off")
            << Json {{"refund_by_default", true}} << "purchase"
            << QList<Edit> {qty(11, "1"), Edit::refundOn(false)}
            << QByteArray(R"({"lines":[{"line_id":11,"qty":"1"}],"refund":false})");
        // On a walk-in sale refund stays on even after refundOn(false), and the default account is
        // used.
        QTest::newRow("walk-in sale: refund on and locked")
            << Json {{"walk_in", true}, {"refund_accounts", accounts()}} << "sale"
            << QList<Edit> {qty(11, "1"), Edit::refundOn(false)}
            << QByteArray(R"({"lines":[{"line_id":11,"qty":"1"}],"refund":true,"account_id":4})");
        // A walk-in purchase keeps refund off although nothing switched it off.
        QTest::newRow("walk-in purchase: refund off")
            << Json {{"walk_in", true}} << "purchase" << QList<Edit> {qty(11, "1")}
            << QByteArray(R"({"lines":[{"line_id":11,"qty":"1"}],"refund":false})");
    }

    void returnBodies()
    {
        QFETCH(Json, actions);
        QFETCH(QString, type);
        QFETCH(QList<Edit>, edits);
        QFETCH(QByteArray, body);
        ReturnDraft draft(InvoiceDetail::fromJson(invoice(actions, json::toStd(type))));
        QCOMPARE(
            draft.lines().size(), size_t(2)); // the line with nothing returnable is not offered
        for (const Edit &edit : edits) {
            switch (edit.kind) {
            case Edit::quantity:
                draft.setQuantity(edit.line, edit.text);
                break;
            case Edit::refund:
                draft.setRefund(edit.on);
                break;
            case Edit::account:
                draft.setAccount(edit.accountId);
                break;
            }
        }
        // body() returns no value when there is nothing to send; an empty expected body in the row
        // stands for that case.
        const std::optional<Json> built = draft.body();
        if (body.isEmpty()) {
            QVERIFY(!built);
            return;
        }
        QVERIFY(built);
        // The client_key sent is the same value the draft reports through key().
        QCOMPARE(QString::fromStdString((*built)["client_key"].get<std::string>()), draft.key());
        Json sent = *built;
        // client_key must come first in the object's member order; it is then removed so the rest
        // can be compared with the row's fixed bytes.
        QCOMPARE(sent.begin().key(), std::string("client_key"));
        sent.erase("client_key");
        QCOMPARE(json::dump(sent), body);
    }

    // "1,5" was sent as 15: on a line with 15 returnable, ten times the goods and the money went
    // back. A separator that is no decimal point is refused; the three decimal points read as one.
    void returnQuantitySeparators_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent"); // empty: refused, with a message naming the line

        // The Persian decimal mark, the point and the slash all read as a decimal point, and
        // surrounding blanks are trimmed; a comma, an Arabic comma, a blank between digits and the
        // group mark are each refused.
        QTest::newRow("Persian decimal mark") << QStringLiteral("۱٫۵") << QStringLiteral("1.5");
        QTest::newRow("point") << QStringLiteral("1.5") << QStringLiteral("1.5");
        QTest::newRow("slash, as Persian keyboards type the point")
            << QStringLiteral("۱/۵") << QStringLiteral("1.5");
        QTest::newRow("blanks around") << QStringLiteral(" 15 ") << QStringLiteral("15");
        QTest::newRow("comma") << QStringLiteral("1,5") << QString();
        QTest::newRow("Arabic comma") << QStringLiteral("۱،۵") << QString();
        QTest::newRow("space between digits") << QStringLiteral("1 5") << QString();
        QTest::newRow("group mark") << QStringLiteral("۱٬۵") << QString();
    }

    void returnQuantitySeparators()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        Json detail = invoice(Json {{"refund_accounts", accounts()}});
        detail["lines"][0]["returnable_qty"] = 20;
        detail["lines"][0]["name"] = "چای";
        ReturnDraft draft(InvoiceDetail::fromJson(detail));
        draft.setQuantity(11, typed);
        if (sent.isEmpty()) {
            // refusal() holds a message only when the typed quantity was refused, and a refused
            // quantity leaves nothing to send.
            QVERIFY(draft.refusal());
            QVERIFY2(
                draft.refusal()->contains(QStringLiteral("«چای»")), qPrintable(*draft.refusal()));
            QVERIFY(!draft.body());
            return;
        }
        QVERIFY(!draft.refusal());
        QVERIFY(draft.body());
        // The accepted quantity is sent as a string with a Latin point.
        QCOMPARE(
            QString::fromStdString((*draft.body())["lines"][0]["qty"].get<std::string>()), sent);
    }

    // What the return screen shows as the money going back: each line's share of its total.
    void returnAmount()
    {
        Json detail = invoice(Json::object());
        detail["lines"][0].update(Json {{"qty", 3}, {"total_rial", 1000}});
        detail["lines"][2].update(Json {{"qty", 1.5}, {"total_rial", 330}});
        ReturnDraft draft(InvoiceDetail::fromJson(detail));
        // Before any quantity is typed nothing goes back.
        QCOMPARE(draft.amountRial(), qint64(0));
        draft.setQuantity(11, QStringLiteral("۱"));
        QCOMPARE(draft.amountRial(), qint64(333));
        draft.setQuantity(13, QStringLiteral("0.5"));
        QCOMPARE(draft.amountRial(), qint64(333 + 110));
        draft.setQuantity(11, QStringLiteral("1,5")); // refused: nothing of that line
        QCOMPARE(draft.amountRial(), qint64(110));
    }

    void returnKeyRenewsOnEveryEdit()
    {
        ReturnDraft draft(InvoiceDetail::fromJson(invoice(Json {{"refund_accounts", accounts()}})));
        QSet<QString> keys {draft.key()};
        // renewed reports whether the draft's current key has not been seen before, then records
        // it, so each call checks one step.
        const auto renewed = [&] {
            const bool fresh = !keys.contains(draft.key());
            keys.insert(draft.key());
            return fresh;
        };
        draft.setQuantity(11, QStringLiteral("1"));
        QVERIFY(renewed());
        // Changing a line that already had a quantity still renews the key.
        draft.setQuantity(11, QStringLiteral("12"));
        QVERIFY(renewed());
        draft.setRefund(true);
        QVERIFY(renewed());
        draft.setAccount(3);
        QVERIFY(renewed());
        // Without an edit a resend carries the same key.
        QCOMPARE(draft.body()->at("client_key"), draft.body()->at("client_key"));
        // Reading body() twice made no new key.
        QVERIFY(!renewed());
        // The key is a lowercase version 4 UUID without braces: the third group starts with 4 and
        // the fourth with 8, 9, a or b.
        QVERIFY(QRegularExpression(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                    .match(draft.key())
                    .hasMatch());
    }

    void oddMessageInASuccessStaysASuccess_data()
    {
        // The work is recorded by now: an unusual message must not turn it into a failure.
        QTest::addColumn<Json>("message");
        QTest::addColumn<QString>("shown");
        // A number is shown as its digits, an object as its compact JSON text, and null as an
        // empty text.
        QTest::newRow("number") << Json(12) << QStringLiteral("12");
        QTest::newRow("object") << Json {{"fa", "ok"}} << QStringLiteral(R"({"fa":"ok"})");
        QTest::newRow("null") << Json(nullptr) << QString();
    }

    void oddMessageInASuccessStaysASuccess()
    {
        QFETCH(Json, message);
        QFETCH(QString, shown);
        m_service->on("POST", "/invoices/77/void", {CannedReply::of(200, {{"message", message}})});
        Docs docs(*m_api);
        // The odd message is returned as text; voidInvoice does not throw.
        QCOMPARE(waitTask(docs.voidInvoice(77, std::nullopt, QStringLiteral("x"))), shown);
    }

    void refusalsAreMessagesNotSignOuts()
    {
        // A 401 reply is what the test name calls a refusal, not a sign-out.
        m_service->on("POST", "/invoices/77/void",
            {CannedReply::of(401, Json {{"message", "دوباره وارد شوید."}})});
        // voidInvoice must throw an ApiException carrying the reply's status and message; QFAIL is
        // reached only if nothing was thrown.
        try {
            waitTask(Docs(*m_api).voidInvoice(77, std::nullopt, QStringLiteral("x")));
            QFAIL("no refusal");
        } catch (const ApiException &error) {
            QCOMPARE(error.status, 401);
            QCOMPARE(error.message, QStringLiteral("دوباره وارد شوید."));
        }
    }

    void invoicePdfWritesTheFile()
    {
        // Docs finds its folders through the platform registry, so TestFolders is provided here
        // and removed at the end to keep it out of later tests.
        auto folders = std::make_shared<TestFolders>();
        platform::provide<Folders>(folders);
        // What another user of the computer may leave at the name in the shared folder: a
        // file, and a link to one of ours.
        const QString shared = QDir(folders->temporary()).filePath(QStringLiteral("sale-1023.pdf"));
        // The file outside the temporary folder holds 5000 bytes, so any write through the link
        // would show as changed content.
        const QString victim = QDir(folders->appSupport()).filePath(QStringLiteral("victim"));
        {
            QFile old(victim);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(5000, 'x'));
        }
        // QFile::link makes a symbolic link, so the name Docs would use in the temporary folder
        // already points at that file.
        QVERIFY(QFile::link(victim, shared));
        m_service->on("GET", "/invoices/77/pdf",
            {CannedReply {200, "%PDF-1.7 bytes", "application/pdf", 0, false, false, {}}});
        // The second argument becomes the file name, with .pdf added.
        const QString path = waitTask(Docs(*m_api).invoicePdf(77, QStringLiteral("sale-1023")));
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("sale-1023.pdf"));
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("%PDF-1.7 bytes"));
        // The written file is readable and writable by its owner only.
        QCOMPARE(fileMode(path), 0600);
        // In a folder of the user's own inside the temporary one; the link led nowhere.
        const QFileInfo folder(QFileInfo(path).absolutePath());
        // The file's folder sits directly inside the temporary folder and is open to its owner
        // only, which is why the link at the shared name was never followed.
        QCOMPARE(folder.absolutePath(), QFileInfo(folders->temporary()).absoluteFilePath());
        QCOMPARE(fileMode(folder.absoluteFilePath()), 0700);
        QFile untouched(victim);
        QVERIFY(untouched.open(QIODevice::ReadOnly));
        QCOMPARE(untouched.readAll(), QByteArray(5000, 'x'));

        // Written again, the longer old file is truncated, not patched.
        m_service->on("GET", "/invoices/78/pdf",
            {CannedReply {200, "%PDF", "application/pdf", 0, false, false, {}}});
        // The same name gives the same path, and the shorter content replaces the 14 bytes written
        // before.
        QCOMPARE(waitTask(Docs(*m_api).invoicePdf(78, QStringLiteral("sale-1023"))), path);
        written.close();
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("%PDF"));

        // A number from the service cannot lead the file out of the folder.
        const QString odd = waitTask(Docs(*m_api).invoicePdf(77, QStringLiteral("sale-../../x/1")));
        QCOMPARE(QFileInfo(odd).absolutePath(), folder.absoluteFilePath());
        // Each slash becomes a dash, so the dots stay as part of one file name and the file lands
        // in the same folder.
        QCOMPARE(QFileInfo(odd).fileName(), QStringLiteral("sale-..-..-x-1.pdf"));
        platform::provide<Folders>(std::shared_ptr<Folders>());
    }

    void settleable_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<qint64>("remaining");
        QTest::addColumn<bool>("contact");
        QTest::addColumn<bool>("permitted");
        QTest::addColumn<QString>("direction"); // empty: none
        // Sales and purchase returns expect money to come in, purchases and sale returns expect it
        // to go out; any other type, a remaining of zero or less, no contact or no permission
        // gives no direction.
        QTest::newRow("sale") << "sale" << qint64(1) << true << true << "receive";
        QTest::newRow("purchase return")
            << "purchase_return" << qint64(500) << true << true << "receive";
        QTest::newRow("purchase") << "purchase" << qint64(500) << true << true << "pay";
        QTest::newRow("sale return") << "sale_return" << qint64(500) << true << true << "pay";
        QTest::newRow("other type") << "proforma" << qint64(500) << true << true << "";
        QTest::newRow("fully paid") << "sale" << qint64(0) << true << true << "";
        QTest::newRow("overpaid") << "sale" << qint64(-10) << true << true << "";
        QTest::newRow("walk-in") << "sale" << qint64(500) << false << true << "";
        QTest::newRow("no permission") << "sale" << qint64(500) << true << false << "";
    }

    void settleable()
    {
        QFETCH(QString, type);
        QFETCH(qint64, remaining);
        QFETCH(bool, contact);
        QFETCH(bool, permitted);
        QFETCH(QString, direction);
        InvoiceSummary summary;
        summary.type = type;
        summary.remainingRial = remaining;
        // contactId is left unset to stand for a walk-in invoice.
        if (contact)
            summary.contactId = 5;
        const std::optional<SettleDirection> found = Docs::_settleable(summary, permitted);
        QCOMPARE(found ? directionKey(*found) : QString(), direction);
        if (found)
            QCOMPARE(Docs::directionOf(type), found);
    }

    void voidChecks_data()
    {
        QTest::addColumn<bool>("offered"); // the service offers ways to handle the money
        QTest::addColumn<std::optional<QString>>("handling");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("check");
        const auto ready = int(Docs::VoidCheck::ready);
        const auto noReason = int(Docs::VoidCheck::noReason);
        const auto noHandling = int(Docs::VoidCheck::noHandling);
        const std::optional<QString> none;
        QTest::newRow("reason, nothing to handle") << false << none << "اشتباه" << ready;
        // Blanks and tabs alone count as no reason.
        QTest::newRow("spaces only") << false << none << " \t " << noReason;
        // With both reason and handling missing, the missing reason is reported first.
        QTest::newRow("no reason before no handling") << true << none << "" << noReason;
        QTest::newRow("handling not chosen") << true << none << "اشتباه" << noHandling;
        QTest::newRow("handling chosen")
            << true << std::optional<QString>("refund") << "اشتباه" << ready;
    }

    void voidChecks()
    {
        QFETCH(bool, offered);
        QFETCH(std::optional<QString>, handling);
        QFETCH(QString, reason);
        QFETCH(int, check);
        // An empty list of ways means the money needs no handling, so no choice is required.
        std::vector<KeyLabel> ways;
        if (offered)
            ways = {{QStringLiteral("refund"), QStringLiteral("پس داده شد")}};
        QCOMPARE(int(Docs::checkVoid(ways, handling, reason)), check);
    }
};

// A GUI-less main runs the tests, and the moc file is included because the Q_OBJECT class is
// declared in this source file.
QTEST_GUILESS_MAIN(DocsTest)
#include "tst_docs.moc"
