/*
 * Drives a sale screen through a day's work and checks the permission mode of every file the till
 * leaves on disk after each step. The steps are sign-in, an online sale with automatic printing,
 * an offline sale queued in the outbox and then sent, a held cart, a closed shift and a downloaded
 * invoice PDF. After each step, modes() walks the app-support and temporary folders and returns a
 * sorted list of paths with their modes, and the step lambda requires 700 on each folder and 600
 * on each file. The sandbox must be started once in initTestCase before any sign-in. cleanup tears
 * down the screen, the session and the printing provider so the next test starts afresh.
 */
#include "sale_fixture.h"

#include "api/docs.h"
#include "screens/sale/dialogs/sale_done_dialog.h"
#include "screens/sale/receipt_pane.h"
#include "screens/sale/sale_screen.h"
#include "support/fake_printing.h"
#include "support/file_mode.h"

#include <QDirIterator>
#include <QRegularExpression>

// The till's files hold customers' names and numbers, the user's e-mail and the drawer's cash:
// whatever the till writes, at every step of a day's work, only its user may read.
class FileModesTest : public QObject
{
    Q_OBJECT

    SaleFixture m_fixture;
    // Built from the session after sign-in, so cleanup destroys it before the session it refers
    // to.
    std::unique_ptr<SaleScreen> m_screen;
    // Held here as well as by the platform provider so the test can count its print jobs.
    std::shared_ptr<FakePrinting> m_printing;

    SaleScreenState &state() const { return m_screen->state(); }

    // T defaults to QWidget so callers can pass the result straight to QTest::mouseClick.
    template <typename T = QWidget> T *visible(const QString &key) const
    {
        return visibleChild<T>(m_screen.get(), key);
    }

    static SaleDoneDialog *confirmation() { return shownWindow<SaleDoneDialog>(); }

    // Good 42 in the cart, priced, then the sale button and the confirmation closed.
    void sellGood42()
    {
        state().pick(m_fixture.item(state(), 42));
        // The sell button is only looked for once the till holds a quote for the cart.
        QTRY_VERIFY(state().till().quote());
        QTRY_VERIFY(visible(ReceiptPane::sellKey) && visible(ReceiptPane::sellKey)->isEnabled());
        QTest::mouseClick(visible(ReceiptPane::sellKey), Qt::LeftButton);
        SaleDoneDialog *dialog = nullptr;
        // The dialog pointer is assigned inside the macro; 15 s replaces the default QTRY timeout
        // of 5 s because the sale goes through the sandbox service.
        QTRY_VERIFY_WITH_TIMEOUT((dialog = confirmation()), 15000);
        dialog->reject();
        // Waiting until the dialog is gone keeps a later confirmation() from finding this one.
        QTRY_VERIFY(!confirmation());
    }

    // Every folder and file below the test's two folders with its mode, as "name 600"; the
    // user's temporary folder itself is the system's, not the till's.
    QStringList modes() const
    {
        QStringList found;
        // Names are made relative to the parent of the app-support folder, so entries from both
        // trees are written from the same root.
        const QDir root = QFileInfo(m_fixture.folders->appSupport()).dir();
        const QString temporary = QFileInfo(m_fixture.folders->temporary()).absoluteFilePath();
        // The app-support folder is listed under a fixed name because the walk covers only what is
        // below it; the base 8 writes the mode in octal, so 448 becomes "700".
        found << QStringLiteral("support/ %1").arg(fileMode(m_fixture.folders->appSupport()), 0, 8);
        for (const QString &top : {m_fixture.folders->appSupport(), temporary}) {
            // Hidden and System are included so dotfiles and special files are checked too.
            QDirIterator walk(top,
                QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                QDirIterator::Subdirectories);
            while (walk.hasNext()) {
                const QString path = walk.next();
                // A symbolic link to a folder gets no trailing slash, so step() checks it against
                // 600.
                const bool folder = QFileInfo(path).isDir() && !QFileInfo(path).isSymLink();
                QString name
                    = root.relativeFilePath(path) + (folder ? QStringLiteral("/") : QString());
                // The private folders are named afresh each run.
                name.replace(QRegularExpression(QStringLiteral("-[A-Za-z0-9]{6}(?=/)")),
                    QStringLiteral("-XXXXXX"));
                found << QStringLiteral("%1 %2").arg(name).arg(fileMode(path), 0, 8);
            }
        }
        // Sorting makes the table independent of the order in which the directory iterator returns
        // entries.
        found.sort();
        return found;
    }

private Q_SLOTS:
    void initTestCase()
    {
        setUpApplication();
        QVERIFY2(m_fixture.startSandbox(), qPrintable(m_fixture.sandbox->errorString()));
    }

    void cleanup()
    {
        // A confirmation left open by a failed check would otherwise still be shown when the next
        // test looks for one.
        if (SaleDoneDialog *dialog = confirmation())
            dialog->reject();
        m_screen.reset();
        m_fixture.session.reset();
        platform::provide<Printing>(nullptr);
    }

    void everyFileIsItsUsersAlone()
    {
        m_fixture.reset(QString());
        // The folder as a program of the computer would make it, open to everyone.
        QVERIFY(QFile::setPermissions(m_fixture.folders->appSupport(),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        m_printing = std::make_shared<FakePrinting>();
        // One installed printer gives the auto-print setting a target by name.
        m_printing->installed = {{QStringLiteral("XP-80C"), QStringLiteral("xp80")}};
        platform::provide<Printing>(m_printing);

        QStringList table;
        // A line counts as a folder when its first space-separated field ends with "/", as modes()
        // writes it.
        const auto step = [&](const QString &name) {
            for (const QString &line : modes()) {
                table << name + QStringLiteral(": ") + line;
                const bool folder = line.section(QLatin1Char(' '), 0, 0).endsWith(QLatin1Char('/'));
                QVERIFY2(line.endsWith(folder ? QStringLiteral(" 700") : QStringLiteral(" 600")),
                    qPrintable(name + QStringLiteral(": ") + line));
            }
        };
        const auto has = [this](const QString &name) {
            return QFileInfo::exists(QDir(m_fixture.folders->appSupport()).filePath(name));
        };

        waitTask(m_fixture.session->signIn(SaleFixture::owner, SandboxRunner::defaultPassword()));
        m_screen = std::make_unique<SaleScreen>(*m_fixture.session);
        m_screen->resize(1366, 768);
        m_screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
        QVERIFY(SaleFixture::ready(state()));
        // Sign-in's files may be written after the screen is ready, so the step waits until all
        // three exist.
        QTRY_VERIFY(has(QStringLiteral("till-profile.json")) && has(SaleScreenState::setupCopyName)
            && has(QStringLiteral("till-catalogue.json")));
        step(QStringLiteral("sign-in"));

        // Printing and offline selling are switched on here because the later steps rely on both.
        waitTask(state().prefs().change([](TillSettings &settings) {
            settings.printer = QStringLiteral("XP-80C");
            settings.autoPrint = true;
            settings.offlineSales = true;
        }));
        sellGood42();
        // Auto-print must yield exactly one job for the one sale.
        QTRY_COMPARE(int(m_printing->jobs.size()), 1);
        // The shift log is the signed-in user's and shop's own file.
        const QStringList shiftLogs = QDir(m_fixture.folders->appSupport())
                                          .entryList({QStringLiteral("till-shift-*.json")});
        QVERIFY(has(QStringLiteral("till-journal.json")) && shiftLogs.size() == 1);
        step(QStringLiteral("sale and its print"));

        // The till learns of the outage from the check of a scanned code.
        QVERIFY(m_fixture.sandbox->closeWithoutReply(QStringLiteral("/*"), -1));
        spawn(state().submitted(SaleFixture::code42));
        QTRY_VERIFY_WITH_TIMEOUT(state().offline() && state().sellsOffline(), 15000);
        // The quote made while offline is marked provisional.
        QTRY_VERIFY(state().till().quote() && state().till().quote()->provisional);
        QTRY_VERIFY(visible(ReceiptPane::sellKey) && visible(ReceiptPane::sellKey)->isEnabled());
        QTest::mouseClick(visible(ReceiptPane::sellKey), Qt::LeftButton);
        QTRY_VERIFY(confirmation());
        confirmation()->reject();
        // The offline sale waits in the outbox, so the step that follows checks the outbox's file.
        QTRY_COMPARE(state().outboxCount(), 1);
        step(QStringLiteral("offline sale"));
        QVERIFY(m_fixture.sandbox->clearFaults());
        // Once the faults are cleared, knock() lets the outbox drain to zero before the next step
        // begins.
        waitTask(state().knock());
        QTRY_COMPARE_WITH_TIMEOUT(state().outboxCount(), 0, 15000);

        state().pick(m_fixture.item(state(), 42));
        state().hold();
        // The held cart must be stored before the step lists the files.
        QTRY_COMPARE(int(state().till().held().size()), 1);
        step(QStringLiteral("held cart"));

        waitTask(state().shift().setFloat(500000));
        // Setting the float and closing the shift both write shift data before the listing.
        waitTask(state().shift().close());
        step(QStringLiteral("shift"));

        // An invoice's PDF, kept for the share facility.
        const QString pdf
            = waitTask(Docs(m_fixture.session->api()).invoicePdf(18, QStringLiteral("sale-18")));
        // invoicePdf returns the path of the saved file, which must exist before its mode is
        // checked.
        QVERIFY(QFileInfo::exists(pdf));
        step(QStringLiteral("invoice PDF"));

        // noquote keeps qInfo from wrapping the table in quotation marks.
        qInfo().noquote() << "\n" + table.join(QLatin1Char('\n'));
    }
};

// QTEST_MAIN creates the application and runs the private slots in order; the moc include is
// needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(FileModesTest)
#include "tst_file_modes.moc"
