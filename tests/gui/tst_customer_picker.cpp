/*
 * Drives the customer picker sheet against a running sandbox service, typing into it key by key.
 * initTestCase starts the sandbox, signs in and loads one Till for the whole suite; init builds a
 * fresh right-to-left 1366 × 768 window before every test and opens the picker in it. open keeps
 * the task returned by chooseCustomer in m_answer, and answer takes it out and waits for it, so
 * each result is read once and cleanup waits for any answer left over. searches counts the
 * requests for the customer search path in the sandbox's log, which init clears, so tests can
 * assert how many searches typing sent. Expected rows come from asking the same Till directly,
 * passed through namesOf.
 */
#include "gui_support.h"

#include "api/api_exception.h"
#include "api/session.h"
#include "api/till.h"
#include "format.h"
#include "screens/sale/dialogs/customer_picker.h"
#include "support/sandbox_runner.h"
#include "support/wait_task.h"
#include "ui/colors.h"
#include "ui/elided_label.h"
#include "ui/sheet.h"
#include "ui/spinner.h"
#include "ui/text.h"
#include "ui/zv_row.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>

// The customer picker over a till signed in to the real sandbox, typed into as a cashier would.
class CustomerPickerTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SandboxRunner> m_sandbox;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<Till> m_till;
    std::unique_ptr<QWidget> m_window;
    // Holds the picker's pending answer from open until answer takes it; cleanup awaits it only
    // while it is still set.
    std::optional<QCoro::Task<std::optional<Option>>> m_answer;

    CustomerPicker *picker() const
    {
        // Found by object name anywhere under the window; cleanup treats a null result as no
        // picker open.
        return m_window->findChild<CustomerPicker *>(CustomerPicker::key);
    }
    QLineEdit *search() const { return named<QLineEdit>(picker(), CustomerPicker::searchKey); }
    QWidget *part(const QString &key) const { return named(picker(), key); }
    QString label(const QString &key) const { return named<QLabel>(picker(), key)->text(); }
    static QString rowTitle(const QWidget *row)
    {
        return named<ElidedLabel>(row, QStringLiteral("row-title"))->text();
    }
    QStringList shownResults() const
    {
        QStringList names;
        // Walks the result rows by numbered key from 0 and stops at the first index with no row.
        for (int i = 0; const QWidget *row = part(CustomerPicker::resultKey + QString::number(i));
             ++i)
            names.append(rowTitle(row));
        return names;
    }
    static QStringList namesOf(const std::vector<Option> &options)
    {
        QStringList names;
        for (const Option &option : options)
            names.append(format::faDigits(option.name)); // mobile numbers in Persian digits
        return names;
    }
    int searches() const
    {
        // Parses the sandbox's request log; each request whose path contains the customer search
        // path adds one, the bool converting to 0 or 1.
        const json::Json all = *json::parse(m_sandbox->requests());
        int count = 0;
        for (const json::Json &request : all.at("data"))
            count += QString::fromStdString(request.value("path", ""))
                         .contains(QLatin1String("/pos/customers"));
        return count;
    }

    void open()
    {
        // The task lives in the member until answer or cleanup awaits it; the picker must exist
        // and be exposed before any test touches it.
        m_answer.emplace(chooseCustomer(*m_till, m_window.get()));
        QVERIFY(picker());
        QVERIFY(QTest::qWaitForWindowExposed(picker()));
    }
    std::optional<Option> answer()
    {
        // The optional is emptied before waiting, so cleanup never awaits the same task a second
        // time.
        auto task = std::move(*m_answer);
        m_answer.reset();
        return waitTask(std::move(task));
    }
    // Types and waits for the answer of the one search it starts.
    void typeAndWait(const QString &text)
    {
        // Counts first, then waits for exactly one more search and for the busy indicator to hide,
        // so the rows are settled on return.
        const int before = searches();
        type(text);
        QTRY_COMPARE(searches(), before + 1);
        QTRY_VERIFY(!part(CustomerPicker::busyKey)->isVisible());
    }
    // Key by key, Persian letters too (keyClicks takes Latin only).
    void type(const QString &text)
    {
        for (const QChar letter : text)
            QTest::sendKeyEvent(
                QTest::Click, search(), Qt::Key_unknown, QString(letter), Qt::NoModifier);
    }
    void clearField()
    {
        // Select-all and Backspace clear the field as one edit rather than one key per letter.
        search()->selectAll();
        QTest::keyClick(search(), Qt::Key_Backspace);
    }
    // The window with the open sheet drawn where it stands.
    void saveWithSheet(const QString &name)
    {
        // Pending events and a 50 ms pause let the layout settle before the grab.
        QApplication::processEvents();
        QTest::qWait(50);
        QPixmap shot = m_window->grab();
        QPainter painter(&shot);
        // picker()->pos() is a global position, so the sheet is grabbed on its own and painted
        // where it stands after mapping that position into the window.
        painter.drawPixmap(m_window->mapFromGlobal(picker()->pos()), picker()->grab());
        painter.end();
        // Screenshots go into a screenshots folder under the build folder named by the environment
        // variable, or under the working directory when it is unset.
        const QString root = qEnvironmentVariable("ZELVORA_BUILD_DIR", QDir::currentPath());
        const QString folder = QDir(root).filePath(QStringLiteral("screenshots"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(shot.save(QDir(folder).filePath(name + QStringLiteral(".png"))));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode keeps QStandardPaths off the user's real folders.
        QStandardPaths::setTestModeEnabled(true);
        setUpApplication();
        m_sandbox = std::make_unique<SandboxRunner>();
        QVERIFY2(m_sandbox->start(), qPrintable(m_sandbox->errorString()));
        // The in-memory SecureStore is provided before the Session is built and signs in.
        platform::provide<SecureStore>(std::make_shared<MemoryStore>());
        m_session = std::make_unique<Session>(m_sandbox->baseUrl());
        waitTask(m_session->signIn(
            QStringLiteral("owner@zelvora.test"), SandboxRunner::defaultPassword()));
        m_till = std::make_unique<Till>(*m_session);
        // The till's setup must be loaded before any test, since the walk-in row is compared with
        // its guest name.
        waitTask(m_till->load());
    }

    void init()
    {
        // Clearing faults and the request log means no earlier fault carries over and each test's
        // search count starts at zero.
        QVERIFY(m_sandbox->clearFaults());
        QVERIFY(m_sandbox->clearRequests());
        m_window = std::make_unique<QWidget>();
        m_window->setLayoutDirection(Qt::RightToLeft);
        QPalette page = m_window->palette();
        page.setColor(QPalette::Window, QColor::fromRgb(colors::page));
        m_window->setPalette(page);
        m_window->setAutoFillBackground(true);
        auto *column = new QVBoxLayout(m_window.get());
        column->addWidget(
            textLabel(QStringLiteral("صفحهٔ فروش"), TextStyle::title, std::nullopt, m_window.get()),
            0, Qt::AlignTop);
        m_window->resize(1366, 768);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // The window is activated and confirmed active before the picker opens, since tests expect
        // focus to land on its search field.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        open();
    }

    void cleanup()
    {
        // A picker still open is rejected so that its task finishes; any answer not yet read is
        // then awaited before the window is destroyed.
        if (picker())
            picker()->reject();
        if (m_answer)
            answer();
        m_window.reset();
    }

    void cleanupTestCase()
    {
        // The Till is dropped before the Session it was built from.
        m_till.reset();
        m_session.reset();
    }

    void opensWithTheWalkInEntry()
    {
        QVERIFY(picker()->isVisible());
        // Its rounded top is cut by a mask: a see-through window turns black without a
        // compositor.
        QVERIFY(!picker()->testAttribute(Qt::WA_TranslucentBackground));
        // The mask leaves out the top-left corner but keeps the bottom-left pixel, so only the top
        // is rounded.
        QVERIFY(!picker()->mask().contains(QPoint(0, 0)));
        QVERIFY(picker()->mask().contains(QPoint(0, picker()->height() - 1)));
        // The sheet takes 60% of the 768-pixel window, qRound(460.8) = 461 pixels, and its bottom
        // lines up with the window's bottom.
        QCOMPARE(picker()->height(), qRound(768 * 0.6));
        const QRect window(m_window->mapToGlobal(QPoint(0, 0)), m_window->size());
        QCOMPARE(picker()->geometry().bottom(), window.bottom());
        QVERIFY(window.contains(picker()->geometry()));

        QCOMPARE(QApplication::focusWidget(), search());
        QCOMPARE(search()->placeholderText(), QStringLiteral("نام یا موبایل مشتری"));
        QCOMPARE(rowTitle(part(CustomerPicker::walkInKey)), m_till->setup()->guest.name);
        QVERIFY(part(CustomerPicker::emptyKey)->isVisible());
        QCOMPARE(label(CustomerPicker::emptyKey),
            QStringLiteral("مشتری‌ای با این نام پیدا نشد."));
        QVERIFY(!part(CustomerPicker::errorKey)->isVisible());
        QVERIFY(!part(CustomerPicker::busyKey)->isVisible());
        QVERIFY(shownResults().isEmpty());
        saveWithSheet(QStringLiteral("customer-picker-opened"));
        QTest::qWait(400);
        // Opening alone sends no search, even after 400 ms.
        QCOMPARE(searches(), 0);
    }

    void choosing_data()
    {
        QTest::addColumn<bool>("walkIn");
        QTest::addColumn<bool>("byKeys");
        QTest::newRow("walk-in") << true << false;
        QTest::newRow("contact") << false << false;
        QTest::newRow("walk-in by keys") << true << true;
        QTest::newRow("contact by keys") << false << true;
    }
    void choosing()
    {
        QFETCH(bool, walkIn);
        QFETCH(bool, byKeys);
        typeAndWait(QStringLiteral("0912"));
        const std::vector<Option> found = waitTask(m_till->customers(QStringLiteral("0912")));
        QCOMPARE(shownResults(), namesOf(found));
        // No Latin digit may appear in any row title, since numbers are shown in Persian digits.
        QVERIFY(
            !shownResults().join(QString()).contains(QRegularExpression(QStringLiteral("[0-9]"))));
        QVERIFY(!part(CustomerPicker::emptyKey)->isVisible());
        if (!walkIn)
            saveWithSheet(QStringLiteral("customer-picker"));

        // The contact case always chooses the second result, key resultKey + "1", whose Option is
        // found.at(1).
        const QString key
            = walkIn ? CustomerPicker::walkInKey : CustomerPicker::resultKey + QStringLiteral("1");
        if (byKeys) {
            // Enter with nothing chosen among several results chooses nothing.
            QTest::keyClick(search(), Qt::Key_Return);
            QVERIFY(picker() && picker()->isVisible());
            // Down from the walk-in entry through the results; the ends hold.
            const int rows = int(found.size()) + 1;
            for (int i = 0; i < rows + 2; ++i)
                QTest::keyClick(search(), Qt::Key_Down);
            QVERIFY(named<ZvRow>(
                picker(), CustomerPicker::resultKey + QString::number(found.size() - 1))
                        ->isChosen());
            for (int i = 0; i < rows + 2; ++i)
                QTest::keyClick(search(), Qt::Key_Up);
            QVERIFY(named<ZvRow>(picker(), CustomerPicker::walkInKey)->isChosen());
            // From the walk-in entry, the first Down reaches result 0 and the second reaches
            // result 1.
            if (!walkIn) {
                QTest::keyClick(search(), Qt::Key_Down);
                QTest::keyClick(search(), Qt::Key_Down);
            }
            // Exactly one row in the whole sheet may be marked chosen.
            const QList<ZvRow *> chosen = picker()->findChildren<ZvRow *>();
            QCOMPARE(std::count_if(chosen.begin(), chosen.end(),
                         [](const ZvRow *row) { return row->isChosen(); }),
                1);
            QVERIFY(named<ZvRow>(picker(), key)->isChosen());
            QCOMPARE(QApplication::focusWidget(), search());
            QTest::keyClick(search(), Qt::Key_Return);
        } else {
            QTest::mouseClick(named<ZvRow>(picker(), key), Qt::LeftButton);
        }
        const std::optional<Option> chosen = answer();
        QVERIFY(chosen);
        // The walk-in entry answers with Option {0, {}, false}; a contact answers with the Option
        // its row was built from.
        const Option expected = walkIn ? Option {0, {}, false} : found.at(1);
        QCOMPARE(*chosen, expected);
    }

    void dismissingAnswersNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Esc") << "escape";
        QTest::newRow("close button") << "close";
        QTest::newRow("click outside") << "outside";
    }
    void dismissingAnswersNothing()
    {
        QFETCH(QString, how);
        // Starts a search that is still waiting for its pause when the sheet is dismissed.
        type(QStringLiteral("09"));
        if (how == QLatin1String("escape")) {
            QTest::keyClick(search(), Qt::Key_Escape);
        } else if (how == QLatin1String("close")) {
            QWidget *close = part(sheet::closeKey);
            QVERIFY(close && close->isVisible());
            // In the sheet's top corner, clear of the search field.
            QVERIFY(!close->geometry().intersects(search()->geometry()));
            QTest::mouseClick(close, Qt::LeftButton);
        } else
            // Through the window system, as a real click comes, so that the popup sees it.
            QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, QPoint(600, 100));
        QCOMPARE(answer(), std::nullopt);
        // A search still waiting for its pause is dropped with the sheet.
        QTest::qWait(400);
        QCOMPARE(searches(), 0);
    }

    void searchWaitsForThePause()
    {
        // Customer replies are held back 400 ms, long enough for the busy indicator to be seen.
        QVERIFY(m_sandbox->delay(QStringLiteral("/pos/customers"), 400));
        type(QStringLiteral("09"));
        // Neither 200 ms gap outlasts the picker's pause, so no search has gone out when the count
        // is checked.
        QTest::qWait(200);
        type(QStringLiteral("1"));
        QTest::qWait(200);
        QCOMPARE(searches(), 0);
        // While the one search for the whole text is out: the busy circle, no empty text.
        QTRY_VERIFY(part(CustomerPicker::busyKey)->isVisible());
        QVERIFY(!part(CustomerPicker::emptyKey)->isVisible());
        QTRY_VERIFY(!part(CustomerPicker::busyKey)->isVisible());
        QCOMPARE(searches(), 1);
        // The one search carried the whole text, 091.
        QCOMPARE(shownResults(), namesOf(waitTask(m_till->customers(QStringLiteral("091")))));

        // One letter is enough to ask.
        clearField();
        type(QStringLiteral("ع"));
        // The direct customers() call above also reached the sandbox, making the count 2, so the
        // one-letter search brings it to 3.
        QTRY_COMPARE(searches(), 3);
    }

    void clearingEmptiesWithoutASearch()
    {
        typeAndWait(QStringLiteral("0912"));
        QVERIFY(!shownResults().isEmpty());
        clearField();
        QTRY_VERIFY(shownResults().isEmpty());
        QVERIFY(part(CustomerPicker::emptyKey)->isVisible());
        QTest::qWait(400);
        // Clearing added no search to the one typeAndWait made.
        QCOMPARE(searches(), 1);
    }

    void failedSearchKeepsTheResults_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused") << 422 << QByteArray(R"({"message":"جستجو فعلاً ممکن نیست."})")
                                 << QStringLiteral("جستجو فعلاً ممکن نیست.");
        // Status 0 marks the case where the connection is closed with no reply instead of a fault
        // being returned.
        QTest::newRow("no connection") << 0 << QByteArray() << ApiException::connectionMessage();
        // A 200 reply whose only row holds nothing but a name is expected to surface the general
        // error message.
        QTest::newRow("unreadable")
            << 200 << QByteArray(R"({"data":[{"name":"بی‌شناسه"}]})")
            << ApiException::generalMessage();
    }
    void failedSearchKeepsTheResults()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        typeAndWait(QStringLiteral("0912"));
        const QStringList before = shownResults();
        QVERIFY(!before.isEmpty());

        if (status == 0)
            // Kept until cleared: the network stack retries a request whose connection closed.
            QVERIFY(m_sandbox->closeWithoutReply(QStringLiteral("/pos/customers"), -1));
        else
            QVERIFY(m_sandbox->failWith(QStringLiteral("/pos/customers"), status, body));
        // Typing 3 after 0912 sends a search for 09123 that fails, while the rows found for 0912
        // must stay.
        type(QStringLiteral("3"));
        QTRY_VERIFY(part(CustomerPicker::errorKey)->isVisible());
        QCOMPARE(label(CustomerPicker::errorKey), message);
        QTRY_VERIFY(!part(CustomerPicker::busyKey)->isVisible());
        QCOMPARE(shownResults(), before);
        QVERIFY(!part(CustomerPicker::emptyKey)->isVisible());
        if (status == 422)
            saveWithSheet(QStringLiteral("customer-picker-error"));

        // The next answer clears the error.
        QVERIFY(m_sandbox->clearFaults());
        clearField();
        type(QStringLiteral("مریم"));
        QTRY_VERIFY(!part(CustomerPicker::errorKey)->isVisible());
        // With the fault cleared, the next search succeeds and its rows match a direct query for
        // the same text.
        QCOMPARE(shownResults(), namesOf(waitTask(m_till->customers(QStringLiteral("مریم")))));
    }

    void olderAnswerNeverReplacesNewer()
    {
        // Only the search for the first text is held back, by 1200 ms; the later one answers at
        // once.
        QVERIFY(m_sandbox->delay(QStringLiteral("/pos/customers"), 1200, 1));
        type(QStringLiteral("مریم"));
        QTRY_COMPARE(searches(), 1);
        clearField();
        type(QStringLiteral("0912"));
        const QStringList newer = namesOf(waitTask(m_till->customers(QStringLiteral("0912"))));
        QTRY_COMPARE(shownResults(), newer);
        // The slow answer for the older text arrives, and changes nothing.
        QTest::qWait(1300);
        QCOMPARE(shownResults(), newer);
        QVERIFY(!part(CustomerPicker::busyKey)->isVisible());
    }
};

QTEST_MAIN(CustomerPickerTest)
#include "tst_customer_picker.moc"
