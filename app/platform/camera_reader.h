#pragma once

#include <QImage>
#include <QObject>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// One barcode in a capture, as the camera read it.
struct ReadCode
{
    QString text;
    bool qr = false;
};

// A camera opened for one screen: it shows what it sees and reads the barcodes inside the scan
// window. Everything it reports arrives on the interface thread.
class CameraReader
{
public:
    struct Listener
    {
        std::function<void(const QImage &)> picture; // the newest picture, to be shown
        std::function<void(const std::vector<ReadCode> &)> captured; // codes read in a picture
        std::function<void()> failed; // no camera, or no permission to use it
    };

    virtual ~CameraReader() = default;

    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void setTorch(bool on) = 0;
    // Only codes inside `window` are read. The window is given in a view of `viewSize` that the
    // picture covers: scaled to fill it and cut evenly at the sides that stick out.
    virtual void setScanWindow(const QRectF &window, const QSizeF &viewSize) = 0;
};

// Tells a camera's listener that it failed, on the next turn of the event loop, so that a screen
// that starts the camera while it is being built is ready to hear it; never once `reader` is gone.
inline void tellFailedLater(QObject *reader, const CameraReader::Listener &listener)
{
    QMetaObject::invokeMethod(
        reader,
        [failed = listener.failed] {
            if (failed)
                failed();
        },
        Qt::QueuedConnection);
}

// The platform's cameras: opens a reader for a screen, released with the screen.
class CameraReaders
{
public:
    virtual ~CameraReaders() = default;
    virtual std::unique_ptr<CameraReader> open(CameraReader::Listener listener) = 0;
};
