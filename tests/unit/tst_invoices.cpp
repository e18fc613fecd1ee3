/*
 * Tests reading the service's invoice JSON into InvoicePage and InvoiceDetail, the list query
 * paths, and ReceiptData built from a detail for a reprint. summary and detail build one sale,
 * including members of odd types that readsDetail expects to be read leniently, such as a numeric
 * line name; set replaces or removes a single member inside it for the cases that must be refused
 * with json::FormatError. Tests with a FakeService register canned replies, run a request through
 * a Session, and check both the parsed result and the recorded request target. Replies are
 * registered under paths without the /api/v1 prefix, which the recorded targets show the Session
 * adding.
 */
#include "api/invoices.h"
#include "api/session.h"
#include "desktop/receipt_data.h"
#include "support/fake_service.h"
#include "support/wait_task.h"

#include <QTest>

using json::Json;

namespace {

Json summary()
{
    // number is a JSON number here; readers expect it as the text "1023".
    return Json {{"id", 77}, {"number", 1023}, {"type", "sale"}, {"type_label", "فاکتور فروش"},
        {"status", "paid"}, {"status_label", "پرداخت شده"}, {"date", "1405/09/25"},
        {"contact_id", 5}, {"contact", "علی رضایی"}, {"external_ref", nullptr},
        {"total_rial", 1150000}, {"paid_rial", 1150000}, {"remaining_rial", 0}};
}

Json detail()
{
    Json invoice = summary();
    invoice["due_date"] = nullptr;
    invoice["notes"] = "تحویل فردا";
    // The second line gives only four members, so readsDetail can check the defaults for the rest,
    // such as a returnable quantity of 0.
    invoice["lines"] = Json::array(
        {Json {{"line_id", 11}, {"returnable_qty", 1.5}, {"name", "برنج"}, {"description", nullptr},
             {"unit", "کیلو"}, {"qty", 2.5}, {"returned_qty", 1}, {"unit_price_rial", 400000},
             {"discount_rial", 0}, {"vat_rial", nullptr}, {"total_rial", 1000000}},
            Json {{"line_id", 12}, {"name", 4711}, {"qty", 1}, {"total_rial", 150000}}});
    invoice["totals"] = Json {{"subtotal_rial", 1200000}, {"discount_rial", 50000},
        {"vat_rial", nullptr}, {"shipping_rial", 0}};
    // can_void is 1 and refund_by_default is the text "true"; readsDetail expects both read as
    // false, as only JSON true counts. The handling entry has no label and one account's name is a
    // number.
    invoice["actions"] = Json {{"can_return", true}, {"can_void", 1}, {"void_refusal", nullptr},
        {"void_handling", Json::array({Json {{"key", "refund"}}})}, {"can_pdf", true},
        {"refund_accounts",
            Json::array({Json {{"id", 3}, {"name", "صندوق"}},
                Json {{"id", 4}, {"name", 9}, {"is_default", true}}})},
        {"refund_by_default", "true"}, {"walk_in", false}};
    // The second payment has only a method, so readsDetail expects no account and an amount of 0.
    invoice["payments"] = Json::array({Json {{"account", "صندوق"}, {"amount_rial", 1150000},
                                           {"date", nullptr}, {"method", "نقد"}},
        Json {{"method", "کارت"}}});
    return invoice;
}

// Replaces the member at a path of keys and list indexes ("lines", 0, "total_rial").
void set(Json &root, const std::vector<std::variant<std::string, int>> &path, Json value)
{
    // Every element but the last steps into the tree: an int indexes a list, a string a member;
    // the path must not be empty.
    Json *at = &root;
    for (size_t i = 0; i + 1 < path.size(); ++i)
        at = std::holds_alternative<int>(path[i]) ? &(*at)[size_t(std::get<int>(path[i]))]
                                                  : &(*at)[std::get<std::string>(path[i])];
    const auto &last = path.back();
    // A discarded value marks removal, honoured only for a member key; at a list index it is
    // stored like any other value.
    if (std::holds_alternative<int>(last))
        (*at)[size_t(std::get<int>(last))] = std::move(value);
    else if (value.is_discarded())
        at->erase(std::get<std::string>(last));
    else
        (*at)[std::get<std::string>(last)] = std::move(value);
}

using Path = std::vector<std::variant<std::string, int>>;

} // namespace

// Registered so data rows can carry a Path or a Json value.
Q_DECLARE_METATYPE(Path)
Q_DECLARE_METATYPE(Json)

class InvoicesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pagePath_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("path");
        // Page and type=sale are always present; q is added only for a search that is not blank.
        QTest::newRow("no search") << 1 << ""
                                   << "/invoices?page=1&type=sale";
        QTest::newRow("spaces only") << 1 << "   "
                                     << "/invoices?page=1&type=sale";
        QTest::newRow("fourth page") << 4 << ""
                                     << "/invoices?page=4&type=sale";
        QTest::newRow("Persian digits") << 1 << "۱۰۲"
                                        << "/invoices?page=1&type=sale&q=102";
        // Blanks are trimmed, digits turned Latin and the slash read as a point.
        QTest::newRow("spaces dropped, slash as point") << 2 << " ۱۴۰۵/۰۹ "
                                                        << "/invoices?page=2&type=sale&q=1405.09";
        // Letters are sent percent-encoded as UTF-8, and &, =, # and + are encoded so the search
        // cannot split or end the query.
        QTest::newRow("Persian letters as UTF-8")
            << 1 << "علی"
            << "/invoices?page=1&type=sale&q=%D8%B9%D9%84%DB%8C";
        QTest::newRow("reserved characters") << 1 << "a&b=c#d+e"
                                             << "/invoices?page=1&type=sale&q=a%26b%3Dc%23d%2Be";
    }

    void pagePath()
    {
        QFETCH(int, page);
        QFETCH(QString, search);
        QFETCH(QString, path);
        QCOMPARE(invoices::pagePath(page, search), path);
    }

    void pageOverTheWire_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("Persian digits")
            << "۱۰۲" << QByteArray("/api/v1/invoices?page=3&type=sale&q=102");
        QTest::newRow("slash") << "۱۴۰۵/۰۹/۳۰"
                               << QByteArray("/api/v1/invoices?page=3&type=sale&q=1405.09.30");
        // The blank between digits and letters is dropped, not encoded.
        QTest::newRow("Persian letters")
            << "۱۰۲ علی" << QByteArray("/api/v1/invoices?page=3&type=sale&q=102%D8%B9%D9%84%DB%8C");
    }

    void pageOverTheWire()
    {
        QFETCH(QString, search);
        QFETCH(QByteArray, target);
        FakeService service;
        Json row = summary();
        // The second row has no number, which the page reads as no number instead of refusing the
        // row.
        row.erase("number");
        service.on("GET", "/invoices",
            {CannedReply::of(200,
                Json {{"types", Json::array({Json {{"key", "sale"}}})},
                    {"data", Json::array({summary(), row})}, {"has_more", true}})});
        Session session(service.baseUrl());
        const InvoicePage page = waitTask(invoices::page(session, 3, search));
        QCOMPARE(service.requests().size(), 1);
        // The recorded target adds the /api/v1 prefix to the path registered with on.
        QCOMPARE(service.requests()[0].target, target);
        QCOMPARE(page.invoices.size(), size_t(2));
        QCOMPARE(page.invoices[0].number, std::optional<QString>("1023"));
        QCOMPARE(page.invoices[1].number, std::nullopt);
        QVERIFY(page.hasMore);
        // A type given only by key is read with the label "null".
        QCOMPARE(page.types[0], (KeyLabel {"sale", "null"}));
    }

    void readsDetail()
    {
        const InvoiceDetail read = InvoiceDetail::fromJson(detail());
        QCOMPARE(read.summary.id, 77);
        QCOMPARE(read.summary.number, std::optional<QString>("1023"));
        QCOMPARE(read.dueDate, std::nullopt);
        QCOMPARE(read.notes, std::optional<QString>("تحویل فردا"));
        QCOMPARE(read.lines.size(), size_t(2));
        QCOMPARE(read.lines[0].returnableQty, 1.5);
        QCOMPARE(read.lines[0].qty, 2.5);
        QCOMPARE(read.lines[0].returnedQty, 1.0);
        QCOMPARE(read.lines[0].unit, std::optional<QString>("کیلو"));
        QCOMPARE(read.lines[1].name, QStringLiteral("4711")); // text form
        QCOMPARE(read.lines[1].lineId, 12);
        // A line without returnable_qty reads as 0, and a null VAT in the totals reads as 0.
        QCOMPARE(read.lines[1].returnableQty, 0.0);
        QCOMPARE(read.subtotalRial, 1200000);
        QCOMPARE(read.discountRial, 50000);
        QCOMPARE(read.vatRial, 0);
        QVERIFY(read.actions.canReturn);
        QVERIFY(!read.actions.canVoid); // only the JSON value true
        // refund_by_default holds the text "true", which is not read as true.
        QVERIFY(!read.actions.refundByDefault);
        QCOMPARE(read.actions.voidHandling, (std::vector<KeyLabel> {{"refund", "null"}}));
        QCOMPARE(read.actions.refundAccounts.size(), size_t(2));
        // The numeric account name 9 is read as the text "9".
        QCOMPARE(read.actions.refundAccounts[1], (Option {4, "9", true}));
        QCOMPARE(read.payments.size(), size_t(2));
        QCOMPARE(read.payments[0].amountRial, 1150000);
        QCOMPARE(read.payments[1].account, std::nullopt);
        QCOMPARE(read.payments[1].amountRial, 0);
    }

    void readsEmptyDetail()
    {
        // Only an id and null actions: lists come back empty, numbers 0, optional texts absent and
        // every action off, with no exception.
        const InvoiceDetail read = InvoiceDetail::fromJson(Json {{"id", 9}, {"actions", nullptr}});
        QVERIFY(read.lines.empty());
        QVERIFY(read.payments.empty());
        QCOMPARE(read.summary.totalRial, 0);
        QCOMPARE(read.summary.contact, std::nullopt);
        QVERIFY(!read.actions.canPdf);
        QVERIFY(read.actions.voidHandling.empty());
    }

    void refusesUnreadableDetail_data()
    {
        QTest::addColumn<Path>("path");
        QTest::addColumn<Json>("value"); // discarded: the member is removed
        // A discarded Json is the marker set uses to remove the member.
        const Json removed = Json(Json::value_t::discarded);
        // Each row breaks one member's expected kind, a text where a number belongs or the
        // reverse, or the wrong container; the tolerant cases in readsDetail do not stretch to
        // these.
        QTest::newRow("text id") << Path {"id"} << Json("77");
        QTest::newRow("no id") << Path {"id"} << removed;
        QTest::newRow("text total_rial") << Path {"total_rial"} << Json("1150000");
        QTest::newRow("numeric date") << Path {"date"} << Json(14050925);
        QTest::newRow("numeric contact") << Path {"contact"} << Json(5);
        QTest::newRow("numeric notes") << Path {"notes"} << Json(1);
        QTest::newRow("lines an object") << Path {"lines"} << Json::object();
        QTest::newRow("a line a text") << Path {"lines", 0} << Json("x");
        QTest::newRow("line total a text") << Path {"lines", 0, "total_rial"} << Json("1");
        QTest::newRow("line discount a text") << Path {"lines", 0, "discount_rial"} << Json("0");
        QTest::newRow("line unit a number") << Path {"lines", 0, "unit"} << Json(1);
        QTest::newRow("totals a list") << Path {"totals"} << Json::array();
        QTest::newRow("vat a text") << Path {"totals", "vat_rial"} << Json("0");
        QTest::newRow("actions a text") << Path {"actions"} << Json("none");
        QTest::newRow("refusal a number") << Path {"actions", "void_refusal"} << Json(1);
        QTest::newRow("refund account id a text")
            << Path {"actions", "refund_accounts", 0, "id"} << Json("3");
        QTest::newRow("payment amount a text") << Path {"payments", 0, "amount_rial"} << Json("1");
    }

    void refusesUnreadableDetail()
    {
        QFETCH(Path, path);
        QFETCH(Json, value);
        Json invoice = detail();
        set(invoice, path, value);
        QVERIFY_THROWS_EXCEPTION(json::FormatError, InvoiceDetail::fromJson(invoice));
    }

    void refusesUnreadablePage()
    {
        Json row = summary();
        // One row with a text total fails the whole page, and so does data that is not a list.
        row["total_rial"] = "1150000";
        QVERIFY_THROWS_EXCEPTION(
            json::FormatError, InvoicePage::fromJson(Json {{"data", Json::array({row})}}));
        QVERIFY_THROWS_EXCEPTION(json::FormatError, InvoicePage::fromJson(Json {{"data", "x"}}));
    }

    void unreadableRepliesFailTheRequest_data()
    {
        QTest::addColumn<bool>("page"); // the list, or one invoice
        QTest::addColumn<QString>("key");
        QTest::addColumn<Json>("value");
        QTest::newRow("invoice with a text id") << false << "id" << Json("77");
        QTest::newRow("invoice with a text total_rial") << false << "total_rial" << Json("1150000");
        QTest::newRow("row with a text id") << true << "id" << Json("77");
        QTest::newRow("row with a text total_rial") << true << "total_rial" << Json("1150000");
    }

    void unreadableRepliesFailTheRequest()
    {
        QFETCH(bool, page);
        QFETCH(QString, key);
        QFETCH(Json, value);
        FakeService service;
        Json record = page ? summary() : detail();
        record[json::toStd(key)] = value;
        // Both routes are registered so whichever request the case makes gets the broken record.
        service.on(
            "GET", "/invoices", {CannedReply::of(200, Json {{"data", Json::array({record})}})});
        service.on("GET", "/invoices/77", {CannedReply::of(200, record)});
        Session session(service.baseUrl());
        if (page)
            QVERIFY_THROWS_EXCEPTION(json::FormatError, waitTask(invoices::page(session, 1, {})));
        else
            QVERIFY_THROWS_EXCEPTION(json::FormatError, waitTask(invoices::detail(session, 77)));
        // The unreadable reply is not retried: exactly one request was made.
        QCOMPARE(service.requests().size(), 1);
    }

    void receiptFromInvoice()
    {
        const ReceiptData data = ReceiptData::fromInvoice(
            InvoiceDetail::fromJson(detail()), QStringLiteral("مریم"), QString());
        QCOMPARE(data.shop, QString()); // an empty shop name stays empty
        QCOMPARE(data.title, QStringLiteral("فاکتور فروش"));
        QCOMPARE(data.number, std::optional<QString>("1023"));
        QCOMPARE(data.date, QStringLiteral("1405/09/25"));
        QCOMPARE(data.lines.size(), size_t(2));
        QCOMPARE(data.lines[0].name, QStringLiteral("برنج"));
        QCOMPARE(data.lines[0].qty, 2.5);
        QCOMPARE(data.lines[0].total, 1000000);
        QCOMPARE(data.lines[1].unit, std::nullopt);
        QCOMPARE(data.subtotal, 1200000);
        QCOMPARE(data.discount, 50000);
        QCOMPARE(data.vat, 0);
        // total comes from total_rial, while subtotal, discount and VAT come from the totals
        // object, with the null VAT as 0.
        QCOMPARE(data.total, 1150000);
        QCOMPARE(data.customer, std::optional<QString>("علی رضایی"));
        QCOMPARE(data.cashier, std::optional<QString>("مریم"));
        QCOMPARE(data.method, std::optional<QString>("نقد")); // the first payment's
        // No amount tendered is known for a reprint, and reprint is set.
        QCOMPARE(data.tendered, std::nullopt);
        QVERIFY(data.reprint);

        // The empty type_label still yields the same title as the full sale, and missing date,
        // number, contact and payments give empty or absent fields.
        Json bare = Json {{"id", 1}, {"type_label", ""}};
        const ReceiptData plain
            = ReceiptData::fromInvoice(InvoiceDetail::fromJson(bare), std::nullopt, "زلورا");
        QCOMPARE(plain.title, QStringLiteral("فاکتور فروش"));
        QCOMPARE(plain.date, QString());
        QCOMPARE(plain.method, std::nullopt);
        QCOMPARE(plain.number, std::nullopt);
        QCOMPARE(plain.customer, std::nullopt);
    }
};

QTEST_GUILESS_MAIN(InvoicesTest)
#include "tst_invoices.moc"
