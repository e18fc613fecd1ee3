/*
 * Drives the shift report section inside a right-to-left window against a SandboxRunner service
 * that is started once and reset before each test. init signs the owner in, builds a ShiftDesk
 * over the session's API and a fresh ShiftLog, and provides an in-memory store, test folders and a
 * TestClock. open() creates the section once, with callbacks that collect print requests in
 * m_printed and notices in m_said, shows it and waits for ShiftDesk::changed. Helpers find widgets
 * by object name, click or type into them, and read the requests the sandbox recorded to check
 * what the till sent. cleanup destroys the window holding the section before the log, the desk and
 * the session it was built on.
 */
#include "gui_support.h"

#include "api/session.h"
#include "desktop/sections/report_section.h"
#include "desktop/shift_desk.h"
#include "desktop/store.h"
#include "json.h"
#include "support/sandbox_runner.h"
#include "support/test_folders.h"
#include "support/wait_task.h"
#include "ui/big_amount.h"
#include "ui/colors.h"
#include "ui/main_button.h"
#include "ui/notice_box.h"
#include "ui/tone.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

// The shift report section over a shift desk and a shift log, against the real sandbox.
class ReportSectionTest : public QObject
{
    Q_OBJECT

    static inline const QString owner = QStringLiteral("owner@zelvora.test");
    // clang-format off
    static inline const QString servedNote = QStringLiteral("نقدی کشو را سرور حساب می‌کند: موجودی اول نوبت، فروش نقدی و پول نقدی که در نوبت برای فاکتورها و برگشتی‌ها گرفته یا پس داده شده. پولی که جدا از این‌ها از کشو برداشته شود در آن نیست.");
    // The section's note when the desk is served uses the first text, and when it counts from the
    // log uses the second, as localModeOn404 checks.
    static inline const QString localNote = QStringLiteral("این گزارش فروش‌هایی است که از همین برنامه ثبت شده، با پول نقدی که همین برنامه برای فاکتورها و برگشتی‌ها گرفته یا پس داده. فروش و برگشتی از پنل یا گوشی در آن نیست.");
    // clang-format on

    std::unique_ptr<SandboxRunner> m_sandbox;
    // The same clock is provided to the platform, so advancing it moves the times the section and
    // the log read.
    std::shared_ptr<TestClock> m_clock;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<ShiftDesk> m_desk;
    std::unique_ptr<ShiftLog> m_log;
    std::unique_ptr<QWidget> m_window;
    // Becomes null when a test deletes the section, so open() would build a new one rather than
    // use a dangling pointer.
    QPointer<ReportSection> m_section;
    // Every notice the section asked to show, in order. Cleared in init and by tests before the
    // step they check.
    QStringList m_said;
    // Each print request the section handed to the print callback.
    std::vector<ShiftReportPrint> m_printed;

    // Looks children up by object name under the section, so it needs a section, which open()
    // creates.
    template <typename T = QWidget> T *find(const QString &key) const
    {
        return m_section->findChild<T *>(key);
    }
    // Present and visible. find alone cannot tell a hidden widget from a shown one.
    bool shows(const QString &key) const
    {
        const QWidget *widget = find(key);
        return widget && widget->isVisible();
    }
    // Reads the expected-cash figure without a null check, so it is only called while the card
    // shows one.
    QString expected() const { return find<BigAmount>(ReportSection::expectedKey)->text(); }
    QString note() const { return find<QLabel>(QStringLiteral("shift-note"))->text(); }

    // Shows the section, which asks the service for the shift, and waits for the answer.
    void open()
    {
        // The spy starts before show() so that an answer arriving quickly is still counted.
        QSignalSpy told(m_desk.get(), &ShiftDesk::changed);
        if (!m_section) {
            // Built once per test. Later calls only show it again, which asks the service for the
            // shift anew.
            m_section = new ReportSection(
                *m_desk, *m_log, m_session->unit(),
                [this](const ShiftReportPrint &print) { m_printed.push_back(print); },
                [this](const QString &text) { m_said.append(text); }, m_window.get());
            m_window->layout()->addWidget(m_section);
        }
        m_section->show();
        QTRY_VERIFY(told.count() >= 1);
        // Widgets replaced during the update and scheduled for deleteLater are destroyed here, so
        // find does not return a stale one by its name.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void reopen()
    {
        // Hiding first makes the next show() ask the service again.
        m_section->hide();
        open();
    }
    void click(const QString &key)
    {
        // A missing, hidden or disabled button fails the test here rather than letting a click go
        // nowhere.
        auto *button = find<QAbstractButton>(key);
        QVERIFY2(button && button->isVisible(), qPrintable(key));
        QVERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void type(const QString &key, const QString &text)
    {
        auto *field = find<QLineEdit>(key);
        QVERIFY2(field && field->isVisible(), qPrintable(key));
        // Clears first so typing replaces any previous value, and keyClicks goes through the
        // field's own input handling, so its formatting applies.
        field->clear();
        QTest::keyClicks(field, text);
    }
    // Answers the confirmation that closing asks for.
    void confirmClose(bool yes)
    {
        QMessageBox *dialog = nullptr;
        // The dialog may open after the click returns, so the test waits for it.
        QTRY_VERIFY((dialog = find<QMessageBox>(QStringLiteral("shift-close-dialog")))
            && dialog->isVisible());
        if (yes) {
            QTest::mouseClick(
                dialog->findChild<QAbstractButton *>(ReportSection::closeYesKey), Qt::LeftButton);
        } else {
            // Rejecting stands for any way out other than the confirming button.
            dialog->reject();
        }
        QTRY_VERIFY(!dialog->isVisible());
    }
    void waitIdle() { QTRY_VERIFY(!m_desk->busy()); }
    // A fresh bearer token for the owner, used to act on the service directly, outside the till.
    QByteArray token() const { return m_sandbox->signIn(owner); }
    // The till's requests below one path, as "METHOD path body".
    QStringList requests(const QString &path) const
    {
        // The sandbox lists every request it received under "data". Only those whose path is the
        // API prefix followed by path are kept, as "METHOD path body".
        QStringList found;
        const json::Json all = *json::parse(m_sandbox->requests());
        for (const json::Json &request : all.at("data")) {
            if (QString::fromStdString(request.value("path", ""))
                != QStringLiteral("/api/v1") + path)
                continue;
            found.append(QString::fromStdString(request.value("method", "")) + QLatin1Char(' ')
                + path + QLatin1Char(' ') + QString::fromStdString(request.value("body", "")));
        }
        return found;
    }
    void sell(qint64 id, const QString &method, const QString &label, qint64 total,
        const QString &name = QStringLiteral("شیر کم‌چرب ۱ لیتری"), double qty = 1)
    {
        // Records a sale in the log only; the service is not told. The number is 1000 + id, and
        // the single line's total is the sale total.
        ShiftSale sale;
        sale.id = id;
        sale.number = QString::number(1000 + id);
        sale.total = total;
        sale.method = method;
        sale.methodLabel = label;
        sale.at = m_clock->now();
        sale.lines.push_back(SoldLine {id, name, qty, false, total, QStringLiteral("عدد")});
        waitTask(m_log->record(sale));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Standard paths point into test folders for the whole run.
        QStandardPaths::setTestModeEnabled(true);
        setUpApplication();
        m_sandbox = std::make_unique<SandboxRunner>();
        QVERIFY2(m_sandbox->start(), qPrintable(m_sandbox->errorString()));
    }

    void init()
    {
        // Each test starts from the sandbox's initial state, with no shift open and no switches or
        // injected failures.
        QVERIFY(m_sandbox->reset());
        platform::provide<SecureStore>(std::make_shared<MemoryStore>());
        platform::provide<Folders>(std::make_shared<TestFolders>());
        m_clock = std::make_shared<TestClock>();
        // Provided before the ShiftLog is built below, so openedAt reads this clock, as
        // printHandsOverTheCountAndTheTimes checks.
        platform::provide<Clock>(m_clock);
        m_session = std::make_unique<Session>(m_sandbox->baseUrl());
        waitTask(m_session->signIn(owner, SandboxRunner::defaultPassword()));
        // The figures checked below are in tomans, so the session's unit must be toman.
        QCOMPARE(m_session->unit(), QStringLiteral("toman"));
        m_desk = std::make_unique<ShiftDesk>(m_session->api());
        m_log = std::make_unique<ShiftLog>();
        m_said.clear();
        m_printed.clear();

        m_window = std::make_unique<QWidget>();
        // The screenshots and the bar colour checks in screenshot() depend on this direction: the
        // start side is on the right.
        m_window->setLayoutDirection(Qt::RightToLeft);
        QPalette page = m_window->palette();
        page.setColor(QPalette::Window, QColor::fromRgb(colors::page));
        m_window->setPalette(page);
        m_window->setAutoFillBackground(true);
        auto *column = new QVBoxLayout(m_window.get());
        column->setContentsMargins(16, 16, 16, 16);
        m_window->resize(1366, 768);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup()
    {
        // The window owns the section, which was built on the log and the desk, so it goes first.
        m_window.reset();
        m_log.reset();
        m_desk.reset();
        m_session.reset();
        // Clears the clock this test provided.
        platform::provide<Clock>(nullptr);
    }

    // A service that stops keeping shifts: the till counts the drawer from its own log, the
    // float can be changed, and closing restarts only the log.
    void localModeOn404()
    {
        // Cash 150,000 and card 90,000 rials, with a float of 200,000 rials.
        sell(1, QStringLiteral("cash"), QStringLiteral("نقد"), 150000);
        sell(2, QStringLiteral("card"), QStringLiteral("کارت"), 90000);
        waitTask(m_log->setFloat(200000));
        open();
        QVERIFY(m_desk->served());
        QVERIFY(shows(ReportSection::openKey));
        QCOMPARE(note(), servedNote);

        // Only GET on the shift path fails from now on, so the reload that follows finds no served
        // shift.
        QVERIFY(m_sandbox->failWith(QStringLiteral("/pos/shift"), 404,
            R"({"message": "نوبت صندوق در این سرویس نگه داشته نمی‌شود."})",
            -1, QStringLiteral("GET")));
        reopen();
        QVERIFY(!m_desk->served());
        QVERIFY(!find(ReportSection::openKey));
        // 200,000 + 150,000 = 350,000 rials, which reads 35,000 tomans. The 90,000 card sale is
        // not in the drawer.
        QCOMPARE(expected(), QStringLiteral("۳۵٬۰۰۰ تومان")); // float + cash sales only
        QVERIFY(shows(ReportSection::floatKey));
        QCOMPARE(note(), localNote);

        click(ReportSection::floatKey);
        QDialog *dialog = nullptr;
        QTRY_VERIFY(
            (dialog = find<QDialog>(QStringLiteral("shift-float-dialog"))) && dialog->isVisible());
        // The field takes focus on its own, so typing needs no click.
        auto *field = dialog->findChild<QLineEdit *>(ReportSection::floatInputKey);
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, QStringLiteral("50000"));
        // Typed in tomans and shown with a thousands separator; the log stores it ×10.
        QCOMPARE(field->text(), QStringLiteral("۵۰٬۰۰۰"));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(m_log->floatRial(), qint64(500000));
        // The new float of 500,000 + 150,000 cash = 650,000 rials.
        QTRY_COMPARE(expected(), QStringLiteral("۶۵٬۰۰۰ تومان"));

        m_sandbox->clearRequests();
        // A count equal to the expected figure, then close and confirm.
        type(ReportSection::countedKey, QStringLiteral("65000"));
        click(ReportSection::closeKey);
        confirmClose(true);
        // Closing in local mode empties the log's sales and float and clears the count, and
        // nothing is sent to the close path.
        QTRY_VERIFY(m_log->sales().empty());
        QCOMPARE(m_log->floatRial(), qint64(0));
        QCOMPARE(find<QLineEdit>(ReportSection::countedKey)->text(), QString());
        QCOMPARE(expected(), QStringLiteral("۰ تومان"));
        QVERIFY(requests(QStringLiteral("/pos/shift/close")).isEmpty());
    }

    // A count is held against the expected cash in rials and read in the unit: what the unit
    // cannot show is even. 274 rials expected and 27 toman counted read "0 toman short" in the
    // warning tone, and no count could ever read even. Cash taken and paid out at this till for
    // invoices and returns is in the expected cash too.
    void localDrawerInTheUnit_data()
    {
        // Each row types a count in tomans against 274 rials expected and gives the notice and
        // tone it should produce.
        QTest::addColumn<QString>("counted");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("even");
        // 27 tomans is 270 rials, 4 below the expected 274.
        QTest::newRow("4 rials over the count")
            << QStringLiteral("27") << QStringLiteral("کشو با حساب می‌خواند")
            << true;
        // 28 tomans is 280 rials, 6 above the expected 274.
        QTest::newRow("6 rials under the count")
            << QStringLiteral("28") << QStringLiteral("کشو با حساب می‌خواند")
            << true;
        // 26 tomans is 260 rials, 14 short, and reads 1 toman short.
        QTest::newRow("14 rials short")
            << QStringLiteral("26") << QStringLiteral("کشو ۱ تومان کم دارد") << false;
        // 29 tomans is 290 rials, 16 over, and reads 2 tomans over.
        QTest::newRow("16 rials over")
            << QStringLiteral("29") << QStringLiteral("کشو ۲ تومان اضافه دارد") << false;
    }
    void localDrawerInTheUnit()
    {
        QFETCH(QString, counted);
        QFETCH(QString, notice);
        QFETCH(bool, even);
        QVERIFY(m_sandbox->failWith(QStringLiteral("/pos/shift"), 404,
            R"({"message": "نوبت صندوق در این سرویس نگه داشته نمی‌شود."})",
            -1, QStringLiteral("GET")));
        // 500,000 + 150,000 + 200,000 − 849,726 = 274 rials expected.
        waitTask(m_log->setFloat(500000));
        sell(1, QStringLiteral("cash"), QStringLiteral("نقد"), 150000);
        waitTask(m_log->moveCash(200000)); // received for an old invoice
        waitTask(m_log->moveCash(-849726)); // a return's refund
        open();
        QVERIFY(!m_desk->served());
        QCOMPARE(expected(), QStringLiteral("۲۷ تومان")); // 274 rials

        // Where the print button sits before any notice is shown.
        const QPoint printAt = find(ReportSection::printKey)->mapTo(m_section, QPoint());
        // processEvents lets the layout settle after typing before the button position is
        // compared.
        type(ReportSection::countedKey, counted);
        QApplication::processEvents();
        // The notice comes into room kept for it: the buttons below stay under the pointer.
        QCOMPARE(find(ReportSection::printKey)->mapTo(m_section, QPoint()), printAt);
        auto *box = find<NoticeBox>(ReportSection::differenceKey);
        QVERIFY(box);
        QCOMPARE(box->textLabel()->text(), notice);
        // Even counts use the success tone and any difference the warning tone.
        QCOMPARE(box->fill(), softColor(even ? Tone::success : Tone::warning));
    }

    // The closed card must appear whether or not the shop requires an open shift. Only the
    // required notice depends on the switch.
    void closedCard_data()
    {
        QTest::addColumn<bool>("required");
        QTest::newRow("shifts kept") << false;
        QTest::newRow("sells only with an open shift") << true;
    }
    void closedCard()
    {
        QFETCH(bool, required);
        // The switch is set at the sandbox before the section asks for the shift.
        QVERIFY(m_sandbox->setSwitch(QStringLiteral("shift_required"), required));
        open();
        QVERIFY(shows(ReportSection::openingKey));
        QVERIFY(shows(ReportSection::openKey));
        // The count field exists but is hidden while no shift is open, and the expected figure is
        // not built at all.
        QVERIFY(!find(ReportSection::countedKey)->isVisible());
        QVERIFY(!find(ReportSection::expectedKey));
        QCOMPARE(shows(ReportSection::requiredKey), required);
        if (required) {
            QCOMPARE(find<NoticeBox>(ReportSection::requiredKey)->textLabel()->text(),
                QStringLiteral("این فروشگاه فقط با نوبت باز "
                               "می‌فروشد."));
            saveScreenshot(m_window.get(), QStringLiteral("report_section_closed"));
        }
    }

    // Opening restarts the log with the float; the count shows the difference; closing reports
    // the difference the service computed, and brings the closed card back.
    void openCountAndClose_data()
    {
        // Each row types a count after opening with 50,000 tomans and gives the live notice and
        // the notice after closing.
        QTest::addColumn<QString>("counted");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("even");
        QTest::addColumn<QString>("closing");

        // 60,000 counted against 50,000 expected is 10,000 over. The service computes the same
        // difference on close, since the later local sale is not in its shift.
        QTest::newRow("over") << QStringLiteral("60000")
                              << QStringLiteral("کشو ۱۰٬۰۰۰ تومان اضافه دارد") << false
                              << QStringLiteral("نوبت بسته شد. کشو ۱۰٬۰۰۰ تومان "
                                                "اضافه داشت.");
        QTest::newRow("short") << QStringLiteral("49000")
                               << QStringLiteral("کشو ۱٬۰۰۰ تومان کم دارد") << false
                               << QStringLiteral("نوبت بسته شد. کشو ۱٬۰۰۰ تومان "
                                                 "کم داشت.");
        QTest::newRow("even") << QStringLiteral("50000")
                              << QStringLiteral("کشو با حساب می‌خواند") << true
                              << QStringLiteral("نوبت بسته شد. کشو با حساب "
                                                "می‌خواند.");
        // No count: no live notice, and closing stops with a request to count first, with no
        // confirmation and no request sent.
        QTest::newRow("not counted")
            << QString() << QString() << false
            << QStringLiteral("اول پول کشو را بشمارید و مبلغش را بنویسید.");
    }
    void openCountAndClose()
    {
        QFETCH(QString, counted);
        QFETCH(QString, notice);
        QFETCH(bool, even);
        QFETCH(QString, closing);

        // A sale recorded before the shift opens must be dropped when the log restarts.
        sell(1, QStringLiteral("cash"), QStringLiteral("نقد"), 70000);
        open();
        type(ReportSection::openingKey, QStringLiteral("50000"));
        click(ReportSection::openKey);
        waitIdle();
        QTRY_COMPARE(m_said, QStringList {QStringLiteral("نوبت باز شد.")});
        // Typed in tomans, sent in rials: 50,000 × 10.
        QCOMPARE(requests(QStringLiteral("/pos/shift/open")),
            QStringList {QStringLiteral(R"(POST /pos/shift/open {"opening_cash_rial":500000})")});
        QVERIFY(m_log->sales().empty());
        QCOMPARE(m_log->floatRial(), qint64(500000));
        QCOMPARE(find<QLineEdit>(ReportSection::openingKey)->text(), QString());
        QCOMPARE(expected(), QStringLiteral("۵۰٬۰۰۰ تومان"));
        // While served, the float comes from the service and the float button is not built.
        QVERIFY(!find(ReportSection::floatKey)); // the service's float is not changed here

        type(ReportSection::countedKey, counted);
        auto *box = find<NoticeBox>(ReportSection::differenceKey);
        // The notice box exists exactly when a count is typed.
        QCOMPARE(bool(box), !notice.isEmpty());
        if (box) {
            QCOMPARE(box->textLabel()->text(), notice);
            QCOMPARE(box->fill(), softColor(even ? Tone::success : Tone::warning));
        }

        m_said.clear();
        // A later cash sale in the log only. The notice after closing must still match the one the
        // service computed.
        sell(2, QStringLiteral("cash"), QStringLiteral("نقد"), 10000);
        click(ReportSection::closeKey);
        // Only a count leads to the confirmation dialog.
        if (!counted.isEmpty())
            confirmClose(true);
        waitIdle();
        QTRY_COMPARE(m_said, QStringList {closing});
        // A close happens only when something was counted. In that case the closed card returns,
        // the log is emptied and the count field is cleared.
        const bool closed = !counted.isEmpty();
        QCOMPARE(requests(QStringLiteral("/pos/shift/close")).size(), closed ? 1 : 0);
        QCOMPARE(shows(ReportSection::openKey), closed);
        QCOMPARE(m_log->sales().empty(), closed);
        if (closed)
            QCOMPARE(find<QLineEdit>(ReportSection::countedKey)->text(), QString());
    }

    // Anything but the confirming button leaves the shift open and sends nothing.
    void closeNeedsConfirmation()
    {
        // Opens a shift directly at the service, outside the section, so the section loads an open
        // shift. A non-empty body shows the request succeeded.
        QVERIFY(!m_sandbox
                     ->send("POST", QStringLiteral("/pos/shift/open"),
                         R"({"opening_cash_rial": 0})", token())
                     .body.isEmpty());
        open();
        type(ReportSection::countedKey, QStringLiteral("100"));
        click(ReportSection::closeKey);
        confirmClose(false);
        // Gives any stray close request time to reach the sandbox before the recorded requests are
        // read.
        QTest::qWait(50);
        QVERIFY(requests(QStringLiteral("/pos/shift/close")).isEmpty());
        QVERIFY(shows(ReportSection::closeKey));
        // The typed count stays, shown in Persian digits.
        QCOMPARE(find<QLineEdit>(ReportSection::countedKey)->text(), QStringLiteral("۱۰۰"));
    }

    // A closed shift without a difference counts as even.
    void closedWithoutDifferenceIsEven()
    {
        QVERIFY(!m_sandbox
                     ->send("POST", QStringLiteral("/pos/shift/open"),
                         R"({"opening_cash_rial": 0})", token())
                     .body.isEmpty());
        open();
        // Makes the close answer carry a null difference, which the section must report as even.
        QVERIFY(m_sandbox->failWith(QStringLiteral("/pos/shift/close"), 200,
            R"({"data": {"id": 1, "opening_cash_rial": 0, "difference_rial": null}})"));
        type(ReportSection::countedKey, QStringLiteral("1000"));
        click(ReportSection::closeKey);
        confirmClose(true);
        QTRY_COMPARE(m_said,
            QStringList {QStringLiteral("نوبت بسته شد. کشو با حساب "
                                        "می‌خواند.")});
    }

    // Someone opened a shift elsewhere: the 409 reloads the card onto that shift before the
    // service's message is shown, and the log is not restarted.
    void conflictReloads()
    {
        // A local sale that must survive, since no shift is opened from this section.
        sell(1, QStringLiteral("cash"), QStringLiteral("نقد"), 70000);
        open();
        QVERIFY(shows(ReportSection::openKey));
        // Another client opens a shift with 120,000 rials after the section has shown the closed
        // card.
        QVERIFY(!m_sandbox
                     ->send("POST", QStringLiteral("/pos/shift/open"),
                         R"({"opening_cash_rial": 120000})", token())
                     .body.isEmpty());
        click(ReportSection::openKey);
        waitIdle();
        // The service's conflict message, shown after the card has reloaded.
        QTRY_COMPARE(m_said, QStringList {QStringLiteral("یک نوبت صندوق همین حالا باز است.")});
        QVERIFY(m_desk->current());
        // The other client's 120,000 rials reads 12,000 tomans.
        QCOMPARE(expected(), QStringLiteral("۱۲٬۰۰۰ تومان"));
        QVERIFY(shows(ReportSection::closeKey));
        // The earlier sale is still in the log, so the log was not restarted.
        QCOMPARE(m_log->sales().size(), size_t(1));
    }

    // The section may be closed while the service opens the shift; the log still follows it.
    void logFollowsAnOpeningAfterTheSectionCloses()
    {
        sell(1, QStringLiteral("cash"), QStringLiteral("نقد"), 70000);
        open();
        // Holds the open request back so the section can be deleted while it is in flight.
        QVERIFY(m_sandbox->delay(QStringLiteral("/pos/shift/open"), 300, 1));
        type(ReportSection::openingKey, QStringLiteral("2000"));
        // Return in the opening field starts the open without using the button.
        QTest::keyClick(find(ReportSection::openingKey), Qt::Key_Return);
        QVERIFY(m_desk->busy());
        // The desk and the log outlive the section. The QPointer becomes null after this delete.
        delete m_section;
        waitIdle();
        QVERIFY(m_desk->current());
        // 2,000 tomans typed, 20,000 rials set as the float when the open completes.
        QTRY_COMPARE(m_log->floatRial(), qint64(20000));
        QVERIFY(m_log->sales().empty());
        // No notice is shown, since the section that would show it is gone.
        QVERIFY(m_said.isEmpty());
    }

    void printHandsOverTheCountAndTheTimes()
    {
        // A fresh log starts at the clock's current time.
        QCOMPARE(m_log->openedAt(), m_clock->now());
        QVERIFY(!m_sandbox
                     ->send("POST", QStringLiteral("/pos/shift/open"),
                         R"({"opening_cash_rial": 0})", token())
                     .body.isEmpty());
        open();
        // 2 hours 5 minutes later: the print runs from 09:05 to 11:10.
        m_clock->advance(2 * 3600 + 5 * 60);
        click(ReportSection::printKey);
        type(ReportSection::countedKey, QStringLiteral("12500"));
        click(ReportSection::printKey);
        QCOMPARE(m_printed.size(), size_t(2));
        // The first print, before any count, carries no counted amount.
        QVERIFY(!m_printed[0].countedRial);
        // 12,500 tomans typed is 125,000 rials.
        QCOMPARE(m_printed[1].countedRial, std::optional<qint64>(125000));
        QCOMPARE(m_printed[1].from, QStringLiteral("۰۹:۰۵"));
        QCOMPARE(m_printed[1].to, QStringLiteral("۱۱:۱۰"));
    }

    // A shift open at the service, a day of sales on the log, the drawer counted short.
    void screenshot()
    {
        // A shift opened at the service with 2,000,000 rials, and sales in three methods, one of
        // them credit.
        QVERIFY(!m_sandbox
                     ->send("POST", QStringLiteral("/pos/shift/open"),
                         R"({"opening_cash_rial": 2000000})", token())
                     .body.isEmpty());
        sell(1, QStringLiteral("cash"), QStringLiteral("نقد"), 1850000,
            QStringLiteral(
                "برنج ایرانی طارم هاشمی درجه‌یک ۱۰ کیلویی "
                "بسته‌بندی "
                "ویژه"),
            2);
        sell(2, QStringLiteral("card"), QStringLiteral("کارت‌خوان"), 2400000,
            QStringLiteral("روغن آفتابگردان ۱٫۵ لیتری"), 3);
        sell(3, QStringLiteral("credit"), QStringLiteral("نسیه"), 640000,
            QStringLiteral("پنیر سفید ۴۰۰ گرمی"), 1.5);
        sell(4, QStringLiteral("cash"), QStringLiteral("نقد"), 320000, QStringLiteral("نان لواش"),
            4);
        open();
        // A count below the expected figure, so the screenshot shows a shortfall notice.
        type(ReportSection::countedKey, QStringLiteral("195000"));

        auto *credit = find(QStringLiteral("shift-bar-credit"));
        auto *cash = find(QStringLiteral("shift-bar-cash"));
        QVERIFY(credit && cash);
        // Filled from the start side (the right), amber for credit and green for the rest.
        const QImage creditBar = credit->grab().toImage();
        const QImage cashBar = cash->grab().toImage();
        // Samples the bar 6 pixels from its right edge at mid-height, inside the filled part on
        // the start side.
        const auto at = [](const QImage &image) {
            return QColor(image.pixel(image.width() - 6, image.height() / 2)).rgb();
        };
        QCOMPARE(at(creditBar), colors::warning);
        QCOMPARE(at(cashBar), colors::success);
        // Four pixels from the left edge is the unfilled track of the credit bar.
        QCOMPARE(QColor(creditBar.pixel(4, creditBar.height() / 2)).rgb(), colors::softGrey);
        saveScreenshot(m_window.get(), QStringLiteral("report_section"));
    }
};

QTEST_MAIN(ReportSectionTest)
#include "tst_report_section.moc"
