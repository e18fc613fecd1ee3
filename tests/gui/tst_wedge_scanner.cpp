/*
 * Checks a WedgeScanner event filter on the application, using a window with one screen that holds
 * a search field, another field and an auto-default button. Each row sets the focus and types a
 * string and then Enter, all with timestamps. The test then checks where the text and the Enter
 * went. In a scan, the string replaces the search text and fires its returnPressed once, the other
 * field keeps its text, and the focus ends on search. The rows expect six keys 50 ms apart to
 * scan, but not 120 ms gaps, five keys, or a 400 ms pause before Enter.
 */
#include "gui_support.h"

#include "screens/sale/wedge_scanner.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

// A keyboard-wedge scanner's burst, wherever the focus is, goes to the search field; typing by
// hand stays where it was typed. Key times are set on the events, as the window system sets them.
class WedgeScannerTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> m_window;
    QWidget *m_screen = nullptr;
    QLineEdit *m_search = nullptr;
    QLineEdit *m_other = nullptr;
    QPushButton *m_button = nullptr;
    // The clock stamped on every event only moves forward, and type adds a second after each Enter
    // so that two calls never look like one burst.
    quint64 m_time = 1000;

    // Sends a press and its release with the same timestamp; sendEvent runs the application's
    // event filters, so the scanner sees each key before the target widget does.
    void press(QWidget *to, int key, const QString &text = {})
    {
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, key, Qt::NoModifier, text);
            event.setTimestamp(m_time);
            QApplication::sendEvent(to, &event);
        }
    }

    // Types `text` then Enter into the focused widget (or the window), `gap` ms apart.
    void type(const QString &text, int gap, int enterGap = -1)
    {
        for (const QChar c : text) {
            // The focus is looked up again for every key because a scan may move it during the
            // burst; with no focus the key goes to the window.
            QWidget *to
                = QApplication::focusWidget() ? QApplication::focusWidget() : m_window.get();
            // Only digits get their own key code; any other character goes as Key_A with the
            // character as its text, e.g. 'Z' is sent as Key_A with text "Z".
            press(to, c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_A, QString(c));
            m_time += gap;
        }
        // The loop already added one gap after the last key, so this makes Enter arrive enterGap
        // after it: with gap 8 and enterGap 400, 392 is added here.
        m_time += (enterGap < 0 ? gap : enterGap) - gap;
        QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : m_window.get();
        press(to, Qt::Key_Return);
        m_time += 1000;
    }

private Q_SLOTS:
    void initTestCase() { setUpApplication(); }

    void init()
    {
        m_window = std::make_unique<QWidget>();
        auto *column = new QVBoxLayout(m_window.get());
        m_screen = new QWidget;
        auto *inner = new QVBoxLayout(m_screen);
        m_search = new QLineEdit;
        m_other = new QLineEdit;
        m_button = new QPushButton(QStringLiteral("مشتری"));
        m_button->setAutoDefault(true); // Enter clicks it, as Space does
        for (QWidget *widget : std::initializer_list<QWidget *> {m_search, m_other, m_button})
            inner->addWidget(widget);
        column->addWidget(m_screen);
        // Installed on qApp so it sees keys wherever the focus is, even when nothing has it; as a
        // child of m_screen it is deleted with the window in cleanup.
        qApp->installEventFilter(new WedgeScanner(
            m_screen, [this] { return m_search; }, m_screen));
        m_window->show();
        m_window->activateWindow();
        // Focus and key handling need an active window, so setUp waits for it before any row sets
        // the focus.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

    void cleanup() { m_window.reset(); }

    void burstsAndTyping_data()
    {
        QTest::addColumn<QString>("focus"); // "other", "button", "nowhere"
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("gap");
        QTest::addColumn<int>("enterGap");
        QTest::addColumn<bool>("scan");
        QTest::newRow("burst in a field") << "other"
                                          << "6261000000429" << 8 << 8 << true;
        QTest::newRow("burst on a button") << "button"
                                           << "6261000000429" << 15 << 20 << true;
        QTest::newRow("burst with no focus") << "nowhere"
                                             << "ZL00042" << 30 << 30 << true;
        QTest::newRow("at the gap") << "other"
                                    << "123456" << 50 << 50 << true;
        QTest::newRow("by hand") << "other"
                                 << "6261000000429" << 120 << 120 << false;
        QTest::newRow("a slow key inside") << "other"
                                           << "1234567" << 8 << 400 << false;
        QTest::newRow("too short") << "other"
                                   << "12345" << 8 << 8 << false;
        QTest::newRow("button by hand") << "button"
                                        << "123456" << 200 << 200 << false;
    }
    void burstsAndTyping()
    {
        QFETCH(QString, focus);
        QFETCH(QString, typed);
        QFETCH(int, gap);
        QFETCH(int, enterGap);
        QFETCH(bool, scan);
        // Both fields start non-empty, so a scan must replace the half-typed search, not append to
        // it.
        m_search->setText(QStringLiteral("ماس")); // a search half typed
        m_other->setText(QStringLiteral("۱۰"));
        QSignalSpy searched(m_search, &QLineEdit::returnPressed);
        QSignalSpy otherEntered(m_other, &QLineEdit::returnPressed);
        QSignalSpy clicked(m_button, &QPushButton::clicked);
        if (focus == QLatin1String("other"))
            m_other->setFocus();
        else if (focus == QLatin1String("button"))
            m_button->setFocus();
        else if (QApplication::focusWidget())
            QApplication::focusWidget()->clearFocus();
        QTRY_COMPARE(QApplication::focusWidget() == nullptr, focus == QLatin1String("nowhere"));

        type(typed, gap, enterGap);
        if (scan) {
            QCOMPARE(m_search->text(), typed);
            QCOMPARE(searched.count(), 1);
            QCOMPARE(m_other->text(), QStringLiteral("۱۰")); // taken back
            QCOMPARE(otherEntered.count(), 0);
            QCOMPARE(clicked.count(), 0);
            QCOMPARE(QApplication::focusWidget(), m_search);
        } else {
            QCOMPARE(m_search->text(), QStringLiteral("ماس"));
            QCOMPARE(searched.count(), 0);
            if (focus == QLatin1String("other")) {
                // Typed by hand, the characters append after the existing text, since setText
                // leaves the cursor at the end.
                QCOMPARE(m_other->text(), QStringLiteral("۱۰") + typed);
                QCOMPARE(otherEntered.count(), 1);
            } else {
                // Reached only by button rows, because every "nowhere" row scans; the auto-default
                // button takes Enter as one click.
                QCOMPARE(clicked.count(), 1);
            }
        }
    }

    // The search field takes its own scans; a screen not shown takes none.
    void searchFieldAndHiddenScreen()
    {
        QSignalSpy searched(m_search, &QLineEdit::returnPressed);
        m_search->setFocus();
        QTRY_VERIFY(m_search->hasFocus());
        type(QStringLiteral("6261000000429"), 5);
        QCOMPARE(m_search->text(), QStringLiteral("6261000000429"));
        QCOMPARE(searched.count(), 1);

        // With the search field hidden, a burst into the other field stays there and the search
        // count stays at its first scan.
        m_search->hide(); // a section without the search field
        m_other->setFocus();
        QTRY_VERIFY(m_other->hasFocus());
        type(QStringLiteral("6261000000429"), 5);
        QCOMPARE(m_other->text(), QStringLiteral("6261000000429"));
        QCOMPARE(searched.count(), 1);
    }
};

QTEST_MAIN(WedgeScannerTest)
#include "tst_wedge_scanner.moc"
