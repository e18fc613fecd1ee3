#pragma once

#include <QCoroTask>
#include <QString>

// Handing a finished file to the person: the system's share facility, or on a desktop the file
// shown in its folder.
class Sharing
{
public:
    virtual ~Sharing() = default;
    // `path` is a file that stays where it is; `type` its media type. False when the file
    // could not be handed over; a person who changed their mind is no failure.
    virtual QCoro::Task<bool> share(QString path, QString type, QString subject) = 0;
};
