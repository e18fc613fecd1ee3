#pragma once

#include "platform/launcher.h"

// Starts programs as detached processes and ends this one through the event loop.
class ProcessLauncher : public Launcher
{
public:
    QCoro::Task<> start(QString program, QStringList arguments) override;
    void quit(int exitCode) override;
};
