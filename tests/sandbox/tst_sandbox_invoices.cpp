// Invoices, returns, voids and payments against the real sandbox.
#include "sandbox_client.h"

// Registers json with the meta-type system so it can serve as a QTest data column in
// returnsOfALineAddUpToWhatItCharged_data.
Q_DECLARE_METATYPE(json)

class SandboxInvoices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void listPagesAndSearch();
    void detailOfAFreshSale();
    void partialReturnThenBeyondReturnable();
    void returnToAWalkInNeedsARefund();
    void voidRules();
    void voidReleasesWhatWasPaid_data();
    void voidReleasesWhatWasPaid();
    void returnsOfALineAddUpToWhatItCharged_data();
    void returnsOfALineAddUpToWhatItCharged();
    void pdfIsAnA4Document();
    void paymentBeyondTheRemainderStaysOnAccount();
    void paymentRefusals_data();
    void paymentRefusals();

private:
    // Posts a one-line cash sale from warehouse 1, paid into account 1, tied to a contact only
    // when one is given. It returns the invoice summary on 200 and a null json otherwise, so
    // callers can test the result with is_null.
    json sale(const std::string &key, std::int64_t variantId, double qty,
        std::optional<std::int64_t> contact = std::nullopt) const;
    json openSaleInvoice() const; // a seeded credit sale that still owes money

    SandboxRunner m_sandbox;
    Caller m_owner;
};

void SandboxInvoices::initTestCase()
{
    START_SANDBOX(m_sandbox);
}

void SandboxInvoices::init()
{
    QVERIFY(m_sandbox.reset());
    // Reset and sign-in run before every test function and data row, so client keys and voids
    // never carry over between them.
    m_owner = {&m_sandbox, m_sandbox.signIn("owner@zelvora.test")};
}

json SandboxInvoices::sale(const std::string &key, std::int64_t variantId, double qty,
    std::optional<std::int64_t> contact) const
{
    json body = {{"warehouse_id", 1}, {"lines", {{{"variant_id", variantId}, {"qty", qty}}}},
        {"client_key", key}, {"method", "cash"}, {"account_id", 1}};
    if (contact)
        body["contact_id"] = *contact;
    const Answer answer = m_owner.post("/pos/sales", body);
    return answer.status == 200 ? answer.body["invoice"] : json();
}

// Scans only the first page of sale invoices and returns the first row that still owes money and
// has a numeric contact_id, or null when no row on that page qualifies.
json SandboxInvoices::openSaleInvoice() const
{
    const Answer page = m_owner.get("/invoices?page=1&type=sale");
    for (const auto &row : page.body["data"])
        if (row["remaining_rial"].get<std::int64_t>() > 0 && row["contact_id"].is_number())
            return row;
    return nullptr;
}

void SandboxInvoices::listPagesAndSearch()
{
    std::vector<std::int64_t> ids;
    // Pages are requested until has_more is not true, and every page that says more follows must
    // be full at 20 rows.
    for (int page = 1;; ++page) {
        const Answer answer = m_owner.get(QStringLiteral("/invoices?page=%1&type=sale").arg(page));
        QCOMPARE(answer.status, 200);
        QVERIFY(answer.body["data"].size() <= 20);
        for (const auto &row : answer.body["data"]) {
            JCOMPARE(row["type"], json("sale"));
            ids.push_back(row["id"].get<std::int64_t>());
        }
        if (answer.body["has_more"] != json(true))
            break;
        QCOMPARE(answer.body["data"].size(), size_t(20));
    }
    // 27 sale invoices are expected, read here as a page of 20 and a page of 7.
    QCOMPARE(ids.size(), size_t(27));
    // Sorted when read backwards means the ids never rise going forward, so the newest comes
    // first.
    QVERIFY(std::is_sorted(ids.rbegin(), ids.rend())); // newest first

    const json fresh = sale("list-sale", 3, 1);
    QVERIFY(!fresh.is_null());
    // A sale made now must head page 1.
    JCOMPARE(m_owner.get("/invoices?page=1&type=sale").body["data"].at(0)["id"], fresh["id"]);

    const Answer byNumber
        = m_owner.get("/invoices?page=1&type=sale&q=" + qs(fresh["number"].get<std::string>()));
    QCOMPARE(byNumber.body["data"].size(), size_t(1));
    JCOMPARE(byNumber.body["data"].at(0)["id"], fresh["id"]);

    const json owed = openSaleInvoice();
    QVERIFY(!owed.is_null());
    // Searching by the customer of an owing invoice returns only that customer's rows.
    const Answer byCustomer = m_owner.get("/invoices?page=1&type=sale&q=" + qs(owed["contact"]));
    QVERIFY(!byCustomer.body["data"].empty());
    for (const auto &row : byCustomer.body["data"])
        JCOMPARE(row["contact"], owed["contact"]);

    const Caller viewer {&m_sandbox, m_sandbox.signIn("viewer@zelvora.test")};
    // A viewer sign-in is refused the list with 403.
    QCOMPARE(viewer.get("/invoices?page=1&type=sale").status, 403);
}

void SandboxInvoices::detailOfAFreshSale()
{
    const json summary = sale("detail-sale", 7, 2.5);
    const Answer answer
        = m_owner.get(QStringLiteral("/invoices/%1").arg(summary["id"].get<std::int64_t>()));
    QCOMPARE(answer.status, 200);
    const json &d = answer.body;
    JCOMPARE(d["number"], summary["number"]);
    JCOMPARE(d["total_rial"], summary["total_rial"]);
    QCOMPARE(d["lines"].size(), size_t(1));
    // A fractional quantity of 2.5 comes back as is, all of it still returnable.
    JCOMPARE(d["lines"][0]["qty"], json(2.5));
    JCOMPARE(d["lines"][0]["returnable_qty"], json(2.5));
    JCOMPARE(d["lines"][0]["returned_qty"], json(0));
    const json &t = d["totals"];
    // The invoice total must equal subtotal minus discount plus VAT plus shipping.
    JCOMPARE(json(t["subtotal_rial"].get<std::int64_t>() - t["discount_rial"].get<std::int64_t>()
                 + t["vat_rial"].get<std::int64_t>() + t["shipping_rial"].get<std::int64_t>()),
        d["total_rial"]);
    const json &a = d["actions"];
    JCOMPARE(a["can_return"], json(true));
    JCOMPARE(a["can_void"], json(true));
    QVERIFY(a["void_refusal"].is_null());
    // No contact was passed, so the sale is walk-in. Paid in cash with no account to keep the
    // money on, it offers one void handling, where a sale with a contact offers two (see
    // voidRules).
    JCOMPARE(a["walk_in"], json(true));
    JCOMPARE(a["can_pdf"], json(true));
    QCOMPARE(a["void_handling"].size(), size_t(1)); // money came in, no account to keep it on
    QVERIFY(!a["refund_accounts"].empty());
    QCOMPARE(d["payments"].size(), size_t(1));
    // The cash sale records one payment of the whole total.
    JCOMPARE(d["payments"][0]["amount_rial"], d["total_rial"]);
    QVERIFY(hasPersian(d["payments"][0]["method"].get<std::string>()));
    QCOMPARE(m_owner.get("/invoices/987654").status, 404);
}

void SandboxInvoices::partialReturnThenBeyondReturnable()
{
    const std::int64_t customer = 2;
    // Customer 2 buys 3 of good 5, whose code ZL-00005 is used to look up its stock.
    const json summary = sale("return-sale", 5, 3, customer);
    const QString path = QStringLiteral("/invoices/%1").arg(summary["id"].get<std::int64_t>());
    const json detail = m_owner.get(path).body;
    const auto lineId = detail["lines"][0]["line_id"].get<std::int64_t>();
    const auto stockBefore
        = m_owner.get("/pos/find?warehouse_id=1&q=ZL-00005").body["data"][0]["stock"];

    // The quantity is sent as a string here and as a number elsewhere; refund true pays the money
    // back from account 1.
    const json first = {{"client_key", "return-1"},
        {"lines", {{{"line_id", lineId}, {"qty", "1"}}}}, {"refund", true}, {"account_id", 1}};
    const Answer returned = m_owner.post(path + "/return", first);
    QCOMPARE(returned.status, 200);
    JCOMPARE(returned.body["invoice"]["type"], json("sale_return"));
    JCOMPARE(returned.body["invoice"]["status"], json("paid"));
    QVERIFY(hasPersian(returned.body["message"].get<std::string>()));
    // The same key again is the same return, not a second one.
    JCOMPARE(m_owner.post(path + "/return", first).body, returned.body);

    const json after = m_owner.get(path).body;
    JCOMPARE(after["lines"][0]["returned_qty"], json(1));
    JCOMPARE(after["lines"][0]["returnable_qty"], json(2));
    // Once part of the sale has come back, a void is refused with a reason.
    QVERIFY(after["actions"]["void_refusal"].is_string());
    // Stock rises by the one unit returned.
    JCOMPARE(m_owner.get("/pos/find?warehouse_id=1&q=ZL-00005").body["data"][0]["stock"],
        json(stockBefore.get<double>() + 1));

    // Only 2 of the 3 remain returnable, so 2.5 is refused on lines and returned_qty stays at 1.
    const Answer beyond = m_owner.post(path + "/return",
        {{"client_key", "return-2"}, {"lines", {{{"line_id", lineId}, {"qty", 2.5}}}},
            {"refund", false}});
    QCOMPARE(beyond.status, 422);
    QVERIFY(hasPersian(firstError(beyond.body, "lines")));
    JCOMPARE(m_owner.get(path).body["lines"][0]["returned_qty"], json(1));

    // What is left can still go back, on the customer's account this time.
    const Answer rest = m_owner.post(path + "/return",
        {{"client_key", "return-3"}, {"lines", {{{"line_id", lineId}, {"qty", "2"}}}},
            {"refund", false}});
    QCOMPARE(rest.status, 200);
    // Without a refund the return is left unpaid, to settle on the customer's account, and with
    // all 3 back nothing more can be returned.
    JCOMPARE(rest.body["invoice"]["status"], json("unpaid"));
    JCOMPARE(m_owner.get(path).body["actions"]["can_return"], json(false));
}

void SandboxInvoices::returnToAWalkInNeedsARefund()
{
    const json summary = sale("walk-in-sale", 5, 1);
    const QString path = QStringLiteral("/invoices/%1").arg(summary["id"].get<std::int64_t>());
    const auto lineId = m_owner.get(path).body["lines"][0]["line_id"];
    // A walk-in sale has no account to keep credit on, so a return without a refund is refused.
    // With a refund it passes even with a null account_id, and a return with no lines is refused.
    const Answer kept = m_owner.post(path + "/return",
        {{"client_key", "walk-in-1"}, {"lines", {{{"line_id", lineId}, {"qty", "1"}}}},
            {"refund", false}});
    QCOMPARE(kept.status, 422);
    const Answer refunded = m_owner.post(path + "/return",
        {{"client_key", "walk-in-2"}, {"lines", {{{"line_id", lineId}, {"qty", "1"}}}},
            {"refund", true}, {"account_id", nullptr}});
    QCOMPARE(refunded.status, 200);
    QCOMPARE(m_owner.post(path + "/return", {{"client_key", "walk-in-3"}, {"lines", json::array()}})
                 .status,
        422);
}

void SandboxInvoices::voidRules()
{
    // Customer 3 buys 2 of good 9; because there is a contact, the void offers two handlings.
    const json summary = sale("void-sale", 9, 2, 3);
    const QString path = QStringLiteral("/invoices/%1").arg(summary["id"].get<std::int64_t>());
    const json detail = m_owner.get(path).body;
    QCOMPARE(detail["actions"]["void_handling"].size(), size_t(2));

    // A reason made only of spaces counts as no reason.
    const Answer noReason = m_owner.post(path + "/void", {{"reason", "   "}});
    QCOMPARE(noReason.status, 422);
    QVERIFY(hasPersian(firstError(noReason.body, "reason")));
    const Answer noHandling = m_owner.post(path + "/void", {{"reason", "اشتباه ثبت شد"}});
    QCOMPARE(noHandling.status, 422);
    // A paid sale also needs payment_handling; the message for that field is only checked to be
    // non-empty.
    QVERIFY(!firstError(noHandling.body, "payment_handling").empty());

    const Answer voided = m_owner.post(
        path + "/void", {{"reason", "اشتباه ثبت شد"}, {"payment_handling", "keep_on_account"}});
    QCOMPARE(voided.status, 200);
    QVERIFY(hasPersian(voided.body["message"].get<std::string>()));
    const json after = m_owner.get(path).body;
    JCOMPARE(after["status"], json("void"));
    JCOMPARE(after["actions"]["can_void"], json(false));
    JCOMPARE(after["actions"]["can_return"], json(false));
    // Voiding an invoice that is already void is a 409 conflict, even though payment_handling is
    // missing here.
    QCOMPARE(m_owner.post(path + "/void", {{"reason", "دوباره"}}).status, 409);

    // An unpaid invoice needs only the reason.
    const json owed = openSaleInvoice();
    const QString owedPath = QStringLiteral("/invoices/%1").arg(owed["id"].get<std::int64_t>());
    // Only an invoice with nothing paid is voided on a reason alone; otherwise this step checks
    // nothing.
    if (owed["paid_rial"] == json(0))
        QCOMPARE(m_owner.post(owedPath + "/void", {{"reason", "مشتری پشیمان شد"}}).status, 200);
}

void SandboxInvoices::voidReleasesWhatWasPaid_data()
{
    // handling is sent as payment_handling; refunds is how many more pay-direction payments the
    // books should hold after the void.
    QTest::addColumn<QString>("handling");
    QTest::addColumn<int>("refunds"); // payments made back to the customer
    QTest::newRow("kept on account") << QStringLiteral("keep_on_account") << 0;
    QTest::newRow("refunded") << QStringLiteral("refund") << 1;
}

// A void invoice holds no money: the receipt leaves it, on account or paid back the way it came.
void SandboxInvoices::voidReleasesWhatWasPaid()
{
    QFETCH(QString, handling);
    QFETCH(int, refunds);
    const json summary = sale("void-" + handling.toStdString(), 9, 2, 3);
    const std::int64_t total = summary["total_rial"].get<std::int64_t>();
    const QString path = QStringLiteral("/invoices/%1").arg(summary["id"].get<std::int64_t>());
    // Reads the whole books through the control endpoint and keeps only the outgoing payments,
    // direction pay.
    const auto paidOut = [this] {
        std::vector<json> out;
        const json books = parseBody(m_sandbox.control("GET", QStringLiteral("/books")).body);
        for (const json &payment : books["payments"])
            if (payment["direction"] == "pay")
                out.push_back(payment);
        return out;
    };
    // Counting before the void lets the check below ignore pay entries that already existed.
    const size_t before = paidOut().size();

    QCOMPARE(m_owner
                 .post(path + "/void",
                     {{"reason", "اشتباه ثبت شد"}, {"payment_handling", handling.toStdString()}})
                 .status,
        200);
    const json after = m_owner.get(path).body;
    // With either handling, the void invoice ends with nothing paid and no payments listed.
    JCOMPARE(after["paid_rial"], json(0));
    JCOMPARE(after["payments"], json::array());
    const std::vector<json> out = paidOut();
    QCOMPARE(out.size(), before + size_t(refunds));
    if (refunds) {
        // A refund pays back the full total, in cash like the sale.
        JCOMPARE(out.back()["amount_rial"], json(total));
        JCOMPARE(out.back()["method"], json("cash"));
    }
}

void SandboxInvoices::returnsOfALineAddUpToWhatItCharged_data()
{
    QTest::addColumn<json>("discount"); // the sale's discount member
    QTest::addColumn<std::vector<double>>("returns"); // one return after another
    // In each row the returns add up to the 3 sold: 1+1+1, 0.5+1.5+1 and 1+2.
    QTest::newRow("100 rials off 3, one by one")
        << json {{"discount_rial", 100}} << std::vector<double> {1, 1, 1};
    QTest::newRow("10 % off 3, unevenly")
        << json {{"discount_percent", 10}} << std::vector<double> {0.5, 1.5, 1};
    QTest::newRow("7 rials off 3, one then two")
        << json {{"discount_rial", 7}} << std::vector<double> {1, 2};
}

// Rounding each return on its own refunded two rials more than a three-unit line with a 100-rial
// discount charged; spread by what has come back in all, the whole line refunds what it took.
void SandboxInvoices::returnsOfALineAddUpToWhatItCharged()
{
    QFETCH(json, discount);
    QFETCH(std::vector<double>, returns);
    json body = {{"warehouse_id", 1}, {"lines", {{{"variant_id", 11}, {"qty", 3}}}},
        {"client_key", "spread " + discount.dump()}, {"method", "cash"}, {"account_id", 1}};
    // update merges the row's discount member into the sale body, so each row sends either
    // discount_rial or discount_percent.
    body.update(discount);
    const Answer sold = m_owner.post("/pos/sales", body);
    QCOMPARE(sold.status, 200);
    const std::int64_t charged = sold.body["invoice"]["total_rial"].get<std::int64_t>();
    const QString path
        = QStringLiteral("/invoices/%1").arg(sold.body["invoice"]["id"].get<std::int64_t>());
    const json lineId = m_owner.get(path).body["lines"][0]["line_id"];

    std::int64_t refunded = 0;
    for (size_t i = 0; i < returns.size(); ++i) {
        // Each return key carries its index and the discount, so no return repeats an earlier key
        // and gets a stored answer back.
        const Answer back = m_owner.post(path + "/return",
            {{"client_key", "back " + std::to_string(i) + discount.dump()}, {"refund", true},
                {"lines", {{{"line_id", lineId}, {"qty", returns[i]}}}}});
        QCOMPARE(back.status, 200);
        // The return invoice's total is what that return refunds. The running sum must never pass
        // what the sale charged, and after the last return it must equal it.
        refunded += back.body["invoice"]["total_rial"].get<std::int64_t>();
        QVERIFY2(refunded <= charged, qPrintable(QString::number(refunded)));
    }
    QCOMPARE(refunded, charged);
}

void SandboxInvoices::pdfIsAnA4Document()
{
    const json summary = sale("pdf-sale", 12, 4);
    // Accept lists PDF first, and the reply must be a PDF rather than the JSON alternative.
    const auto reply = m_sandbox.send("GET",
        QStringLiteral("/invoices/%1/pdf").arg(summary["id"].get<std::int64_t>()), {},
        m_owner.token, {{"Accept", "application/pdf, application/json"}});
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.header("Content-Type"), QByteArray("application/pdf"));
    QVERIFY(reply.body.startsWith("%PDF-"));
    // A MediaBox of 595 by 842 points is A4 size; the 842 is only checked to appear somewhere in
    // the body.
    QVERIFY(reply.body.contains("/MediaBox [0 0 595"));
    QVERIFY(reply.body.contains("842"));
    QVERIFY(reply.body.contains("/FontFile2")); // the Persian glyphs travel with the file

    const auto missing = m_sandbox.send("GET", "/invoices/987654/pdf", {}, m_owner.token);
    QCOMPARE(missing.status, 404);
    // A missing invoice answers 404 with a JSON body whose message is Persian.
    QVERIFY(hasPersian(parseBody(missing.body)["message"].get<std::string>()));
}

void SandboxInvoices::paymentBeyondTheRemainderStaysOnAccount()
{
    const json owed = openSaleInvoice();
    QVERIFY(!owed.is_null());
    const auto contact = owed["contact_id"].get<std::int64_t>();
    const auto remaining = owed["remaining_rial"].get<std::int64_t>();

    const Answer open = m_owner.get(
        QStringLiteral("/payments/open?direction=receive&contact_id=%1").arg(contact));
    QCOMPARE(open.status, 200);
    // due_rial must equal the sum of remaining_rial over the listed invoices, and the owing
    // invoice must be among them.
    std::int64_t due = 0;
    bool listed = false;
    for (const auto &inv : open.body["invoices"]) {
        due += inv["remaining_rial"].get<std::int64_t>();
        listed = listed || inv["id"] == owed["id"];
    }
    QVERIFY(listed);
    JCOMPARE(open.body["due_rial"], json(due));

    // Paying 150000 above the remainder while allocating exactly the remainder leaves the surplus
    // on account. For example, with 400000 remaining, 550000 is paid, 400000 is allocated and
    // 150000 is kept on account.
    const json body = {{"client_key", "pay-1"}, {"direction", "receive"}, {"contact_id", contact},
        {"amount_rial", remaining + 150000}, {"method", "cash"}, {"account_id", 1},
        {"mode", "invoices"},
        {"allocations", {{{"invoice_id", owed["id"]}, {"amount_rial", remaining}}}}};
    const Answer paid = m_owner.post("/payments", body);
    QCOMPARE(paid.status, 200);
    JCOMPARE(paid.body["payment"]["amount_rial"], json(remaining + 150000));
    JCOMPARE(paid.body["payment"]["on_account_rial"], json(150000));
    QCOMPARE(paid.body["payment"]["allocations"].size(), size_t(1));
    JCOMPARE(paid.body["payment"]["allocations"][0]["amount_rial"], json(remaining));
    JCOMPARE(paid.body["payment"]["allocations"][0]["number"], owed["number"]);
    QVERIFY(hasPersian(paid.body["message"].get<std::string>()));

    // Repeating the key repeats the answer and records nothing more.
    JCOMPARE(m_owner.post("/payments", body).body, paid.body);
    const json after
        = m_owner.get(QStringLiteral("/invoices/%1").arg(owed["id"].get<std::int64_t>())).body;
    JCOMPARE(after["remaining_rial"], json(0));
    JCOMPARE(after["status"], json("paid"));
    // Afterwards the invoice is paid, and the contact's due falls by exactly the amount allocated.
    JCOMPARE(
        m_owner.get(QStringLiteral("/payments/open?direction=receive&contact_id=%1").arg(contact))
            .body["due_rial"],
        json(due - remaining));
}

void SandboxInvoices::paymentRefusals_data()
{
    QTest::addColumn<QByteArray>("change"); // members laid over a valid cheque receipt
    QTest::addColumn<QString>("field"); // empty: accepted

    // Each row lays one change over a valid cheque receipt with no allocations. The base sayadi
    // has 16 digits, so 15 digits or letters fail.
    QTest::newRow("valid cheque") << QByteArray("{}") << "";
    QTest::newRow("sayadi of 15 digits")
        << QByteArray(R"({"cheque_sayadi":"123456789012345"})") << "cheque_sayadi";
    QTest::newRow("sayadi with letters")
        << QByteArray(R"({"cheque_sayadi":"12345678901234ab"})") << "cheque_sayadi";
    QTest::newRow("no due date") << QByteArray(R"({"cheque_due_date":null})") << "cheque_due_date";
    QTest::newRow("zero amount") << QByteArray(R"({"amount_rial":0})") << "amount_rial";
    QTest::newRow("unknown method") << QByteArray(R"({"method":"gold"})") << "method";
    // Switching to cash without adding account_id must fail on account_id.
    QTest::newRow("cash without a box") << QByteArray(R"({"method":"cash"})") << "account_id";
    // The invoice_id -1 is never sent: paymentRefusals swaps in the owing invoice and keeps only
    // the amount.
    QTest::newRow("allocation above the remainder")
        << QByteArray(R"({"allocations":[{"invoice_id":-1,"amount_rial":999999999999}]})")
        << "allocations";
    QTest::newRow("no key") << QByteArray(R"({"client_key":null})") << "client_key";
}

void SandboxInvoices::paymentRefusals()
{
    QFETCH(QByteArray, change);
    QFETCH(QString, field);
    const json owed = openSaleInvoice();
    // Keying by the data tag gives every row its own client key.
    json body = {{"client_key", "cheque-" + QString(QTest::currentDataTag()).toStdString()},
        {"direction", "receive"}, {"contact_id", owed["contact_id"]}, {"amount_rial", 100000},
        {"method", "cheque"}, {"cheque_due_date", "1405.09.30"},
        {"cheque_sayadi", "1234567890123456"}, {"cheque_bank", "ملت"}, {"mode", "invoices"},
        {"allocations", json::array()}};
    const json changes = parseBody(change);
    for (const auto &[name, value] : changes.items()) {
        // An allocation needs a real invoice, so only the row's amount is used, together with the
        // owing invoice's id.
        if (name == "allocations")
            body[name] = {{{"invoice_id", owed["id"]}, {"amount_rial", value[0]["amount_rial"]}}};
        else
            body[name] = value;
    }
    const Answer answer = m_owner.post("/payments", body);
    if (field.isEmpty()) {
        QCOMPARE(answer.status, 200);
        // With no allocations, the whole 100000 stays on account.
        JCOMPARE(answer.body["payment"]["on_account_rial"], json(100000));
    } else {
        QCOMPARE(answer.status, 422);
        // The error for the expected field must be in Persian; if it is not, the body is printed.
        QVERIFY2(hasPersian(firstError(answer.body, field.toUtf8().constData())),
            answer.body.dump().c_str());
    }
}

QTEST_GUILESS_MAIN(SandboxInvoices)
#include "tst_sandbox_invoices.moc"
