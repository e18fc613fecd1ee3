#include "api/catalogue.h"
#include "platform/registry.h"
#include "support/catalogue_fixture.h"
#include "support/test_folders.h"

#include <QTest>

using Ids = QList<qint64>;

namespace {

Ids idsOf(const std::vector<PosItem> &items)
{
    Ids ids;
    for (const PosItem &item : items)
        ids.append(item.variantId);
    return ids;
}

// A small shop whose names are written every way cashiers meet them.
ItemList shop()
{
    ItemList list;
    list.put(goods(1, QStringLiteral("کتاب فارسی"), {"6260000000011"}));
    list.put(goods(2, QStringLiteral("كتاب عربي")));
    list.put(goods(3, QStringLiteral("نیم دانه")));
    list.put(goods(4, QStringLiteral("نیم\u200Cدانه")));
    list.put(goods(5, QStringLiteral("مُربّا")));
    list.put(goods(6, QStringLiteral("شیرـــینی")));
    list.put(goods(7, QStringLiteral("أرد")));
    list.put(goods(8, QStringLiteral("آب معدنی")));
    list.put(goods(9, QStringLiteral("إسفناج")));
    list.put(goods(10, QStringLiteral("روغن"), {}, QStringLiteral("AB 12 X")));
    list.put(goods(11, QStringLiteral("قند"), {"6260000001234"}));
    list.put(goods(12, QStringLiteral("بادام"), {"1234567890128", "555"}));
    list.put(goods(13, QStringLiteral("بسته 6260000000011")));
    list.put(goods(20, QStringLiteral("نمک"), {"9999999999999"}));
    list.put(goods(21, QStringLiteral("فلفل"), {"9999999999999"}));
    return list;
}

} // namespace

class CatalogueSearchTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The catalogue's delayed save must never reach a real user's folder.
        platform::provide<Folders>(std::make_shared<TestFolders>());
    }

    void folding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("folded");
        QTest::newRow("spacing, case, non-joiner") << "  Ab\u200CCD \t x  "
                                                   << "ab cd x";
        QTest::newRow("arabic letters") << "ك ي ى ة أ إ آ"
                                        << "ک ی ی ه ا ا ا";
        QTest::newRow("digits") << "۱۲۳ ١٢٣ 45"
                                << "123 123 45";
        QTest::newRow("marks and tatweel") << "مُـحَمّد"
                                           << "محمد";
        QTest::newRow("letters left alone") << "ؤ ئ ۀ"
                                            << "ؤ ئ ۀ";
        QTest::newRow("only marks and joiners") << " \u200C\u064B\u0640 "
                                                << "";
        QTest::newRow("mark between spaces") << "a \u064E b"
                                             << "a b";
    }

    void folding()
    {
        QFETCH(QString, text);
        QFETCH(QString, folded);
        QCOMPARE(foldForSearch(text), folded);
    }

    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<Ids>("found");
        QTest::newRow("arabic kaf finds persian") << "كتاب" << Ids {2, 1};
        QTest::newRow("persian kaf finds arabic") << "کتاب" << Ids {2, 1};
        QTest::newRow("persian yeh finds arabic yeh") << "عربی" << Ids {2};
        QTest::newRow("non-joiner query finds spaced name") << "نیم\u200Cدانه" << Ids {3, 4};
        QTest::newRow("spaced query finds non-joined name") << "نیم دانه" << Ids {3, 4};
        QTest::newRow("diacritics in the name") << "مربا" << Ids {5};
        QTest::newRow("tatweel in the name") << "شیرینی" << Ids {6};
        QTest::newRow("hamza alef") << "ارد" << Ids {7};
        QTest::newRow("madda alef") << "اب معدنی" << Ids {8};
        QTest::newRow("hamza below") << "اسفناج" << Ids {9};
        QTest::newRow("words in either order") << "فارسی کتاب" << Ids {1};
        QTest::newRow("word inside a longer word") << "فارس" << Ids {1};
        QTest::newRow("persian digits barcode wins over names") << "۶۲۶۰۰۰۰۰۰۰۰۱۱" << Ids {1};
        QTest::newRow("latin barcode with spaces around") << "  6260000000011 " << Ids {1};
        QTest::newRow("three digits never match by part") << "123" << Ids {};
        QTest::newRow("four digits match inside barcodes") << "1234" << Ids {12, 11};
        QTest::newRow("four persian digits") << "۱۲۳۴" << Ids {12, 11};
        QTest::newRow("short exact barcode") << "555" << Ids {12};
        QTest::newRow("sku as a whole") << "ab 12 x" << Ids {10};
        QTest::newRow("sku in capitals") << "AB 12 X" << Ids {10};
        QTest::newRow("sku words in another order") << "x ab 12" << Ids {};
        QTest::newRow("only spaces, joiners and marks") << " \u200C \u064B " << Ids {};
        QTest::newRow("empty") << "" << Ids {};
        QTest::newRow("shared barcode gives both") << "9999999999999" << Ids {20, 21};
        QTest::newRow("nothing matches") << "پنیر" << Ids {};
    }

    void search()
    {
        QFETCH(QString, query);
        QFETCH(Ids, found);
        const ItemList list = shop();
        QCOMPARE(idsOf(list.search(query)), found);
    }

    void byCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<qint64>("found"); // 0: none
        QTest::newRow("main barcode") << "6260000000011" << qint64(1);
        QTest::newRow("persian digits, spaces") << " ۶۲۶۰۰۰۰۰۰۰۰۱۱ " << qint64(1);
        QTest::newRow("second barcode") << "555" << qint64(12);
        QTest::newRow("ambiguous code") << "9999999999999" << qint64(0);
        QTest::newRow("part of a code") << "1234" << qint64(0);
        QTest::newRow("empty") << "  " << qint64(0);
    }

    void byCode()
    {
        QFETCH(QString, code);
        QFETCH(qint64, found);
        const std::optional<PosItem> item = shop().byCode(code);
        QCOMPARE(item ? item->variantId : 0, found);
    }

    void partialMatchesAreCutAtThirty()
    {
        ItemList list;
        for (int i = 31; i >= 1; --i)
            list.put(goods(i, QStringLiteral("کالا %1").arg(i, 2, 10, QLatin1Char('0'))));
        const auto found = list.search(QStringLiteral("كالا"));
        QCOMPARE(found.size(), size_t(30));
        QCOMPARE(found.front().variantId, 1);
        QCOMPARE(found.back().variantId, 30);
    }

    void listIsCutAtThreeHundredByName()
    {
        ItemList list;
        for (int i = 301; i >= 1; --i)
            list.put(goods(i, QStringLiteral("ب %1").arg(i, 3, 10, QLatin1Char('0'))));
        list.put(goods(999, QStringLiteral("ب 001"))); // equal names keep the list's order
        const auto all = list.list();
        QCOMPARE(all.size(), size_t(300));
        QCOMPARE(all[0].variantId, 1);
        QCOMPARE(all[1].variantId, 999);
        QCOMPARE(all.back().variantId, 299);
    }

    void changedItemsAreFoldedAgain()
    {
        Catalogue catalogue;
        catalogue.useWarehouse(3);
        catalogue.remember(
            3, {goods(1, QStringLiteral("چای"), {"111"}), goods(2, QStringLiteral("قند"))});
        QCOMPARE(idsOf(catalogue.search(QStringLiteral("چای"))), Ids {1});
        catalogue.remember(3, {goods(1, QStringLiteral("قهوه"), {"222"})});
        QCOMPARE(idsOf(catalogue.search(QStringLiteral("چای"))), Ids {});
        QCOMPARE(idsOf(catalogue.search(QStringLiteral("قهوه"))), Ids {1});
        QVERIFY(!catalogue.byCode(QStringLiteral("111")));
        QCOMPARE(catalogue.byCode(QStringLiteral("222"))->variantId, 1);
        QCOMPARE(idsOf(catalogue.list()), (Ids {2, 1}));
        catalogue.dispose();
    }
};

QTEST_GUILESS_MAIN(CatalogueSearchTest)
#include "tst_catalogue_search.moc"
