/*
 * Tests the catalogue's search. foldForSearch is checked against a character-by-character
 * reference, and fixed queries are run against a small shop. Code lookup, result limits and name
 * ordering are covered, and seeded random goods and queries check that ItemList answers exactly as
 * PlainList's item-by-item search does in every index state. Further slots compare UTF-8 name
 * ordering with QString's, check that snapshots keep their items, and check that Catalogue retries
 * a failed index build and re-folds changed items. PositionTable and CodeTable are checked against
 * Qt's hashes. Every random source has a fixed seed, so a failing query repeats on the next run.
 */
#include "api/catalogue.h"
#include "format.h"
#include "platform/registry.h"
#include "support/catalogue_fixture.h"
#include "support/test_folders.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <limits>
#include <stdexcept>

using Ids = QList<qint64>;

namespace {

// The fold as first written, character by character, which the table-driven one must match.
QString foldOneByOne(const QString &text)
{
    // Maps one already-lowered code point. Persian and Arabic-Indic digits become ASCII digits.
    // Arabic marks U+064B–U+065F, tatweel U+0640 and the byte order mark U+FEFF become 0, meaning
    // drop. Arabic kaf, yeh and alef maksura, teh marbuta, and the hamza and madda alefs become
    // their Persian or plain forms. Anything else passes through unchanged.
    const auto foldPoint = [](char32_t c) -> char32_t {
        // Example: U+06F3 gives U'0' + 3, the ASCII digit 3.
        if (c >= 0x06F0 && c <= 0x06F9)
            return U'0' + (c - 0x06F0);
        if (c >= 0x0660 && c <= 0x0669)
            return U'0' + (c - 0x0660);
        // Since 0 is the drop signal, a NUL in the input is dropped as well.
        if ((c >= 0x064B && c <= 0x065F) || c == 0x0640 || c == 0xFEFF)
            return 0;
        switch (c) {
        case 0x0643:
            return 0x06A9;
        case 0x064A:
        case 0x0649:
            return 0x06CC;
        case 0x0629:
            return 0x0647;
        case 0x0623:
        case 0x0625:
        case 0x0622:
            return 0x0627;
        default:
            return c;
        }
    };
    // spaceDue holds a pending run of whitespace and is written only before the next kept
    // character, so leading and trailing whitespace vanish and each inner run becomes one space.
    QString out;
    bool spaceDue = false;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = text.at(i).unicode();
        // A surrogate half with no partner stays a single unit and goes through toLower and
        // foldPoint as it is.
        if (QChar::isHighSurrogate(c) && i + 1 < size && text.at(i + 1).isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text.at(++i).unicode());
        // The zero-width non-joiner counts as whitespace, so a name joined with it folds like the
        // same name written with a space.
        if (c == 0x200C || QChar::isSpace(c)) {
            spaceDue = !out.isEmpty();
            continue;
        }
        // Lowering comes before the table, so Latin capitals fold to the same text as lower case.
        c = foldPoint(QChar::toLower(c));
        if (c == 0)
            continue;
        if (spaceDue) {
            out.append(QLatin1Char(' '));
            spaceDue = false;
        }
        // Characters above U+FFFF are written back as a surrogate pair, keeping the output valid
        // UTF-16.
        if (QChar::requiresSurrogates(c)) {
            out.append(QChar(QChar::highSurrogate(c)));
            out.append(QChar(QChar::lowSurrogate(c)));
        } else {
            out.append(QChar(char16_t(c)));
        }
    }
    return out;
}

// Formats ids as "[2,1]" for failure messages.
QString toString(const Ids &ids)
{
    QStringList texts;
    for (qint64 id : ids)
        texts.append(QString::number(id));
    return QLatin1Char('[') + texts.join(QLatin1Char(',')) + QLatin1Char(']');
}

// Keeps result order, so comparisons of these lists check ordering as well as membership.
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
    // Items 3 and 4 differ only by a space against a non-joiner. Items 5 to 9 carry marks, tatweel
    // and hamza or madda alefs that the fold removes or replaces.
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
    // Only item with a sku; its internal spaces make whole-query matching visible.
    list.put(goods(10, QStringLiteral("روغن"), {}, QStringLiteral("AB 12 X")));
    list.put(goods(11, QStringLiteral("قند"), {"6260000001234"}));
    list.put(goods(12, QStringLiteral("بادام"), {"1234567890128", "555"}));
    // The name holds item 1's barcode as digits, so an exact barcode hit on item 1 must hide this
    // partial name match.
    list.put(goods(13, QStringLiteral("بسته 6260000000011")));
    // Items 20 and 21 share one barcode, giving two exact hits for search and an ambiguous code
    // for byCode.
    list.put(goods(20, QStringLiteral("نمک"), {"9999999999999"}));
    list.put(goods(21, QStringLiteral("فلفل"), {"9999999999999"}));
    return list;
}

// The search written as plainly as it can be, item by item, apart from the list's own: the
// list's index must give the same items in the same order.
class PlainList
{
public:
    // Replaces an item with the same variantId in place, else appends. An update therefore keeps
    // its position, which decides the order of equal names after the stable sort.
    void put(const PosItem &item)
    {
        for (PosItem &kept : m_items) {
            if (kept.variantId == item.variantId) {
                kept = item;
                return;
            }
        }
        m_items.append(item);
    }

    void remove(const QSet<qint64> &ids)
    {
        m_items.removeIf([&ids](const PosItem &item) { return ids.contains(item.variantId); });
    }

    const QList<PosItem> &items() const { return m_items; }

    // An item matches exactly when the trimmed, Latin-digit query is one of its barcodes.
    // Otherwise it matches partially when every folded word is in its folded name, when the whole
    // folded query is in its folded sku, or when a code of four or more characters lies inside one
    // of its barcodes. A query that folds to no words finds nothing.
    Ids search(const QString &query) const
    {
        const QString code = format::latinDigits(query.trimmed());
        const QString folded = foldForSearch(query);
        const QStringList words = folded.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty())
            return {};
        QList<PosItem> exact;
        QList<PosItem> partial;
        for (const PosItem &item : m_items) {
            // Compared unfolded, after trimming and digit conversion only, so inner spaces must
            // match the barcode exactly.
            if (!code.isEmpty() && item.barcodes.contains(code)) {
                exact.append(item);
                continue;
            }
            const QString name = foldForSearch(item.name);
            bool found = true;
            for (const QString &word : words)
                found = found && name.contains(word);
            // The sku is tested against the whole folded query. "AB 12 X" lowers to "ab 12 x" and
            // matches, while "x ab 12" does not.
            found = found || (item.sku && foldForSearch(*item.sku).contains(folded));
            for (const QString &barcode : item.barcodes)
                found = found || (code.size() >= 4 && barcode.contains(code));
            if (found)
                partial.append(item);
        }
        // Any exact hit hides every partial one. They come back in list order, with no name sort
        // and no limit.
        if (!exact.isEmpty())
            return ids(exact, exact.size());
        return byName(partial, ItemList::searchLimit);
    }

    // Every item, sorted by name and cut at ItemList::listLimit.
    Ids list() const { return byName(m_items, ItemList::listLimit); }

    // Returns 0 when no item or more than one item holds the whole code. For example,
    // "9999999999999" is held by items 20 and 21 and gives 0, and a part of a code never counts.
    qint64 byCode(const QString &code) const
    {
        const QString wanted = format::latinDigits(code.trimmed());
        QList<PosItem> found;
        for (const PosItem &item : m_items) {
            if (!wanted.isEmpty() && item.barcodes.contains(wanted))
                found.append(item);
        }
        return found.size() == 1 ? found.front().variantId : 0;
    }

private:
    static Ids ids(const QList<PosItem> &items, qsizetype limit)
    {
        Ids out;
        for (qsizetype i = 0; i < std::min(limit, items.size()); ++i)
            out.append(items.at(i).variantId);
        return out;
    }

    // Takes a copy so the kept order is untouched. stable_sort on raw QString names keeps equal
    // names in list order.
    static Ids byName(QList<PosItem> items, qsizetype limit)
    {
        std::stable_sort(items.begin(), items.end(),
            [](const PosItem &a, const PosItem &b) { return a.name < b.name; });
        return ids(items, limit);
    }

    QList<PosItem> m_items;
};

// Goods and queries written every way a shop and its cashiers write them, at random.
class RandomShop
{
public:
    // A fixed seed makes each run draw the same goods and queries, so a failing query repeats.
    explicit RandomShop(quint32 seed)
        : m_random(seed)
    {
    }

    // Builds 1 to 4 words joined by a single space, a double space, a tab or a non-joiner. Seven
    // in ten items get a sku, and each gets 0 to 3 codes, with the first code becoming the main
    // barcode.
    PosItem item(qint64 id)
    {
        PosItem made;
        made.variantId = id;
        const int words = 1 + pick(4);
        for (int i = 0; i < words; ++i) {
            if (i > 0)
                made.name += oneOf({" ", " ", "\u200C", "  ", "\t"});
            made.name += word();
        }
        if (pick(10) < 7) {
            // A third of the skus are a word, a space and two digits. The rest are "ZB-" with a
            // zero-padded five-digit number.
            made.sku = pick(3) == 0
                ? word() + QLatin1Char(' ') + digits(2)
                : QStringLiteral("ZB-%1").arg(pick(5000), 5, 10, QLatin1Char('0'));
        }
        const int codes = pick(4);
        for (int i = 0; i < codes; ++i)
            made.addCode(pick(20) == 0 ? word() : digits(pick(3) == 0 ? 3 + pick(4) : 13, 40));
        if (!made.barcodes.isEmpty())
            made.barcode = made.barcodes.front();
        made.priceRial = 1000 + pick(100);
        return made;
    }

    // Nine query shapes: a slice of the name, two random words, one random word, part of the sku,
    // the first barcode in Persian digits, a slice of the last barcode, one letter with perhaps
    // another, 4 or 5 random digits, and the name in capitals.
    QString query(const QList<PosItem> &items)
    {
        // The item list must not be empty, since its size is the bound for pick.
        const PosItem &item = items.at(pick(int(items.size())));
        switch (pick(9)) {
        case 0: {
            const qsizetype from = pick(int(item.name.size()));
            return item.name.mid(from, 1 + pick(8));
        }
        case 1:
            return word() + QLatin1Char(' ') + word();
        case 2:
            return word();
        case 3:
            return item.sku ? item.sku->mid(pick(3), 2 + pick(8)) : word().left(1);
        case 4:
            return item.barcodes.isEmpty() ? digits(4) : persianDigits(item.barcodes.front());
        case 5:
            return item.barcodes.isEmpty() ? digits(2)
                                           : item.barcodes.back().mid(pick(6), 3 + pick(5));
        case 6:
            return oneOf({"ک", "ی", "ا", "ه", "ش", "1", "۱", "a", "z"})
                + (pick(2) ? word().left(1) : QString());
        case 7:
            return digits(4 + pick(2));
        default:
            return item.name.toUpper();
        }
    }

    // Draws uniformly from 0 to below − 1. The bound must be positive.
    int pick(int below) { return int(m_random.bounded(below)); }

private:
    QString oneOf(std::initializer_list<const char *> texts)
    {
        return QString::fromUtf8(*(texts.begin() + pick(int(texts.size()))));
    }

    // Mixes Arabic and Persian forms of the same letters, marks, tatweel, a non-joiner, digits in
    // three scripts and Latin in two cases. It also includes letters the fold leaves alone, so
    // random names and queries reach every folding rule.
    QString word()
    {
        return oneOf({"شیر", "ماست", "كتاب", "کتاب", "نیم\u200Cدانه", "مُربّا", "شیرـینی", "أرد",
            "آب", "إسفناج", "پنیر", "چای", "قهوه", "عربي", "كيك", "ة", "برنج", "۱۲۳", "١٢", "45",
            "Tea", "tea", "AB", "ZB", "ؤ", "ۀ", "شیرین", "ب"});
    }

    // Digits from a small range, so that codes are shared and contain each other.
    QString digits(int length, int range = 10)
    {
        // All but the last two digits come from range / 10 values, with at least one allowed, and
        // the last two from 0–9. With the default range 10, digits(4) always gives "00" followed
        // by two random digits.
        QString text;
        for (int i = 0; i < length; ++i)
            text += QChar(
                u'0' + char16_t(i < length - 2 ? pick(std::max(1, range / 10)) : pick(10)));
        return text;
    }

    static QString persianDigits(QString text)
    {
        // Each digit moves by its offset from '0' into the U+06F0 block. For example, '6' becomes
        // U+06F6.
        for (QChar &c : text) {
            if (c.isDigit())
                c = QChar(char16_t(0x06F0 + (c.unicode() - u'0')));
        }
        return text;
    }

    QRandomGenerator m_random;
};

} // namespace

// Qt Test runs each private slot in turn, and a slot with a _data partner runs once per row.
class CatalogueSearchTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The catalogue's delayed save must never reach a real user's folder.
        platform::provide<Folders>(std::make_shared<TestFolders>());
    }

    // Each row pairs raw text with its expected fold.
    void folding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("folded");
        // Leading and trailing spaces go, the non-joiner and tab each become one space, and
        // capitals are lowered.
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
        // Text made only of whitespace, joiners and dropped marks folds to the empty string.
        QTest::newRow("only marks and joiners") << " \u200C\u064B\u0640 "
                                                << "";
        QTest::newRow("mark between spaces") << "a \u064E b"
                                             << "a b";
        QTest::newRow("byte order marks") << "\uFEFFچای\uFEFF سبز"
                                          << "چای سبز";
    }

    void folding()
    {
        QFETCH(QString, text);
        QFETCH(QString, folded);
        QCOMPARE(foldForSearch(text), folded);
    }

    // Every BMP character alone, between letters and after a space; surrogate pairs and halves.
    // Folding UTF-8 gives the same text, in UTF-8, for every whole character.
    void foldingMatchesOneByOneOnEveryCharacter()
    {
        // For valid UTF-16 it also checks that the UTF-8 overload folds the same text to the same
        // bytes. Text with a lone surrogate skips that half, because it has no exact UTF-8 form.
        const auto agree = [](const QString &text) {
            const QString folded = foldForSearch(text);
            return folded == foldOneByOne(text)
                && (!text.isValidUtf16()
                    || foldForSearch(text.toStdString()) == folded.toStdString());
        };
        // Each BMP unit, lone surrogates included, is tried three ways: alone, between letters,
        // and twice after a space. The last case exercises spaceDue when the character is
        // whitespace or dropped.
        for (char32_t c = 0; c < 0x10000; ++c) {
            const QChar one {char16_t(c)};
            for (const QString &text : {QString(one), u'a' + QString(one) + u'b',
                     QStringLiteral("ک ") + one + u' ' + one}) {
                if (!agree(text))
                    QFAIL(qPrintable(QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0'))));
            }
        }
        // Four characters beyond U+FFFF up to U+10FFFF, whole, beside spaces, and split into
        // swapped or lone halves.
        for (char32_t c : {U'\U00010400', U'\U0001D400', U'\U0001F600', U'\U0010FFFF'}) {
            const QString pair = QString::fromUcs4(&c, 1);
            for (const QString &text : {pair, QStringLiteral(" x") + pair + u' ',
                     pair.left(1) + u'y', u'y' + pair.right(1), pair.right(1) + pair.left(1)})
                QVERIFY(agree(text));
        }
        // Broken UTF-8 reads as QString reads it: a lone follower, a cut, an overlong form, a
        // surrogate and a value past U+10FFFF.
        for (const char *broken :
            {"a\x80\x62", "\xD8", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                "\xEF\xBB\xBF"
                "a",
                "\xEF\xBB\xBF"
                "\x80"})
            QCOMPARE(foldForSearch(std::string_view(broken)),
                foldForSearch(QString::fromUtf8(broken)).toStdString());
    }

    // Expected ids are in result order. "كتاب" gives item 2 before item 1 because Arabic kaf
    // U+0643 sorts below Persian keheh U+06A9 in the raw names.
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
        // latinDigits turns the Persian digits into item 1's exact barcode, which hides item 13
        // even though its name holds the same digits.
        QTest::newRow("persian digits barcode wins over names") << "۶۲۶۰۰۰۰۰۰۰۰۱۱" << Ids {1};
        QTest::newRow("latin barcode with spaces around") << "  6260000000011 " << Ids {1};
        QTest::newRow("three digits never match by part") << "123" << Ids {};
        // Item 12 comes first by name, because its first letter U+0628 is below item 11's U+0642.
        QTest::newRow("four digits match inside barcodes") << "1234" << Ids {12, 11};
        QTest::newRow("four persian digits") << "۱۲۳۴" << Ids {12, 11};
        // An exact barcode wins even below four digits, here item 12's second code.
        QTest::newRow("short exact barcode") << "555" << Ids {12};
        QTest::newRow("sku as a whole") << "ab 12 x" << Ids {10};
        QTest::newRow("sku in capitals") << "AB 12 X" << Ids {10};
        QTest::newRow("sku words in another order") << "x ab 12" << Ids {};
        QTest::newRow("only spaces, joiners and marks") << " \u200C \u064B " << Ids {};
        QTest::newRow("empty") << "" << Ids {};
        // Both holders of the shared barcode come back, in the order they were put.
        QTest::newRow("shared barcode gives both") << "9999999999999" << Ids {20, 21};
        QTest::newRow("nothing matches") << "پنیر" << Ids {};
    }

    void search()
    {
        QFETCH(QString, query);
        QFETCH(Ids, found);
        // A fresh shop for each row, so rows cannot affect each other.
        const ItemList list = shop();
        QCOMPARE(idsOf(list.search(query)), found);
    }

    void byCode_data()
    {
        QTest::addColumn<QString>("code");
        // Only whole, unshared codes find an item.
        QTest::addColumn<qint64>("found"); // 0: none
        QTest::newRow("main barcode") << "6260000000011" << qint64(1);
        QTest::newRow("persian digits, spaces") << " ۶۲۶۰۰۰۰۰۰۰۰۱۱ " << qint64(1);
        QTest::newRow("second barcode") << "555" << qint64(12);
        QTest::newRow("ambiguous code") << "9999999999999" << qint64(0);
        // "1234" lies inside the codes of items 11 and 12, but byCode wants a whole code.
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
        // Items are put in descending ids. The zero-padded numbers make name order equal id order.
        for (int i = 31; i >= 1; --i)
            list.put(goods(i, QStringLiteral("کالا %1").arg(i, 2, 10, QLatin1Char('0'))));
        // The query's Arabic kaf folds to the Persian one in the names. All 31 items match, are
        // sorted by name and are cut to 30, so ids 1 to 30 come back and 31 does not.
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
        // Put after item 1 under the same name, so the stable sort places it second. Of the 302
        // items only 300 remain, 1, 999, 2 … 299, and items 300 and 301 are cut.
        list.put(goods(999, QStringLiteral("ب 001"))); // equal names keep the list's order
        const auto all = list.list();
        QCOMPARE(all.size(), size_t(300));
        QCOMPARE(all[0].variantId, 1);
        QCOMPARE(all[1].variantId, 999);
        QCOMPARE(all.back().variantId, 299);
    }

    // A random shop through every state of its index: none (its scan grown by new goods, then
    // made again after changes), fresh, left behind by changes, removals and deltas, and one
    // built from an older snapshot than the items.
    void indexAgreesWithPlainSearch()
    {
        // Seed 14 fixes the whole sequence of goods, changes and queries.
        RandomShop shop(14);
        ItemList list;
        PlainList plain;
        qint64 nextId = 1;
        const auto put = [&](const PosItem &item) {
            list.put(item);
            plain.put(item);
        };
        // Removes up to count / 4 random ids, fewer when picks repeat, then makes count puts. A
        // third of the puts add new ids and the rest overwrite existing ids with fresh random
        // contents.
        const auto change = [&](int count) {
            QSet<qint64> gone;
            for (int i = 0; i < count / 4; ++i)
                gone.insert(plain.items().at(shop.pick(int(plain.items().size()))).variantId);
            list.remove(gone);
            plain.remove(gone);
            for (int i = 0; i < count; ++i) {
                if (shop.pick(3) == 0)
                    put(shop.item(nextId++));
                else
                    put(shop.item(
                        plain.items().at(shop.pick(int(plain.items().size()))).variantId));
            }
        };
        // Checks search and byCode on every query, then the full name-ordered list.
        const auto agree = [&](int queries) {
            for (int i = 0; i < queries; ++i) {
                const QString query = shop.query(plain.items());
                const Ids found = idsOf(list.search(query));
                const Ids wanted = plain.search(query);
                if (found != wanted)
                    QFAIL(qPrintable(QStringLiteral("«%1»: %2 instead of %3")
                                         .arg(query, toString(found), toString(wanted))));
                const std::optional<PosItem> coded = list.byCode(query);
                QCOMPARE(coded ? coded->variantId : 0, plain.byCode(query));
            }
            QCOMPARE(idsOf(list.list()), plain.list());
        };

        // No index is built yet, so these queries go through the list's scan.
        for (int i = 0; i < 1500; ++i)
            put(shop.item(nextId++));
        agree(300);
        for (int i = 0; i < 50; ++i)
            put(shop.item(nextId++));
        agree(200);
        change(40);
        agree(200);
        list.warm();
        agree(800);
        change(120);
        agree(600);
        // The index adopted below describes the items at this snapshot, 60 changes earlier. The
        // following queries check that answers still follow the current items.
        const ItemList::Snapshot older = list.snapshot();
        change(60);
        list.adopt(ItemList::index(older));
        agree(600);
        change(30);
        list.warm();
        agree(400);
    }

    // The index keeps each distinct word of the names once: a letter that thousands of words
    // hold, alone or beside a rarer word, finds what a plain search finds.
    void letterHeldByThousandsOfWords_data()
    {
        QTest::addColumn<QString>("query");
        // Queries include the letter alone, beside the rarer word in either order, a name start
        // with a Persian digit that folds to ASCII, two common letters, and the rarer word alone.
        for (const char *query : {"ک", "ک شیر", "شیر ک", "کالا۱۲", "ا ل", "لا ۹۹", "شیر"})
            QTest::newRow(query) << QString::fromUtf8(query);
    }

    void letterHeldByThousandsOfWords()
    {
        QFETCH(QString, query);
        ItemList list;
        PlainList plain;
        // i * 7919 % 10007 gives a distinct number for each i up to 5000, scattered rather than
        // ascending. For example, i = 1 gives 7919 and i = 2 gives 5831. Every 125th name, 40 in
        // all, starts with a rarer word.
        for (int i = 1; i <= 5000; ++i) {
            const PosItem item = goods(i,
                (i % 125 == 0 ? QStringLiteral("شیر ") : QString()) + QStringLiteral("کالا")
                    + QString::number(i * 7919 % 10007));
            list.put(item);
            plain.put(item);
        }
        list.warm();
        // Compared as text so that a failure prints both id lists.
        QCOMPARE(toString(idsOf(list.search(query))), toString(plain.search(query)));
    }

    // Names are ordered as QString orders them, UTF-16 unit by unit, though the list keeps them
    // in UTF-8, whose byte order differs where a character beyond U+FFFF is compared.
    void namesCompareAsQStringDoes_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        const QString smile = QString::fromUcs4(U"\U0001F600");
        QTest::newRow("equal") << QStringLiteral("چای") << QStringLiteral("چای");
        QTest::newRow("one the other's start")
            << QStringLiteral("چای") << QStringLiteral("چای سبز");
        QTest::newRow("latin and persian") << QStringLiteral("z") << QStringLiteral("آ");
        QTest::newRow("two and three bytes") << QString(QChar(0x07FF)) << QString(QChar(0x0800));
        // In UTF-16, U+1F600 starts with high surrogate 0xD83D, which is below 0xFFFD, so QString
        // sorts it first. Its UTF-8 lead byte 0xF0 is above the 0xEF that starts U+FFFD, so byte
        // order would reverse them.
        QTest::newRow("beyond U+FFFF against U+FFFD") << smile << QString(QChar(0xFFFD));
        QTest::newRow("the same after a common start")
            << QStringLiteral("چای ") + smile << QStringLiteral("چای ") + QChar(0xE000);
        QTest::newRow("both beyond U+FFFF")
            << smile << QString::fromUcs4(U"\U0001F601") + QStringLiteral("a");
    }

    void namesCompareAsQStringDoes()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        // Reduces any comparison result to −1, 0 or 1, since only the sign is compared.
        const auto sign = [](int order) { return (order > 0) - (order < 0); };
        const QByteArray x = a.toUtf8();
        const QByteArray y = b.toUtf8();
        const std::string_view first(x.constData(), size_t(x.size()));
        const std::string_view second(y.constData(), size_t(y.size()));
        QCOMPARE(sign(compareNames(first, second)), sign(QStringView(a).compare(QStringView(b))));
        // Both argument orders are checked, so the order must flip with the arguments.
        QCOMPARE(sign(compareNames(second, first)), sign(QStringView(b).compare(QStringView(a))));
    }

    // A snapshot keeps the items as they were however the list changes after it: texts written
    // again, prices changed, items removed, and the texts moved once most of them are let go of.
    void snapshotKeepsItsItems()
    {
        // Works on both the snapshot's items and the list itself, through their size and item(i).
        const auto itemsOf = [](const auto &store) {
            QList<PosItem> items;
            for (qsizetype i = 0; i < store.size(); ++i)
                items.append(store.item(i));
            return items;
        };
        ItemList list;
        QList<PosItem> now;
        for (int i = 1; i <= 40; ++i) {
            // Each item gets two codes, 1000 + id and 2000 + id. Odd ids also get a sku.
            now.append(goods(i, QStringLiteral("کالا %1").arg(i),
                {QString::number(1000 + i), QString::number(2000 + i)},
                i % 2 ? std::optional(QStringLiteral("S-%1").arg(i)) : std::nullopt));
            list.put(now.back());
        }
        const QList<PosItem> before = now;
        const ItemList::Snapshot snapshot = list.snapshot();
        for (int round = 1; round <= 3; ++round) {
            for (PosItem &item : now) {
                // Each round writes names of about 12,000 characters, for example "1 5 " repeated
                // 3000 times, so most of the old text is let go of.
                item.name = QStringLiteral("%1 %2 ").arg(round).arg(item.variantId).repeated(3000);
                item.barcodes.append(QString::number(round * 10000 + item.variantId));
                item.priceRial += round;
                list.put(item);
                // The item is put a second time differing only in stock, and now keeps that last
                // version.
                PosItem priced = item;
                priced.stock += 1;
                list.put(priced);
                item = priced;
            }
        }
        list.remove({3, 17});
        now.removeIf(
            [](const PosItem &item) { return item.variantId == 3 || item.variantId == 17; });

        // The snapshot must still hold the 40 items exactly as they were before any round.
        QCOMPARE(itemsOf(snapshot.items), before);
        QCOMPARE(itemsOf(list), now);
        for (const PosItem &item : now) {
            QCOMPARE(list.find(item.variantId), std::optional(item));
            // The latest code of each item, 30000 + id, is unique and was added after the
            // snapshot.
            QCOMPARE(list.byCode(item.barcodes.back()), std::optional(item));
        }
        // Removed item 3 is found neither by id nor by its first code, 1003.
        QVERIFY(!list.find(3) && !list.byCode(QStringLiteral("1003")));
    }

    // A name that starts with a byte order mark: QString drops it when it reads UTF-8, the index
    // kept it, so the name was found before the index was built and not after.
    void byteOrderMarkIsNothing()
    {
        ItemList list;
        list.put(goods(1, QStringLiteral("\uFEFFچای سبز")));
        list.put(goods(2, QStringLiteral("قند \uFEFFشکسته")));
        // The first pass searches before the index exists and the second after warm builds it.
        // Both passes must agree.
        for (const bool indexed : {false, true}) {
            if (indexed)
                list.warm();
            QCOMPARE(idsOf(list.search(QStringLiteral("چای"))), Ids {1});
            QCOMPARE(idsOf(list.search(QStringLiteral("قند شکسته"))), Ids {2});
        }
    }

    // A build that threw left the catalogue building for good: no index was ever made again
    // and every search scanned.
    void failedIndexBuildIsTriedAgain()
    {
        Catalogue catalogue;
        catalogue.useWarehouse(3);
        // Every build throws, so the first remember's build fails. The wait then requires indexing
        // to end rather than stay in progress.
        catalogue.setIndexBuilder(
            [](const ItemList::Snapshot &) -> std::shared_ptr<const SearchIndex> {
                throw std::runtime_error("out of memory");
            });
        catalogue.remember(3, {goods(1, QStringLiteral("چای"))});
        QTRY_VERIFY(!catalogue.indexing());
        // Atomic, so QTRY_COMPARE can read the count while a build may be running.
        std::atomic<int> built = 0;
        catalogue.setIndexBuilder([&built](const ItemList::Snapshot &snapshot) {
            ++built;
            return ItemList::index(snapshot);
        });
        // A new remember after the failure must start exactly one fresh build, with the replaced
        // builder.
        catalogue.remember(3, {goods(2, QStringLiteral("قند"))});
        QTRY_COMPARE(built.load(), 1);
        QTRY_VERIFY(!catalogue.indexing());
        QCOMPARE(idsOf(catalogue.search(QStringLiteral("قند"))), Ids {2});
        // Ends the catalogue's background work before the test returns.
        catalogue.dispose();
    }

    void changedItemsAreFoldedAgain()
    {
        Catalogue catalogue;
        catalogue.useWarehouse(3);
        catalogue.remember(
            3, {goods(1, QStringLiteral("چای"), {"111"}), goods(2, QStringLiteral("قند"))});
        QCOMPARE(idsOf(catalogue.search(QStringLiteral("چای"))), Ids {1});
        // Item 1 comes back with a new name and code. The old name and code must no longer find
        // it.
        catalogue.remember(3, {goods(1, QStringLiteral("قهوه"), {"222"})});
        QCOMPARE(idsOf(catalogue.search(QStringLiteral("چای"))), Ids {});
        QCOMPARE(idsOf(catalogue.search(QStringLiteral("قهوه"))), Ids {1});
        QVERIFY(!catalogue.byCode(QStringLiteral("111")));
        QCOMPARE(catalogue.byCode(QStringLiteral("222"))->variantId, 1);
        // Name order puts item 2 first: the names share their first letter, and item 2's second
        // letter U+0646 is below item 1's U+0647.
        QCOMPARE(idsOf(catalogue.list()), (Ids {2, 1}));
        catalogue.dispose();
    }

    // The flat tables behind positions and codes, against Qt's own hashes, through additions,
    // changes and removals that leave gaps in runs of slots, across growth, with keys that
    // crowd a few slots (ids a power of two apart; codes of a few hashes, 0 among them).
    void idTablesAgreeWithQtsHashes()
    {
        QRandomGenerator random(26);
        PositionTable positions;
        QHash<qint64, qsizetype> expected;
        CodeTable codes;
        QMultiHash<uint64_t, qint64> links;
        // Ids are drawn in four shapes: multiples of 2^40 that lie far apart yet land near each
        // other in the table, small negatives, the three largest values, and small positives.
        const auto id = [&random]() -> qint64 {
            switch (random.bounded(4)) {
            case 0:
                return qint64(random.bounded(64)) << 40; // far apart, near in the table
            case 1:
                return -qint64(random.bounded(50));
            case 2:
                return std::numeric_limits<qint64>::max() - random.bounded(3);
            default:
                return random.bounded(3000);
            }
        };
        for (int step = 0; step < 60000; ++step) {
            const qint64 key = id();
            // For the first 30,000 steps only 8 hashes are used, so codes crowd a few slots. After
            // that they spread over 4000, while probes still read hashes 0–7.
            const uint64_t hash = uint64_t(random.bounded(step < 30000 ? 8 : 4000));
            // One step in five removes, one sets, and three add.
            switch (random.bounded(5)) {
            case 0:
                positions.remove(key);
                expected.remove(key);
                codes.remove(hash, key);
                links.remove(hash, key);
                break;
            case 1:
                positions.set(key, step);
                expected.insert(key, step);
                break;
            default:
                // add reports true only for a new key and keeps an existing position, which is why
                // expected keeps its old value.
                QCOMPARE(positions.add(key, step), !expected.contains(key));
                expected.insert(key, expected.value(key, step));
                // The same hash and id may go in more than once. QMultiHash keeps each copy, so
                // forEach must report each one too.
                codes.insert(hash, key);
                links.insert(hash, key);
                break;
            }
            // Squeezing every 5000 steps compacts both tables mid-run, and later steps must still
            // agree.
            if (step % 5000 == 4999) {
                positions.squeeze();
                codes.squeeze();
            }
            // Contents are compared only every 97th step, to keep the 60,000 steps quick.
            if (step % 97 != 0)
                continue;
            QCOMPARE(positions.size(), expected.size());
            for (auto it = expected.cbegin(); it != expected.cend(); ++it)
                QCOMPARE(positions.value(it.key()), it.value());
            for (int probe = 0; probe < 20; ++probe) {
                const qint64 other = id();
                // A missing id reads as −1, the same default given to QHash::value.
                QCOMPARE(positions.value(other), expected.value(other, -1));
                const uint64_t under = uint64_t(random.bounded(8));
                QList<qint64> found;
                codes.forEach(under, [&found](qint64 linked) { found.append(linked); });
                QList<qint64> wanted = links.values(under);
                std::sort(found.begin(), found.end());
                std::sort(wanted.begin(), wanted.end());
                QCOMPARE(found, wanted);
            }
        }
    }

    // Ids in the shapes price lists bring them: dense and ascending (kept in a plain array), from
    // far up, with gaps, descending, and mixed with ids far away (kept in the hash table), each
    // through removals, moves and additions again, the array emptied and started anew.
    void positionsOfIdsInEveryShape_data()
    {
        QTest::addColumn<QList<qint64>>("ids");
        QList<qint64> ascending;
        QList<qint64> far;
        QList<qint64> gaps;
        QList<qint64> descending;
        QList<qint64> mixed;
        for (qint64 i = 1; i <= 3000; ++i) {
            ascending.append(i);
            far.append(std::numeric_limits<qint64>::max() - 3000 + i);
            // Multiples of 3, except that every 100th id is 50 times i. For example, i = 99 gives
            // 297 and i = 100 gives 5000.
            gaps.append(i * (i % 100 == 0 ? 50 : 3));
            descending.append(5000 - i);
            // Every 7th id is a large negative and every 11th, when not also a 7th, is shifted up
            // by 40 bits. The rest stay dense.
            mixed.append(i % 7 == 0 ? -i * 1000003 : (i % 11 == 0 ? i << 40 : i));
        }
        QTest::newRow("dense ascending") << ascending;
        QTest::newRow("dense near the largest id") << far;
        QTest::newRow("with gaps") << gaps;
        QTest::newRow("descending") << descending;
        QTest::newRow("mixed with far ids") << mixed;
        QTest::newRow("negative first") << (QList<qint64> {-5, -4} + ascending);
    }

    void positionsOfIdsInEveryShape()
    {
        QFETCH(QList<qint64>, ids);
        PositionTable table;
        QHash<qint64, qsizetype> expected;
        // Checks every id of the row plus 0, −1, both extremes and 2^62, none of which a row
        // holds.
        const auto agree = [&] {
            QCOMPARE(table.size(), expected.size());
            for (qint64 id : ids)
                QCOMPARE(table.value(id), expected.value(id, -1));
            for (qint64 other : {qint64(0), qint64(-1), std::numeric_limits<qint64>::min(),
                     std::numeric_limits<qint64>::max(), qint64(1) << 62})
                QCOMPARE(table.value(other), expected.value(other, -1));
        };
        // Reserved up front so that the first adds may go into the plain array.
        table.reserve(ids.size());
        for (qsizetype i = 0; i < ids.size(); ++i) {
            QCOMPARE(table.add(ids[i], i), !expected.contains(ids[i]));
            expected.insert(ids[i], expected.value(ids[i], i));
        }
        agree();
        // Removes every third id. The following sets, every fifth from index 1, re-add some
        // removed ids such as index 6.
        for (qsizetype i = 0; i < ids.size(); i += 3) {
            table.remove(ids[i]);
            expected.remove(ids[i]);
        }
        for (qsizetype i = 1; i < ids.size(); i += 5) {
            table.set(ids[i], i * 2);
            expected.insert(ids[i], i * 2);
        }
        table.squeeze();
        agree();
        // Empties the table completely before ids come back in descending order.
        for (qint64 id : ids) {
            table.remove(id);
            expected.remove(id);
        }
        agree();
        for (qsizetype i = ids.size() - 1; i >= 0; i -= 2) {
            table.set(ids[i], i);
            expected.insert(ids[i], i);
        }
        agree();
    }

    // A list long enough to have its names folded on two threads answers, before its index is
    // built, exactly as its index does: no item is lost or shifted where the halves meet.
    void longListScansAsItsIndexAnswers()
    {
        // A separate seed from the random shop above.
        RandomShop shop(27);
        ItemList scanned;
        ItemList indexed;
        QList<PosItem> items;
        // An odd count, 25,001, so the two halves of the fold are unequal.
        for (qint64 id = 1; id <= 25001; ++id) {
            items.append(shop.item(id));
            scanned.put(items.back());
            indexed.put(items.back());
        }
        // The scanned list is prepared but not warmed, so its searches scan while its twin answers
        // from a built index.
        scanned.prepare();
        indexed.warm();
        // Every query shape, and whole names from the middle on, whose words are looked for
        // within each item's own stretch of the folded names.
        QStringList queries;
        for (int i = 0; i < 300; ++i)
            queries.append(shop.query(items));
        // Whole names from the middle of the list, around where the halves meet.
        for (qsizetype at = items.size() / 2 - 2; at <= items.size() / 2 + 200; ++at)
            queries.append(items.at(at).name);
        for (const QString &query : std::as_const(queries)) {
            const Ids found = idsOf(scanned.search(query));
            const Ids wanted = idsOf(indexed.search(query));
            if (found != wanted)
                QFAIL(qPrintable(QStringLiteral("«%1»: %2 instead of %3")
                                     .arg(query, toString(found), toString(wanted))));
        }
    }
};

// Runs the slots without a GUI application. The moc include supplies the meta-object for the
// Q_OBJECT class declared in this file.
QTEST_GUILESS_MAIN(CatalogueSearchTest)
#include "tst_catalogue_search.moc"
