/*
 * Tests the scanner screen with Qt Test by installing a scripted camera provider and a test clock
 * through platform::provide, then driving the screen with fake captures, typed codes and direct
 * handle calls. Each test's open builds a screen whose handler records every code it receives in
 * m_handled, sleeps 50 ms so the busy state can be observed, then returns an answer or throws.
 * init installs fresh fakes before each test, and cleanup destroys the screen before withdrawing
 * them. Assertions read the bar's text and drawn pixel colour, busy, ok, cameraFailed and the
 * state the fakes record.
 */
#include "gui_support.h"

#include "api/api_exception.h"
#include "async.h"
#include "screens/scanner_screen.h"
#include "support/test_folders.h"
#include "support/wait_task.h"

#include <QCoroTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <chrono>

// A camera that reports what the test tells it to.
class FakeCameras : public CameraReaders
{
public:
    // Every call on the reader writes into the owning FakeCameras, so tests inspect that shared
    // object rather than the reader itself.
    class Reader : public CameraReader
    {
    public:
        explicit Reader(FakeCameras &cameras)
            : m_cameras(cameras)
        {
        }
        // The reader keeps a plain reference, so the FakeCameras must outlive every reader it
        // hands out.
        ~Reader() override { m_cameras.opened = false; }
        void start() override
        {
            // With refuse set, start reports failure at once through the listener stored by open;
            // this is how a refused permission is simulated.
            if (m_cameras.refuse)
                m_cameras.listener.failed();
        }
        void stop() override { }
        void setTorch(bool on) override { m_cameras.torch = on; }
        void setScanWindow(const QRectF &window, const QSizeF &) override
        {
            m_cameras.window = window;
        }

    private:
        FakeCameras &m_cameras;
    };

    // Opening never fails here; failure only comes from start. The stored listener is what capture
    // and picture calls from the test go through.
    std::unique_ptr<CameraReader> open(CameraReader::Listener given) override
    {
        listener = std::move(given);
        opened = true;
        return std::make_unique<Reader>(*this);
    }

    // The whole batch goes to the screen in one call, leaving the screen to choose which code to
    // take.
    void capture(std::vector<ReadCode> codes) { listener.captured(codes); }

    CameraReader::Listener listener;
    bool opened = false;
    bool refuse = false;
    bool torch = false;
    QRectF window;
};

// The scanner screen with a camera that reads what the test says, or none.
class ScannerTest : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeCameras> m_cameras;
    std::shared_ptr<TestClock> m_clock;
    QStringList m_handled;
    std::unique_ptr<ScannerScreen> m_screen;

    // A screen whose handler records the code and answers with `answer`, or throws `failure`.
    ScannerScreen &open(ScanAnswer answer = {true, QStringLiteral("«شیر» به سبد اضافه شد.")},
        std::optional<ApiException> failure = std::nullopt)
    {
        // The code is recorded before the sleep and before any throw, so a failing handler still
        // shows up in m_handled.
        m_screen = std::make_unique<ScannerScreen>(
            [this, answer, failure](QString code) -> QCoro::Task<ScanAnswer> {
                m_handled << code;
                co_await QCoro::sleepFor(std::chrono::milliseconds(50));
                if (failure)
                    throw *failure;
                co_return answer;
            });
        m_screen->resize(800, 700);
        m_screen->show();
        if (!QTest::qWaitForWindowExposed(m_screen.get()))
            qWarning("the scanner was not shown");
        return *m_screen;
    }

    QWidget *bar() const { return named(m_screen.get(), ScannerScreen::barKey); }
    QColor barColour() const
    { // As drawn on the page: the bar without a message is see-through.
        // Samples a point six pixels in from the bar's left edge at mid-height, mapped into screen
        // coordinates, so the colour is the composited result on the page rather than the bar's
        // palette.
        const QPoint inside = bar()->mapTo(m_screen.get(), QPoint(6, bar()->height() / 2));
        return m_screen->grab().toImage().pixelColor(inside);
    }
    QString barText() const
    {
        return named<QLabel>(m_screen.get(), ScannerScreen::messageKey)->text();
    }

    // The typing dialog, opened from the given button; Enter after `text`.
    void typeIn(const QString &button, const QString &text)
    {
        QTest::mouseClick(named<QAbstractButton>(m_screen.get(), button), Qt::LeftButton);
        TypeCodeDialog *dialog = nullptr;
        // The dialog is polled for until it exists and is visible, since it may appear only after
        // the click has been processed.
        QTRY_VERIFY((dialog = m_screen->findChild<TypeCodeDialog *>()) && dialog->isVisible());
        auto *field = named<QLineEdit>(dialog, TypeCodeDialog::fieldKey);
        QTRY_VERIFY(field->hasFocus());
        // The code field must lay out left to right, whatever direction the rest of the screen
        // uses.
        QCOMPARE(field->layoutDirection(), Qt::LeftToRight);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        // Enter must close the dialog for every row, blank and empty input included.
        QTRY_VERIFY(!m_screen->findChild<TypeCodeDialog *>());
    }

private Q_SLOTS:
    void initTestCase() { setUpApplication(); }

    // Fresh fakes per test keep flags such as refuse and torch from carrying over between tests.
    void init()
    {
        m_cameras = std::make_shared<FakeCameras>();
        platform::provide<CameraReaders>(m_cameras);
        m_clock = std::make_shared<TestClock>();
        platform::provide<Clock>(m_clock);
        m_handled.clear();
    }

    void cleanup()
    {
        // The screen goes first so its reader is destroyed while the fakes are still provided.
        m_screen.reset();
        platform::provide<CameraReaders>(nullptr);
        platform::provide<Clock>(nullptr);
    }

    void typedCodes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("handled");
        // Typed input is trimmed before reaching the handler; the blank and empty rows expect the
        // handler never to be called.
        QTest::newRow("spaces around") << "  6261000000429 " << QStringList {"6261000000429"};
        QTest::newRow("blank") << "   " << QStringList {};
        QTest::newRow("empty") << "" << QStringList {};
    }
    void typedCodes()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, handled);
        open();
        QVERIFY(m_cameras->opened);
        typeIn(ScannerScreen::typeKey, typed);
        // Waiting for busy to clear lets any handler call finish its 50 ms sleep before m_handled
        // is compared.
        QTRY_VERIFY(!m_screen->busy());
        QCOMPARE(m_handled, handled);
    }

    void answerColours_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("throws");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("text");
        QTest::newRow("added") << true << false << QColor(0x17, 0x88, 0x73)
                               << QStringLiteral("«شیر» به سبد اضافه شد.");
        QTest::newRow("not found") << false << false << QColor(0xB4, 0x53, 0x09)
                                   << QStringLiteral("کالایی با بارکد «۱۲» پیدا نشد.");
        QTest::newRow("service refused")
            << false << true << QColor(0xB4, 0x53, 0x09) << QStringLiteral("دسترسی ندارید.");
    }
    void answerColours()
    {
        QFETCH(bool, ok);
        QFETCH(bool, throws);
        QFETCH(QColor, colour);
        QFETCH(QString, text);
        std::optional<ApiException> failure;
        if (throws)
            failure = ApiException(text, 403);
        open({ok, text}, failure);
        QCOMPARE(barText(), QStringLiteral("بارکد را جلوی دوربین بگیرید."));
        QCOMPARE(barColour(), QColor(Qt::black)); // translucent black over the black page
        spawn(m_screen->handle(QStringLiteral("6261000000429")));
        // Busy must already be true right after spawn, before the handler's 50 ms sleep ends.
        QVERIFY(m_screen->busy());
        QTRY_VERIFY(!m_screen->busy());
        QCOMPARE(barText(), text);
        QCOMPARE(barColour(), colour);
        QCOMPARE(m_screen->ok(), ok);
    }

    // What the camera reads goes through the acceptance filter, one code at a time.
    void captures()
    {
        open();
        const QString code = QStringLiteral("6261000000429");
        // Neither batch is handled before the clock advances: the first has no code with text, and
        // the second, though it has one, arrives before advance(1).
        m_cameras->capture({{QStringLiteral("  "), false}, {QString(), true}});
        m_cameras->capture({{code, false}});
        QVERIFY(m_handled.isEmpty());
        m_clock->advance(1);
        // The first code with text counts, trimmed; the one after it is not looked at.
        m_cameras->capture({{QStringLiteral(" "), false}, {QLatin1Char(' ') + code, false},
            {QStringLiteral("QR"), true}});
        QCOMPARE(m_handled, QStringList {code});
        QVERIFY(m_screen->busy());
        // While the code is in hand, the camera is not listened to.
        m_cameras->capture({{QStringLiteral("https://zelvora.test/p/1"), true}});
        QCOMPARE(m_handled, QStringList {code});
        QTRY_VERIFY(!m_screen->busy());
        // Once the screen is idle the same capture is handled, so the one sent while busy was
        // dropped, not queued.
        m_cameras->capture({{QStringLiteral("https://zelvora.test/p/1"), true}});
        QCOMPARE(m_handled, (QStringList {code, QStringLiteral("https://zelvora.test/p/1")}));
        QTRY_VERIFY(!m_screen->busy());
        QImage counter(640, 480, QImage::Format_RGB32);
        counter.fill(QColor(0x8a, 0x7f, 0x70));
        // A flat frame is fed through the listener so the screenshot shows a preview behind the
        // bar.
        m_cameras->listener.picture(counter);
        saveScreenshot(m_screen.get(), QStringLiteral("scanner-answer"));
        // The torch follows its button; the scan window is 300 × 170.
        QTest::mouseClick(
            named<QToolButton>(m_screen.get(), ScannerScreen::torchKey), Qt::LeftButton);
        QVERIFY(m_cameras->torch);
        QCOMPARE(m_cameras->window.size(), QSizeF(300, 170));
    }

    void cameraCannotStart_data()
    {
        QTest::addColumn<bool>("registered");
        QTest::newRow("no camera reader") << false;
        QTest::newRow("permission refused") << true;
    }
    // A missing provider and a refused start must both show the same error panel and hint, and
    // typing from that panel must still reach the handler.
    void cameraCannotStart()
    {
        QFETCH(bool, registered);
        if (registered)
            m_cameras->refuse = true;
        else
            platform::provide<CameraReaders>(nullptr);
        open();
        QWidget *error = named(m_screen.get(), ScannerScreen::errorKey);
        QTRY_VERIFY(error->isVisible());
        QVERIFY(m_screen->cameraFailed());
        QVERIFY(error->findChild<QLabel *>()->text().contains(
            QStringLiteral("اجازهٔ دوربین را در تنظیمات گوشی به زلورا بدهید")));
        if (!registered)
            saveScreenshot(m_screen.get(), QStringLiteral("scanner-no-camera"));
        typeIn(ScannerScreen::errorTypeKey, QStringLiteral("6261000000429"));
        QTRY_COMPARE(m_handled, QStringList {QStringLiteral("6261000000429")});
        QTRY_VERIFY(!m_screen->busy());
    }
};

QTEST_MAIN(ScannerTest)
#include "tst_scanner.moc"
