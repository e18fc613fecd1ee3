/*
 * Reads barcodes and QR codes from the default camera. The constructor connects the video sink to
 * feed and the future watcher to the listener. start builds the capture session and camera once,
 * and every frame then reaches feed. feed hands each picture to the listener's picture callback.
 * If no reading is in flight, it maps the scan window into the picture and runs readCodes on a
 * worker through QtConcurrent. m_busy is the one gate between frames and readings: it is set
 * before the worker starts and cleared in the watcher's finished handler, and any codes found go
 * to captured.
 */
#include "qt_camera_reader.h"

#include <QCamera>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QtConcurrent>

#define ZX_USE_UTF8 // a result's text as UTF-8
#include <ZXing/ReadBarcode.h>

namespace {

// Runs on a worker: nothing here touches the reader.
std::vector<ReadCode> readCodes(const QImage &picture, const QRect &window)
{
    // Only the window is decoded. It is converted to 8-bit grey so the ImageView below can
    // describe it as luminance with the image's own row stride. grey must outlive view, which
    // points into its bits.
    const QImage grey = picture.copy(window).convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(),
        ZXing::ImageFormat::Lum, int(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::EAN13 | ZXing::BarcodeFormat::EAN8
        | ZXing::BarcodeFormat::UPCA | ZXing::BarcodeFormat::Code128
        | ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    std::vector<ReadCode> codes;
    // Invalid results are dropped; each kept code carries its text and whether it was a QR code.
    for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints))
        if (result.isValid())
            codes.push_back(ReadCode {QString::fromStdString(result.text()),
                result.format() == ZXing::BarcodeFormat::QRCode});
    return codes;
}

} // namespace

QtCameraReader::QtCameraReader(Listener listener, QObject *parent)
    : QObject(parent)
    , m_listener(std::move(listener))
{
    connect(&m_sink, &QVideoSink::videoFrameChanged, this, &QtCameraReader::feed);
    connect(&m_reading, &QFutureWatcher<std::vector<ReadCode>>::finished, this, [this] {
        m_busy = false;
        const std::vector<ReadCode> codes = m_reading.result();
        // An empty reading is not reported, so captured fires only when at least one code was
        // found.
        if (!codes.empty() && m_listener.captured)
            m_listener.captured(codes);
    });
}

QtCameraReader::~QtCameraReader()
{
    if (m_camera)
        m_camera->stop();
}

void QtCameraReader::start()
{
    // The session and camera are made on the first start only; later calls start the same camera
    // again.
    if (!m_camera) {
        const QCameraDevice device = QMediaDevices::defaultVideoInput();
        // With no camera on the system, failure is reported and nothing is made, so a later start
        // looks for a device again.
        if (device.isNull()) {
            _failed();
            return;
        }
        m_session = std::make_unique<QMediaCaptureSession>();
        m_session->setVideoSink(&m_sink);
        m_camera = std::make_unique<QCamera>(device);
        // A camera that is busy, gone or not ours to use says so here.
        connect(m_camera.get(), &QCamera::errorOccurred, this, &QtCameraReader::_failed);
        m_session->setCamera(m_camera.get());
    }
    m_camera->start();
}

void QtCameraReader::stop()
{
    if (m_camera)
        m_camera->stop();
}

void QtCameraReader::setTorch(bool on)
{
    if (m_camera && m_camera->isTorchModeSupported(QCamera::TorchOn))
        m_camera->setTorchMode(on ? QCamera::TorchOn : QCamera::TorchOff);
}

void QtCameraReader::setScanWindow(const QRectF &window, const QSizeF &viewSize)
{
    m_window = window;
    m_viewSize = viewSize;
}

void QtCameraReader::_failed()
{
    tellFailedLater(this, m_listener);
}

QRect QtCameraReader::windowIn(const QSize &picture, const QRectF &window, const QSizeF &viewSize)
{
    const QRect whole(QPoint(0, 0), picture);
    if (window.isEmpty() || viewSize.isEmpty() || picture.isEmpty())
        return whole;
    // The picture covers the view: the larger of the two ratios scales it, and the overflow is
    // split evenly, so the offset is negative on the cropped side. For a 1280×720 picture in a
    // 400×400 view, scale is 0.556 and the offset is (−155.6, 0). A window at (100, 100) sized
    // 200×200 then maps to (460, 180) sized 360×360.
    const qreal scale
        = qMax(viewSize.width() / picture.width(), viewSize.height() / picture.height());
    const QPointF offset((viewSize.width() - picture.width() * scale) / 2,
        (viewSize.height() - picture.height() * scale) / 2);
    const QRectF inPicture((window.topLeft() - offset) / scale, window.size() / scale);
    // The rectangle is rounded outward and clipped to the picture, so a window that lies partly
    // off the picture still reads the part inside it.
    return inPicture.toAlignedRect().intersected(whole);
}

void QtCameraReader::feed(const QVideoFrame &frame)
{
    const QImage picture = frame.toImage();
    if (picture.isNull())
        return;
    if (m_listener.picture)
        m_listener.picture(picture);
    if (m_busy)
        return; // the picture before this one is still being read
    const QRect window = windowIn(picture.size(), m_window, m_viewSize);
    // A window wholly outside the picture clips to nothing, and no reading starts.
    if (window.isEmpty())
        return;
    m_busy = true;
    // QtConcurrent::run copies the picture and window into the task, so the worker works only on
    // its own copies.
    m_reading.setFuture(QtConcurrent::run(readCodes, picture, window));
}

std::unique_ptr<CameraReader> QtCameraReaders::open(CameraReader::Listener listener)
{
    return std::make_unique<QtCameraReader>(std::move(listener));
}

// What the till looks up when it first opens a camera: the library's one way in.
extern "C" Q_DECL_EXPORT CameraReaders *zelvora_camera_readers()
{
    // The caller owns the returned factory.
    return new QtCameraReaders;
}
