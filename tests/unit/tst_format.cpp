/*
 * Tests the format helpers that turn numbers into Persian-digit text and read typed Persian or
 * Latin text back into numbers. In conversions_data the actual value is computed while each row is
 * built, so conversions only compares two strings; the other tests fetch their inputs and compare
 * a parsed or adjusted value. Amounts are held in rials, and the toman unit shows a tenth of the
 * rial figure, rounded half away from zero. The clamped helpers hold sums, differences and
 * roundings at the qint64 limits instead of wrapping, and the rows at those limits check that
 * nothing overflows.
 */
#include "format.h"

#include <QTest>

using namespace format;

class FormatTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void conversions_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        // Left-to-right isolate and pop directional isolate marks; the rows expect them only
        // around negative amounts, keeping the minus with its digits in right-to-left text.
        const QString lri = QStringLiteral("\u2066");
        const QString pdi = QStringLiteral("\u2069");

        QTest::newRow("faDigits none") << faDigits(QString()) << "";
        // Only the digits change; the points stay Latin.
        QTest::newRow("faDigits keeps the point") << faDigits(QStringLiteral("1.0.6")) << "۱.۰.۶";
        QTest::newRow("faDigits integer") << faDigits(qint64(-42)) << "-۴۲";
        QTest::newRow("group 0") << groupDigits(0) << "۰";
        QTest::newRow("group 999") << groupDigits(999) << "۹۹۹";
        // Digits are grouped in threes with the Persian group mark from 1000 up.
        QTest::newRow("group 1000") << groupDigits(1000) << "۱٬۰۰۰";
        QTest::newRow("group negative") << groupDigits(-1234567) << "-۱٬۲۳۴٬۵۶۷";
        // The smallest qint64 is printed in full, although its magnitude does not fit in a qint64.
        QTest::newRow("group smallest")
            << groupDigits(std::numeric_limits<qint64>::min()) << "-۹٬۲۲۳٬۳۷۲٬۰۳۶٬۸۵۴٬۷۷۵٬۸۰۸";
        QTest::newRow("money toman") << money(125000, toman) << "۱۲٬۵۰۰ تومان";
        // 125005 rials is 12500.5 tomans, which rounds up to 12501.
        QTest::newRow("money toman half up") << money(125005, toman) << "۱۲٬۵۰۱ تومان";
        QTest::newRow("money rial") << money(125000, rial) << "۱۲۵٬۰۰۰ ریال";
        // -15 rials is -1.5 tomans, which rounds away from zero to -2.
        QTest::newRow("money negative isolated")
            << money(-15, toman) << lri + "-۲" + pdi + " تومان";
        // -4 rials is -0.4 tomans, rounded to 0 and shown without a minus or isolate marks.
        QTest::newRow("money rounds to zero") << money(-4, toman) << "۰ تومان";
        // With the unit switched off, 5 rials reads as 0.5 tomans rounded to 1.
        QTest::newRow("money without unit") << money(5, toman, false) << "۱";
        // Any unit other than toman is read as rials.
        QTest::newRow("money other unit is rial") << money(7, QStringLiteral("usd")) << "۷ ریال";
        // The largest qint64 over ten is 922337203685477580.7, which rounds to ...581.
        QTest::newRow("money toman largest")
            << money(std::numeric_limits<qint64>::max(), toman) << "۹۲۲٬۳۳۷٬۲۰۳٬۶۸۵٬۴۷۷٬۵۸۱ تومان";
        QTest::newRow("money toman smallest") << money(std::numeric_limits<qint64>::min(), toman)
                                              << lri + "-۹۲۲٬۳۳۷٬۲۰۳٬۶۸۵٬۴۷۷٬۵۸۱" + pdi + " تومان";
        // The smallest plus 3 is ...805 rials, or -...580.5 tomans, which rounds away from zero to
        // the same -...581 as the smallest.
        QTest::newRow("money toman half near smallest")
            << money(std::numeric_limits<qint64>::min() + 3, toman)
            << lri + "-۹۲۲٬۳۳۷٬۲۰۳٬۶۸۵٬۴۷۷٬۵۸۱" + pdi + " تومان";
        QTest::newRow("money rial smallest") << money(std::numeric_limits<qint64>::min(), rial)
                                             << lri + "-۹٬۲۲۳٬۳۷۲٬۰۳۶٬۸۵۴٬۷۷۵٬۸۰۸" + pdi + " ریال";
        constexpr qint64 top = std::numeric_limits<qint64>::max();
        constexpr qint64 bottom = std::numeric_limits<qint64>::min();
        QTest::newRow("difference") << groupDigits(clampedMinus(5, 12)) << "-۷";
        // top minus -1 would pass the largest qint64, so the result is held there.
        QTest::newRow("difference held at the top")
            << groupDigits(clampedMinus(top, -1)) << groupDigits(top);
        QTest::newRow("difference held at the bottom")
            << groupDigits(clampedMinus(bottom + 5, 6)) << groupDigits(bottom);
        // Change is the difference of the two shown figures, so that the receipt adds up:
        // 1,400 − 1,358 = 42, where rounding 425 rials alone gives 43.
        QTest::newRow("change of shown tomans") << moneyBetween(14000, 13575, toman) << "۴۲ تومان";
        // In rials nothing is rounded, so the change is the plain 425.
        QTest::newRow("change in rials") << moneyBetween(14000, 13575, rial) << "۴۲۵ ریال";
        // 10 rials shows as 1 toman and 6 rials as 0.6, rounded to 1, so the shown change is 0.
        QTest::newRow("change without unit") << moneyBetween(10, 6, toman, false) << "۰";
        QTest::newRow("change held at the top")
            << moneyBetween(top, bottom, rial, false) << groupDigits(top);
        QTest::newRow("sum held at the top")
            << groupDigits(clampedPlus(top, 1)) << groupDigits(top);
        QTest::newRow("sum held at the bottom")
            << groupDigits(clampedPlus(bottom, -1)) << groupDigits(bottom);
        // Doubles far outside the qint64 range round to its limits, and NaN rounds to 0.
        QTest::newRow("round held at the top")
            << groupDigits(clampedRound(1e300)) << groupDigits(top);
        QTest::newRow("round held at the bottom")
            << groupDigits(clampedRound(-1e300)) << groupDigits(bottom);
        QTest::newRow("round not a number")
            << groupDigits(clampedRound(std::numeric_limits<double>::quiet_NaN())) << "۰";
        QTest::newRow("round half away") << groupDigits(clampedRound(-2.5)) << "-۳";
        // Quantities show at most three decimals, rounded half away from zero, with trailing zeros
        // and a zero fraction dropped and the Persian decimal mark.
        QTest::newRow("qty 2") << qty(2) << "۲";
        QTest::newRow("qty 2.0") << qty(2.0) << "۲";
        QTest::newRow("qty 1.5") << qty(1.5) << "۱٫۵";
        QTest::newRow("qty 0.25") << qty(0.25) << "۰٫۲۵";
        QTest::newRow("qty -0.5") << qty(-0.5) << "-۰٫۵";
        QTest::newRow("qty -1.5") << qty(-1.5) << "-۱٫۵";
        QTest::newRow("qty 1.0004") << qty(1.0004) << "۱";
        // 1.2346 rounds to 1.235; 2.9996 and -2.9996 round to whole threes.
        QTest::newRow("qty 1.2346") << qty(1.2346) << "۱٫۲۳۵";
        QTest::newRow("qty 1234.5") << qty(1234.5) << "۱٬۲۳۴٫۵";
        QTest::newRow("qty 2.9996") << qty(2.9996) << "۳";
        QTest::newRow("qty -2.9996") << qty(-2.9996) << "-۳";
        QTest::newRow("qty 0.05") << qty(0.05) << "۰٫۰۵";
        // Rounded by the exact value: times 1000 this one lands on the half.
        QTest::newRow("qty just below a half thousandth") << qty(0.9994999999999999) << "۰٫۹۹۹";
        QTest::newRow("qty -0.9994999999999999") << qty(-0.9994999999999999) << "-۰٫۹۹۹";
        QTest::newRow("qty 0.9995") << qty(0.9995) << "۱";
        // 62.5 thousandths rounds away from zero to 63.
        QTest::newRow("qty 0.0625 half away") << qty(0.0625) << "۰٫۰۶۳";
        QTest::newRow("qty 0.0005") << qty(0.0005) << "۰٫۰۰۱";
        QTest::newRow("qty 2.0004999") << qty(2.0004999) << "۲";
        QTest::newRow("qty 1e18") << qty(1e18) << "۱٬۰۰۰٬۰۰۰٬۰۰۰٬۰۰۰٬۰۰۰٬۰۰۰";
        // Quantities beyond the qint64 range, infinity included, are held at its limits.
        QTest::newRow("qty 1e20 held at the largest") << qty(1e20) << "۹٬۲۲۳٬۳۷۲٬۰۳۶٬۸۵۴٬۷۷۵٬۸۰۷";
        QTest::newRow("qty -1e20 held at the smallest")
            << qty(-1e20) << "-۹٬۲۲۳٬۳۷۲٬۰۳۶٬۸۵۴٬۷۷۵٬۸۰۸";
        QTest::newRow("qty infinite")
            << qty(std::numeric_limits<double>::infinity()) << "۹٬۲۲۳٬۳۷۲٬۰۳۶٬۸۵۴٬۷۷۵٬۸۰۷";
        QTest::newRow("qty not a number") << qty(std::numeric_limits<double>::quiet_NaN()) << "۰";
        // latinDigits drops group marks, commas, Arabic commas and spaces, reads the Persian
        // decimal mark and the slash as a point, and turns Persian and Arabic-Indic digits Latin,
        // yet leaves tabs in place.
        QTest::newRow("latin grouped decimal")
            << latinDigits(QStringLiteral("۱٬۲۳۴٫۵")) << "1234.5";
        QTest::newRow("latin slash") << latinDigits(QStringLiteral("12/5")) << "12.5";
        QTest::newRow("latin arabic-indic") << latinDigits(QStringLiteral("١٢٣")) << "123";
        QTest::newRow("latin drops commas and spaces")
            << latinDigits(QStringLiteral("1,2،3 4")) << "1234";
        QTest::newRow("latin keeps tabs") << latinDigits(QStringLiteral("1\t2")) << "1\t2";
        // Hours and minutes are padded to two digits.
        QTest::newRow("clock morning") << clock(QTime(9, 5)) << "۰۹:۰۵";
        QTest::newRow("clock evening") << clock(QTime(23, 59)) << "۲۳:۵۹";
    }

    void conversions()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    void parseAmount_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<qint64>("rials"); // -1 for none

        // Empty or blank text, a minus sign, letters and a second point each give no amount.
        QTest::newRow("empty") << "" << toman << qint64(-1);
        QTest::newRow("blanks") << "   " << toman << qint64(-1);
        QTest::newRow("negative") << "-5" << rial << qint64(-1);
        QTest::newRow("letters") << "12a" << rial << qint64(-1);
        QTest::newRow("two points") << "1.2.3" << rial << qint64(-1);
        QTest::newRow("persian in rial") << "۱۲۳" << rial << qint64(123);
        // Tomans are multiplied by ten: 1,250 tomans is 12500 rials.
        QTest::newRow("grouped toman") << "۱٬۲۵۰" << toman << qint64(12500);
        QTest::newRow("half toman") << "12.5" << toman << qint64(125);
        // 12.34 tomans is 123.4 rials, rounded down to 123; 12.35 is 123.5, rounded up to 124.
        QTest::newRow("toman rounds down") << "۱۲٫۳۴" << toman << qint64(123);
        QTest::newRow("toman rounds half up") << "12.35" << toman << qint64(124);
        QTest::newRow("rial rounds half up") << "10.5" << rial << qint64(11);
        QTest::newRow("leading point") << ".5" << toman << qint64(5);
        QTest::newRow("surrounding blanks") << " 40 " << rial << qint64(40);
        // A value beyond qint64 gives no amount rather than a wrapped one.
        QTest::newRow("too large") << "99999999999999999999" << rial << qint64(-1);
        QTest::newRow("19 digits") << "1234567890123456789" << rial << qint64(1234567890123456789);
        QTest::newRow("the largest")
            << "9223372036854775807" << rial << std::numeric_limits<qint64>::max();
        QTest::newRow("one past the largest") << "9223372036854775808" << rial << qint64(-1);
        // Rounding is checked against the limit too: ...806.5 rounds onto the largest qint64,
        // while ...807.5 would pass it and gives no amount.
        QTest::newRow("rounds up onto the largest")
            << "9223372036854775806.5" << rial << std::numeric_limits<qint64>::max();
        QTest::newRow("rounds up past the largest")
            << "9223372036854775807.5" << rial << qint64(-1);
        // 922337203685477580.7 tomans is exactly the largest qint64 in rials; one tenth more is
        // refused.
        QTest::newRow("largest in toman")
            << "922337203685477580.7" << toman << std::numeric_limits<qint64>::max();
        QTest::newRow("past the largest in toman") << "922337203685477580.8" << toman << qint64(-1);
        // Leading zeros do not count toward the length limit, so 23 characters still read as 12.
        QTest::newRow("leading zeros") << "00000000000000000000012" << rial << qint64(12);
    }

    void parseAmount()
    {
        QFETCH(QString, text);
        QFETCH(QString, unit);
        QFETCH(qint64, rials);
        const std::optional<qint64> parsed = format::parseAmount(text, unit);
        QCOMPARE(parsed.value_or(-1), rials);
    }

    // A drawer difference is worked out in rials and read in the unit: what the unit cannot show
    // is even. 274 expected, 27 toman counted was "0 toman short" in the warning tone.
    void evenWithin_data()
    {
        QTest::addColumn<qint64>("difference");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<qint64>("shown");
        // In tomans a difference of less than one toman, ten rials, either way reads as even: 274
        // expected and 270 counted gives -4, shown as 0.
        QTest::newRow("4 short in toman") << qint64(-4) << toman << qint64(0);
        QTest::newRow("6 over in toman") << qint64(6) << toman << qint64(0);
        QTest::newRow("9 short in toman") << qint64(-9) << toman << qint64(0);
        QTest::newRow("a toman short") << qint64(-10) << toman << qint64(-10);
        QTest::newRow("a rial over in rial") << qint64(1) << rial << qint64(1);
        QTest::newRow("even") << qint64(0) << toman << qint64(0);
        // The smallest qint64 comes back unchanged.
        QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << toman
                                  << std::numeric_limits<qint64>::min();
    }

    void evenWithin()
    {
        QFETCH(qint64, difference);
        QFETCH(QString, unit);
        QFETCH(qint64, shown);
        QCOMPARE(format::evenWithin(difference, unit), shown);
    }

    void parseQuantity_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("qty"); // -1 for none

        // The Persian decimal mark and the slash read as a point, and surrounding blanks are
        // trimmed.
        QTest::newRow("Persian decimal") << QStringLiteral("۱٫۵") << 1.5;
        QTest::newRow("slash") << QStringLiteral("1/5") << 1.5;
        QTest::newRow("point") << QStringLiteral("2.25") << 2.25;
        QTest::newRow("blanks around") << QStringLiteral(" ۳ ") << 3.0;
        QTest::newRow("zero") << QStringLiteral("0") << 0.0;
        // One billion is the largest quantity accepted; one more is refused, as is a 13-digit
        // barcode.
        QTest::newRow("bound") << QStringLiteral("1000000000") << 1e9;
        // Unlike latinDigits, which drops these marks, quantity parsing refuses a comma, an Arabic
        // comma, a group mark or an inner space rather than joining the digits.
        QTest::newRow("comma is no point") << QStringLiteral("1,5") << -1.0;
        QTest::newRow("Arabic comma") << QStringLiteral("۱،۵") << -1.0;
        QTest::newRow("group mark") << QStringLiteral("۱٬۵۰۰") << -1.0;
        QTest::newRow("space inside") << QStringLiteral("1 5") << -1.0;
        QTest::newRow("above the bound") << QStringLiteral("1000000001") << -1.0;
        // Exponents, negatives, nan, inf and empty text all give no quantity.
        QTest::newRow("exponent") << QStringLiteral("1e15") << -1.0;
        QTest::newRow("a barcode") << QStringLiteral("6260100000014") << -1.0;
        QTest::newRow("negative") << QStringLiteral("-1") << -1.0;
        QTest::newRow("not a number") << QStringLiteral("nan") << -1.0;
        QTest::newRow("infinite") << QStringLiteral("inf") << -1.0;
        QTest::newRow("empty") << QString() << -1.0;
    }

    void parseQuantity()
    {
        QFETCH(QString, typed);
        QFETCH(double, qty);
        // A missing quantity compares as -1.0, matching the rows' marker for none.
        QCOMPARE(format::parseQuantity(typed).value_or(-1.0), qty);
    }

    void amountInput_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");

        // Typed digits come back as Persian digits regrouped in threes; only the first 15 digits
        // of a longer entry are kept.
        QTest::newRow("persian digits grouped") << "۱۲۳۴"
                                                << "۱٬۲۳۴";
        QTest::newRow("17 digits keep 15") << "12345678901234567"
                                           << "۱۲۳٬۴۵۶٬۷۸۹٬۰۱۲٬۳۴۵";
        // The decimal mark is dropped, not read, so 12٫5 becomes 125; leading zeros and letters
        // vanish.
        QTest::newRow("decimal mark dropped") << "12٫5"
                                              << "۱۲۵";
        QTest::newRow("leading zeros vanish") << "0012"
                                              << "۱۲";
        QTest::newRow("nothing left") << "abc"
                                      << "";
        // An existing group mark plus an appended Latin digit is regrouped as a whole.
        QTest::newRow("regrouped after insert") << "۱٬۲۳۴5"
                                                << "۱۲٬۳۴۵";
    }

    void amountInput()
    {
        QFETCH(QString, typed);
        QFETCH(QString, text);
        // amountInput returns both the new text and where the caret goes in it.
        const AmountEdit edit = format::amountInput(typed);
        QCOMPARE(edit.text, text);
        QCOMPARE(edit.caret, int(text.size())); // at the end, or the start of an empty field
    }
};

// A GUI-less main runs the tests, and the moc file is included because the Q_OBJECT class is
// declared in this source file.
QTEST_GUILESS_MAIN(FormatTest)
#include "tst_format.moc"
