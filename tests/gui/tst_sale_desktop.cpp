/*
 * Drives the desktop layout of the sale screen against the sandboxed service held by SaleFixture
 * and checks what it shows, how keys and clicks act, and how it behaves offline. Each test opens a
 * fresh SaleScreen on the fixture's session, right to left at 1366 by 768, then steers it through
 * SaleScreenState calls, simulated keys and clicks, and sandbox faults such as delays, failures or
 * closed connections. Widgets are found by object name, and only visible ones count. init resets
 * the fixture before every test and data row, and cleanup destroys the screen before the session
 * it was built on.
 */
#include "sale_fixture.h"

#include "desktop/parts/amount_display.h"
#include "desktop/parts/desk_tab.h"
#include "desktop/parts/key_cap.h"
#include "desktop/parts/rail_item.h"
#include "desktop/sections/settings_section.h"
#include "desktop/updater.h"
#include "format.h"
#include "screens/sale/desktop_layout.h"
#include "screens/sale/goods_area.h"
#include "screens/sale/receipt_pane.h"
#include "screens/sale/sale_screen.h"
#include "screens/sale/search_bar.h"
#include "screens/sale/warehouse_choice.h"
#include "ui/elided_label.h"
#include "ui/fit_line.h"
#include "ui/main_button.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>

// The desktop layout of the sale screen against a sandbox: what it shows, the keyboard map
// and screenshots at the window's size.
class SaleDesktopTest : public QObject
{
    Q_OBJECT

    SaleFixture m_fixture;
    // The screen under test, rebuilt by openScreen; it takes the fixture's session by reference,
    // so cleanup must destroy it before that session.
    std::unique_ptr<SaleScreen> m_screen;

    // Dereferences m_screen without a check, so it may only be called after openScreen or a test
    // has built a screen.
    SaleScreenState &state() const { return m_screen->state(); }
    // Looked up again on every call, so it always finds the field of the screen that exists now,
    // even after a test rebuilds it.
    QLineEdit *search() const { return named<QLineEdit>(m_screen.get(), SaleSearchBar::fieldKey); }
    // Several widgets may share an object name, with only one shown at a time, so this returns the
    // first visible match in findChildren order, or nullptr when none is shown. Many checks rely
    // on that nullptr to assert that a part is hidden.
    template <typename T = QWidget> T *visible(const QString &key) const
    {
        for (T *widget : m_screen->findChildren<T *>(key))
            if (widget->isVisible())
                return widget;
        return nullptr;
    }

    // Returns -1 when the held-carts rail item is not shown, so a missing item is never mistaken
    // for a badge of 0.
    int heldBadge() const
    {
        const auto *item = visible<_RailItem>(QStringLiteral("rail-held"));
        return item ? item->badge() : -1;
    }

    // Exposure or activation that does not happen only logs a warning, and the later checks decide
    // the test. Activation matters because the key presses and focus checks below need the window
    // to be the active one.
    SaleScreen &openScreen()
    {
        m_screen = std::make_unique<SaleScreen>(*m_fixture.session);
        m_screen->setLayoutDirection(Qt::RightToLeft);
        m_screen->resize(1366, 768);
        m_screen->show();
        if (!QTest::qWaitForWindowExposed(m_screen.get()))
            qWarning("the screen was not shown");
        m_screen->activateWindow();
        if (!QTest::qWaitForWindowActive(m_screen.get()))
            qWarning("the screen did not become active");
        return *m_screen;
    }

    // processEvents runs the layout and repaint work already queued, so checks made right after
    // see the built till and not a half-laid-out one.
    SaleScreen &openReady()
    {
        openScreen();
        if (!SaleFixture::ready(state()))
            qWarning("the till did not come up");
        QApplication::processEvents();
        return *m_screen;
    }

    // Picks 42, 7, 42, 123, 7, 7. Repeats raise a line's quantity, so the cart has three lines in
    // first-pick order: 42 with 2, 7 with 3 and 123 with 1. It then waits for the service's quote.
    void threeLines()
    {
        for (qint64 id : {42, 7, 42, 123, 7, 7})
            state().pick(m_fixture.item(state(), id));
        QTRY_VERIFY(state().till().quote());
    }

private Q_SLOTS:
    // The sandbox starts once for all the tests; if it fails, its errorString becomes the failure
    // message.
    void initTestCase()
    {
        setUpApplication();
        QVERIFY2(m_fixture.startSandbox(), qPrintable(m_fixture.sandbox->errorString()));
    }

    // Runs before each test function and each data row, so no test depends on what an earlier one
    // left behind.
    void init() { m_fixture.reset(); }

    // The screen goes first because it holds a reference to the session reset on the next line.
    void cleanup()
    {
        m_screen.reset();
        m_fixture.session.reset();
    }

    // The layout built its settings section with no updater, so the version row never told of
    // an update; it gets the root's.
    void settingsShowTheRootsUpdater()
    {
        // The updater lives on this test's stack, which is why the screen is destroyed at the end,
        // before the updater goes out of scope.
        Updater updater(m_fixture.sandbox->baseUrl());
        // Built by hand instead of through openScreen so that the updater can be passed as the
        // third argument.
        m_screen = std::make_unique<SaleScreen>(*m_fixture.session, nullptr, &updater);
        m_screen->resize(1366, 768);
        m_screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
        state().go(TillSection::settings);
        QLabel *line = nullptr;
        QTRY_VERIFY((line = visible<QLabel>(SettingsSection::updateLineKey)));
        // The line must match what SettingsSection::updateLine gives for this very updater, which
        // proves the settings section got this instance.
        QCOMPARE(line->text(), SettingsSection::updateLine(&updater));
        QCOMPARE(line->text(), QStringLiteral("صندوق زلورا · به‌روز است"));
        m_screen.reset(); // before the updater it was given
    }

    void saleWithThreeLines()
    {
        openReady();
        QTRY_VERIFY(search()->hasFocus());
        threeLines();
        QApplication::processEvents();
        QCOMPARE(visible<QLabel>(QStringLiteral("till-line-0-total"))->text(),
            QStringLiteral("۲۹۲٬۰۰۰ تومان"));
        QCOMPARE(
            visible<QPushButton>(QStringLiteral("till-line-1-qty"))->text(), QStringLiteral("۳"));
        QVERIFY(visible(QStringLiteral("till-hold")));
        QVERIFY(visible(QStringLiteral("sell"))->isEnabled());
        // While online there is no lock over the cart and no offline banner, but the sync
        // indicator is shown.
        QVERIFY(!visible(ReceiptPane::lockKey));
        QVERIFY(!visible(DesktopLayout::bannerKey));
        QVERIFY(visible(DesktopLayout::syncKey));
        saveScreenshot(m_screen.get(), QStringLiteral("sale-three-lines"));
    }

    // A scan draws its row and the totals in place: the rows already drawn stay the same
    // widgets, and the goods beside them are not built again. The cart keeps the line just
    // added or changed in view; an edit keeps the scroll where it was.
    void theCartKeepsItsRowsAndTheNewestLineInView()
    {
        // At least nine goods are needed so the rows overflow the cart's viewport at this window
        // size; otherwise the scroll check below cannot pass.
        openReady();
        const std::vector<PosItem> goods = state().catalogue().list();
        QVERIFY(goods.size() >= 9);
        state().pick(goods[0]);
        QWidget *firstRow = visible(ReceiptPane::lineKey + QStringLiteral("0"));
        QWidget *tab = visible(GoodsArea::topTabKey);
        QVERIFY(firstRow && tab);
        // The scroll area is three parents above a row. If the widget tree changes, the cast
        // yields nullptr and the next QVERIFY stops the test.
        auto *scroller
            = qobject_cast<QScrollArea *>(firstRow->parentWidget()->parentWidget()->parentWidget());
        QVERIFY(scroller);
        // A row counts as in view only if its whole rectangle, mapped into the viewport's
        // coordinates, fits inside the viewport.
        const auto inView = [scroller](QWidget *row) {
            const QRect shown(row->mapTo(scroller->viewport(), QPoint(0, 0)), row->size());
            return scroller->viewport()->rect().contains(shown);
        };
        // Each pick adds line i, and that newest row must end up fully in view.
        for (size_t i = 1; i < 9; ++i) {
            state().pick(goods[i]);
            QWidget *row = nullptr;
            QTRY_VERIFY((row = visible(ReceiptPane::lineKey + QString::number(i))));
            QTRY_VERIFY(inView(row));
        }
        // Comparing the widget pointers shows that the first row and the goods tab were kept and
        // updated, not rebuilt.
        QCOMPARE(visible(ReceiptPane::lineKey + QStringLiteral("0")), firstRow);
        QCOMPARE(visible(GoodsArea::topTabKey), tab);
        // The scroll value after the ninth line is the reference for the two edits that follow.
        const int scrolled = scroller->verticalScrollBar()->value();
        // If the cart never scrolled, the message gives the viewport, rows and window heights to
        // help explain why.
        QVERIFY2(scrolled > 0,
            qPrintable(QStringLiteral("viewport %1, rows %2, window %3")
                           .arg(scroller->viewport()->height())
                           .arg(scroller->widget()->height())
                           .arg(m_screen->height())));

        // The same good again, and a step on the last line: the scroll stays.
        state().pick(goods[8]);
        QTRY_COMPARE(visible<QPushButton>(ReceiptPane::lineKey + QStringLiteral("8-qty"))->text(),
            QStringLiteral("۲"));
        state().step(state().till().lines().back(), +1);
        // Nothing signals that a scroll did not happen, so a short fixed wait lets any pending
        // scroll take place before the value is compared.
        QTest::qWait(50);
        QCOMPARE(scroller->verticalScrollBar()->value(), scrolled);
        // Scanned again, a line far above comes into view.
        state().pick(goods[0]);
        // The first row is the very widget saved earlier, scrolled back into view by the repeated
        // pick.
        QTRY_VERIFY(inView(firstRow));
        QCOMPARE(visible<QPushButton>(ReceiptPane::lineKey + QStringLiteral("0-qty"))->text(),
            QStringLiteral("۲"));
    }

    // Someone waiting for a first list of many goods sees the count of those fetched grow.
    void firstDownloadCountsTheGoodsFetched()
    {
        // The catalogue reply is held back for a second, so the partial count has time to be seen
        // before the download finishes.
        QVERIFY(m_fixture.sandbox->delay(QStringLiteral("/pos/catalogue"), 1000));
        openScreen();
        // Returns an empty string while the sync label is hidden, so the QTRY loops below keep
        // polling instead of dereferencing null.
        const auto syncText = [this] {
            const auto *label = visible<QLabel>(DesktopLayout::syncKey + QStringLiteral("-text"));
            return label ? label->text() : QString();
        };
        // Waits up to 15 seconds for the progress text to report 500 goods fetched.
        QTRY_COMPARE_WITH_TIMEOUT(
            syncText(), QStringLiteral("دریافت فهرست کالاها: ۵۰۰ کالا"), 15000);
        // With the delay removed the download completes, and the final text starts with the full
        // catalogue length in grouped digits.
        QVERIFY(m_fixture.sandbox->clearFaults());
        QVERIFY(SaleFixture::ready(state()));
        QTRY_VERIFY(syncText().startsWith(
            format::groupDigits(state().catalogue().length()) + QStringLiteral(" کالا روی")));
    }

    void typingShowsTheResultsAndAClickAddsOne()
    {
        openReady();
        QTRY_VERIFY(search()->hasFocus());
        typeText(search(), QStringLiteral("شیر"));
        // resultsFor is non-empty only once a search has finished for some text; searching must
        // also be false before the tiles are read.
        QTRY_VERIFY(!state().searching() && state().resultsFor());
        QTRY_VERIFY(visible(QStringLiteral("tab-results")));
        const QList<GoodsTile *> tiles = m_screen->findChildren<GoodsTile *>();
        QVERIFY(!tiles.isEmpty());
        GoodsTile *first = nullptr;
        // Takes the first visible tile in findChildren order; hidden tiles that are kept for reuse
        // are skipped.
        for (GoodsTile *tile : tiles)
            if (tile->isVisible() && !first)
                first = tile;
        QVERIFY(first && first->hasAction());
        // Tiles keep a fixed height and never grow wider than GoodsTile::maxWidth.
        QVERIFY(first->width() <= GoodsTile::maxWidth);
        QCOMPARE(first->height(), GoodsTile::tileHeight);
        // A click adds one line, empties the field, gives the focus back to it and returns to the
        // top tab.
        QTest::mouseClick(first, Qt::LeftButton);
        QCOMPARE(state().till().lines().size(), size_t(1));
        QCOMPARE(search()->text(), QString());
        QTRY_VERIFY(search()->hasFocus());
        QTRY_VERIFY(visible(GoodsArea::topTabKey));
    }

    // The tiles of one list serve the next: each shows and adds its new good, and none of the
    // old list stays behind.
    void theNextGoodsTakeOverTheTiles()
    {
        openReady();
        // Opening the all tab first builds more than three tiles, so the search results below have
        // existing tiles to reuse.
        visible<DeskTab>(GoodsArea::allTabKey)->click();
        QTRY_VERIFY(m_screen->findChildren<GoodsTile *>().size() > 3);
        typeText(search(), QStringLiteral("شیر"));
        QTRY_VERIFY(!state().searching() && state().resultsFor());
        QTRY_VERIFY(visible(QStringLiteral("tab-results")));
        const std::vector<PosItem> results = state().results();
        QVERIFY(results.size() > 1);
        // shown collects every GoodsTile, hidden ones included. Matching it exactly against the
        // results proves that no tile still carries a good from the earlier list.
        QList<qint64> shown, expected;
        for (const PosItem &item : results)
            expected << item.variantId;
        GoodsTile *second = nullptr;
        for (GoodsTile *tile : m_screen->findChildren<GoodsTile *>()) {
            shown << tile->item().variantId;
            if (tile->item().variantId == results[1].variantId)
                second = tile;
        }
        QCOMPARE(shown, expected);
        QVERIFY(second && second->isVisible() && second->hasAction());
        // Clicking the reused tile adds its new good, results[1], and not whatever it showed
        // before.
        QTest::mouseClick(second, Qt::LeftButton);
        QCOMPARE(state().till().lines().size(), size_t(1));
        QCOMPARE(state().till().lines().front().item.variantId, results[1].variantId);
    }

    // Several results: the arrows move one visible choice through them, the typing stays in
    // the field, and Enter adds the chosen one.
    void arrowsChooseAResultForEnter()
    {
        openReady();
        QTRY_VERIFY(search()->hasFocus());
        typeText(search(), QStringLiteral("شیر"));
        QTRY_VERIFY(!state().searching() && state().resultsFor());
        QTRY_VERIFY(visible(QStringLiteral("tab-results")));
        const std::vector<PosItem> results = state().results();
        // More than two results are needed so the second Down below can move past the first
        // result.
        QVERIFY(results.size() > 2);
        // isVisibleTo the screen is used, so a tile counts as soon as it would be shown inside the
        // screen, whatever the window's own state.
        const auto chosenTiles = [this] {
            QList<qint64> chosen;
            for (const GoodsTile *tile : m_screen->findChildren<GoodsTile *>())
                if (tile->isVisibleTo(m_screen.get()) && tile->isChosen())
                    chosen << tile->item().variantId;
            return chosen;
        };
        QVERIFY(chosenTiles().isEmpty());
        // The first Down chooses result 0, and Up from there stays on 0.
        QTest::keyClick(search(), Qt::Key_Down);
        QCOMPARE(chosenTiles(), QList<qint64> {results.front().variantId});
        QTest::keyClick(search(), Qt::Key_Up); // the first holds
        QCOMPARE(chosenTiles(), QList<qint64> {results.front().variantId});
        // From index 0, Down, Down and Up go to 1, then 2, then back to 1, so results[1] is
        // chosen.
        for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up})
            QTest::keyClick(search(), key);
        QCOMPARE(chosenTiles(), QList<qint64> {results[1].variantId});
        QCOMPARE(search()->text(), QStringLiteral("شیر"));
        QVERIFY(search()->hasFocus());
        QTest::keyClick(search(), Qt::Key_Return);
        QCOMPARE(state().till().lines().size(), size_t(1));
        QCOMPARE(state().till().lines().front().item.variantId, results[1].variantId);

        // Typing again drops the choice: Enter on several results adds nothing, as before.
        typeText(search(), QStringLiteral("شیر"));
        QTRY_VERIFY(!state().searching() && state().resultsFor() == QStringLiteral("شیر"));
        QVERIFY(chosenTiles().isEmpty());
        QTest::keyClick(search(), Qt::Key_Return);
        QTRY_VERIFY(!state().searching());
        QCOMPARE(state().till().lines().size(), size_t(1));
    }

    void enterOnAKnownCode()
    {
        openReady();
        // A full known code followed by Return adds the good straight away and clears the field.
        QTest::keyClicks(search(), SaleFixture::code42);
        QTest::keyClick(search(), Qt::Key_Return);
        QCOMPARE(state().till().lines().size(), size_t(1));
        QCOMPARE(search()->text(), QString());
        // In the price section the same Enter only looks the price up.
        state().go(TillSection::price);
        QTRY_VERIFY(search()->hasFocus());
        QTest::keyClicks(search(), SaleFixture::code42);
        QTest::keyClick(search(), Qt::Key_Return);
        QTRY_VERIFY(!state().searching() && state().resultsFor() == SaleFixture::code42);
        QCOMPARE(state().till().lines().front().qty, 1.0);
        QCOMPARE(search()->text(), SaleFixture::code42);
        QTRY_VERIFY(visible<GoodsTile>(QStringLiteral("goods-tile")));
        QVERIFY(!visible<GoodsTile>(QStringLiteral("goods-tile"))->hasAction());
    }

    // A change of warehouse would empty the cart: with goods in it, it is asked first.
    void warehouseChangeAsksFirst()
    {
        openReady();
        threeLines();
        const size_t lines = state().till().lines().size();
        QCOMPARE(state().till().warehouseId(), qint64(1));
        // Triggers the menu's second action, warehouse 2, then waits for the confirmation box
        // found by its name. An empty button rejects the box; any other name clicks that button.
        // Either way the box must be gone before returning.
        const auto choose = [this](QString button) {
            auto *menu = visible<QToolButton>(SaleSearchBar::warehouseKey);
            QVERIFY(menu && menu->isEnabled());
            menu->menu()->actions().at(1)->trigger();
            QMessageBox *ask = nullptr;
            QTRY_VERIFY((ask = m_screen->findChild<QMessageBox *>(warehousechoice::dialogKey))
                && ask->isVisible());
            if (button.isEmpty())
                ask->reject();
            else
                named<QAbstractButton>(ask, button)->click();
            QTRY_VERIFY(!m_screen->findChild<QMessageBox *>(warehousechoice::dialogKey));
        };
        // Rejected: warehouse 1 and all three lines stay.
        choose(QString());
        QCOMPARE(state().till().warehouseId(), qint64(1));
        QCOMPARE(state().till().lines().size(), lines);
        // Confirmed: the till moves to warehouse 2 and the cart is emptied.
        choose(warehousechoice::confirmKey);
        QCOMPARE(state().till().warehouseId(), qint64(2));
        QVERIFY(state().till().lines().empty());
        // An empty cart changes at once.
        visible<QToolButton>(SaleSearchBar::warehouseKey)->menu()->actions().at(0)->trigger();
        QCOMPARE(state().till().warehouseId(), qint64(1));
        QVERIFY(!m_screen->findChild<QMessageBox *>(warehousechoice::dialogKey));
    }

    // A name too long for the cart keeps its end, where variants differ.
    void longNamesKeepTheirEnd()
    {
        openReady();
        PosItem item = m_fixture.item(state(), 42);
        // Both parts together are too long for the cart's name column at this window size.
        item.name
            = QStringLiteral(
                  "ماست پرچرب کم‌نمک پاستوریزه با طعم موسیر")
            + QStringLiteral(" کوهپایه سطل بزرگ ۲ کیلویی");
        state().pick(item);
        ElidedLabel *name = nullptr;
        QTRY_VERIFY((name = visible<ElidedLabel>(ReceiptPane::lineKey + QStringLiteral("0-name"))));
        QApplication::processEvents();
        const QString shown = name->shownText();
        // The shown text contains the ellipsis character and still starts with the name's head and
        // ends with its tail, so the text was cut in the middle and not at the end.
        QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
        QVERIFY2(shown.endsWith(QStringLiteral("۲ کیلویی")), qPrintable(shown));
        QVERIFY(shown.startsWith(QStringLiteral("ماست")));
        saveScreenshot(m_screen.get(), QStringLiteral("sale-long-name"));
    }

    // The top bar stays put as the clock's text changes: nothing under the pointer moves.
    void theBarStaysPutAsTheClockTurns()
    {
        // A test clock makes the clock's text predictable.
        auto clock = std::make_shared<TestClock>(QDateTime(QDate(2026, 12, 17), QTime(11, 11)));
        platform::provide<Clock>(clock);
        // The scope guard restores the system clock even if a failed check leaves this test early.
        const auto systemClockAgain = qScopeGuard([] { platform::provide<Clock>(nullptr); });
        openReady();
        QWidget *customer = nullptr;
        QTRY_VERIFY((customer = visible(SaleSearchBar::customerKey)));
        // The customer button's x position in screen coordinates is the reference every redraw
        // below must keep.
        const int x = customer->mapTo(m_screen.get(), QPoint()).x();
        // Three times whose clock text differs. Each pick redraws the bar, and the customer button
        // must not move sideways.
        for (const QTime time : {QTime(10, 0), QTime(18, 48), QTime(0, 7)}) {
            clock->set(QDateTime(QDate(2026, 12, 17), time));
            state().pick(m_fixture.item(state(), 42)); // the bar is drawn again
            QTRY_COMPARE(visible<QLabel>(SaleSearchBar::clockKey)->text(), format::clock(time));
            customer = visible(SaleSearchBar::customerKey);
            QCOMPARE(customer->mapTo(m_screen.get(), QPoint()).x(), x);
        }
        // And the button's border is whole: it fits the row that holds it, which clips it.
        const QRect room = customer->parentWidget()->rect();
        // On failure, the message reports the button's height, its y position and the row's
        // height.
        QVERIFY2(room.contains(customer->geometry()),
            qPrintable(QStringLiteral("%1 high at %2 in a row %3 high")
                           .arg(customer->height())
                           .arg(customer->y())
                           .arg(room.height())));
    }

    // A scanner's burst adds the good wherever the focus is: on the customer button (whose
    // Enter would open the picker), on a result tile, or nowhere after a sale.
    void aScanFromAnyFocus_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::newRow("customer button") << SaleSearchBar::customerKey;
        QTest::newRow("result tile") << QStringLiteral("goods-tile");
        QTest::newRow("nowhere") << QString();
    }
    void aScanFromAnyFocus()
    {
        QFETCH(QString, focus);
        openReady();
        typeText(search(), QStringLiteral("شیر"));
        QTRY_VERIFY(!state().searching() && visible(QStringLiteral("goods-tile")));
        // With no focus wanted, the focus is cleared from whichever widget holds it after the
        // search.
        if (focus.isEmpty()) {
            QApplication::focusWidget()->clearFocus();
        } else {
            QWidget *target = visible(focus);
            // StrongFocus lets setFocus land on a widget that might not normally accept focus.
            target->setFocusPolicy(Qt::StrongFocus);
            target->setFocus();
        }
        // The focused widget's name is compared with the row's key; when nothing has focus the
        // empty string matches the nothing row.
        QTRY_COMPARE(
            QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(),
            focus);
        // With nothing focused, the scanner's keys go to the screen itself.
        QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : m_screen.get();
        QTest::keyClicks(to, SaleFixture::code42);
        QTest::keyClick(to, Qt::Key_Return);
        QTRY_COMPARE(state().till().lines().size(), size_t(1));
        QCOMPARE(state().till().lines().front().item.variantId, qint64(42));
        // No dialog may open: in particular the customer button's Enter must not bring up the
        // picker.
        QVERIFY(!m_screen->findChild<QDialog *>());
        QTRY_VERIFY(search()->hasFocus());
        QCOMPARE(search()->text(), QString());
    }

    // Keys pressed with the search field focused, or with nothing but the layout's own holder.
    void functionKeys_data()
    {
        QTest::addColumn<bool>("fromField");
        QTest::newRow("search field") << true;
        QTest::newRow("nothing") << false;
    }
    void functionKeys()
    {
        QFETCH(bool, fromField);
        openReady();
        QTRY_VERIFY(search()->hasFocus());
        // The layout's keysFocus is the holder that takes the keys when no field has focus.
        auto *layout = qobject_cast<DesktopLayout *>(m_screen->view());
        // Before each key the window is activated again and the target is refocused, since a
        // dialog opened by an earlier key can take both away.
        const auto press = [&](Qt::Key key) {
            QWidget *target = fromField ? static_cast<QWidget *>(search()) : layout->keysFocus();
            m_screen->activateWindow();
            QTRY_VERIFY(m_screen->isActiveWindow());
            target->setFocus();
            QTRY_VERIFY(target->hasFocus());
            QTest::keyClick(target, key);
        };
        // F4 with an empty cart, F9 with an empty cart and Esc in the sale section: nothing.
        press(Qt::Key_F4);
        press(Qt::Key_F9);
        press(Qt::Key_Escape);
        QVERIFY(!m_screen->findChild<QDialog *>());
        QCOMPARE(state().section(), TillSection::sale);

        threeLines();
        const std::optional<double> noDiscount = state().till().discountPercent();
        QVERIFY(!noDiscount);
        // With lines in the cart, F4 opens the discount dialog, which is dismissed without
        // applying anything.
        press(Qt::Key_F4);
        auto *discount = m_screen->findChild<QDialog *>(QStringLiteral("discount-dialog"));
        QTRY_VERIFY(discount && discount->isVisible());
        discount->reject();
        QTRY_VERIFY(!m_screen->findChild<QDialog *>(QStringLiteral("discount-dialog")));

        press(Qt::Key_F6);
        QDialog *picker = nullptr;
        QTRY_VERIFY((picker = m_screen->findChild<QDialog *>(QStringLiteral("customer-picker")))
            && picker->isVisible());
        picker->reject();
        QTRY_VERIFY(!m_screen->findChild<QDialog *>(QStringLiteral("customer-picker")));

        // F8 holds the cart: one held cart, an empty counter, a badge of 1, and the focus back in
        // the search field.
        press(Qt::Key_F8);
        QCOMPARE(state().till().held().size(), size_t(1));
        QVERIFY(state().till().lines().empty());
        QTRY_COMPARE(heldBadge(), 1);
        QTRY_VERIFY(search()->hasFocus());

        state().resume(state().till().held().front());
        QTRY_VERIFY(state().till().quote());
        // Requests are cleared after the resumed cart's quote, so the count below covers only the
        // sale sent by F9.
        m_fixture.sandbox->clearRequests();
        press(Qt::Key_F9);
        QTRY_VERIFY(state().till().lines().empty());
        QCOMPARE(m_fixture.requests(QStringLiteral("/pos/sales")).size(), 1);
        QDialog *done = nullptr;
        QTRY_VERIFY((done = m_screen->findChild<QDialog *>(QStringLiteral("sale-done"))));
        done->reject();
        QTRY_VERIFY(!m_screen->findChild<QDialog *>(QStringLiteral("sale-done")));
        m_screen->activateWindow(); // offscreen, the window is not given back by itself
        QTRY_VERIFY(m_screen->isActiveWindow());

        // F2 in another section goes back to the sale section; Esc too, with the search field
        // focused once it is shown.
        state().go(TillSection::settings);
        // Another section hands the keys to the layout's holder.
        QTRY_VERIFY(layout->keysFocus()->hasFocus());
        QVERIFY(visible(QStringLiteral("settings-section")));
        press(Qt::Key_F2);
        QCOMPARE(state().section(), TillSection::sale);
        QTRY_VERIFY(search()->hasFocus());
        state().go(TillSection::report);
        QTRY_VERIFY(layout->keysFocus()->hasFocus());
        QVERIFY(visible(QStringLiteral("report-section")));
        // F9 outside the sale section sells nothing, while Esc brings back the sale section and
        // the search field.
        press(Qt::Key_F9); // not in the sale section
        press(Qt::Key_Escape);
        QCOMPARE(state().section(), TillSection::sale);
        QTRY_VERIFY(search()->hasFocus());
        press(Qt::Key_F5); // online: nothing
        QVERIFY(!state().offline());
    }

    void offlineLooksOnly()
    {
        // The copy of the setup from an earlier day online, then no connection at all.
        openReady();
        threeLines();
        QTRY_VERIFY(QFile::exists(m_fixture.copyPath()));
        // Nothing signals the write, so this fixed wait stands in for it.
        QTest::qWait(2500); // the price list's remembered items are written
        // The screen is destroyed before the connections are cut, so the next screen starts from
        // the saved copy with no connection at all.
        m_screen.reset();
        // Every request under /pos/ is closed without an answer.
        QVERIFY(m_fixture.sandbox->closeWithoutReply(QStringLiteral("/pos/*"), -1));
        m_fixture.sandbox->clearRequests();
        openScreen();
        QTRY_VERIFY(state().offline());
        // Offline yet ready: the till runs on the saved copy.
        QCOMPARE(state().phase(), SalePhase::ready);
        QTRY_VERIFY(visible(DesktopLayout::bannerKey));
        QVERIFY(visible(ReceiptPane::lockKey));
        QVERIFY(!visible(QStringLiteral("sell")));
        QVERIFY(!visible(SaleSearchBar::customerKey));
        // Only the first 23 characters are compared; the rest of the banner holds a time that
        // changes from run to run.
        QCOMPARE(visible<QLabel>(QStringLiteral("offline-banner-when"))->text().left(23),
            QStringLiteral(
                "آخرین به‌روزرسانی قیمت‌ها: امروز، ساعت")
                .left(23));
        QCOMPARE(search()->placeholderText(),
            QStringLiteral("برای دیدن قیمت، نام کالا را بنویسید یا بارکد بزنید"));
        QVERIFY(visible(QStringLiteral("tab-price")));
        QTRY_VERIFY(search()->hasFocus());
        typeText(search(), QStringLiteral("سوسیس"));
        QTRY_VERIFY(state().resultsFor() == QStringLiteral("سوسیس"));
        QTRY_VERIFY(visible<GoodsTile>(QStringLiteral("goods-tile")));
        QVERIFY(!visible<GoodsTile>(QStringLiteral("goods-tile"))->hasAction());
        // Sell, hold and customer keys do nothing offline. With no event to wait for, a short
        // fixed wait comes before checking that no dialog and no sale request appeared.
        QTest::keyClick(search(), Qt::Key_F9);
        QTest::keyClick(search(), Qt::Key_F8);
        QTest::keyClick(search(), Qt::Key_F6);
        QTest::qWait(100);
        QVERIFY(!m_screen->findChild<QDialog *>());
        QVERIFY(m_fixture.requests(QStringLiteral("/pos/sales")).isEmpty());
        saveScreenshot(m_screen.get(), QStringLiteral("sale-offline"));

        // F5 knocks; with the connection back the till opens for selling again.
        QVERIFY(m_fixture.sandbox->clearFaults());
        QTest::keyClick(search(), Qt::Key_F5);
        QTRY_VERIFY(!state().offline());
        QTRY_VERIFY(!visible(DesktopLayout::bannerKey));
        QVERIFY(!visible(ReceiptPane::lockKey));
        QTRY_VERIFY(visible(QStringLiteral("sell")));
    }

    void theCartComesBackWithTheConnection()
    {
        openReady();
        threeLines();
        // A search finds no connection: the till locks its cart and looks prices up here.
        QVERIFY(m_fixture.sandbox->closeWithoutReply(QStringLiteral("/pos/*"), -1));
        typeText(search(), QStringLiteral("ماست"));
        QTRY_VERIFY(state().offline());
        QTRY_VERIFY(visible(ReceiptPane::lockKey));
        QVERIFY(!visible(QStringLiteral("till-line-0")));
        QVERIFY(visible(DesktopLayout::bannerKey));
        QTRY_VERIFY(state().resultsFor() == QStringLiteral("ماست"));
        QCOMPARE(visible<ElidedLabel>(GoodsArea::hintKey)->text(),
            QStringLiteral(
                "قیمت‌ها از آخرین باری است که وصل بودید"));
        // The banner's retry runs while the connection is still closed; the short wait lets that
        // attempt fail before the check.
        visible<QPushButton>(QStringLiteral("offline-banner-retry"))->click();
        QTest::qWait(300);
        QVERIFY(state().offline()); // still no connection

        QVERIFY(m_fixture.sandbox->clearFaults());
        // Requests are cleared so the quote count afterwards covers only the one sent after
        // reconnecting.
        m_fixture.sandbox->clearRequests();
        visible<QPushButton>(QStringLiteral("offline-lock-retry"))->click();
        QTRY_VERIFY(!state().offline());
        // The third line's row is shown again: the locked cart came back whole.
        QTRY_VERIFY(visible(QStringLiteral("till-line-2")));
        QVERIFY(!visible(DesktopLayout::bannerKey));
        QTRY_COMPARE(m_fixture.requests(QStringLiteral("/pos/quote")).size(), 1);
        QTRY_VERIFY(visible(ReceiptPane::sellKey) && visible(ReceiptPane::sellKey)->isEnabled());
    }

    void priceSection()
    {
        openReady();
        QTRY_VERIFY(search()->hasFocus());
        visible<_RailItem>(QStringLiteral("rail-price"))->click();
        QCOMPARE(state().section(), TillSection::price);
        QTRY_VERIFY(visible(QStringLiteral("tab-price")));
        QVERIFY(!visible(ReceiptPane::sellKey));
        QVERIFY(!visible(SaleSearchBar::customerKey));
        QCOMPARE(visible<ElidedLabel>(GoodsArea::hintKey)->text(),
            QStringLiteral("فقط دیدن قیمت و موجودی؛ چیزی به فاکتور "
                           "نمی‌رود"));
        // The browsing list, at most 300 of the price list's goods.
        const int shown = int(m_screen->findChildren<GoodsTile *>().size());
        // The browsing list shows exactly 300 tiles.
        QCOMPARE(shown, 300);
        saveScreenshot(m_screen.get(), QStringLiteral("sale-price-section"));
        QTest::keyClick(search(), Qt::Key_Escape);
        QCOMPARE(state().section(), TillSection::sale);
    }

    void receiptPills()
    {
        openReady();
        threeLines();
        QTRY_VERIFY(visible(ReceiptPane::discountKey));
        // Returns "(none)" when a pill is hidden, so the hidden and the shown cases can be
        // compared the same way.
        const auto value = [&](const QString &key) {
            QWidget *pill = visible(key);
            return pill ? named<ElidedLabel>(pill, QStringLiteral("pill-value"))->text()
                        : QStringLiteral("(none)");
        };
        QCOMPARE(value(ReceiptPane::discountKey), QStringLiteral("ندارد"));
        QCOMPARE(value(ReceiptPane::sellerKey), QStringLiteral("انتخاب نشده"));
        QCOMPARE(value(ReceiptPane::destinationKey), QStringLiteral("صندوق اصلی"));
        // As the checks show, a true second field displays the value as a percent, and a false one
        // displays it as an amount in toman.
        state().applyDiscount({false, true, QStringLiteral("20")});
        QTRY_COMPARE(value(ReceiptPane::discountKey), QStringLiteral("۲۰٪"));
        state().applyDiscount({false, false, QStringLiteral("۱۲٬۵۰۰")});
        QTRY_COMPARE(value(ReceiptPane::discountKey), QStringLiteral("۱۲٬۵۰۰ تومان"));
        state().chooseSeller(2); // three pills share the row
        state().applyDiscount({false, false, QStringLiteral("۵۰٬۰۰۰")});
        QTRY_COMPARE(value(ReceiptPane::discountKey), QStringLiteral("۵۰٬۰۰۰ تومان"));
        QApplication::processEvents();
        const auto *amount
            = named<ElidedLabel>(visible(ReceiptPane::discountKey), QStringLiteral("pill-value"));
        // shownText equals the full text, so the amount was not elided even with three pills in
        // the row.
        QCOMPARE(amount->shownText(), amount->text()); // whole, not «۵۰٬۰۰۰ توم…»
        state().chooseSeller(-1);
        state().applyDiscount({false, false, QStringLiteral("۱۲٬۵۰۰")});
        state().chooseSeller(2);
        QTRY_COMPARE(value(ReceiptPane::sellerKey), QStringLiteral("مریم احمدی"));
        state().chooseSeller(-1);
        QTRY_COMPARE(value(ReceiptPane::sellerKey), QStringLiteral("انتخاب نشده"));

        // One cash box leaves nothing to choose: no destination.
        json::Json setup = *state().till().setupJson();
        setup["cash_accounts"].erase(1);
        state().till().adopt(setup);
        QTRY_COMPARE(value(ReceiptPane::destinationKey), QStringLiteral("(none)"));
        // With the pos method the destination asks for a choice; choosing 2 shows that terminal
        // and sets terminalId to 2.
        state().setMethod(QStringLiteral("pos"));
        QTRY_COMPARE(value(ReceiptPane::destinationKey), QStringLiteral("انتخاب کنید"));
        state().chooseDestination(2);
        QTRY_COMPARE(value(ReceiptPane::destinationKey), QStringLiteral("کارتخوان سامان"));
        QCOMPARE(state().till().terminalId(), qint64(2));

        // Clearing the cart asks no question, and the empty-state part replaces the pills.
        visible<QPushButton>(ReceiptPane::clearKey)->click();
        QVERIFY(state().till().lines().empty());
        QVERIFY(!m_screen->findChild<QDialog *>());
        QTRY_VERIFY(visible(ReceiptPane::emptyKey));
        QVERIFY(!visible(ReceiptPane::discountKey));
    }

    // Nothing moves under the cashier's hand: the change line, a shortfall or another payment
    // method leave the option pills where they were, and a long customer name is elided
    // instead of narrowing the search field.
    void theReceiptKeepsItsPlace()
    {
        openReady();
        threeLines();
        QTRY_VERIFY(visible(ReceiptPane::discountKey) && visible(ReceiptPane::tenderRoomKey));
        // Pending events are processed first, so positions are read after the layout has settled.
        const auto pillsAt = [this] {
            QApplication::processEvents();
            return visible(ReceiptPane::discountKey)->mapTo(m_screen.get(), QPoint());
        };
        const QPoint before = pillsAt();
        const int searchWidth = search()->width();
        const qint64 total = state().till().quote()->totalRial;
        // Over by 500,000 rials, short by 10 and exact: each shows either the change line or the
        // shortfall line, and the pills must stay where they were.
        for (const qint64 tendered : {total + 500000, total - 10, total}) {
            state().setTendered(tendered);
            QTRY_VERIFY(visible(ReceiptPane::changeKey) || visible(ReceiptPane::tenderShortKey));
            QCOMPARE(pillsAt(), before);
        }
        for (const char *method : {"pos", "cash"}) {
            state().setMethod(QString::fromLatin1(method));
            QTRY_COMPARE(state().till().method(), QString::fromLatin1(method));
            QCOMPARE(pillsAt(), before);
        }
        // The long customer name must be elided in its own label while the search field keeps its
        // width.
        state().till().setCustomer(Option {9,
            QStringLiteral("شرکت بازرگانی و پخش مواد غذایی "
                           "آفتاب‌گردان شمال و جنوب"),
            false});
        QTRY_VERIFY(visible<ElidedLabel>(QStringLiteral("till-customer-name"))
                        ->text()
                        .startsWith(QStringLiteral("شرکت")));
        QApplication::processEvents();
        QCOMPARE(search()->width(), searchWidth);
    }

    // While the price is worked out the total turns a spinner, and after a second says so;
    // the sale waits for it.
    void noSaleWhileTheQuoteIsOut()
    {
        openReady();
        // Only the next quote is held back, for 2.5 seconds, long enough for the slow-price text
        // to show.
        QVERIFY(m_fixture.sandbox->delay(QStringLiteral("/pos/quote"), 2500, 1));
        state().pick(m_fixture.item(state(), 42));
        QTRY_VERIFY(state().till().quoting());
        QApplication::processEvents();
        // While quoting, the total shows a dash instead of an amount, and the sell button is
        // disabled.
        QCOMPARE(visible<FitLine>(QStringLiteral("till-total"))->text(), QStringLiteral("— تومان"));
        QVERIFY(!visible(ReceiptPane::sellKey)->isEnabled());
        QVERIFY(visible(AmountDisplay::workingKey));
        // The spinner shows at once, but its text only after a while, so it is absent here and
        // awaited next.
        QVERIFY(!visible(AmountDisplay::workingTextKey));
        QTRY_VERIFY(visible(AmountDisplay::workingTextKey));
        QCOMPARE(visible<QLabel>(AmountDisplay::workingTextKey)->text(),
            QStringLiteral("در حال محاسبهٔ قیمت…"));
        saveScreenshot(m_screen.get(), QStringLiteral("sale-price-being-worked-out"));
        // F9 during the quote sends no sale: after the quote arrives the button is enabled and the
        // total is shown, yet no /pos/sales request went out.
        QTest::keyClick(search(), Qt::Key_F9);
        QTRY_VERIFY(state().till().quote());
        QTRY_VERIFY(visible(ReceiptPane::sellKey)->isEnabled());
        QCOMPARE(visible<FitLine>(QStringLiteral("till-total"))->text(),
            format::money(state().till().quote()->totalRial, format::toman, false)
                + QStringLiteral(" تومان"));
        QVERIFY(m_fixture.requests(QStringLiteral("/pos/sales")).isEmpty());
        QVERIFY(!visible(AmountDisplay::workingKey));
        QVERIFY(!visible(AmountDisplay::workingTextKey));
    }

    void goodsScannedDuringASaleWait()
    {
        openReady();
        state().pick(m_fixture.item(state(), 42));
        QTRY_VERIFY(state().till().quote());
        // Only the next sale answer is held back by 800 ms, which keeps the till in its selling
        // state while a scan arrives.
        QVERIFY(m_fixture.sandbox->delay(QStringLiteral("/pos/sales"), 800, 1));
        QTest::keyClick(search(), Qt::Key_F9);
        QTRY_VERIFY(state().till().selling());
        // The scan during the sale goes to a waiting list; hold and sell are disabled, and the
        // cart being sold still has its one line.
        QTest::keyClicks(search(), SaleFixture::code42);
        QTest::keyClick(search(), Qt::Key_Return);
        QTRY_VERIFY(visible(ReceiptPane::waitingKey));
        QVERIFY(visible(QStringLiteral("till-waiting-0")));
        QVERIFY(!visible(ReceiptPane::holdKey)->isEnabled());
        QVERIFY(!visible(ReceiptPane::sellKey)->isEnabled());
        QCOMPARE(state().till().lines().size(), size_t(1));
        QTRY_VERIFY(!state().till().selling());
        // Recorded: what waited is the next cart.
        QTRY_VERIFY(!visible(ReceiptPane::waitingKey));
        // Once the sale is recorded, the waiting good becomes the single line of the next cart.
        QCOMPARE(state().till().lines().size(), size_t(1));
        QVERIFY(visible(QStringLiteral("till-line-0")));
        QTRY_VERIFY(visible<QDialog>(QStringLiteral("sale-done")));
        visible<QDialog>(QStringLiteral("sale-done"))->reject();
    }

    void topSellers()
    {
        openReady();
        // Good v is on v of the sales; a good the price list does not hold sold most of all.
        for (int first = 1; first <= 26; ++first) {
            ShiftSale sale;
            sale.id = first;
            sale.total = 1000;
            sale.at = QDateTime::currentDateTime();
            for (qint64 v = first; v <= 26; ++v)
                sale.lines.push_back(SoldLine {v, QStringLiteral("x"), 1, true, 100, {}});
            sale.lines.push_back(SoldLine {999999, QStringLiteral("gone"), 1, true, 100, {}});
            waitTask(state().shift().record(sale));
        }
        QTRY_VERIFY(visible<GoodsTile>(QStringLiteral("goods-tile")));
        QList<qint64> shown;
        for (GoodsTile *tile : m_screen->findChildren<GoodsTile *>())
            if (tile->isVisible())
                shown << tile->item().variantId;
        QList<qint64> expected;
        // The expected list runs from 26 down to 3, 24 tiles in descending sales order; the
        // missing good is left out.
        for (qint64 v = 26; v >= 3; --v)
            expected << v;
        QCOMPARE(shown, expected);
        // Twenty-six sales of 1,000 rials each give a shift total of 26,000 rials.
        QCOMPARE(visible<QLabel>(DesktopLayout::shiftTotalKey)->text(),
            format::money(26 * 1000, format::toman));
        saveScreenshot(m_screen.get(), QStringLiteral("sale-top-sellers"));
        visible<DeskTab>(GoodsArea::allTabKey)->click();
        QVERIFY(state().showAll());
        int all = 0;
        for (GoodsTile *tile : m_screen->findChildren<GoodsTile *>())
            all += tile->isVisible();
        QCOMPARE(all, 300);
    }

    void heldCartsFromTheRail()
    {
        // Cart A, good 42 with a 10% discount, is held, then cart B with good 7 twice, and cart C
        // with good 123 stays on the counter.
        openReady();
        state().pick(m_fixture.item(state(), 42));
        state().applyDiscount({false, true, QStringLiteral("10")});
        state().hold();
        state().pick(m_fixture.item(state(), 7));
        state().pick(m_fixture.item(state(), 7));
        state().hold();
        state().pick(m_fixture.item(state(), 123));
        QTRY_COMPARE(heldBadge(), 2);
        visible<_RailItem>(QStringLiteral("rail-held"))->click();
        QCOMPARE(state().section(), TillSection::held);
        QTRY_VERIFY(visible(QStringLiteral("held-resume-1")));
        QCOMPARE(visible<ElidedLabel>(QStringLiteral("page-title"))->text(),
            QStringLiteral("فاکتورهای منتظر"));
        saveScreenshot(m_screen.get(), QStringLiteral("sale-held-section"));
        // Resuming the first held cart puts A on the counter and appends C to the end of the held
        // list, so the badge stays at 2.
        visible<QAbstractButton>(QStringLiteral("held-resume-0"))->click();
        QCOMPARE(state().section(), TillSection::sale);
        QTRY_VERIFY(search()->hasFocus());
        // The counter's cart went to the end of the list; the first held one is on the counter.
        QCOMPARE(state().till().lines().front().item.variantId, qint64(42));
        QCOMPARE(state().till().discountPercent(), std::optional<double>(10));
        QCOMPARE(state().till().held().back().lines.front().item.variantId, qint64(123));
        QTRY_COMPARE(heldBadge(), 2);
    }

    void customerFromThePicker()
    {
        openReady();
        threeLines();
        // The customer is set directly so the picker can be dismissed against a known choice.
        state().till().setCustomer(Option {7, QStringLiteral("نرگس کاظمی"), false});
        QTRY_COMPARE(visible<ElidedLabel>(QStringLiteral("till-customer-name"))->text(),
            QStringLiteral("نرگس کاظمی"));
        // Dismissed: the customer stays.
        visible<QPushButton>(SaleSearchBar::customerKey)->click();
        QDialog *picker = nullptr;
        QTRY_VERIFY((picker = m_screen->findChild<QDialog *>(QStringLiteral("customer-picker")))
            && picker->isVisible());
        picker->reject();
        QTRY_VERIFY(!m_screen->findChild<QDialog *>(QStringLiteral("customer-picker")));
        QCOMPARE(state().till().customer()->id, qint64(7));
        // The walk-in entry takes the customer away.
        m_screen->activateWindow();
        QTRY_VERIFY(m_screen->isActiveWindow());
        QTest::keyClick(search(), Qt::Key_F6);
        QTRY_VERIFY((picker = m_screen->findChild<QDialog *>(QStringLiteral("customer-picker")))
            && picker->isVisible());
        // The walk-in entry clears the customer, and the name label falls back to the walk-in
        // text.
        named<QAbstractButton>(picker, QStringLiteral("customer-walk-in"))->click();
        QTRY_VERIFY(!state().till().customer());
        QTRY_COMPARE(visible<ElidedLabel>(QStringLiteral("till-customer-name"))->text(),
            QStringLiteral("مشتری متفرقه"));
    }

    void aViewerOnlyLooks()
    {
        // Resets the fixture with a viewer account instead of the default one.
        m_fixture.reset(QStringLiteral("viewer@zelvora.test"));
        openReady();
        QTRY_VERIFY(visible(GoodsArea::roleKey));
        QVERIFY(!visible(QStringLiteral("rail-invoices")));
        QVERIFY(visible(QStringLiteral("rail-held")));
        QVERIFY(!visible(ReceiptPane::sellKey));
        QVERIFY(!visible(ReceiptPane::methodsKey));
        QVERIFY(!visible(SaleSearchBar::customerKey));
        QTest::keyClicks(search(), SaleFixture::code42);
        QTest::keyClick(search(), Qt::Key_Return);
        QTRY_VERIFY(state().resultsFor() == SaleFixture::code42 && !state().searching());
        // A viewer's known code with Return only searches; nothing is added to the cart.
        QVERIFY(state().till().lines().empty());
        QTRY_VERIFY(visible<GoodsTile>(QStringLiteral("goods-tile")));
        QVERIFY(!visible<GoodsTile>(QStringLiteral("goods-tile"))->hasAction());
        // No hint of a key or a click that would do nothing for a viewer.
        QCOMPARE(visible<ElidedLabel>(GoodsArea::hintKey)->text(),
            QStringLiteral("فقط دیدن قیمت و موجودی؛ چیزی به فاکتور "
                           "نمی‌رود"));
        QStringList keys;
        // Only the key caps visible within the screen are collected, in findChildren order.
        for (const KeyCap *cap : m_screen->findChildren<KeyCap *>())
            if (cap->isVisibleTo(m_screen.get()))
                keys << cap->keyName();
        // The search field's own key, and the status bar's price search.
        QCOMPARE(keys, (QStringList {QStringLiteral("F2"), QStringLiteral("F2")}));
        // Down among a viewer's results chooses nothing to add.
        QTest::keyClick(search(), Qt::Key_Down);
        QCOMPARE(state().chosenResult(), -1);
    }

    void failedLoadShowsTheMessageAndRetries()
    {
        // The setup request fails once with a 500 and a message, so the retry that follows
        // succeeds.
        QVERIFY(m_fixture.sandbox->failWith(
            QStringLiteral("/pos/setup"), 500, R"({"message": "سرور در دسترس نیست."})", 1));
        openScreen();
        QTRY_VERIFY(visible(QStringLiteral("empty-state-message")));
        QCOMPARE(visible<QLabel>(QStringLiteral("empty-state-message"))->text(),
            QStringLiteral("سرور در دسترس نیست."));
        // The empty state's action retries the load, and the sell button then appears.
        visible<QPushButton>(QStringLiteral("empty-state-action"))->click();
        QTRY_VERIFY(visible(ReceiptPane::sellKey));
    }

    void signingOutAsks()
    {
        openReady();
        visible<_RailItem>(QStringLiteral("till-sign-out"))->click();
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = m_screen->findChild<QDialog *>(QStringLiteral("sign-out-dialog"))));
        // The click alone only opens the dialog; the session stays signed in until the dialog is
        // confirmed.
        QCOMPARE(m_fixture.session->state(), SessionState::signedIn);
        named<QAbstractButton>(dialog, QStringLiteral("sign-out-confirm"))->click();
        QTRY_COMPARE(m_fixture.session->state(), SessionState::signedOut);
    }

    void savedWhen_data()
    {
        QTest::addColumn<QDateTime>("savedAt");
        QTest::addColumn<QString>("text");
        // The reference moment below is ten minutes after midnight on this day.
        const QDate today(2026, 12, 16);
        QTest::newRow("today") << QDateTime(today, QTime(9, 5)) << "امروز، ساعت ۰۹:۰۵";
        // One minute before midnight is only eleven minutes earlier, yet the text reads yesterday:
        // the wording follows calendar days, not elapsed time.
        QTest::newRow("yesterday") << QDateTime(today.addDays(-1), QTime(23, 59)) << "دیروز";
        QTest::newRow("days") << QDateTime(today.addDays(-12), QTime(1, 0)) << "۱۲ روز پیش";
    }
    void savedWhen()
    {
        QFETCH(QDateTime, savedAt);
        QFETCH(QString, text);
        // The global qualifier is needed because inside this slot the plain name would find the
        // member savedWhen instead of the free function.
        QCOMPARE(::savedWhen(savedAt, QDateTime(QDate(2026, 12, 16), QTime(0, 10))), text);
    }
};

QTEST_MAIN(SaleDesktopTest)
#include "tst_sale_desktop.moc"
