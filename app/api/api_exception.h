#pragma once

#include <QString>

#include <exception>
#include <string>

// The one error of service calls. `message` is shown to the user unchanged.
class ApiException : public std::exception
{
public:
    ApiException(QString message, int status, bool twoFactor = false);

    QString message;
    int status = 0; // 0 when no reply came
    bool twoFactor = false;

    QString toString() const;
    const char *what() const noexcept override;

    static QString connectionMessage(); // no connection, or no answer in time
    static QString generalMessage(); // a reply the user cannot be told about

private:
    std::string m_what;
};
