#include "async.h"

#include <QTest>

#include <stdexcept>

// Tasks started without waiting: whatever they throw stays off the event loop.
class AsyncTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void faultsAreLoggedNotThrown()
    {
        QTest::ignoreMessage(QtCriticalMsg, "a background task failed: broken");
        bool ran = false;
        spawn([](bool &ran) -> QCoro::Task<> {
            ran = true;
            throw std::logic_error("broken");
            co_return;
        }(ran));
        QVERIFY(ran);
        QTest::qWait(20); // anything posted to the event loop would run here
    }

    void serviceFailuresEndQuietly()
    {
        spawn([]() -> QCoro::Task<> {
            throw ApiException(QStringLiteral("no answer"), 0);
            co_return;
        }());
        QTest::qWait(20);
    }
};

QTEST_GUILESS_MAIN(AsyncTest)
#include "tst_async.moc"
