#include "loaded_camera_readers.h"

#include <QLibrary>
#include <QObject>
#include <QtDebug>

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
    : m_library(std::move(library))
{
}

// The library stays loaded: the readers it made are its code.
LoadedCameraReaders::~LoadedCameraReaders() = default;

std::unique_ptr<CameraReader> LoadedCameraReaders::open(CameraReader::Listener listener)
{
    if (CameraReaders *loaded = _loaded())
        return loaded->open(std::move(listener));
    return std::make_unique<MissingCamera>(std::move(listener));
}

CameraReaders *LoadedCameraReaders::_loaded()
{
    if (m_tried)
        return m_loaded.get();
    m_tried = true;
    QLibrary library(m_library);
    using Make = CameraReaders *(*)();
    const auto make = reinterpret_cast<Make>(library.resolve("zelvora_camera_readers"));
    if (!make) {
        qWarning().noquote() << "no camera reader:" << library.errorString();
        return nullptr;
    }
    m_loaded.reset(make());
    return m_loaded.get();
}
