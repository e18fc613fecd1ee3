/*
 * Builds the single error type of service calls and its two fixed user messages.
 */
#include "api_exception.h"

ApiException::ApiException(QString message, int status, bool twoFactor)
    : message(std::move(message))
    , status(status)
    , twoFactor(twoFactor)
    , m_what(toString().toStdString())
{
}

QString ApiException::toString() const
{
    return QStringLiteral("ApiException(%1): %2").arg(status).arg(message);
}

const char *ApiException::what() const noexcept
{
    return m_what.c_str();
}

QString ApiException::connectionMessage()
{
    return QStringLiteral("به سرور زلورا وصل نشد. اینترنت را بررسی کنید و دوباره امتحان کنید.");
}

QString ApiException::generalMessage()
{
    return QStringLiteral("سرور جواب درستی نداد. چند دقیقهٔ دیگر دوباره امتحان کنید.");
}
