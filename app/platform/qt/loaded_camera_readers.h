#pragma once

#include "loaded_library.h"
#include "platform/camera_reader.h"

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
    LoadedService<CameraReaders> m_loaded;
};
