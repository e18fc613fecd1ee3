#pragma once

#include "ui/tone.h"

#include <QString>

#include <optional>

// The line the sale screen shows above its goods. Most of them warn, so every text put in it
// warns until it is said to be good news (a sale the outbox posted, a waiting sale recorded).
class SaleNotice : public std::optional<QString>
{
public:
    SaleNotice() = default;
    SaleNotice &operator=(std::optional<QString> text)
    {
        std::optional<QString>::operator=(std::move(text));
        m_tone = Tone::warning;
        return *this;
    }
    void good(QString text)
    {
        *this = std::move(text);
        m_tone = Tone::success;
    }
    Tone tone() const { return m_tone; }

private:
    Tone m_tone = Tone::warning;
};

// The icon beside a notice of that tone.
inline QString noticeIcon(Tone tone)
{
    return tone == Tone::success ? QStringLiteral("check_circle") : QStringLiteral("warning");
}
