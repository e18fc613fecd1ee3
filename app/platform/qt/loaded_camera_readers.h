#pragma once

#include "platform/camera_reader.h"

#include <QString>

// The camera reader lives in a library of its own, with Qt Multimedia and the sound stack that
// comes with it. It is loaded the first time a camera is opened, so that starting the till never
// waits for them. Without that library, every camera reports that it failed.
class LoadedCameraReaders : public CameraReaders
{
public:
    // `library`: the camera library's path, with or without its platform's prefix and suffix.
    explicit LoadedCameraReaders(QString library);
    ~LoadedCameraReaders() override;

    std::unique_ptr<CameraReader> open(CameraReader::Listener listener) override;

private:
    CameraReaders *_loaded();

    QString m_library;
    std::unique_ptr<CameraReaders> m_loaded;
    bool m_tried = false;
};
