/*
 * Opens camera readers from the library, which is loaded on first use and tried only once. When
 * the library is missing, each camera is a MissingCamera: its start reports a failure to the
 * listener, and its other calls do nothing.
 */
#include "loaded_camera_readers.h"

#include <QObject>

namespace {

// What a camera is when the camera library cannot be loaded: one that fails as it starts.
class MissingCamera : public QObject, public CameraReader
{
public:
    explicit MissingCamera(Listener listener)
        : m_listener(std::move(listener))
    {
    }

    void start() override { tellFailedLater(this, m_listener); }
    void stop() override { }
    void setTorch(bool) override { }
    void setScanWindow(const QRectF &, const QSizeF &) override { }

private:
    Listener m_listener;
};

} // namespace

LoadedCameraReaders::LoadedCameraReaders(QString library)
    : m_loaded(std::move(library), "zelvora_camera_readers", "camera reader")
{
}

LoadedCameraReaders::~LoadedCameraReaders() = default;

std::unique_ptr<CameraReader> LoadedCameraReaders::open(CameraReader::Listener listener)
{
    // Only the first call loads the library; later calls reuse the result, including its absence.
    if (CameraReaders *loaded = m_loaded.get())
        return loaded->open(std::move(listener));
    return std::make_unique<MissingCamera>(std::move(listener));
}
