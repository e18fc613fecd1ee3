/*
 * Unit tests for the json helper layer and the records and settings built on it. The typed readers
 * fall back to a default when a key is missing or null, but throw json::FormatError when a value
 * has the wrong kind. json::parse and json::dump round-trip values with key order and number kinds
 * kept, and parsing refuses NUL bytes and nesting deeper than the limit. The records
 * InvoiceSummary, Option and Profile, Session::loginBody, and config::baseUrl choosing a server
 * from arguments and environment are also covered. Each *_data slot feeds rows through QFETCH to
 * the slot of the same name without the suffix.
 */
#include "api/models.h"
#include "api/session.h"
#include "config.h"
#include "json.h"

#include <QTest>

using json::Json;

class JsonRecordsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readingRules()
    {
        // The object holds one value of each JSON kind, so each reader is tried on a matching
        // kind, a wrong kind, null and a missing key.
        const Json o = Json::parse(R"({"n":8,"r":8.9,"neg":-2.7,"s":"x","t":true,"one":1,
            "nul":null,"obj":{"a":1},"list":[1,"b"]})");
        QCOMPARE(json::integer(o, "n"), 8);
        QCOMPARE(json::integer(o, "r"), 8); // truncated
        // Conversion cuts toward zero rather than flooring: -2.7 gives -2, not -3.
        QCOMPARE(json::integer(o, "neg"), -2);
        // A missing key and a null value both give the supplied default, and optInteger reports
        // null as no value at all.
        QCOMPARE(json::integer(o, "missing", 5), 5);
        QCOMPARE(json::integer(o, "nul", 5), 5);
        QVERIFY(!json::optInteger(o, "nul"));
        QCOMPARE(json::text(o, "missing"), QString());
        // textForm renders any scalar as text, so the number 8 becomes "8" and true becomes
        // "true"; null and missing give the fallback.
        QCOMPARE(json::textForm(o, "n"), QStringLiteral("8"));
        QCOMPARE(json::textForm(o, "t"), QStringLiteral("true"));
        QCOMPARE(json::textForm(o, "nul", QStringLiteral("null")), QStringLiteral("null"));
        QCOMPARE(json::textForm(o, "missing", QStringLiteral("null")), QStringLiteral("null"));
        QVERIFY(json::flag(o, "t"));
        QVERIFY(!json::flag(o, "one")); // only the JSON value true
        // flag returns false for a text value instead of throwing, unlike the other typed readers.
        QVERIFY(!json::flag(o, "s"));
        // Missing or null containers read as empty ones, not as errors.
        QCOMPARE(json::object(o, "missing"), Json::object());
        QCOMPARE(json::list(o, "nul"), Json::array());

        // A wrong type makes the record unreadable.
        QVERIFY_THROWS_EXCEPTION(json::FormatError, json::integer(o, "s"));
        // text refuses a number even though textForm accepts one, so the two readers differ on
        // purpose.
        QVERIFY_THROWS_EXCEPTION(json::FormatError, json::text(o, "n"));
        QVERIFY_THROWS_EXCEPTION(json::FormatError, json::object(o, "list"));
        QVERIFY_THROWS_EXCEPTION(json::FormatError, json::list(o, "obj"));
        // requiredInteger has no default, so a missing key throws instead of falling back.
        QVERIFY_THROWS_EXCEPTION(json::FormatError, json::requiredInteger(o, "missing"));
        // 1e300 is a valid JSON number but does not fit the integer type, so it throws rather than
        // wrapping.
        QVERIFY_THROWS_EXCEPTION(
            json::FormatError, json::integer(Json::parse("{\"h\":1e300}"), "h"));
    }

    void writingKeepsOrderAndKinds()
    {
        // Members are written in insertion order (z, a, m), not sorted. 2.0 stays "2.0", so the
        // float kind survives, and the non-ASCII text is written as raw UTF-8.
        Json o = Json::object();
        o["z"] = 1;
        o["a"] = 2.0;
        o["m"] = "م";
        QCOMPARE(json::dump(o), QByteArray(R"({"z":1,"a":2.0,"m":"م"})"));
        // json::parse returns an empty optional on malformed input instead of throwing.
        QVERIFY(!json::parse("{bad"));
        // parseObject gives an empty object both for a non-object top level and for bytes that are
        // not valid UTF-8.
        QCOMPARE(json::parseObject("[1]"), Json::object());
        QCOMPARE(json::parseObject("\xff\xfe"), Json::object()); // not UTF-8
    }

    // The reader took a NUL byte for the end of the input: what followed was never read, and a
    // damaged body passed as whole.
    void nulEndsNothing_data()
    {
        // Each row puts a single NUL byte in a different place, and every row must be refused.
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray nul(1, '\0');
        QTest::newRow("after the value") << QByteArray(R"({"a":1})") + nul;
        QTest::newRow("before more text") << QByteArray(R"({"a":1})") + nul + "{";
        QTest::newRow("inside a text") << QByteArray("{\"a\":\"x") + nul + "y\"}";
        QTest::newRow("before the value") << nul + QByteArray(R"({"a":1})");
    }

    void nulEndsNothing()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!json::parse(bytes));
    }

    // Nesting a million deep once overflowed the stack when the value was written as text.
    void deepNestingIsRefused()
    {
        // nested(depth) opens depth lists and closes them, so nested(2) is "[[]]".
        const auto nested
            = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
        // The nesting limit is exactly 2048 levels: 2048 is read and 2049 is refused.
        QVERIFY(json::parse(nested(2048)));
        QVERIFY(!json::parse(nested(2049)));
        // The million-deep message is refused, so parseObject yields an empty object and textForm
        // falls back to an empty string.
        const QByteArray reply = "{\"message\":" + nested(1'000'000) + "}";
        QCOMPARE(json::textForm(json::parseObject(reply), "message"), QString());
        // Brackets inside texts are no nesting.
        QVERIFY(json::parse("{\"t\":\"" + QByteArray(5000, '[') + "\\\"[\"}"));
    }

    // Objects were read into a map that searched every member on each insert: 100,000 keys took
    // half a minute. Every shape is read in one pass, written back byte for byte in its order,
    // and a repeated key keeps its first place and its last value.
    void everyShape_data()
    {
        // Each row is parsed, and when parsing succeeds the value is dumped and compared with the
        // second column.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("written"); // empty: refused

        // keys(count, distinct) names member i "k" + (count - i) % distinct with the value i. For
        // example, keys(3, 3) gives {"k0":0,"k2":1,"k1":2}.
        const auto keys = [](int count, int distinct) {
            QByteArray text = "{";
            for (int i = 0; i < count; ++i)
                text += (i ? ",\"k" : "\"k") + QByteArray::number((count - i) % distinct)
                    + "\":" + QByteArray::number(i);
            return text + "}";
        };
        // With distinct equal to count every key is unique, so the dump must match the input byte
        // for byte.
        const QByteArray wide = keys(100'000, 100'000);
        QTest::newRow("100,000 keys") << wide << wide;
        QTest::newRow("100,000 keys inside a list") << "[" + wide + "]"
                                                    << "[" + wide + "]";
        // 50 keys, each ten times: in the order first seen, each with its last value.
        QByteArray repeated = "{";
        // Name (500 - i) % 50 first appears at member i and last at member i + 450, so k0 keeps
        // the first place with the value 450.
        for (int i = 0; i < 50; ++i)
            repeated += (i ? ",\"k" : "\"k") + QByteArray::number((500 - i) % 50)
                + "\":" + QByteArray::number(450 + i);
        repeated += "}";
        QTest::newRow("500 keys, 50 of them") << keys(500, 50) << repeated;
        // With one distinct name every member is k0, and only the last value, 99999, remains.
        QTest::newRow("one key 100,000 times") << keys(100'000, 1) << QByteArray("{\"k0\":99999}");
        QByteArray entries = "[";
        for (int i = 0; i < 100'000; ++i)
            entries += (i ? ",{\"id\":" : "{\"id\":") + QByteArray::number(i) + ",\"n\":\"x\"}";
        entries += "]";
        QTest::newRow("100,000 small objects") << entries << entries;
        // Both deep shapes exceed the 2048-level limit, so they must be refused rather than
        // overflow.
        QTest::newRow("100,000 deep lists")
            << QByteArray(100'000, '[') + QByteArray(100'000, ']') << QByteArray();
        QByteArray objects;
        for (int i = 0; i < 100'000; ++i)
            objects += "{\"a\":";
        objects += "1" + QByteArray(100'000, '}');
        QTest::newRow("100,000 deep objects") << objects << QByteArray();
        // Dropping the closing brace must fail only after every member has been read.
        QTest::newRow("unclosed after many keys") << wide.chopped(1) << QByteArray();
    }

    void everyShape()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, written);
        const std::optional<Json> value = json::parse(bytes);
        // Success must match whether the expected text is non-empty.
        QCOMPARE(value.has_value(), !written.isEmpty());
        if (value)
            QCOMPARE(json::dump(*value), written);
    }

    void invoiceSummary()
    {
        // The float 12.0 reads as the integer 12, a null total reads as 0, and there is no contact
        // object.
        const auto s = InvoiceSummary::fromJson(Json::parse(R"({"id":12.0,"number":1042,
            "type":"sale","status":"paid","status_label":"پرداخت شده","date":"2026-12-01",
            "contact_id":4,"total_rial":null,"paid_rial":5000,"remaining_rial":-1})"));
        QCOMPARE(s.id, 12);
        QCOMPARE(s.number, QStringLiteral("1042")); // a number reads as its digits
        QCOMPARE(s.type, QStringLiteral("sale"));
        // The body has no type label key, so the field stays empty even though a status label is
        // present.
        QCOMPARE(s.typeLabel, QString());
        QCOMPARE(s.date, QStringLiteral("2026-12-01"));
        QCOMPARE(s.contactId, 4);
        QVERIFY(!s.contact); // a walk-in sale
        QCOMPARE(s.totalRial, 0);
        QCOMPARE(s.paidRial, 5000);
        // Without a number key, number is left unset rather than empty text.
        QVERIFY(!InvoiceSummary::fromJson(Json::parse(R"({"id":1})")).number);
    }

    void unreadableInvoiceSummary_data()
    {
        // Each row has one field of the wrong kind or a missing id. A numeric contact or date is
        // refused even though a numeric number is read as digits, so the rules differ per field.
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("text id") << QByteArray(R"({"id":"12"})");
        QTest::newRow("missing id") << QByteArray(R"({"number":"A-1"})");
        QTest::newRow("text total") << QByteArray(R"({"id":1,"total_rial":"1000"})");
        QTest::newRow("numeric contact") << QByteArray(R"({"id":1,"contact":5})");
        QTest::newRow("numeric date") << QByteArray(R"({"id":1,"date":20261201})");
    }

    void unreadableInvoiceSummary()
    {
        QFETCH(QByteArray, body);
        QVERIFY_THROWS_EXCEPTION(
            json::FormatError, InvoiceSummary::fromJson(json::parse(body).value()));
    }

    void options()
    {
        // The second entry checks loose reading: id 2.7 becomes 2, name 33 becomes "33", and the
        // text "true" is not a default flag.
        const auto list
            = Option::listFrom(Json::parse(R"({"w":[{"id":1,"name":"انبار","is_default":true},
                                 {"id":2.7,"name":33,"is_default":"true"}]})"),
                "w");
        QCOMPARE(list.size(), size_t(2));
        QCOMPARE(list[0], (Option {1, QStringLiteral("انبار"), true}));
        QCOMPARE(list[1], (Option {2, QStringLiteral("33"), false}));
        // A missing list key gives an empty list. An entry without an id throws instead.
        QVERIFY(Option::listFrom(Json::object(), "w").empty());
        QVERIFY_THROWS_EXCEPTION(
            json::FormatError, Option::listFrom(Json::parse(R"({"w":[{"name":"x"}]})"), "w"));
    }

    void profile()
    {
        // The numeric email 7 and the numeric permission 12 are read as their digits.
        const Profile p = Profile::fromJson(Json::parse(R"({"user":{"name":"سارا","email":7},
            "shop":{"name":"فروشگاه","unit":"rial"},"permissions":["pos.view",12]})"));
        QCOMPARE(p.name, QStringLiteral("سارا"));
        QCOMPARE(p.email, QStringLiteral("7"));
        QCOMPARE(p.shopName, QStringLiteral("فروشگاه"));
        QCOMPARE(p.unit, QStringLiteral("rial"));
        QCOMPARE(p.permissions, (QSet<QString> {QStringLiteral("pos.view"), QStringLiteral("12")}));

        // A null user leaves the name empty, an absent permissions list gives an empty set, and
        // "RIAL" is not taken as rial, so the unit falls back to toman.
        const Profile empty
            = Profile::fromJson(Json::parse(R"({"user":null,"shop":{"unit":"RIAL"}})"));
        QCOMPARE(empty.name, QString());
        QCOMPARE(empty.unit, QStringLiteral("toman"));
        QVERIFY(empty.permissions.isEmpty());
        // A user given as a list is the wrong kind and makes the profile unreadable.
        QVERIFY_THROWS_EXCEPTION(
            json::FormatError, Profile::fromJson(Json::parse(R"({"user":[]})")));
    }

    void loginBody()
    {
        // Email and code are trimmed but the password keeps its spaces. The device text is
        // appended as the last member.
        QCOMPARE(json::dump(Session::loginBody(QStringLiteral("  a@b.ir "), QStringLiteral(" p w "),
                     QStringLiteral(" 123456 "))),
            QByteArray(R"({"email":"a@b.ir","password":" p w ","code":"123456",)"
                       R"("device":"Windows · صندوق زلورا 1.0.6"})"));
        // A code that is blank after trimming is left out of the body entirely.
        QCOMPARE(json::dump(Session::loginBody(
                     QStringLiteral("a@b.ir"), QStringLiteral("p"), QStringLiteral("   "))),
            QByteArray(
                R"({"email":"a@b.ir","password":"p","device":"Windows · صندوق زلورا 1.0.6"})"));
    }

    void configuration()
    {
        QCOMPARE(config::appClient(), QStringLiteral("windows-till/1.0.6+7"));
        QCOMPARE(config::title(), QStringLiteral("زلورا"));
        // The built-in address must use https and end in /api/v1.
        QVERIFY(config::defaultBaseUrl().startsWith(QLatin1String("https://")));
        QVERIFY(config::defaultBaseUrl().endsWith(QLatin1String("/api/v1")));
    }

    void baseUrl_data()
    {
        // environment holds the value of the base-URL environment setting. An empty url means
        // refused, and then an error text must be present.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("url"); // empty: refused

        const QString local = QStringLiteral("http://127.0.0.1:8787/api/v1");
        QTest::newRow("default") << QStringList() << QString() << config::defaultBaseUrl();
        // Both the two-argument and the equals form of the flag are read.
        QTest::newRow("flag") << QStringList {"--base-url", local} << QString() << local;
        QTest::newRow("flag with equals")
            << QStringList {"--base-url=" + local} << QString() << local;
        QTest::newRow("environment") << QStringList() << local << local;
        // The command line wins over the environment.
        QTest::newRow("flag beats environment") << QStringList {"--base-url",
            "https://a.example/api/v1"} << local << "https://a.example/api/v1";
        QTest::newRow("trailing slash dropped") << QStringList() << "https://a.example/api/v1/"
                                                << "https://a.example/api/v1";
        // Plain http is accepted only for loopback hosts, whether given by name or as an IPv4 or
        // IPv6 loopback address.
        QTest::newRow("localhost http") << QStringList() << "http://localhost:9/api/v1"
                                        << "http://localhost:9/api/v1";
        QTest::newRow("ipv6 loopback") << QStringList() << "http://[::1]:9/api/v1"
                                       << "http://[::1]:9/api/v1";
        QTest::newRow("plain http elsewhere refused")
            << QStringList() << "http://192.0.2.10/api/v1" << QString();
        // A host that merely begins like a loopback address is refused, so the whole host name is
        // matched.
        QTest::newRow("lookalike host refused")
            << QStringList() << "http://127.0.0.1.example.com/api/v1" << QString();
        QTest::newRow("other scheme refused")
            << QStringList() << "ftp://127.0.0.1/api/v1" << QString();
        // A flag with no value is refused rather than falling back to the default.
        QTest::newRow("flag without value") << QStringList {"--base-url"} << QString() << QString();
    }

    void baseUrl()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, environment);
        QFETCH(QString, url);
        const config::BaseUrlChoice choice = config::baseUrl(arguments, environment);
        // A chosen URL and an error are mutually exclusive.
        QCOMPARE(choice.url, url);
        QCOMPARE(choice.error.isEmpty(), !url.isEmpty());
    }
};

QTEST_GUILESS_MAIN(JsonRecordsTest)
#include "tst_json_records.moc"
