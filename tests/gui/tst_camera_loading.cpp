#include "platform/qt/loaded_camera_readers.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

// Whether a library whose file name holds `name` is loaded into this process.
bool loaded(const QByteArray &name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}

} // namespace

// The camera library, with Qt Multimedia and its sound stack, is loaded only when a camera is
// first opened; without it, cameras fail the way a missing camera does.
class CameraLoadingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadedOnlyWhenACameraIsOpened()
    {
#ifndef Q_OS_LINUX
        QSKIP("reads the process's map of loaded libraries");
#endif
        QVERIFY(!loaded("libQt6Multimedia"));
        LoadedCameraReaders cameras(QStringLiteral(ZELVORA_CAMERA_LIBRARY));
        QVERIFY(!loaded("libQt6Multimedia"));
        const std::unique_ptr<CameraReader> reader = cameras.open({});
        QVERIFY(reader);
        QVERIFY(loaded("libzelvora_camera"));
        QVERIFY(loaded("libQt6Multimedia"));
    }

    void withoutTheLibraryEveryCameraFails()
    {
        LoadedCameraReaders cameras(QStringLiteral("/nonexistent/zelvora_camera"));
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(QStringLiteral("^no camera reader:")));
        for (int attempt = 0; attempt < 2; ++attempt) {
            int failed = 0;
            const std::unique_ptr<CameraReader> reader
                = cameras.open({{}, {}, [&failed] { ++failed; }});
            QVERIFY(reader);
            reader->setScanWindow(QRectF(0, 0, 10, 10), QSizeF(100, 100));
            reader->setTorch(true);
            reader->start();
            QCOMPARE(failed, 0); // told on the next turn, as a real camera tells it
            QTRY_COMPARE(failed, 1);
            reader->stop();
        }
    }
};

QTEST_MAIN(CameraLoadingTest)
#include "tst_camera_loading.moc"
