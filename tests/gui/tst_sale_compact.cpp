#include "sale_fixture.h"
#include "wheel_check.h"

#include "format.h"
#include "screens/sale/compact_layout.h"
#include "screens/sale/desktop_layout.h"
#include "screens/sale/dialogs/sale_done_dialog.h"
#include "screens/sale/sale_screen.h"
#include "screens/sale/search_bar.h"
#include "screens/scanner_screen.h"
#include "ui/elided_label.h"
#include "ui/info_row.h"
#include "ui/main_button.h"
#include "ui/zv_row.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

// The sale screen in a narrow window against a sandbox: the compact layout, the switch of
// layouts at 900 pixels, and the scanner opened from it.
class SaleCompactTest : public QObject
{
    Q_OBJECT

    SaleFixture m_fixture;
    std::unique_ptr<SaleScreen> m_screen;

    SaleScreenState &state() const { return m_screen->state(); }
    QLineEdit *search() const { return visible<QLineEdit>(SaleSearchBar::fieldKey); }
    template <typename T = QWidget> T *visible(const QString &key) const
    {
        for (T *widget : m_screen->findChildren<T *>(key))
            if (widget->isVisible())
                return widget;
        return nullptr;
    }

    SaleScreen &openReady(int width = 800)
    {
        m_screen = std::make_unique<SaleScreen>(*m_fixture.session);
        m_screen->setLayoutDirection(Qt::RightToLeft);
        m_screen->resize(width, 700);
        m_screen->show();
        if (!QTest::qWaitForWindowExposed(m_screen.get()))
            qWarning("the screen was not shown");
        m_screen->activateWindow();
        if (!QTest::qWaitForWindowActive(m_screen.get()))
            qWarning("the screen did not become active");
        if (!SaleFixture::ready(state()))
            qWarning("the till did not come up");
        QApplication::processEvents();
        return *m_screen;
    }

    void twoLines()
    {
        for (qint64 id : {42, 7, 7})
            state().pick(m_fixture.item(state(), id));
        QTRY_VERIFY(state().till().quote() && !state().till().quoting());
        QApplication::processEvents();
    }

    // The answer of a message box opened by the layout, by its button's text.
    void answer(const QString &button)
    {
        QMessageBox *box = nullptr;
        QTRY_VERIFY((box = m_screen->findChild<QMessageBox *>(CompactLayout::clearDialogKey))
            && box->isVisible());
        QCOMPARE(box->text(), QStringLiteral("همهٔ کالاهای سبد برداشته شود؟"));
        for (QAbstractButton *candidate : box->buttons())
            if (candidate->text() == button)
                QTest::mouseClick(candidate, Qt::LeftButton);
        QTRY_VERIFY(!m_screen->findChild<QMessageBox *>(CompactLayout::clearDialogKey));
    }

private Q_SLOTS:
    void initTestCase()
    {
        setUpApplication();
        QVERIFY2(m_fixture.startSandbox(), qPrintable(m_fixture.sandbox->errorString()));
    }

    void init() { m_fixture.reset(); }

    void cleanup()
    {
        m_screen.reset();
        m_fixture.session.reset();
    }

    // On a small screen at a scale of 1.5 (1024 × 600 and 1280 × 720, less the title bar) the sale
    // bar keeps to one line, the total beside the button; on a tall window the total is above it.
    // Both when the window opens at that size and when it is resized to it.
    void saleBarFitsTheHeight_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("resized");
        QTest::addColumn<bool>("oneLine");
        QTest::newRow("683x387") << QSize(683, 387) << false << true;
        QTest::newRow("853x467") << QSize(853, 467) << false << true;
        QTest::newRow("853x467, resized") << QSize(853, 467) << true << true;
        QTest::newRow("800x700") << QSize(800, 700) << false << false;
        QTest::newRow("800x700, resized") << QSize(800, 700) << true << false;
    }
    void saleBarFitsTheHeight()
    {
        QFETCH(QSize, size);
        QFETCH(bool, resized);
        QFETCH(bool, oneLine);
        openReady(size.width());
        m_screen->resize(resized ? QSize(size.width(), oneLine ? 700 : 400) : size);
        twoLines();
        m_screen->resize(size);
        QWidget *bar = nullptr;
        QTRY_VERIFY((bar = visible(CompactLayout::saleBarKey)));
        QApplication::processEvents();
        auto *total = bar->findChild<InfoRow *>();
        auto *sell = visible<MainButton>(CompactLayout::sellKey);
        QVERIFY(total && total->isVisible() && sell);
        QCOMPARE(total->valueLabel()->text(),
            format::money(state().till().quote()->totalRial, state().unit()));
        const QRect row(total->mapTo(bar, QPoint(0, 0)), total->size());
        const QRect button(sell->mapTo(bar, QPoint(0, 0)), sell->size());
        if (oneLine) {
            QVERIFY2(
                bar->height() * 5 <= size.height(), qPrintable(QString::number(bar->height())));
            QVERIFY(!row.intersects(button));
            QVERIFY(row.top() < button.bottom() && button.top() < row.bottom());
            QVERIFY(row.left() > button.left()); // the total at the start (right) side
        } else {
            QVERIFY(row.bottom() < button.top());
        }
    }

    // Narrowing and widening the window keeps the cart, the search with its results, the
    // amount handed over, the section and the keyboard in the search field.
    void widthSwitchKeepsEverything()
    {
        openReady(1366);
        QVERIFY(qobject_cast<DesktopLayout *>(m_screen->view()));
        twoLines();
        state().setTendered(5000000);
        QTRY_VERIFY(search() && search()->hasFocus());
        typeText(search(), QStringLiteral("شیر"));
        QTRY_VERIFY(!state().searching() && state().resultsFor() == QStringLiteral("شیر"));
        const size_t results = state().results().size();
        QVERIFY(results > 0);

        m_screen->resize(899, 700);
        QVERIFY(qobject_cast<CompactLayout *>(m_screen->view()));
        QCOMPARE(search()->text(), QStringLiteral("شیر"));
        QVERIFY(search()->hasFocus());
        QTRY_VERIFY(visible(CompactLayout::resultKey + QStringLiteral("0")));
        QCOMPARE(state().results().size(), results);
        QCOMPARE(state().till().lines().size(), size_t(2));
        QCOMPARE(state().tendered(), std::optional<qint64>(5000000));

        m_screen->resize(900, 700);
        QVERIFY(qobject_cast<DesktopLayout *>(m_screen->view()));
        QCOMPARE(search()->text(), QStringLiteral("شیر"));
        QTRY_VERIFY(search()->hasFocus());
        QTRY_VERIFY(visible(QStringLiteral("goods-tile")));
        QVERIFY(visible(QStringLiteral("till-line-1")));
        QCOMPARE(state().tendered(), std::optional<qint64>(5000000));

        // Narrow again, the search emptied: the cart.
        m_screen->resize(640, 700);
        search()->selectAll();
        QTest::keyClick(search(), Qt::Key_Backspace);
        QTRY_VERIFY(visible(CompactLayout::lineKey + QStringLiteral("1")));
        QCOMPARE(visible<QLabel>(CompactLayout::countKey)->text(), QStringLiteral("۲ اقلام"));
        QVERIFY(visible(CompactLayout::saleBarKey));

        // A section other than the sale stays chosen while the window is narrow.
        state().go(TillSection::settings);
        m_screen->resize(700, 700);
        m_screen->resize(1200, 700);
        QCOMPARE(state().section(), TillSection::settings);
    }

    // The narrow till has no tender keys: an amount typed while the window was wide is not
    // the narrow sale's, so its confirmation shows no change.
    void aNarrowSaleCarriesNoTender()
    {
        openReady(1366);
        twoLines();
        state().setTendered(500000000);
        m_screen->resize(800, 700);
        QTRY_VERIFY(visible(CompactLayout::sellKey));
        QTest::mouseClick(visible(CompactLayout::sellKey), Qt::LeftButton);
        SaleDoneDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = m_screen->findChild<SaleDoneDialog *>()) && dialog->isVisible());
        const auto *change = dialog->findChild<QLabel *>(SaleDoneDialog::changeKey);
        QVERIFY(!change || change->text().isEmpty());
        dialog->reject();
    }

    void theTillBodyWithResults()
    {
        openReady();
        QVERIFY(visible(CompactLayout::scanKey));
        QVERIFY(visible(CompactLayout::emptyKey));
        QVERIFY(!visible(CompactLayout::saleBarKey));
        QVERIFY(!visible(CompactLayout::clearKey));
        typeText(search(), QStringLiteral("شیر"));
        QTRY_VERIFY(!state().searching() && state().resultsFor());
        QTRY_VERIFY(visible<ZvRow>(CompactLayout::resultKey + QStringLiteral("0")));
        auto *row = visible<ZvRow>(CompactLayout::resultKey + QStringLiteral("0"));
        QVERIFY(row->hasAction());
        QVERIFY(row->findChild<ElidedLabel *>(QStringLiteral("row-subtitle"))
                    ->text()
                    .startsWith(QStringLiteral("موجودی این انبار: ")));
        saveScreenshot(m_screen.get(), QStringLiteral("compact-results"));
        QTest::mouseClick(row, Qt::LeftButton);
        QCOMPARE(state().till().lines().size(), size_t(1));
        QCOMPARE(search()->text(), QString());
        QTRY_VERIFY(!search()->hasFocus()); // the on-screen keyboard closes
        QTRY_VERIFY(visible(CompactLayout::lineKey + QStringLiteral("0")));
        QTRY_VERIFY(visible(CompactLayout::saleBarKey));
    }

    // The keyboard's search action asks at once, once, and adds nothing even for a code that
    // names one good.
    void searchActionRunsAtOnceAndNeverAdds()
    {
        openReady();
        QTest::keyClicks(search(), SaleFixture::code42);
        QTest::keyClick(search(), Qt::Key_Return);
        QVERIFY(state().searching());
        QTRY_VERIFY(!state().searching());
        QCOMPARE(state().results().size(), size_t(1));
        QTest::qWait(500); // past the pause after typing: no second search
        QCOMPARE(m_fixture.requests(QStringLiteral("/pos/find")).size(), 1);
        QVERIFY(state().till().lines().empty());
        QCOMPARE(search()->text(), SaleFixture::code42);
    }

    // The clear button asks first; "انصراف" keeps the cart, "بله" empties it.
    void clearAsksFirst()
    {
        openReady();
        twoLines();
        QTRY_VERIFY(visible(CompactLayout::clearKey));
        QTest::mouseClick(visible<QAbstractButton>(CompactLayout::clearKey), Qt::LeftButton);
        answer(QStringLiteral("انصراف"));
        QCOMPARE(state().till().lines().size(), size_t(2));
        QTest::mouseClick(visible<QAbstractButton>(CompactLayout::clearKey), Qt::LeftButton);
        answer(QStringLiteral("بله"));
        QVERIFY(state().till().lines().empty());
        QTRY_VERIFY(visible(CompactLayout::emptyKey));
        QVERIFY(!visible(CompactLayout::saleBarKey));
    }

    // A line at one shows a delete icon; tapping it removes the last line and the sale bar.
    void theCartWithOptions()
    {
        openReady();
        twoLines();
        QTRY_VERIFY(visible(CompactLayout::customerKey));
        QVERIFY(visible(CompactLayout::methodKey + state().till().method()));
        QVERIFY(visible(CompactLayout::totalsKey));
        auto *sell = visible<MainButton>(CompactLayout::sellKey);
        QVERIFY(sell && sell->isEnabled());
        QVERIFY(sell->text().startsWith(QStringLiteral("ثبت فروش · ")));
        // Scrolled down to the options and the totals.
        auto *cart = visible<QScrollArea>(CompactLayout::cartKey);
        cart->verticalScrollBar()->setValue(cart->verticalScrollBar()->maximum());
        saveScreenshot(m_screen.get(), QStringLiteral("compact-cart"));
        // Scrolling the cart over the cash box moves the cart, never the cash box.
        int choices = 0;
        QCOMPARE(wheelMovedAChoice(m_screen.get(), &choices), QString());
        QVERIFY(choices > 0);

        state().step(state().till().lines().back(), -1); // the second line down to one
        QTRY_COMPARE(state().till().lines().back().qty, 1.0);
        QTest::mouseClick(
            visible<QAbstractButton>(CompactLayout::lineKey + QStringLiteral("0-remove")),
            Qt::LeftButton);
        QTRY_COMPARE(state().till().lines().size(), size_t(1));
        QTest::mouseClick(
            visible<QAbstractButton>(CompactLayout::lineKey + QStringLiteral("0-remove")),
            Qt::LeftButton);
        QTRY_VERIFY(state().till().lines().empty());
        QTRY_VERIFY(visible(CompactLayout::emptyKey));
        QVERIFY(!visible(CompactLayout::saleBarKey));
    }

    // The cart changes in place: the cards already drawn stay the same widgets, the line just
    // added or changed comes into view, and an edit keeps the scroll where it was.
    void theCartKeepsItsCardsAndTheNewestLineInView()
    {
        openReady();
        const std::vector<PosItem> goods = state().catalogue().list();
        QVERIFY(goods.size() >= 6);
        state().pick(goods[0]);
        QWidget *firstCard = nullptr;
        QTRY_VERIFY((firstCard = visible(CompactLayout::lineKey + QStringLiteral("0"))));
        auto *cart = visible<QScrollArea>(CompactLayout::cartKey);
        QVERIFY(cart);
        const auto inView = [cart](QWidget *card) {
            const QRect shown(card->mapTo(cart->viewport(), QPoint(0, 0)), card->size());
            return cart->viewport()->rect().contains(shown);
        };
        for (size_t i = 1; i < 6; ++i) {
            state().pick(goods[i]);
            QWidget *card = nullptr;
            QTRY_VERIFY((card = visible(CompactLayout::lineKey + QString::number(i))));
            QTRY_VERIFY(inView(card));
        }
        QCOMPARE(visible<QScrollArea>(CompactLayout::cartKey), cart);
        QCOMPARE(visible(CompactLayout::lineKey + QStringLiteral("0")), firstCard);
        const int scrolled = cart->verticalScrollBar()->value();
        QVERIFY(scrolled > 0);

        // A step on the last line keeps the scroll; scanned again, the first line comes back.
        state().step(state().till().lines().back(), +1);
        QTRY_COMPARE(visible<QPushButton>(CompactLayout::lineKey + QStringLiteral("5-qty"))->text(),
            QStringLiteral("۲"));
        QTest::qWait(50);
        QCOMPARE(cart->verticalScrollBar()->value(), scrolled);
        state().pick(goods[0]);
        QTRY_VERIFY(inView(firstCard));
        QCOMPARE(visible<QPushButton>(CompactLayout::lineKey + QStringLiteral("0-qty"))->text(),
            QStringLiteral("۲"));
    }

    // Without a connection: no scan button, prices from this computer's list, rows that add
    // nothing, the cart locked away with the sale bar.
    void offlineLooksOnly()
    {
        openReady();
        twoLines();
        QVERIFY(m_fixture.sandbox->closeWithoutReply(QStringLiteral("/pos/*"), -1));
        typeText(search(), QStringLiteral("سوسیس"));
        QTest::keyClick(search(), Qt::Key_Return);
        QTRY_VERIFY(state().offline());
        QTRY_VERIFY(state().resultsFor() == QStringLiteral("سوسیس") && !state().results().empty());
        QTRY_VERIFY(visible(CompactLayout::offlineKey));
        QVERIFY(!visible(CompactLayout::scanKey));
        QVERIFY(!visible(CompactLayout::saleBarKey));
        QCOMPARE(search()->placeholderText(),
            QStringLiteral("برای دیدن قیمت، نام کالا را بنویسید یا بارکد بزنید"));
        auto *row = visible<ZvRow>(CompactLayout::resultKey + QStringLiteral("0"));
        QVERIFY(row && !row->hasAction());
        QTest::mouseClick(row, Qt::LeftButton);
        QCOMPARE(state().till().lines().size(), size_t(2));
        search()->selectAll();
        QTest::keyClick(search(), Qt::Key_Backspace);
        QTRY_VERIFY(visible(CompactLayout::lockKey));
        QVERIFY(!visible(CompactLayout::lineKey + QStringLiteral("0")));
    }

    // A role that only looks: a tapped result still goes into the cart, but there are no sale
    // options and no sale bar.
    void viewerLooksAndAddsOnly()
    {
        m_fixture.reset(QStringLiteral("viewer@zelvora.test"));
        openReady();
        QTRY_VERIFY(visible(CompactLayout::viewOnlyKey));
        QTest::keyClicks(search(), SaleFixture::code42);
        QTest::keyClick(search(), Qt::Key_Return);
        QTRY_VERIFY(visible<ZvRow>(CompactLayout::resultKey + QStringLiteral("0")));
        QTest::mouseClick(
            visible<ZvRow>(CompactLayout::resultKey + QStringLiteral("0")), Qt::LeftButton);
        QCOMPARE(state().till().lines().size(), size_t(1));
        QTRY_VERIFY(visible(CompactLayout::lineKey + QStringLiteral("0")));
        QVERIFY(!visible(CompactLayout::customerKey));
        QVERIFY(!visible(CompactLayout::saleBarKey));
    }

    // The scan button opens the scanner with the till's lookup: one good is added and said,
    // none is said in amber, several close the scanner and fill the search with the list.
    void scanning()
    {
        platform::provide<CameraReaders>(nullptr);
        openReady();
        QTest::mouseClick(visible<QAbstractButton>(CompactLayout::scanKey), Qt::LeftButton);
        ScannerScreen *scanner = nullptr;
        QTRY_VERIFY((scanner = m_screen->findChild<ScannerScreen *>()) && scanner->isVisible());
        waitTask(scanner->handle(SaleFixture::code42));
        QVERIFY(scanner->ok());
        QVERIFY(scanner->message()->endsWith(QStringLiteral("در سبد: ۱ بسته")));
        QCOMPARE(state().till().lines().size(), size_t(1));
        waitTask(scanner->handle(QStringLiteral("0000000000000")));
        QVERIFY(!scanner->ok());
        QCOMPARE(*scanner->message(), QStringLiteral("کالایی با بارکد «0000000000000» پیدا نشد."));
        waitTask(scanner->handle(SaleFixture::sharedCode));
        QTRY_VERIFY(!m_screen->findChild<ScannerScreen *>());
        QCOMPARE(search()->text(), SaleFixture::sharedCode);
        QCOMPARE(state().results().size(), size_t(2));
        QTRY_VERIFY(visible(CompactLayout::resultKey + QStringLiteral("1")));
        QVERIFY(visible(CompactLayout::noticeKey));
    }
};

QTEST_MAIN(SaleCompactTest)
#include "tst_sale_compact.moc"
