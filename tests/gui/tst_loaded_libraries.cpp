#include "platform/qt/loaded_camera_readers.h"
#include "platform/qt/loaded_printing.h"
#include "support/wait_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
// first opened; without it, cameras fail the way a missing camera does. The printing library,
// with Qt PrintSupport and Qt Pdf, is loaded only when the till first prints or lists printers;
// without it, printing fails with PrintError.
class LoadedLibrariesTest : public QObject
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

    void printingLoadedOnlyWhenItIsUsed()
    {
#ifndef Q_OS_LINUX
        QSKIP("reads the process's map of loaded libraries");
#endif
        QVERIFY(!loaded("libQt6Pdf") && !loaded("libQt6PrintSupport"));
        // Named as the till names it: its folder and its name, without prefix or suffix.
        LoadedPrinting printing(QFileInfo(QStringLiteral(ZELVORA_PRINTING_LIBRARY))
                                    .dir()
                                    .filePath(QStringLiteral("zelvora_printing")));
        QVERIFY(!loaded("libQt6Pdf"));
        try {
            waitTask(printing.printers());
        } catch (const PrintError &) {
            // no print system here: what matters is what was loaded to ask it
        }
        QVERIFY(loaded("libzelvora_printing"));
        QVERIFY(loaded("libQt6Pdf") && loaded("libQt6PrintSupport"));
    }

    void withoutTheLibraryPrintingFails()
    {
        LoadedPrinting printing(QStringLiteral("/nonexistent/zelvora_printing"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^no printing")));
        for (int attempt = 0; attempt < 2; ++attempt) {
            QVERIFY_THROWS_EXCEPTION(PrintError, waitTask(printing.printers()));
            QVERIFY_THROWS_EXCEPTION(PrintError,
                waitTask(printing.printDirect({}, QStringLiteral("job"), {}, QByteArray("%PDF"))));
        }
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

QTEST_MAIN(LoadedLibrariesTest)
#include "tst_loaded_libraries.moc"
