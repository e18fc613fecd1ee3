/*
 * Feeds QtCameraReader synthetic video frames instead of a camera. drawCode renders a code with
 * ZXing's writer, picture places it, turned and optionally blurred, on a 640 × 480 background, and
 * frameOf copies that image into a mapped QVideoFrame. Each test builds a fresh reader through
 * reader(), whose listener counts every picture shown in m_pictures and appends every batch of
 * read codes to m_captures. The tests check m_pictures right after feed but wait for m_captures
 * with QTRY_COMPARE, because the reading may finish after feed returns.
 */
#include "camera/qt_camera_reader.h"

#include <QPainter>
#include <QTest>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <cstring>

// A code drawn by ZXing's own writer, black on white, `width` wide.
QImage drawCode(ZXing::BarcodeFormat format, const QString &text, int width, int height)
{
    // The margin of 10 adds a quiet zone around the symbol, and the image below takes its size
    // from the returned matrix rather than from the width and height asked for.
    const ZXing::BitMatrix bits
        = ZXing::MultiFormatWriter(format).setMargin(10).encode(text.toStdString(), width, height);
    QImage code(bits.width(), bits.height(), QImage::Format_Grayscale8);
    // Fills one byte per pixel of the Grayscale8 scan lines: a set bit becomes 0 (black) and a
    // clear bit becomes 255 (white).
    for (int y = 0; y < bits.height(); ++y)
        for (int x = 0; x < bits.width(); ++x)
            code.scanLine(y)[x] = bits.get(x, y) ? 0 : 255;
    return code;
}

// A camera's picture: a pale counter with the code at `centre`, turned by `angle` degrees and,
// when asked, blurred the way a lens slightly out of focus does.
QImage picture(const QImage &code, QPointF centre, qreal angle, bool blurred)
{
    // The shot is always 640 × 480, so a centre of (320, 240) puts the code in its middle.
    QImage shot(640, 480, QImage::Format_RGB32);
    shot.fill(QColor(0xd8, 0xd4, 0xcc));
    QPainter painter(&shot);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Translating and then rotating turns the code about `centre`, and drawing at minus half its
    // size puts the code's own middle on that point.
    painter.translate(centre);
    painter.rotate(angle);
    painter.drawImage(QPointF(-code.width() / 2.0, -code.height() / 2.0), code);
    painter.end();
    if (!blurred)
        return shot;
    // Blurs by shrinking to half size and scaling back with smooth transformation, which averages
    // neighbouring pixels; a 640 × 480 shot passes through 320 × 240 and back.
    return shot.scaled(shot.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .scaled(shot.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QVideoFrame frameOf(const QImage &image)
{
    // ARGB32 gives a format that pixelFormatFromImageFormat can match and exactly four bytes per
    // pixel, which the row copy below relies on.
    const QImage bgra = image.convertToFormat(QImage::Format_ARGB32);
    QVideoFrame frame(QVideoFrameFormat(
        bgra.size(), QVideoFrameFormat::pixelFormatFromImageFormat(bgra.format())));
    // A frame that cannot be mapped for writing yields a default, invalid frame instead.
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    // Copies row by row because the frame's bytesPerLine may be wider than width × 4; a 640-pixel
    // row copies 2560 bytes.
    for (int y = 0; y < bgra.height(); ++y)
        std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), bgra.constScanLine(y),
            size_t(bgra.width()) * 4);
    frame.unmap();
    return frame;
}

// The camera reader fed with pictures of real codes, no camera needed.
class CameraReaderTest : public QObject
{
    Q_OBJECT

    std::vector<std::vector<ReadCode>> m_captures;
    // Incremented by the listener's first callback, once for each picture the reader shows.
    int m_pictures = 0;

    // Clears both records first, so each test or data row counts from zero; the listener's third
    // callback is left empty.
    std::unique_ptr<QtCameraReader> reader()
    {
        m_captures.clear();
        m_pictures = 0;
        return std::make_unique<QtCameraReader>(
            CameraReader::Listener {[this](const QImage &) { ++m_pictures; },
                [this](const std::vector<ReadCode> &codes) { m_captures.push_back(codes); }, {}});
    }

private Q_SLOTS:
    void readsRealCodes_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qreal>("angle");
        QTest::addColumn<bool>("blurred");
        // Formats pass through the data table as ints and are cast back to ZXing::BarcodeFormat in
        // readsRealCodes.
        const int ean13 = int(ZXing::BarcodeFormat::EAN13), qr = int(ZXing::BarcodeFormat::QRCode);
        const QString code = QStringLiteral("6261000000429");
        const QString link = QStringLiteral("https://zelvora.test/p/42?w=1");
        QTest::newRow("EAN-13") << ean13 << code << 0.0 << false;
        QTest::newRow("EAN-13 upside down") << ean13 << code << 180.0 << false;
        QTest::newRow("EAN-13 across") << ean13 << code << 90.0 << false;
        QTest::newRow("EAN-13 tilted, blurred") << ean13 << code << 7.0 << true;
        QTest::newRow("EAN-8") << int(ZXing::BarcodeFormat::EAN8) << "96385074" << 0.0 << false;
        QTest::newRow("UPC-A") << int(ZXing::BarcodeFormat::UPCA) << "036000291452" << 0.0 << false;
        QTest::newRow("Code 128") << int(ZXing::BarcodeFormat::Code128) << "ZL-00042" << 0.0
                                  << true;
        QTest::newRow("QR") << qr << link << 0.0 << false;
        QTest::newRow("QR turned, blurred") << qr << link << 33.0 << true;
    }
    void readsRealCodes()
    {
        QFETCH(int, format);
        QFETCH(QString, text);
        QFETCH(qreal, angle);
        QFETCH(bool, blurred);
        const auto kind = ZXing::BarcodeFormat(format);
        const bool qr = kind == ZXing::BarcodeFormat::QRCode;
        // QR codes are drawn square at 200 × 200, linear codes wide at 380 × 120.
        const QImage code = drawCode(kind, text, qr ? 200 : 380, qr ? 200 : 120);
        const std::unique_ptr<QtCameraReader> camera = reader();
        camera->feed(frameOf(picture(code, QPointF(320, 240), angle, blurred)));
        // Checked without waiting: the picture is counted before feed returns.
        QCOMPARE(m_pictures, 1);
        QTRY_COMPARE(m_captures.size(), size_t(1));
        // Exactly one batch holding exactly one code, whose text and QR flag must match what was
        // drawn.
        QCOMPARE(m_captures.front().size(), size_t(1));
        QCOMPARE(m_captures.front().front().text, text);
        QCOMPARE(m_captures.front().front().qr, qr);
    }

    // Only the scan window is read: a code beside it is not reported.
    void readsOnlyTheScanWindow()
    {
        // A 120-pixel QR in the middle of the shot, with an EAN-13 painted near the top-left
        // corner at (10, 10).
        QImage shot
            = picture(drawCode(ZXing::BarcodeFormat::QRCode, QStringLiteral("inside"), 120, 120),
                QPointF(320, 240), 0, false);
        QPainter painter(&shot);
        painter.drawImage(QPointF(10, 10),
            drawCode(ZXing::BarcodeFormat::EAN13, QStringLiteral("6261000000429"), 380, 120));
        painter.end();
        const std::unique_ptr<QtCameraReader> camera = reader();
        camera->feed(frameOf(shot));
        QTRY_COMPARE(m_captures.size(), size_t(1));
        QCOMPARE(m_captures.front().size(), size_t(2)); // the whole picture holds both
        // A view of 800 × 600 covered by the picture, its window of 300 × 170 in the middle.
        camera->setScanWindow(QRectF(250, 215, 300, 170), QSizeF(800, 600));
        // Scaled from the 800 × 600 view onto the 640 × 480 picture by 0.8, the window spans about
        // x 200 to 440 and y 172 to 308: the centred QR falls inside it and the code at (10, 10)
        // does not.
        camera->feed(frameOf(shot));
        QTRY_COMPARE(m_captures.size(), size_t(2));
        QCOMPARE(m_captures.back().size(), size_t(1));
        QCOMPARE(m_captures.back().front().text, QStringLiteral("inside"));
    }

    // Pictures that arrive while one is being read are shown, not read.
    void readsOnePictureAtATime()
    {
        // One frame, reused for all six feeds.
        const QVideoFrame frame = frameOf(
            picture(drawCode(ZXing::BarcodeFormat::QRCode, QStringLiteral("once"), 200, 200),
                QPointF(320, 240), 0, false));
        const std::unique_ptr<QtCameraReader> camera = reader();
        // The five feeds follow each other without a return to the event loop, so the later four
        // arrive while the first is still being read.
        for (int i = 0; i < 5; ++i)
            camera->feed(frame);
        // Every feed shows its picture, yet only one batch of codes follows, and the next feed
        // below makes the second; the other four were dropped, not queued.
        QCOMPARE(m_pictures, 5);
        QTRY_COMPARE(m_captures.size(), size_t(1));
        // Free again: the next picture is read.
        camera->feed(frame);
        QTRY_COMPARE(m_captures.size(), size_t(2));
        QCOMPARE(m_pictures, 6);
    }
};

QTEST_MAIN(CameraReaderTest)
#include "tst_camera_reader.moc"
