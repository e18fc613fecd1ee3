/*
 * Drives the settings section through real till prefs, a catalogue, a fake printing service and a
 * loopback web service, checking that each control writes the prefs and redraws what depends on
 * them. Every test builds a fresh right-to-left window in init(), optionally seeds the prefs, then
 * calls open() to place a new section in it, so the section always starts from the prefs as they
 * stand at that moment. Widgets are found by object-name keys, through shown() when a page may be
 * replaced and an older hidden copy can still exist. cleanup() tears the window down before the
 * prefs and catalogue that the section refers to.
 */
#include "gui_support.h"
#include "wheel_check.h"

#include "api/catalogue.h"
#include "api/session.h"
#include "desktop/parts/receipt_paper.h"
#include "desktop/printing.h"
#include "desktop/sections/settings_section.h"
#include "desktop/store.h"
#include "desktop/updater.h"
#include "support/catalogue_fixture.h"
#include "support/fake_printing.h"
#include "support/fake_service.h"
#include "support/test_folders.h"
#include "support/wait_task.h"
#include "ui/colors.h"
#include "ui/notice_box.h"
#include "ui/status_chip.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace {

// Points per millimetre: 72 points to the inch over 25.4 mm to the inch, about 2.835, so an 80 mm
// roll is about 226.8 points wide; testPrintJobs compares job page widths against paper * mm.
constexpr qreal mm = 72.0 / 25.4;

} // namespace

// The settings section over real prefs and a price list fed by a loopback service.
class SettingsSectionTest : public QObject
{
    Q_OBJECT

    std::shared_ptr<TestClock> m_clock;
    // Shared because the same object is handed to platform::provide, and the tests read back the
    // jobs it recorded.
    std::shared_ptr<FakePrinting> m_printing;
    std::unique_ptr<FakeService> m_service;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<TillPrefs> m_prefs;
    std::unique_ptr<Catalogue> m_catalogue;
    std::unique_ptr<QWidget> m_window;
    // A guarded pointer: the section is a child of m_window and dies with it, after which this
    // reads as null rather than dangling.
    QPointer<SettingsSection> m_section;

    // Returns the first child with that object name whether or not it is visible, so it also sees
    // dialogs that are being closed.
    template <typename T = QWidget> T *find(const QString &key) const
    {
        return m_section->findChild<T *>(key);
    }
    // The live widget of a key: pages being replaced are hidden first.
    template <typename T = QWidget> T *shown(const QString &key) const
    {
        // Returns the first visible match in findChildren order, or nullptr when none is visible;
        // callers that dereference the result rely on the key being on screen.
        for (T *widget : m_section->findChildren<T *>(key))
            if (widget->isVisible())
                return widget;
        return nullptr;
    }
    QString text(const QString &key) const
    {
        // A label is tried before a button, so a key held by both yields the label's text; an
        // empty string means neither is visible.
        if (const auto *label = shown<QLabel>(key))
            return label->text();
        if (const auto *button = shown<QAbstractButton>(key))
            return button->text();
        return {};
    }
    void open(Updater *updater = nullptr)
    {
        // The section reads the prefs and catalogue when it is built, so any seeding through
        // m_prefs->change must be finished before open() for the first render to show it.
        m_section = new SettingsSection(*m_prefs, *m_catalogue, QStringLiteral("toman"),
            QStringLiteral("فروشگاه نمونه"), updater, m_window.get());
        m_window->layout()->addWidget(m_section);
        m_section->show();
        // A zero wait lets queued events run, so the first layout and any deferred population
        // happen before the test starts looking up widgets.
        QTest::qWait(0);
    }
    // Taps the segment with `label` inside the choice `key`.
    void pick(const QString &key, const QString &label)
    {
        // Only the visible choice is searched, and segments are matched on their exact text; when
        // none matches the test fails with the label it was looking for.
        auto *choice = shown(key);
        QVERIFY2(choice, qPrintable(key));
        for (auto *segment : choice->findChildren<QAbstractButton *>()) {
            if (segment->text() == label) {
                QTest::mouseClick(segment, Qt::LeftButton);
                return;
            }
        }
        QFAIL(qPrintable(QStringLiteral("no segment ") + label));
    }
    void printWith(const QString &printer, int copies, int paper)
    {
        waitTask(m_prefs->change([=](TillSettings &s) {
            s.printer = printer;
            s.copies = copies;
            s.paper = paper;
        }));
    }
    QDialog *footerDialog()
    {
        QDialog *dialog = nullptr;
        // QTRY_VERIFY returns from the function that holds it, which only works in a void
        // function, so it runs inside a lambda; on timeout dialog stays nullptr and the caller's
        // QVERIFY(dialog) reports the failure.
        [&] { QTRY_VERIFY((dialog = find<QDialog>(SettingsSection::footerDialogKey))); }();
        return dialog;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode redirects the standard paths to test locations, so the prefs these tests write
        // never touch a real user's files.
        QStandardPaths::setTestModeEnabled(true);
        setUpApplication();
    }

    void init()
    {
        platform::provide<Folders>(std::make_shared<TestFolders>());
        m_clock = std::make_shared<TestClock>();
        platform::provide<Clock>(m_clock);
        m_printing = std::make_shared<FakePrinting>();
        // Two installed printers; together with the ask-each-time entry and the counter entry
        // without a driver, printerChoice expects four items in the printer box.
        m_printing->installed = {{QStringLiteral("Office A4"), QStringLiteral("office")},
            {QStringLiteral("XP-80 Thermal Receipt Printer on the counter"),
                QStringLiteral("xp80")}};
        platform::provide<Printing>(m_printing);
        m_service = std::make_unique<FakeService>();
        // The session talks to the loopback service; priceListRows uses it for the catalogue sync
        // behind the reload button.
        m_session = std::make_unique<Session>(m_service->baseUrl());
        m_prefs = std::make_unique<TillPrefs>();
        m_catalogue = std::make_unique<Catalogue>();

        m_window = std::make_unique<QWidget>();
        // Right to left as the Persian interface runs; the footer field's cursor check and the
        // screenshots depend on this direction.
        m_window->setLayoutDirection(Qt::RightToLeft);
        QPalette page = m_window->palette();
        page.setColor(QPalette::Window, QColor::fromRgb(colors::page));
        m_window->setPalette(page);
        m_window->setAutoFillBackground(true);
        auto *column = new QVBoxLayout(m_window.get());
        column->setContentsMargins(16, 16, 16, 16);
        // A fixed size keeps the sample widths and the saved screenshots the same from run to run.
        m_window->resize(1366, 768);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup()
    {
        // The window goes first so the section, its child, is destroyed while the prefs and
        // catalogue it refers to still exist.
        m_window.reset();
        m_catalogue.reset();
        m_prefs.reset();
        m_session.reset();
        m_service.reset();
        platform::provide<Printing>(nullptr);
        platform::provide<Clock>(nullptr);
    }

    // A paper change shows at once in the chip and in the width of the sample.
    void paperRedrawsSample_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("width");
        // Each row gives the stored paper, the paper tapped, the text of that segment (which is
        // also the chip's new text) and the sample's width in pixels for the new paper.
        QTest::newRow("80 to 58") << 80 << 58 << QStringLiteral("۵۸ میلی‌متر") << 200;
        QTest::newRow("58 to 80") << 58 << 80 << QStringLiteral("۸۰ میلی‌متر") << 260;
    }
    void paperRedrawsSample()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, label);
        QFETCH(int, width);
        waitTask(m_prefs->change([from](TillSettings &s) { s.paper = from; }));
        open();
        // The chip must not already show the target, otherwise the later equality would not prove
        // that it changed.
        QVERIFY(shown<StatusChip>(SettingsSection::paperChipKey)->text() != label);
        pick(SettingsSection::paperKey, label);
        // Prefs are changed asynchronously, so the new value is waited for rather than read at
        // once.
        QTRY_COMPARE(m_prefs->paper(), to);
        QCOMPARE(shown<StatusChip>(SettingsSection::paperChipKey)->text(), label);
        // The sample may be rebuilt; QTRY waits until a visible one exists, and shown() skips any
        // older hidden copy.
        QTRY_VERIFY(shown<ReceiptPaper>(QStringLiteral("receipt-paper")));
        QCOMPARE(shown<ReceiptPaper>(QStringLiteral("receipt-paper"))->width(), width);
    }

    // The switches and the copies change the prefs, which are written at once.
    void choicesChangePrefs()
    {
        open();
        // Auto print starts off and show change starts on, so each click is expected to flip the
        // stored value the opposite way.
        QTest::mouseClick(shown<QAbstractButton>(SettingsSection::autoPrintKey), Qt::LeftButton);
        QTRY_VERIFY(m_prefs->autoPrint());
        QTest::mouseClick(shown<QAbstractButton>(SettingsSection::showChangeKey), Qt::LeftButton);
        QTRY_VERIFY(!m_prefs->showChange());
        pick(SettingsSection::copiesKey, QStringLiteral("دو نسخه"));
        QTRY_COMPARE(m_prefs->copies(), 2);
        QTest::mouseClick(shown<QAbstractButton>(SettingsSection::offlineSalesKey), Qt::LeftButton);
        QTRY_VERIFY(m_prefs->offlineSales());
        QVERIFY(shown<QAbstractButton>(SettingsSection::autoPrintKey)->isChecked());
        QVERIFY(!shown<QAbstractButton>(SettingsSection::showChangeKey)->isChecked());

        // A second TillPrefs loaded from storage must match the in-memory values, proving that
        // every change was written out rather than only held in memory.
        TillPrefs reread;
        waitTask(reread.load());
        QCOMPARE(reread.values(), m_prefs->values());
    }

    // The installed printers follow "ask each time"; a stored printer that is not installed
    // shows "ask each time" and stays stored until another entry is picked.
    void printerChoice()
    {
        // "Gone" is not one of the installed printers.
        waitTask(m_prefs->change([](TillSettings &s) { s.printer = QStringLiteral("Gone"); }));
        open();
        QComboBox *choice = nullptr;
        // Four entries are expected: ask each time, the two installed printers, and the counter
        // printer without a driver.
        QTRY_VERIFY(
            (choice = shown<QComboBox>(SettingsSection::printerKey)) && choice->count() == 4);
        QCOMPARE(choice->itemText(0), QStringLiteral("هر بار بپرس"));
        QCOMPARE(choice->currentIndex(), 0);
        QCOMPARE(m_prefs->printer(), QStringLiteral("Gone"));
        // The wheel over the section's choices scrolls; it chooses nothing.
        int choices = 0;
        // The helper returns an empty string when no choice changed under the wheel and reports
        // through choices how many it passed over, so zero choices would make the check
        // meaningless.
        QCOMPARE(wheelMovedAChoice(m_window.get(), &choices), QString());
        QVERIFY(choices > 0);
        QCOMPARE(m_prefs->printer(), QStringLiteral("Gone"));
        // A long name is cut to the box, left to right.
        QVERIFY(choice->itemText(2).startsWith(QChar(0x2066)));
        QVERIFY(choice->itemText(2).contains(QChar(0x2026)));

        // Emitting activated stands in for a user pick; setCurrentIndex alone would not emit it.
        choice->activated(2);
        QTRY_COMPARE(
            m_prefs->printer(), QStringLiteral("XP-80 Thermal Receipt Printer on the counter"));
        // The box is looked up again because the section may rebuild it after the pref changes.
        QTRY_COMPARE(shown<QComboBox>(SettingsSection::printerKey)->currentIndex(), 2);
        shown<QComboBox>(SettingsSection::printerKey)->activated(0);
        // Picking entry 0, ask each time, clears the stored printer to nullopt rather than storing
        // an empty name.
        QTRY_COMPARE(m_prefs->printer(), std::nullopt);

        // A counter printer without a driver comes last; choosing it asks where it is.
        QVERIFY(!shown(SettingsSection::escposAddressKey));
        // The counter entry is always the last one, wherever it falls after the installed
        // printers.
        const int counter = shown<QComboBox>(SettingsSection::printerKey)->count() - 1;
        QVERIFY(shown<QComboBox>(SettingsSection::printerKey)
                    ->itemText(counter)
                    .contains(SettingsSection::escposEntry));
        shown<QComboBox>(SettingsSection::printerKey)->activated(counter);
        QTRY_VERIFY(m_prefs->values().escpos);
        QTRY_VERIFY(shown(SettingsSection::escposAddressKey));
        QCOMPARE(shown<QComboBox>(SettingsSection::printerKey)->currentIndex(), counter);
        // Picking an installed printer turns the counter printer off again and hides its address
        // field.
        shown<QComboBox>(SettingsSection::printerKey)->activated(2);
        QTRY_VERIFY(!m_prefs->values().escpos);
        QTRY_VERIFY(!shown(SettingsSection::escposAddressKey));
    }

    // The footer is kept trimmed; one of spaces only is no footer.
    void footerIsTrimmed_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        // Rows: text typed, footer stored, text the row then shows; spaces only store an empty
        // footer and the row shows its placeholder, and a two-line footer is stored with its
        // newline but shown on one line joined by a space.
        QTest::newRow("spaces") << QStringLiteral("   \n  ") << QString()
                                << QStringLiteral("ندارد");
        QTest::newRow("padded") << QStringLiteral("  تعویض تا سه روز\n")
                                << QStringLiteral("تعویض تا سه روز")
                                << QStringLiteral("تعویض تا سه روز");
        QTest::newRow("two lines") << QStringLiteral("تعویض تا سه روز\nبا فاکتور")
                                   << QStringLiteral("تعویض تا سه روز\nبا فاکتور")
                                   << QStringLiteral("تعویض تا سه روز با فاکتور");
        // 130 characters typed leave 120 in the field and in the prefs; the row's text is then
        // elided, so an empty "shown" means the test only checks for the ending ellipsis.
        QTest::newRow("too long") << QString(130, QChar(0x0628)) << QString(120, QChar(0x0628))
                                  << QString();
    }
    void footerIsTrimmed()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        waitTask(m_prefs->change([](TillSettings &s) { s.footer = QStringLiteral("قبلی"); }));
        open();
        // The local QString named shown hides the member template, so the helper is reached
        // through this.
        QTest::mouseClick(this->shown<QAbstractButton>(SettingsSection::footerKey), Qt::LeftButton);
        QDialog *dialog = footerDialog();
        QVERIFY(dialog);
        auto *field = dialog->findChild<QPlainTextEdit *>(SettingsSection::footerInputKey);
        // The field takes focus when the dialog opens, so typing goes straight into it.
        QTRY_VERIFY(field->hasFocus());
        QCOMPARE(field->toPlainText(), QStringLiteral("قبلی"));
        // The Persian line starts at the right edge, whatever its first character.
        field->setPlainText(QStringLiteral("۱۰٪ تخفیف با کارت عضویت"));
        field->moveCursor(QTextCursor::Start);
        // A cursor x beyond half the viewport width means the start of the line sits on the right,
        // even though this text begins with a digit.
        QVERIFY2(field->cursorRect().x() > field->viewport()->width() / 2,
            qPrintable(QString::number(field->cursorRect().x())));
        field->setPlainText(typed);
        // The field itself caps its text at 120 characters: 130 typed leaves 120, while shorter
        // text stays whole.
        QCOMPARE(field->toPlainText().size(), qMin(typed.size(), 120));
        QTest::mouseClick(
            dialog->findChild<QPushButton *>(SettingsSection::footerSaveKey), Qt::LeftButton);
        QTRY_COMPARE(m_prefs->footer(), stored);
        if (!shown.isEmpty())
            QCOMPARE(text(SettingsSection::footerKey), shown);
        else
            QVERIFY(text(SettingsSection::footerKey).endsWith(QChar(0x2026)));
    }

    void footerCancelKeepsIt()
    {
        waitTask(m_prefs->change([](TillSettings &s) { s.footer = QStringLiteral("قبلی"); }));
        open();
        QTest::mouseClick(shown<QAbstractButton>(SettingsSection::footerKey), Qt::LeftButton);
        QDialog *dialog = footerDialog();
        QVERIFY(dialog);
        dialog->findChild<QPlainTextEdit *>(SettingsSection::footerInputKey)->setPlainText({});
        // Rejecting is the cancel path: the emptied text must not reach the prefs, and the row
        // keeps showing the old footer.
        dialog->reject();
        QTRY_VERIFY(!find<QDialog>(SettingsSection::footerDialogKey));
        QCOMPARE(m_prefs->footer(), QStringLiteral("قبلی"));
        QCOMPARE(text(SettingsSection::footerKey), QStringLiteral("قبلی"));
    }

    // The test print goes to the chosen printer once per copy, on the chosen roll; without a
    // printer (or with one not installed) it opens the dialog once.
    void testPrintJobs_data()
    {
        QTest::addColumn<QString>("printer");
        QTest::addColumn<int>("copies");
        QTest::addColumn<int>("paper");
        QTest::addColumn<int>("direct");
        QTest::addColumn<int>("dialogs");
        const QString roll = QStringLiteral("XP-80 Thermal Receipt Printer on the counter");
        // Rows: stored printer, copies, paper in mm, expected direct jobs and expected dialog
        // jobs; a direct job is sent once per copy.
        QTest::newRow("two copies") << roll << 2 << 80 << 2 << 0;
        QTest::newRow("one copy, 58") << roll << 1 << 58 << 1 << 0;
        // The lower-cased name matches no installed printer, so it counts as not installed and one
        // dialog job is expected, not two direct ones.
        QTest::newRow("letter case differs") << roll.toLower() << 2 << 80 << 0 << 1;
        QTest::newRow("ask each time") << QString() << 2 << 80 << 0 << 1;
    }
    void testPrintJobs()
    {
        QFETCH(QString, printer);
        QFETCH(int, copies);
        QFETCH(int, paper);
        QFETCH(int, direct);
        QFETCH(int, dialogs);
        waitTask(m_prefs->change([=](TillSettings &s) {
            s.printer = printer.isEmpty() ? std::nullopt : std::optional(printer);
            s.copies = copies;
            s.paper = paper;
        }));
        open();
        QTest::mouseClick(shown<QAbstractButton>(SettingsSection::testPrintKey), Qt::LeftButton);
        // After the expected count arrives, a short wait and a second check make sure no late
        // extra job follows.
        QTRY_COMPARE(int(m_printing->jobs.size()), direct + dialogs);
        QTest::qWait(50);
        QCOMPARE(int(m_printing->jobs.size()), direct + dialogs);
        for (const FakePrinting::Job &job : m_printing->jobs) {
            QCOMPARE(job.name, QStringLiteral("test-receipt"));
            // A job sent through the dialog carries no printer name; a direct job names the
            // printer.
            QCOMPARE(job.printer.isEmpty(), dialogs > 0);
            QVERIFY(job.pdf.startsWith("%PDF"));
            // The page width in points must equal the roll width: 58 mm gives about 164.4 points,
            // within 0.01.
            QVERIFY(qAbs(job.format.size.width() - paper * mm) < 0.01);
        }
        // A print taken by the printer is said, as a failed one is.
        QLabel *said = nullptr;
        QTRY_VERIFY(said = m_window->findChild<QLabel *>(QStringLiteral("message-bar-text")));
        // The message bar shows the same text whether the print went directly or through the
        // dialog.
        QCOMPARE(said->text(), printedText);
    }

    // The kept goods, the time of the last change and the reload button, which runs the action
    // it was given once at a time and only when it was given one.
    void priceListRows()
    {
        const QString plain = QStringLiteral("برای جستجوی سریع، و برای وقتی که اینترنت قطع است");
        open();
        QCOMPARE(text(SettingsSection::keptNoteKey), plain);
        QCOMPARE(text(SettingsSection::keptKey), QStringLiteral("۰ کالا"));
        // With no refresh action given yet, the reload button is disabled.
        QVERIFY(!shown(SettingsSection::refreshKey)->isEnabled());
        QVERIFY(!shown(SettingsSection::notOfferedKey));

        m_service->on("GET", QStringLiteral("/pos/catalogue"),
            {CannedReply::of(200,
                cataloguePage({goods(1, QStringLiteral("چای")), goods(2, QStringLiteral("قند"))},
                    std::nullopt, "m1"),
                300)});
        // The catalogue is pointed at warehouse 3 before the first sync, so the sync has a
        // warehouse to load.
        m_catalogue->useWarehouse(3);
        int runs = 0;
        // runs counts how often the section starts the action; it is captured by reference and
        // lives until the end of the test.
        m_section->setRefresh([this, &runs]() -> QCoro::Task<> {
            ++runs;
            co_await m_catalogue->sync(*m_session, true);
        });
        QTRY_VERIFY(shown(SettingsSection::refreshKey)->isEnabled());
        // The test clock is set before the reload, so the last-update time in the note comes from
        // it.
        m_clock->set(QDateTime(QDate(2026, 12, 16), QTime(14, 7)));
        QTest::mouseClick(shown<QAbstractButton>(SettingsSection::refreshKey), Qt::LeftButton);
        QTRY_VERIFY(!shown(SettingsSection::refreshKey)->isEnabled());
        // This second click lands while the first sync is running and the button is disabled; runs
        // stays 1 and only one request reaches the service.
        QTest::mouseClick(shown<QAbstractButton>(SettingsSection::refreshKey), Qt::LeftButton);
        QTRY_COMPARE(text(SettingsSection::keptKey), QStringLiteral("۲ کالا"));
        QTRY_VERIFY(shown(SettingsSection::refreshKey)->isEnabled());
        QCOMPARE(runs, 1);
        QCOMPARE(m_service->requestsTo(QStringLiteral("/pos/catalogue")).size(), 1);
        QCOMPARE(text(SettingsSection::keptNoteKey),
            plain
                + QStringLiteral(
                    "، آخرین به‌روزرسانی قیمت‌ها: ۱۴:۰۷"));

        // The notice box appears only once setNotOffered(true) is called.
        m_section->setNotOffered(true);
        QVERIFY(shown<NoticeBox>(SettingsSection::notOfferedKey));
        // Offline: the action is taken away.
        m_section->setRefresh({});
        QVERIFY(!shown(SettingsSection::refreshKey)->isEnabled());
    }

    void updateLine()
    {
        // With no updater the line is only the app's name; an idle updater adds its status after a
        // middle dot.
        QCOMPARE(SettingsSection::updateLine(nullptr), QStringLiteral("صندوق زلورا"));
        Updater updater(m_service->baseUrl());
        QCOMPARE(SettingsSection::updateLine(&updater),
            QStringLiteral("صندوق زلورا · به‌روز است"));
        open(&updater);
        QCOMPARE(text(SettingsSection::updateLineKey),
            QStringLiteral("صندوق زلورا · به‌روز است"));
        // The version label is shown in Persian digits.
        QCOMPARE(text(SettingsSection::versionKey), QStringLiteral("۱.۰.۶"));
    }

    void screenshot()
    {
        waitTask(m_prefs->change([](TillSettings &s) {
            s.printer = QStringLiteral("XP-80 Thermal Receipt Printer on the counter");
            s.footer = QStringLiteral(
                "تعویض کالا تا سه روز با همین رسید امکان‌پذیر "
                "است.");
        }));
        m_catalogue->useWarehouse(3);
        // The goods are remembered for warehouse 3 directly, so the screenshot shows a count of
        // two without any network sync.
        m_catalogue->remember(
            3, {goods(1, QStringLiteral("چای")), goods(2, QStringLiteral("قند"))});
        open();
        m_section->setNotOffered(true);
        // Entry 2 is the stored counter printer; waiting for it makes sure the box is filled
        // before the screenshot is taken.
        QTRY_COMPARE(shown<QComboBox>(SettingsSection::printerKey)->currentIndex(), 2);
        saveScreenshot(m_window.get(), QStringLiteral("settings-section"));
    }
};

QTEST_MAIN(SettingsSectionTest)
#include "tst_settings_section.moc"
