#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <stdexcept>

// Starting another program and ending this one: the self-update's last two steps.
class Launcher
{
public:
    virtual ~Launcher() = default;

    // Completes once the process has been started; throws LaunchError when it could not be.
    virtual QCoro::Task<> start(QString program, QStringList arguments) = 0;
    // Ends this program with `exitCode` as soon as control returns to the event loop.
    virtual void quit(int exitCode) = 0;
};

class LaunchError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
