#pragma once

#include "platform/camera_reader.h"

#include <QFutureWatcher>
#include <QMediaCaptureSession>
#include <QObject>
#include <QVideoSink>

class QCamera;
class QVideoFrame;

// The system's default camera through Qt Multimedia, its pictures read by ZXing-cpp on a worker
// thread. One picture is read at a time; pictures that arrive meanwhile are shown, not read, so
// a slow reading never piles up work behind it.
class QtCameraReader : public QObject, public CameraReader
{
    Q_OBJECT
public:
    explicit QtCameraReader(Listener listener, QObject *parent = nullptr);
    ~QtCameraReader() override;

    void start() override;
    void stop() override;
    void setTorch(bool on) override;
    void setScanWindow(const QRectF &window, const QSizeF &viewSize) override;

    // One picture from the camera.
    void feed(const QVideoFrame &frame);
    // The part of a picture of `picture` size that lies under `window` of a covered view.
    static QRect windowIn(const QSize &picture, const QRectF &window, const QSizeF &viewSize);

private:
    void _failed();

    Listener m_listener;
    std::unique_ptr<QMediaCaptureSession> m_session; // made when the camera is first started
    QVideoSink m_sink;
    std::unique_ptr<QCamera> m_camera;
    QFutureWatcher<std::vector<ReadCode>> m_reading;
    bool m_busy = false; // a picture is being read
    QRectF m_window;
    QSizeF m_viewSize;
};

class QtCameraReaders : public CameraReaders
{
public:
    std::unique_ptr<CameraReader> open(CameraReader::Listener listener) override;
};
