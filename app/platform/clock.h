#pragma once

#include <QDateTime>

// "Now", injectable so that the long windows (minutes, hours) are testable without waiting.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;

    // The registered clock, or the system's.
    static const Clock &current();
};

class SystemClock : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};
