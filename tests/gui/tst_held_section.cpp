/*
 * Drives the held-carts section over a till signed in to a freshly reset sandbox: each test holds
 * carts through the Till, then reads the rows the section built and clicks their buttons. Rows are
 * found by object name, a key followed by the row index, so the helpers rowCount and rowText
 * depend on that naming. The resume callback handed to the section records the cart in m_resumed
 * and then calls Till::resume. A TestClock provided to the platform fixes the hold times the rows
 * show, and holdSecond moves it forward.
 */
#include "gui_support.h"

#include "api/session.h"
#include "api/till.h"
#include "desktop/sections/held_section.h"
#include "format.h"
#include "support/sandbox_runner.h"
#include "support/test_folders.h"
#include "support/wait_task.h"
#include "ui/colors.h"
#include "ui/elided_label.h"
#include "ui/empty_state.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

// The held-carts section over a till signed in to the real sandbox, clicked as a cashier would.
class HeldSectionTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SandboxRunner> m_sandbox;
    // Shared with the platform Clock so a test can move time; holdSecond advances it by 125
    // minutes.
    std::shared_ptr<TestClock> m_clock;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<Till> m_till;
    // Goods found by code search in init; at least three are required because the helpers index 0
    // to 2.
    std::vector<PosItem> m_goods;
    std::unique_ptr<QWidget> m_window;
    // Parented to m_window, so it stays valid only until cleanup resets the window.
    HeldSection *m_section = nullptr;
    // Every cart passed to the resume callback, in call order; cleared in init.
    std::vector<HeldCart> m_resumed;

    QPushButton *button(const QString &key, int row) const
    {
        // The row is the index appended to the key, so resumeKey with row 1 names the second row's
        // resume button; a missing row gives null.
        return named<QPushButton>(m_section, key + QString::number(row));
    }
    // A row's text, found beside the row's own resume button.
    QString rowText(int row, const QString &name) const
    {
        // The row is the resume button's parent widget, so asking for a row with no resume button
        // dereferences null.
        const QWidget *line = button(HeldSection::resumeKey, row)->parentWidget();
        // A field may be an ElidedLabel or a plain QLabel, so the elided form is tried first.
        if (const auto *elided = named<ElidedLabel>(line, name))
            return elided->text();
        return named<QLabel>(line, name)->text();
    }
    int rowCount() const
    {
        int rows = 0;
        // Counts up from 0 until the first missing resume button, so rows must be numbered without
        // gaps.
        while (button(HeldSection::resumeKey, rows))
            ++rows;
        return rows;
    }
    void click(QPushButton *target)
    {
        // A null or hidden target marks the test failed and returns from click without clicking.
        QVERIFY(target);
        QVERIFY(target->isVisible());
        QTest::mouseClick(target, Qt::LeftButton);
        // Destroys widgets scheduled with deleteLater, so the caller's row lookups see only the
        // current rows.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A cart with a customer, one of the first good and two of the second, put aside at 09:05.
    HeldCart holdFirst()
    {
        m_till->add(m_goods[0]);
        m_till->add(m_goods[1]);
        // Adding the second good twice gives one line of quantity 2, which the size text prices as
        // two units.
        m_till->add(m_goods[1]);
        m_till->setCustomer(Option {7, QStringLiteral("مینا کاظمی · 09121234567"), false});
        // hold moves the counter's cart to the end of the held list, so back() is the cart just
        // held.
        m_till->hold();
        return m_till->held().back();
    }
    // A walk-in cart of one good, put aside two hours and five minutes later.
    HeldCart holdSecond()
    {
        // 125 * 60 seconds is 2 h 5 min, taking the 09:05 of the first hold to the 11:10 the
        // second row shows.
        m_clock->advance(125 * 60);
        m_till->add(m_goods[2]);
        m_till->hold();
        return m_till->held().back();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Points QStandardPaths at test locations so the run leaves the user's own folders alone.
        QStandardPaths::setTestModeEnabled(true);
        setUpApplication();
        m_sandbox = std::make_unique<SandboxRunner>();
        // The sandbox is started once for the whole test case; its error string explains a failed
        // start.
        QVERIFY2(m_sandbox->start(), qPrintable(m_sandbox->errorString()));
    }

    void init()
    {
        // Resets the sandbox's data before each test, so carts and sign-in start afresh.
        QVERIFY(m_sandbox->reset());
        platform::provide<SecureStore>(std::make_shared<MemoryStore>());
        m_clock = std::make_shared<TestClock>();
        // The clock is provided before the Session and Till are built.
        platform::provide<Clock>(m_clock);
        m_session = std::make_unique<Session>(m_sandbox->baseUrl());
        waitTask(m_session->signIn(
            QStringLiteral("owner@zelvora.test"), SandboxRunner::defaultPassword()));
        m_till = std::make_unique<Till>(*m_session);
        waitTask(m_till->load());
        m_goods = waitTask(m_till->find(QStringLiteral("ZL-0000")));
        // rowsShowEachHeldCartInOrder reads the first three goods, so fewer results would index
        // past the end.
        QVERIFY(m_goods.size() >= 3);

        m_resumed.clear();
        m_window = std::make_unique<QWidget>();
        m_window->setLayoutDirection(Qt::RightToLeft);
        QPalette page = m_window->palette();
        page.setColor(QPalette::Window, QColor::fromRgb(colors::page));
        m_window->setPalette(page);
        m_window->setAutoFillBackground(true);
        auto *column = new QVBoxLayout(m_window.get());
        column->setContentsMargins(16, 16, 16, 16);
        // The layout's resume action: take the cart up, as the sale section would.
        m_section = new HeldSection(
            *m_till, m_session->unit(),
            [this](const HeldCart &cart) {
                // Recorded before resuming, so a test can compare the cart the section passed with
                // the held one.
                m_resumed.push_back(cart);
                m_till->resume(cart);
            },
            m_window.get());
        column->addWidget(m_section);
        m_window->resize(1366, 768);
        m_window->show();
        // Waits for the window to be on screen so clicks land and isVisible checks hold.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup()
    {
        // The section holds a reference to the till, so the window, and the section with it, goes
        // before the till and session.
        m_window.reset();
        m_till.reset();
        m_session.reset();
        // Drops this test's clock from the platform; init provides a new one.
        platform::provide<Clock>(nullptr);
    }

    void emptyShowsTheHint()
    {
        auto *hint = named<EmptyState>(m_section, HeldSection::hintKey);
        QVERIFY(hint);
        QVERIFY(hint->isVisible());
        QCOMPARE(hint->messageLabel()->text(),
            QStringLiteral(
                "فاکتور منتظری نیست. وسط فروش، کلید F8 "
                "سبد را کنار می‌گذارد تا مشتری بعدی را راه "
                "بیندازید."));
        // With nothing held, neither a card nor the note is built.
        QVERIFY(!named(m_section, HeldSection::cardKey));
        QVERIFY(!named(m_section, HeldSection::noteKey));
    }

    void rowsShowEachHeldCartInOrder()
    {
        holdFirst();
        holdSecond();
        QCOMPARE(m_till->held().size(), std::size_t(2));
        QCOMPARE(rowCount(), 2);
        QVERIFY(!named(m_section, HeldSection::hintKey));

        const QString unit = m_session->unit();
        // Rounds price times quantity to whole rial, e.g. 12500 rial at quantity 2 gives 25000.
        const auto price = [](const PosItem &item, double qty) {
            return qint64(std::llround(double(item.priceRial) * qty));
        };
        QCOMPARE(rowText(0, QStringLiteral("held-customer")),
            QStringLiteral("مینا کاظمی · 09121234567"));
        QCOMPARE(rowText(0, QStringLiteral("held-goods")),
            m_goods[0].name + QStringLiteral("، ") + m_goods[1].name);
        QCOMPARE(rowText(0, QStringLiteral("held-time")), QStringLiteral("۰۹:۰۵"));
        // The count is of lines, not units, while the total adds every unit: one of the first good
        // plus two of the second.
        QCOMPARE(rowText(0, QStringLiteral("held-size")),
            QStringLiteral("۲ قلم، حدود ")
                + format::money(price(m_goods[0], 1) + price(m_goods[1], 2), unit));
        // Without a customer of its own, a cart belongs to the setup's walk-in customer.
        QCOMPARE(rowText(1, QStringLiteral("held-customer")), m_till->setup()->guest.name);
        QCOMPARE(rowText(1, QStringLiteral("held-goods")), m_goods[2].name);
        QCOMPARE(rowText(1, QStringLiteral("held-time")), QStringLiteral("۱۱:۱۰"));
        QCOMPARE(rowText(1, QStringLiteral("held-size")),
            QStringLiteral("۱ قلم، حدود ") + format::money(price(m_goods[2], 1), unit));

        QCOMPARE(button(HeldSection::dropKey, 0)->text(), QStringLiteral("حذف"));
        QCOMPARE(button(HeldSection::resumeKey, 0)->text(), QStringLiteral("ادامهٔ فروش"));
        QCOMPARE(named<QLabel>(m_section, HeldSection::noteKey)->text(),
            QStringLiteral("فاکتورهای منتظر تا وقتی برنامه باز است "
                           "می‌مانند."));
        saveScreenshot(m_window.get(), QStringLiteral("held-section"));
    }

    void resumeSwapsTheCarts()
    {
        const HeldCart first = holdFirst();
        // A cart left on the counter when resume is clicked.
        m_till->add(m_goods[2]); // the next customer's cart, still on the counter
        click(button(HeldSection::resumeKey, 0));

        QCOMPARE(m_resumed.size(), std::size_t(1));
        QCOMPARE(m_resumed.front().id, first.id);
        QCOMPARE(m_till->lines().size(), std::size_t(2));
        QCOMPARE(m_till->lines()[0].item.variantId, m_goods[0].variantId);
        // The resumed cart's second line keeps its quantity of 2.
        QCOMPARE(m_till->lines()[1].qty, 2.0);
        QCOMPARE(m_till->customer(), first.customer);
        // The counter's cart went to the end of the list, and the list shows it alone.
        QCOMPARE(m_till->held().size(), std::size_t(1));
        // The held entry now holds the counter's cart, whose only good is the third.
        QCOMPARE(m_till->held().front().lines.front().item.variantId, m_goods[2].variantId);
        QCOMPARE(rowCount(), 1);
        QCOMPARE(rowText(0, QStringLiteral("held-goods")), m_goods[2].name);
    }

    void dropRemovesWithoutAsking()
    {
        holdFirst();
        const HeldCart second = holdSecond();
        click(button(HeldSection::dropKey, 0));
        // Dropping opens no confirmation dialog or popup.
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!QApplication::activePopupWidget());
        QCOMPARE(m_till->held().size(), std::size_t(1));
        // Dropping row 0 removes the first held cart and leaves the second.
        QCOMPARE(m_till->held().front().id, second.id);
        QCOMPARE(rowCount(), 1);
        QVERIFY(m_resumed.empty());

        click(button(HeldSection::dropKey, 0));
        QVERIFY(m_till->held().empty());
        QVERIFY(m_till->lines().empty()); // dropping never touches the counter
        QCOMPARE(rowCount(), 0);
        QVERIFY(named<EmptyState>(m_section, HeldSection::hintKey)->isVisible());
    }

    void rebuildsOnlyWhenTheListChanges()
    {
        holdFirst();
        // A QPointer goes null when its widget is destroyed, which is how a rebuild is detected.
        const QPointer<QWidget> row = button(HeldSection::resumeKey, 0)->parentWidget();
        // Selling on the counter notifies at every step; the rows stay as they are.
        m_till->add(m_goods[2]);
        m_till->setCustomer(Option {9, QStringLiteral("رضا"), false});
        m_till->setDiscount(10.0);
        // Any rebuild's deferred deletes are flushed before the row is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(row);
        QCOMPARE(button(HeldSection::resumeKey, 0)->parentWidget(), row.data());

        // Clears the customer so the newly held cart is a walk-in, the one read as row 1 below.
        m_till->setCustomer(std::nullopt);
        // Holding changes the held list, so the rows are rebuilt and the old row widget is
        // destroyed.
        m_till->hold();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!row);
        QCOMPARE(rowCount(), 2);

        // A new walk-in name from a reloaded setup reaches the walk-in rows.
        json::Json setup = *m_till->setupJson();
        setup["guest"]["name"] = "مهمان";
        m_till->adopt(setup);
        QCOMPARE(rowText(1, QStringLiteral("held-customer")), QStringLiteral("مهمان"));
    }
};

// Creates the application and runs each private slot as a test.
QTEST_MAIN(HeldSectionTest)
#include "tst_held_section.moc"
